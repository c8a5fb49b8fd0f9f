// Configured menus: the input is a screen block's text whose "MenuSet"
// block (lists, options, event handlers, Lua snippets) is built through the
// object builder with the rest of the text. The set gets the menu rig's recording interface and is
// activated on a pool of three menu buttons, two choosers and a slider in
// both orientations; every bound component is sent events 0, 1, 4 and 5,
// the set is refreshed, switched to every menu and to -1, and destroyed.
// Nothing may crash, no option may call a function through the wrong
// signature, and the snippets stay inside the script budget.
#include "FuzzTarget.h"

#include "wob/WOB_GUI/rig/ComponentMovies.h"
#include "wob/WOB_GUI/rig/MenuSetRig.h"

#include "GUI/RTISystem/ConfigSerializer.h"
#include "Script/ScriptVM.h"
#include "qe/Config.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Snippets end within a frame's share of work.
constexpr long long kFuzzInstructions = 20000;

void run(const uint8_t* data, size_t size)
{
    if (size > (1u << 15)) return;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return;
    Qe::Config config;
    Qe::TextFileMessages messages{Qe::PureString("screen.cfg")};
    const bool loaded = config.load(Qe::ConstString(text.c_str(), static_cast<s32>(text.size())), messages);
    messages.destroy();
    if (!loaded) return;
    const Qe::ConfigNode* node = config.findNode("MenuSet");
    if (!node || !node->value.isBlock()) return;

    MenuRig::Rig rig;
    MenuRig::GuiPackages packages = MenuRig::ComponentPackages();
    const long long budget = gSQVM.GetInstructionLimit();
    gSQVM.SetInstructionLimit(kFuzzInstructions);
    {
        MenuRig::MenuPool pool(rig, packages, 3, 2, 1);
        MenuRig::TestMenu menu;
        // Built as a whole file is, so the names its lists give resolve.
        cConfigSerializer serializer;
        serializer.Create(config);
        std::unique_ptr<cGUIMenuSet> set;
        const cObjectPtr named = serializer.GetObject("MenuSet");
        for (int i = 0; i < serializer.GetObjects().count; ++i) {
            cObjectPtr object = serializer.GetObjects()[i];
            if (!set && object.m_Object == named.m_Object && object.IsInstanceOf(&cGUIMenuSet::s_ClassRTI))
                set.reset(static_cast<cGUIMenuSet*>(object.GetObject()));
            else
                object.Delete();
        }
        if (set) {
            set->SetInterface(&menu);
            const int menus = set->GetMenuCount() < 8 ? set->GetMenuCount() : 8;
            for (int m = -1; m <= menus; ++m)
                for (int orientation : {0, 1}) {
                    set->ActivateMenu(m, orientation, pool.components);
                    pool.Frame(1.0f / 60);
                    for (int c = 0; c < pool.components.count; ++c)
                        if (pool.components[c]->IsActive())
                            for (int event : {0, 1, 4, 5}) set->OnEvent(pool.components[c]->GetId(), event);
                    set->Refresh();
                }
            set->ActivateMenu(-1, 0, pool.components);
        }
    }
    gSQVM.SetInstructionLimit(budget);
}

