/*
 * Finds the installed tables and turns each one's "meta/table.cfg" into a TableInfo. A refresh
 * empties fsTableInfo and scans the root folders; each table found is parsed, checked for a
 * duplicate context id and then filled with its paths, icons and sounds. Only then is the result
 * assigned to tableInfo, the list that lookups by context id read, and the stamp raised. Parsing
 * is lenient: a bad line is reported and skipped, and its field keeps the value it had.
 */
#include "tablelist/TableList.h"

#include "qe/BitmapLoader.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/Qep.h"
#include "qe/Stream.h"
#include "qe/Texture.h"
#include "shell/Applet.h"
#include "shell/PlatformHelpers.h"
#include "shell/SoundManager.h"
#include "shell/StringTable.h"
#include "shell/UserProfile.h"

#include <climits>

// The scan's working list, which addTable and findInScan use while folders are read.
Qe::DynamicArray<TableInfo> fsTableInfo;
// The list that lookups read; refreshFsTableInfo replaces it once a scan is complete.
Qe::DynamicArray<TableInfo> tableInfo;
// Raised by each refresh, so a holder of an index into tableInfo can tell that the list has
// changed.
u32 tableInfoStamp = 0;
// An empty library or caches root falls back to the platform's path, while an empty application
// root is simply not scanned.
TableListRoots tableListRoots;

namespace {

Qe::Log log_tablelist(Qe::log, "tablelist", Qe::INFO);

constexpr int kMaxLine = 1024;
// Lies in Unicode's private use area, so it has a meaning only in a font that defines a glyph for
// it.
constexpr u16 kGlyph = 0xF000;

// One line of a description being read, for the reports.
struct LineContext {
    Qe::PureString source;
    int number;

