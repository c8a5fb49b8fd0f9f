// The menu set on a pool of six menu buttons, two choosers and one slider
// (ids in that order), built from configuration text, with a recording menu
// interface whose own class is the options' and handlers' target: where
// options land, what selecting them does, how choosers and sliders read and
// write their property, how handlers pass their argument, and what a
// configuration naming the wrong things leaves.
#include "wob/WOB_GUI/rig/ComponentFixture.h"
#include "wob/WOB_GUI/rig/MenuSetRig.h"

#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/Components/Choosers.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/Components/Slider.h"
#include "WOB_GUI/Screens/GUIMenuEventHandler.h"
#include "WOB_GUI/Screens/GUIMenuSet.h"
#include "shell/Net.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

// Null data or a length of zero gives the empty string, so a caption or dummy key that was not set
// can be compared with "".
std::string Str(Qe::PureString s) { return std::string(s.data() ? s.data() : "", size_t(s.length() > 0 ? s.length() : 0)); }

using MenuRig::TestMenu;

// Command 4 makes no call on the menu interface, as the handler test shows, so whatever such a
// button records comes from its handlers. The trailing newline lets tests join several options
// with plus.
std::string Button(const std::string& keys) { return "{ Class = cGUIMenuButton Command = 4 " + keys + " }\n"; }

class MenuSetTest : public MenuRig::ComponentFixture {
protected:
    // The base fixture goes first because the pool is built from its rig and packages. The counts
    // fix the pool indices: buttons at 0 to 5, choosers at 6 and 7, the slider at 8. The accessors
    // below and the component ids given to OnEvent rely on this layout.
    void SetUp() override
    {
        ComponentFixture::SetUp();
        pool = std::make_unique<MenuRig::MenuPool>(rig, packages, 6, 2, 1);
    }
    // Reverse of the set-up order: the set has worked on the pool's components, and the pool was
    // made from the rig, so each goes before what it was built on.
    void TearDown() override
    {
        set.reset();
        pool.reset();
        ComponentFixture::TearDown();
    }
    // The set of `text` (a "MenuSet" block's keys), bound to the test menu.
    cGUIMenuSet& Build(const std::string& text)
    {
        // Replacing the set destroys the previous one, so a reference or option pointer taken from
        // an earlier Build must not be used after this line.
        set = MenuRig::BuildMenuSet(text, &errors);
        EXPECT_NE(set, nullptr) << text;
        set->SetInterface(&menu);
        return *set;
    }
    // One menu of `options` with the set's dummy keys.
    cGUIMenuSet& BuildMenu(const std::string& options, const std::string& setKeys = "", const std::string& listKeys = "")
    {
        // The caller's keys come after the defaults, and a repeated key overrides the earlier one:
        // "DummyNum = 5" in setKeys wins over the 9 here. listKeys goes into the list, outside its
        // Options.
        return Build("FirstDummy = 1 DummyNum = 9 DummyNumP = 9 DummyNameFormat = d%n " + setKeys +
                     "\nMenu = [ { Class = cGUIMenuList " + listKeys + "\n Options = [\n" + options + "] } ]");
    }
    void Activate(int menu = 0, int orientation = 0) { set->ActivateMenu(menu, orientation, Pool()); }
    const Qe::DynamicArray<cBasicGUIComponent*>& Pool() const { return pool->components; }
    std::string Dummy(int component) const
    {
        // A component whose node is no model node gives "?", which matches no expected key, so a
        // wrong node shows up as a failed comparison.
        auto* node = dynamic_cast<cGUIQEModelNode*>(Pool()[component]->GetNodeOwner().GetNode());
        return node ? Str(node->GetPosDummyKey()) : "?";
    }
    // This cast and the two after it are unchecked, so the index must stay within the range of its
    // kind: 0 to 5 here, 0 or 1 for choosers.
    cMenuButtonComponent& ButtonAt(int i) const { return *static_cast<cMenuButtonComponent*>(Pool()[i]); }
    cGUIChooserBase& ChooserAt(int i) const { return *static_cast<cGUIChooserBase*>(Pool()[6 + i]); }
    cGUISlider& Slider() const { return *static_cast<cGUISlider*>(Pool()[8]); }
    int ActiveCount() const
    {
        int n = 0;
        for (int i = 0; i < Pool().count; ++i) n += Pool()[i]->IsActive();
        return n;
    }

