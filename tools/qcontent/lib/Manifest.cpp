/*
 * Reads the manifest that says which packages to build and from which members, and refuses entries
 * that do not fit the rules. Manifest::load fetches the text and hands it to parse, which has the
 * engine's config parser split it into blocks and passes each package block to a Reader. The
 * Reader turns the block into a PackageRecipe, its members into MemberRecipes, and checks names,
 * stages and options against the table in stages(). Errors are gathered rather than stopping at
 * the first, so one run can show several mistakes, and any of them makes the whole parse return
 * false.
 */
#include "qcontent/Manifest.h"
#include "Text.h"

#include "qcontent/Lint.h"

#include "qepack/PackageWriter.h"
#include "qe/Config.h"
#include "qe/Log.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace QContent {

namespace {

// One build stage by the name used in the manifest, with the option keys a member of that stage
// may set. An empty list means that any extra key on the member is an error.
struct StageInfo {
    char const* name;
    std::vector<std::string> options;
};

// The single list behind isKnownStage and isKnownOption, built on the first call and shared from
// then on. A new stage or option must be entered here, or the manifest that uses it is refused.
std::vector<StageInfo> const& stages()
{
    static std::vector<StageInfo> const all = {
        {"copy", {}},
        {"config", {}},
        {"gui_config", {}},
        {"gui_script", {}},
        {"strings", {}},
        {"texture", {"format", "mips", "premultiply", "width", "height"}},
        {"sfx", {}},
        {"wav", {}},
        {"model", {}},
        {"anim", {}},
        {"table", {}},
        {"tablecfg", {}},
        {"font", {}},
        {"dmd", {}},
        {"logic", {}},
    };
    return all;
}

// The text of a value, or false when it is not a plain text.
bool textValue(Qe::ConfigValue const& value, std::string& out)
{
    if (!value.isText())
        return false;
    out = textOf(value.getString());
    return true;
}

// Accepts plain decimal digits within low and high, both included; signs, blanks and empty text
// are refused. The limit of six digits keeps std::stoi from overflowing. A number out of range is
// still written to out, so callers must go by the return value.
bool smallNumber(std::string const& text, int low, int high, int& out)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoi(text);
    return out >= low && out <= high;
}

// Carries the manifest's path and the diagnostics list through the checks, so errors raised at any
// depth name the same file. It keeps a reference to the list, which has to outlive it.
class Reader {
public:
    Reader(std::string const& path, Diagnostics& diagnostics) : m_path(path), m_diagnostics(diagnostics) {}

    void error(std::string const& text) { m_diagnostics.error(m_path, text); }

    // Fills one MemberRecipe from its block and returns false if anything in it was wrong. The
    // loop takes in all keys first and the checks follow, so the order of keys in the block does
    // not matter. out may be partly filled on failure.
    bool member(std::string const& where, Qe::Config const& block, MemberRecipe& out)
    {
        bool ok = true;
        for (int i = 0; i < block.nodes.count; ++i) {
            std::string const key = textOf(block.nodes[i].name);
            std::string text;
            if (!textValue(block.nodes[i].value, text)) {
                error(where + ": '" + key + "' must be a single word or quoted text");
                ok = false;
                continue;
            }
            if (key == "name")
                out.name = text;
            else if (key == "source")
                out.source = text;
            else if (key == "stage")
                out.stage = text;
            else
                out.options[key] = text;
        }
        // Once the name is known the errors quote it, as in "main.qep, member 2 'table.qem'";
        // until then they give the position alone.
        std::string const label = where + (out.name.empty() ? "" : " '" + out.name + "'");
        std::string why;
        if (out.name.empty()) {
            error(where + ": no 'name'");
            ok = false;
        } else if (!QePack::isValidMemberName(out.name, &why)) {
            error(label + ": bad member name: " + why);
            ok = false;
        }
        if (out.source.empty()) {
            error(label + ": no 'source'");
            ok = false;
        } else if (!QePack::isValidMemberName(out.source, &why)) {
            // The same rule keeps a source inside the data folder.
            error(label + ": bad source path '" + out.source + "': " + why);
            ok = false;
        }
        // Keys other than name, source and stage were stored as options, so a misspelt key comes
        // to light here. Options are checked only for a known stage, because an unknown one has no
        // list to compare with and would add an error for each option.
        if (out.stage.empty()) {
            error(label + ": no 'stage'");
            ok = false;
        } else if (!isKnownStage(out.stage)) {
            error(label + ": unknown stage '" + out.stage + "'");
            ok = false;
        } else {
            for (auto const& [key, value] : out.options)
                if (!isKnownOption(out.stage, key)) {
                    error(label + ": stage " + out.stage + " takes no option '" + key + "'");
                    ok = false;
                }
        }
        return ok;
    }

