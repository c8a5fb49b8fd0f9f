#include "qcontent/GuiConfig.h"
#include "qcontent/Lint.h"
#include "qcontent/LogLines.h"
#include "Text.h"

#include "GUI/GUIQEMovie.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Config.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "Script/ScriptVM.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace QContent {

namespace fs = std::filesystem;

namespace {

// Parses twice: lintConfig reports the faults and drops its tree, then the load here fills
// `config` and drops its messages, so no fault is reported twice. The caller destroys `config`
// whether this returns true or false.
bool parse(std::string const& path, Bytes const& text, Qe::Config& config, Diagnostics& diagnostics)
{
    if (!lintConfig(path, text, diagnostics))
        return false;
    Qe::TextFileMessages messages(Qe::PureString(path.c_str()));
    bool const loaded =
        config.load(Qe::ConstString(reinterpret_cast<char const*>(text.data()), static_cast<s32>(text.size())), messages);
    messages.destroy();
    return loaded;
}

// Dots and slashes count as part of a word so that a file name or path is matched whole: "a.png"
// is not found inside "gui/a.png". The cast is needed because isalnum is undefined for negative
// char values.
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/'; }

// The first line holding `word` whole (not inside a longer name), or 0.
int lineOf(Bytes const& text, std::string const& word)
{
    if (word.empty())
        return 0;
    std::string const all(text.begin(), text.end());
    for (size_t at = all.find(word); at != std::string::npos; at = all.find(word, at + 1)) {
        bool const before = at == 0 || !wordChar(all[at - 1]);
        bool const after = at + word.size() >= all.size() || !wordChar(all[at + word.size()]);
        if (before && after)
            return 1 + static_cast<int>(std::count(all.begin(), all.begin() + static_cast<long>(at), '\n'));
    }
    return 0;
}

// The name a builder's message is about: the class of "unknown class ...:
// NAME (class X)", else the first name after the message's ": ".
std::string subjectOf(std::string const& message)
{
    size_t const cls = message.find("(class ");
    // For "unknown class: Box (class cFoo)" the 7 characters of "(class " are skipped and the text
    // up to the bracket, "cFoo", is returned. Without a closing bracket the rest of the message is
    // taken.
    if (message.find("unknown class") != std::string::npos && cls != std::string::npos) {
        size_t const end = message.find(')', cls);
        return message.substr(cls + 7, end == std::string::npos ? std::string::npos : end - cls - 7);
    }
    size_t at = message.find(": ");
    if (at == std::string::npos)
        return std::string();
    at += 2;
    size_t end = at;
    while (end < message.size() && (wordChar(message[end]) || message[end] == '|'))
        ++end;
    return message.substr(at, end - at);
}

// The GUI's files in memory, made the process's file system while in scope:
// classes that open further files while they are built find them too.
class MountedFiles {
public:
    // The entries point into the texts of `set` and copy no contents, so the set must outlive this
    // object and its texts must not change meanwhile.
    explicit MountedFiles(GuiConfigSet const& set)
    {
        // Includes nest: a stream per level at most.
        m_files.setNMaxOpenedFiles(cConfigSerializer::MaxIncludeDepth + 2);
        for (GuiConfigFile const& file : set.files) {
            Qe::SimpleMemoryFileSystem::File& entry = m_files.m_files.add();
            entry.name = Qe::String(file.member.c_str());
            entry.data = file.text.data();
            entry.size = static_cast<s32>(file.text.size());
        }
        // The file system in force is remembered before it is replaced. Several of these objects
        // must end in reverse order of their making, or the wrong one is put back.
        m_previous = Qe::fileSystem;
        Qe::fileSystem = &m_files;
    }
    ~MountedFiles()
    {
        // The global pointer is restored first, so that it never refers to a file system whose
        // files are already destroyed.
        Qe::fileSystem = m_previous;
        m_files.destroy();
    }
    // A copy would restore the global pointer a second time, while the pointer itself still led to
    // the first object's files.
    MountedFiles(MountedFiles const&) = delete;
    MountedFiles& operator=(MountedFiles const&) = delete;

