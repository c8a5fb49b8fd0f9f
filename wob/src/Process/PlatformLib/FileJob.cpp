#include "Process/PlatformLib/FileJob.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/System.h"
#include "qe/Fatal.h"
#include "qe/FileSystem.h"
#include "qe/Stream.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace PlatformLib {

namespace {
// The default key of the sealed files: changing it makes existing files
// unreadable, so it stays what the first release used.
Key128Bit& saveKey() {
    static Key128Bit key = {{0x5A, 0x27, 0xC1, 0x93, 0x0E, 0x6B, 0xF4, 0x48, 0xB2, 0x1D, 0x86, 0x7F, 0xE0, 0x39, 0x52, 0xAD}};
    return key;
}

std::atomic<SaveFileJob::FailureHook> g_FailureHook{nullptr};

bool fails(SaveFileJob::eSaveStep step) {
    SaveFileJob::FailureHook hook = g_FailureHook.load();
    return hook && hook(step);
}

std::string text(Qe::PureString s) { return std::string(s.data() ? s.data() : "", static_cast<std::size_t>(s.length() > 0 ? s.length() : 0)); }

void checkLevel(eFileSecurityLevel level) {
    if (level != FileSecurity_Plain && level != FileSecurity_Checksum && level != FileSecurity_Sealed)
        Qe::fatal("file job: unknown file security level");
}

constexpr int kWriteChunk = 64 * 1024;
} // namespace

Key128Bit GetSaveFileKey() { return saveKey(); }
void SetSaveFileKey(const Key128Bit& key) { saveKey() = key; }

// ------------------------------------------------------------ SaveFileJob

void SaveFileJob::SetFailureHook(FailureHook hook) { g_FailureHook = hook; }

SaveFileJob::SaveFileJob(Qe::PureString path, RCOReference<DataBuffer> data, eFileSecurityLevel level)
    : Job("SaveFile", "File"), m_Path(path), m_Level(level), m_Data(data) {}

RCOReference<DataBuffer> SaveFileJob::BuildFile(const DataBuffer* data, eFileSecurityLevel level) {
    checkLevel(level);
    const char* bytes = data ? data->GetData() : nullptr;
    const int n = data && bytes ? data->GetLength() : 0;
    RCOReference<WriteBuffer> file(new WriteBuffer(n + 1 + Hash::kSize));
    switch (level) {
    case FileSecurity_Plain:
        file->Write(n, bytes);
        break;
    case FileSecurity_Checksum: {
        Hash hash;
        hash.Add(bytes, n);
        u8 digest[Hash::kSize];
        hash.GetBytes(digest);
        file->WriteUInt8(1);
        file->Write(Hash::kSize, reinterpret_cast<const char*>(digest));
        file->Write(n, bytes);
        break;
    }
    case FileSecurity_Sealed: {
        RCOReference<DataBuffer> sealed = DataBuffer::Encrypt(bytes ? bytes : "", n, GetSaveFileKey());
        file->WriteUInt8(1);
        file->Write(sealed->GetLength(), sealed->GetData());
        break;
    }
    }
    return RCOReference<DataBuffer>(file);
}

bool SaveFileJob::WriteFileAtomically(Qe::PureString path, const char* bytes, int n) {
    const std::string target = text(path);
    const std::string temporary = target + ".tmp";
    int fd = fails(SaveStep_Open) ? -1 : ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        LogMessage(eLogLevel::Error, "Save failed, cannot create", path);
        return false;
    }
    bool ok = true;
    int done = 0;
    while (ok && done < n) {
        const int chunk = n - done < kWriteChunk ? n - done : kWriteChunk;
        const ssize_t written = fails(SaveStep_Write) ? -1 : ::write(fd, bytes + done, static_cast<size_t>(chunk));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) ok = false;
        else done += static_cast<int>(written);
    }
    if (ok && (fails(SaveStep_Sync) || ::fsync(fd) != 0)) ok = false;
    if ((fails(SaveStep_Close) ? (::close(fd), -1) : ::close(fd)) != 0) ok = false;
    if (ok && (fails(SaveStep_Rename) || ::rename(temporary.c_str(), target.c_str()) != 0)) ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        LogMessage(eLogLevel::Error, "Save failed, previous file kept:", path);
        return false;
    }
    // Make the rename itself durable; the new file is complete either way.
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void SaveFileJob::OnRun() {
    RCOReference<DataBuffer> file = BuildFile(m_Data.Get(), m_Level);
    if (!WriteFileAtomically(m_Path, file->GetData(), file->GetLength())) SetError(kErrorSaveFailed);
}