    // Returns void so that void parsers can report and leave in one statement. The line's text is
    // accepted but not logged.
    void refuse(const char* why, Qe::PureString line) const
    {
        (void)line;
        log_tablelist.write(Qe::WARNING, "%n line %n: %n; the line is skipped",
                            source.isEmpty() ? Qe::PureString("table.cfg") : source, number, why);
    }
};

// On failure `out` is untouched, which is how a field keeps its default after a bad line.
bool readS32(Qe::PureString text, s32& out)
{
    if (!text.isS32()) return false;
    out = text.asS32();
    return true;
}

// Takes both signed and unsigned spellings of 32 bits, hence the detour through 64 bits: "-1" and
// "4294967295" both give 0xFFFFFFFF.
bool readU32(Qe::PureString text, u32& out)
{
    if (!text.isS64()) return false;
    const s64 v = text.asS64();
    if (v < INT_MIN || v > static_cast<s64>(UINT_MAX)) return false;
    out = static_cast<u32>(v);
    return true;
}

// Red is in bits 16-23, green in 8-15 and blue in 0-7; higher bits are ignored. For example
// 16744448 is 0xFF8000 and gives 1.0, about 0.502 and 0.0.
bool readColor(Qe::PureString text, f32* rgb)
{
    u32 v = 0;
    if (!readU32(text, v)) return false;
    rgb[0] = static_cast<f32>((v >> 16) & 255) / 255.0f;
    rgb[1] = static_cast<f32>((v >> 8) & 255) / 255.0f;
    rgb[2] = static_cast<f32>(v & 255) / 255.0f;
    return true;
}

// "NN=value" after an achievement key: index 0-14 and the id.
bool readAchievement(Qe::PureString rest, s32* ids, const LineContext& at, Qe::PureString line)
{
    // Two index digits, the separator and at least one character of the id make four.
    if (rest.length() < 4) {
        at.refuse("the achievement line ends before its id", line);
        return false;
    }
    const char d0 = rest[0];
    const char d1 = rest[1];
    if (d0 < '0' || d0 > '9' || d1 < '0' || d1 > '9') {
        at.refuse("the achievement index is not two digits", line);
        return false;
    }
    // For "07=1234" the index is 7 and the id is read from offset 3, giving 1234.
    const int index = (d0 - '0') * 10 + (d1 - '0');
    if (index >= TableInfo::kAchievements) {
        at.refuse("the achievement index is outside 0-14", line);
        return false;
    }
    s32 id = 0;
    if (!readS32(rest.sub(3, rest.length() - 3), id)) {
        at.refuse("the achievement id is not a number", line);
        return false;
    }
    ids[index] = id;
    return true;
}

// Reads "ABC:5000" as three bytes of initials and the score 5000. The initials are kept as raw
// UTF-8 bytes with their length and no terminator; defaultHighScoresOf decodes them later.
void readHighScore(Qe::PureString value, TableInfo& entry, const LineContext& at, Qe::PureString line)
{
    if (entry.highScoreCount >= TableInfo::kMaxHighScores) return at.refuse("more than 10 high scores", line);
    const int colon = value.firstIndexOf(":");
    if (colon < 0) return at.refuse("a high score without ':'", line);
    if (colon > 4) return at.refuse("initials longer than 4 bytes", line);
    const Qe::PureString score = value.sub(colon + 1, value.length() - colon - 1);
    if (!score.isS64()) return at.refuse("the score is not a number", line);
    // The slot is taken only after all the checks, so a refused line neither uses one up nor
    // leaves a half-filled entry.
    TableInfo::HighScore& hs = entry.highScores[entry.highScoreCount++];
    hs = TableInfo::HighScore();
    hs.initialsLength = static_cast<u8>(colon);
    for (int i = 0; i < colon; ++i) hs.initials[i] = value[i];
    hs.score = score.asS64();
}

// Reads a prefix and four numbers, as in "abc:1:2:3:4". The numbers go into a local array first,
// so a bad fourth value leaves the entry's plungers and their count unchanged.
void readPlunger(Qe::PureString value, TableInfo& entry, const LineContext& at, Qe::PureString line)
{
    if (entry.plungerCount >= TableInfo::kMaxPlungers) return at.refuse("more than 10 plunger lines", line);
    Qe::PureString rest = value;
    const Qe::PureString prefix = NextToken(rest, ':');
    // The limit matches the prefix array, and a length of 128 still fits the u8 that stores it.
    if (prefix.length() > 128) return at.refuse("a plunger prefix longer than 128 bytes", line);
    f32 values[4];
    for (f32& v : values) {
        const Qe::PureString token = NextToken(rest, ':');
        if (!token.isFloat()) return at.refuse("a plunger value is missing or not a number", line);
        v = token.asFloat();
    }
    TableInfo::Plunger& p = entry.plungers[entry.plungerCount++];
    p = TableInfo::Plunger();
    p.prefixLength = static_cast<u8>(prefix.length());
    for (int i = 0; i < prefix.length(); ++i) p.prefix[i] = prefix[i];
    for (int i = 0; i < 4; ++i) p.values[i] = values[i];
}

// Resets what a description can set, so an entry that is parsed again keeps nothing from the
// previous text.
void setDefaults(TableInfo& entry)
{
    // The scan's fields (paths, icons, sound) are not the file's to set.
    entry.name.clear();
    entry.packName.clear();
    entry.description.clear();
    entry.shortName = Qe::String("TABLE");
    entry.contextId = -1;
    entry.platformTableId = -1;
    entry.groupId = -1;
    entry.guiIndex = -1;
    entry.guiCategory = -1;
    entry.leaderboardIdAllTime = -1;
    entry.appVersion = 1;
    entry.version = 0;
    entry.tesselVersion = 1;
    entry.gfxVersion = 0;
    for (int i = 0; i < 3; ++i) entry.skinColor1[i] = entry.skinColor2[i] = 1.0f;
    entry.baseTable = false;
    entry.skinOfTable = -1;
    // Each "hideForMirror=" line appends, so without this a second parse would list the names
    // twice.
    entry.hideForMirror.destroy();
    for (int i = 0; i < TableInfo::kAchievements; ++i) entry.achievementIds[i] = entry.friendsAchievementIds[i] = -1;
    // Resetting the counts is enough: the slots behind them are overwritten whole when
    // readHighScore or readPlunger takes them.
    entry.highScoreCount = 0;
    entry.plungerCount = 0;
}

// Ties a key to the signed field it fills, so one loop in parseLine serves all of them.
struct NumberKey {
    const char* key;
    s32 TableInfo::*field;
};

// The keys include their "=", so a longer key that merely begins with the same word does not
// match. Unsigned fields cannot go here, since the member pointer is to an s32; parseLine handles
// those separately.
constexpr NumberKey kNumberKeys[] = {
    {"contextId=", &TableInfo::contextId},
    {"PITid=", &TableInfo::platformTableId},
    {"groupId=", &TableInfo::groupId},
    {"guiIndex=", &TableInfo::guiIndex},
    {"guiCategory=", &TableInfo::guiCategory},
    {"leaderboardId_allTime=", &TableInfo::leaderboardIdAllTime},
    {"appVersion=", &TableInfo::appVersion},
    {"version=", &TableInfo::version},
};

constexpr const char* kIgnoredKeys[] = {"leaderboardId_weekly=", "leaderboardId_multi=", "leaderboardId_bestOneMin=",
                                        "leaderboardId_speed="};

// The value after `key` when the line starts with it.
bool valueAfter(Qe::PureString line, const char* key, Qe::PureString& value)
{
    // `value` is written only on a match, which lets parseLine try one key after another with the
    // same variable.
    const Qe::PureString k(key);
    if (!line.startsWith(k)) return false;
    value = line.sub(k.length(), line.length() - k.length());
    return true;
}

// Handles one line: the first key that matches decides, and a line that matches none is passed
// over without a report.
void parseLine(Qe::PureString line, TableInfo& entry, bool& descriptionTaken, const LineContext& at)
{
    // Strips a UTF-8 byte order mark, which would otherwise hide the key on the first line. The
    // casts matter because a plain char may be signed and would then never equal 0xEF.
    if (line.length() > 2 && static_cast<u8>(line[0]) == 0xEF && static_cast<u8>(line[1]) == 0xBB &&
        static_cast<u8>(line[2]) == 0xBF)
        line = line.sub(3, line.length() - 3);
    // The shortest key, "name=", has five characters, so nothing shorter can match.
    if (line.length() < 5) return;
    Qe::PureString value;
    for (const NumberKey& k : kNumberKeys)
        if (valueAfter(line, k.key, value)) {
            if (!readS32(value, entry.*k.field)) at.refuse("not a 32-bit number", line);
            return;
        }
    for (const char* k : kIgnoredKeys)
        if (line.startsWith(k)) return;
    if (valueAfter(line, "name=", value) || valueAfter(line, "packName=", value)) {
        // Only these two keys reach this point, so the first letter tells them apart.
        Qe::Ucs2& field = line[0] == 'n' ? entry.name : entry.packName;
        if (!field.set(value.data(), value.length())) {
            // A field that fails to decode is left empty; for packName, parseTableCfg then falls
            // back to the name.
            field.clear();
            at.refuse("the text is not UTF-8 of 16-bit characters", line);
        }
        return;
    }
    if (valueAfter(line, "shortName=", value)) {
        entry.shortName = Qe::String(value);
        return;
    }
    if (valueAfter(line, "description_", value)) {
        const int equals = value.firstIndexOf("=");
        // Splits "description_en=Text" into the language code "en" and the text.
        if (equals < 0) return;
        const Qe::PureString code = value.sub(0, equals);
        const Qe::PureString current = gApplet.GetLanguage();
        const Qe::PureString second = gApplet.GetSecondLanguage();
        // The current language is taken whenever it appears and replaces a description in the
        // second language. The second language is taken only while nothing has been, so the order
        // of the lines in the file does not matter.
        const bool take = code == current || (!second.isEmpty() && code == second && !descriptionTaken);
        if (!take) return;
        const Qe::PureString text = value.sub(equals + 1, value.length() - equals - 1);
        Qe::Ucs2 decoded;
        if (!decoded.set(text.data(), text.length())) return at.refuse("the text is not UTF-8 of 16-bit characters", line);
        entry.description = decoded;
        // Set only after a successful decode, so a broken text in the current language still lets
        // a later one in the second language through.
        descriptionTaken = true;
        return;
    }
    if (valueAfter(line, "hideForMirror=", value)) {
        entry.hideForMirror.add(Qe::String(value));
        return;
    }
    // The key has no "=" because the index follows it directly, as in "systemachievement07=1234".
    if (valueAfter(line, "systemachievement", value)) {
        readAchievement(value, entry.achievementIds, at, line);
        return;
    }
    if (valueAfter(line, "achievementNFriends", value)) {
        readAchievement(value, entry.friendsAchievementIds, at, line);
        return;
    }
    // Read as unsigned, so values above 2147483647 are accepted too.
    if (valueAfter(line, "tesselVersion=", value)) {
        if (!readU32(value, entry.tesselVersion)) at.refuse("not a 32-bit number", line);
        return;
    }
    if (valueAfter(line, "gfxVersion=", value)) {
        if (!readU32(value, entry.gfxVersion)) at.refuse("not a 32-bit number", line);
        return;
    }
    if (valueAfter(line, "baseTable=", value)) {
        u32 v = 0;
        if (!readU32(value, v)) return at.refuse("not a 32-bit number", line);
        entry.baseTable = v != 0;
        return;
    }
    if (valueAfter(line, "skinOfTable=", value)) {
        s32 v = 0;
        if (!readS32(value, v)) return at.refuse("not a 32-bit number", line);
        entry.skinOfTable = static_cast<s8>(v);
        return;
    }
    if (valueAfter(line, "skinColor1=", value)) {
        if (!readColor(value, entry.skinColor1)) at.refuse("not a colour number", line);
        return;
    }
    if (valueAfter(line, "skinColor2=", value)) {
        if (!readColor(value, entry.skinColor2)) at.refuse("not a colour number", line);
        return;
    }
    if (valueAfter(line, "highScore=", value)) return readHighScore(value, entry, at, line);
    if (valueAfter(line, "plunger=", value)) return readPlunger(value, entry, at, line);
}

Qe::String formatted(Qe::PureString format, Qe::PureString a)
{
    Qe::String s;
    s.format(format, a);
    return s;
}

} // namespace

