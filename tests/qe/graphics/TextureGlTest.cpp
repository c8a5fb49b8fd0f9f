// Textures on contexts: the calls on the recording table, and what llvmpipe
// draws from uploaded S3TC textures.
#include "GlTestSupport.h"

#include "support/FatalTrap.h"

#include "qe/BitmapRepository.h"
#include "qe/Dxt.h"
#include "qe/Graphics.h"
#include "qe/Texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeTest::RecordingContext;

// Stands for a device with S3TC and anisotropic filtering but no PVRTC. Tests that need a feature
// to be absent pass another string to the context.
constexpr const char* desktopExtensions =
    "GL_EXT_texture_compression_s3tc GL_EXT_texture_filter_anisotropic GL_OES_mapbuffer";

// A texture the repository numbers, held by the test.
template <class T>
struct Registered {
    // The reference is taken before the repository gets the texture and given back after it is
    // removed, so the texture is referenced for as long as it is registered.
    Registered() {
        texture.addReference();
        Qe::bitmapRepository.add(texture, true);
    }
    // This body runs before the member `texture` is destroyed, so the repository still sees a live
    // object. Tests declare the context first, so that it outlives the texture.
    ~Registered() {
        Qe::bitmapRepository.remove(texture);
        texture.releaseReference();
    }
    // The texture's record in one context, with the GL name and the use count. The index is the
    // one the repository gave, so this is meaningful just while the texture is registered.
    Qe::BitmapManager::Node& node(Qe::GraphicsContext& context) {
        return context.bitmapManager->nodes[texture.repositoryIndex];
    }

    T texture;
};

// The standard fixes the output of mt19937, so a seed gives the same bytes on any platform and a
// failure can be repeated.
void fill(unsigned char* bytes, int count, unsigned seed)
{
    std::mt19937 random(seed);
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(random());
}

// Argument 2 of a glTexParameter call is the value. The result is -1 if there was no such call,
// which equals none of the values the tests expect. `name` must be the exact variant, as the f and
// i forms are recorded apart.
double lastParameter(const Qe::GlRecorder& recorder, const char* name, GLenum target, GLenum parameter)
{
    const Qe::GlCall* call = recorder.findLast(name, target, parameter);
    return call ? (*call)[2] : -1.0;
}