    Qe::FileSystem* fileSystem() { return &m_files; }

private:
    Qe::SimpleMemoryFileSystem m_files;
    Qe::FileSystem* m_previous = nullptr;
};

// Decides by form alone whether a text is meant as a file name; nothing is looked up here.
// "Logo.PNG" passes because the ending is compared in lower case, while "see a.png" fails on its
// space.
bool contentName(std::string const& value)
{
    static char const* const extensions[] = {".cfg", ".qem", ".qea", ".qet", ".guifont", ".png", ".tga", ".lua"};
    if (value.empty() || value.find_first_of(" \t\n()\"'=") != std::string::npos)
        return false;
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (char const* e : extensions) {
        std::string const ext = e;
        // The name must be longer than the ending, so a bare ".png" is no file name. This also
        // keeps the subtraction in compare from wrapping below zero.
        if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
            return true;
    }
    return false;
}

// Each text of a value: a text itself or the texts of a list.
template <class F>
void forEachText(Qe::ConfigValue const& value, F&& f)
{
    // Blocks and lists inside a list are passed over here; Walk::value descends into those.
    if (value.isText()) {
        f(textOf(value.getString()));
    } else if (value.isList()) {
        for (s32 i = 0; i < value.count(); ++i)
            if (value[i].isText())
                f(textOf(value[i].getString()));
    }
}

// Goes through a parsed config once and gathers text keys, file names or both; a null `keys` or
// `names` switches that half off. It holds references to the path and text, so it must not outlive
// them.
struct Walk {
    std::string const& path;
    Bytes const& text;
    std::vector<GuiTextKey>* keys;
    std::vector<std::pair<std::string, int>>* names;

    void value(Qe::ConfigValue const& v, std::string const& className)
    {
        if (v.isBlock()) {
            block(*v.getConfig());
        } else if (v.isList()) {
            // Texts directly in a node's list are skipped because block() has already handed them
            // to forEachText; taking them here would collect them twice.
            for (s32 i = 0; i < v.count(); ++i)
                if (!v[i].isText())
                    value(v[i], className);
        }
    }

