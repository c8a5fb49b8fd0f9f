// The .qea writer and the packed-key encoder.
#include "qeanim/QeaWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace QeAnim {

namespace {

// Serialises an Animation into .qea bytes. QeaWriter::write emits the header, the clips and then
// the nodes, handing each node's channel to writeChannel, which calls itself for container
// channels and passes the packed classes to writePacked. Everything is appended to the caller's
// vector, which is never cleared, so a failed call leaves the bytes written up to that point. Out
// holds a reference to that vector, so its calls and direct inserts can be mixed freely. Packed
// keys are coded as differences from the previous key, so they depend on their order.
struct Out {
    Bytes& b;
    void u8(uint8_t v) { b.push_back(v); }
    // Low byte first: 0x1234 is stored as 34 12. u32 follows the same order.
    void u16(uint16_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void f32(float v)
    {
        // The bits are copied unchanged, so the file holds the float's own 32-bit pattern.
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void floats(const float* v, int n)
    {
        for (int i = 0; i < n; ++i) f32(v[i]);
    }
};

// Returns false so that callers can report and leave in one statement; `error` may be null.
bool fail(std::string* error, std::string const& why)
{
    if (error) *error = why;
    return false;
}

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

// ---- packed keys ------------------------------------------------------------

struct PackedState {
    // What a reader knows after the previous key. The values start at 0, but writePacked sets the
    // time before the first key.
    uint16_t time = 0;
    uint16_t t[3] = {0, 0, 0};
    int16_t q[4] = {0, 0, 0, 0};
    uint16_t s[3] = {0, 0, 0};
};

// Finds the fourth component from a² + b² + c² + d² = 32767², so three zeros give 32767. The sum
// needs 64 bits: three squares can reach about 3.2 billion. When rounding leaves nothing over, the
// result is 0. The sign cannot be recovered from squares and comes in separately.
int16_t rebuild(int a, int b, int c, bool negate)
{
    int64_t rest = 32767ll * 32767ll - (int64_t(a) * a + int64_t(b) * b + int64_t(c) * c);
    float v = 0.0f;
    if (rest >= 1) v = std::nearbyint(std::sqrt(static_cast<float>(rest)));
    int r = static_cast<int>(v);
    return static_cast<int16_t>(negate ? -r : r);
}

// Codes a rotation against the previous one: returns the flags byte and
// appends the stored components; `previous` becomes what a reader rebuilds.
uint8_t encodeRotation(const float* source, int16_t* previous, Bytes& bytes)
{
    float q[4];
    float length = std::sqrt(source[0] * source[0] + source[1] * source[1] + source[2] * source[2] +
                             source[3] * source[3]);
    // Input of any length is normalised, and a zero quaternion becomes the identity 0, 0, 0, 1.
    for (int k = 0; k < 4; ++k) q[k] = length > 0.0f ? source[k] / length : (k == 3 ? 1.0f : 0.0f);
    // The largest component is left out: it is rebuilt most precisely.
    int missing = 0;
    for (int k = 1; k < 4; ++k)
        if (std::fabs(q[k]) > std::fabs(q[missing])) missing = k;
    // Bits 0 and 1 hold the index of the missing component and bit 2 its sign. Bits 3 to 5 are set
    // below, one for each stored component that fits a byte. The identity after an all-zero state
    // gives 0x3B and three zero bytes.
    uint8_t flags = static_cast<uint8_t>(missing | (q[missing] < 0.0f ? 4 : 0));
    Out out{bytes};
    int stored = 0;
    int values[3];
    for (int k = 0; k < 4; ++k) {
        if (k == missing) continue;
        int v = static_cast<int>(std::lround(q[k] * 32767.0f));
        int delta = v - previous[k];
        if (delta >= -128 && delta <= 127) {
            flags |= static_cast<uint8_t>(0x08 << stored);
            out.u8(static_cast<uint8_t>(static_cast<int8_t>(delta)));
        } else {
            // Too far for a signed byte, so the value itself is stored, not the difference.
            out.u16(static_cast<uint16_t>(static_cast<int16_t>(v)));
        }
        previous[k] = static_cast<int16_t>(v);
        values[stored++] = v;
    }
    // The rebuilt value is kept instead of the rounded source. If the next key leaves out another
    // component, its difference must start from the number a reader holds, or the two would drift
    // apart.
    previous[missing] = rebuild(values[0], values[1], values[2], (flags & 4) != 0);
    return flags;
}

// Codes three 16-bit values against the previous ones; returns the base-3
// digits.
uint8_t encodeDigits(const uint16_t* values, uint16_t* previous, Bytes& bytes)
{
    Out out{bytes};
    int code = 0, weight = 1;
    for (int k = 0; k < 3; ++k, weight *= 3) {
        // The difference wraps at 16 bits: from 65535 to 2 it is 3, so one byte is enough.
        int delta = static_cast<int16_t>(static_cast<uint16_t>(values[k] - previous[k]));
        if (values[k] == previous[k]) {
        } else if (delta >= -128 && delta <= 127) {
            code += weight;
            out.u8(static_cast<uint8_t>(static_cast<int8_t>(delta)));
        } else {
            code += 2 * weight;
            out.u16(values[k]);
        }
        previous[k] = values[k];
    }
    return static_cast<uint8_t>(code);
}

// Minimum and step of a quantised component over the rows.
void quantiseRange(std::vector<std::vector<float>> const& rows, int first, float* minimum, float* step)
{
    for (int k = 0; k < 3; ++k) {
        float lo = rows[0][first + k], hi = lo;
        for (auto const& r : rows) {
            lo = std::min(lo, r[first + k]);
            hi = std::max(hi, r[first + k]);
        }
        minimum[k] = lo;
        step[k] = hi > lo ? (hi - lo) / 65535.0f : 0.0f;
    }
}

uint16_t quantise(float v, float minimum, float step)
{
    if (!(step > 0.0f)) return 0;
    double s = std::nearbyint((v - minimum) / step);
    // Rounding in the step can push the largest value slightly past 65535, and the clamp stops it
    // from wrapping to 0.
    return static_cast<uint16_t>(std::clamp(s, 0.0, 65535.0));
}

// The two most common time steps, for the short step codes.
void chooseSteps(std::vector<int> const& ticks, uint16_t& first, uint16_t& second)
{
    std::map<int, int> counts;
    for (size_t i = 1; i < ticks.size(); ++i) ++counts[ticks[i] - ticks[i - 1]];
    std::vector<std::pair<int, int>> byCount;
    for (auto const& c : counts)
        if (c.first >= 1 && c.first <= 65536) byCount.push_back({c.second, c.first});
    std::sort(byCount.begin(), byCount.end(), std::greater<>());
    first = byCount.empty() ? 1 : static_cast<uint16_t>(byCount[0].second);
    second = byCount.size() < 2 ? first : static_cast<uint16_t>(byCount[1].second);
}

bool writePacked(Channel const& c, Out& out, std::string* error)
{
    bool translated = c.type != Lerp_Quaternion_float_A;
    bool scaled = c.type == Lerp_Translation_Lerp_Quaternion_Lerp_Scale_A;
    // Column of the quaternion in a row: after the time alone, or after the time and three
    // translation values.
    int qAt = translated ? 4 : 1;
    std::vector<int> ticks;
    for (auto const& r : c.rows) {
        // Frames become whole ticks: 1.5 frames at 10 ticks per frame is 15. The negated range
        // test also refuses a NaN. Equal times are accepted, only a decrease fails.
        double t = std::nearbyint(static_cast<double>(r[0]) * c.ticksPerFrame);
        if (!(t >= 0.0 && t <= 65535.0)) return fail(error, "a packed key time is outside 0 to 65535 ticks");
        if (!ticks.empty() && t < ticks.back()) return fail(error, "packed key times decrease");
        ticks.push_back(static_cast<int>(t));
    }
    uint16_t firstStep, secondStep;
    chooseSteps(ticks, firstStep, secondStep);

    float tMin[3] = {0, 0, 0}, tStep[3] = {0, 0, 0}, sMin[3] = {0, 0, 0}, sStep[3] = {0, 0, 0};
    if (translated) quantiseRange(c.rows, 1, tMin, tStep);
    if (scaled) quantiseRange(c.rows, 8, sMin, sStep);

    out.f32(c.ticksPerFrame);
    uint32_t count = static_cast<uint32_t>(c.rows.size());
    if (translated) {
        out.floats(tMin, 3);
        out.floats(tStep, 3);
    }
    if (scaled) {
        out.floats(sMin, 3);
        out.floats(sStep, 3);
        out.u32(count);
    } else if (c.flags) {
        // The top bit of the count tells that a flags word follows. It is set only for nonzero
        // flags, and the class with keyed scales writes a plain count and ignores them.
        out.u32(count | 0x80000000u);
        out.u32(c.flags);
        // Bit 0 depends on the class: constant translation for rotation-only keys, constant scale
        // when translations are keyed.
        if (!translated) {
            if (c.flags & 1) out.floats(c.translation, 3);
            if (c.flags & 2) out.floats(c.scale, 3);
        } else if (c.flags & 1) {
            out.floats(c.scale, 3);
        }
    } else {
        out.u32(count);
    }
    // Stored minus one, so a step of 1 is written as 0.
    out.u16(static_cast<uint16_t>(firstStep - 1));
    out.u16(static_cast<uint16_t>(secondStep - 1));

    PackedState previous;
    // Starts one common step before tick 0, wrapping in 16 bits. With a step of 10 this is 65526,
    // and a first key at tick 0 then measures a step of 10 and needs no time bytes.
    previous.time = static_cast<uint16_t>(-firstStep);
    bool firstKey = true;
    for (size_t i = 0; i < c.rows.size(); ++i) {
        auto const& r = c.rows[i];
        // The body is collected apart because the control byte precedes it in the file but is
        // complete only once the key is coded.
        Bytes body;
        uint8_t control = 0;
        int step = (ticks[i] - previous.time + 65536) % 65536;
        // Bits 6 and 7 of the control byte choose the time form: 0 for the first common step, 0x80
        // for the second, 0x40 for one byte, 0xC0 for two. The first test wins when both common
        // steps are equal. A repeated time has step 0 and takes the one-byte form.
        if (step == firstStep) {
        } else if (step == secondStep) {
            control |= 0x80;
        } else if (step <= 255) {
            control |= 0x40;
            body.push_back(static_cast<uint8_t>(step));
        } else {
            control |= 0xC0;
            Out{body}.u16(static_cast<uint16_t>(step));
        }
        previous.time = static_cast<uint16_t>(ticks[i]);
        if (translated) {
            uint16_t t[3];
            for (int k = 0; k < 3; ++k) t[k] = quantise(r[1 + k], tMin[k], tStep[k]);
            control |= encodeDigits(t, previous.t, body);
            // The rotation goes to its own buffer so that it can be dropped. The comparison uses
            // the rebuilt integers, so small source changes that round away also count as a
            // repeat. The first key carries its rotation in any case.
            Bytes rotationBytes;
            int16_t before[4];
            std::memcpy(before, previous.q, sizeof before);
            uint8_t flags = encodeRotation(&r[qAt], previous.q, rotationBytes);
            if (!firstKey && std::memcmp(before, previous.q, sizeof before) == 0) {
                control |= 0x20;  // the rotation repeats
            } else {
                body.push_back(flags);
                body.insert(body.end(), rotationBytes.begin(), rotationBytes.end());
            }
            if (scaled) {
                uint16_t s[3];
                for (int k = 0; k < 3; ++k) s[k] = quantise(r[8 + k], sMin[k], sStep[k]);
                Bytes scaleBytes;
                uint8_t code = encodeDigits(s, previous.s, scaleBytes);
                // The scale digits get a byte of their own: the control byte is already full with
                // five bits of translation digits, the repeat bit and two time bits.
                body.push_back(code);
                body.insert(body.end(), scaleBytes.begin(), scaleBytes.end());
            }
        } else {
            // Without a translation the six rotation flag bits sit directly in the control byte,
            // below the two time bits, and there is no repeat form.
            control |= encodeRotation(&r[qAt], previous.q, body);
        }
        firstKey = false;
        // The time-step byte(s) sit right after the control byte.
        out.u8(control);
        out.b.insert(out.b.end(), body.begin(), body.end());
    }
    return true;
}

} // namespace

int QeaWriter::rowWidth(uint32_t type)
{
    switch (type) {
    case Linear_float:
    case List_float:
    case List_bool: return 2;
    case Bezier_float: return 8;
    case MaxTcb_float: return 7;
    case Constant_float: return 1;
    case Linear_Point3_float: return 4;
    case Bezier_Point3_float: return 24;
    case MaxTcb_Point3_float: return 9;
    case Slerp_Quaternion_float:
    case Lerp_Quaternion_float:
    case Lerp_Quaternion_float_A: return 5;
    case Matrix3x4: return 13;
    case Lerp_Translation_Lerp_Quaternion:
    case Lerp_Translation_Lerp_Quaternion_A: return 8;
    case Lerp_Translation_Lerp_Quaternion_Lerp_Scale:
    case Lerp_Translation_Lerp_Quaternion_Lerp_Scale_A: return 11;
    // Covers containers, noise and constant transforms as well as unknown ids. writeChannel tells
    // them apart by giving the known ones their own cases.
    default: return 0;
    }
}

bool QeaWriter::writeChannel(Channel const& c, Bytes& bytes, std::string* error)
{
    Out out{bytes};
    out.u32(c.type);
    // An absent channel is just its zero id, with no payload.
    if (c.type == 0) return true;
    int width = rowWidth(c.type);
    if (width) {
        // Checked before any payload is written: the code below reads r[0], r[1] and rows[0]
        // without looking at sizes.
        if (c.rows.empty()) return fail(error, "channel " + hex(c.type) + " has no keys");
        for (auto const& r : c.rows)
            if (static_cast<int>(r.size()) != width)
                return fail(error, "channel " + hex(c.type) + ": a key needs " + std::to_string(width) + " numbers");
    }
    // Writes the sub-channels in order, each with its own type id, right after the parent's.
    auto subs = [&](size_t n) {
        if (c.subs.size() != n)
            return fail(error, "channel " + hex(c.type) + " needs " + std::to_string(n) + " sub-channels");
        for (auto const& s : c.subs)
            if (!writeChannel(s, bytes, error)) return false;
        return true;
    };
    switch (c.type) {
    // Only the first key is used, and no count is written.
    case Constant_float: out.f32(c.rows[0][0]); return true;
    case MaxNoise_float:
        out.u32(c.noise.seed);
        out.f32(c.noise.frequency);
        out.f32(c.noise.amplitude);
        out.f32(c.noise.offset);
        out.f32(c.noise.roughness);
        for (uint32_t w : c.noise.unused) out.u32(w);
        out.u8(c.noise.fractal ? 1 : 0);
        return true;
    case List_bool:
        out.u32(static_cast<uint32_t>(c.rows.size()));
        for (auto const& r : c.rows) {
            out.f32(r[0]);
            // A key takes five bytes here, since the flag is one byte instead of a float.
            out.u8(r[1] != 0.0f ? 1 : 0);
        }
        return true;
    case Lerp_Quaternion_float_A:
    case Lerp_Translation_Lerp_Quaternion_A:
    case Lerp_Translation_Lerp_Quaternion_Lerp_Scale_A: return writePacked(c, out, error);
    case Channel3: return subs(3);
    case Transform: return subs(2);
    case IndependentEulerAngles3_float:
        if (!subs(3)) return false;
        // Channel3 and Transform may have absent parts, but Euler angles may not. The axis order
        // follows the three sub-channels.
        for (auto const& s : c.subs)
            if (s.type == 0) return fail(error, "Euler angles need all three sub-channels");
        out.u32(c.axisOrder);
        return true;
    case Const_Translation_Quaternion_Scale:
        // Parts without their bit are left out of the file. Flags 3 write 4 + 12 + 16 = 32 bytes
        // after the type id.
        out.u32(c.flags);
        if (c.flags & 1) out.floats(c.translation, 3);
        if (c.flags & 2) out.floats(c.rotation, 4);
        if (c.flags & 4) out.floats(c.scale, 3);
        return true;
    default:
        // Classes with rows share this plain form of a count and the raw floats. A width of 0 here
        // means that no case knew the id.
        if (!width) return fail(error, "unknown channel type " + hex(c.type));
        out.u32(static_cast<uint32_t>(c.rows.size()));
        for (auto const& r : c.rows) out.floats(r.data(), width);
        return true;
    }
}

bool QeaWriter::write(Animation const& a, Bytes& bytes, std::string* error)
{
    Out out{bytes};
    out.u8('Q');
    out.u8('E');
    out.u8(0x1A);
    out.u8(0xCD);
    out.u32(64);
    out.u32(a.revision);
    out.u32(0);
    out.f32(a.length);
    // The field is left out entirely below revision 7, so everything after it moves up by four
    // bytes.
    if (a.revision >= 7) out.f32(a.framesPerSecond);
    out.u32((a.loop ? 1u : 0u) | (a.informationBlock ? 2u : 0u));
    // The empty block is nine zero words, 36 bytes, and bit 1 of the flags above announces it.
    if (a.informationBlock) {
        for (int i = 0; i < 4; ++i) out.u32(0);
        out.u32(0);
        out.u32(0);
        for (int i = 0; i < 3; ++i) out.u32(0);
    }
    out.u32(static_cast<uint32_t>(a.clips.size()));
    for (auto const& clip : a.clips) {
        if (clip.name.size() > 24) return fail(error, "clip name \"" + clip.name + "\" is longer than 24 bytes");
        out.u8(static_cast<uint8_t>(clip.name.size()));
        bytes.insert(bytes.end(), clip.name.begin(), clip.name.end());
        out.f32(clip.start);
        out.f32(clip.end);
    }
    out.u32(static_cast<uint32_t>(a.nodes.size()));
    for (auto const& node : a.nodes) {
        out.u32(static_cast<uint32_t>(node.key));
        // Only categories carry a name; for a lower key the value index follows directly.
        if (node.key >= 0x100000) {
            if (!node.hasName) {
                out.u8(255);
            } else {
                // Length 255 marks a record without a name, so a real name can have at most 254
                // bytes.
                if (node.name.size() > 254) return fail(error, "target name \"" + node.name + "\" is too long");
                out.u8(static_cast<uint8_t>(node.name.size()));
                bytes.insert(bytes.end(), node.name.begin(), node.name.end());
            }
        }
        out.u32(static_cast<uint32_t>(node.valueIndex));
        if (!writeChannel(node.channel, bytes, error)) return false;
    }
    return true;
}

} // namespace QeAnim
