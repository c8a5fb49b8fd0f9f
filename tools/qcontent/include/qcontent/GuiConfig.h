#pragma once
// The GUI's configuration checked at build time by the classes that read
// it. The menus skip a file with an unknown class or a value a property
// refuses (logged at boot), and show "NOT_LOCALIZED_YET" for a text key the
// string table lacks: in shipped content either hides a screen or a caption
// and fails nothing, so the build refuses both.
#include "qcontent/Diagnostics.h"
#include "qe/Types.h"

#include <set>
#include <string>
#include <vector>

namespace QContent {

using Bytes = std::vector<u8>;

// The package whose members the GUI's files name without a package (the
// graphics path of the game's GUI), and the string table the menus read.
inline constexpr char const* GuiGraphicsPackage = "gui.qep";
inline constexpr char const* GuiStringsPackage = "game_cfg.qep";
inline constexpr char const* GuiStringsMember = "strings_eng.lst";

// One configuration file of the GUI's package, mounted under its member
// name (the name other files include or name as a movie).
struct GuiConfigFile {
    std::string path;    // the source, for messages
    std::string member;  // e.g. "main_menu.cfg"
    Bytes text;
    // A menu script (a Lua file a scripted list names): mounted for the
    // files that name it and checked by lintGuiScript, not built itself.
    bool script = false;
};

struct GuiConfigSet {
    std::vector<GuiConfigFile> files;
    // Every member a file may name ("background.qem", "fonts/bold24.guifont",
    // and "PACKAGE.qep|MEMBER" for any package of the manifest).
    std::set<std::string> members;
    // The keys of the GUI's string table and its source, for messages.
    std::set<std::string> strings;
    std::string stringsPath;
};

// A text key a file names: a "Caption", "TitleKey", "NameKey", "Tips"
// entry, or a static text node's "Text".
struct GuiTextKey {
    std::string key;
    std::string property;
    int line = 0;
};

// Every text key of one configuration file, in file order.
std::vector<GuiTextKey> collectGuiKeys(std::string const& path, Bytes const& text, Diagnostics& diagnostics);

// A menu script compiled by the game's script VM: a syntax error fails at
// its line. (What it does when it runs is checked by the build of the files
// that name it, which run it.)
bool lintGuiScript(std::string const& path, Bytes const& text, Diagnostics& diagnostics);

// Every file of the set built as the game builds it, with every GUI and menu
// class registered and the other files mounted in memory: an unknown class,
// template or key, a value a property refuses and an include that is
// missing are errors at the file and line they come from. "preinit.cfg"
// (the graphics keys the GUI root reads; its "Layers" block is built) and
// "colors.cfg" (every colour a 32-bit number) are read as the GUI reads
// them. In every file a name ending in a content extension (.cfg, .qem,
// .qea, .qet, .guifont, .png, .tga, .lua) must be among `members`, and every text
// key among `strings`.
bool lintGuiConfig(GuiConfigSet const& set, Diagnostics& diagnostics);

} // namespace QContent
