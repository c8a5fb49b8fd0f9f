/*
 * Saves byte buffers to files and loads them back, as plain bytes, behind a checksum, or sealed
 * with a key. A save gets a sequence number for its path in OnStart. OnRun then takes the shared
 * write lock, skips the save if a newer one overtook it, and otherwise writes a temporary file and
 * renames it over the target. MarkDone removes the save from the shared registry and wakes the
 * waiters. Loading first waits for the saves of its path already in flight, then undoes the layout
 * that saving wrote, so the two sides must change together.
 */
#include "Process/PlatformLib/FileJob.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/System.h"
#include "qe/Fatal.h"
#include "qe/FileSystem.h"
#include "qe/Stream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace PlatformLib {

namespace {
// The default key of the sealed files: changing it makes existing files
// unreadable, so it stays what the first release used.
Key128Bit& saveKey() {
    static Key128Bit key = {{0x5A, 0x27, 0xC1, 0x93, 0x0E, 0x6B, 0xF4, 0x48, 0xB2, 0x1D, 0x86, 0x7F, 0xE0, 0x39, 0x52, 0xAD}};
    return key;
}

std::atomic<SaveFileJob::FailureHook> g_FailureHook{nullptr};

// The hook is loaded once into a local, so a hook cleared by another thread between the test and
// the call cannot turn into a null call.
bool fails(SaveFileJob::eSaveStep step) {
    SaveFileJob::FailureHook hook = g_FailureHook.load();
    return hook && hook(step);
}

// A null pointer or a negative length becomes an empty string.
std::string text(Qe::PureString s) { return std::string(s.data() ? s.data() : "", static_cast<std::size_t>(s.length() > 0 ? s.length() : 0)); }

void checkLevel(eFileSecurityLevel level) {
    if (level != FileSecurity_Plain && level != FileSecurity_Checksum && level != FileSecurity_Sealed)
        Qe::fatal("file job: unknown file security level");
}

// Upper bound of one write call: 150000 bytes go out as 65536, 65536 and 18928. The failure hook
// is asked before each chunk, so it can fail a save midway.
constexpr int kWriteChunk = 64 * 1024;

// The saves started and not done yet, by path. Saves of one path write in
// the order they started: one save writes at a time, and a save that a newer
// save of its path overtook before it could write is skipped.
class SavesInFlight {
public:
    u64 Add(const std::string& path) {
        std::lock_guard<std::mutex> hold(m_Lock);
        // Numbers start at 1, which leaves 0 free to mean "never started" in MarkDone and Save.
        m_Saves.push_back({path, ++m_LastSequence});
        m_Newest[path] = m_LastSequence;
        return m_LastSequence;
    }
    // True when a save of `path` started after save `sequence` (still in
    // flight or already done: the newest of a path is kept while any save
    // of it is in flight).
    bool Overtaken(const std::string& path, u64 sequence) {
        std::lock_guard<std::mutex> hold(m_Lock);
        const auto newest = m_Newest.find(path);
        // With saves 4 and 7 of one path, 4 counts as overtaken even when 7 has already finished,
        // because the entry stays until 4 is gone too. Without that, 4 would put old data over
        // new.
        return newest != m_Newest.end() && newest->second > sequence;
    }
    // Save `sequence` is over; `done` is set under the lock, so a waiter
    // cannot miss it.
    void Remove(u64 sequence, std::atomic<bool>& done) {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            const auto gone = std::find_if(m_Saves.begin(), m_Saves.end(),
                                           [&](const Save& save) { return save.sequence == sequence; });
            if (gone != m_Saves.end()) {
                // Copied because the erase below destroys the entry that owns the string.
                const std::string path = gone->path;
                m_Saves.erase(gone);
                if (std::none_of(m_Saves.begin(), m_Saves.end(), [&](const Save& save) { return save.path == path; }))
                    m_Newest.erase(path);
            }
            done.store(true, std::memory_order_release);
        }
        // `done` is not touched after the unlock, since a waiter that sees it set may let go of
        // the job. The condition belongs to the registry, so notifying stays valid. All are woken
        // because the waiters wait for different things.
        m_Changed.notify_all();
    }
    // Until no save of `path` (every path when null) started up to now is left.
    void Wait(const std::string* path) {
        std::unique_lock<std::mutex> hold(m_Lock);
        // The limit is fixed on entry: with 5 as the last number, a save 6 added meanwhile does
        // not prolong the wait, so a steady stream of saves cannot hold the caller forever.
        const u64 last = m_LastSequence;
        m_Changed.wait(hold, [&] {
            for (const Save& save : m_Saves)
                if (save.sequence <= last && (!path || save.path == *path)) return false;
            return true;
        });
    }
    void WaitUntil(const std::atomic<bool>& done) {
        std::unique_lock<std::mutex> hold(m_Lock);
        m_Changed.wait(hold, [&] { return done.load(std::memory_order_acquire); });
    }
    // Separate from m_Lock, so saves can be added and waited for during a slow disk write. Save
    // takes this one first and m_Lock inside it; taking them the other way round could deadlock.
    std::mutex& Writing() { return m_Writing; }

private:
    struct Save {
        std::string path;
        u64 sequence;
    };
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<Save> m_Saves;
    std::map<std::string, u64> m_Newest; // by path, while a save of it is in flight
    u64 m_LastSequence = 0;
    std::mutex m_Writing;
};