    std::unique_ptr<MenuRig::MenuPool> pool;
    // Declared before the set, which holds it as its interface, so it is destroyed after the set.
    TestMenu menu;
    std::unique_ptr<cGUIMenuSet> set;
    // Holds the count of the latest build, not a running total: the script file test reads 1 for
    // one case and 0 for the next.
    int errors = 0;
};

// ---- placement -------------------------------------------------------------------------------

TEST_F(MenuSetTest, OptionsLandOnNumberedDummiesAfterSizeCapacityAndCentring)
{
    // A button without a Size takes two positions, hence the odd numbers d01, d03 and so on, and
    // %n is written with two digits. The counts fit a capacity of DummyNum + 1: 9 gives 10
    // positions and five buttons, 5 gives three, 3 gives two. Centring starts at half the spare
    // room: (10 - 7) / 2 = 1 position past d01 is d02, and the size 3 option puts the next on d05.
    const std::string six = Button("") + Button("") + Button("") + Button("") + Button("") + Button("");
    struct Case {
        const char* name;
        std::string options, setKeys, listKeys;
        int orientation;
        std::vector<std::string> dummies;  // of the buttons placed, in pool order
    } cases[] = {
        {"overflow drops the sixth", six, "", "OverflowAllowed = 1", 0, {"d01", "d03", "d05", "d07", "d09"}},
        {"without overflow all six", six, "", "", 0, {"d01", "d03", "d05", "d07", "d09", "d11"}},
        {"centred: capacity 10, total 7", Button("Size = 3") + Button("Size = 4"), "AlignCenter = 1", "", 0, {"d02", "d05"}},
        {"Pos%n from 3, a Size-0 option shares", Button("") + Button("Size = 0") + Button(""),
         "FirstDummy = 3 DummyNameFormat = Pos%n", "", 0, {"Pos03", "Pos05", "Pos05"}},
        {"portrait takes DummyNumP", six, "DummyNumP = 3", "OverflowAllowed = 1", 1, {"d01", "d03"}},
        {"orientation 3 is portrait too", six, "DummyNumP = 3", "OverflowAllowed = 1", 3, {"d01", "d03"}},
        {"orientation 2 is landscape", six, "DummyNum = 5", "OverflowAllowed = 1", 2, {"d01", "d03", "d05"}},
    };
    // The cases share one pool, so activation must also switch off buttons left over from the case
    // before: the two-button centred case follows one that lit six.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildMenu(c.options, c.setKeys, c.listKeys);
        Activate(0, c.orientation);
        std::vector<std::string> placed;
        for (int i = 0; i < 6; ++i)
            if (Pool()[i]->IsActive()) placed.push_back(Dummy(i));
        EXPECT_EQ(placed, c.dummies);
        EXPECT_EQ(set->GetCurrentMenu(), 0);
    }
}

