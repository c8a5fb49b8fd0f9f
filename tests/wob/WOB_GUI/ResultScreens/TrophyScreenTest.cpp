// The trophy screen: which places a table's trophies take, their text keys
// and pictures, an unlock while shown, a trophy group, the switch's delayed
// change and the focus moves between the switch and the trophy row.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"

#include "GUI/GUIQEMovieNodes.h"
#include "Process/Online/AchievementHandler.h"
#include "WOB_GUI/ResultScreens/TrophyScreen.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using ResultRig::Utf8;

// Context id of the trophy group, used both in the trophies.cfg text and when a test selects the
// group at the switch. It has to differ from the table ids, 100 to 105 here, because the switch
// hands over both kinds as one plain number.
constexpr int kGroup = 7001;

// Copies by length, so the source needs no terminator; a null data pointer gives an empty string
// instead of being passed to the string constructor.
std::string Std(const Qe::String& text)
{
    return text.data() ? std::string(text.data(), static_cast<size_t>(text.length())) : std::string();
}

// Wraps one dynamic text node, under the fixed name "Text", in a group of the given name.
// TrophyMovie puts the result inside its still open TrophyPanel block.
std::string TextGroup(const char* name)
{
    return std::string("    ") + name + " = { Class = cGUIQEGroupNode\n"
           "      Text = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont FontSize = 20 } }\n";
}

