#pragma once
// Plane (2D) and cube textures: the texels of every mip level in one block
// in main memory, in one of the engine's pixel formats, and the operations
// that rewrite that block (decompression, DXT compression, alpha tools, mip
// tools, platform layouts) and write it out (.qet, DDS).
//
// Block layout: level 0, level 1, ... packed without padding; level i is
// max(width >> i, 1) x max(height >> i, 1). A cube holds six such chains,
// faces +X, -X, +Y, -Y, +Z, -Z, each `size` square.
//
// The operations on graphics contexts (upload, removeFrom, createOn,
// setMipmap, destroyOn) belong to the device layer.
#include "qe/Bitmap.h"
#include "qe/PixelFormat.h"
#include "qe/String.h"

namespace Qe {

class BufferedOutputStream;
class GraphicsContext;

// The messages of a texture export: why a texture does not fit a target.
class ExporterMessages {
public:
    String text;
};

class Texture : public Bitmap {
public:
    // How convertTo rewrites a texture for a target device.
    struct ConvertParameters {
        s32 kind = 0;               // 1, 2, 4, 5, 6, 9 have effects
        u8 invertFirstChannel = 0;  // kind 6, RGB888
        u8 compressDxt = 0;         // compress to S3TC first
        u8 useEtc1 = 0;             // the target wants ETC1 (kinds 5 and 6)
        u8 compressPvrtc = 0;       // the target wants PVRTC
        s32 reserved = 0;           // copied, never read
    };

    explicit Texture(u32 target_) : target(target_) {}
    ~Texture() override;

    void freeFromMainMemory() override;

    virtual bool dropBottomMipmaps(ExporterMessages& messages) = 0;
    virtual void dropTopMipmap(int n) = 0;
    virtual void dropTopMipmapIfPossible(int n);
    virtual bool generateMissingMipmaps(ExporterMessages& messages) = 0;
    virtual void tintMipmaps() = 0;
    virtual void convertTo(PixelFormat format) = 0;
    virtual void decompress() = 0;
    virtual void compressToDxt() = 0;
    // Confirms a texture already in the requested format (there is no
    // PVRTC or ETC1 compressor); anything else is a fatal error.
    virtual bool compressWithPvrtexLib(PixelFormat requested, ExporterMessages& messages);
    virtual bool hasAlphaChannel() const;
    virtual bool isAlphaChannelFullyOpaque() const = 0;
    virtual void removeAlphaChannel() = 0;
    virtual bool convertTo(ConvertParameters const& parameters, ExporterMessages& messages) = 0;
    virtual void saveQet(BufferedOutputStream& stream) const = 0;
    virtual void saveDds(BufferedOutputStream& stream) const = 0;

    // Replaces the texel block (the old one is freed through the virtual
    // freeFromMainMemory) and sets the format.
    void replacePixels(unsigned char* block, PixelFormat newFormat);

    u32 target;                         // GL texture target
    s32 mipmapCount = 0;
    PixelFormat format = NoPixelFormat;
    unsigned char* pixels = nullptr;    // owned, through Bitmap::allocate
};

class PlaneTexture : public Texture {
public:
    PlaneTexture() : Texture(0x0DE1) {}    // GL_TEXTURE_2D

    // Stores the sizes and allocates the block (contents undefined).
    // byteSize 0: the sum of the level sizes. Any old block is not freed.
    unsigned char* createPixels(int width, int height, PixelFormat format, int mipmapCount, int byteSize = 0,
                                int unused = 0);
    int pixelsSizeInBytes() const;
    s64 pixelsSizeInBytes64() const;
    // Bytes of level `level` and where it starts in the block.
    int levelSizeInBytes(int level) const;
    int levelOffset(int level) const;
    int levelWidth(int level) const { return (width >> level) > 0 ? width >> level : 1; }
    int levelHeight(int level) const { return (height >> level) > 0 ? height >> level : 1; }

    int sizeInMainMemory() const override;

    // Device side.
    void upload(GraphicsContext& context, bool freeAfter) override;
    void removeFrom(GraphicsContext& context) override;
    void createOn(GraphicsContext& context);
    void setMipmap(GraphicsContext& context, int level, unsigned char* texels);
    void destroyOn(GraphicsContext& context);

    bool dropBottomMipmaps(ExporterMessages& messages) override;
    void dropTopMipmap(int n) override;
    bool generateMissingMipmaps(ExporterMessages& messages) override;
    void tintMipmaps() override;
    void convertTo(PixelFormat format) override;
    void decompress() override;
    void compressToDxt() override;
    bool isAlphaChannelFullyOpaque() const override;
    void removeAlphaChannel() override;
    bool convertTo(ConvertParameters const& parameters, ExporterMessages& messages) override;
    void saveQet(BufferedOutputStream& stream) const override;
    void saveDds(BufferedOutputStream& stream) const override;

    s32 width = 0;
    s32 height = 0;
};

class CubeTexture : public Texture {
public:
    CubeTexture() : Texture(0x8513) {}     // GL_TEXTURE_CUBE_MAP

    // As for the plane texture; the computed size is six faces.
    unsigned char* createPixels(int size, PixelFormat format, int mipmapCount, int byteSize = 0, int unused = 0);
    int pixelsSizeInBytes_face() const;
    int pixelsSizeInBytes_face(int level) const;
    s64 pixelsSizeInBytes_face64() const;

    int sizeInMainMemory() const override;

    // Device side.
    void upload(GraphicsContext& context, bool freeAfter) override;
    void removeFrom(GraphicsContext& context) override;

    bool dropBottomMipmaps(ExporterMessages& messages) override;
    void dropTopMipmap(int n) override;
    bool generateMissingMipmaps(ExporterMessages& messages) override;
    void tintMipmaps() override;
    void convertTo(PixelFormat format) override;
    void decompress() override;
    void compressToDxt() override;
    bool isAlphaChannelFullyOpaque() const override;
    void removeAlphaChannel() override;
    bool convertTo(ConvertParameters const& parameters, ExporterMessages& messages) override;
    void saveQet(BufferedOutputStream& stream) const override;
    void saveDds(BufferedOutputStream& stream) const override;

    s32 size = 0;
};

} // namespace Qe
