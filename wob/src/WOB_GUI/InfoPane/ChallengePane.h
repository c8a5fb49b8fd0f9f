#pragma once
// The info pane that names the next friend to beat on the selected table's
// all-time board: the friend just above the player and how many points it
// takes (at least 1), with the friend's avatar. A player who leads the
// friends sees the champion view; a player without a score is challenged by
// the friend with the lowest score; alone, "CHALLENGER_NOFRIENDS"; a table
// not released yet, "CHALLENGER_NOT_RANKED_YET".
// Keys: "SignInKey" (default "CHALLENGER_SIGN_IN"), "OfflineKey" (default
// "CHALLENGER_OFFLINE").
#include "Process/Online/FriendsLBInfoHolder.h"
#include "WOB_GUI/InfoPane/InfoPane.h"
#include "WOB_GUI/InfoPane/InfoPaneAvatar.h"

class cChallengePane : public cInfoPane {
public:
    enum : u8 { StateStart = 0, StateWaiting = 1, StateTaken = 2, StateOffline = 128, StateShown = 255 };
    enum : u8 {
        ViewNone = 0,
        ViewLoading = 1,
        ViewNoFriends = 2,
        ViewChallenger = 3,
        ViewChampion = 4,
        ViewNotRanked = 5,
        ViewSignIn = 6,
    };
    static constexpr float RefreshAge = 30.0f;

    static tClassRTI<cChallengePane> s_ClassRTI;

    cChallengePane();
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnPostInitialize() override;
    void Activate(int mode) override;
    void OnPreRender() override;
    void SetupNodes() override;
    void ProcessPane(bool online, int tableContextId, int catalogueIndex) override;
    Qe::PureUcs2 GetHeaderText() const override;

    void SetType(u8 type, bool force);
    void Reset();
    void CheckAvatar();

    u8 GetProcessState() const { return m_ProcessState; }
    u8 GetViewType() const { return m_ViewType; }
    const Qe::EmbeddedUcs2<32>& GetChallengerName() const { return m_Name; }
    long long GetPointsToBeat() const { return m_PointsToBeat; }
    int GetShownTableID() const { return m_ShownID; }
    const cInfoPaneFriendView& GetView() const { return m_View; }

    Qe::String m_SignInKey;
    Qe::String m_OfflineKey;

private:
    void Choose(const FriendsLBInfoHolder::FriendLBData& data);
    void CommonStep();

    u8 m_ProcessState = StateStart;
    u8 m_ViewType = ViewNone;
    PlatformLib::OnlineID m_ID;
    Qe::EmbeddedUcs2<32> m_Name;
    s64 m_Score = 0;
    s64 m_PointsToBeat = 1;
    s32 m_ShownID = -1;
    s32 m_Leaderboard = -1;
    float m_TakenStamp = 0.0f;
    PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> m_Node;
    cInfoPaneFriendView m_View;
};