// A list element may name an object defined elsewhere in the file: the
// list takes it in its place once the file is built. A name of no object,
// of one of another class, or of one taken already is left out, logged.
TEST_F(MenuSetTest, ElementsNamingObjectsOfTheFileAreTakenInTheirPlaces)
{
    // The whole block is given here, not just the set's keys, because the named objects have to
    // stand beside the set in the same text. Second and Shared are used before they are defined.
    // The sizes 0, 1 and 3 serve to tell the options apart below.
    set = MenuRig::BuildMenuSetBlock(
        "{ Class = cGUIMenuSet FirstDummy = 1 DummyNum = 9 DummyNumP = 9 DummyNameFormat = d%n\n"
        "  Menu = [ Second { Class = cGUIMenuList Options = [ " + Button("Size = 1") +
            " Shared Missing Second Shared ] } Elsewhere ] }\n"
        "Second = { Class = cGUIMenuList Options = [ Own ] }\n"
        "Shared = { Class = cGUIMenuButton Command = 4 Size = 3 }\n"
        "Own = { Class = cGUIMenuButton Command = 4 Size = 0 }\n"
        "Elsewhere = { Class = cGUIMenuButton }\n",
        &errors);
    ASSERT_NE(set, nullptr);
    set->SetInterface(&menu);
    EXPECT_EQ(errors, 4) << "Missing, Second as an option, Shared a second time, Elsewhere as a list";
    ASSERT_EQ(set->GetMenuCount(), 2);
    // Menu 0 is Second, taken in the place where its name stood, and its one option is Own with
    // size 0.
    ASSERT_EQ(set->GetMenu(0)->m_Options.count, 1);
    EXPECT_EQ(set->GetMenu(0)->m_Options[0]->m_Size, 0);
    const cGUIMenuList& inline_ = *set->GetMenu(1);
    // Refused names leave no gap: of the five elements, the inline button and the first Shared
    // remain, at indices 0 and 1.
    ASSERT_EQ(inline_.m_Options.count, 2);
    EXPECT_EQ(inline_.m_Options[0]->m_Size, 1);
    EXPECT_EQ(inline_.m_Options[1]->m_Size, 3);
    Activate(1);
    EXPECT_EQ(ActiveCount(), 2);
}

// The two indices tried lie just outside the valid range of 0 to 1 on either side. The set
// switches its components off, asks the interface to go back with parameter 0, and keeps menu 1 as
// the current one, since the failed request never becomes current.
TEST_F(MenuSetTest, AMenuOutsideTheSetDeactivatesEverythingAndGoesBack)
{
    Build("Menu = [ { Class = cGUIMenuList Options = [ " + Button("") + " ] }\n"
          "         { Class = cGUIMenuList Options = [ " + Button("") + Button("") + " ] } ]");
    Activate(1);
    EXPECT_EQ(ActiveCount(), 2);
    for (int menuIndex : {-1, 2}) {
        menu.calls.clear();
        Activate(menuIndex);
        EXPECT_EQ(ActiveCount(), 0);
        EXPECT_EQ(menu.calls, std::vector<std::string>{"back 0"});
        EXPECT_EQ(set->GetCurrentMenu(), 1);
    }
}

// DefaultSelected is compared with pool indices: 8 is the slider, which this menu uses, and 9 is
// one past the end of the pool.
TEST_F(MenuSetTest, OptionsWithoutAFreeComponentAreSkippedAndTheDefaultFocusNeedsAComponent)
{
    // Three sliders for one slider node: the first takes it, the others are
    // skipped without using a position; the button after them comes next.
    BuildMenu("{ Class = cGUIMenuSlider }\n{ Class = cGUIMenuSlider }\n{ Class = cGUIMenuSlider }\n" + Button(""),
              "", "DefaultSelected = 8");
    Activate();
    EXPECT_TRUE(Slider().IsActive());
    EXPECT_EQ(Dummy(8), "d01");
    // Had the two skipped sliders used up positions, this button would be on d07 (1 + 3 * 2)
    // instead of d03.
    EXPECT_EQ(Dummy(0), "d03");
    EXPECT_EQ(ActiveCount(), 2);
    ASSERT_EQ(menu.focused.size(), 1u);
    EXPECT_EQ(menu.focused[0], Pool()[8]);

    BuildMenu(Button(""), "", "DefaultSelected = 9");
    // The first menu's activation left the slider in this list, so it has to be emptied before the
    // second activation for the check to mean anything.
    menu.focused.clear();
    Activate();
    EXPECT_TRUE(menu.focused.empty());
}

TEST_F(MenuSetTest, DelaysComeFromTheOptionOrFromItsPlace)
{
    BuildMenu(Button("") + Button("Delay = 0.3") + Button("") + "{ Class = cGUIMenuChooser }\n");
    Activate();
    EXPECT_FLOAT_EQ(ButtonAt(0).m_Delay, 0.0f);
    EXPECT_FLOAT_EQ(ButtonAt(1).m_Delay, 0.3f);
    EXPECT_FLOAT_EQ(ButtonAt(2).m_Delay, 0.1f);
    EXPECT_FLOAT_EQ(ChooserAt(0).m_Delay, 0.15f);
}