    void block(Qe::Config const& config)
    {
        // The class is looked up before the nodes are visited, since "Text" may be written ahead
        // of "Class" in the block. Each block starts with an empty name, so a nested block does
        // not inherit the class around it.
        std::string className;
        if (Qe::ConfigNode const* c = config.findNode("Class"))
            className = textOf(c->value.getString());
        for (s32 i = 0; i < config.nodes.count; ++i) {
            Qe::ConfigNode const& node = config.nodes[i];
            std::string const name = textOf(node.name);
            // "Text" is a key into the string table just for cGUIQEStaticTextNode; with another
            // class it is left alone. The other four names count as keys in a block of any class.
            bool const textKey = name == "Caption" || name == "TitleKey" || name == "NameKey" || name == "Tips" ||
                                 (name == "Text" && className == "cGUIQEStaticTextNode");
            forEachText(node.value, [&](std::string const& t) {
                if (keys && textKey && !t.empty())
                    keys->push_back(GuiTextKey{t, name, lineOf(text, t)});
                // Class, Type and Template hold names of other kinds, so their values are not
                // tried as file names even if one should end like a file.
                if (names && name != "Class" && name != "Type" && name != "Template" && contentName(t))
                    names->emplace_back(t, lineOf(text, t));
            });
            value(node.value, className);
        }
    }
};

// A PACKAGE.qep|MEMBER reference is looked up as one string, so `set.members` has to hold that
// spelling for references into other packages.
void checkNames(GuiConfigFile const& file, Qe::Config const& config, GuiConfigSet const& set, Diagnostics& diagnostics)
{
    std::vector<std::pair<std::string, int>> names;
    Walk{file.path, file.text, nullptr, &names}.block(config);
    for (auto const& [name, line] : names)
        if (!set.members.count(name))
            diagnostics.error(file.path, line, "'" + name + "' is no member of the GUI's packages (nor, as "
                                                            "PACKAGE.qep|MEMBER, of another package)");
}

void checkKeys(GuiConfigFile const& file, GuiConfigSet const& set, Diagnostics& diagnostics)
{
    Diagnostics ignored;  // the file parsed already
    for (GuiTextKey const& key : collectGuiKeys(file.path, file.text, ignored))
        if (!set.strings.count(key.key))
            diagnostics.error(file.path, key.line, "text key '" + key.key + "' (" + key.property + ") is not in " +
                                                       set.stringsPath + ": the menus would show NOT_LOCALIZED_YET");
}

// What the builder said while it built, each line at the place it names.
// Fonts and textures are looked up as the nodes are made, in tables the
// GUI fills at start-up and packages the check has no reader of: the
// names are checked against the manifest and "preinit.cfg" instead.
void reportBuild(GuiConfigFile const& file, std::vector<std::string> const& lines, Diagnostics& diagnostics)
{
    for (std::string const& line : lines) {
        if (line.find("is not in the font table") != std::string::npos ||
            (line.find("texture") != std::string::npos && line.find("does not load") != std::string::npos))
            continue;
        diagnostics.error(file.path, lineOf(file.text, subjectOf(line)), line);
    }
}

// The font files "preinit.cfg" lists (the GUI's font table), or none
// without the file.
std::set<std::string> preinitFonts(GuiConfigSet const& set, bool& found)
{
    std::set<std::string> fonts;
    // `found` tells a set without preinit.cfg from one whose font list is empty. In the first case
    // lintGuiConfig skips checkFonts; in the second each font a node names is reported.
    found = false;
    for (GuiConfigFile const& file : set.files) {
        if (file.member != "preinit.cfg")
            continue;
        found = true;
        Qe::Config config;
        Diagnostics ignored;  // its own check reports its faults
        if (parse(file.path, file.text, config, ignored))
            if (Qe::ConfigNode const* list = config.findNode("Fonts"))
                for (s32 i = 0; i < list->value.count(); ++i)
                    if (Qe::Config const* block = list->value[i].getConfig())
                        if (Qe::ConfigNode const* name = block->findNode("File"))
                            fonts.insert(textOf(name->value.getString()));
        // The tree can go here because the font names were copied into the set as strings.
        config.destroy();
    }
    return fonts;
}

// Every "Font" a node names is in the font table, where the node would
// otherwise draw no text.
void checkFonts(GuiConfigFile const& file, Qe::Config const& config, std::set<std::string> const& fonts,
                Diagnostics& diagnostics)
{
    // A local type with a call operator is used because the search must call itself: a "Font" may
    // sit at any depth of lists and blocks.
    struct {
        void operator()(Qe::ConfigValue const& v, std::vector<std::string>& out) const
        {
            if (v.isList())
                for (s32 i = 0; i < v.count(); ++i)
                    (*this)(v[i], out);
            if (Qe::Config const* block = v.getConfig())
                for (s32 i = 0; i < block->nodes.count; ++i) {
                    Qe::ConfigNode const& node = block->nodes[i];
                    if (textOf(node.name) == "Font" && node.value.isText())
                        out.push_back(textOf(node.value.getString()));
                    (*this)(node.value, out);
                }
        }
    } walk;
    std::vector<std::string> named;
    for (s32 i = 0; i < config.nodes.count; ++i)
        walk(config.nodes[i].value, named);
    // `named` keeps repeats, so a missing font used by three nodes gives three errors, all at the
    // line where its name first stands.
    for (std::string const& font : named)
        if (!fonts.count(font))
            diagnostics.error(file.path, lineOf(file.text, font),
                              "font '" + font + "' is not among the \"Fonts\" of preinit.cfg: its texts would stay empty");
}

// The objects a build made, as their owners would free them.
void freeObjects(cConfigSerializer& serializer)
{
    // Must run while the serializer is alive, since both the object list and the rejected objects
    // are reached through it. buildFile calls it after a failed Create too, as objects may have
    // been made before the failure.
    Qe::DynamicArray<cObjectPtr> const& objects = serializer.GetObjects();
    for (s32 i = 0; i < objects.count; ++i) {
        cObjectPtr object = objects[i];
        object.Delete();
    }
    sGUIMovieBuild::DestroyRejected(&serializer);
}

void buildFile(GuiConfigFile const& file, MountedFiles& mounted, Diagnostics& diagnostics)
{
    // Declared outside the inner scope so that the lines outlast the serializer and its objects
    // and can still be read by reportBuild.
    LogLines log;
    {
        cConfigSerializer serializer;
        serializer.SetFileSystem(mounted.fileSystem());
        if (!serializer.Create(Qe::PureString(file.member.c_str())))
            log.lines.push_back("the GUI's loader does not load this file");
        freeObjects(serializer);
    }
    reportBuild(file, log.lines, diagnostics);
}

// preinit.cfg is not one object tree like the other configs, so its top-level keys are checked by
// name, its font entries by their form, and just the "Layers" block is built.
void checkPreinit(GuiConfigFile const& file, Qe::Config& config, MountedFiles& mounted, Diagnostics& diagnostics)
{
    static char const* const known[] = {"Models", "MaterialLib", "Animations", "Fonts", "Textures", "Layers"};
    for (s32 i = 0; i < config.nodes.count; ++i) {
        std::string const name = textOf(config.nodes[i].name);
        if (std::find(std::begin(known), std::end(known), name) == std::end(known))
            diagnostics.error(file.path, lineOf(file.text, name),
                              "unknown key '" + name + "' (the GUI reads Models, MaterialLib, Animations, Fonts, "
                                                       "Textures and Layers)");
    }
    if (Qe::ConfigNode const* fonts = config.findNode("Fonts")) {
        auto check = [&](Qe::ConfigValue const& entry) {
            Qe::Config const* block = entry.getConfig();
            Qe::ConfigNode const* type = block ? block->findNode("Type") : nullptr;
            std::string const t = type ? textOf(type->value.getString()) : std::string();
            // An entry that is no block, or has no Type, leaves `t` empty and is reported at the
            // line of "Fonts"; a wrong type is reported at the line of its own name.
            if (t != "QE")
                diagnostics.error(file.path, t.empty() ? lineOf(file.text, "Fonts") : lineOf(file.text, t),
                                  "a \"Fonts\" entry is a block of \"Type = QE\" and its \"File\"");
        };
        if (fonts->value.isList())
            for (s32 i = 0; i < fonts->value.count(); ++i)
                check(fonts->value[i]);
        else
            check(fonts->value);
    }
    if (Qe::ConfigNode const* layers = config.findNode("Layers")) {
        // The build below dereferences getConfig(), which needs a block, so anything else ends the
        // check here.
        if (!layers->value.isBlock()) {
            diagnostics.error(file.path, lineOf(file.text, "Layers"), "\"Layers\" is not a block");
            return;
        }
        LogLines log;
        {
            cConfigSerializer serializer;
            serializer.SetFileSystem(mounted.fileSystem());
            Qe::Config block(*layers->value.getConfig());
            serializer.Create(block);
            freeObjects(serializer);
        }
        reportBuild(file, log.lines, diagnostics);
    }
}

void checkColors(GuiConfigFile const& file, Qe::Config& config, Diagnostics& diagnostics)
{
    for (s32 i = 0; i < config.nodes.count; ++i) {
        Qe::ConfigNode const& node = config.nodes[i];
        std::string const name = textOf(node.name);
        if (name != "Colors") {
            diagnostics.error(file.path, lineOf(file.text, name), "unknown key '" + name + "' (the menus read \"Colors\")");
            continue;
        }
        bool const list = node.value.isList();
        // A single value is treated as a list of one. Entries are numbered from 0, so a fault in
        // the second is reported as "colour 1".
        for (s32 e = 0; e < (list ? node.value.count() : 1); ++e) {
            Qe::ConfigValue const& entry = list ? node.value[e] : node.value;
            s32 colour = 0;
            if (!entry.isText() || !WOBParseColor(entry.getString(), colour))
                diagnostics.error(file.path, entry.isText() ? lineOf(file.text, textOf(entry.getString())) : 0,
                                  "colour " + std::to_string(e) +
                                      " is not a 32-bit number (the menus would leave it out)");
        }
    }
}

} // namespace

