/*
 * Checks text sources: configs, string tables, the list of keys the code needs, and table
 * descriptions. Each check writes its faults to the Diagnostics passed in and returns whether the
 * input passed. Configs and the required-key list share loadConfig, which turns the parser's
 * messages into diagnostics. lintStringTable can hand out the keys it read, and checkRequiredKeys
 * compares such a list with what RequiredKeys holds for the same package and table.
 */
#include "qcontent/Lint.h"
#include "Text.h"

#include "qe/Config.h"
#include "qe/Log.h"
#include "shell/StringTable.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace QContent {

namespace {

// Stricter than the parser: a config that loads but draws a message still counts as failed. The
// caller destroys `config` on either result.
bool loadConfig(std::string const& path, char const* data, size_t size, Qe::Config& config, Diagnostics& diagnostics)
{
    Qe::TextFileMessages messages(Qe::PureString(path.c_str()));
    bool const loaded = config.load(Qe::ConstString(data, static_cast<s32>(size)), messages);
    std::string const text = textOf(messages.text);
    messages.destroy();
    // A failure without any message still gets a line of its own, so a false result does not go
    // unexplained.
    if (!text.empty())
        reportParserMessages(path, text, diagnostics);
    else if (!loaded)
        diagnostics.error(path, "cannot be parsed");
    return loaded && text.empty();
}

} // namespace

void reportParserMessages(std::string const& path, std::string const& messages, Diagnostics& diagnostics)
{
    std::istringstream lines(messages);
    std::string line;
    while (std::getline(lines, line)) {
        // The parser's lines start with the path it was given.
        size_t const cut = line.compare(0, path.size(), path) == 0 ? line.find(": ", path.size()) : std::string::npos;
        if (cut == std::string::npos)
            diagnostics.error(path, line);
        else
            diagnostics.add(line.substr(0, cut) + ": error: " + line.substr(cut + 2));
    }
}

// The tree is thrown away; a caller that needs it has to load the text again.
bool lintConfig(std::string const& path, Bytes const& text, Diagnostics& diagnostics)
{
    Qe::Config config;
    bool const ok = loadConfig(path, reinterpret_cast<char const*>(text.data()), text.size(), config, diagnostics);
    config.destroy();
    return ok;
}

bool lintStringTable(std::string const& path, Bytes const& text, Diagnostics& diagnostics,
                     std::vector<std::string>* keys)
{
    // Checked before anything is read, which also keeps the size within the int that forEachLine
    // is given below.
    if (text.size() > static_cast<size_t>(StringTable::MaxFileBytes)) {
        diagnostics.error(path, "larger than the game reads (" + std::to_string(StringTable::MaxFileBytes) + " bytes)");
        return false;
    }
    size_t const before = diagnostics.count();
    std::unordered_map<std::string, int> firstLine;
    Qe::DynamicArray<u16> value;
    StringTable::forEachLine(reinterpret_cast<char const*>(text.data()), static_cast<int>(text.size()),
                             [&](int line, char const* p, int n) {
                                 // One buffer serves all lines, so it is emptied before each read;
                                 // it is released by hand after the loop.
                                 value.resize(0);
                                 StringTable::Line const read = StringTable::readLine(p, n, value);
                                 if (read.kind == StringTable::Line::Rejected) {
                                     diagnostics.error(path, line, read.why);
                                 } else if (read.kind == StringTable::Line::Entry) {
                                     std::string const key = textOf(read.key);
                                     // emplace leaves an existing entry alone, so a third use of a
                                     // key is still reported against the line of the first. `keys`
                                     // is appended to, not cleared, and gets each key once.
                                     auto const [at, added] = firstLine.emplace(key, line);
                                     if (!added)
                                         diagnostics.error(path, line,
                                                           "key '" + key + "' repeated (first at line " +
                                                               std::to_string(at->second) + ")");
                                     else if (keys)
                                         keys->push_back(key);
                                 }
                             });
    value.destroy();
    return diagnostics.count() == before;
}

bool RequiredKeys::load(std::string const& dataDir, Diagnostics& diagnostics)
{
    std::string const file = dataDir + "/" + FileName;
    path = file;
    tables.clear();
    std::ifstream in(file, std::ios::binary);
    // A missing file means that no keys are required and is no error. `tables` was cleared above,
    // so an earlier load leaves nothing behind.
    if (!in)
        return true;
    std::ostringstream text;
    text << in.rdbuf();
    return parse(file, text.str(), diagnostics);
}

