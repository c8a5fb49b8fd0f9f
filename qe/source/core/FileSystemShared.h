#pragma once
// What the general and the in-memory file systems share: package paths,
// member information and their pools of memory streams.
#include "qe/FileSystem.h"

namespace Qe::FileSystemDetail {

// Splits "package|member" at the first "|"; the package part starts
// `skip` bytes in (past a base folder already put in front). False when
// the name holds no "|".
bool splitPackagePath(PureString name, s32 skip, PureString& package, PureString& member);

// Kind and size of a package member; the package is opened through the
// package manager for `opener`. 0 found, 1 missing, or the manager's code
// when the package cannot be opened.
int packageMemberInformation(PureString package, PureString member, FileSystem* opener,
                             FileSystemEntryInformation& info);

// A free stream of the pool shown over the block (an empty block still gets
// a non-null one, or its stream would look free); null when all are busy.
MemoryInputStream* openMemoryBlock(MemoryInputStream* pool, s32 count, void const* data, s32 size);

// Whether the stream is one of the pool's; if so it is made free again.
bool releaseMemoryStream(MemoryInputStream* pool, s32 count, InputStream& stream);

} // namespace Qe::FileSystemDetail
