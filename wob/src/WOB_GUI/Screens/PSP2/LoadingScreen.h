#pragma once
// The loading screen stands between the menus and a table, both ways: a
// screen gives it the next flow object (SetGFObject) and navigates to
// "LoadingScreen"; it shows the table's loading picture and rotating tips
// and hands the object to the game flow in the first frame in which the
// flow is idle and the GUI skin change is prepared. It swallows every
// button and touch.
//
// Configuration key: "Tips" (string-table keys; at most 64 are used).
#include "Events/DownloadEvents.h"
#include "Events/Metrics/MetricStat.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "qe/Array.h"
#include "qe/Random.h"

class cDynamicTextComponent;
class cBlinkingLabelComponent;

// The `count` items of `left` in a random order into `out`: each step
// draws one of the remaining ones with the engine's fast random generator
// (`left` is used up). The tips of the loading and skin-only screens.
template <class T>
void WOBShuffleTips(T* left, int count, T* out)
{
    for (int n = count, i = 0; n > 0; --n) {
        const int pick = Qe::fastRandom.getU16(static_cast<u16>(n - 1));
        out[i++] = left[pick];
        left[pick] = left[n - 1];
    }
}

class cLoadingScreen : public cDelayedActivationScreen {
public:
    static tClassRTI<cLoadingScreen> s_ClassRTI;

    static constexpr int MaxTips = 64;
    static constexpr int TipFrames = 480;
    enum : int { TipId = 0, LoadingLabelId = 3 };

    cLoadingScreen();
    ~cLoadingScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void Activate(int arg) override;
    void StartActivation() override;
    bool OnActivate(float dt) override;
    void OnUpdate(float dt) override;
    void Deactivate(int arg) override;
    bool OnDeactivate(float dt) override;
    void Deactivated() override;
    bool OnButtonEvent(GUI::sButtonEventData&) override { return true; }
    bool OnTouchEvent(GUI::sTouchEventData&) override { return true; }
    void SetupNodes() override;
    void TriggerActivationEvent() override;

    // The next flow object (owned by the game flow once handed over); a
    // later call before the hand-over replaces (and deletes) it.
    void SetGFObject(GameFlowObject* object);
    GameFlowObject* GetPendingObject() const { return m_Pending; }
    bool HandedOverTable() const { return m_HandedOverTable; }

    void SetNextTip();
    int GetTipCount() const;
    const u8* GetTipOrder() const { return m_TipOrder; }
    int GetTipOrderLength() const { return m_TipOrderLength; }
    int GetTipFrames() const { return m_TipFrames; }
    cDynamicTextComponent* GetTipText() const { return m_Tip; }
    cBlinkingLabelComponent* GetLoadingLabel() const { return m_Loading; }
    cGUIQEMovieNodeOwner& GetLogo() { return m_Logo; }
    cGUIQETexture& GetPicture() { return m_Picture; }
    const cPinballTableLoadedEvent& GetTableLoaded() const { return m_TableLoaded; }

    Qe::DynamicArray<Qe::String> m_Tips;

private:
    bool AnimsPlaying() const;
    void PlayAnims(const char* clip);
    void LoadPicture();
    void ShowPanels();

    cGUIQEMovieNodeOwner m_Panel;
    cGUIQEMovieNodeOwner m_Logo;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_AnimPanel;
    cGUIQEMovieNodeOwner m_LoadingBG;
    cGUIQEMovieNodeOwner m_LoadingTextBG;
    cGUIQEMovieNodeOwner m_InfoBar;
    cGUIQETexture m_Picture;
    u8 m_TipOrder[MaxTips] = {};
    int m_TipOrderLength = 0;
    int m_TipCurrent = 0;
    int m_TipFrames = 0;
    GameFlowObject* m_Pending = nullptr;
    bool m_HandedOverTable = false;
    bool m_AnimsPlaying = false;
    cPinballTableLoadedEvent m_TableLoaded;
    cDynamicTextComponent* m_Tip = nullptr;
    cBlinkingLabelComponent* m_Loading = nullptr;
};
