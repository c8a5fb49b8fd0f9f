#pragma once
// File systems: loaders ask one for a stream by name and give the stream back
// to it when done. A name is a plain path, or a package path, "|" and the
// path of a member inside the package ("tables/t1.qep|Config.cfg").
//
// Qe::fileSystem is the file system every loader uses by default; it points
// at Qe::fileSystem_default. FileSystem_General resolves plain paths against
// a base folder, redirects names through prefix patches, serves registered
// memory files, pools its streams and reaches package members through
// Qe::qepManager. SimpleMemoryFileSystem serves buffers already in memory
// (downloaded packages) and the members of packages among them.
//
// Forms: `open` must succeed (error handler, then a fatal stop); `eopen`
// returns null; `eexists` answers 0 exists, 1 missing, 2 another error.
// Member names from a package table never become operating-system paths.
#include "qe/Array.h"
#include "qe/Stream.h"
#include "qe/String.h"
#include "qe/Thread.h"
#include "qe/Types.h"

namespace Qe {

struct FileSystemEntryInformation {
    s32 kind = 0;   // 0 not found, 1 file
    s64 size = 0;
};

using FileList = DynamicArray<String, ExponentialGrowth<512>, DefaultMemoryAllocator>;

class FileSystem {
public:
    // The whole stored content of a file or package member. For a compressed
    // member these are the stored (packed) bytes: wrap them in a
    // MemoryInputStream and, when flags & 7 is not 0, a QezInputStream set up
    // with (stream, unpackedSize, flags).
    struct FileContent {
        FileContent() = default;
        ~FileContent() { free(); }
        FileContent(FileContent const&) = delete;
        FileContent& operator=(FileContent const&) = delete;
        void free();
        // Keeps the buffer when the count does not change.
        void allocate(int n);

        u8* data = nullptr;
        s32 byteCount = 0;
        s32 unpackedSize = 0;
        s32 flags = 0;
    };

    FileSystem();
    virtual ~FileSystem();
    FileSystem(FileSystem const&) = delete;
    FileSystem& operator=(FileSystem const&) = delete;

    virtual bool readFileContent(PureString const& name, FileContent& content);     // fatal here
    virtual void setNMaxOpenedFiles(int n) = 0;
    // Appends to the list; 0 on success.
    virtual int getFileList(PureString const& folder, FileList& list, int depth) = 0;
    // The size of a file; anything but a file is a fatal error.
    virtual s64 size(PureString const& name);
    // True when the kind is 1.
    virtual bool getInformation(PureString const& name, FileSystemEntryInformation& info) = 0;
    virtual bool exists(PureString const& name) = 0;
    virtual int eexists(PureString const& name) = 0;
    virtual InputStream* open(PureString const& name) = 0;
    virtual InputStream* eopen(PureString const& name) = 0;
    virtual void close(InputStream& stream) = 0;
    virtual void destroy() = 0;
    virtual void closeCached() = 0;

    InputStreamErrorHandler* m_errorHandler;

protected:
    [[noreturn]] void fail_(char const* message);
};

class FileSystem_General : public FileSystem {
public:
    struct MemoryFile {
        String name;
        void const* data = nullptr;
        s32 size = 0;
    };
    struct Patch {
        String from;
        String to;
    };

    FileSystem_General() = default;
    ~FileSystem_General() override;

    // Patches a name: strips a leading "./", applies the patch with the
    // longest matching "from" (first on ties) and puts the base folder in
    // front (not for absolute names). unpatched, when given, receives the
    // name without the patch, but only when a patch applied.
    void patchName(ConstString name, String& patched, ConstString& prefix, String* unpatched);

    bool readFileContent(PureString const& name, FileContent& content) override;
    void setNMaxOpenedFiles(int n) override;
    int getFileList(PureString const& folder, FileList& list, int depth) override;
    bool getInformation(PureString const& name, FileSystemEntryInformation& info) override;
    bool exists(PureString const& name) override;
    int eexists(PureString const& name) override;
    InputStream* open(PureString const& name) override;
    InputStream* eopen(PureString const& name) override;
    void close(InputStream& stream) override;
    void destroy() override;
    void closeCached() override;