// Fills the entry from the stream, starting from the defaults. Fields that the scan sets, such as
// paths and icons, are left alone, so fill has to run afterwards for a listed table.
void parseTableCfg(Qe::InputStream& stream, TableInfo& entry, Qe::PureString source)
{
    setDefaults(entry);
    bool descriptionTaken = false;
    Qe::String line;
    // Blank and ignored lines are counted too, so the number in a report matches the file.
    for (int number = 1; stream.readLine(line, kMaxLine); ++number)
        parseLine(line, entry, descriptionTaken, LineContext{source, number});
    // Done after the last line because "name=" may come later in the file than the fields that
    // fall back to it.
    if (entry.packName.isEmpty()) entry.packName = entry.name;
    if (entry.description.isEmpty()) entry.description = entry.name;
}

void parseTableCfg(const char* bytes, int size, TableInfo& entry, Qe::PureString source)
{
    Qe::MemoryInputStream stream(bytes, size);
    parseTableCfg(stream, entry, source);
}

// Cuts the text at the first separator: "a:b:c" returns "a" and leaves "b:c". Without a separator
// the whole text is returned and an empty one is left, so further calls give empty tokens;
// readPlunger relies on this to notice missing values.
Qe::PureString NextToken(Qe::PureString& text, char separator)
{
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == separator) {
            const Qe::PureString token = text.sub(0, i);
            text = text.sub(i + 1, text.length() - i - 1);
            return token;
        }
    const Qe::PureString token = text;
    text = Qe::PureString("");
    return token;
}

