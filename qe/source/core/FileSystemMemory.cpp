// The file system of buffers already in memory: downloaded packages and the
// members of packages among them. No lock: one thread uses it.
#include "qe/FileSystem.h"

#include "FileSystemShared.h"
#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/Qep.h"

namespace Qe {

using namespace FileSystemDetail;

SimpleMemoryFileSystem::~SimpleMemoryFileSystem()
{
    // Cached package streams must not outlive the pool they lie in.
    if (m_memoryPool)
        qepManager.closeCachedByStreamArray(m_memoryPool, static_cast<int>(sizeof(MemoryInputStream)) * m_nMemoryPool);
    delete[] m_memoryPool;
}

// Replaces the whole pool, so streams still open from the old one must not be used afterwards.
// With n of zero or less there is no pool, and plain files cannot be opened.
void SimpleMemoryFileSystem::setNMaxOpenedFiles(int n)
{
    if (m_memoryPool)
        qepManager.closeCachedByStreamArray(m_memoryPool, static_cast<int>(sizeof(MemoryInputStream)) * m_nMemoryPool);
    delete[] m_memoryPool;
    m_memoryPool = n > 0 ? new MemoryInputStream[static_cast<size_t>(n)] : nullptr;
    m_nMemoryPool = n > 0 ? n : 0;
}

// A linear search by exact name; with duplicate names the earliest one wins. The pointer refers
// into m_files, so it lasts only while that array is unchanged.
SimpleMemoryFileSystem::File const* SimpleMemoryFileSystem::findFile_(PureString name) const
{
    for (int i = 0; i < m_files.size(); ++i)
        if (m_files[i].name == name)
            return &m_files[i];
    return nullptr;
}

// A name with "|" is opened as a package member through qepManager, any other as a stored buffer
// shown through a pool stream. mustSucceed decides whether a failure goes to fail_ or is just
// returned as null.
InputStream* SimpleMemoryFileSystem::openImpl_(PureString const& name, bool mustSucceed)
{
    PureString package;
    PureString member;
    if (splitPackagePath(name, 0, package, member)) {
        Qep* q = nullptr;
        if (qepManager.eopen(package, q, this) != 0 || !q) {
            if (mustSucceed)
                fail_("SimpleMemoryFileSystem: cannot open package");
            return nullptr;
        }
        bool baseFile = false;
        InputStream* s = mustSucceed ? q->open(member, baseFile) : q->eopen(member, baseFile);
        // Without a member stream, close() would have nothing to find the package by, so it is
        // given back here. On success the package stays open until close() is called with that
        // stream.
        if (!s)
            qepManager.close(*q);
        return s;
    }
    File const* f = findFile_(name);
    MemoryInputStream* s = f ? openMemoryBlock(m_memoryPool, m_nMemoryPool, f->data, f->size) : nullptr;
    if (!s && mustSucceed)
        fail_(f ? "SimpleMemoryFileSystem: no free memory stream" : "SimpleMemoryFileSystem: no such file");
    return s;
}

InputStream* SimpleMemoryFileSystem::open(PureString const& name)
{
    return openImpl_(name, true);
}

InputStream* SimpleMemoryFileSystem::eopen(PureString const& name)
{
    return openImpl_(name, false);
}

void SimpleMemoryFileSystem::close(InputStream& stream)
{
    // Member streams are recognised by their package, and closing one gives back the package that
    // openImpl_ opened. Only other streams are looked for in the pool.
    if (Qep* q = qepManager.findByStream(stream)) {
        qepManager.close(*q);
        stream.clearLastError();
        return;
    }
    releaseMemoryStream(m_memoryPool, m_nMemoryPool, stream);
}

// form: 0 getInformation, 1 exists, 2 eexists; returns the eexists code.
int SimpleMemoryFileSystem::information_(PureString const& name, FileSystemEntryInformation& info, int form)
{
    // Cleared first, so the early returns for absent names leave kind at 0, which getInformation()
    // relies on.
    info.kind = 0;
    info.size = 0;
    PureString package;
    PureString member;
    if (splitPackagePath(name, 0, package, member)) {
        // A package that is not stored is simply absent: answering here keeps it from reaching the
        // warning below.
        if (!findFile_(package))
            return 1;
        // Stored files are downloads: a package that does not open is
        // reported and answered as absent, never a stop.
        int const code = packageMemberInformation(package, member, this, info);
        // Codes above 1 mean the package did not open. eexists() passes that code to its caller,
        // so only the other two forms log it.
        if (code > 1 && form != 2)
            log_qep.write(WARNING, "SimpleMemoryFileSystem: cannot open package %n", package);
        return code;
    }
    if (File const* f = findFile_(name)) {
        info.kind = 1;
        info.size = f->size;
        return 0;
    }
    return 1;
}

bool SimpleMemoryFileSystem::getInformation(PureString const& name, FileSystemEntryInformation& info)
{
    // The code is not needed: success is judged by kind, so an entry found with a kind other than
    // 1 still gives false.
    information_(name, info, 0);
    return info.kind == 1;
}

bool SimpleMemoryFileSystem::exists(PureString const& name)
{
    FileSystemEntryInformation info;
    // Every code but 0 counts as absent, including a package that cannot be opened.
    return information_(name, info, 1) == 0;
}

int SimpleMemoryFileSystem::eexists(PureString const& name)
{
    FileSystemEntryInformation info;
    return information_(name, info, 2);
}

int SimpleMemoryFileSystem::getFileList(PureString const& path, FileList& list, int)
{
    PureString package;
    PureString folder;
    if (!splitPackagePath(path, 0, package, folder))
        fail_("SimpleMemoryFileSystem: only package folders can be listed");
    // Trailing slashes would defeat the comparison below: "a/b//" becomes "a/b", and "/" becomes
    // empty, which lists the whole package.
    while (folder.length() > 0 && folder[folder.length() - 1] == '/')
        folder = folder.sub(0, folder.length() - 1);
    Qep* q = nullptr;
    int const code = qepManager.eopen(package, q, this);
    // Code 0 without a package is turned into 2, so the caller never takes it for an empty
    // listing.
    if (code != 0 || !q)
        return code != 0 ? code : 2;
    QepHeader::Entry e;
    s32 at = 0;
    s32 next = 0;
    while (q->header->entryAt(at, e, next)) {
        at = next;
        PureString name(e.name, e.nameLength);
        // An empty folder lists every entry under its full name. Otherwise the character after the
        // prefix must be a slash: for folder "ab", "ab/c/d" is listed as "c/d", while "abc/d" is
        // passed over because its third character is "c".
        if (folder.isEmpty()) {
            list.add(String(name));
        } else if (name.length() > folder.length() && name.startsWith(folder) && name[folder.length()] == '/') {
            list.add(String(name.sub(folder.length() + 1, name.length() - folder.length() - 1)));
        }
    }
    qepManager.close(*q);
    return 0;
}

void SimpleMemoryFileSystem::destroy()
{
    // Cached packages go first, while the pool streams and stored files they use still exist.
    if (m_memoryPool)
        qepManager.closeCachedByStreamArray(m_memoryPool, static_cast<int>(sizeof(MemoryInputStream)) * m_nMemoryPool);
    m_files.removeAll();
    delete[] m_memoryPool;
    // Reset so that the destructor, or a later setNMaxOpenedFiles(), does not delete the pool
    // again.
    m_memoryPool = nullptr;
    m_nMemoryPool = 0;
}

void SimpleMemoryFileSystem::closeCached()
{
    qepManager.closeCached(0x7FFFFFFF);
}

} // namespace Qe
