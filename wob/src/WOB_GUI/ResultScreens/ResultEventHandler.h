#pragma once
// The timed line queue of the single-game result screen: each line shows
// its title, counts its value up from its start with a ticking sound and
// ends with a sound of its own; after a pause of 45 updates the next line
// starts. The screen drives it once per update and can skip or restore it
// at once (coming back from another screen). The last line may be the
// place change of the friends' ranking list: the player's row climbs for
// 60 updates past the rows it overtook.
#include "GUI/Components/TextComponents.h"
#include "qe/Array.h"
#include "qe/Types.h"
#include "qe/Ucs2.h"

#include <string>

namespace GUI {
class cGUIComponentGroup;
}
class cGUIListBox;
class SingleResultLBDesc;

// A label that remembers what it shows and in which of its text node's two
// colours (normal or selection): the result screen and its queue set both.
class cResultLabelComponent : public cSimpleLabelComponent {
public:
    cResultLabelComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                          const Qe::PureString& path, int id);

    void Show(const Qe::PureUcs2& text, bool highlighted);
    void Clear() { Show(Qe::PureUcs2(), false); }
    const std::u16string& GetShownText() const { return m_Text; }
    bool IsHighlighted() const { return m_Highlighted; }

private:
    std::u16string m_Text;
    bool m_Highlighted = false;
};

class cResultEventHandler {
public:
    static constexpr int MaxTitle = 256;
    static constexpr int Pause = 45;
    static constexpr int MaxLines = 127;
    // Values at or above it are shown in millions.
    static constexpr long long MillionLimit = 1000000000LL;

    struct sEvent {
        u8 kind = 0;  // 0 count-up line, 1 place-change line
        s32 titleLength = 0;
        u16 title[MaxTitle] = {};
        cResultLabelComponent* valueLabel = nullptr;
        cResultLabelComponent* titleLabel = nullptr;
        long long current = 0;
        long long target = 0;
        s32 endSound = -1;
        u8 titlePending = 1;
        u8 highlight = 0;
        u8 prefix = 0;
        // Place-change line.
        s32 fromRow = 0;
        s32 toRow = 0;
        u32 steps = 0;
        cGUIListBox* list = nullptr;
        SingleResultLBDesc* ranking = nullptr;
    };
    static constexpr int PlaceChangeSteps = 60;

    void SetGroup(GUI::cGUIComponentGroup* group) { m_Group = group; }
    // Appends a count-up line; the labels are looked up in the group now (a
    // title id of -1: no title). A full queue (127 lines) refuses the line.
    void AddScoreCountEvent(int titleId, int valueId, const Qe::PureUcs2& title, char prefix, long long target,
                            int endSound, bool highlight, long long start);
    // Appends the ranking list's place change from row `from` to row `to`.
    void AddPlaceChangeEvent(int from, int to, SingleResultLBDesc* ranking, cGUIListBox* list);
    void StartProcessing()
    {
        m_Index = 0;
        m_Countdown = 0;
    }
    void ResetEvents(bool keepIndex);
    // One step; once per screen update.
    void ProcessEvents();
    // Every line finished; the index becomes the line count.
    void SkipEvents();
    // The lines up to and including the current one finished; counting goes
    // on with the next line.
    void RestoreEvents();
    void SkipEvent(sEvent& line);

    // Lines still to show (running and not done).
    bool IsPending() const { return m_Index >= 0 && m_Index < m_Lines.count; }
    int GetIndex() const { return m_Index; }
    int GetCountdown() const { return m_Countdown; }
    int GetLineCount() const { return m_Lines.count; }
    const sEvent& GetLine(int i) const { return m_Lines[i]; }

    // The value's text: the prefix and a blank, then the value (the prefix
    // alone for a negative value).
    static void ValueText(char prefix, long long value, Qe::StaticUcs2& out);

private:
    bool ProcessScoreCountEvent(sEvent& line);
    bool ProcessPlaceChangeEvent(sEvent& line);
    // Advances the line's value by one count-up step of about target / 30.
    void rinc(sEvent& line, int divisor);
    void ShowValue(sEvent& line);
    void ShowTitle(sEvent& line);

    GUI::cGUIComponentGroup* m_Group = nullptr;
    Qe::DynamicArray<sEvent> m_Lines;
    s8 m_Index = -1;
    s32 m_Countdown = 0;
    s32 m_Pause = Pause;
};