// A text that does not parse gives an empty list, with the reason in `diagnostics`. The keys own
// their strings and stay valid after the tree is destroyed.
std::vector<GuiTextKey> collectGuiKeys(std::string const& path, Bytes const& text, Diagnostics& diagnostics)
{
    std::vector<GuiTextKey> keys;
    Qe::Config config;
    if (parse(path, text, config, diagnostics))
        Walk{path, text, &keys, nullptr}.block(config);
    config.destroy();
    return keys;
}

bool lintGuiScript(std::string const& path, Bytes const& text, Diagnostics& diagnostics)
{
    cSQScript script;
    // The script is named by its bare file name, and the same `name` is what the error prefix is
    // compared with below, so the two must stay alike.
    std::string const name = fs::path(path).filename().string();
    if (script.Create(Qe::PureString(reinterpret_cast<char const*>(text.data()), static_cast<s32>(text.size())),
                      Qe::PureString(name.c_str()))) {
        script.Release();
        return true;
    }
    // "NAME:LINE: message", as the VM writes it.
    std::string const message = textOf(gSQVM.GetLastError());
    int line = 0;
    std::string what = message;
    if (message.compare(0, name.size() + 1, name + ":") == 0) {
        size_t const end = message.find(':', name.size() + 1);
        std::string const number = message.substr(name.size() + 1, end == std::string::npos ? 0 : end - name.size() - 1);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
            line = std::stoi(number);
            what = message.substr(end + 1);
            while (!what.empty() && what[0] == ' ')
                what.erase(0, 1);
        }
    }
    diagnostics.error(path, line, "the menu script does not compile: " + what);
    return false;
}