void initializeTableInfo()
{
    eraseTableInfo(fsTableInfo);
    tableInfo.destroy();
    // The hook searches tableInfo when it is called, so it can be installed while the list is
    // still empty. An unknown context id yields no scores.
    UserProfile::defaultHighscoresHook = [](int contextId, sLocalHighScore* out, int max) {
        const int index = findTableInfoByContextId(contextId);
        return index < 0 ? 0 : defaultHighScoresOf(tableInfo[index], out, max);
    };
}

// Writes at most `max` scores in the description's order and returns how many. Initials that do
// not decode are skipped without taking an output slot.
int defaultHighScoresOf(const TableInfo& info, sLocalHighScore* out, int max)
{
    int n = 0;
    for (int i = 0; i < info.highScoreCount && n < max; ++i) {
        const TableInfo::HighScore& hs = info.highScores[i];
        Qe::Ucs2 initials;
        if (!initials.set(hs.initials, hs.initialsLength)) continue;
        sLocalHighScore& entry = out[n++];
        entry = sLocalHighScore();
        // Lengths here count 16-bit characters, not bytes: two letters of two bytes each fill the
        // four stored bytes but give a length of 2.
        entry.initialsLength =
            initials.length() < sLocalHighScore::MaxInitials ? initials.length() : sLocalHighScore::MaxInitials;
        for (int k = 0; k < entry.initialsLength; ++k) entry.initials[k] = initials[k];
        entry.score = hs.score;
    }
    return n;
}

