#pragma once
// Helpers of the graphics tests: textures built in memory, written to bytes
// with the engine's writers and read back through the loaders.
#include "qe/ArrayOutputStream.h"
#include "qe/BitmapLoader.h"
#include "qe/Stream.h"
#include "qe/Texture.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace GraphicsTest {

using Bytes = std::vector<unsigned char>;

// Little-endian words and bytes appended to a file under construction.
inline void put32(Bytes& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void put16(Bytes& out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
inline void putBytes(Bytes& out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.push_back(static_cast<unsigned char>(b));
}

// Damage the fixed-seed fuzz tests share, drawing from rng in a fixed order
// so that a seed always makes the same files.
// One to four bytes flipped.
inline void flipBytes(std::mt19937& rng, Bytes& file)
{
    for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n && !file.empty(); ++i)
        file[rng() % file.size()] ^= static_cast<unsigned char>(1 + rng() % 255);
}
// Cut short anywhere, down to nothing.
inline void cutShort(std::mt19937& rng, Bytes& file)
{
    file.resize(rng() % (file.size() + 1));
}
// Up to 63 copies of one byte appended.
inline void appendBytes(std::mt19937& rng, Bytes& file)
{
    file.resize(file.size() + rng() % 64, static_cast<unsigned char>(rng()));
}

// A .qet header.
inline Bytes qetPlane(u32 code, u32 width, u32 height, u32 levels)
{
    Bytes out;
    put32(out, 0xCD1A4551u);
    put32(out, 16);
    put32(out, code);
    put32(out, width);
    put32(out, height);
    put32(out, levels);
    return out;
}

template <class Write>
Bytes written(Write write)
{
    Qe::DynamicArray<char> array;
    Qe::ArrayOutputStream<Qe::StaticArrayBase<char>, char> target(array);
    Qe::BufferedOutputStream stream(&target, 4096);
    write(stream);
    stream.flush();
    return Bytes(array.items, array.items + array.count);
}

inline Bytes saveQet(const Qe::Texture& texture)
{
    return written([&](Qe::BufferedOutputStream& s) { texture.saveQet(s); });
}
inline Bytes saveDds(const Qe::Texture& texture)
{
    return written([&](Qe::BufferedOutputStream& s) { texture.saveDds(s); });
}

// Through the loader list, as the engine loads a file.
inline std::unique_ptr<Qe::Texture> load(const Bytes& bytes)
{
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    return std::unique_ptr<Qe::Texture>(Qe::BitmapLoader::sloadTexture(stream, nullptr, nullptr));
}

inline Qe::PlaneTexture* asPlane(const std::unique_ptr<Qe::Texture>& t)
{
    return dynamic_cast<Qe::PlaneTexture*>(t.get());
}
inline Qe::CubeTexture* asCube(const std::unique_ptr<Qe::Texture>& t)
{
    return dynamic_cast<Qe::CubeTexture*>(t.get());
}

inline Bytes texels(const Qe::PlaneTexture& t)
{
    return Bytes(t.pixels, t.pixels + t.pixelsSizeInBytes());
}
inline Bytes texels(const Qe::CubeTexture& t)
{
    return Bytes(t.pixels, t.pixels + 6 * t.pixelsSizeInBytes_face());
}

// A plane texture filled with the given bytes (or a counting pattern).
inline std::unique_ptr<Qe::PlaneTexture> plane(int w, int h, Qe::PixelFormat format, int levels,
                                               const Bytes& data = {})
{
    auto t = std::make_unique<Qe::PlaneTexture>();
    unsigned char* p = t->createPixels(w, h, format, levels);
    const int n = t->pixelsSizeInBytes();
    for (int i = 0; i < n; ++i)
        p[i] = data.empty() ? static_cast<unsigned char>(i * 7 + 3) : data[static_cast<size_t>(i) % data.size()];
    return t;
}

inline std::unique_ptr<Qe::CubeTexture> cube(int size, Qe::PixelFormat format, int levels)
{
    auto t = std::make_unique<Qe::CubeTexture>();
    unsigned char* p = t->createPixels(size, format, levels);
    const int n = 6 * t->pixelsSizeInBytes_face();
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(i * 13 + 1);
    return t;
}

// The folder of checked-in fixtures.
std::string dataPath(const std::string& name);
Bytes readFixture(const std::string& name);

} // namespace GraphicsTest
