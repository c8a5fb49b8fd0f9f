/*
 * Turns file names into streams, whole contents, information and listings. A name first gets the
 * base folder and the longest matching patch; for opening, the result is then tried as a memory
 * file, as a package member if it holds a bar, and last as a plain file. Streams come from two
 * pools created by setNMaxOpenedFiles(), or belong to a package, so close() must find out which
 * owner a stream has. One lock guards the pools and tables, and nested opens and closes take it
 * again on the same thread, so it must allow re-entry.
 */
#include "qe/FileSystem.h"

#include "FileSystemShared.h"
#include "qe/Fatal.h"
#include "qe/Qep.h"

#include <cstdlib>
#include <cstring>

namespace Qe {

FileSystem_General fileSystem_default;
FileSystem* fileSystem = &fileSystem_default;

// ---------------------------------------------------------------------------
// Base

void FileSystem::FileContent::free()
{
    std::free(data);
    data = nullptr;
    byteCount = 0;
}

void FileSystem::FileContent::allocate(int n)
{
    // A block of the same size is reused as it is, old bytes included. Otherwise the old block is
    // released without copying, so callers must fill the data afresh.
    if (data && n == byteCount)
        return;
    std::free(data);
    // At least one byte is requested because malloc(0) may return null, which would make an empty
    // file look like one without data.
    data = static_cast<u8*>(std::malloc(n > 0 ? static_cast<size_t>(n) : 1));
    byteCount = n;
}

FileSystem::FileSystem() : m_errorHandler(defaultInputStreamErrorHandler) {}

FileSystem::~FileSystem() = default;

void FileSystem::fail_(char const* message)
{
    // The handler runs before fatal() because nothing after that call is reached.
    if (m_errorHandler)
        m_errorHandler->onError();
    fatal(message);
}

bool FileSystem::readFileContent(PureString const&, FileContent&)
{
    fatal("FileSystem::readFileContent: not supported");
}

s64 FileSystem::size(PureString const& name)
{
    FileSystemEntryInformation info;
    getInformation(name, info);
    if (info.kind != 1)
        fail_("FileSystem::size: not a file");
    return info.size;
}

namespace {

// Member names from a table are listed only when they cannot climb out of
// the folder a caller may prefix them with.
bool isContainedName(PureString name)
{
    if (name.isEmpty() || name[0] == '/' || name[0] == '\\')
        return false;
    int const n = name.length();
    for (int i = 0; i < n; ++i) {
        // Two dots count only as a whole path part: "a/../b" and ".." are refused, while "a..b"
        // passes because a letter stands before the dots.
        if (name[i] == '.' && i + 1 < n && name[i + 1] == '.' && (i == 0 || name[i - 1] == '/' || name[i - 1] == '\\') &&
            (i + 2 == n || name[i + 2] == '/' || name[i + 2] == '\\'))
            return false;
    }
    return true;
}

bool listContains(FileList const& list, PureString text)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i] == text)
            return true;
    return false;
}