SavesInFlight& savesInFlight() {
    static SavesInFlight* saves = new SavesInFlight; // outlives every worker at exit
    return *saves;
}
} // namespace

Key128Bit GetSaveFileKey() { return saveKey(); }
void SetSaveFileKey(const Key128Bit& key) { saveKey() = key; }

// ------------------------------------------------------------ SaveFileJob

void SaveFileJob::SetFailureHook(FailureHook hook) { g_FailureHook = hook; }

SaveFileJob::SaveFileJob(Qe::PureString path, RCOReference<DataBuffer> data, eFileSecurityLevel level)
    : Job("SaveFile", "File"), m_Path(path), m_Level(level), m_Data(data) {}

// Builds the whole file in memory. The checksummed layout is a byte 1, the digest, then the data;
// Save writes the same layout without calling this, and LoadData reads it, so all three must
// agree. Missing data gives length 0.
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
    return WriteFileAtomically(path, nullptr, 0, bytes, n);
}

bool SaveFileJob::WriteFileAtomically(Qe::PureString path, const char* head, int headLength, const char* bytes,
                                      int n, RCOReference<DataBuffer>* holder) {
    const std::string target = text(path);
    // The name depends on the path alone, so two writes of one path at the same time would share
    // it; Save prevents that by holding Writing(). Being in the target's folder, it can be renamed
    // without crossing file systems.
    const std::string temporary = target + ".tmp";
    // O_TRUNC discards what an interrupted save may have left under this name. A newly created
    // file is readable and writable by its owner only.
    int fd = fails(SaveStep_Open) ? -1 : ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        LogMessage(eLogLevel::Error, "Save failed, cannot create", path);
        return false;
    }
    bool ok = true;
    const struct {
        const char* bytes;
        int n;
    } parts[2] = {{head, head ? headLength : 0}, {bytes, n}};
    for (const auto& part : parts) {
        int done = 0;
        while (ok && done < part.n) {
            const int chunk = part.n - done < kWriteChunk ? part.n - done : kWriteChunk;
            const ssize_t written =
                fails(SaveStep_Write) ? -1 : ::write(fd, part.bytes + done, static_cast<size_t>(chunk));
            // A signal interrupted the call before anything was written: the same chunk is tried
            // again.
            if (written < 0 && errno == EINTR) continue;
            // Zero counts as a failure, or the loop could spin without progress. A short write is
            // fine: `done` advances by what was accepted and the next round continues from there.
            if (written <= 0) ok = false;
            else done += static_cast<int>(written);
        }
    }
    // The last read of `bytes` is behind us. If the holder had the last reference, `bytes` dangles
    // from here on.
    if (holder) holder->Clear();
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (ok && (fails(SaveStep_Sync) || ::fsync(fd) != 0)) ok = false;
    // Runs after an earlier failure too, and closes for real when the hook simulates an error, so
    // the descriptor does not leak.
    if ((fails(SaveStep_Close) ? (::close(fd), -1) : ::close(fd)) != 0) ok = false;
    if (ok && (fails(SaveStep_Rename) || ::rename(temporary.c_str(), target.c_str()) != 0)) ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        LogMessage(eLogLevel::Error, "Save failed, previous file kept:", path);
        return false;
    }
    // Make the rename itself durable; the new file is complete either way.
    const std::size_t slash = target.rfind('/');
    // "a/b.sav" gives "a", "/b.sav" gives "/", and "b.sav" gives ".".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void SaveFileJob::StartQueued() {
    m_RunImmediately = false;
    m_NeverDropped = true;
    Start("File");
}

// The number is taken at the start, not at construction, so the order of starting decides which
// save of a path is the newest.
void SaveFileJob::OnStart() { m_Sequence = savesInFlight().Add(text(m_Path)); }

void SaveFileJob::OnRun() {
    // A failed or skipped save returns normally as well, so MarkDone still releases the waiters.
    Save();
    MarkDone();
}

// A canceled save has to leave the registry too, or waiters on its path would never wake.
void SaveFileJob::OnCanceled() { MarkDone(); }

