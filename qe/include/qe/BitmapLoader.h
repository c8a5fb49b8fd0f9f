#pragma once
// Bitmap loaders: one object per texture file format, registered in a static
// list ordered by priority (highest first; a later loader goes ahead of
// equal priorities). A stream is handed to the first loader that recognises
// it. The engine's loaders: .qet ("Qe", 100), DDS ("Dds", 0) and TGA
// ("Tga", 0), probed in the order Qe, Tga, Dds.
//
// Texture files come from downloaded packages: a reader that meets a bad,
// unknown or cut-short file logs why and returns null.
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {

class InputStream;
class Texture;
class VMemoryAllocator_Raw;

class BitmapLoader {
public:
    BitmapLoader(ConstString const& name, int priority);
    virtual ~BitmapLoader();
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    // Whether the stream starts with this format; the stream is left where
    // it was. A stream too short to tell answers false.
    virtual bool canLoad(InputStream& stream) = 0;
    // A new PlaneTexture or CubeTexture (reference count 0, no repository
    // index, no name), or null with a logged reason.
    virtual Texture* loadTexture(InputStream& stream, VMemoryAllocator_Raw* objectAllocator,
                                 VMemoryAllocator_Raw* pixelAllocator) = 0;
    // Reads the stream into an existing texture; engine callers only.
    virtual bool reloadTexture(InputStream& stream, Texture& texture) = 0;

    // The first loader that recognises the stream loads it; its result
    // (possibly null) is final. Null when none recognises it.
    static Texture* sloadTexture(InputStream& stream, VMemoryAllocator_Raw* objectAllocator,
                                 VMemoryAllocator_Raw* pixelAllocator);
    // Opens the path through the global file system, loads, closes; the
    // texture gets the path as its name.
    static Texture* sloadTexture(PureString const& path, VMemoryAllocator_Raw* objectAllocator,
                                 VMemoryAllocator_Raw* pixelAllocator);

    ConstString name;
    s32 priority;
    BitmapLoader* previous = nullptr;
    BitmapLoader* next = nullptr;

    static BitmapLoader* m_loaders;      // head: probed first
    static BitmapLoader* m_loadersTail;
};

// The engine's own texture file (.qet).
class BitmapLoader_Qe : public BitmapLoader {
public:
    BitmapLoader_Qe() : BitmapLoader("Qe", 100) {}
    bool canLoad(InputStream& stream) override;
    Texture* loadTexture(InputStream& stream, VMemoryAllocator_Raw* objectAllocator,
                         VMemoryAllocator_Raw* pixelAllocator) override;
    // Plane files into a PlaneTexture; a bad header here is a fatal error
    // (the engine reloads only files it wrote).
    bool reloadTexture(InputStream& stream, Texture& texture) override;
};

// DirectDraw Surface: DXT1 to DXT5 and 32-bit BGRA, plane or cube.
class BitmapLoader_Dds : public BitmapLoader {
public:
    BitmapLoader_Dds() : BitmapLoader("Dds", 0) {}
    bool canLoad(InputStream& stream) override;
    Texture* loadTexture(InputStream& stream, VMemoryAllocator_Raw* objectAllocator,
                         VMemoryAllocator_Raw* pixelAllocator) override;
    bool reloadTexture(InputStream& stream, Texture& texture) override;  // fatal
};

// Truevision TGA: 24- and 32-bit true colour, plain or run-length coded.
class BitmapLoader_Tga : public BitmapLoader {
public:
    BitmapLoader_Tga() : BitmapLoader("Tga", 0) {}
    bool canLoad(InputStream& stream) override;
    Texture* loadTexture(InputStream& stream, VMemoryAllocator_Raw* objectAllocator,
                         VMemoryAllocator_Raw* pixelAllocator) override;
    bool reloadTexture(InputStream& stream, Texture& texture) override;  // fatal
};

// The registered objects (in registration order: DDS, .qet, TGA).
extern BitmapLoader_Dds bitmapLoader_dds;
extern BitmapLoader_Qe bitmapLoader_qe;
extern BitmapLoader_Tga bitmapLoader_tga;

} // namespace Qe