// "Root.Anim", "Root.TrophyPanel" with the layout's "Area", the texts, the
// switch's node and the five places, each with "Area", "Anim", a
// "FocusAnim" one level down and the "Icon" plane.
std::string TrophyMovie()
{
    // Root and TrophyPanel are opened here and stay open while the texts, the switch's node and
    // the places are appended; the return statement closes both.
    std::string text = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                       "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "  TrophyPanel = { Class = cGUIQEModelNode File = button.qem\n"
                       "    Area = { Class = cGUIQERectangleAreaNode Rectangle = track }\n"
                       "    NoTrophyText = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont "
                       "FontSize = 20 }\n" +
                       TextGroup("TrophyName") + TextGroup("TrophyDesc") +
                       "    TableSwitch = { Class = cGUIQEGroupNode }\n";
    // The node names count from 1 while the tests' component ids count from 0, so Trophy01 to
    // Trophy05 stand beside Icon(0) to Icon(4).
    for (int n = 1; n <= 5; ++n)
        text += "    Trophy0" + std::to_string(n) + " = { Class = cGUIQEModelNode File = button.qem\n"
                "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                "      Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                "      Glow = { Class = cGUIQEGroupNode FocusAnim = { Class = cGUIQEAnimNode File = button.qea } }\n"
                "      Icon = { Class = cGUIQEPlaneNode Plane = plane } }\n";
    // The two braces close TrophyPanel and then Root; a new child of the panel has to be appended
    // before them.
    return text + "  } }\n";
}

class TrophyScreenTest : public ResultRig::ScreenFixture {
protected:
    // The order matters: the configs and pictures go into the packages before these are mounted,
    // and the achievement handler is initialised last, since it reads trophies.cfg through the
    // mounted gui_cfg.qep.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        packages.config["trophy.cfg"] = TrophyMovie();
        // The second trophy has no UnlockedDesc on purpose: the group test expects its done key to
        // fall back to the description. The names are lower case here, and the tests expect them
        // as upper-case keys, grp_first as GRP_FIRST.
        packages.config["trophies.cfg"] =
            "Group = { Class = cPinballSocialTrophyGroup ID = " + std::to_string(kGroup) +
            " TextureName = group.qet\n"
            "  Trophies = [ { SystemID = 901 Name = grp_first Desc = grp_first_desc UnlockedDesc = grp_first_done "
            "Texture = group_1.qet }\n"
            "               { SystemID = 902 Name = grp_second Desc = grp_second_desc Texture = group_2.qet } ] }\n";
        packages.graphics["group.qet"] = MenuRig::GreyQet(0x30);
        packages.graphics["group_1.qet"] = MenuRig::GreyQet(0x50);
        packages.graphics["group_2.qet"] = MenuRig::GreyQet(0x70);
        rig.Mount(packages);
        // The strings have deliberate gaps. The moon's second trophy has no DONE text, which
        // brings about the fallback to its description, and the third has no texts at all, though
        // its name key is still expected.
        rig.SetStrings(std::string("hello=Hello\n") + ResultRig::LBStrings() + ResultRig::ResultStrings() +
                       "TRP_MOON_01_NAME=Lunar lap\nTRP_MOON_01_DESC=Circle the moon\nTRP_MOON_01_DONE=Moon circled\n"
                       "TRP_MOON_02_NAME=Crater\nTRP_MOON_02_DESC=Find the crater\n"
                       "GRP_FIRST=Group first\nGRP_FIRST_DESC=Do it\nGRP_FIRST_DONE=Done it\n");
        // The moon's pictures, the third one missing.
        rig.Files().add("moon.qep", MenuRig::PackageBytes({{"meta/achievement_00.qet", MenuRig::GreyQet(0x90)},
                                                           {"meta/achievement_01.qet", MenuRig::GreyQet(0xA0)},
                                                           {"meta/achievement_03.qet", MenuRig::GreyQet(0xB0)},
                                                           {"meta/achievement_04.qet", MenuRig::GreyQet(0xC0)}}));
        // Creates the tables 100, 101, 102, 103 and 105. All of them read their pictures from
        // moon.qep, so the gap at slot 2 concerns each table with three or more trophies.
        for (int trophies : {0, 1, 2, 3, 5}) AddTable(trophies, "moon");
        cPinballAchievementHandler::Get()->Init("gui_cfg.qep|trophies.cfg");
        cPinballAchievementHandler::Get()->InitFullGame(true);
    }
    // The handler goes after the fixture's own teardown, in reverse of the setup, so that it still
    // exists while the fixture takes its things down.
    void TearDown() override
    {
        ScreenFixture::TearDown();
        cPinballAchievementHandler::Destroy();
    }
    // Table 100 + n has n trophies (ids 1000 + 10n + slot).
    static void AddTable(int trophies, const char* shortName)
    {
        // Gets or creates the entry, so a second call for the same count rewrites the existing
        // table. The key length test relies on this to give table 103 another short name.
        Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(100 + trophies);
        entry->m_Installed = true;
        entry->m_TableInfo.dataPath = Qe::String("moon.qep|");
        entry->m_TableInfo.shortName = Qe::String(shortName);
        // Fills the whole array, so a rewritten entry keeps no old ids. For two trophies the slots
        // become 1020, 1021 and then -1 up to the end.
        for (int i = 0; i < TableInfo::kAchievements; ++i)
            entry->m_TableInfo.achievementIds[i] = i < trophies ? 1000 + 10 * trophies + i : -1;
    }
    // The keys are pasted into the screen's config block as they are, so a test can pass several
    // settings separated by line breaks. Each call points trophies at the newly made screen;
    // references taken from an earlier one belong to that earlier screen.
    cTrophyScreen& Make(const std::string& keys = "TableSwitch = \"\"")
    {
        const std::string block = "TrophyScreen = {\n  Handler = cTrophyScreen\n  Movie = trophy.cfg\n  MovieP = "
                                  "trophy.cfg\n" + keys + "\n}\n";
        trophies = &MakeScreen<cTrophyScreen>("TrophyScreen", block);
        return *trophies;
    }
    // The component ids of the listed icons.
    std::vector<int> Places() const
    {
        // Keeps the order in which the screen lists the icons, so comparing the result checks the
        // order as well as the ids.
        std::vector<int> ids;
        for (int i = 0; i < trophies->GetListedCount(); ++i) ids.push_back(trophies->GetListed(i)->GetId());
        return ids;
    }
    // Takes the component id, not the trophy's slot: with table 102 slot 0 sits at Icon(3). The
    // pointer is not checked, so the id must be one the screen has.
    cTrophyIconComponent& Icon(int id) const { return *trophies->GetIcon(id); }
    // Frames until the row is built and shown (at most 200).
    void UntilShown()
    {
        // Returns at once if the row is already shown, so a change must have begun before the
        // call, or the old row is what gets checked. The limit keeps a stuck screen from hanging
        // the test; reaching it reports nothing by itself, and the expectations that follow have
        // to notice.
        for (int i = 0; i < 200 && trophies->GetChangeState() != cTrophyScreen::Change_Shown; ++i) Frame();
    }

    cTrophyScreen* trophies = nullptr;
};

