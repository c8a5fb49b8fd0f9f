#pragma once
// The table guide: a book of the running table's rules, opened from the
// pause menu, while the table plays its how-to-play demonstration in a
// window of the screen. Opening saves the game in progress (a state that
// did not fit, or no game, leaves nothing saved), blocks the player's
// table input and starts the table's guide once the window has opened;
// every page centred is passed to the table (pages chosen before the guide
// started: only the last one); closing stops the guide and gives the saved
// game back, or restarts the table when there was none. A device rotation
// (the pass of 255) neither saves again nor stops the guide.
//
// Movie nodes beyond the book's: "Root.WindowAnim" (clip 0 opens the
// window, clip 1 closes it), "Root.Window.Area" (the rectangle the table is
// drawn into) and "Root.Window.ViewPanel" (shown while the picture is
// live).
#include "WOB_GUI/Screens/PSP2/BookScreen.h"

class cTableGuideScreen : public cBookScreen {
public:
    static tClassRTI<cTableGuideScreen> s_ClassRTI;

    struct sViewport {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const sViewport&) const = default;
    };

    cTableGuideScreen();
    ~cTableGuideScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void StartActivation() override;
    bool OnActivate(float dt) override;
    void Deactivate(int arg) override;
    bool OnDeactivate(float dt) override;
    void Deactivated() override;
    void OnPreRender() override;
    void SetupNodes() override;
    void OnResolutionChanged() override;
    void TriggerActivationEvent() override;
    // Passes the page to the running guide, or remembers it until the
    // guide runs.
    void OnSetActivePage(int page) override;

    // The window's pixels for the table from the two projected corners
    // (normalised device coordinates) on a display of width x height: one
    // pixel wider on every side, never below 0; (-2, -2, 1, 1), off
    // screen, when nothing of it is on the display.
    static sViewport ViewportFromCorners(float x1, float y1, float x2, float y2, int width, int height);
    // Projects "Root.Window.Area" and hands the table its viewport.
    void UpdateTableViewport();

    bool IsCounted() const { return m_Counted; }
    bool IsGuideRunning() const { return m_GuideRunning; }
    int GetGuidePage() const { return m_GuidePage; }
    int GetPendingPage() const { return m_PendingPage; }
    const sViewport& GetLastViewport() const { return m_LastViewport; }
    const cGUIQEMovieNodeOwner& GetViewPanel() const { return m_ViewPanel; }

    PlatformLib::RCOReference<SaveTableJob> m_SaveJob;
    PlatformLib::RCOReference<LoadTableJob> m_LoadJob;

private:
    void SetViewport(const sViewport& viewport);

    cGUIQEMovieNodeOwner m_WindowAnim;
    cGUIQEMovieNodeOwner m_WindowArea;
    cGUIQEMovieNodeOwner m_ViewPanel;
    bool m_Counted = false;
    bool m_GuideRunning = false;
    int m_GuidePage = -1;
    int m_PendingPage = -1;
    sViewport m_LastViewport;
};