// Lists a package folder: directories up to `depth` levels, and the members
// within them.
void listPackageFolder(QepHeader const& header, PureString folder, FileList& list, int depth)
{
    if (folder.length() > 0 && folder[folder.length() - 1] == '/')
        folder = folder.sub(0, folder.length() - 1);
    QepHeader::Entry e;
    s32 at = 0;
    s32 next = 0;
    while (header.entryAt(at, e, next)) {
        at = next;
        PureString name(e.name, e.nameLength);
        PureString rel = name;
        if (!folder.isEmpty()) {
            // The character after the folder name must be a slash, so folder "img" takes "img/a"
            // but not "img2/a". A name no longer than the folder has nothing left to list.
            if (name.length() <= folder.length() || !name.startsWith(folder) || name[folder.length()] != '/')
                continue;
            rel = name.sub(folder.length() + 1, name.length() - folder.length() - 1);
        }
        if (!isContainedName(rel))
            continue;
        int slashes = 0;
        // Each slash ends a parent folder, which is listed while it lies within depth. For "a/b/c"
        // a depth of 1 lists "a", a depth of 2 lists "a" and "a/b", and a depth of 3 adds the
        // member itself, since its two slashes are then below the depth. A depth of 0 lists
        // nothing.
        for (int j = 0; j < rel.length(); ++j) {
            if (rel[j] != '/')
                continue;
            ++slashes;
            if (slashes - 1 < depth) {
                PureString dir = rel.sub(0, j);
                // Folders are derived from member names, so the same one turns up again for each
                // member below it and must be added just once.
                if (!listContains(list, dir))
                    list.add(String(dir));
            }
        }
        if (slashes < depth)
            list.add(String(rel));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Shared by the file systems

namespace FileSystemDetail {

// Cuts at the first bar and drops the first skip characters from the package part. With skip 5,
// "data/pack|img/a" gives package "pack" and member "img/a"; any later bar stays in the member.
// Without a bar the outputs are left untouched.
bool splitPackagePath(PureString name, s32 skip, PureString& package, PureString& member)
{
    int const bar = name.firstIndexOf("|");
    if (bar < 0)
        return false;
    package = name.sub(skip, bar - skip);
    member = name.sub(bar + 1, name.length() - bar - 1);
    return true;
}

// Returns 0 when the member exists, 1 when the package opens but lacks it, and otherwise the
// manager's own code, or 2 if it reported success without giving a package. info is written only
// on success.
int packageMemberInformation(PureString package, PureString member, FileSystem* opener,
                             FileSystemEntryInformation& info)
{
    Qep* q = nullptr;
    int const code = qepManager.eopen(package, q, opener);
    if (code != 0 || !q)
        return code != 0 ? code : 2;
    QepHeader::Entry e;
    bool const found = q->header && q->header->findEntry(member, e);
    qepManager.close(*q);
    if (!found)
        return 1;
    info.kind = 1;
    info.size = e.size;
    return 0;
}

// A slot is free while its m_buffer is null, so a null data pointer is replaced by a static block;
// otherwise a stream over an empty file would look free and be handed out twice. Returns null when
// no slot is left.
MemoryInputStream* openMemoryBlock(MemoryInputStream* pool, s32 count, void const* data, s32 size)
{
    static char const emptyBlock[1] = {0};
    for (s32 i = 0; i < count; ++i) {
        MemoryInputStream& s = pool[i];
        if (s.m_buffer)
            continue;
        s.setm_(data ? data : emptyBlock, size);
        s.clearLastError();
        return &s;
    }
    return nullptr;
}

bool releaseMemoryStream(MemoryInputStream* pool, s32 count, InputStream& stream)
{
    auto* p = reinterpret_cast<char*>(&stream);
    auto* lo = reinterpret_cast<char*>(pool);
    // Ownership is decided by address alone: a stream lying outside the pool array is refused and
    // left unchanged, so the caller can try another owner.
    if (!pool || p < lo || p >= lo + sizeof(MemoryInputStream) * static_cast<size_t>(count))
        return false;
    // Clearing the buffer is what marks the slot as free for openMemoryBlock().
    stream.setm_(nullptr, 0);
    stream.clearLastError();
    return true;
}

} // namespace FileSystemDetail

using namespace FileSystemDetail;

// ---------------------------------------------------------------------------
// General file system

FileSystem_General::~FileSystem_General()
{
    freePools_();
}

void FileSystem_General::freePools_()
{
    if (m_filePool) {
        for (int i = 0; i < m_nFilePool; ++i)
            m_filePool[i].close();
    }
    delete[] m_filePool;
    delete[] m_memoryPool;
    m_filePool = nullptr;
    m_memoryPool = nullptr;
    m_nFilePool = 0;
    m_nMemoryPool = 0;
}

// Builds the full name from base folder, patch target and the rest of the name. With base "data/"
// and a patch from "gfx/" to "hd/", "./gfx/a" becomes "data/hd/a", and unpatched receives
// "data/gfx/a". The base folder is joined without adding a slash, and names starting with a slash
// do not get it. unpatched is written only when a patch matched, which openImpl_() relies on.
void FileSystem_General::patchName(ConstString name, String& patched, ConstString& prefix, String* unpatched)
{
    prefix = (name.length() > 0 && name[0] == '/') ? ConstString("", 0) : ConstString(m_baseFolder.data() ? PureString(m_baseFolder) : PureString("", 0));
    if (name.length() > 2 && name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
        name.skip(2);
    Patch const* best = nullptr;
    for (int i = 0; i < m_patches.size(); ++i) {
        Patch const& p = m_patches[i];
        bool matches = p.from.isEmpty() || (!name.isNull() && name.startsWith(p.from));
        // The longest match wins, and among equal lengths the first one stays. An empty from
        // matches every name, so it serves as a fallback for names without a closer match.
        if (matches && (!best || p.from.length() > best->from.length()))
            best = &p;
    }
    patched = prefix;
    if (best) {
        patched += best->to;
        patched += name.sub(best->from.length(), name.length() - best->from.length());
        if (unpatched) {
            *unpatched = prefix;
            *unpatched += name;
        }
    } else {
        patched += name;
    }
}

// Replaces both pools with n slots each. Streams handed out earlier from the old pools are
// destroyed, so they must not be used afterwards. With n at zero or below, no pools remain.
void FileSystem_General::setNMaxOpenedFiles(int n)
{
    MutexLock lock(m_lock);
    if (m_filePool || m_memoryPool) {
        // Cached packages may still hold streams inside these arrays, so they are closed while the
        // arrays exist; deleting first would leave the manager with dangling pointers.
        qepManager.closeCachedByStreamArray(m_filePool, static_cast<int>(sizeof(FileInputStream)) * m_nFilePool);
        qepManager.closeCachedByStreamArray(m_memoryPool, static_cast<int>(sizeof(MemoryInputStream)) * m_nMemoryPool);
    }
    freePools_();
    if (n <= 0)
        return;
    m_filePool = new FileInputStream[static_cast<size_t>(n)];
    m_nFilePool = n;
    m_memoryPool = new MemoryInputStream[static_cast<size_t>(n)];
    m_nMemoryPool = n;
}

FileSystem_General::MemoryFile const* FileSystem_General::findMemoryFile_(PureString name) const
{
    for (int i = 0; i < m_memoryFiles.size(); ++i)
        if (m_memoryFiles[i].name == name)
            return &m_memoryFiles[i];
    return nullptr;
}

InputStream* FileSystem_General::openImpl_(PureString const& name, bool alreadyPatched, bool mustSucceed)
{
    MutexLock lock(m_lock);
    // With mustSucceed a failure ends in fatal(); without it the caller gets null.
    auto failed = [&](char const* message) -> InputStream* {
        if (mustSucceed)
            fail_(message);
        return nullptr;
    };
    String patched;
    String unpatched;
    int prefixLength;
    if (alreadyPatched) {
        patched = name;
        // A patched name may already carry the base folder, so its length is recovered here for
        // splitPackagePath() to strip from the package part.
        prefixLength = (!m_baseFolder.isEmpty() && patched.startsWith(m_baseFolder)) ? m_baseFolder.length() : 0;
    } else {
        ConstString prefix;
        patchName(ConstString(name), patched, prefix, &unpatched);
        prefixLength = prefix.length();
    }

    if (MemoryFile const* mf = findMemoryFile_(patched)) {
        MemoryInputStream* s = openMemoryBlock(m_memoryPool, m_nMemoryPool, mf->data, mf->size);
        if (!s)
            return failed("FileSystem: no free memory stream");
        return s;
    }

    PureString package;
    PureString member;
    if (splitPackagePath(patched, prefixLength, package, member)) {
        Qep* q = nullptr;
        if (qepManager.eopen(package, q, mustSucceed ? fileSystem : this) != 0 || !q)
            return failed("FileSystem: cannot open package");
        bool baseFile = false;
        InputStream* s = mustSucceed ? q->open(member, baseFile) : q->eopen(member, baseFile);
        if (!s) {
            qepManager.close(*q);
            return nullptr;
        }
        // Such a member needs a second file, which is the one the patch replaced. It is opened by
        // its unpatched name with patching off, since patching again would lead back to this
        // package. If no patch matched, or the name came in already patched, unpatched is empty
        // and there is no base to open.
        if (baseFile && s == &q->memberStream) {
            InputStream* base = unpatched.isEmpty() ? nullptr : eopen_(unpatched, true);
            if (!base) {
                qepManager.close(*q);
                return failed("FileSystem: cannot open the base file of a member");
            }
            q->memberStream.setBaseStream(base);
        }
        return s;
    }

    if (m_memoryOnly)
        return failed("FileSystem: plain files are refused");
    // When all file slots are taken, one cached package is closed in the hope that it held a slot,
    // and the search runs once more. If nothing could be closed, a second search would find the
    // same full pool.
    for (int attempt = 0; attempt < 2; ++attempt) {
        FileInputStream* s = nullptr;
        for (int i = 0; i < m_nFilePool && !s; ++i)
            if (m_filePool[i].m_fd < 0)
                s = &m_filePool[i];
        if (s) {
            if (!s->open(patched, m_fileBufferSize)) {
                // The failed open left m_fd negative, so the slot is still free; the buffer and
                // error are cleared so that its next user does not inherit them.
                s->freeBuffer_();
                s->clearLastError();
                return failed("FileSystem: cannot open file");
            }
            return s;
        }
        if (qepManager.closeCached(1) == 0)
            break;
    }
    return failed("FileSystem: no free file stream");
}

InputStream* FileSystem_General::open_(PureString const& name, bool alreadyPatched)
{
    return openImpl_(name, alreadyPatched, true);
}

InputStream* FileSystem_General::eopen_(PureString const& name, bool alreadyPatched)
{
    return openImpl_(name, alreadyPatched, false);
}

InputStream* FileSystem_General::open(PureString const& name)
{
    return openImpl_(name, false, true);
}

InputStream* FileSystem_General::eopen(PureString const& name)
{
    return openImpl_(name, false, false);
}

void FileSystem_General::close(InputStream& stream)
{
    MutexLock lock(m_lock);
    // The package manager first: a stored member's stream is the package's
    // own, which may be one of our pool streams the manager still holds.
    if (Qep* q = qepManager.findByStream(stream)) {
        if (InputStream* base = q->memberStream.baseStream()) {
            // The base stream is detached before it is closed, so the package no longer points to
            // it when its slot is given to another file. The base was opened through this file
            // system and therefore goes back through close() too.
            q->memberStream.setBaseStream(nullptr);
            close(*base);
        }
        qepManager.close(*q);
        stream.clearLastError();
        return;
    }
    if (releaseMemoryStream(m_memoryPool, m_nMemoryPool, stream))
        return;
    auto* p = reinterpret_cast<char*>(&stream);
    auto* fileLo = reinterpret_cast<char*>(m_filePool);
    // As with memory streams, the address tells whether the stream is a slot of this pool, which
    // makes the downcast valid. A stream belonging to no known owner is ignored.
    if (m_filePool && p >= fileLo && p < fileLo + sizeof(FileInputStream) * static_cast<size_t>(m_nFilePool)) {
        auto& f = static_cast<FileInputStream&>(stream);
        f.close();
        f.freeBuffer_();
        f.clearLastError();
    }
}

bool FileSystem_General::readFileContent(PureString const& name, FileContent& content)
{
    MutexLock lock(m_lock);
    String patched;
    ConstString prefix;
    patchName(ConstString(name), patched, prefix, nullptr);
    PureString package;
    PureString member;
    if (splitPackagePath(patched, prefix.length(), package, member)) {
        Qep* q = nullptr;
        if (qepManager.eopen(package, q, this) != 0 || !q)
            return false;
        bool baseFile = false;
        bool ok = q->readFileContent(member, baseFile, content);
        qepManager.close(*q);
        // Reading whole contents has no way to attach a base stream as openImpl_() does, so a
        // member that needs one stops the program here.
        if (ok && baseFile)
            fatal("FileSystem::readFileContent: member needs its base file");
        return ok;
    }
    if (!findMemoryFile_(patched)) {
        if (m_memoryOnly)
            return false;
        File f{ConstString(patched)};
        // Folders, missing files and files whose size does not fit comfortably in an int are
        // turned away before a pool slot is used.
        if (!f.stat() || f.state != File::Regular || f.size > 0x7FFFFFF0)
            return false;
    }
    InputStream* s = eopen_(patched, true);
    if (!s)
        return false;
    s64 size = 0;
    bool ok = s->getSize(size) && size >= 0 && size <= 0x7FFFFFF0;
    if (ok) {
        int const n = static_cast<int>(size);
        content.allocate(n);
        // A short read counts as failure and releases the block, so the caller does not get partly
        // filled data.
        ok = s->read(content.data, n) == n;
        if (ok) {
            content.unpackedSize = n;
            content.flags = 0;
        } else {
            content.free();
        }
    }
    close(*s);
    return ok;
}

// form: 0 getInformation, 1 exists, 2 eexists. Returns the eexists code.
int FileSystem_General::information_(PureString const& name, FileSystemEntryInformation& info, int form)
{
    MutexLock lock(m_lock);
    // Cleared up front, so that the early returns below report "not a file" to callers that look
    // only at info.
    info.kind = 0;
    info.size = 0;
    String patched;
    ConstString prefix;
    patchName(ConstString(name), patched, prefix, nullptr);
    if (MemoryFile const* mf = findMemoryFile_(patched)) {
        info.kind = 1;
        info.size = mf->size;
        return 0;
    }
    PureString package;
    PureString member;
    if (splitPackagePath(patched, prefix.length(), package, member)) {
        if (m_memoryOnly && !findMemoryFile_(patched.sub(0, patched.firstIndexOf("|"))))
            return 1;
        return packageMemberInformation(package, member, form == 2 ? fileSystem : this, info);
    }
    if (m_memoryOnly)
        return 1;
    File f{ConstString(patched)};
    if (!f.stat())
        return 2;
    if (f.state == File::Missing)
        return 1;
    // Folders and other entries exist but are not files: kind 0, no stop.
    if (f.state == File::Regular) {
        info.kind = 1;
        info.size = f.size;
    }
    return 0;
}

bool FileSystem_General::getInformation(PureString const& name, FileSystemEntryInformation& info)
{
    information_(name, info, 0);
    // A folder gives false here although exists() gives true for it, because only regular files,
    // memory files and package members set kind to 1.
    return info.kind == 1;
}

bool FileSystem_General::exists(PureString const& name)
{
    FileSystemEntryInformation info;
    // Only code 0 counts as existing, so a failed check and a missing file both give false;
    // eexists() keeps them apart as 2 and 1.
    return information_(name, info, 1) == 0;
}

int FileSystem_General::eexists(PureString const& name)
{
    FileSystemEntryInformation info;
    return information_(name, info, 2);
}

namespace {

// Lists a plain folder; false when reading failed.
bool listPlainFolder(String const& root, String const& relative, int level, int depth, FileList& list)
{
    String path = root;
    if (!relative.isEmpty()) {
        path += "/";
        path += relative;
    }
    Directory dir;
    if (!dir.open(path, true))
        return false;
    while (dir.hasEntry()) {
        String rel = relative;
        if (!rel.isEmpty())
            rel += "/";
        rel += dir.entryName();
        File f;
        dir.getEntry(f);
        f.stat();
        // Folders above the depth limit are walked into and not listed themselves; at the limit
        // they are listed like files. With depth 1 a folder "a" appears as "a"; with depth 2 its
        // entries appear as "a/..." instead.
        if (f.state == File::Directory && level < depth) {
            if (!listPlainFolder(root, rel, level + 1, depth, list))
                return false;
        } else {
            list.add(rel);
        }
        if (!dir.findNext())
            return false;
    }
    return true;
}

} // namespace

int FileSystem_General::getFileList(PureString const& folder, FileList& list, int depth)
{
    MutexLock lock(m_lock);
    String patched;
    ConstString prefix;
    patchName(ConstString(folder), patched, prefix, nullptr);
    PureString package;
    PureString inner;
    if (splitPackagePath(patched, prefix.length(), package, inner)) {
        Qep* q = nullptr;
        int const code = qepManager.eopen(package, q, this);
        if (code != 0 || !q)
            return code != 0 ? code : 2;
        listPackageFolder(*q->header, inner, list, depth);
        qepManager.close(*q);
        return 0;
    }
    if (m_memoryOnly)
        return 2;
    String root = patched;
    // Trailing slashes go because listPlainFolder() adds its own, but a lone "/" is kept since it
    // names the root folder.
    while (root.length() > 1 && root[root.length() - 1] == '/')
        root = String(root.sub(0, root.length() - 1));
    Directory probe;
    if (!probe.open(root, true))
        return 2;
    if (!listPlainFolder(root, String(""), 1, depth, list)) {
        // A listing that broke off halfway is dropped whole, including entries the caller had in
        // the list before the call.
        list.removeAll();
        return 2;
    }
    return 0;
}

void FileSystem_General::destroy()
{
    // Our lock before the package manager's, as close() and closeCached()
    // take them: closing a cached package calls back into close().
    MutexLock lock(m_lock);
    if (m_filePool || m_memoryPool) {
        qepManager.closeCachedByStreamArray(m_filePool, static_cast<int>(sizeof(FileInputStream)) * m_nFilePool);
        qepManager.closeCachedByStreamArray(m_memoryPool, static_cast<int>(sizeof(MemoryInputStream)) * m_nMemoryPool);
    }
    freePools_();
    m_memoryFiles.removeAll();
    m_patches.removeAll();
    m_baseFolder.clear();
}

void FileSystem_General::closeCached()
{
    MutexLock lock(m_lock);
    // The largest int as the limit asks for all cached packages to be closed.
    qepManager.closeCached(0x7FFFFFFF);
}

} // namespace Qe
