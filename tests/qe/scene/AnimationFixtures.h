/*
 * Turns animation descriptions and raw bytes into live channels and captures what those channels
 * send out, so that tests can compare plain float lists. A description goes through the writer
 * into bytes, the registry's factory reads it back, and the resulting channel drives a recorder
 * that appends one entry per call. Type information is refreshed before a channel is created, so a
 * test needs no set-up of its own. The byte helpers serve tests that feed the factory directly,
 * without the writer.
 */
#pragma once
// Shared pieces of the animation tests: a target that records what the
// channels write, and channels built from writer descriptions.
#include "qe/Animation.h"
#include "qe/AnimationChannel.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qeanim/QeaWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimTest {

// Records every value a channel sends, with its value index.
class Recorder : public Qe::Animatable {
public:
    enum Kind { Bool, Float, Point, Rotation, Scale, Matrix, Matrix3x3, Matrix3x4 };
    struct Write {
        Kind kind;
        int index;
        std::vector<float> v;
    };

    u32 animatableCategory() const override { return Qe::AnimatableCategory_Space; }
    Qe::IString animatableName() const override { return Qe::IString(); }
    void animatableSet(int i, bool v) override { writes.push_back({Bool, i, {v ? 1.0f : 0.0f}}); }
    void animatableSet(int i, float v) override { writes.push_back({Float, i, {v}}); }
    void animatableSet(int i, Qe::Point3_float const& p) override { writes.push_back({Point, i, {p.x, p.y, p.z}}); }
    void animatableSet(int i, Qe::Quaternion_float const& q) override
    {
        writes.push_back({Rotation, i, {q.x, q.y, q.z, q.w}});
    }
    void animatableSet(int i, Qe::Scale3_float const& s) override { writes.push_back({Scale, i, {s.x, s.y, s.z}}); }
    void animatableSet(int i, Qe::Matrix_float const& m) override
    {
        writes.push_back({Matrix, i, std::vector<float>(m.m, m.m + 16)});
    }
    void animatableSet_3x3(int i, Qe::Matrix_float const& m) override
    {
        // All 16 floats are kept for the 3x3 form too, so its indices match those of a full
        // matrix.
        writes.push_back({Matrix3x3, i, std::vector<float>(m.m, m.m + 16)});
    }
    void animatableSet_3x4(int i, float const* m) override { writes.push_back({Matrix3x4, i, std::vector<float>(m, m + 12)}); }

    // Needs at least one earlier write, because back() on an empty vector is undefined.
    Write const& last() const { return writes.back(); }
    float lastFloat() const { return writes.back().v[0]; }

    std::vector<Write> writes;
};

inline void linkTypes()
{
    Qe::TypeInfo::update();
}

// The channel of a writer description, read back through the registry.
inline Qe::SharedPointer<Qe::AnimationChannel_float> make(QeAnim::Channel const& description)
{
    linkTypes();
    QeAnim::Bytes bytes;
    std::string error;
    EXPECT_TRUE(QeAnim::QeaWriter::writeChannel(description, bytes, &error)) << error;
    Qe::MemoryInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    // The writer puts the type id first and the factory takes it as an argument, so it is consumed
    // here and the stream is left at the payload.
    u32 type = in.fread_u32();
    Qe::SharedPointer<Qe::AnimationChannel_float> channel = Qe::createAnimationChannel(in, type);
    EXPECT_EQ(in.available(), 0) << "the payload is read to its end";
    return channel;
}

inline QeAnim::Channel keyed(uint32_t type, std::vector<std::vector<float>> rows)
{
    QeAnim::Channel c;
    c.type = type;
    c.rows = std::move(rows);
    return c;
}

// The channel from raw payload bytes after a type id.
inline Qe::AnimationChannel_float* fromBytes(u32 type, std::vector<u8> const& payload)
{
    linkTypes();
    Qe::MemoryInputStream in(payload.data(), static_cast<int>(payload.size()));
    // Null when the payload is refused; otherwise the caller wraps the raw pointer in a
    // SharedPointer.
    return Qe::createAnimationChannel(in, type);
}

// Little-endian byte builders for hand-made payloads.
inline void put32(std::vector<u8>& b, u32 v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}
inline void putF(std::vector<u8>& b, float f)
{
    u32 v;
    // Copies the bit pattern; a cast would convert the value and turn 0.5f into 0.
    std::memcpy(&v, &f, 4);
    put32(b, v);
}
inline void put16(std::vector<u8>& b, u16 v)
{
    b.push_back(static_cast<u8>(v));
    b.push_back(static_cast<u8>(v >> 8));
}

} // namespace AnimTest