// ---- buttons and handlers --------------------------------------------------------------------

TEST_F(MenuSetTest, ButtonCommandsChecksAndHandlersRunInOrder)
{
    // The third handler has no Event key. It stays silent on events 0 and 1, otherwise the
    // expected calls would hold an extra hit.
    const std::string handlers = "EventHandlers = [\n"
                                 "  { Class = cSimpleFunctionMenuEventHandler Event = 0 Target = cMenuRigMenu Function = Hit }\n"
                                 "  { Class = cSimpleFunctionMenuEventHandler Event = 0 Target = cMenuRigMenu Function = Again }\n"
                                 "  { Class = cSimpleFunctionMenuEventHandler Target = cMenuRigMenu Function = Hit } ]";
    // Command 0 navigates to TargetScreen with Param, 1 goes back with Param, and 3 starts with
    // Param. The last option leaves Param out and so navigates with 0.
    BuildMenu("{ Class = cGUIMenuButton Command = 0 TargetScreen = Next Param = 2 }\n"
              "{ Class = cGUIMenuButton Command = 1 Param = 7 }\n"
              "{ Class = cGUIMenuButton Command = 3 Param = 1 TableCheck = 1 " + handlers + " }\n"
              "{ Class = cGUIMenuButton Command = 4 " + handlers + " }\n"
              "{ Class = cGUIMenuButton Command = 0 TargetScreen = Shop OnlineCheck = 1 " + handlers + " }\n");
    Activate();
    // The expected lists give the order: the check, then the command, then the handlers in
    // configuration order. A check that fails ends the event there, so component 2 without a table
    // records "table" alone. The number after "hit" is the component id, not Param: component 2
    // has Param 1 and records "hit 2".
    struct Case {
        int component;
        bool online, table;
        std::vector<std::string> calls;
    } cases[] = {
        {0, true, true, {"nav Next 2"}},
        {1, true, true, {"back 7"}},
        {2, true, true, {"table", "start 1", "hit 2", "again 2"}},
        {2, true, false, {"table"}},
        {3, true, true, {"hit 3", "again 3"}},
        {4, false, true, {"online"}},
        {4, true, true, {"online", "nav Shop 0", "hit 4", "again 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        menu.calls.clear();
        menu.online = c.online;
        menu.table = c.table;
        set->OnEvent(c.component, 0);
        EXPECT_EQ(menu.calls, c.calls);
    }
    // Focus (event 1) runs no command, and no handler here.
    menu.calls.clear();
    set->OnEvent(2, 1);
    EXPECT_TRUE(menu.calls.empty());
}

// The chooser handler passes the selected entry's data, so index 1 of [ 10 20 ] arrives as 20. The
// slider handler passes the slider's value, and the third kind passes its own Param object, or
// null when the key is absent.
TEST_F(MenuSetTest, HandlersPassTheirOptionsValues)
{
    BuildMenu("{ Class = cGUIMenuChooser NumericOptions = [ 10 20 ] EventHandlers = [\n"
              "  { Class = cSimpleChooserMenuEventHandler Event = 4 Target = cMenuRigMenu Function = Hit } ] }\n"
              "{ Class = cGUIMenuSlider EventHandlers = [\n"
              "  { Class = cSimpleSliderMenuEventHandler Event = 5 Target = cMenuRigMenu Function = Slide } ] }\n" +
              Button("EventHandlers = [ { Class = cParamOwnerMenuEventHandler Event = 0 Target = cMenuRigMenu Function = Pass }\n"
                     "  { Class = cParamOwnerMenuEventHandler Event = 0 Target = cMenuRigMenu Function = Pass\n"
                     "    Param = { Class = cGUIMenuList } } ]"));
    Activate();
    // Setting the selection or value records nothing by itself here. The event that follows makes
    // the handler read the component, so the value has to be set first.
    ChooserAt(0).SetSelected(1);
    set->OnEvent(6, 4);
    Slider().SetValue(0.25f);
    set->OnEvent(8, 5);
    set->OnEvent(0, 0);
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"hit 20", "slide 0.250000", "pass null", "pass object"}));
}

