#pragma once
// The table list: the installed tables, found by scanning the application
// folder, Library and Library/Caches for table folders and packages that
// hold "meta/table.cfg". fsTableInfo is the scan's result, tableInfo the
// published copy everyone reads; tableInfoStamp is raised by one at every
// refresh, so readers notice a new list by comparing it.
//
// Layout of a table (P: a folder path ending in "/", or a package path
// ending in "|"): P meta/table.cfg (required), P meta/icon.qet,
// P meta/vo_table_name, P meta/skin/, P meta/base/ (a skin's base table),
// P sfx/, P gfx/, P HTP (play instructions), P game (game data).
#include "qe/Array.h"
#include "qe/String.h"
#include "tablelist/TableInfo.h"

struct sLocalHighScore;
struct sTableNodeBase;

namespace Qe {
class FileSystem;
class InputStream;
class PlaneTexture;
} // namespace Qe

extern Qe::DynamicArray<TableInfo> fsTableInfo;
extern Qe::DynamicArray<TableInfo> tableInfo;
extern u32 tableInfoStamp;

// Start-up hook: the lists start empty.
void initializeTableInfo();
// Rescans the three roots, publishes the result and raises the stamp.
void refreshFsTableInfo();
void readFsTableInfo();
void processDir(Qe::PureString folder);
// The entry that holds the table at that data path (an earlier one with the
// same context id wins); null when its description cannot be read.
TableInfo* addTable(Qe::PureString dataPath, Qe::FileSystem& fileSystem);
void fill(TableInfo& entry, Qe::FileSystem& fileSystem, Qe::PureString dataPath, Qe::PureString metaFolder,
          Qe::PureString soundFolder, Qe::PureString graphicsFolder);
void eraseTableInfo(Qe::DynamicArray<TableInfo>& list);
// Sets the fields the file can give to their defaults, then reads the
// description. `source` names the file in log lines.
void parseTableCfg(Qe::InputStream& stream, TableInfo& entry, Qe::PureString source = Qe::PureString());
// The same over bytes in memory.
void parseTableCfg(const char* bytes, int size, TableInfo& entry, Qe::PureString source = Qe::PureString());
// Shares a repository texture of that name, or loads it; null when neither
// path can be read. The result carries one reference for the caller.
Qe::PlaneTexture* loadTexture(Qe::PureString path, Qe::PureString alternativePath, Qe::FileSystem& fileSystem);
// The text before the first separator; `text` moves past it (empty when
// there is none).
Qe::PureString NextToken(Qe::PureString& text, char separator);
// The whole of a file or package member, read by its size: a stream of a
// stored member does not end where the member ends. False (nothing read)
// when it cannot be opened or read completely.
bool readWholeFile(Qe::FileSystem& fileSystem, Qe::PureString path, Qe::DynamicArray<char>& out);
// Index in tableInfo of the first entry with that context id, -1 when none.
int findTableInfoByContextId(int contextId);
// The description's high scores (its highScore= lines, best first) as
// profile entries, at most `max`; how many were written.
int defaultHighScoresOf(const TableInfo& info, sLocalHighScore* out, int max);
// The node's list replaced by the description's high scores: a fresh
// profile, and a reset of the list, start with them.
void setDefaultHighScores(sTableNodeBase& node, const TableInfo& info);
// Per-frame hook; nothing to do.
void enumerateTables_process();

// The roots the scan reads, in order; tests point them at their folders.
struct TableListRoots {
    Qe::String application = ".";
    Qe::String library;       // empty: getLibraryPath()
    Qe::String libraryCaches; // empty: getLibraryCachesPath()
};
extern TableListRoots tableListRoots;
