#pragma once
// The info pane of the pinball king: the friend who leads the super-score
// board (every table together), how many points the player needs to take
// the crown, or that the player is the king. It does not follow the table
// selected in the menus, except that the layer's icon does unless "Icon"
// names a preloaded GUI texture.
// Keys: "SignInKey" (default "KING_SIGN_IN"), "OfflineKey" (default
// "KING_OFFLINE"), "Icon".
#include "Process/Online/FriendsLBInfoHolder.h"
#include "WOB_GUI/InfoPane/InfoPane.h"
#include "WOB_GUI/InfoPane/InfoPaneAvatar.h"

class cPinballKingPane : public cInfoPane {
public:
    enum : u8 { StateStart = 0, StateWaiting = 1, StateOffline = 128, StateShown = 255 };
    enum : u8 {
        ViewNone = 0,
        ViewLoading = 1,
        ViewAlone = 2,
        ViewFriendKing = 3,
        ViewPlayerKing = 4,
        ViewNoKing = 5,
        ViewSignIn = 7,
    };
    static constexpr float KingRefreshAge = 300.0f;

    static tClassRTI<cPinballKingPane> s_ClassRTI;

    cPinballKingPane();
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnPostInitialize() override;
    void Activate(int mode) override;
    void OnPreRender() override;
    void SetupNodes() override;
    void ProcessPane(bool online, int tableContextId, int catalogueIndex) override;
    void Activated() override;
    Qe::PureUcs2 GetHeaderText() const override;
    bool HasIconOverride() const override { return m_Icon.length() > 0; }

    void SetType(u8 type, bool force);
    void Reset();
    void CheckAvatar();

    u8 GetProcessState() const { return m_ProcessState; }
    u8 GetViewType() const { return m_ViewType; }
    long long GetPoints() const { return m_Points; }
    long long GetKingScore() const { return m_KingScore; }
    const cInfoPaneFriendView& GetView() const { return m_View; }

    Qe::String m_SignInKey;
    Qe::String m_OfflineKey;
    Qe::String m_Icon;

private:
    u8 m_ProcessState = StateStart;
    u8 m_ViewType = ViewNone;
    s32 m_HolderVersion = 0;
    PlatformLib::OnlineID m_KingID;
    Qe::EmbeddedUcs2<32> m_KingName;
    s64 m_KingScore = 0;
    s64 m_Points = 0;
    s32 m_ShownID = -1;
    cInfoPaneFriendView m_View;
};