bool RequiredKeys::parse(std::string const& path_, std::string const& text, Diagnostics& diagnostics)
{
    path = path_;
    tables.clear();
    Qe::Config config;
    bool ok = loadConfig(path, text.data(), text.size(), config, diagnostics);
    // `ok` in the condition skips the loop after a failed load and ends it after the first package
    // with a fault; the remaining tables of that package are still read.
    for (int i = 0; ok && i < config.nodes.count; ++i) {
        std::string const package = textOf(config.nodes[i].name);
        Qe::Config const* block = config.nodes[i].value.getConfig();
        if (!block) {
            diagnostics.error(path, "'" + package + "' must be a block of string tables");
            ok = false;
            continue;
        }
        for (int t = 0; t < block->nodes.count; ++t) {
            std::string const table = textOf(block->nodes[t].name);
            Qe::ConfigValue const& list = block->nodes[t].value;
            // The entry is made even for an empty list, and a table named twice in a package
            // gathers the keys of both lists.
            std::vector<std::string>& keys = tables[package][table];
            for (int k = 0; k < list.count(); ++k) {
                if (!list[k].isText()) {
                    diagnostics.error(path, package + "." + table + ": keys must be words or quoted texts");
                    ok = false;
                    break;
                }
                keys.push_back(textOf(list[k].getString()));
            }
        }
    }
    config.destroy();
    return ok;
}

// Null means that nothing is required of this table. The pointer leads into `tables` and is void
// after the next load or parse.
std::vector<std::string> const* RequiredKeys::find(std::string const& package, std::string const& table) const
{
    auto const p = tables.find(package);
    if (p == tables.end())
        return nullptr;
    auto const t = p->second.find(table);
    return t == p->second.end() ? nullptr : &t->second;
}

// "gui/main_menu_en.lst" loses its folder and ending and is cut at the last underscore, giving
// "main_menu". An empty result marks a name of another form, such as "menu.lst", "_en.lst" or
// "menu_.lst".
std::string stringTableName(std::string const& memberName)
{
    std::string name = memberName.substr(memberName.rfind('/') == std::string::npos ? 0 : memberName.rfind('/') + 1);
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".lst") != 0)
        return {};
    name.resize(name.size() - 4);
    size_t const underscore = name.rfind('_');
    if (underscore == std::string::npos || underscore == 0 || underscore + 1 == name.size())
        return {};
    return name.substr(0, underscore);
}

bool checkRequiredKeys(std::string const& path, std::string const& package, std::string const& table,
                       std::vector<std::string> const& keys, RequiredKeys const& required, Diagnostics& diagnostics)
{
    std::vector<std::string> const* wanted = required.find(package, table);
    if (!wanted)
        return true;
    bool ok = true;
    // The loop does not stop at the first missing key, so one run names them all.
    for (std::string const& key : *wanted)
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            diagnostics.error(path, "key '" + key + "' missing: the code asks for it (" + required.path + ")");
            ok = false;
        }
    return ok;
}

bool lintTableCfg(std::string const& path, Bytes const& source, Diagnostics& diagnostics)
{
    // These are compared as prefixes of a line. Those ending in "=" need the exact key, while one
    // like "description_" accepts any continuation, such as "description_en=".
    static char const* const keys[] = {
        "name=", "shortName=", "packName=", "description_", "contextId=", "PITid=", "groupId=", "guiIndex=",
        "guiCategory=", "leaderboardId_allTime=", "leaderboardId_weekly=", "leaderboardId_multi=",
        "leaderboardId_bestOneMin=", "leaderboardId_speed=", "hideForMirror=", "achievementNFriends",
        "systemachievement", "appVersion=", "version=", "tesselVersion=", "gfxVersion=", "baseTable=",
        "skinOfTable=", "skinColor1=", "skinColor2=", "highScore=", "plunger="};
    std::string const text(source.begin(), source.end());
    bool ok = true;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Counted before empty lines are skipped, so the numbers agree with an editor's.
        ++number;
        // Carriage returns and a UTF-8 byte order mark go before the length is measured, so
        // neither counts towards the limits of 5 and 1024 bytes.
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (line.size() > 2 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        if (line.empty())
            continue;
        if (line.size() > 1024) {
            diagnostics.error(path, number, "a line of " + std::to_string(line.size()) + " bytes; the table list keeps 1024");
            ok = false;
        } else if (line.size() < 5) {
            diagnostics.error(path, number, "a line shorter than 5 bytes is skipped by the table list");
            // Reached just by lines of acceptable length, so a line gets at most one error. A key
            // must start in the first column: " name=x" is reported as unknown.
            ok = false;
        } else if (std::none_of(std::begin(keys), std::end(keys),
                                [&](char const* key) { return line.rfind(key, 0) == 0; })) {
            diagnostics.error(path, number, "'" + line.substr(0, line.find('=')) + "' is not a key of a table description");
            ok = false;
        }
    }
    return ok;
}

} // namespace QContent