TEST_F(TrophyScreenTest, TrophiesTakeTheirPlacesByCount)
{
    struct Case {
        int table;
        std::vector<int> places;
    };
    const Case cases[] = {
        {101, {1}}, {102, {3, 4}}, {103, {0, 1, 2}}, {105, {0, 1, 2, 3, 4}},
        {100, {}},  // a table without trophies
        {555, {}},  // an id the catalogue lacks
    };
    // One screen serves all the cases, so each pass also checks that nothing stays from the one
    // before: after table 105 has filled all five places, table 100 must leave every icon
    // inactive.
    Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Set before Enter, because entering is when the screen takes over the menus' table.
        gActiveTableID = c.table;
        Enter();
        UntilShown();
        EXPECT_EQ(Places(), c.places);
        // The places take the slots from the first on.
        for (int i = 0; i < trophies->GetListedCount(); ++i) EXPECT_EQ(trophies->GetListed(i)->GetSlot(), i);
        for (int id = 0; id < cTrophyScreen::MaxIcons; ++id) {
            const bool listed = std::find(c.places.begin(), c.places.end(), id) != c.places.end();
            EXPECT_EQ(Icon(id).IsActive(), listed) << id;
        }
        EXPECT_EQ(trophies->GetNoTrophyText().GetNode()->IsVisibleFlag(), c.places.empty());
        if (c.places.empty()) {
            EXPECT_EQ(trophies->GetSelectedIcon(), nullptr);
            EXPECT_TRUE(trophies->GetNameText().empty());
            EXPECT_TRUE(trophies->GetDescriptionText().empty());
        } else {
            // The first listed icon starts out selected, whatever its id: Icon(3) for table 102,
            // Icon(1) for table 101.
            EXPECT_EQ(trophies->GetSelectedIcon(), &Icon(c.places[0]));
            EXPECT_TRUE(trophies->GetSelectedIcon()->IsSelected());
        }
        Leave();
    }
}

TEST_F(TrophyScreenTest, ATablesKeysTextsAndPictures)
{
    gActiveTableID = 103;
    Make();
    // Starts before Enter so that it catches the warning about the third picture, which is logged
    // while the row is being built.
    QeTest::LogCapture log(Qe::WARNING);
    Enter();
    UntilShown();
    ASSERT_EQ(Places(), (std::vector<int>{0, 1, 2}));
    // A key is made of TRP_, the short name in upper case, the slot counted from 1 in two digits,
    // and the kind of text. The picture files count from 0 instead, so slot 0 has the key number
    // 01 and the file achievement_00.qet.
    EXPECT_EQ(Icon(0).GetNameKey(), "TRP_MOON_01_NAME");
    EXPECT_EQ(Icon(0).GetDescKey(), "TRP_MOON_01_DESC");
    EXPECT_EQ(Icon(0).GetDoneKey(), "TRP_MOON_01_DONE");
    // Without a done text the description stands in.
    EXPECT_EQ(Icon(1).GetDoneKey(), "TRP_MOON_02_DESC");
    EXPECT_EQ(Icon(2).GetNameKey(), "TRP_MOON_03_NAME");
    EXPECT_EQ(Icon(0).GetAchievementId(), 1030);
    EXPECT_EQ(Utf8(trophies->GetNameText()), "Lunar lap");
    EXPECT_EQ(Utf8(trophies->GetDescriptionText()), "Circle the moon");
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(Std(Icon(slot).GetTextureName()),
                  "moon.qep|meta/achievement_0" + std::to_string(slot) + ".qet");
    // Locked trophies show the default texture.
    EXPECT_NE(Icon(0).GetTexture().GetTexture(), nullptr);
    // The picture is already loaded at this point, but the plane has no texture of its own set
    // while the trophy is locked.
    EXPECT_EQ(Icon(0).GetIcon().AsPlane()->GetCurrentTexture(), nullptr);
    // The missing third picture is reported and leaves the icon as it is.
    EXPECT_EQ(Icon(2).GetTexture().GetTexture(), nullptr);
    bool reported = false;
    for (const std::string& line : log.lines) reported |= line.find("achievement_02.qet") != std::string::npos;
    EXPECT_TRUE(reported);
    Leave();

    // Keys are upper-cased and cut at 64 characters.
    AddTable(3, "a_very_long_short_name_that_goes_on_and_on_past_the_keys_room");
    // AddTable has just rewritten table 103's entry, and the new visit makes the screen build its
    // keys again from the new short name.
    gActiveTableID = 103;
    Enter();
    UntilShown();
    // The full key would have 4 + 61 + 8 = 73 characters. Cut at 64 it loses the last letter of
    // the short name along with the whole "_01_NAME" ending.
    EXPECT_EQ(Icon(0).GetNameKey(), std::string("TRP_A_VERY_LONG_SHORT_NAME_THAT_GOES_ON_AND_ON_PAST_THE_KEYS_ROOM_01_NAME").substr(0, 64));
}

