#pragma once
// Test-support writers of the table list's and the catalogue's files: table
// folders and table packages with their "meta/table.cfg" and icon, and
// catalogue packages with their members, in per-test folders.
#include "qepack/PackageWriter.h"
#include "support/SmallImages.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace CatalogueTest {

// A 2 x 2 picture the engine's loaders read (whatever the file is called).
inline std::string SmallIcon() { return QeTest::SmallTga(); }

inline QePack::Bytes ToBytes(const std::string& s) { return QePack::Bytes(s.begin(), s.end()); }

// A package of the named members, stored.
inline QePack::Bytes Package(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::vector<QePack::MemberSpec> specs;
    for (const auto& [name, data] : members) {
        QePack::MemberSpec m;
        m.name = name;
        m.data = ToBytes(data);
        specs.push_back(std::move(m));
    }
    QePack::Bytes out;
    QePack::writePackage(specs, QePack::PackageOptions(), out);
    return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& data)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const QePack::Bytes& data)
{
    WriteFile(path, std::string(data.begin(), data.end()));
}

// A table folder: meta/table.cfg and, when asked, meta/icon.qet.
inline void WriteTableFolder(const std::filesystem::path& folder, const std::string& cfg, bool icon = true)
{
    WriteFile(folder / "meta" / "table.cfg", cfg);
    if (icon) WriteFile(folder / "meta" / "icon.qet", SmallIcon());
}

// A table package with the same members, and any more given.
inline void WriteTablePackage(const std::filesystem::path& path, const std::string& cfg, bool icon = true,
                              std::vector<std::pair<std::string, std::string>> more = {})
{
    more.emplace_back("meta/table.cfg", cfg);
    if (icon) more.emplace_back("meta/icon.qet", SmallIcon());
    WriteFile(path, Package(more));
}

// The members of a catalogue package; empty texts are left out.
struct Catalogue {
    std::string version = "1";
    std::string previewTables;
    std::string extraTables;
    std::string tournaments;
    std::string config;
    std::string servers = "http://dl.example/\n";
    std::vector<std::pair<std::string, std::string>> more;
    bool withVersion = true;
    bool withServers = true;
    bool withIcon = true;  // "cat_icon.qet", the icon Entry names

    QePack::Bytes Bytes() const
    {
        std::vector<std::pair<std::string, std::string>> members = more;
        if (withVersion) members.emplace_back("version.txt", version + "\n");
        if (!previewTables.empty()) members.emplace_back("PreviewTables.cfg", previewTables);
        if (!extraTables.empty()) members.emplace_back("ExtraTables.cfg", extraTables);
        if (!tournaments.empty()) members.emplace_back("Tournaments.cfg", tournaments);
        if (!config.empty()) members.emplace_back("Config.cfg", config);
        if (withServers) members.emplace_back("dlc_servers.txt", servers);
        if (withIcon) members.emplace_back("cat_icon.qet", SmallIcon());
        return Package(members);
    }
};

// One catalogue entry block.
inline std::string Entry(const std::string& name, int contextId, const std::string& more = "",
                         const std::string& icon = "cat_icon.qet")
{
    std::string s = name + " = {\n  Class = cPreviewTableInfo\n  ContextID = " + std::to_string(contextId) + "\n";
    if (!icon.empty()) s += "  IconTexture = " + icon + "\n";
    return s + more + "}\n";
}

// A folder of its own for one test, removed with the object.
class TempFolder {
public:
    TempFolder()
    {
        static std::atomic<int> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 ("qe_catalogue_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace CatalogueTest