void SaveFileJob::MarkDone() {
    if (m_Sequence == 0) m_Done.store(true, std::memory_order_release); // never started
    else if (!m_Done.load(std::memory_order_acquire)) savesInFlight().Remove(m_Sequence, m_Done);
}

void SaveFileJob::Save() {
    SavesInFlight& saves = savesInFlight();
    std::lock_guard<std::mutex> writing(saves.Writing());
    // Checked after the write lock is held: a newer save may have started, or even finished, while
    // this one waited for it. A skipped save sets no error.
    if (m_Sequence != 0 && saves.Overtaken(text(m_Path), m_Sequence)) {
        m_Data.Clear();
        return;
    }
    // Plain and checksummed files are the data behind a short head: written
    // from the caller's buffer, without a copy of the whole file. The job
    // lets go of the data once it is written, before the syncs.
    RCOReference<DataBuffer> data = static_cast<RCOReference<DataBuffer>&&>(m_Data);
    const char* bytes = data ? data->GetData() : nullptr;
    const int n = data && bytes ? data->GetLength() : 0;
    bool ok = false;
    if (m_Level == FileSecurity_Plain) {
        ok = WriteFileAtomically(m_Path, nullptr, 0, bytes, n, &data);
    } else if (m_Level == FileSecurity_Checksum) {
        char head[1 + Hash::kSize];
        Hash hash;
        hash.Add(bytes, n);
        head[0] = 1;
        hash.GetBytes(reinterpret_cast<u8*>(head + 1));
        // `data` goes along as the holder, so the buffer is released between the last write and
        // the sync.
        ok = WriteFileAtomically(m_Path, head, sizeof head, bytes, n, &data);
    } else {
        RCOReference<DataBuffer> file = BuildFile(data.Get(), m_Level);
        // The built file is all that is needed now; dropping the source here avoids holding both
        // during the write.
        data.Clear();
        ok = WriteFileAtomically(m_Path, nullptr, 0, file->GetData(), file->GetLength(), &file);
    }
    if (!ok) SetError(kErrorSaveFailed);
}

void SaveFileJob::WaitUntilDone() {
    if (!IsDone()) savesInFlight().WaitUntil(m_Done);
}

void SaveFileJob::WaitForSaves(Qe::PureString path) {
    // Paths are compared as text, so two spellings of one file count as different files.
    const std::string target = text(path);
    savesInFlight().Wait(&target);
}

void SaveFileJob::WaitForAllSaves() { savesInFlight().Wait(nullptr); }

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
    SaveFileJob::WaitForSaves(path);
    Qe::FileSystemEntryInformation info;
    if (!Qe::fileSystem->getInformation(path, info)) info = Qe::FileSystemEntryInformation();
    Qe::InputStream* stream = Qe::fileSystem->eopen(path);
    if (!stream) return RCOReference<DataBuffer>();

    const s64 size = info.size;
    RCOReference<DataBuffer> result;
    auto readExactly = [&](int n) -> RCOReference<DataBuffer> {
        RCOReference<DataBuffer> buffer(new DataBuffer(n, false));
        // A short read yields no buffer at all, so a truncated file is not passed on as complete.
        if (n > 0 && stream->read(buffer->GetData(), n) != n) return RCOReference<DataBuffer>();
        return buffer;
    };
    // The size must fit an int, as buffer lengths are ints. A file outside the limits gives an
    // empty result but still reaches the close and removal below.
    if (size >= 0 && size <= 0x7FFFFFFF && size <= maxBytes) {
        const int n = static_cast<int>(size);
        if (level == FileSecurity_Plain) {
            result = readExactly(n);
        } else if (level == FileSecurity_Checksum && n > Hash::kSize) {
            u8 marker = 0;
            u8 stored[Hash::kSize];
            if (stream->read(&marker, 1) == 1 && marker == 1 && stream->read(stored, Hash::kSize) == Hash::kSize) {
                // Not negative, because n exceeds the digest size: with n one above it, the data
                // is empty and its digest is still checked.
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
    // Once the file has been opened, removal does not depend on the result: a file that failed its
    // check is removed as well.
    if (deleteAfterLoad) {
        Qe::File file{Qe::ConstString(path)};
        file.remove();
    }
    return result;
}

// ------------------------------------------------------- cache variants

SaveFileToCacheJob::SaveFileToCacheJob(Qe::PureString name, RCOReference<DataBuffer> data, eFileSecurityLevel level)
    : SaveFileJob(System::Get()->GetExternalCacheFilePath(name), data, level) {}

// The cache path is resolved at construction, not when the job runs.
LoadFileFromCacheJob::LoadFileFromCacheJob(Qe::PureString name, eFileSecurityLevel level, bool deleteAfterLoad)
    : LoadFileJob(System::Get()->GetExternalCacheFilePath(name), level, deleteAfterLoad) {}

} // namespace PlatformLib
