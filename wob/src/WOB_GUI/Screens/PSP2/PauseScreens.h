#pragma once
// The screens of the pause menu's main screen layer ("pause_menu.cfg").
//
// cPauseScreen: the pause screen with its buttons fixed in code. By
// "GameType" (-1 two tables, 1 online multiplayer, else single or hot-seat
// play) it offers resume (0), restart (1, asking "RESTARTGAME_REALLY" while
// a game runs), the rule sheet in "TableGuide" (2, pages "HTP_<SHORT
// NAME>"), "StatisticsScreen" (3) and the operator menu (4, warning
// "OP_MENU_WARNING" while a game runs), and the way home (5, on
// "Root.Buttons.Home" when the movie has it); the shortcut row
// "Root.Shortcuts.*" leads to "OptionsScreen" (8), "TrophyScreen" (9),
// "LBScreen" (10, after a sign-in), the game service's dashboard (11) and
// "HelpScreen" (12). Keys besides the full-screen base's: "GameType" (0),
// "UseLayout" (1: the shortcut row is laid out on "Root.Shortcuts.Area"),
// "Padding" (0), "HAlign" (1). A button whose node the movie lacks is left
// out.
//
// cScriptedPauseScreen: the same offers from a configured menu set; its
// script calls "IsMultiplayLike", "IsOnlineMultiplay", "OnResume",
// "OnRestart", "OnRuleSheet", "OnStatistics", "OnStartOpMenu" and
// "OnExitToMainMenu" through the menu interface cPauseMenuScreenInterface
// ("CustomInterface = cPauseMenuScreenInterface", options targeting
// cScriptedPauseScreen). Its shortcuts are ids 11 to 15, the row 10.
//
// Back (GUI buttons 1 and 12) resumes, GUI button 3 goes home; once home
// is chosen the screen swallows every button until its next frame.
//
// cSkinOnlyScreen: only the table's skin with a tip, without pausing the
// table: five tips in a shuffled order, each 480 frames, its first line on
// "Root.Panel.UpperTip" and the second on "Root.Panel.LowerTip".
#include "WOB_GUI/Screens/PSP2/MenuScreen.h"

class cGUIMsgBoxProcess;
class cDynamicTextComponent;

// What both pause screens share: restart, rule sheet, statistics and the
// operator menu, each with its question while a game runs.
class cPauseScreenActions {
public:
    // The table guide with the running table's rule sheet, opened only
    // when it has pages.
    static void OpenRuleSheet(cDelayedActivationScreen& screen);
    static void OpenStatistics(cDelayedActivationScreen& screen);
    // The metric, the restart event, the frame statistics' flush, then the
    // restart that closes the pause menu.
    static void RestartNow(cDelayedActivationScreen& screen);
    // Forward on the screen's collection.
    static void NavForward(cDelayedActivationScreen& screen, const char* name);
    // "LBScreen" once signed in.
    static void OpenLeaderboards(cDelayedActivationScreen& screen);
};

class cPauseScreen : public cDelayedActivationScreen {
public:
    static tClassRTI<cPauseScreen> s_ClassRTI;

    enum : int {
        ResumeId = 0,
        RestartId = 1,
        RuleSheetId = 2,
        StatisticsId = 3,
        OpMenuId = 4,
        HomeId = 5,
        LayoutAreaId = 6,
        HomeId2 = 7,
        OptionsId = 8,
        TrophyId = 9,
        LeaderboardsId = 10,
        DashBoardId = 11,
        HelpId = 12,
    };

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void Activate(int param) override;
    void StartActivation() override;
    bool OnActivate(float dt) override;
    void OnUpdate(float dt) override;
    void Deactivate(int param) override;
    bool OnDeactivate(float dt) override;
    void OnComponentEvent(int event, int componentId) override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void SetupNodes() override;
    // Resume: the pause menu closes.
    void OnDefaultBack() override;
    void OnDefaultHome() override;

    // The restart question's "YES".
    void OnRestartTable(cGUIMsgBoxProcess* box = nullptr);
    void OnSignedIn(bool success);
    void StartOpMenuFromBox(cGUIMsgBoxProcess*) { StartOpMenu(); }

    bool IsLeaving() const { return m_Leaving; }

    int m_GameType = 0;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_AnimPanel;
    cGUIQEMovieNodeOwner m_ClipArea;
    bool m_UseLayout = true;
    s8 m_Padding = 0;
    s8 m_HAlign = 1;
    bool m_Leaving = false;
};

class cScriptedPauseScreen : public cMenuScreen {
public:
    static tClassRTI<cScriptedPauseScreen> s_ClassRTI;

    enum : int { LayoutAreaId = 10, OptionsId = 11, TrophyId = 12, LeaderboardsId = 13, DashBoardId = 14, HelpId = 15 };

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void Activate(int param) override;
    void StartActivation() override;
    void OnUpdate(float dt) override;
    void OnComponentEvent(int event, int componentId) override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnDefaultBack() override;
    void OnDefaultHome() override;

    // Script functions.
    bool IsMultiplayLike();
    bool IsOnlineMultiplay();
    void OnResume(int) { OnDefaultBack(); }
    void OnRestart();
    void OnRuleSheet() { cPauseScreenActions::OpenRuleSheet(*this); }
    void OnStatistics(int) { cPauseScreenActions::OpenStatistics(*this); }
    void OnStartOpMenu();
    void OnExitToMainMenu() { OnDefaultHome(); }

    void OnRestartTable(cGUIMsgBoxProcess* box = nullptr);
    void OnSignedIn(bool success);
    void StartOpMenuFromBox(cGUIMsgBoxProcess*) { StartOpMenu(); }
    bool IsLeaving() const { return m_Leaving; }

    bool m_UseLayout = true;
    s8 m_Padding = 0;
    s8 m_HAlign = 1;
    bool m_Leaving = false;
};

// The menu interface through which options targeting cScriptedPauseScreen
// reach its script functions.
class cPauseMenuScreenInterface : public tGUIMenuInterface<cScriptedPauseScreen> {
public:
    static tClassRTI<cPauseMenuScreenInterface> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};

class cSkinOnlyScreen : public cDelayedActivationScreen {
public:
    static tClassRTI<cSkinOnlyScreen> s_ClassRTI;
    static constexpr int MaxTips = 5;
    static constexpr int TipFrames = 480;
    enum : int { LowerTipId = 0, UpperTipId = 1 };

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void StartActivation() override;
    void OnUpdate(float dt) override;
    void SetupNodes() override {}
    void SetNextTip();

    // The tip keys in the order of this visit, the one shown next.
    Qe::PureString GetTipKey(int i) const;
    int GetTipCount() const { return m_TipCount; }
    int GetCurrentTip() const { return m_CurrentTip; }
    int GetFramesLeft() const { return m_FramesLeft; }

private:
    const char* m_TipKeys[MaxTips] = {};
    int m_TipCount = 0;
    int m_CurrentTip = 0;
    int m_FramesLeft = 0;
    cDynamicTextComponent* m_UpperTip = nullptr;
    cDynamicTextComponent* m_LowerTip = nullptr;
};