void setDefaultHighScores(sTableNodeBase& node, const TableInfo& info)
{
    // Cleared first, so the defaults replace the node's scores instead of being added to them.
    node.highScoreCount = 0;
    sLocalHighScore defaults[sTableNodeBase::MaxHighScores];
    const int n = defaultHighScoresOf(info, defaults, sTableNodeBase::MaxHighScores);
    for (int i = 0; i < n; ++i) node.AddLocalHighScore(defaults[i].getInitials(), defaults[i].score);
}

// Releases the icons before the entries go. releaseIcons nulls the fields, so an entry's
// destructor has no second reference to drop.
void eraseTableInfo(Qe::DynamicArray<TableInfo>& list)
{
    for (int i = 0; i < list.count; ++i) list[i].releaseIcons();
    list.destroy();
}

void refreshFsTableInfo()
{
    eraseTableInfo(fsTableInfo);
    readFsTableInfo();
    // Until this assignment tableInfo still holds the previous list, so lookups during the scan
    // see complete entries. Each copied entry counts its own icon references.
    tableInfo = fsTableInfo;
    ++tableInfoStamp;
}

// The order of the folders is a priority: when two tables share a context id, addTable keeps the
// one found first, so the application's folder wins over the library and the library over the
// caches.
void readFsTableInfo()
{
    processDir(tableListRoots.application);
    processDir(tableListRoots.library.isEmpty() ? getLibraryPath() : tableListRoots.library);
    processDir(tableListRoots.libraryCaches.isEmpty() ? getLibraryCachesPath() : tableListRoots.libraryCaches);
    Qe::bitmapRepository.cleanup();
    Qe::fileSystem->closeCached();
}

// Looks at the direct entries of one folder. A package gets a data path ending in '|' and a plain
// folder one ending in '/', so "meta/table.cfg" can be appended to either in the same way.
void processDir(Qe::PureString folder)
{
    if (folder.isEmpty()) return;
    Qe::FileSystem& fs = *Qe::fileSystem;
    Qe::FileList names;
    if (fs.getFileList(folder, names, 1) != 0 || names.count == 0) return;
    // Sorted, so which of two tables with one context id wins does not hang
    // on the order the system lists a folder in.
    names.quickSort();
    // The root may be given with or without its final slash; this avoids doubling it.
    const bool slash = folder[folder.length() - 1] == '/';
    for (int i = 0; i < names.count; ++i) {
        Qe::String path(folder);
        if (!slash) path += '/';
        path += names[i];
        if (Qe::PureString(path).endsWith(".qep")) {
            Qe::String dataPath(path);
            dataPath += '|';
            bool listed = false;
            // A package that is already in the scan is passed over before its description is
            // opened.
            for (int k = 0; k < fsTableInfo.count && !listed; ++k) listed = fsTableInfo[k].dataPath == dataPath;
            if (listed) continue;
            // eexists gives 0 when the file is there, unlike exists, whose result addTable tests
            // as true.
            if (fs.eexists(formatted("%nmeta/table.cfg", dataPath)) == 0) addTable(dataPath, fs);
            continue;
        }
        Qe::String dataPath(path);
        dataPath += '/';
        if (fs.eexists(formatted("%nmeta/table.cfg", dataPath)) == 0) addTable(dataPath, fs);
    }
}