TEST_F(MenuSetTest, AComplexButtonCallsItsTargetsFunctions)
{
    BuildMenu("{ Class = cComplexGUIMenuButton Target = cMenuRigMenu Caption = KEY OnSelected = Hit Param = 9\n"
              "  GetCaptionText = Caption IsDisabled = Disabled IsActive = Shown }\n" + Button("Caption = PLAIN"));
    // The disabled flag has to be set before activation, which is when the option asks its target
    // for it.
    menu.disabled = true;
    Activate();
    EXPECT_TRUE(ButtonAt(0).IsActive());
    EXPECT_EQ(Str(ButtonAt(0).GetCaptionKey()), "");  // the function's text replaced the key
    EXPECT_EQ(menu.Count("caption"), 1);
    // The target's function receives the name given in OnSelected, so one function can answer for
    // several options. The slider test sees the property name in the same role.
    EXPECT_EQ(menu.Count("disabled? Hit"), 1);
    EXPECT_FALSE(ButtonAt(0).GetState() & cBasicGUIComponent::StateEnabled);
    // The set still runs the button's function although the button is not enabled, so OnEvent does
    // not filter by that state. The function gets Param, here 9.
    set->OnEvent(0, 0);
    EXPECT_EQ(menu.Count("hit 9"), 1);

    // A hidden option takes no component: PLAIN moves up to button 0 and button 1 stays off.
    menu.shown = false;
    Activate();
    EXPECT_FALSE(ButtonAt(1).IsActive());
    EXPECT_EQ(Str(ButtonAt(0).GetCaptionKey()), "PLAIN");
}

// The first option takes button 0 and sets its caption from OnRefresh through this.Button. Hidden
// and refused options use up no button, so the fourth option lands on button 1 and button 2 stays
// off.
TEST_F(MenuSetTest, ScriptedButtonsRunTheirSnippetsWithTheOptionAsThis)
{
    BuildMenu("{ Class = cScriptedGUIMenuButton Target = cMenuRigMenu\n"
              "  IsActive = \"return this.Interface ~= nil\"\n"
              "  OnRefresh = \"this.Button:SetCaption('FROM_SCRIPT')\"\n"
              "  OnSelected = \"this.Interface:Hit(41 + 1)\" }\n"
              "{ Class = cScriptedGUIMenuButton IsActive = \"return false\" }\n"
              "{ Class = cScriptedGUIMenuButton IsActive = \"error('broken')\" CheckComponent = \"return this.Button ~= nil and false\" }\n"
              "{ Class = cScriptedGUIMenuButton CheckComponent = \"return 7\" }\n");
    Activate();
    EXPECT_TRUE(ButtonAt(0).IsActive());
    EXPECT_EQ(Str(ButtonAt(0).GetCaptionKey()), "FROM_SCRIPT");
    // The second is hidden, the third's check refuses every button, the
    // fourth's answer is no boolean and counts as yes.
    EXPECT_TRUE(ButtonAt(1).IsActive());
    EXPECT_FALSE(ButtonAt(2).IsActive());
    set->OnEvent(0, 0);
    // The 42 comes from evaluating 41 + 1 in the snippet, and Hit is called through this.Interface
    // with the script's own argument, not the component id.
    EXPECT_EQ(menu.calls, std::vector<std::string>{"hit 42"});
}

// ---- value options ---------------------------------------------------------------------------

