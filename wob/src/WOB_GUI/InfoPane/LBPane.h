#pragma once
// The info pane with a short leaderboard of the table selected in the menus:
// the friends' scores of the table's board, the top ten when too few
// friends have scored (unless "UseOnlyFriendsScore"), or, as a local pane
// ("Type = 1"), the profile's high scores of the table. Data older than
// "DataTimeOut" seconds is fetched again; an empty list says why (not
// signed in, offline, not ranked yet, coming soon). A pane that shows
// another table's board raises a leaderboard-filter event.
//
// Keys: "Type" (0 online, 1 local), "SubType" (0 all-time, 1 weekly, 2
// multiplayer), "Scrollable", "UseOnlyFriendsScore", "Optimized" (loads only
// while shown), "DataTimeOut", "Leaderboard" (a fixed board), "TableID" (a
// fixed table), "Header", "SignInKey", "OfflineKey", "DataRow" (the row
// class), "Superscore", "Wizardscore", "Icon" (a preloaded GUI texture).
// A "Type" outside 0-1 or a "SubType" outside 0-2 refuses the pane. The
// catalogue has no weekly boards: a weekly pane shows "LBNOTRANKEDYET".
#include "Process/Online/FriendsLBInfoHolder.h"
#include "Process/Online/ScoreboardProcesses.h"
#include "WOB_GUI/InfoPane/InfoPane.h"
#include "WOB_GUI/InfoPane/LBPaneData.h"
#include "qe/SharedPointer.h"

#include <string>

class cGUIListBox;
struct cObjectPtr;

class cLBPane : public cInfoPane {
public:
    enum : s32 {
        OnlineStart = 0,
        OnlineFriends = 1,
        OnlineTopScores = 2,
        OnlineTopScoresWait = 3,
        OnlineOffline = 128,
        OnlineTaken = 254,
        OnlineShown = 255,
        OnlineComingSoon = 512,
    };
    static constexpr int ListId = 0;
    static constexpr int ConnectId = 1;
    static constexpr int MaxHeader = 128;
    static constexpr int MaxIcon = 32;

    static tClassRTI<cLBPane> s_ClassRTI;

    cLBPane();
    ~cLBPane() override;
    cLBPane(const cLBPane&) = delete;
    cLBPane& operator=(const cLBPane&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnUpload(Qe::UploadRepository&) override {}
    void OnPostInitialize() override;
    void Activate(int mode) override;
    void OnPreRender() override;
    void SetupNodes() override;
    void ProcessPane(bool online, int tableContextId, int catalogueIndex) override;
    void Activated() override;
    Qe::PureUcs2 GetHeaderText() const override { return Qe::PureUcs2(m_Header, m_HeaderLength); }
    bool HasIconOverride() const override { return m_IconLength > 0 || m_TableID != -1; }
    bool CheckConfiguration(Qe::PureString pane) const override;

    void SetViewID(int contextId, int catalogueIndex);
    void Reset();
    void SetHeaderText();

    void OnFLBNodeChanged(int nodeIndex);
    void OnNetEvent(int code);
    void OnUserProfileChanged();
    void OnSingleGameEnd(cObjectPtr event);
    void OnHotSeatGameEnd(cObjectPtr event);

    void SetSuperscore(bool on);
    bool GetSuperscore() const { return m_Leaderboard == FriendsLBInfoHolder::SuperScoreBoard; }
    void SetWizardscore(bool on);
    bool GetWizardscore() const { return m_Leaderboard == FriendsLBInfoHolder::WizardScoreBoard; }
    void SetIcon(Qe::PureString name);
    Qe::PureString GetIcon() const { return Qe::PureString(m_Icon, m_IconLength); }
    void SetDataRow(Qe::PureString name);
    Qe::PureString GetDataRow() const;

    int GetOnlineState() const { return m_OnlineState; }
    int GetLeaderboard() const { return m_Leaderboard; }
    int GetShownTableID() const { return m_ShownID; }
    bool IsFriendsShown() const { return m_FriendsShown; }
    bool IsLocal() const { return m_Type == 1; }
    const Qe::SharedPointer<LBPaneData>& GetData() const { return m_Data; }
    cGUIListBox* GetListBox() const { return m_ListBox; }
    const PlatformLib::RCOReference<cGetHighScoresProcess>& GetRequest() const { return m_Request; }
    // What "OfflineText" shows.
    const std::u16string& GetInfoText() const { return m_InfoText; }

    s32 m_Type = 0;
    u8 m_SubType = 0;
    bool m_Scrollable = true;
    bool m_UseOnlyFriendsScore = false;
    bool m_Optimized = false;
    float m_DataTimeOut = 300.0f;
    s32 m_Leaderboard = -1;
    s32 m_TableID = -1;
    Qe::String m_HeaderKey;
    Qe::String m_SignInKey;
    Qe::String m_OfflineKey;
    cClassRTIBase* m_RowClass = nullptr;

private:
    void SetInfoText();
    void SetLocalHSInfoText();
    void WriteInfoText(const Qe::PureUcs2& text);
    void ShowFriends(bool select);
    void SelectOwnEntry();
    void RebuildLocal();
    Qe::String ContentPath(const char* child) const;

    Qe::SharedPointer<LBPaneData> m_Data;
    s32 m_HeaderLength = 0;
    u16 m_Header[MaxHeader] = {};
    PlatformLib::RCOReference<cGetHighScoresProcess> m_Request;
    PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> m_Node;
    float m_TakenStamp = 0.0f;
    s32 m_OnlineState = OnlineStart;
    cGUIQEMovieNodeOwner m_OfflineText;
    cGUIQEMovieNodeOwner m_FacebookOverlay;
    cGUIListBox* m_ListBox = nullptr;
    s32 m_ShownID = -1;
    bool m_FixedLeaderboard = false;
    bool m_FriendsShown = false;
    s32 m_IconLength = 0;
    char m_Icon[MaxIcon] = {};
    std::u16string m_InfoText;
    bool m_Registered = false;
};