TEST_F(TrophyScreenTest, AnUnlockWhileShownSwapsTheIconAndTheDescription)
{
    gActiveTableID = 103;
    Make();
    Enter();
    UntilShown();
    cTrophyIconComponent& first = Icon(0);
    ASSERT_FALSE(first.IsUnlocked());
    // 1030 is slot 0 of table 103: 1000 + 10 * 3 + 0. The screen picks the unlock up within the
    // next frame, without being entered again.
    cPinballAchievementHandler::Get()->SetUnlocked(1030);
    Frame();
    EXPECT_TRUE(first.IsUnlocked());
    // Compares addresses: the plane must now point at the icon's own texture object.
    EXPECT_EQ(first.GetIcon().AsPlane()->GetCurrentTexture(), &first.GetTexture());
    EXPECT_FALSE(Icon(1).IsUnlocked());
    EXPECT_EQ(Utf8(std::u16string(first.GetDescription().data(), first.GetDescription().data() +
                                                                      first.GetDescription().length())),
              "Moon circled");
    // The next time the info is written it shows the done text.
    handler->OnComponentEvent(cTrophyIconComponent::FocusEvent, 1);
    // The event's second argument is the icon's id. Selecting icon 1 and then icon 0 again makes
    // the screen write the name and description anew.
    Frame();
    EXPECT_EQ(Utf8(trophies->GetNameText()), "Crater");
    EXPECT_FALSE(first.IsSelected());
    handler->OnComponentEvent(cTrophyIconComponent::FocusEvent, 0);
    Frame();
    EXPECT_EQ(Utf8(trophies->GetDescriptionText()), "Moon circled");
    // An unlocked trophy whose picture is missing keeps the default.
    cPinballAchievementHandler::Get()->SetUnlocked(1032);
    Frame();
    EXPECT_TRUE(Icon(2).IsUnlocked());
    EXPECT_EQ(Icon(2).GetIcon().AsPlane()->GetCurrentTexture(), nullptr);
}

TEST_F(TrophyScreenTest, TheSwitchChangesTheTable45UpdatesAfterItsLastChange)
{
    gActiveTableID = 105;
    Make("TableSwitch = cRigTableSwitch");
    // The cast is unchecked and holds because the config above names cRigTableSwitch as the
    // switch's class; a test that leaves that key out must not do this.
    auto& tables = *static_cast<ResultRig::RigTableSwitch*>(handler->m_ComponentGroup->GetComponent(cTrophyScreen::TableSwitchId));
    ResultRig::SkinRecorder skins;
    Enter();
    // The switch is told the table; the row stands for it meanwhile.
    EXPECT_EQ(tables.asked, 105);
    UntilShown();
    EXPECT_EQ(Places(), (std::vector<int>{0, 1, 2, 3, 4}));

    // The second selection has to restart the delay. Counted from the first one, the change would
    // come 25 frames after the second; the 44 quiet frames below, 64 since the first, show that it
    // does not.
    tables.Select(102);
    Frames(20);
    tables.Select(103);
    skins.Calls().clear();
    Frames(44);
    EXPECT_TRUE(skins.Calls().empty());
    EXPECT_EQ(trophies->GetChangeState(), cTrophyScreen::Change_Shown);
    // This is the 45th frame since table 103 was selected. The skin is switched in the same frame
    // in which the old row starts to leave, and it is named by the table's index in the holder,
    // not by its id.
    Frame();
    const int index = gTableInfoHolder.FindTableInfoByContextID(103);
    EXPECT_EQ(skins.Calls(), (std::vector<std::string>{"index " + std::to_string(index)}));
    EXPECT_EQ(trophies->GetChangeState(), cTrophyScreen::Change_Out);
    UntilShown();
    EXPECT_EQ(Places(), (std::vector<int>{0, 1, 2}));
    // The same table again, or a filler, changes nothing.
    tables.Select(103);
    tables.Select(-1);
    // A countdown of 0 means that no change is pending.
    EXPECT_EQ(trophies->GetCountdown(), 0);

    // Back from an orientation change the table stays; a new visit takes
    // the menus' table.
    Leave(cDelayedActivationScreen::OrientationPass);
    // gActiveTableID is still 105 here, so being asked for 103 shows that the screen kept its own
    // table over the orientation pass.
    Enter(cDelayedActivationScreen::OrientationPass);
    EXPECT_EQ(tables.asked, 103);
    Leave();
    // An ordinary leave gives the skin back to the menus' table, although the screen last showed
    // 103.
    EXPECT_EQ(skins.Calls().back(), "table 105");
    Enter();
    EXPECT_EQ(tables.asked, 105);
}

