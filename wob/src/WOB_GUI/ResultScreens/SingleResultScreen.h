#pragma once
// The single-game result screen ("ResultScreen"): after a single game the
// table hands it the end-of-game process and the table's description
// (OnGameEnd), then shows it with activation flags 128. It shows the score
// and whether it counts and is a record, then counts up, line by line, the
// table's best, the other tables' part, the total and the super score, and
// with the friends' data the wizard score (cResultEventHandler); last the
// player's row climbs in the friends' ranking list (SingleResultLBDesc)
// when the game improved the player's place. From here
// the player restarts the table, opens the leaderboards, offers a record to
// the publish screen ("PublishToFBScreen", by "Root.Facebook" or, once
// signed in, GUI button 3), follows a cross promotion
// ("Root.CrossPromotion") or goes home; every
// tenth-or-so new game end asks the player to rate the game ("RATEUS").
//
// Configuration keys (beside the delayed-activation screen's, whose
// "UseAutoNav" is off here by default): "ShowTop" (2), the number of top
// rows of the friends' ranking list.
#include "Catalogue/CrossPromotionManager.h"
#include "GUI/GUIQETexture.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/ResultScreens/ResultEventHandler.h"
#include "WOB_GUI/ResultScreens/SingleResultLBDesc.h"
#include "qe/SharedPointer.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"

class cGUIMsgBoxProcess;
class cPinballFinishSingleGameProcess;
struct TableInfo;

class cSingleResultScreenInterface {
public:
    static tAbstractClassRTI<cSingleResultScreenInterface> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cSingleResultScreenInterface() = default;
    // The only entry for a game end: the screen keeps the process and the
    // description and empties its line queue; the caller then activates
    // the screen with flags 128.
    virtual void OnGameEnd(cPinballFinishSingleGameProcess* process, TableInfo* info) = 0;
};

template <class T>
class tSingleResultScreenInterface : public cSingleResultScreenInterface {
public:
    explicit tSingleResultScreenInterface(T* owner) : m_Owner(owner) {}
    void OnGameEnd(cPinballFinishSingleGameProcess* process, TableInfo* info) override
    {
        m_Owner->OnGameEnd(process, info);
    }

private:
    T* m_Owner;
};

class cSingleResultScreen : public cDelayedActivationScreen {
public:
    enum : int {
        ScoreId = 0,
        HighscoreTextId = 1,
        TableNameId = 2,
        TableTopScoreId = 3,
        SumScoreId = 4,
        OtherTablesId = 5,
        OtherTablesScoreId = 6,
        SuperScoreId = 7,
        SuperScoreScoreId = 8,
        SuperScore2Id = 9,
        SuperScore2ScoreId = 10,
        FriendsSuperScoreId = 11,
        FriendsSuperScoreScoreId = 12,
        OwnedTablesId = 13,
        OwnedTablesScoreId = 14,
        WizardScoreId = 15,
        WizardScoreScoreId = 16,
        ListTitleId = 17,
        ListBoxId = 18,
        SuperScoreBoxTextId = 19,
        WizardNoteId = 20,
        ListNoteId = 21,
        RestartId = 22,
        LeaderboardsId = 23,
        FacebookId = 24,
        HomeId = 25,
        AreaId = 28,
        PromotionId = 29,
    };
    // Activation flags of a new game end.
    static constexpr int NewGameEnd = 128;
    static constexpr int SuperScoreBoard = 900001;

    static tClassRTI<cSingleResultScreen> s_ClassRTI;

    cSingleResultScreen();
    ~cSingleResultScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnPostInitialize() override;
    void StartActivation() override;
    bool OnActivate(float dt) override;
    void OnUpdate(float dt) override;
    void Deactivate(int arg) override;
    bool OnDeactivate(float dt) override;
    void Deactivated() override;
    void OnComponentEvent(int event, int id) override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnGestureEvent(GUI::sGestureData& gesture) override;
    void SetupNodes() override;

