// A download reply (prefix, header, payload) through the versioned and the
// table downloader, cut into fuzzer-chosen pieces, into files of a
// temporary Library folder: nothing may be written beside the downloads'
// own files, and no temporary file may outgrow its cap.
#include "FuzzTarget.h"

#include "Process/Online/DownloadTableProcess.h"
#include "Process/Online/UpdatePackageProcesses.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "Process/PlatformLib/_linux/Keychain.h"
#include "qe/Checksum.h"
#include "shell/GameConfig.h"
#include "shell/PlatformHelpers.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

namespace fs = std::filesystem;

constexpr u64 kCap = 1u << 20;  // the table cap of these runs: 1 MiB
constexpr const char* kDigest = "5feceb66ffc86f38d952786c6d696c79c2dbc239dd4e91b46729d73a27fb57e9";

const fs::path& library() {
    static const fs::path folder = [] {
        char name[] = "/tmp/qe-fuzz-download-XXXXXX";
        const char* made = mkdtemp(name);
        const fs::path root = made ? made : "/tmp/qe-fuzz-download";
        setDocumentPathOverride(Qe::PureString(root.c_str()));
        PlatformLib::Keychain::SetFileOverride(Qe::PureString((root / "keychain").c_str()));
        gGameConfig.Set("MaxTablePackageMB", "1");
        fs::create_directories(root / "Library");
        return root / "Library";
    }();
    return folder;
}

void emptyLibrary() {
    std::error_code ignored;
    for (const fs::directory_entry& e : fs::directory_iterator(library(), ignored)) fs::remove_all(e.path(), ignored);
}

// The reply after the split bytes, in pieces whose lengths the split bytes
// choose (0 ends the list: the rest in one piece).
void feed(cPackageDownloader& d, const uint8_t* data, size_t size, const uint8_t* splits, size_t splitCount) {
    size_t at = 0;
    for (size_t i = 0; i < splitCount && at < size && d.GetStatus() == cPackageDownloader::StatusDownloading; ++i) {
        if (splits[i] == 0) break;
        const size_t n = splits[i] < size - at ? splits[i] : size - at;
        d.DidReceiveData(reinterpret_cast<const char*>(data + at), static_cast<int>(n));
        at += n;
    }
    if (at < size && d.GetStatus() == cPackageDownloader::StatusDownloading)
        d.DidReceiveData(reinterpret_cast<const char*>(data + at), static_cast<int>(size - at));
    if (d.GetStatus() == cPackageDownloader::StatusDownloading) d.DidFinishLoading(200);
}

void checkFiles(const std::set<std::string>& allowed, u64 cap) {
    std::error_code ignored;
    for (const fs::directory_entry& e : fs::directory_iterator(library(), ignored)) {
        const std::string name = e.path().filename().string();
        if (!allowed.count(name) && !(name.size() == 52 && name.substr(48) == ".qep"))
            QeFuzz::fault("a download wrote a file of another name");
        if (e.is_regular_file(ignored) && e.file_size(ignored) > cap) QeFuzz::fault("a download outgrew its cap");
    }
}

void run(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20))
        return;
    library();
    const uint8_t* splits = data;
    data += 4;
    size -= 4;

    emptyLibrary();
    {
        PlatformLib::RCOReference<PTSDownloader> versioned(new PTSDownloader());
        if (versioned->PrepareDownload(8)) feed(*versioned, data, size, splits, 4);
        const int status = versioned->GetStatus();
        if (status != cPackageDownloader::StatusDone && status != cPackageDownloader::StatusFailed)
            QeFuzz::fault("a finished reply left the download running");
        if (status == cPackageDownloader::StatusDone && versioned->m_newVersion > 8 &&
            !fs::exists(library() / "TableCatalog.qep"))
            QeFuzz::fault("a newer version ended without its package");
    }
    checkFiles({"TableCatalog.qep", "TableCatalog.qep.tmp", "TableCatalog.qep.tmp.head"},
               PlatformLib::kMaxDownloadBytes);

    emptyLibrary();
    {
        PlatformLib::RCOReference<KPTableDownloader> table(new KPTableDownloader());
        if (table->PrepareDownload("fuzz_table", 5, kDigest)) feed(*table, data, size, splits, 4);
        if (table->GetStatus() == cPackageDownloader::StatusFailed && table->m_errorMessageKey.isEmpty())
            QeFuzz::fault("a failed table download names no reason");
        if (table->m_progress < 0.0f || table->m_progress > 1.0f) QeFuzz::fault("the progress left 0..1");
    }
    checkFiles({"fuzz_table.qep.tmp", "fuzz_table.qep.tmp.head", "fuzz_table.qep"}, kCap);
}

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

std::string reply(const std::string& header, const std::string& payload) {
    return le32(0xAF173990u) + le32(static_cast<uint32_t>(header.size())) + header + payload;
}

void seeds(QeFuzz::Seeds& out) {
    const std::string package = "0";  // the digest above is this byte's
    const std::string crc = std::to_string(Qe::crc32(package.data(), 1));
    const std::string splits("\x03\x05\x07\x00", 4);
    out.add("new_version", splits + reply("status = newVersion\nsize = 1\ncrc = " + crc + "\nversion = 9\n", package));
    out.add("no_new_version", splits + reply("status = noNewVersion\n", ""));
    out.add("table_ok", std::string("\x01\x01\x10\x00", 4) + reply("status = ok\nsize = 1\ncrc = " + crc + "\n", package));
    out.add("bad_crc", splits + reply("status = ok\nsize = 1\ncrc = 7\nversion = 9\n", package));
    out.add("over_cap", splits + reply("status = ok\nsize = 9999999999\ncrc = 1\n", package));
    out.add("huge_header", splits + le32(0xAF173990u) + le32(0xFFFFFFF0u) + "status");
    out.add("empty_header", splits + reply("", package));
}

} // namespace

QE_FUZZ_TARGET(download_reply, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