bool lintGuiConfig(GuiConfigSet const& set, Diagnostics& diagnostics)
{
    // The result is taken from the growth of the count, so faults already in `diagnostics` before
    // the call do not make this set fail.
    size_t const before = diagnostics.count();
    // Every class the menus and the result screens register, initialised
    // as the boot initialises them.
    installResultScreens();
    cClassRTIRegistry::GetInstance().Initialize();
    // A global switch that makes the loader complain about keys it does not know. It is turned off
    // again after the loop, so a return added in between would leave it on.
    cConfigSerializer::SetCheckUnknownKeys(true);
    {
        bool preinit = false;
        std::set<std::string> const fonts = preinitFonts(set, preinit);
        // The whole set is mounted before the first build because one config may include another
        // that comes later in the list; scripts are mounted too, though the loop skips them.
        MountedFiles mounted(set);
        for (GuiConfigFile const& file : set.files) {
            if (file.script)
                continue;
            Qe::Config config;
            // A file that does not parse is left out and the loop goes on, so one broken file does
            // not hide the faults of the rest.
            if (!parse(file.path, file.text, config, diagnostics)) {
                config.destroy();
                continue;
            }
            checkNames(file, config, set, diagnostics);
            checkKeys(file, set, diagnostics);
            if (preinit)
                checkFonts(file, config, fonts, diagnostics);
            if (file.member == "colors.cfg")
                checkColors(file, config, diagnostics);
            else if (file.member == "preinit.cfg")
                checkPreinit(file, config, mounted, diagnostics);
            else
                buildFile(file, mounted, diagnostics);
            config.destroy();
        }
    }
    cConfigSerializer::SetCheckUnknownKeys(false);
    return diagnostics.count() == before;
}

} // namespace QContent