TEST_F(MenuSetTest, ChoosersShowTheirEntriesAndWriteTheSelectedData)
{
    // The captions must be there before activation, because the pattern's keys LEVEL_0 to LEVEL_2
    // are turned into names from these strings.
    rig.SetStrings("LEVEL_0=Zero\nLEVEL_1=One\nLEVEL_2=Two\n");
    BuildMenu("{ Class = cGUIMenuChooser Target = cMenuRigMenu Property = Level NumericOptions = [ 1000 25000 ] }\n"
              "{ Class = cGUIMenuChooser Target = cMenuRigMenu Property = Level StepCallback = Step\n"
              "  OptionsPattern = { Num = 3 Key = LEVEL_%n } Options = [ { Key = LEVEL_X UserData = 7 } ] }\n");
    // Matches the data of entry 1 in the first chooser, which is why that entry is selected after
    // activation.
    menu.level = 25000;
    Activate();
    cGUIChooserBase& scores = ChooserAt(0);
    ASSERT_EQ(scores.GetOptionCount(), 2);
    EXPECT_TRUE(scores.GetOptionName(0) == Qe::PureUcs2(u"1,000"));
    EXPECT_TRUE(scores.GetOptionName(1) == Qe::PureUcs2(u"25,000"));
    EXPECT_EQ(scores.GetSelected(), 1);
    // The event writes the entry's data, so selecting index 0 stores 1000 in the property and not
    // 0.
    scores.SetSelected(0);
    set->OnEvent(6, 4);
    EXPECT_EQ(menu.level, 1000);

    cGUIChooserBase& levels = ChooserAt(1);
    // The pattern's three entries come first, with their numbers 0 to 2 as data. The entry from
    // Options follows at index 3 with its own UserData.
    ASSERT_EQ(levels.GetOptionCount(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(levels.GetOption(i).data, i);
    EXPECT_TRUE(levels.GetOptionName(2) == Qe::PureUcs2(u"Two"));
    EXPECT_EQ(levels.GetOption(3).data, 7);
    // A value matching no entry keeps the selection.
    levels.SetSelected(2);
    menu.level = 99;
    set->Refresh();
    EXPECT_EQ(levels.GetSelected(), 2);
    // The step function is the target's.
    ASSERT_TRUE(levels.m_Selection);
    EXPECT_EQ(levels.m_Selection(1, 1, &levels), 3);
    EXPECT_EQ(menu.Count("step"), 1);
}

TEST_F(MenuSetTest, ASliderWritesOnEveryChangeAndOnceMoreOnCommit)
{
    BuildMenu("{ Class = cGUIMenuSlider Target = cMenuRigMenu Property = Volume IsDisabled = Disabled }\n");
    menu.volume = 0.4f;
    Activate();
    EXPECT_FLOAT_EQ(Slider().GetValue(), 0.4f);
    EXPECT_EQ(menu.Count("disabled? Volume"), 1);
    EXPECT_FLOAT_EQ(Slider().m_Descriptor.margin, 0.07f);
    // Activation has recorded the disabled query, which would otherwise stand ahead of the writes
    // in the exact comparison below.
    menu.calls.clear();
    // Event 4 reports a change and event 5 the commit. Each change writes its value at once, and
    // the commit writes the current 0.6 again, so the target sees three writes for two changes.
    for (float v : {0.5f, 0.6f}) {
        Slider().SetValue(v);
        set->OnEvent(8, 4);
    }
    set->OnEvent(8, 5);
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"volume 0.500000", "volume 0.600000", "volume 0.600000"}));
}

// ---- configurations naming the wrong things --------------------------------------------------

TEST_F(MenuSetTest, WrongNamesAreLoggedAndCallNothing)
{
    // The handlers name, in turn, a function the target lacks, one taking a different argument, a
    // class that does not exist, and a class without that function; the fifth element is no
    // handler at all. The chooser points at the slider's property, the complex button names a
    // property as its function, and the last option is a component class, not an option.
    BuildMenu("{ Class = cGUIMenuButton Command = 4 EventHandlers = [\n"
              "  { Class = cSimpleFunctionMenuEventHandler Event = 0 Target = cMenuRigMenu Function = Missing }\n"
              "  { Class = cSimpleFunctionMenuEventHandler Event = 0 Target = cMenuRigMenu Function = Slide }\n"
              "  { Class = cSimpleFunctionMenuEventHandler Event = 0 Target = cMenuSetNoSuchClass Function = Hit }\n"
              "  { Class = cSimpleFunctionMenuEventHandler Event = 0 Target = cGUIMenuList Function = Hit }\n"
              "  { Class = cGUIMenuList } ] }\n"
              "{ Class = cGUIMenuChooser Target = cMenuRigMenu Property = Volume NumericOptions = [ 1 ] }\n"
              "{ Class = cComplexGUIMenuButton Target = cMenuRigMenu OnSelected = Level }\n"
              "{ Class = cGUISlider }\n");
    // The unknown class and the list among the handlers and options.
    EXPECT_EQ(errors, 3);
    Activate();
    // Repeating the event shows that a name that did not resolve the first time makes no call
    // later either.
    for (int i = 0; i < 3; ++i) set->OnEvent(0, 0);
    set->OnEvent(6, 4);
    set->OnEvent(1, 0);
    EXPECT_TRUE(menu.calls.empty());
    // Elements of the wrong class are dropped: cGUISlider from the options and the list from the
    // handlers. The handler with the unknown target class is counted as an error but stays in its
    // list, which makes four.
    EXPECT_EQ(set->GetMenu(0)->m_Options.count, 3);
    EXPECT_EQ(set->GetMenu(0)->m_Options[0]->m_EventHandlers.count, 4);
}