// ------------------------------------------------------------ LoadFileJob

LoadFileJob::LoadFileJob(Qe::PureString path, eFileSecurityLevel level, bool deleteAfterLoad)
    : Job("SaveFile", "File"), m_Path(path), m_Level(level), m_DeleteAfterLoad(deleteAfterLoad) {}

void LoadFileJob::OnRun() {
    m_Result = LoadData(m_Path, m_Level, m_DeleteAfterLoad);
    if (!m_Result) SetError(kErrorLoadFailed);
}

RCOReference<DataBuffer> LoadFileJob::LoadData(Qe::PureString path, eFileSecurityLevel level, bool deleteAfterLoad,
                                               s64 maxBytes) {
    checkLevel(level);
    if (!Qe::fileSystem) return RCOReference<DataBuffer>();
    Qe::FileSystemEntryInformation info;
    if (!Qe::fileSystem->getInformation(path, info)) info = Qe::FileSystemEntryInformation();
    Qe::InputStream* stream = Qe::fileSystem->eopen(path);
    if (!stream) return RCOReference<DataBuffer>();

    const s64 size = info.size;
    RCOReference<DataBuffer> result;
    auto readExactly = [&](int n) -> RCOReference<DataBuffer> {
        RCOReference<DataBuffer> buffer(new DataBuffer(n, false));
        if (n > 0 && stream->read(buffer->GetData(), n) != n) return RCOReference<DataBuffer>();
        return buffer;
    };
    if (size >= 0 && size <= 0x7FFFFFFF && size <= maxBytes) {
        const int n = static_cast<int>(size);
        if (level == FileSecurity_Plain) {
            result = readExactly(n);
        } else if (level == FileSecurity_Checksum && n > Hash::kSize) {
            u8 marker = 0;
            u8 stored[Hash::kSize];
            if (stream->read(&marker, 1) == 1 && marker == 1 && stream->read(stored, Hash::kSize) == Hash::kSize) {
                RCOReference<DataBuffer> data = readExactly(n - 1 - Hash::kSize);
                if (data) {
                    Hash computed;
                    computed.Add(data->GetData(), data->GetLength());
                    if (Hash::Compare(computed, Hash::FromBytes(stored)) == 0) result = data;
                }
            }
        } else if (level == FileSecurity_Sealed && n >= Hash::kSize + 21) {
            u8 marker = 0;
            if (stream->read(&marker, 1) == 1 && marker == 1) {
                RCOReference<DataBuffer> sealed = readExactly(n - 1);
                if (sealed) result = DataBuffer::Decrypt(sealed->GetData(), sealed->GetLength(), GetSaveFileKey());
            }
        }
    }
    Qe::fileSystem->close(*stream);
    if (deleteAfterLoad) {
        Qe::File file{Qe::ConstString(path)};
        file.remove();
    }
    return result;
}

// ------------------------------------------------------- cache variants

SaveFileToCacheJob::SaveFileToCacheJob(Qe::PureString name, RCOReference<DataBuffer> data, eFileSecurityLevel level)
    : SaveFileJob(System::Get()->GetExternalCacheFilePath(name), data, level) {}

LoadFileFromCacheJob::LoadFileFromCacheJob(Qe::PureString name, eFileSecurityLevel level, bool deleteAfterLoad)
    : LoadFileJob(System::Get()->GetExternalCacheFilePath(name), level, deleteAfterLoad) {}

} // namespace PlatformLib
