// Textures on graphics contexts: the GL texture objects of plane and cube
// textures, one per context, named in the context's bitmap manager.
#include "qe/BitmapRepository.h"
#include "qe/Fatal.h"
#include "qe/Gl.h"
#include "qe/GraphicsContext.h"
#include "qe/Log.h"
#include "qe/Texture.h"

#include <cstring>

namespace Qe {

// Puts plane and cube textures on a GL context and takes them off again. Each context keeps a node
// for the texture with its GL name and use count, while contextCount in the texture counts
// contexts. The first upload creates the GL object and sends the levels, further ones only raise
// the use count, and removeFrom deletes the object when the count falls to zero. For textures
// filled later, createOn reserves the levels and setMipmap supplies texels. The context is made
// current before GL calls that create, fill or delete an object.
extern Log log_gl;

namespace {

// The index comes from the texture and the array from the context, so the same texture has a
// separate name and use count on each context.
BitmapManager::Node& nodeOf(GraphicsContext& context, const Texture& texture)
{
    DynamicArray<BitmapManager::Node>& nodes = context.bitmapManager->nodes;
    if (texture.repositoryIndex < 0 || texture.repositoryIndex >= nodes.count)
        fatal("texture: not in the bitmap repository of this context");
    return nodes[texture.repositoryIndex];
}

// One use fewer on the context; the last frees the GL texture.
void removeTexture(GraphicsContext& context, Texture& texture)
{
    BitmapManager::Node& node = nodeOf(context, texture);
    // A removal without a matching use does nothing, so the count cannot go negative and no name
    // is deleted twice.
    if (node.useCount <= 0)
        return;
    if (--node.useCount == 0) {
        --texture.contextCount;
        // GL deletes names in the current context; with another one current, the call would hit
        // the wrong object or none.
        context.makeCurrent();
        gl.deleteTextures(1, &node.name);
        node.name = 0;
    }
}

// How the levels of a pixel format go to GL.
struct GlImageFormat {
    // Decides in sendImage between compressedTexImage2D and texImage2D.
    bool compressed = false;
    GLenum internalFormat = 0;
    // Only uncompressed levels use format and type; for compressed ones format stays 0.
    GLenum format = 0;
    GLenum type = GL_UNSIGNED_BYTE;
    int pvrtcBitsPerTexel = 0;  // 2 or 4 for PVRTC, else 0
};

// False, with the reason logged, for a format without a GL mapping or one
// the device lacks: the texture then gets no images.
bool glImageFormatOf(const Texture& texture, const GraphicsContext& context, GlImageFormat& out)
{
    const PixelFormat format = texture.format;
    bool s3tc = false;
    switch (static_cast<s32>(format)) {
    // The uncompressed cases return at once. Those that break are marked compressed below and
    // checked against what the device supports.
    case L8A8:
        out.internalFormat = out.format = GL_LUMINANCE_ALPHA;
        return true;
    case RGB888:
        out.internalFormat = out.format = GL_RGB;
        return true;
    case RGBX8888:
    case 31:
    case RGBA8888:
        out.internalFormat = out.format = GL_RGBA;
        return true;
    case DXT1:
        // The RGBA variant keeps the transparent texels that DXT1 blocks in three-colour mode can
        // contain.
        out.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        s3tc = true;
        break;
    // DXT2 has the block layout of DXT3 and differs only in that its colours are premultiplied by
    // alpha, so both share a GL format. The same holds for DXT4 and DXT5.
    case DXT2:
    case DXT3:
        out.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        s3tc = true;
        break;
    case DXT4:
    case DXT5:
        out.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        s3tc = true;
        break;
    case PVRTC_RGB_2BPP:
        out.internalFormat = GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
        out.pvrtcBitsPerTexel = 2;
        break;
    case PVRTC_RGBA_2BPP:
        out.internalFormat = GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
        out.pvrtcBitsPerTexel = 2;
        break;
    case PVRTC_RGB_4BPP:
        out.internalFormat = GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
        out.pvrtcBitsPerTexel = 4;
        break;
    case PVRTC_RGBA_4BPP:
        out.internalFormat = GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
        out.pvrtcBitsPerTexel = 4;
        break;
    default:
        log_gl.write(WARNING, "texture %n: format %n cannot be uploaded", texture.name, static_cast<s32>(format));
        return false;
    }
    out.compressed = true;
    if (s3tc && !context.hasS3tc) {
        log_gl.write(WARNING, "texture %n: the device has no S3TC for format %n", texture.name,
                     static_cast<s32>(format));
        return false;
    }
    if (out.pvrtcBitsPerTexel && !context.hasPvrtc) {
        log_gl.write(WARNING, "texture %n: the device has no PVRTC for format %n", texture.name,
                     static_cast<s32>(format));
        return false;
    }
    return true;
}

// Bytes GL reads for a compressed level of w x h texels.
s64 compressedImageSize(const GlImageFormat& f, PixelFormat format, int w, int h)
{
    // Counts 4 x 4 blocks, at least one in each direction, so a 2 x 2 level still has one block.
    const s64 blocks = s64(w / 4 > 0 ? w / 4 : 1) * (h / 4 > 0 ? h / 4 : 1);
    // PVRTC levels have a minimum of 32 bytes. At 2 bits a 4 x 4 area takes 4 bytes, so 8 x 8
    // gives 16 and is raised to 32, while 16 x 16 gives 64.
    if (f.pvrtcBitsPerTexel == 2)
        return blocks * 4 > 32 ? blocks * 4 : 32;
    if (f.pvrtcBitsPerTexel == 4)
        return blocks * 8 > 32 ? blocks * 8 : 32;
    return blocks * (format == DXT1 ? 8 : 16);
}

// Sends one level of `stored` bytes; never lets GL read past them (a level
// GL reads more of is copied into a zero-padded block first).
void sendImage(GLenum target, int level, const GlImageFormat& f, PixelFormat format, int w, int h,
               const unsigned char* data, s64 stored)
{
    // The stored size is not consulted here: GL works out what it reads from w, h and the unpack
    // alignment, which is why the upload methods set that to 1 first.
    if (!f.compressed) {
        gl.texImage2D(target, level, static_cast<GLint>(f.internalFormat), w, h, 0, f.format, f.type, data);
        return;
    }
    const s64 size = compressedImageSize(f, format, w, h);
    // A 4 x 4 level of 4-bit PVRTC has 8 bytes of blocks, but GL reads 32. If only 8 are stored,
    // the copy below adds 24 zero bytes.
    if (size <= stored) {
        gl.compressedTexImage2D(target, level, f.internalFormat, w, h, 0, static_cast<GLsizei>(size), data);
        return;
    }
    DynamicArray<unsigned char> padded;
    padded.resize_tight(static_cast<int>(size));
    std::memset(padded.items, 0, static_cast<size_t>(size));
    std::memcpy(padded.items, data, static_cast<size_t>(stored));
    // GL has copied the data when this call returns, so the padded block may go at the end of the
    // function.
    gl.compressedTexImage2D(target, level, f.internalFormat, w, h, 0, static_cast<GLsizei>(size), padded.items);
}

void setUploadFilters(GLenum target, bool mipmapped, const GraphicsContext& context)
{
    // A mipmap filter on an incomplete chain makes GL treat the texture as incomplete, so callers
    // pass true only when every level down to the smallest is there.
    gl.texParameterf(target, GL_TEXTURE_MIN_FILTER,
                     static_cast<GLfloat>(mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR));
    gl.texParameterf(target, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));
    (void)context;
}

void setAnisotropy(GLenum target, const GraphicsContext& context)
{
    // The parameter belongs to an extension; on a device without it the call would raise a GL
    // error.
    if (context.hasAnisotropicFiltering)
        gl.texParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 2);
}

} // namespace

