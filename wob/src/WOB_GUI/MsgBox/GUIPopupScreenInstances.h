#pragma once
// Boxes that are whole screens: a pop-up screen box names a screen of the
// pop-up screen layer and the parameter it opens with; the screen writes
// the answer back. They travel on channel 0 beside the ordinary boxes, so a
// more urgent one displaces the shown one, which comes back on the screen
// it showed. The layer lives in the menus; services below them open these
// boxes knowing only this header.
#include "WOB_GUI/MsgBox/GUIMsgBoxHandler.h"
#include "qe/Delegate.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

namespace GUI {
class cGUIScreen;
}

// What the pop-up screen layer offers to the channels.
class cGUIPopupScreenLayerInterface : public cGUIMsgBoxHandlerInterface {
public:
    static tAbstractClassRTI<cGUIPopupScreenLayerInterface> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};

class cGUIPopupScreenMBoxInstance : public cGUIMsgBoxInstance {
public:
    static constexpr int MaxHistory = 8;

    cGUIPopupScreenMBoxInstance(const Qe::String& screenName, int parameter);
    ~cGUIPopupScreenMBoxInstance() override = default;

    // The layer's navigation history when the box is displaced. Of a
    // deeper history the last MaxHistory screens are kept: the screen on
    // display is the one that comes back.
    void SaveHistory(GUI::cGUIScreen* const* screens, int count);
    void ClearHistory() { m_HistoryCount = 0; }
    int GetHistoryCount() const { return m_HistoryCount; }
    GUI::cGUIScreen* GetHistory(int index) const { return m_History[index]; }

    Qe::String m_ScreenName;
    int m_Parameter;

private:
    GUI::cGUIScreen* m_History[MaxHistory] = {};
    int m_HistoryCount = 0;
};

// The screen that shows a progress box, as the box sees it: told at once
// when the box changes while shown.
class cProgressWaitScreenView {
public:
    virtual ~cProgressWaitScreenView() = default;
    virtual void ShowProgress() = 0;
    virtual void ShowCancelButton() = 0;
};

// A progress display with a title and an optional cancel button, shown by
// the pop-up screen "ProgressPopupScreen". The caller opens it on channel
// 0, updates it and closes it with cGUIMsgBoxHandler::CloseMsgBox; a cancel
// answers 0 after the cancel function ran.
class cProgressWaitMBoxInstance : public cGUIPopupScreenMBoxInstance {
public:
    static constexpr int MaxKey = 64;
    static constexpr int Parameter = 128;
    static constexpr s8 Priority = 100;
    using CancelFunction = Qe::Delegate<void(cGUIMsgBoxInstance*)>;

    explicit cProgressWaitMBoxInstance(const Qe::PureString& titleKey);
    ~cProgressWaitMBoxInstance() override;

    // An empty key: no cancel button.
    void SetCancelable(const Qe::PureString& key, CancelFunction function);
    // Clamped to 0..1 (not a number counts as 0); while not shown only
    // kept for the next opening.
    void UpdateProgress(float progress);

    Qe::PureString GetTitleKey() const { return m_TitleKey; }
    Qe::PureString GetCancelKey() const { return m_CancelKey; }
    float GetProgress() const { return m_Progress; }
    // The screen calls it before closing on a cancel.
    void CallCancel();
    // Set by the screen while it shows the box.
    void SetScreen(cProgressWaitScreenView* screen) { m_Screen = screen; }
    cProgressWaitScreenView* GetScreen() const { return m_Screen; }

    // The title shown when there is no title key.
    Qe::Ucs2 m_Title;

private:
    Qe::EmbeddedString<MaxKey> m_TitleKey;
    Qe::EmbeddedString<MaxKey> m_CancelKey;
    CancelFunction m_Cancel;
    float m_Progress = 0;
    cProgressWaitScreenView* m_Screen = nullptr;
};
