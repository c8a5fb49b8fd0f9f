#pragma once
// Bitmaps: graphics resources that live in main memory and on graphics
// contexts, shared by reference count, known by their file name and their
// slot in the bitmap repository. Also the box down-scalers that build
// missing mip levels.
#include "qe/SharedPointer.h"
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {

class GraphicsContext;

// An allocator for texture objects or texel blocks; null everywhere means the
// heap.
class VMemoryAllocator_Raw {
public:
    virtual ~VMemoryAllocator_Raw() = default;
    virtual void* allocate(int bytes) = 0;
    virtual void free(void* block) = 0;
};

class GraphicsResource {
public:
    GraphicsResource() = default;
    virtual ~GraphicsResource() = default;
    GraphicsResource(const GraphicsResource&) = delete;
    GraphicsResource& operator=(const GraphicsResource&) = delete;

    virtual void upload(GraphicsContext& context, bool freeAfter) = 0;
    virtual void removeFrom(GraphicsContext& context) = 0;
    // Drops the main-memory copy; the base keeps none.
    virtual void freeFromMainMemory() {}
    virtual int sizeInMainMemory() const = 0;

    // Graphics contexts on which the resource currently exists.
    s32 contextCount = 0;
};

// A resource a scene refreshes on a context once per frame.
class UpdateableGraphicsResource : public GraphicsResource {
public:
    virtual void updateOn(GraphicsContext& context) = 0;
};

class Bitmap : public GraphicsResource, public VSharedObject {
public:
    Bitmap() = default;
    ~Bitmap() override = default;

    // A block of `bytes` from the allocator when one is set, else the heap.
    void* allocate(int bytes);
    // Returns a block from `allocate`; null is ignored.
    void free(void* block);

    // Entry in the bitmap repository, -1 while it has none.
    s32 repositoryIndex = -1;
    // The file the bitmap was loaded from.
    String name;
    // Where the texel block comes from (null: the heap).
    VMemoryAllocator_Raw* allocator = nullptr;
};

// One texel of the target per 2^lx x 2^ly box of source texels (from the
// top-left corner on), each channel the rounded mean
// (sum + 2^(lx+ly-1)) >> (lx+ly). The target holds (width >> lx) texels per
// row and (height >> ly) rows. Three- and four-byte texels.
void scaleDown_log_rgb888(const unsigned char* source, int width, int height, int sourcePitch,
                          unsigned char* target, int targetPitch, int lx, int ly);
void scaleDown_log_rgba8888(const unsigned char* source, int width, int height, int sourcePitch,
                            unsigned char* target, int targetPitch, int lx, int ly);

} // namespace Qe