TEST_F(TrophyScreenTest, WithAnimatedChangeTheIconsLeaveAtOnce)
{
    gActiveTableID = 105;
    Make("TableSwitch = cRigTableSwitch\nUseAnimatedChange = 1");
    auto& tables = *static_cast<ResultRig::RigTableSwitch*>(handler->m_ComponentGroup->GetComponent(cTrophyScreen::TableSwitchId));
    Enter();
    UntilShown();
    tables.Select(101);
    // No frame runs between the selection and this check: with UseAnimatedChange the 45 updates
    // are not waited for. That also lets UntilShown follow directly.
    EXPECT_EQ(trophies->GetChangeState(), cTrophyScreen::Change_Out);
    UntilShown();
    EXPECT_EQ(Places(), (std::vector<int>{1}));
}

TEST_F(TrophyScreenTest, ATrophyGroupShowsItsOwnTextsAndPictures)
{
    gActiveTableID = 105;
    Make("TableSwitch = cRigTableSwitch");
    auto& tables = *static_cast<ResultRig::RigTableSwitch*>(handler->m_ComponentGroup->GetComponent(cTrophyScreen::TableSwitchId));
    // The switch lists the groups after the tables.
    cTableSwitchComponent::tOptionList options;
    // Called directly on an empty list, so the count is that of the groups alone, and trophies.cfg
    // defines one.
    trophies->AddSocialTrophiesOption(options);
    ASSERT_EQ(options.count, 1);
    EXPECT_EQ(options[0].contextID, kGroup);
    EXPECT_NE(options[0].texture, nullptr);

    // Unlocked before the row is built, so this covers an icon that starts out unlocked, not one
    // that changes while shown.
    cPinballAchievementHandler::Get()->SetUnlocked(901);
    Enter();
    tables.Select(kGroup);
    // Runs past the 45 updates of delay first. Without these frames UntilShown would return at
    // once, as table 105's row is still the one shown.
    Frames(46);
    UntilShown();
    // A group's two trophies take the same places as those of a table with two.
    ASSERT_EQ(Places(), (std::vector<int>{3, 4}));
    EXPECT_EQ(Icon(3).GetNameKey(), "GRP_FIRST");
    EXPECT_EQ(Icon(4).GetDoneKey(), "GRP_SECOND_DESC");
    // The group's picture keeps the name from its config, while a table's picture name is put
    // together from the data path and the slot.
    EXPECT_EQ(Std(Icon(3).GetTextureName()), "group_1.qet");
    EXPECT_TRUE(Icon(3).IsUnlocked());
    EXPECT_NE(Icon(3).GetTexture().GetTexture(), nullptr);
    EXPECT_EQ(Icon(3).GetIcon().AsPlane()->GetCurrentTexture(), &Icon(3).GetTexture());
    EXPECT_EQ(Utf8(trophies->GetNameText()), "Group first");
    EXPECT_EQ(Utf8(trophies->GetDescriptionText()), "Done it");
}