void seeds(QeFuzz::Seeds& out)
{
    const std::string handler = "{ Class = cSimpleFunctionMenuEventHandler Event = 0 Target = cMenuRigMenu Function = Hit }";
    out.add("buttons.cfg",
            "MenuSet = { Class = cGUIMenuSet FirstDummy = 1 DummyNum = 3 DummyNumP = 1 AlignCenter = 1\n"
            "  DummyNameFormat = d%n\n"
            "  Menu = [ { Class = cGUIMenuList OverflowAllowed = 1 DefaultSelected = 1 Options = [\n"
            "    { Class = cGUIMenuButton Command = 0 TargetScreen = Next Param = 2 EventHandlers = [ " + handler + " ] }\n"
            "    { Class = cGUIMenuButton Command = 3 TableCheck = 1 OnlineCheck = 1 Size = 0 }\n"
            "    { Class = cGUIMenuButton Command = 1 Delay = 0.3 } ] } ] }\n");
    out.add("complex.cfg",
            "MenuSet = { Class = cGUIMenuSet Menu = [ { Class = cGUIMenuList Options = [\n"
            "  { Class = cComplexGUIMenuButton Target = cMenuRigMenu Caption = KEY OnSelected = Hit Param = 9\n"
            "    GetCaptionText = Caption IsDisabled = Disabled IsActive = Shown }\n"
            "  { Class = cComplexGUIMenuButton Target = cMenuRigMenu OnSelected = Level GetCaptionText = Hit } ] } ] }\n");
    out.add("scripted.cfg",
            "MenuSet = { Class = cGUIMenuSet Menu = [\n"
            "  { Class = cGUIScriptedMenuList Target = cMenuRigMenu OnPreActivate = \"this.Interface:Hit(1)\" Options = [\n"
            "    { Class = cScriptedGUIMenuButton Target = cMenuRigMenu IsActive = \"return this.Interface ~= nil\"\n"
            "      OnRefresh = \"this.Button:SetCaption('X')\" OnSelected = \"this.Interface:Hit(42)\"\n"
            "      CheckComponent = \"return this.Button ~= nil\" }\n"
            "    { Class = cScriptedGUIMenuButton IsActive = \"while true do end\" OnSelected = \"error('x')\" } ] }\n"
            "  { Class = cGUIMenuList Options = [ { Class = cGUIMenuButton Command = 4 } ] } ] }\n");
    out.add("values.cfg",
            "MenuSet = { Class = cGUIMenuSet Menu = [ { Class = cGUIMenuList Options = [\n"
            "  { Class = cGUIMenuChooser Target = cMenuRigMenu Property = Level StepCallback = Step\n"
            "    NumericOptions = [ 1000 25000 ] OptionsPattern = { Num = 3 Key = LEVEL_%n }\n"
            "    Options = [ { Key = LEVEL_X UserData = 7 } ] EventHandlers = [\n"
            "    { Class = cSimpleChooserMenuEventHandler Event = 4 Target = cMenuRigMenu Function = Hit } ] }\n"
            "  { Class = cGUIMenuChooser Target = cMenuRigMenu Property = Volume OptionsPattern = { Num = 100000 Key = %n } }\n"
            "  { Class = cGUIMenuSlider Target = cMenuRigMenu Property = Volume IsDisabled = Disabled EventHandlers = [\n"
            "    { Class = cSimpleSliderMenuEventHandler Event = 5 Target = cMenuRigMenu Function = Slide }\n"
            "    { Class = cParamOwnerMenuEventHandler Event = 4 Target = cMenuRigMenu Function = Pass\n"
            "      Param = { Class = cBookScreenOpenParams TableGuide = 1 } } ] } ] } ] }\n");
    out.add("wrong_names.cfg",
            "MenuSet = { Class = cGUIMenuSet Menu = [ { Class = cGUIMenuList DefaultSelected = 200 Options = [\n"
            "  { Class = cGUIMenuButton Command = 4 EventHandlers = [\n"
            "    { Class = cSimpleFunctionMenuEventHandler Event = 0 Target = cMenuRigMenu Function = Slide }\n"
            "    { Class = cSimpleChooserMenuEventHandler Event = 0 Target = cMenuRigMenu Function = Hit }\n"
            "    { Class = cSimpleFunctionMenuEventHandler Event = 0 Target = cNoSuchClass Function = Hit }\n"
            "    { Class = cGUIMenuList } ] }\n"
            "  { Class = cGUISlider } Named { Class = cGUIMenuButton Component = cGUISlider } ] }\n"
            "  { Class = cGUIMenuButton } ] }\n");
    // The shipped main menu's menu sets (the table and hot-seat screens',
    // the options, settings, controls and help menus), each on the rig's
    // pool.
    std::ifstream in(std::string(QE_FUZZ_DATA_DIR) + "/gui_cfg/main_menu.cfg", std::ios::binary);
    const std::string menu((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int n = 0;
    for (size_t at = menu.find("MenuSet = {"); at != std::string::npos; at = menu.find("MenuSet = {", at + 1)) {
        size_t end = menu.find('{', at);
        for (int depth = 0; end < menu.size(); ++end) {
            depth += menu[end] == '{' ? 1 : menu[end] == '}' ? -1 : 0;
            if (depth == 0) break;
        }
        if (end < menu.size()) out.add("shipped_menu_set_" + std::to_string(++n) + ".cfg", menu.substr(at, end + 1 - at) + "\n");
    }
}

} // namespace

QE_FUZZ_TARGET(menu_set, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
