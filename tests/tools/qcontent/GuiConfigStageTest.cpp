// The GUI configuration stage: the files built by the game's own GUI and
// menu classes at build time, every fault at its file and line.
#include "ContentTestSupport.h"

#include "qcontent/GuiConfig.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace QContentTest;

// A data folder with the game's strings, a graphics package holding one
// model and a GUI configuration package of `menu.cfg` (the text given) and
// a movie it names.
struct GuiData {
    // Writes a whole data folder in which everything but the given text is meant to be in order,
    // so a failing check points at that text. `member` names the file under test, since colors.cfg
    // and preinit.cfg are held to rules of their own. A script that is not empty adds menu.lua as
    // a further member of the same package.
    explicit GuiData(std::string const& menu, std::string const& member = "menu.cfg", std::string const& script = "")
    {
        folder.write("content.cfg",
                     "packages += { file = game_cfg.qep\n"
                     "  members += { name = strings_eng.lst source = game_cfg/strings_eng.lst stage = strings } }\n"
                     "packages += { file = gui.qep\n"
                     "  members += { name = box.qem source = gui/box.qem stage = copy } }\n"
                     "packages += { file = gui_cfg.qep\n"
                     "  members += { name = " + member + " source = gui_cfg/" + member + " stage = gui_config }\n"
                     "  members += { name = movie.cfg source = gui_cfg/movie.cfg stage = gui_config }\n" +
                         (script.empty() ? "" : "  members += { name = menu.lua source = gui_cfg/menu.lua stage = gui_script }\n") +
                         "}\n");
        // Follows the same condition as the member line above, so the listing and the file on disk
        // agree.
        if (!script.empty())
            folder.write("gui_cfg/menu.lua", script);
        // The only two text keys these files define; a case that needs a missing key just uses
        // another name.
        folder.write("game_cfg/strings_eng.lst", "GUI_PLAY=Play\nGUI_BACK=Back\n");
        folder.write("gui/box.qem", "a model the check only names\n");
        // Both the model and the text key named here exist, so the movie adds no fault of its own
        // to a case.
        folder.write("gui_cfg/movie.cfg", "Root = { Class = cGUIQEModelNode File = box.qem\n"
                                          "  Caption = { Class = cGUIQEStaticTextNode Text = GUI_PLAY } }\n");
        // Written without a line added in front, so the line numbers a case expects count from the
        // first line of its own text.
        folder.write("gui_cfg/" + member, menu);
    }
    // Runs the tool's check over the folder; callers read the exit code and the error text from
    // the result.
    RunResult check() const { return runTool({"check", folder.path()}); }

    // Held as a member so that the folder lives as long as the data object and is still there when
    // check() runs.
    TempFolder folder;
};

TEST(GuiConfigStage, FilesInTheShippedStylePass)
{
    // Names both string keys, the movie and several handlers, so a check that wrongly refuses one
    // of these shows up here as an error text.
    GuiData const data("# the main menu\n"
                       "Screens = {\n"
                       "  Class = cWOBScreenLayer\n"
                       "  BackgroundMovie = movie.cfg\n"
                       "  Handler = { Class = cTabletScreenLayerHandler }\n"
                       "  Loading = { Handler = cLoadingScreen Movie = movie.cfg Tips = [ GUI_PLAY GUI_BACK ] }\n"
                       "}\n"
                       "Box = { Class = cGUIMsgBoxLayer Priority = 100 Movie = movie.cfg }\n");
    RunResult const r = data.check();
    EXPECT_EQ(r.code, 0) << r.err;
}