TEST_F(TrophyScreenTest, PadAndSecondStickMoveTheFocusBetweenTheSwitchAndTheRow)
{
    // UseFocusToSwitch = 0 leaves the moves between switch and row to the screen's own button
    // handling; the second half of the test makes the screen without it and expects button 4 to be
    // refused.
    gActiveTableID = 103;
    Make("TableSwitch = cRigTableSwitch\nUseFocusToSwitch = 0");
    Enter();
    UntilShown();
    ResultRig::SoundRecorder sounds;
    ASSERT_TRUE(trophies->IsDPadMode());
    EXPECT_FALSE(trophies->IsRowFocused());
    EXPECT_TRUE(Button(4));
    EXPECT_TRUE(trophies->IsRowFocused());
    EXPECT_TRUE(Icon(0).IsFocused());
    // Right moves along the row.
    EXPECT_TRUE(Button(5));
    EXPECT_TRUE(Icon(1).IsFocused());
    // The focus moves at once with the button, but the selection is checked after a frame.
    Frame();
    EXPECT_EQ(trophies->GetSelectedIcon(), &Icon(1));
    // The second stick leaves d-pad mode and takes the focus back.
    EXPECT_TRUE(Button(31));
    EXPECT_FALSE(trophies->IsDPadMode());
    EXPECT_FALSE(trophies->IsRowFocused());
    // The d-pad's right in stick mode returns to the row first.
    EXPECT_TRUE(Button(5, GUI::sButtonEventData::Repeat));
    EXPECT_TRUE(trophies->IsDPadMode());
    EXPECT_TRUE(trophies->IsRowFocused());
    // Each focus move sounds.
    EXPECT_GE(sounds.Count("button_navigation"), 2);
    // Buttons that are held, or that the screen has no use for, must come back as not taken.
    EXPECT_FALSE(Button(4, GUI::sButtonEventData::Held));
    EXPECT_FALSE(Button(3));

    // With the focus given to the switch by up and down the screen leaves
    // the buttons to its navigation; a click on an icon focuses the row.
    Leave();
    Make("TableSwitch = cRigTableSwitch");
    Enter();
    UntilShown();
    EXPECT_FALSE(Button(4));
    handler->OnComponentEvent(0, 2);
    EXPECT_TRUE(trophies->IsRowFocused());
    // The same call with event 1 and the switch's id takes the focus from the row again.
    handler->OnComponentEvent(1, cTrophyScreen::TableSwitchId);
    EXPECT_FALSE(trophies->IsRowFocused());
}

TEST_F(TrophyScreenTest, UpAndDownRingThroughTheSwitchTheRowAndTheScreensButtons)
{
    // Each node's up and down neighbour: "switch", "row", "home", "back".
    struct Case {
        const char* keys;
        std::vector<std::string> downs;  // switch, row, home, back
        std::vector<std::string> ups;
    };
    const Case cases[] = {
        {"", {"row", "home", "switch", "switch"}, {"home", "switch", "row", "row"}},
        {"UseHomeButton = 0", {"row", "back", "-", "switch"}, {"back", "switch", "-", "row"}},
        {"UseHomeButton = 0\nUseBackButton = 0", {"row", "switch", "-", "-"}, {"row", "switch", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Make(std::string("TableSwitch = cRigTableSwitch\n") + c.keys);
        GUI::cGUINavigationNode* nodes[] = {trophies->GetTableSwitch()->GetNavNode(), &trophies->GetTrophyRow(),
                                            &trophies->m_HomeNode, &trophies->m_BackNode};
        const char* const names[] = {"switch", "row", "home", "back"};
        auto name = [&](GUI::cGUINavigationNode* node) -> std::string {
            for (int i = 0; i < 4; ++i)
                if (node == nodes[i]) return names[i];
            return node ? "?" : "-";
        };
        std::vector<std::string> downs, ups;
        for (GUI::cGUINavigationNode* node : nodes) {
            downs.push_back(name(node->GetDown()));
            ups.push_back(name(node->GetUp()));
        }
        EXPECT_EQ(downs, c.downs);
        EXPECT_EQ(ups, c.ups);
        if (std::string(c.keys).empty()) {
            // Home and back sit side by side, both ways.
            EXPECT_EQ(name(trophies->m_HomeNode.GetRight()), "back");
            EXPECT_EQ(name(trophies->m_HomeNode.GetLeft()), "back");
            EXPECT_EQ(name(trophies->m_BackNode.GetLeft()), "home");
            EXPECT_EQ(name(trophies->m_BackNode.GetRight()), "home");
        }
    }
}

}} // namespace
