#pragma once
// Bounded big-endian writer and reader for the physics state. The writer
// fills a caller's buffer (the table state has a fixed budget) and the
// reader never goes past the span it was given; both remember the first
// failure, so a caller checks once at the end.
#include <cstring>

#include "qe/Matrix.h"
#include "qe/Quaternion.h"
#include "qe/Types.h"
#include "qe/Vector.h"

namespace Physics {

// The layout of the physics block written now; a reader reads it unless it
// is told otherwise.
constexpr int kStateVersion = 3;

class StateWriter {
public:
    StateWriter(u8* buffer, size_t capacity) : m_Buffer(buffer), m_Capacity(capacity) {}

    bool ok() const { return m_Ok; }
    size_t size() const { return m_Size; }

    void u8_(u8 v) { put(&v, 1); }
    void u32_(u32 v) {
        const u8 b[4] = {u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)};
        put(b, 4);
    }
    void s32_(s32 v) { u32_(static_cast<u32>(v)); }
    void f32_(f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        u32_(bits);
    }
    void tuple3(const Qe::Tuple3_float& v) { f32_(v.x); f32_(v.y); f32_(v.z); }
    void quaternion(const Qe::Quaternion_float& q) { f32_(q.x); f32_(q.y); f32_(q.z); f32_(q.w); }
    // The X, Y and Z axes, then the translation.
    void matrix3x4(const Qe::Matrix3x4c_float& m) {
        for (f32 v : m.m) f32_(v);
    }

private:
    void put(const u8* bytes, size_t n) {
        if (!m_Ok || m_Capacity - m_Size < n) {
            m_Ok = false;
            return;
        }
        std::memcpy(m_Buffer + m_Size, bytes, n);
        m_Size += n;
    }

    u8* m_Buffer;
    size_t m_Capacity;
    size_t m_Size = 0;
    bool m_Ok = true;
};

class StateReader {
public:
    StateReader(const u8* data, size_t size) : m_Data(data), m_Size(size) {}

    bool ok() const { return m_Ok; }
    size_t position() const { return m_Pos; }
    size_t remaining() const { return m_Size - m_Pos; }
    // Marks the read failed (for example a count that does not match).
    void fail() { m_Ok = false; }
    // The layout of the physics block being read, which the scene block's
    // magic tells (see Scene::loadState): a part added in a later layout is
    // read only from blocks that have it.
    int version() const { return m_Version; }
    void setVersion(int version) { m_Version = version; }

    u8 u8_() {
        u8 b = 0;
        get(&b, 1);
        return b;
    }
    u32 u32_() {
        u8 b[4] = {};
        if (!get(b, 4)) return 0;
        return (u32(b[0]) << 24) | (u32(b[1]) << 16) | (u32(b[2]) << 8) | u32(b[3]);
    }
    s32 s32_() { return static_cast<s32>(u32_()); }
    f32 f32_() {
        const u32 bits = u32_();
        f32 v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    Qe::Tuple3_float tuple3() {
        Qe::Tuple3_float v;
        v.x = f32_();
        v.y = f32_();
        v.z = f32_();
        return v;
    }
    Qe::Quaternion_float quaternion() {
        Qe::Quaternion_float q;
        q.x = f32_();
        q.y = f32_();
        q.z = f32_();
        q.w = f32_();
        return q;
    }
    Qe::Matrix3x4c_float matrix3x4() {
        Qe::Matrix3x4c_float m;
        for (f32& v : m.m) v = f32_();
        return m;
    }

private:
    bool get(u8* out, size_t n) {
        if (!m_Ok || m_Size - m_Pos < n) {
            m_Ok = false;
            return false;
        }
        std::memcpy(out, m_Data + m_Pos, n);
        m_Pos += n;
        return true;
    }

    const u8* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
    bool m_Ok = true;
    int m_Version = kStateVersion;
};

} // namespace Physics
