#pragma once
// Checks of text sources that fail the build where the game would lose a
// line at run time: configuration files and string tables.
#include "qcontent/Diagnostics.h"
#include "qe/Types.h"

#include <map>
#include <string>
#include <vector>

namespace QContent {

using Bytes = std::vector<u8>;

// Parsed by the engine's configuration parser; any message it gives (even
// one after which the load goes on) is an error at its line.
bool lintConfig(std::string const& path, Bytes const& text, Diagnostics& diagnostics);

// Every line the game's string table would skip or report is an error at
// its line, and so is a key given twice (the game keeps the last one without
// a word). `keys` receives the keys in file order.
bool lintStringTable(std::string const& path, Bytes const& text, Diagnostics& diagnostics,
                     std::vector<std::string>* keys = nullptr);

// data/strings/required.cfg: per package (its file name without ".qep") a
// block, per string table (the member name's file part without
// "_<language>.lst") the list of keys the code asks for:
//
//   game_cfg = {
//       strings = [ MBOK GO_ONLINE ]
//   }
class RequiredKeys {
public:
    static constexpr char const* FileName = "strings/required.cfg";

    // An absent file requires nothing; a malformed one is an error.
    bool load(std::string const& dataDir, Diagnostics& diagnostics);
    bool parse(std::string const& path, std::string const& text, Diagnostics& diagnostics);

    // The keys of one table, or null when none are listed.
    std::vector<std::string> const* find(std::string const& package, std::string const& table) const;

    std::string path;
    std::map<std::string, std::map<std::string, std::vector<std::string>>> tables;
};

// The table a member such as "gui/strings_eng.lst" belongs to ("strings"),
// or empty when the name is not "<table>_<language>.lst".
std::string stringTableName(std::string const& memberName);

// Every key `required` lists for this table must be among `keys`; each
// missing key is an error naming the table file and the key.
bool checkRequiredKeys(std::string const& path, std::string const& package, std::string const& table,
                       std::vector<std::string> const& keys, RequiredKeys const& required, Diagnostics& diagnostics);

// A table description (meta/table.cfg): the table list reads it line by
// line, keeps the first 1024 bytes of a longer line and ignores a line that
// starts with no key it knows, so either is an error here, at its line, as
// is a line of fewer than 5 bytes that is not empty (the reader skips it).
bool lintTableCfg(std::string const& path, Bytes const& source, Diagnostics& diagnostics);

// The configuration parser's "file:line: message" lines as errors.
void reportParserMessages(std::string const& path, std::string const& messages, Diagnostics& diagnostics);

} // namespace QContent
