// Texture files through the loader list, as the engine loads them: every
// reader (.qet, DDS, TGA) probes the bytes, the first that recognises them
// loads. A texture that loads must have pixels for its size; the .qet reader's
// reload into a held texture takes the same bytes.
#include "FuzzTarget.h"
#include "support/SeedHelpers.h"

#include "qe/ArrayOutputStream.h"
#include "qe/BitmapLoader.h"
#include "qe/Stream.h"
#include "qe/Texture.h"

#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void run(const uint8_t* data, size_t size) {
    if (size > (4u << 20))
        return;
    Qe::MemoryInputStream stream(data, static_cast<int>(size));
    std::unique_ptr<Qe::Texture> texture(Qe::BitmapLoader::sloadTexture(stream, nullptr, nullptr));
    if (auto* plane = dynamic_cast<Qe::PlaneTexture*>(texture.get())) {
        if (plane->pixelsSizeInBytes() > 0 && !plane->pixels)
            QeFuzz::fault("a plane texture without its pixels");
    }
    // A reload reads the same kind of file into a texture the engine holds.
    Qe::MemoryInputStream again(data, static_cast<int>(size));
    Qe::PlaneTexture held;
    if (Qe::bitmapLoader_qe.reloadTexture(again, held) && held.pixelsSizeInBytes() > 0 && !held.pixels)
        QeFuzz::fault("a reloaded texture without its pixels");
}

template <class Write>
QeFuzz::Bytes written(Write write) {
    Qe::DynamicArray<char> array;
    Qe::ArrayOutputStream<Qe::StaticArrayBase<char>, char> target(array);
    Qe::BufferedOutputStream stream(&target, 4096);
    write(stream);
    stream.flush();
    return QeFuzz::Bytes(array.items, array.items + array.count);
}

void seeds(QeFuzz::Seeds& out) {
    for (const char* name : {"dxt1.dds", "dxt5.dds", "rle.tga"}) {
        const std::string bytes = QeFuzz::dataFile((std::string("textures/") + name).c_str());
        if (!bytes.empty())
            out.add(name, QeFuzz::bytesOf(bytes));
    }
    struct Plane {
        const char* name;
        int width, height;
        Qe::PixelFormat format;
        int levels;
    };
    const Plane planes[] = {
        {"rgba8888_8x4_mips", 8, 4, Qe::RGBA8888, 4},
        {"rgb888_3x5", 3, 5, Qe::RGB888, 1},
        {"argb8888_4x4", 4, 4, Qe::ARGB8888, 1},
        {"etc1_8x8", 8, 8, Qe::ETC1, 1},
        {"dxt1_8x8_mips", 8, 8, Qe::DXT1, 4},
        {"dxt5_4x4", 4, 4, Qe::DXT5, 1},
    };
    for (const Plane& p : planes) {
        Qe::PlaneTexture t;
        unsigned char* pixels = t.createPixels(p.width, p.height, p.format, p.levels);
        for (int i = 0; i < t.pixelsSizeInBytes(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 7 + 3);
        out.add(std::string(p.name) + ".qet", written([&](Qe::BufferedOutputStream& s) { t.saveQet(s); }));
        // The DDS writer takes the block-compressed formats only.
        if (p.format == Qe::DXT1 || p.format == Qe::DXT5)
            out.add(std::string(p.name) + ".dds", written([&](Qe::BufferedOutputStream& s) { t.saveDds(s); }));
    }
    // Cube files hold the compressed formats only, and only as .qet.
    for (Qe::PixelFormat format : {Qe::DXT5, Qe::DXT1}) {
        Qe::CubeTexture cube;
        unsigned char* pixels = cube.createPixels(8, format, 3);
        for (int i = 0; i < 6 * cube.pixelsSizeInBytes_face(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 13 + 1);
        const std::string name = format == Qe::DXT1 ? "cube_dxt1_8" : "cube_dxt5_8";
        out.add(name + ".qet", written([&](Qe::BufferedOutputStream& s) { cube.saveQet(s); }));
    }
    for (auto& [name, bytes] : QeFuzz::contentMembers(".qet"))
        out.add("content_" + name, std::move(bytes));
}

} // namespace

QE_FUZZ_TARGET(texture, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