// Each fault fails the check with the file, the line it is on and what is
// wrong; the menus would otherwise skip the object or show the key.
TEST(GuiConfigStage, EachFaultFailsAtItsFileAndLine)
{
    struct Case {
        char const* what;
        char const* member;
        char const* text;
        char const* expected;
        char const* script = "";
    } const cases[] = {
        {"an unknown class", "menu.cfg", "# a typing error\nButton = {\n  Class = cGUIButon\n}\n",
         "menu.cfg:3: error: unknown class, object not built: Button (class cGUIButon)"},
        {"a text key the strings lack", "menu.cfg",
         "Screens = { Class = cWOBScreenLayer BackgroundMovie = movie.cfg\n"
         "  Handler = { Class = cTabletScreenLayerHandler }\n"
         "  Loading = { Handler = cLoadingScreen Movie = movie.cfg\n"
         "    Tips = [ GUI_PLAY PLAY_DEMO_X ] } }\n",
         "menu.cfg:4: error: text key 'PLAY_DEMO_X' (Tips) is not in"},
        {"a value a property refuses", "menu.cfg",
         "Root = { Class = cGUIQEModelNode File = box.qem\n"
         "  Text = { Class = cGUIQEDynamicTextNode FontSize = big } }\n",
         "menu.cfg:2: error: property not set: FontSize (value of the wrong kind)"},
        {"a key nothing reads", "menu.cfg", "Root = { Class = cGUIQEModelNode\n  File = box.qem\n  Fil = box.qem }\n",
         "menu.cfg:3: error: unknown key: Fil (class cGUIQEModelNode)"},
        {"a missing include", "menu.cfg", "Includes = {\n  a = none.cfg\n}\n",
         "menu.cfg:2: error: included file does not load, skipped: none.cfg"},
        {"a file no package holds", "menu.cfg", "Root = { Class = cGUIQEModelNode\n  File = nothing.qem }\n",
         "menu.cfg:2: error: 'nothing.qem' is no member"},
        {"a colour past 32 bits", "colors.cfg", "Colors = [ 0xFF00FF00\n  0x1FFFFFFFF ]\n",
         "colors.cfg:2: error: colour 1 is not a 32-bit number"},
        {"a key the GUI's start does not read", "preinit.cfg", "Fonts = [ { Type = QE File = box.qem } ]\nFont = x\n",
         "preinit.cfg:2: error: unknown key 'Font'"},
        {"a font of another type", "preinit.cfg", "Fonts = [\n  { Type = TTF File = box.qem } ]\n",
         "preinit.cfg:2: error: a \"Fonts\" entry is a block of \"Type = QE\""},
        {"a menu script that does not compile", "menu.cfg", "Root = { Class = cGUIMenuSet }\n",
         "menu.lua:2: error: the menu script does not compile: <eof> expected near 'end'", "Menu = {}\nfunction Menu.Play() end end\n"},
        {"a menu script that fails when it runs", "menu.cfg",
         "Set = { Class = cGUIMenuSet\n  Menu = [ { Class = cGUIScriptedMenuList\n    Script = menu.lua } ] }\n",
         "menu.cfg:3: error: menus: Script menu.lua of a list fails: menu.lua:2: attempt to index", "Menu = {}\nMenu.a.b = 1\n"},
        {"a menu script no package holds", "menu.cfg",
         "Set = { Class = cGUIMenuSet\n  Menu = [ { Class = cGUIScriptedMenuList Script = none.lua } ] }\n",
         "menu.cfg:2: error: 'none.lua' is no member"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so no file of an earlier one can hide or cause a fault.
        GuiData const data(c.text, c.member, c.script);
        RunResult const r = data.check();
        EXPECT_EQ(r.code, 1);
        // Looks for the text anywhere in the output, so further messages beside the expected one
        // do not fail the case.
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    }
}

TEST(GuiConfigStage, TextKeysAreFoundWhereverTheFilesNameThem)
{
    // One key or list of keys per line, under differently named properties. The last line is the
    // counter-example: Text of a dynamic text node is not taken as a key, while Text of the static
    // node above it is.
    std::string const text = "S = { Class = cWOBScreenLayer\n"
                             "  A = { Handler = cDelayedActivationScreen TitleKey = T_TITLE }\n"
                             "  M = { Class = cGUIMenuButton Caption = T_CAPTION }\n"
                             "  Rows = { Class = cOnlineHighscoreData NameKey = T_NAME }\n"
                             "  Tips = [ T_TIP1 T_TIP2 ]\n"
                             "  Text = { Class = cGUIQEStaticTextNode Text = T_TEXT }\n"
                             "  Other = { Class = cGUIQEDynamicTextNode Text = NOT_A_KEY } }\n";
    QContent::Diagnostics diagnostics;
    // Works on the bytes alone, with no data folder or string list, so it collects keys without
    // asking whether they exist.
    std::vector<QContent::GuiTextKey> const keys =
        QContent::collectGuiKeys("m.cfg", QContent::Bytes(text.begin(), text.end()), diagnostics);
    // Key and line are joined, as in "T_TITLE@2", so one comparison covers the names, their lines
    // and their order.
    std::vector<std::string> found;
    for (QContent::GuiTextKey const& k : keys)
        found.push_back(k.key + "@" + std::to_string(k.line));
    EXPECT_EQ(found, (std::vector<std::string>{"T_TITLE@2", "T_CAPTION@3", "T_NAME@4", "T_TIP1@5", "T_TIP2@5",
                                               "T_TEXT@6"}));
    // None of these keys is defined anywhere, and still nothing may be reported.
    EXPECT_TRUE(diagnostics.empty()) << diagnostics.text();
}

} }  // namespace QE_TEST_FILE_SCOPE