namespace {

// Reads one description into a new entry at the end of fsTableInfo; false
// (nothing added) when it cannot be opened.
bool appendParsed(Qe::FileSystem& fs, Qe::PureString metaFolder)
{
    const Qe::String cfg = formatted("%ntable.cfg", metaFolder);
    Qe::DynamicArray<char> bytes;
    // Read before an entry is added, so a failure leaves the list as it was.
    if (!readWholeFile(fs, cfg, bytes)) {
        log_tablelist.write(Qe::WARNING, "%n cannot be read; the table is not listed", cfg);
        return false;
    }
    TableInfo& entry = fsTableInfo.add();
    parseTableCfg(bytes.items, bytes.count, entry, cfg);
    return true;
}

// Searches only the first `before` entries, which lets addTable look for an earlier table with the
// same id without finding the new entry itself.
int findInScan(int contextId, int before)
{
    for (int i = 0; i < before; ++i)
        if (fsTableInfo[i].contextId == contextId) return i;
    return -1;
}

} // namespace

// Adds the table at a data path and returns its entry, the earlier entry if the context id is
// already listed, or null when the description cannot be read.
TableInfo* addTable(Qe::PureString dataPath, Qe::FileSystem& fs)
{
    const Qe::String meta = formatted("%nmeta/", dataPath);
    if (!appendParsed(fs, meta)) return nullptr;
    const int at = fsTableInfo.count - 1;
    const int earlier = findInScan(fsTableInfo[at].contextId, at);
    if (earlier >= 0) {
        // Dropped before fill runs, so no icon, sound or text is loaded for a duplicate.
        fsTableInfo.removeAt(at);
        return &fsTableInfo[earlier];
    }
    fsTableInfo[at].skinFolder = formatted("%nmeta/skin/", dataPath);
    Qe::String graphics;
    graphics.format("%n%n/", dataPath, Qe::PureString("gfx"));
    const Qe::String sound = formatted("%nsfx/", dataPath);
    fill(fsTableInfo[at], fs, dataPath, meta, sound, graphics);
    const int skinOf = fsTableInfo[at].skinOfTable;
    // A skin names its base table by context id. If that table has not been scanned yet, the
    // description in the skin's own "meta/base/" is listed as a second entry, which shares the
    // skin's data, sound and graphics paths but has its own icon and spoken name.
    if (skinOf != -1 && findInScan(skinOf, fsTableInfo.count) < 0) {
        const Qe::String base = formatted("%nmeta/base/", dataPath);
        if (fs.exists(formatted("%ntable.cfg", base)) && appendParsed(fs, base)) {
            TableInfo& second = fsTableInfo[fsTableInfo.count - 1];
            fill(second, fs, dataPath, base, sound, graphics);
        }
    }
    // Formed after the append above, so it holds even if adding an entry moves the others. For the
    // same reason the code before it works with the index.
    return &fsTableInfo[at];
}