// ---- plane ------------------------------------------------------------------

void PlaneTexture::upload(GraphicsContext& context, bool freeAfter)
{
    BitmapManager::Node& node = nodeOf(context, *this);
    // Images are sent only for the first use on this context. Changing the texels later does not
    // reach GL through another upload while the count is above zero.
    if (node.useCount == 0) {
        ++contextCount;
        context.makeCurrent();
        gl.genTextures(1, &node.name);
        gl.bindTexture(GL_TEXTURE_2D, node.name);
        const bool powersOfTwo = isPowerOfTwo(width) && isPowerOfTwo(height);
        setUploadFilters(GL_TEXTURE_2D,
                         mipmapCount >= 2 && powersOfTwo && mipmapCount >= fullMipmapChainLength(width, height),
                         context);
        // Basic OpenGL ES 2 samples textures with other sizes only when they are clamped to the
        // edge and not mipmapped.
        if (!powersOfTwo) {
            gl.texParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_CLAMP_TO_EDGE));
            gl.texParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_CLAMP_TO_EDGE));
        }
        setAnisotropy(GL_TEXTURE_2D, context);

        GlImageFormat f;
        // Without a usable format or texels the GL object still exists, without images, and is
        // counted as usual, so a later removeFrom stays balanced.
        if (glImageFormatOf(*this, context, f) && pixels) {
            GLint maxSize = 0;
            gl.getIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
            // Levels larger than the device takes are passed over.
            int skip = 0;
            // With a limit of 2048, an 8192 x 4096 texture passes over levels 0 and 1 and starts
            // at 2048 x 1024, so skip is 2.
            while (skip < mipmapCount && (levelWidth(skip) > maxSize || levelHeight(skip) > maxSize))
                ++skip;
            if (skip >= mipmapCount) {
                log_gl.write(WARNING, "texture %n: even its smallest level is larger than %n texels", name,
                             maxSize);
            } else {
                // Rows are packed: without this GL reads rows padded to four bytes.
                if (!f.compressed)
                    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
                s64 offset = 0;
                for (int j = 0; j < mipmapCount; ++j) {
                    const s64 stored = Qe::levelSizeInBytes(format, width, height, j, false);
                    // GL numbers its levels from the largest one sent, hence j - skip. Levels
                    // passed over still advance offset, or the next ones would be read from the
                    // wrong place.
                    if (j >= skip)
                        sendImage(GL_TEXTURE_2D, j - skip, f, format, levelWidth(j), levelHeight(j),
                                  pixels + offset, stored);
                    offset += stored;
                }
            }
        }
    }
    ++node.useCount;
    // Set freeAfter only when no other context still needs the texels: a first upload there would
    // find pixels null and send no images.
    if (freeAfter)
        freeFromMainMemory();
}