TEST(TextureGl, MinFilterNeedsTheFullChainOfPowersOfTwo)
{
    struct Case {
        int width;
        int height;
        int levels;
        GLenum minFilter;
    };
    // 256 halves down to 1 in 9 levels, so 8 levels stop at 2 and the chain is incomplete. For 256
    // x 64 the longer side sets the length, again 9. Sampling an incomplete chain with a mipmap
    // filter would make the texture unusable in GL.
    const Case cases[] = {
        {256, 256, 9, GL_LINEAR_MIPMAP_LINEAR},
        {256, 256, 8, GL_LINEAR},
        {256, 64, 9, GL_LINEAR_MIPMAP_LINEAR},
        {256, 256, 1, GL_LINEAR},
    };
    for (const Case& c : cases) {
        RecordingContext r(desktopExtensions);
        Registered<Qe::PlaneTexture> t;
        t.texture.createPixels(c.width, c.height, Qe::RGBA8888, c.levels);
        // upload() hands these bytes to the recorder, so they must have defined values.
        std::memset(t.texture.pixels, 0, static_cast<size_t>(t.texture.pixelsSizeInBytes()));
        t.texture.upload(*r.context, false);
        EXPECT_EQ(lastParameter(r.recorder, "glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.minFilter)
            << c.width << "x" << c.height << " " << c.levels;
        EXPECT_EQ(lastParameter(r.recorder, "glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(r.recorder.countOf("glTexImage2D"), c.levels);
        EXPECT_EQ(lastParameter(r.recorder, "glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT), 2);
        // For power-of-two sizes upload() leaves the wrap mode alone; the next test has the sizes
        // that need clamping.
        EXPECT_EQ(r.recorder.findLast("glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), nullptr);
        t.texture.removeFrom(*r.context);
    }
}

TEST(TextureGl, OddSizesClampAndUploadPackedRows)
{
    struct Case {
        int width;
        int height;
    };
    // 301 x 3 has rows of 903 bytes: GL would read padded rows unless told not to.
    const Case cases[] = {{300, 200}, {301, 3}};
    for (const Case& c : cases) {
        // Without an anisotropic filter the parameter is not set.
        RecordingContext r("GL_EXT_texture_compression_s3tc");
        Registered<Qe::PlaneTexture> t;
        t.texture.createPixels(c.width, c.height, Qe::RGB888, 1);
        fill(t.texture.pixels, t.texture.pixelsSizeInBytes(), 1);
        t.texture.upload(*r.context, false);
        EXPECT_EQ(lastParameter(r.recorder, "glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(lastParameter(r.recorder, "glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(lastParameter(r.recorder, "glTexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(r.recorder.findLast("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT), nullptr);
        // With GL's default alignment of 4, a row of 903 bytes would be taken as 904, and the
        // image would slant and read past its end.
        EXPECT_EQ(r.recorder.unpackAlignment, 1);
        const Qe::GlCall* image = r.recorder.findLast("glTexImage2D");
        ASSERT_NE(image, nullptr);
        // Arguments 1 to 4 of glTexImage2D are level, internal format, width and height.
        EXPECT_EQ((*image)[1], 0);
        EXPECT_EQ((*image)[2], GL_RGB);
        EXPECT_EQ((*image)[3], c.width);
        EXPECT_EQ((*image)[4], c.height);
        t.texture.removeFrom(*r.context);
    }
}

TEST(TextureGl, LevelsAboveTheMaximumSizeAreSkipped)
{
    RecordingContext r(desktopExtensions);
    // Has to be set before the upload, which leaves out the levels larger than this.
    r.recorder.maxTextureSize = 2048;
    Registered<Qe::PlaneTexture> chain;
    chain.texture.createPixels(4096, 4096, Qe::DXT1, 13);
    std::memset(chain.texture.pixels, 0, static_cast<size_t>(chain.texture.pixelsSizeInBytes()));
    chain.texture.upload(*r.context, true);
    const auto calls = r.recorder.callsTo("glCompressedTexImage2D");
    // Of the 13 levels from 4096 to 1 the first is left out. The rest are renumbered from 0, as GL
    // needs a base level, so the 1 x 1 level becomes number 11.
    ASSERT_EQ(calls.count, 12);
    EXPECT_EQ(calls[0][1], 0);      // GL level 0
    EXPECT_EQ(calls[0][3], 2048);   // is the 2048 level
    // DXT1 stores a 4 x 4 block in 8 bytes, and 2048 / 4 = 512 blocks a side.
    EXPECT_EQ(calls[0][6], 512 * 512 * 8);
    EXPECT_EQ(calls[11][3], 1);
    EXPECT_EQ(chain.texture.pixels, nullptr);  // freed after
    chain.texture.removeFrom(*r.context);

    // Without this the count below would include the calls of the first texture.
    r.recorder.clear();
    Registered<Qe::PlaneTexture> single;
    // The single level is over the limit, so no image is handed to GL, yet the texture gets a name
    // and has to be removed like the others.
    single.texture.createPixels(4096, 4096, Qe::DXT1, 1);
    single.texture.upload(*r.context, false);
    EXPECT_EQ(r.recorder.countOf("glCompressedTexImage2D"), 0);
    EXPECT_NE(single.node(*r.context).name, 0u);  // a texture without images
    single.texture.removeFrom(*r.context);
}

TEST(TextureGl, UploadsAreCountedPerContext)
{
    RecordingContext r(desktopExtensions);
    Registered<Qe::PlaneTexture> t;
    t.texture.createPixels(4, 4, Qe::RGBA8888, 1);
    fill(t.texture.pixels, 64, 2);
    t.texture.upload(*r.context, false);
    // The second upload to the same context adds a use and makes no new texture or image.
    // `contextCount` counts contexts, not uploads, so it stays 1.
    t.texture.upload(*r.context, false);
    EXPECT_EQ(r.recorder.countOf("glGenTextures"), 1);
    EXPECT_EQ(r.recorder.countOf("glTexImage2D"), 1);
    EXPECT_EQ(t.texture.contextCount, 1);
    // Kept here because the last removal sets the node's name to 0, and the deletion is then
    // looked up by this value.
    const GLuint name = t.node(*r.context).name;
    EXPECT_NE(name, 0u);

    // Two uploads need two removals: the first just lowers the use count, the second deletes the
    // GL texture and takes the context off `contextCount`.
    t.texture.removeFrom(*r.context);
    EXPECT_EQ(t.node(*r.context).name, name);
    EXPECT_EQ(r.recorder.countOf("glDeleteTextures"), 0);
    t.texture.removeFrom(*r.context);
    EXPECT_EQ(t.node(*r.context).name, 0u);
    EXPECT_NE(r.recorder.findLast("glDeleteTextures", 1, name), nullptr);
    EXPECT_EQ(t.texture.contextCount, 0);

    // One removal too many changes nothing.
    t.texture.removeFrom(*r.context);
    EXPECT_EQ(t.node(*r.context).useCount, 0);
    EXPECT_EQ(t.texture.contextCount, 0);
    EXPECT_EQ(r.recorder.countOf("glDeleteTextures"), 1);
}

TEST(TextureGl, CreateOnThenSetMipmap)
{
    RecordingContext r(desktopExtensions);
    Registered<Qe::PlaneTexture> t;
    // The size, level count and format are set by hand because createOn() makes the GL texture
    // without pixels in main memory.
    t.texture.width = 512;
    t.texture.height = 128;
    t.texture.mipmapCount = 1;
    // createOn() accepts this format although a plain upload() refuses it, as the test after this
    // one shows.
    t.texture.format = Qe::RGBA4444;
    t.texture.createOn(*r.context);
    EXPECT_EQ(t.node(*r.context).useCount, 1);
    EXPECT_EQ(t.texture.contextCount, 1);
    const Qe::GlCall* created = r.recorder.findLast("glTexImage2D");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ((*created)[7], GL_UNSIGNED_SHORT_4_4_4_4);
    EXPECT_EQ(lastParameter(r.recorder, "glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);

    // Two bytes per texel in a 4444 format.
    std::vector<unsigned char> texels(512 * 128 * 2, 0x5A);
    // setMipmap() writes into the image that createOn() made, so it goes through glTexSubImage2D
    // and the number of glTexImage2D calls stays at 1. Arguments 4 and 5 there are width and
    // height, after the two offsets.
    t.texture.setMipmap(*r.context, 0, texels.data());
    const Qe::GlCall* replaced = r.recorder.findLast("glTexSubImage2D");
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ((*replaced)[4], 512);
    EXPECT_EQ((*replaced)[5], 128);
    EXPECT_EQ(r.recorder.countOf("glTexImage2D"), 1);

    t.texture.destroyOn(*r.context);
    EXPECT_EQ(t.node(*r.context).useCount, 0);
    EXPECT_EQ(t.texture.contextCount, 0);

    Registered<Qe::PlaneTexture> dxt;
    dxt.texture.width = dxt.texture.height = 8;
    dxt.texture.mipmapCount = 1;
    dxt.texture.format = Qe::DXT1;
    // An S3TC format cannot be created empty this way, and the attempt is fatal, unlike a refused
    // upload().
    EXPECT_FATAL(dxt.texture.createOn(*r.context));
}

TEST(TextureGl, FormatsWithoutAnUploadAreRefusedNotFatal)
{
    struct Case {
        const char* extensions;
        Qe::PixelFormat format;
    };
    const Case cases[] = {
        {desktopExtensions, Qe::RGBA4444},         // no GL mapping for a plain upload
        {desktopExtensions, Qe::ETC1},
        {desktopExtensions, Qe::PVRTC_RGBA_4BPP},  // the device has no PVRTC
        {"", Qe::DXT5},                            // nor S3TC
    };
    for (const Case& c : cases) {
        RecordingContext r(c.extensions);
        Registered<Qe::PlaneTexture> t;
        t.texture.createPixels(16, 16, c.format, 1);
        fill(t.texture.pixels, t.texture.pixelsSizeInBytes(), 3);
        t.texture.upload(*r.context, false);
        // Both calls are counted together, since a refused format must reach GL neither as a plain
        // nor as a compressed image.
        EXPECT_EQ(r.recorder.countOf("glTexImage2D") + r.recorder.countOf("glCompressedTexImage2D"), 0)
            << c.format;
        // The use is counted even though nothing was uploaded, so callers can pair upload() and
        // removeFrom() without asking whether it worked.
        EXPECT_EQ(t.node(*r.context).useCount, 1);  // still paired with its removal
        t.texture.removeFrom(*r.context);
        EXPECT_EQ(t.node(*r.context).name, 0u);
    }
}

TEST(TextureGl, ShortPvrtcLevelsArePaddedNotOverread)
{
    RecordingContext r("GL_IMG_texture_compression_pvrtc");
    struct Case {
        Qe::PixelFormat format;
        int width;
        int height;
        int stored;
        int handed;
    };
    // `stored` is the plain bit count: 8 x 8 texels at 2 bits are 16 bytes. `handed` is the image
    // size given to GL, 32 for that case, so the missing bytes must come from a padded copy and
    // not from beyond the pixels. In the last case both are 32 and nothing is padded.
    const Case cases[] = {
        {Qe::PVRTC_RGB_4BPP, 2, 32, 32, 64},
        {Qe::PVRTC_RGBA_2BPP, 8, 8, 16, 32},
        {Qe::PVRTC_RGBA_4BPP, 8, 8, 32, 32},
    };
    for (const Case& c : cases) {
        // The context is shared by the cases, so an earlier case's call could otherwise be found
        // when this one made none.
        r.recorder.clear();
        Registered<Qe::PlaneTexture> t;
        t.texture.createPixels(c.width, c.height, c.format, 1);
        ASSERT_EQ(t.texture.pixelsSizeInBytes(), c.stored);
        fill(t.texture.pixels, c.stored, 4);
        t.texture.upload(*r.context, false);  // the recorder reads what GL would
        const Qe::GlCall* call = r.recorder.findLast("glCompressedTexImage2D");
        ASSERT_NE(call, nullptr);
        EXPECT_EQ((*call)[6], c.handed);
        t.texture.removeFrom(*r.context);
    }
}

TEST(TextureGl, CubeFacesUploadLevelByLevel)
{
    struct Case {
        Qe::PixelFormat format;
        int size;
        int levels;
        const char* call;
        GLenum minFilter;
    };
    // 64 has 7 levels down to 1 and 4 has 3, so these chains are complete and get the mipmap
    // filter. 8 with 2 levels stops at 4 and gets the linear one.
    const Case cases[] = {
        {Qe::DXT5, 64, 7, "glCompressedTexImage2D", GL_LINEAR_MIPMAP_LINEAR},
        {Qe::RGBA8888, 4, 3, "glTexImage2D", GL_LINEAR_MIPMAP_LINEAR},
        {Qe::RGB888, 3, 1, "glTexImage2D", GL_LINEAR},
        {Qe::L8A8, 8, 2, "glTexImage2D", GL_LINEAR},
    };
    for (const Case& c : cases) {
        RecordingContext r(desktopExtensions);
        Registered<Qe::CubeTexture> t;
        t.texture.createPixels(c.size, c.format, c.levels);
        fill(t.texture.pixels, t.texture.sizeInMainMemory(), 5);
        t.texture.upload(*r.context, false);
        const auto calls = r.recorder.callsTo(c.call);
        // A face's levels come together before the next face, so call number `levels` is level 0
        // of the second face and the last call is the smallest level of the sixth.
        ASSERT_EQ(calls.count, 6 * c.levels) << c.format;
        EXPECT_EQ(calls[0][0], GL_TEXTURE_CUBE_MAP_POSITIVE_X);
        EXPECT_EQ(calls[c.levels][0], GL_TEXTURE_CUBE_MAP_NEGATIVE_X);
        EXPECT_EQ(calls[6 * c.levels - 1][0], GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
        EXPECT_EQ(calls[6 * c.levels - 1][1], c.levels - 1);
        EXPECT_EQ(lastParameter(r.recorder, "glTexParameterf", GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER),
                  c.minFilter);
        if (c.format == Qe::DXT5) {
            // 64 x 64 in DXT5 is 16 * 16 blocks of 16 bytes. Call 6 is the 1 x 1 level, which
            // still takes a whole block.
            EXPECT_EQ(calls[0][6], 4096);
            EXPECT_EQ(calls[6][6], 16);
        }
        t.texture.removeFrom(*r.context);
    }

    RecordingContext r(desktopExtensions);
    Registered<Qe::CubeTexture> l8;
    l8.texture.createPixels(8, Qe::L8, 1);
    l8.texture.upload(*r.context, false);
    EXPECT_EQ(r.recorder.countOf("glTexImage2D"), 0);
    // Removed even though no image was uploaded, because a refused upload is counted as a use too.
    l8.texture.removeFrom(*r.context);
}

// ---- on llvmpipe --------------------------------------------------------------

// Draws `texture` over a viewport of its size and compares each pixel with
// the decoded texels (`channels` of them per texel: 3 for DXT1, 4 else).
void expectDrawnAsDecoded(Qe::GraphicsContext& context, Registered<Qe::PlaneTexture>& t, const char* name)
{
    const int w = t.texture.width;
    const int h = t.texture.height;
    // A copy, so that the engine's decoder gives the expected texels while the compressed original
    // goes to GL. It stays in main memory and needs no registration.
    Qe::PlaneTexture decoded;
    decoded.createPixels(w, h, t.texture.format, 1);
    std::memcpy(decoded.pixels, t.texture.pixels, static_cast<size_t>(t.texture.pixelsSizeInBytes()));
    decoded.decompress();
    // Read after decompress(), which changes the format to the one it decoded to.
    const int channels = decoded.format == Qe::RGB888 ? 3 : 4;

    t.texture.upload(context, false);
    // The parameters below apply to the texture that is bound, and they replace the linear filters
    // and the anisotropy that upload() set.
    Qe::gl.bindTexture(GL_TEXTURE_2D, t.node(context).name);
    // Texel for pixel: no filtering between them.
    Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1);
    context.setBackFrameBuffer();
    Qe::gl.viewport(0, 0, w, h);
    // A colour unlike the usual black, so that parts the quad does not cover stand out in the
    // saved frame.
    Qe::gl.clearColor(1.0f, 0.0f, 1.0f, 1.0f);
    Qe::gl.clear(GL_COLOR_BUFFER_BIT);
    QeTest::drawTexturedQuad();
    const auto pixels = QeTest::readPixels(0, 0, w, h);

    // The largest difference of any channel. Two steps are allowed, as decoders may round the
    // interpolated colours differently. The frame is saved just on failure, because the message
    // after the check is not evaluated otherwise.
    int worst = 0;
    for (int i = 0; i < w * h; ++i)
        for (int k = 0; k < channels; ++k)
            worst = std::max(worst, std::abs(pixels[4 * i + k] - decoded.pixels[channels * i + k]));
    EXPECT_LE(worst, 2) << name << ": frame saved as " << QeTest::saveFailedFrame(name, pixels, w, h);
    t.texture.removeFrom(context);
}

TEST(TextureGlDraw, S3tcTexturesDrawAsTheyDecode)
{
    QeTest::HeadlessContext headless(64, 64);
    ASSERT_NE(headless.context, nullptr);
    // Without S3TC the uploads would be refused, and the comparison would fail for a reason that
    // has nothing to do with decoding.
    ASSERT_TRUE(headless.context->hasS3tc);
    struct Case {
        Qe::PixelFormat format;
        const char* name;
    };
    const Case cases[] = {{Qe::DXT1, "dxt1"}, {Qe::DXT3, "dxt3"}, {Qe::DXT5, "dxt5"}};
    for (const Case& c : cases) {
        Registered<Qe::PlaneTexture> t;
        t.texture.createPixels(16, 16, c.format, 1);
        fill(t.texture.pixels, t.texture.pixelsSizeInBytes(), 6);
        // In DXT3 and DXT5 a block has 16 bytes with the colours in the second half, and the
        // four-colour mode holds whatever the order of c0 and c1. DXT1 is left out: its blocks
        // have 8 bytes, so these offsets would run past its 128 bytes, and there the order selects
        // the mode.
        if (c.format != Qe::DXT1) {
            // Colour halves with c0 <= c1 in both orders, among the random ones.
            for (int block = 0; block < 16; block += 2) {
                unsigned char* colour = t.texture.pixels + 16 * block + 8;
                // Bytes 0 and 1 are c0, bytes 2 and 3 are c1. Of the 16 blocks every second one is
                // swapped, and blocks 0, 4, 8 and 12 then get equal colours.
                std::swap(colour[0], colour[2]);
                std::swap(colour[1], colour[3]);
                if (block % 4 == 0)
                    std::memcpy(colour + 2, colour, 2);  // c0 == c1
            }
        }
        expectDrawnAsDecoded(*headless.context, t, c.name);
    }
}

TEST(TextureGlDraw, TexturedQuadReadsBack)
{
    QeTest::HeadlessContext headless(8, 8);
    ASSERT_NE(headless.context, nullptr);
    Qe::Graphics graphics(*headless.context);
    graphics.lock();
    Registered<Qe::PlaneTexture> t;
    t.texture.createPixels(3, 2, Qe::RGB888, 1);  // rows of 9 bytes: packed rows matter
    const unsigned char texels[18] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    std::memcpy(t.texture.pixels, texels, sizeof texels);
    t.texture.upload(*headless.context, false);
    // Binds the texture, so the filter calls below reach it. They must follow upload(), which sets
    // its own filters.
    graphics.setTexture(&t.texture);
    Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Qe::gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1);
    // Counted from the top, the viewport covers rows 0 and 1 of 8; GL counts from the bottom,
    // where these are rows 6 and 7, so the read below starts at 8 - 2 = 6.
    graphics.setViewport(0, 0, 3, 2);
    graphics.setClearColor(Qe::ColorRgba4u8::fromU32(0xFF000000u));
    graphics.clear(1);
    QeTest::drawTexturedQuad();
    // The viewport is measured from the top: these rows are the lowest two of 8.
    const auto pixels = QeTest::readPixels(0, 6, 3, 2);
    bool same = true;
    // Read pixels have 4 bytes and the texels 3, hence the two strides; alpha is not compared. The
    // match is exact, as uncompressed texels need no decoding.
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            same &= pixels[4 * i + k] == texels[3 * i + k];
    EXPECT_TRUE(same) << "frame saved as " << QeTest::saveFailedFrame("textured-quad", pixels, 3, 2);
    // Unset before the removal deletes the GL texture, so that `graphics` does not go on using it.
    graphics.setTexture(nullptr);
    t.texture.removeFrom(*headless.context);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
