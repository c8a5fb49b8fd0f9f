#pragma once
// One section of the profile file: u16 id, u32 size, then the section's
// bytes, whose first is the section's version. Little-endian throughout.
// The file comes from outside (it can be edited, or come from another
// machine), so the reader checks every length: a read past the section's
// end fails the reader and the profile keeps its defaults.
#include "qe/Array.h"
#include "qe/String.h"
#include "qe/Types.h"

class ProfileWriter {
public:
    void u8_(u8 v) { m_Bytes.add(v); }
    void s8_(s8 v) { u8_(static_cast<u8>(v)); }
    void u16_(u16 v);
    void u32_(u32 v);
    void s32_(s32 v) { u32_(static_cast<u32>(v)); }
    void u64_(u64 v);
    void s64_(s64 v) { u64_(static_cast<u64>(v)); }
    void f32_(f32 v);
    void bytes(const void* p, int n);
    // u8 length (cut at 255), then the bytes.
    void text8(Qe::PureString s);
    // Overwrites 4 bytes at `at` (section sizes written after the data).
    void patchU32(int at, u32 v);

    int size() const { return m_Bytes.count; }
    const u8* data() const { return m_Bytes.data(); }
    void clear() { m_Bytes.count = 0; }
    void reserve(int n) { m_Bytes.reserve(n); }

private:
    Qe::DynamicArray<u8> m_Bytes;
};

class ProfileReader {
public:
    ProfileReader(const u8* data, int size) : m_Data(data), m_Size(size < 0 ? 0 : size) {}

    // Each read fails the reader (and answers 0) when the bytes are not there.
    u8 u8_();
    s8 s8_() { return static_cast<s8>(u8_()); }
    u16 u16_();
    u32 u32_();
    s32 s32_() { return static_cast<s32>(u32_()); }
    u64 u64_();
    s64 s64_() { return static_cast<s64>(u64_()); }
    f32 f32_();
    // A view of n bytes, null (and failed) when they are not all there.
    const u8* bytes(int n);
    // u8 length, then at most `max` bytes.
    bool text8(Qe::String& out, int max);

    bool ok() const { return m_Ok; }
    void fail() { m_Ok = false; }
    int left() const { return m_Size - m_Pos; }
    int position() const { return m_Pos; }

private:
    const u8* m_Data;
    int m_Size;
    int m_Pos = 0;
    bool m_Ok = true;
};

class UserProfileSection {
public:
    UserProfileSection(u16 id, u8 version) : m_Id(id), m_Version(version) {}
    virtual ~UserProfileSection() = default;

    u16 id() const { return m_Id; }
    u8 version() const { return m_Version; }

    // The section's bytes after the version byte.
    virtual void write(ProfileWriter& out) const = 0;
    // Reads a section of `version` (never newer than version()); false when
    // a length check fails.
    virtual bool read(ProfileReader& in, u8 version) = 0;
    virtual void reset() = 0;

private:
    u16 m_Id;
    u8 m_Version;
};