// The list's snippet runs during activation and passes its own 1, so "hit 1" is recorded before
// any event. The 0 in "hit 0" is the id of the button selected afterwards.
TEST_F(MenuSetTest, AScriptedListSeesTheInterfaceAsItsTargetBeforeTheOptions)
{
    Build("Menu = [ { Class = cGUIScriptedMenuList Target = cMenuRigMenu\n"
          "  OnPreActivate = \"this.Interface:Hit(1)\" Options = [ " +
          Button("EventHandlers = [ { Class = cSimpleFunctionMenuEventHandler Event = 0 Target = cMenuRigMenu Function = Hit } ]") +
          " ] } ]");
    Activate();
    set->OnEvent(0, 0);
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"hit 1", "hit 0"}));
}

TEST_F(MenuSetTest, AScriptedListRunsItsScriptFileAsTheKeyIsReadAndRefusesBadNames)
{
    // The file defines a global table, and the button's snippet calls a function from it, so the
    // script has to have run before the button is selected.
    rig.AddConfig("fns.lua", "MenuSetFns = { lists = 0 }\n"
                             "MenuSetFns.lists = MenuSetFns.lists + (this ~= nil and 1 or 0)\n"
                             "function MenuSetFns.Hit(option) option.Interface:Hit(7) end\n");
    rig.AddConfig("broken.lua", "-- one line\nfunction (\n");
    const std::string option = "Options = [ { Class = cScriptedGUIMenuButton Target = cMenuRigMenu "
                               "OnSelected = \"MenuSetFns.Hit(this)\" } ]";
    Build("Menu = [ { Class = cGUIScriptedMenuList Script = gui_cfg.qep|fns.lua " + option + " } ]");
    EXPECT_EQ(errors, 0);
    Activate();
    set->OnEvent(0, 0);
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"hit 7"}));

    // The first two names are refused for their form, one for the parent step and one for the
    // leading slash. The third is well formed but loads nothing. The broken file is found, so its
    // syntax error is logged without counting as a build error.
    struct Case {
        const char* script;
        const char* logged;
        int errors;
    } cases[] = {
        {"../fns.lua", "file leaves its folder: ../fns.lua", 1},
        {"/gui_cfg.qep|fns.lua", "file leaves its folder", 1},
        {"gui_cfg.qep|missing.lua", "named file does not load: gui_cfg.qep|missing.lua", 1},
        {"gui_cfg.qep|broken.lua", "broken.lua:2:", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A fresh capture for each case, opened before the build, keeps lines of earlier cases out
        // of the check on the last logged line.
        QeTest::LogCapture log;
        Build(std::string("Menu = [ { Class = cGUIScriptedMenuList Script = \"") + c.script + "\" " + option + " } ]");
        EXPECT_EQ(errors, c.errors);
        // Stops the test when nothing was logged, because back() on an empty vector is undefined.
        ASSERT_FALSE(log.lines.empty());
        EXPECT_NE(log.lines.back().find(c.logged), std::string::npos) << log.lines.back();
    }
}

} } // namespace