void PlaneTexture::removeFrom(GraphicsContext& context)
{
    removeTexture(context, *this);
}

void PlaneTexture::createOn(GraphicsContext& context)
{
    BitmapManager::Node& node = nodeOf(context, *this);
    // The count is set, not raised, so the node must not be in use; a second call would overwrite
    // the GL name it holds.
    node.useCount = 1;
    ++contextCount;
    context.makeCurrent();
    gl.genTextures(1, &node.name);
    gl.bindTexture(GL_TEXTURE_2D, node.name);
    // The null data pointers reserve storage with undefined contents, which stays so until
    // something such as setMipmap fills it.
    for (int i = 0; i < mipmapCount; ++i) {
        const int w = levelWidth(i);
        const int h = levelHeight(i);
        switch (format) {
        case L8:
            gl.texImage2D(GL_TEXTURE_2D, i, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
            break;
        case RGBA4444:
        case RGBA8888:
            gl.texImage2D(GL_TEXTURE_2D, i, GL_RGBA, w, h, 0, GL_RGBA,
                          format == RGBA4444 ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_BYTE, nullptr);
            // The default GL minifying filter needs a full mipmap chain; a linear one lets a
            // texture with a single level be sampled.
            gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            break;
        default:
            fatal("PlaneTexture::createOn: format not supported");
        }
    }
}

void PlaneTexture::setMipmap(GraphicsContext& context, int level, unsigned char* texels)
{
    BitmapManager::Node& node = nodeOf(context, *this);
    context.makeCurrent();
    // Relies on a name already generated for this node, as createOn does.
    gl.bindTexture(GL_TEXTURE_2D, node.name);
    const int w = levelWidth(level);
    const int h = levelHeight(level);
    if (format != RGBA8888 && format != RGBA4444)
        fatal("PlaneTexture::setMipmap: format not supported");
    // A level one texel wide has rows of 2 bytes in RGBA4444; with the default alignment of 4, GL
    // would skip 2 bytes after each row.
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // RGBA8888 defines the level anew, whereas RGBA4444 writes into existing storage and so needs
    // the level reserved by createOn.
    if (format == RGBA8888)
        gl.texImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    else
        gl.texSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, texels);
}

void PlaneTexture::destroyOn(GraphicsContext& context)
{
    BitmapManager::Node& node = nodeOf(context, *this);
    node.useCount = 0;
    --contextCount;
}

// ---- cube -------------------------------------------------------------------

void CubeTexture::upload(GraphicsContext& context, bool freeAfter)
{
    BitmapManager::Node& node = nodeOf(context, *this);
    // Follows the same counting as the plane version: the object is made for the first use and
    // shared by later ones.
    if (node.useCount == 0) {
        ++contextCount;
        context.makeCurrent();
        gl.genTextures(1, &node.name);
        gl.bindTexture(GL_TEXTURE_CUBE_MAP, node.name);
        setUploadFilters(GL_TEXTURE_CUBE_MAP,
                         mipmapCount >= 2 && isPowerOfTwo(size) && mipmapCount >= fullMipmapChainLength(size, size),
                         context);
        setAnisotropy(GL_TEXTURE_CUBE_MAP, context);

        GlImageFormat f;
        // No level is passed over for its size here, so j is also the GL level.
        if (glImageFormatOf(*this, context, f) && pixels) {
            if (!f.compressed)
                gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
            const s64 faceBytes = levelsSizeInBytes(format, size, size, mipmapCount, true);
            for (int i = 0; i < 6; ++i) {
                // Each face advances by what it stores, whatever GL was handed.
                s64 offset = i * faceBytes;
                for (int j = 0; j < mipmapCount; ++j) {
                    const int edge = (size >> j) > 0 ? size >> j : 1;
                    const s64 stored = Qe::levelSizeInBytes(format, size, size, j, true);
                    // The six GL face targets are consecutive numbers, so the faces must be stored
                    // in GL order: +X, -X, +Y, -Y, +Z, -Z.
                    sendImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, j, f, format, edge, edge, pixels + offset, stored);
                    offset += stored;
                }
            }
        }
    }
    ++node.useCount;
    // Drops the texels of all six faces; sizeInMainMemory reports 0 from then on.
    if (freeAfter)
        freeFromMainMemory();
}

void CubeTexture::removeFrom(GraphicsContext& context)
{
    removeTexture(context, *this);
}

} // namespace Qe
