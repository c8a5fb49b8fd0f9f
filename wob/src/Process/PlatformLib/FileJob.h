#pragma once
// Jobs that save and load the platform library's cache and state files at
// one of three security levels:
//
//   0 plain:        the data
//   1 checksummed:  0x01, the 32-byte hash of the data, the data
//   2 sealed:       0x01, a sealed block holding the data
//
// They run inside Start on the calling thread; a save started with
// StartQueued runs on the "File" queue's worker instead, so the caller does
// not wait for the disk. A save never loses the previous file: it writes a
// temporary file in the same folder, checks every write, syncs it and
// renames it over the old file; a failure leaves the old file as it was and
// sets the job's error.
//
// Saves of one path land in the order they were started: one writes at a
// time, and a queued save that a newer save of its path overtook is skipped
// (the newer bytes are written instead). A queued save is never dropped (a
// queue that stops runs it first), and a load waits for the saves of its
// path that are still in flight, so it reads what was last saved.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Job.h"
#include "qe/String.h"

#include <atomic>

namespace PlatformLib {

enum eFileSecurityLevel : s32 { FileSecurity_Plain = 0, FileSecurity_Checksum = 1, FileSecurity_Sealed = 2 };

// The key of the sealed files. A setting: the application may set its own
// before the first save or load; the default keeps existing files readable.
// It is never logged.
Key128Bit GetSaveFileKey();
void SetSaveFileKey(const Key128Bit& key);

class SaveFileJob : public Job {
public:
    // The steps of a save, for tests that make one of them fail.
    enum eSaveStep { SaveStep_Open, SaveStep_Write, SaveStep_Sync, SaveStep_Close, SaveStep_Rename };
    // Returns true to make the step fail as the system call would.
    using FailureHook = bool (*)(eSaveStep step);
    static void SetFailureHook(FailureHook hook);

    static constexpr int kErrorSaveFailed = -1;

    SaveFileJob(Qe::PureString path, RCOReference<DataBuffer> data, eFileSecurityLevel level);

    // Starts the save on the "File" queue's worker and returns at once.
    void StartQueued();
    // The save's work is over: written, failed, skipped for a newer save of
    // its path, or cancelled. Any thread may ask; once true, HasError tells
    // whether the write failed.
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    // Blocks until IsDone. Not on the "File" queue's worker.
    void WaitUntilDone();
    // Blocks until every save of `path` started so far is done. Not on the
    // "File" queue's worker.
    static void WaitForSaves(Qe::PureString path);
    // Blocks until every save started so far is done (before the program
    // ends). Not on the "File" queue's worker.
    static void WaitForAllSaves();

    void OnStart() override;
    void OnRun() override;
    void OnCanceled() override;

    const Qe::String& GetPath() const { return m_Path; }
    // The bytes of the file for `data` at `level`; a level other than 0, 1
    // and 2 is a programming error and fatal.
    static RCOReference<DataBuffer> BuildFile(const DataBuffer* data, eFileSecurityLevel level);
    // The atomic write; false (old file intact) on any failure.
    static bool WriteFileAtomically(Qe::PureString path, const char* bytes, int n);
    // The same for a file of two parts, `head` then `bytes`, written
    // without joining them first. `holder`, when given, holds the bytes and
    // is let go once they are written, before the syncs: a large block is
    // not kept while the disk catches up.
    static bool WriteFileAtomically(Qe::PureString path, const char* head, int headLength, const char* bytes, int n,
                                    RCOReference<DataBuffer>* holder = nullptr);

protected:
    Qe::String m_Path;
    eFileSecurityLevel m_Level;
    RCOReference<DataBuffer> m_Data;

private:
    // Writes the file unless a newer save of the path has started.
    void Save();
    void MarkDone();

    u64 m_Sequence = 0; // the save's place among the saves started, 0 before Start
    std::atomic<bool> m_Done{false};
};

class LoadFileJob : public Job {
public:
    static constexpr int kErrorLoadFailed = -1;

    LoadFileJob(Qe::PureString path, eFileSecurityLevel level, bool deleteAfterLoad);

    void OnRun() override;
    const RCOReference<DataBuffer>& GetResult() const { return m_Result; }
    const Qe::String& GetPath() const { return m_Path; }

    // The data of a file written at `level`, or null when it is missing,
    // short, damaged or sealed with another key. With `deleteAfterLoad` a
    // file that could be opened is deleted, whatever the result.
    // A file larger than `maxBytes` (its stored form) loads as no data.
    static RCOReference<DataBuffer> LoadData(Qe::PureString path, eFileSecurityLevel level, bool deleteAfterLoad,
                                             s64 maxBytes = 0x7FFFFFFF);

protected:
    Qe::String m_Path;
    eFileSecurityLevel m_Level;
    bool m_DeleteAfterLoad;
    RCOReference<DataBuffer> m_Result;
};

// The same jobs with the path taken inside the external cache folder.
class SaveFileToCacheJob : public SaveFileJob {
public:
    SaveFileToCacheJob(Qe::PureString name, RCOReference<DataBuffer> data, eFileSecurityLevel level);
};

class LoadFileFromCacheJob : public LoadFileJob {
public:
    LoadFileFromCacheJob(Qe::PureString name, eFileSecurityLevel level, bool deleteAfterLoad);
};

} // namespace PlatformLib