// Sets what the scan knows rather than the file. It must follow the parsing, because the two glyph
// names are built from the entry's name.
void fill(TableInfo& entry, Qe::FileSystem& fs, Qe::PureString dataPath, Qe::PureString metaFolder,
          Qe::PureString soundFolder, Qe::PureString graphicsFolder)
{
    entry.releaseIcons();
    const Qe::String iconPath = formatted("%nicon.qet", metaFolder);
    entry.icon = loadTexture(iconPath, Qe::PureString(), fs);
    // Asked for twice on purpose of counting: each field needs its own reference, since
    // releaseIcons drops one for each. The second call can share the texture that the first one
    // registered.
    entry.icon2 = loadTexture(iconPath, Qe::PureString(), fs);
    entry.iconsLoaded = true;
    entry.dataPath = Qe::String(dataPath);
    entry.soundFolder = Qe::String(soundFolder);
    entry.graphicsFolder = Qe::String(graphicsFolder);
    const int n = entry.name.length();
    // Two more characters hold the glyph and a space: "AB" becomes F000 0020 0041 0042 in one and
    // 0041 0042 0020 F000 in the other.
    entry.nameWithLeadingGlyph.allocate(n + 2);
    entry.nameWithTrailingGlyph.allocate(n + 2);
    entry.nameWithLeadingGlyph.data()[0] = kGlyph;
    entry.nameWithLeadingGlyph.data()[1] = 0x20;
    for (int i = 0; i < n; ++i) {
        entry.nameWithLeadingGlyph.data()[i + 2] = entry.name[i];
        entry.nameWithTrailingGlyph.data()[i] = entry.name[i];
    }
    entry.nameWithTrailingGlyph.data()[n] = 0x20;
    entry.nameWithTrailingGlyph.data()[n + 1] = kGlyph;
    entry.spokenNameSound = -1;
    if (!gApplet.IsLimitedDevice()) {
        const Qe::String voice = formatted("%nvo_table_name", metaFolder);
        entry.spokenNameSound = sfxManager.loadWave(voice, fs, 0);
    }
    StringTable::sInstance.addFile(fs, formatted("%nHTP", dataPath), true, false);
}

// Returns a plane texture with one reference counted for the caller, who must release it, or null.
// A texture already in the repository under this path is shared instead of being decoded again.
Qe::PlaneTexture* loadTexture(Qe::PureString path, Qe::PureString alternativePath, Qe::FileSystem& fs)
{
    const int found = Qe::bitmapRepository.findTexture(path);
    if (found >= 0 && Qe::bitmapRepository.hasTexture(found)) {
        Qe::Texture* shared = Qe::bitmapRepository.texture(found);
        if (Qe::PlaneTexture* plane = dynamic_cast<Qe::PlaneTexture*>(shared)) {
            plane->addReference();
            return plane;
        }
    }
    // A table without an icon is listed without one: the alternative is
    // tried only when it names something.
    Qe::InputStream* stream = fs.eopen(path);
    if (!stream && !alternativePath.isEmpty()) stream = fs.eopen(alternativePath);
    if (!stream) return nullptr;
    Qe::Texture* texture = Qe::BitmapLoader::sloadTexture(*stream, Qe::bitmapRepository.objectAllocator,
                                                          Qe::bitmapRepository.pixelAllocator);
    fs.close(*stream);
    Qe::PlaneTexture* plane = dynamic_cast<Qe::PlaneTexture*>(texture);
    if (!plane) {
        // Not yet in the repository and with no other holder, so it has to be deleted here.
        if (texture) delete texture;
        log_tablelist.write(Qe::WARNING, "%n is not a plane texture; the table is listed without icon", path);
        return nullptr;
    }
    plane->addReference();
    const int index = Qe::bitmapRepository.add(*plane, false);
    // The name is what findTexture looks for on the next call. It is the requested path even when
    // the alternative supplied the texture.
    Qe::bitmapRepository.entries[index].name = Qe::String(path);
    return plane;
}

// Succeeds only when every byte was read; after a failure `out` is empty. An empty file counts as
// success and is not read from.
bool readWholeFile(Qe::FileSystem& fs, Qe::PureString path, Qe::DynamicArray<char>& out)
{
    out.destroy();
    Qe::FileSystemEntryInformation info;
    // The size must fit an int, which the array and the read below use.
    if (!fs.getInformation(path, info) || info.size < 0 || info.size > INT_MAX) return false;
    Qe::InputStream* stream = fs.eopen(path);
    if (!stream) return false;
    const int size = static_cast<int>(info.size);
    out.resize_tight(size);
    const int got = size > 0 ? stream->read(out.items, size) : 0;
    fs.close(*stream);
    if (got == size) return true;
    out.destroy();
    return false;
}

// Returns an index into tableInfo, or -1. It is good only until the next refresh replaces the
// list.
int findTableInfoByContextId(int contextId)
{
    for (int i = 0; i < tableInfo.count; ++i)
        if (tableInfo[i].contextId == contextId) return i;
    return -1;
}

void enumerateTables_process() {}