    // Reads one package block; index counts from 0 and is shown from 1 until the file name is
    // known. A bad member is left out while the rest are still read, and the false result tells
    // the caller not to use the recipe.
    bool package(int index, Qe::Config const& block, PackageRecipe& out)
    {
        bool ok = true;
        std::string where = "package " + std::to_string(index + 1);
        // The file name is fetched ahead of the loop so that errors can name the package even when
        // 'file' comes last in the block. This is also where out.file is set; the loop below only
        // checks the value.
        if (Qe::ConfigNode const* file = block.findNode("file"); file && textValue(file->value, out.file))
            where = out.file;
        for (int i = 0; i < block.nodes.count; ++i) {
            std::string const key = textOf(block.nodes[i].name);
            Qe::ConfigValue const& value = block.nodes[i].value;
            std::string text;
            if (key == "members") {
                for (int m = 0; m < value.count(); ++m) {
                    Qe::Config const* memberBlock = value[m].getConfig();
                    MemberRecipe member;
                    std::string const at = where + ", member " + std::to_string(m + 1);
                    if (!memberBlock) {
                        error(at + ": not a block { name = ... source = ... stage = ... }");
                        ok = false;
                    } else if (this->member(at, *memberBlock, member)) {
                        out.members.push_back(std::move(member));
                    } else {
                        ok = false;
                    }
                }
            } else if (key == "file") {
                // At least five characters are needed, so ".qep" by itself is refused. A slash is
                // refused separately because a package is a plain file name, while a member's name
                // is put only to the isValidMemberName rule.
                if (!textValue(value, text) || text.size() < 5 || text.substr(text.size() - 4) != ".qep" ||
                    text.find('/') != std::string::npos || !QePack::isValidMemberName(text)) {
                    error(where + ": 'file' must be a plain file name ending in .qep");
                    ok = false;
                }
            } else if (key == "variant") {
                if (!textValue(value, text) || !smallNumber(text, 1, 2, out.variant)) {
                    error(where + ": 'variant' must be 1 or 2");
                    ok = false;
                }
            } else if (key == "mode") {
                if (!textValue(value, text) || !smallNumber(text, 0, 4, out.mode)) {
                    error(where + ": 'mode' must be 0 (stored) to 4");
                    ok = false;
                }
            } else {
                error(where + ": unknown key '" + key + "'");
                ok = false;
            }
        }
        if (out.file.empty()) {
            error(where + ": no 'file'");
            ok = false;
        }
        // Sorting makes the member order independent of the order in the manifest. It also puts
        // equal names side by side, which the loop below relies on to find duplicates by comparing
        // neighbours.
        std::sort(out.members.begin(), out.members.end(),
                  [](MemberRecipe const& a, MemberRecipe const& b) { return a.name < b.name; });
        for (size_t i = 1; i < out.members.size(); ++i)
            if (out.members[i].name == out.members[i - 1].name) {
                error(where + ": two members named '" + out.members[i].name + "'");
                ok = false;
            }
        return ok;
    }

private:
    std::string m_path;
    Diagnostics& m_diagnostics;
};

} // namespace

bool isKnownStage(std::string const& stage)
{
    for (StageInfo const& s : stages())
        if (stage == s.name)
            return true;
    return false;
}

// False both for an option the stage does not take and for a stage that does not exist; callers
// that need to tell these apart ask isKnownStage first.
bool isKnownOption(std::string const& stage, std::string const& option)
{
    for (StageInfo const& s : stages())
        if (stage == s.name)
            return std::find(s.options.begin(), s.options.end(), option) != s.options.end();
    return false;
}

// An unreadable file returns before parse is called, so path and packages keep what they held
// before.
bool Manifest::load(std::string const& dataDir, Diagnostics& diagnostics)
{
    std::string const file = dataDir + "/" + FileName;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        diagnostics.error(file, "cannot read the manifest");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(file, text.str(), diagnostics);
}

// Replaces the path and the packages with what the text describes. On false, packages may still
// hold the entries that passed, so callers must look at the result before using them.
bool Manifest::parse(std::string const& path_, std::string const& text, Diagnostics& diagnostics)
{
    path = path_;
    packages.clear();
    Qe::Config config;
    Qe::TextFileMessages messages(Qe::PureString(path.c_str()));
    bool const loaded = config.load(Qe::ConstString(text.data(), static_cast<s32>(text.size())), messages);
    std::string const parserText = textOf(messages.text);
    // Any message from the parser fails the manifest, even when the parser itself reports success.
    // The blocks are still checked below in that case, so its messages and the manifest's own
    // errors appear together.
    bool ok = loaded && parserText.empty();
    if (!parserText.empty())
        reportParserMessages(path, parserText, diagnostics);
    else if (!loaded)
        diagnostics.error(path, "cannot be parsed");
    Reader reader(path, diagnostics);
    std::set<std::string> files;
    for (int i = 0; loaded && i < config.nodes.count; ++i) {
        std::string const key = textOf(config.nodes[i].name);
        Qe::ConfigValue const& value = config.nodes[i].value;
        if (key != "packages") {
            reader.error("unknown key '" + key + "' (packages are added with 'packages += { ... }')");
            ok = false;
            continue;
        }
        for (int p = 0; p < value.count(); ++p) {
            Qe::Config const* block = value[p].getConfig();
            PackageRecipe package;
            if (!block) {
                reader.error("package " + std::to_string(p + 1) + " is not a block { file = ... members += ... }");
                ok = false;
            } else if (reader.package(p, *block, package)) {
                // Two packages with the same file name would write the same output. The set
                // remembers the names seen so far, and insert reports a name that is already
                // there.
                if (!files.insert(package.file).second) {
                    reader.error("two packages write " + package.file);
                    ok = false;
                }
                packages.push_back(std::move(package));
            } else {
                ok = false;
            }
        }
    }
    // Comes after the loop because the block pointers lead into config. The recipes and parserText
    // are separate strings and stay valid.
    config.destroy();
    messages.destroy();
    return ok;
}

// Returns a pointer into packages, or null when no package writes that file. The pointer holds
// until packages changes, for example through another parse.
PackageRecipe const* Manifest::find(std::string const& file) const
{
    for (PackageRecipe const& p : packages)
        if (p.file == file)
            return &p;
    return nullptr;
}

} // namespace QContent
