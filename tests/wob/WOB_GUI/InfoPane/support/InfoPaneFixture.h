#pragma once
// An info-pane layer built from a configuration text on the result rig,
// beside a bare screen layer "Screens" whose info-pane spot it takes.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "Process/Online/FriendsLBInfoHolder.h"
#include "Process/PlatformLib/GameServerProfile.h"
#include "shell/Net.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace InfoPaneRig {

// The box: the dial's area (the rig model's "area") and the dummies of the
// rig's list model.
inline const char* LayerMovie()
{
    return "Root = { Class = cGUIQEModelNode File = ui.qem\n"
           "  PaneBox = { Class = cGUIQEModelNode File = lb.qem\n"
           "    TouchArea = { Class = cGUIQEGroupNode\n"
           "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area } }\n"
           "    Indicator = { Class = cGUIQEGroupNode }\n"
           "  } }\n";
}

// The texts of the panes' keys.
inline const char* PaneStrings()
{
    return "COMING_SOON_MESSAGE=Coming soon\nSR_SIGN_IN_SCOREBOARD=Sign in\nSR_OFFLINE_SCOREBOARD=Offline\n"
           "LBHEADER=Scores\nCHALLENGE_TITLE=Challenge\nCHALLENGER_LOAD=Wait\nCHALLENGER_NOFRIENDS=No friends\n"
           "CHALLENGER_NOT_RANKED_YET=Unranked\nCHALLENGER_SIGN_IN=Sign in\nCHALLENGER_OFFLINE=Offline\n"
           "CHALLENGER_NEED_SCORE=%n needs %n\nCHALLENGER_NEED_SCORE_01=%n has %n on %n\n"
           "CHALLENGER_NEED_SCORE_02=Best %n on %n\nPINBALLKING_TITLE=King\nKING_LOAD=Wait\n"
           "KING_NEEDS_FRIENDS=Alone\nKING_NO_KING_YET=No king\nKING_SIGN_IN=Sign in\nKING_OFFLINE=Offline\n"
           "KING_NEED_SCORE_01=%n rules with %n\nKING_NEED_SCORE=%n to go\nKING_NEED_SCORE_02=King with %n\n";
}

struct FriendRow {
    const char* id;
    long long score;
};

// The friends' view of a board as the game service would have paged it
// (ranks in the given order; the signed-in player is "G:100").
inline void FriendsView(int board, const std::vector<FriendRow>& rows)
{
    const int n = static_cast<int>(rows.size());
    PlatformLib::RCOReference<PlatformLib::ScoreboardCache> page(new PlatformLib::ScoreboardCache(n, n));
    for (int i = 0; i < n; ++i) page->SetEntry(i, Net::MakeOnlineID(rows[i].id), i + 1, rows[i].id, rows[i].score);
    PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> node = FriendsLBInfoHolder::Get()->GetLBData(board, -1);
    node->m_Data = PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBData>(new FriendsLBInfoHolder::FriendLBData(board));
    node->m_Data->Update(page, net.GetUserOnlineID(), true);
}

// A catalogue entry in state `state` (6 installed, 2 coming soon) with its
// all-time and multiplayer boards.
inline void Released(int contextId, int allTime, int state = 6, int multi = -1)
{
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(contextId);
    entry->m_AllTimeLBID = allTime;
    entry->m_MultiLBID = multi;
    entry->m_State = static_cast<s8>(state);
}

class Fixture : public ResultRig::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        screens = Qe::SharedPointer<GUI::cGUILayer>(new cWOBScreenLayer());
        screens->SetLayerName(Qe::PureString("Screens"));
        GUI::gGUI.AddGUILayer(screens.get());
        rig.AddConfig("iplayer.cfg", LayerMovie());
    }
    void TearDown() override
    {
        if (layer) layer->Destroy();
        FriendsLBInfoHolder::Get()->Reset();
        layers.removeAll();
        GUI::gGUI.RemoveGUILayer(screens.get());
        screens.reset();
        ScreenFixture::TearDown();
    }
    // The layer of the text (one layer block), created only.
    void Create(const std::string& text)
    {
        rig.AddConfig("infopane.cfg", text);
        GUI::cGUILayer::CreateLayersFrom("gui_cfg.qep|infopane.cfg", layers);
        ASSERT_EQ(layers.count, 1);
        layer = static_cast<cInfoPaneLayer*>(layers[0].get());
    }
    // Created, initialised, uploaded and post-initialised.
    void BuildLayer(const std::string& text)
    {
        Create(text);
        if (!layer) return;
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        layer->Initialize(MenuRig::Rig::Holder().GetLoadRepository(), &lib);
        lib.Initialize(false);
        layer->Upload(MenuRig::Rig::Holder().GetUploadRepository());
        layer->PostInitialize();
    }
    void Step(float dt = 1.0f / 60.0f) { layer->Process(dt); }
    void Steps(int n, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < n; ++i) Step(dt);
    }
    cWOBScreenLayer& Screens() const { return *static_cast<cWOBScreenLayer*>(screens.get()); }

    Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> layers;
    cInfoPaneLayer* layer = nullptr;
    Qe::SharedPointer<GUI::cGUILayer> screens;
};

} // namespace InfoPaneRig