    void OnGameEnd(cPinballFinishSingleGameProcess* process, TableInfo* info);

    void SetupRows();
    void SetHighscoreText();
    void SetupEvents();
    void SetWizardsScoreText();
    void SetLBText();
    void SetupLB();
    void SetFacebookStoryboard();
    // Whether the new value makes the player first among friends on the
    // leaderboard (read without asking for a refresh).
    static bool CheckNewPosOnLB(int leaderboard, long long value, long long old);
    void SetButtons();
    void OnRestartTable();
    // With success: the publish screen of this screen's collection gets the
    // offer (kind, table, score) and a callback that withdraws it, and the
    // screen goes forward to it. A failed sign-in leaves the player here.
    void SigninCB_Facebook(bool success);
    // The cross-promotion button (29): the promotion held while it stays
    // available, else one the catalogue offers; hidden without one.
    void UpdatePromotionButton();
    void OnRateOK(cGUIMsgBoxProcess*);
    void OnRateLater(cGUIMsgBoxProcess*);
    void OnRateNever(cGUIMsgBoxProcess*);

    // The screen that answers the table's game end (the last one made).
    static cSingleResultScreen* GetInstance() { return s_Instance; }

    cResultLabelComponent* GetLabel(int id) const;
    const cResultEventHandler& GetQueue() const { return m_Queue; }
    cResultEventHandler& GetQueue() { return m_Queue; }
    int GetPublishKind() const { return m_PublishKind; }
    long long GetPublishScore() const { return m_PublishScore; }
    bool AreLinesQueued() const { return m_LinesQueued != 0; }
    cPinballFinishSingleGameProcess* GetProcess() const { return m_Process.Get(); }
    SingleResultLBDesc& GetRanking() { return *m_LBData; }
    cGUIListBox* GetRankingList() const { return m_List; }
    const Qe::SharedPointer<cCrossPromotionBase>& GetPromotion() const { return m_Promotion; }

    s32 m_ShowTop = 2;
    tSingleResultScreenInterface<cSingleResultScreen> m_Interface{this};

private:
    void RunRateUs();
    void OpenLeaderboards();
    void OnLeaderboardSignIn(bool success);
    void OnPublished() { m_PublishKind = -1; }
    void ShowLabel(int id, const Qe::PureUcs2& text, bool highlighted = false);
    void ShowKey(int id, const char* key, bool highlighted = false);
    bool NodeExists(const char* path) const;
    void ShowComponent(int id, bool shown);
    long long PreviousBest() const;
    void OnCatalogueChanged() { UpdatePromotionButton(); }
    void WatchCatalogue(bool on);
    // The table's catalogue icon on "Root.Panel.Icon" (the plane's default
    // without one).
    void ShowTableIcon();

    s32 m_PublishKind = -1;
    s32 m_TableContextId = -1;
    long long m_PublishScore = 0;
    s32 m_LinesQueued = 0;
    s32 m_TouchId = -1;
    cGUIQEMovieNodeOwner m_Icon;
    cGUIQEMovieNodeOwner m_Anim;
    cButtonLayer::cButtonSet m_EmptyButtonSet;
    cResultEventHandler m_Queue;
    Qe::SharedPointer<SingleResultLBDesc> m_LBData{new SingleResultLBDesc};
    cGUIListBox* m_List = nullptr;
    PlatformLib::RCOReference<cPinballFinishSingleGameProcess> m_Process;
    TableInfo* m_Info = nullptr;
    cGUIQETexture m_IconTexture;
    cGUIQETexture m_PromotionTexture;
    Qe::SharedPointer<cCrossPromotionBase> m_Promotion;
    bool m_CatalogueWatched = false;

    static cSingleResultScreen* s_Instance;
};

// The table's game end reaches the screen: tableGuiHooks.onSingleResultScreen.
void installSingleResultScreenHook();