    InputStream* open_(PureString const& name, bool alreadyPatched);
    InputStream* eopen_(PureString const& name, bool alreadyPatched);

    // Filled directly by their owner before the first open.
    FileInputStream* m_filePool = nullptr;
    s32 m_nFilePool = 0;
    MemoryInputStream* m_memoryPool = nullptr;
    s32 m_nMemoryPool = 0;
    DynamicArray<MemoryFile> m_memoryFiles;
    String m_baseFolder;
    s32 m_fileBufferSize = 16384;
    DynamicArray<Patch> m_patches;
    bool m_memoryOnly = false;
    Mutex m_lock;

private:
    InputStream* openImpl_(PureString const& name, bool alreadyPatched, bool mustSucceed);
    MemoryFile const* findMemoryFile_(PureString name) const;
    int information_(PureString const& name, FileSystemEntryInformation& info, int form);
    void freePools_();
};

// Its files are downloads: for a member of a stored package that does not
// open, getInformation and exists log why and answer as for a missing file.
class SimpleMemoryFileSystem : public FileSystem {
public:
    struct File {
        String name;
        void const* data = nullptr;     // stays the owner's
        s32 size = 0;
    };

    SimpleMemoryFileSystem() = default;
    ~SimpleMemoryFileSystem() override;

    void setNMaxOpenedFiles(int n) override;
    int getFileList(PureString const& folder, FileList& list, int depth) override;
    bool getInformation(PureString const& name, FileSystemEntryInformation& info) override;
    bool exists(PureString const& name) override;
    int eexists(PureString const& name) override;
    InputStream* open(PureString const& name) override;
    InputStream* eopen(PureString const& name) override;
    void close(InputStream& stream) override;
    void destroy() override;
    void closeCached() override;

    DynamicArray<File> m_files;
    MemoryInputStream* m_memoryPool = nullptr;
    s32 m_nMemoryPool = 0;

private:
    InputStream* openImpl_(PureString const& name, bool mustSucceed);
    File const* findFile_(PureString name) const;
    int information_(PureString const& name, FileSystemEntryInformation& info, int form);
};

// A path's status, as the operating system reports it.
class File {
public:
    enum State : s32 { Unknown = 0, Missing = 1, Regular = 2, Directory = 3, Other = 4, Error = 5 };

    File() = default;
    explicit File(ConstString path) : path(path) {}

    // Fills state, size and time once (a known state is kept); false only
    // when the status call failed for another reason than a missing path.
    bool stat();
    bool remove();
    static void frename(PureString from, PureString to);     // fatal on failure

    String path;
    SysError lastError;
    s32 state = Unknown;
    s64 size = 0;
    s64 modificationTime = 0;       // seconds * 2^24
};

class Directory {
public:
    Directory() = default;
    ~Directory();
    Directory(Directory const&) = delete;
    Directory& operator=(Directory const&) = delete;

    bool open(PureString path, bool skipDots);
    // Next entry: true with an entry, or true at the end (entry null) unless
    // reading failed.
    bool findNext();
    bool hasEntry() const { return m_entry != nullptr; }
    char const* entryName() const;
    void getEntry(File& file) const;

    SysError lastError;
    String path;

private:
    void* m_handle = nullptr;
    void* m_entry = nullptr;
    bool m_skipDots = false;
};

// A zero-terminated operating-system path: relative names start at the
// program's folder when the program's path is known. A name with a zero byte
// inside names nothing: its path is empty.
class FilenameNormalizer {
public:
    FilenameNormalizer(ConstString name, ConstString suffix = ConstString(""));
    ~FilenameNormalizer();
    FilenameNormalizer(FilenameNormalizer const&) = delete;
    FilenameNormalizer& operator=(FilenameNormalizer const&) = delete;

    char const* get() const { return m_path; }
    operator char const*() const { return m_path; }

private:
    char m_inline[255];
    char* m_heap = nullptr;
    char* m_path = m_inline;
};

extern FileSystem_General fileSystem_default;
extern FileSystem* fileSystem;

} // namespace Qe
