// Rotation, transform, matrix, Euler-angle and container channels, and the
// packed key formats.
#include "qe/AnimationChannel.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include "AnimationKeys.h"

#include <cmath>

namespace Qe {

namespace {

// Logs the reason a channel's data is refused and returns false, so a reader can write `return
// failed(...)` in one step. The false travels up to the loader, which deletes the half-filled
// channel.
bool failed(const char* what, const char* why)
{
    log_scene.write(ERROR, "animation channel %n: %n", what, why);
    return false;
}

// Stops at the first value that can't be read, leaving the rest of `out` as it was. The caller has
// to treat the whole array as unusable on false.
bool readFloats(InputStream& s, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        if (!s.read_float(out[i])) return false;
    return true;
}

bool readTuple(InputStream& s, Tuple3_float& t)
{
    // The && chain fixes the stream order as x, y, z and stops at the first failed read, so a
    // short stream leaves the later components untouched.
    return s.read_float(t.x) && s.read_float(t.y) && s.read_float(t.z);
}

bool readQuaternion(InputStream& s, Quaternion_float& q)
{
    // Stream order is x, y, z, w with w last, the same order the state functions getRotation and
    // putRotation use.
    return s.read_float(q.x) && s.read_float(q.y) && s.read_float(q.z) && s.read_float(q.w);
}

// A key count that is at least 1 and fits the bytes left at `bytesPerKey`.
bool readCount(InputStream& s, const char* what, int bytesPerKey, int& n, u32 mask = 0xFFFFFFFFu)
{
    u32 word = 0;
    if (!s.read_u32(word)) return failed(what, "the data ends before the key count");
    u32 count = word & mask;
    // An empty key list has to be refused here because the value functions index keys[0] and
    // keys[n - 1] without a check of their own.
    if (count == 0) return failed(what, "a keyed channel without keys");
    // The first test keeps count * bytesPerKey within a signed 32-bit int, which a reader relies
    // on when it computes n * 20 as an int. With 20 bytes per key the limit is 107374182 keys. The
    // second test compares the size with the stream before any memory is reserved, so a corrupt
    // count can't cause a huge allocation.
    if (count > 0x7FFFFFFFu / static_cast<u32>(bytesPerKey) || !s.mayHold_(static_cast<s64>(count) * bytesPerKey))
        return failed(what, "the key count exceeds the data");
    n = static_cast<int>(count);
    return true;
}

// Key times are numbers that do not decrease: the key search halves on that
// order.
template <class Keys>
bool ascending(const Keys& keys, const char* what)
{
    for (int i = 0; i < keys.count; ++i) {
        // This test has to be separate: a comparison with NaN is false, so a NaN time would pass
        // the order test below and then mislead the key search. The cast lets the same template
        // serve the 16-bit times of packed keys, which can't be NaN.
        if (std::isnan(static_cast<float>(keys[i].time))) return failed(what, "a key time is not a number");
        // Equal neighbouring times pass; a strictly smaller one is refused.
        if (i > 0 && keys[i].time < keys[i - 1].time) return failed(what, "key times decrease");
    }
    return true;
}

using namespace AnimationKeys;

// Weights the components by 1 - u and u, so u = 0 gives a and u = 1 gives b. The signs are used as
// they stand, without the dot test of interpolateRotation. With normalise false the result is
// generally shorter than a unit quaternion, and the receiver has to cope with that.
Quaternion_float blendRotation(Quaternion_float const& a, Quaternion_float const& b, float u, bool normalise)
{
    Quaternion_float q = (1.0f - u) * a + u * b;
    if (normalise) q.normalize();
    return q;
}

// The normalised blend of two states, the to rotation turned to the from
// side first.
Quaternion_float interpolateRotation(Quaternion_float const& from, Quaternion_float to, float w)
{
    // q and -q are the same rotation, but a component blend between them passes through zero. From
    // (0, 0, 0, 1) to (0, 0, 0, -1) at w = 0.5 the sum would be (0, 0, 0, 0); after the flip both
    // ends agree and the result stays (0, 0, 0, 1).
    if (dot(from, to) < 0.0f) to = to * -1.0f;
    return blendRotation(from, to, w, true);
}

// Takes four floats, 16 bytes, from a state block and leaves the pointer behind them. The order x,
// y, z, w must match putRotation, since one writes what the other reads.
Quaternion_float getRotation(ConstPointer& p)
{
    Quaternion_float q;
    q.x = p.get<float>();
    q.y = p.get<float>();
    q.z = p.get<float>();
    q.w = p.get<float>();
    return q;
}

Quaternion_float getRotation(Pointer& p)
{
    // Reads through a separate ConstPointer, so the caller's pointer has not moved yet and must be
    // advanced by hand over the four floats, 4 * 4 = 16 bytes.
    ConstPointer c{p.p};
    Quaternion_float q = getRotation(c);
    p.p += 16;
    return q;
}

// Writes the 16 bytes that getRotation reads back; a change of order or size here must be made
// there too, and in the state sizes that count on it.
void putRotation(Pointer& p, Quaternion_float const& q)
{
    p.put(q.x);
    p.put(q.y);
    p.put(q.z);
    p.put(q.w);
}

// Reads 12 bytes of state, x first, the counterpart of putTuple.
Tuple3_float getTuple(ConstPointer& p)
{
    Tuple3_float t;
    t.x = p.get<float>();
    t.y = p.get<float>();
    t.z = p.get<float>();
    return t;
}

void putTuple(Pointer& p, Tuple3_float const& t)
{
    p.put(t.x);
    p.put(t.y);
    p.put(t.z);
}

// Maps a packed component to the unit range: 32767 becomes 1.0 and 0 stays 0.
constexpr float PackedUnit = 1.0f / 32767.0f;

// Scales without normalising. The fourth component was rebuilt from the other three when the key
// was read, so the length is close to 1 apart from rounding, provided the three stored components
// fit in the unit length.
Quaternion_float unpackRotation(PackedRotation const& r)
{
    return {r.q[0] * PackedUnit, r.q[1] * PackedUnit, r.q[2] * PackedUnit, r.q[3] * PackedUnit};
}

// The blend of two packed rotations: components as floats, then (when
// asked) normalised; the blender's form is scaled to units instead.
Quaternion_float blendPacked(PackedRotation const& a, PackedRotation const& b, float u, bool normalise)
{
    // The components stay in packed units during the blend. Normalising divides any common factor
    // out, so the multiplication by PackedUnit is needed only in the branch that does not
    // normalise.
    Quaternion_float qa(a.q[0], a.q[1], a.q[2], a.q[3]);
    Quaternion_float qb(b.q[0], b.q[1], b.q[2], b.q[3]);
    Quaternion_float q = (1.0f - u) * qa + u * qb;
    if (normalise)
        q.normalize();
    else
        q = q * PackedUnit;
    return q;
}

// Time step of a packed key from its control byte.
bool readTimeStep(InputStream& s, u8 control, PackedKeyHeader const& header, u16& step)
{
    // Bits 0x40 and 0x80 choose where the step comes from: neither gives firstStep, 0x80 alone
    // gives secondStep, 0x40 alone reads one byte, both read 16 bits. A regular animation can thus
    // code its times without extra bytes. The lower six bits belong to the caller.
    if (!(control & 0x40)) {
        step = (control & 0x80) ? header.secondStep : header.firstStep;
        return true;
    }
    if (!(control & 0x80)) {
        u8 b;
        if (!s.read_u8(b)) return false;
        step = b;
        return true;
    }
    return s.read_u16(step);
}

// Three 16-bit values coded by the base-3 digits of v against the previous
// ones: 0 repeats, 1 adds a signed byte, 2 reads the value.
bool readDigits(InputStream& s, u8 v, u16* values)
{
    // The lowest digit is for the first value. With v = 14 the digits are 2, 1, 1: the first value
    // is read as 16 bits, the second and third each take a signed byte. Callers pass five bits, so
    // v can reach 31, and the % 3 on the last digit keeps values above 26 within 0 to 2.
    int digits[3] = {v % 3, (v / 3) % 3, (v / 9) % 3};
    for (int k = 0; k < 3; ++k) {
        if (digits[k] == 1) {
            u8 b;
            if (!s.read_u8(b)) return false;
            // The addition is cut to 16 bits, so it wraps: a previous value of 0 with a byte of -1
            // becomes 65535. The byte has to go through s8 to be able to lower the value.
            values[k] = static_cast<u16>(values[k] + static_cast<s8>(b));
        } else if (digits[k] == 2) {
            if (!s.read_u16(values[k])) return false;
        }
    }
    return true;
}

bool readHeaderSteps(InputStream& s, PackedKeyHeader& header)
{
    // The stream holds both steps reduced by one, so a stored 0 means a step of 1 and a stored
    // 65535 wraps to a step of 0. Keys that use these steps need no time bytes of their own.
    u16 a, b;
    if (!s.read_u16(a) || !s.read_u16(b)) return false;
    header.firstStep = static_cast<u16>(a + 1);
    header.secondStep = static_cast<u16>(b + 1);
    return true;
}

// Applies key times from the steps, which start one first step before 0.
// Times must not decrease: a key that wraps past 65535 would.
template <class Keys>
bool checkPackedTimes(const Keys& keys, const char* what)
{
    return ascending(keys, what);
}

} // namespace

// Rebuilds the component left out of a packed unit quaternion from a² + b² + c² + d² = 32767². For
// a = 9362, b = 14043, c = 0 the remainder is 788823396 and the result 28086, or -28086 with
// negate. The sign has to be passed in because the squares lose it.
s16 rebuildPackedComponent(int a, int b, int c, bool negate)
{
    // Computed in 64 bits because three squares near 32768² add up to about 3.2 thousand million,
    // more than a signed 32-bit int holds.
    s64 rest = 32767ll * 32767ll - (static_cast<s64>(a) * a + static_cast<s64>(b) * b + static_cast<s64>(c) * c);
    float v = 0.0f;
    // Rounding can make the three stored components slightly longer than a unit, which turns the
    // remainder negative. The component is then 0 and the square root is not taken.
    if (rest >= 1) v = std::nearbyint(std::sqrt(static_cast<float>(rest)));
    int r = static_cast<int>(v);
    return static_cast<s16>(negate ? -r : r);
}

// `rotation` comes in as the previous key's rotation and goes out as this key's. Three components
// are read as a 16-bit value or as a signed byte added to the previous one, and the fourth is
// rebuilt. On false it may be half updated, so the caller must drop it.
bool readPackedRotation(InputStream& s, u8 flags, PackedRotation& rotation)
{
    // The low two bits of flags name the omitted component, bit 4 its sign, and bits 0x08, 0x10
    // and 0x20 mark which stored components are byte differences. Flags 0x0A, for example, means
    // that z is rebuilt as a positive value, x is a difference, and y and w are full values.
    int missing = flags & 3;
    int stored = 0;
    int values[3];
    for (int component = 0; component < 4; ++component) {
        if (component == missing) continue;
        s16 v = rotation.q[component];
        // The bit follows the count of components stored so far, not the component index. When x
        // is the missing one, bit 0x08 therefore belongs to y.
        if (flags & (0x08 << stored)) {
            u8 b;
            if (!s.read_u8(b)) return false;
            // The difference applies to the component of the previous key, even if that key had it
            // rebuilt rather than stored.
            v = static_cast<s16>(v + static_cast<s8>(b));
        } else {
            u16 raw;
            if (!s.read_u16(raw)) return false;
            v = static_cast<s16>(raw);
        }
        rotation.q[component] = v;
        values[stored++] = v;
    }
    // Must come after the loop, since it needs all three stored values of this key and not those
    // of the previous one.
    rotation.q[missing] = rebuildPackedComponent(values[0], values[1], values[2], (flags & 4) != 0);
    return true;
}

// Builds a matrix with translation in the last row. Each scale factor multiplies a whole row of
// the rotation part, so for row vectors the scale acts first, then the rotation, then the
// translation. Without withScale the scale member is ignored.
void AnimationTqs::toMatrix(Matrix_float& out, bool withScale) const
{
    out.loadIdentity();
    rotation.setRotationTo(out);
    if (withScale) {
        for (int c = 0; c < 3; ++c) {
            // Has to follow setRotationTo, because it multiplies the rotation values already in
            // the matrix.
            out.m[c] *= scale.x;
            out.m[4 + c] *= scale.y;
            out.m[8 + c] *= scale.z;
        }
    }
    out.m[12] = translation.x;
    out.m[13] = translation.y;
    out.m[14] = translation.z;
    out.m[15] = 1.0f;
}

// ---- rotations -----------------------------------------------------------------

void AnimationChannel_float_Quaternion_float::getState(float time, Pointer& state)
{
    // A rotation state is one quaternion of 16 bytes. Writing it moves the pointer on, so a
    // container can let its sub-channels write one after the other.
    putRotation(state, value(time));
}

// Moves from, to and out on by one quaternion each. Containers depend on this: the next
// sub-channel finds its own part where this one stopped.
void AnimationChannel_float_Quaternion_float::interpolateState(Pointer& out, float weight, ConstPointer& from,
                                                               ConstPointer& to)
{
    Quaternion_float a = getRotation(from);
    Quaternion_float b = getRotation(to);
    putRotation(out, interpolateRotation(a, b, weight));
}

void AnimationChannel_float_Quaternion_float::applyState(Pointer& state, Animatable& target, int valueIndex)
{
    // Reading the state also moves the pointer past it, as the next channel in the same state
    // block expects.
    target.animatableSet(valueIndex, getRotation(state));
}

void AnimationChannel_float_Quaternion_float::apply(float time, Animatable& target, int valueIndex)
{
    target.animatableSet(valueIndex, value(time));
}

void AnimationChannel_float_Slerp_Quaternion_float::interpolateState(Pointer& out, float weight, ConstPointer& from,
                                                                     ConstPointer& to)
{
    Quaternion_float a = getRotation(from);
    Quaternion_float b = getRotation(to);
    // Replaces the base class's normalised component blend by a spherical one; the state layout
    // stays the same 16 bytes.
    putRotation(out, a.getSlerp_acute(b, weight));
}

// Finds the segment that holds the time and interpolates inside it. Times before the first key
// give the first rotation and times from the last key on give the last, so the channel holds its
// ends rather than extrapolating.
Quaternion_float AnimationChannel_float_Slerp_Quaternion_float::value(float time) const
{
    int n = keys.count;
    int i = searchTimes(n, time, [&](int k) { return keys[k].time; });
    // The search gives a negative index when the time lies before the first key.
    if (i < 0) return keys[0].rotation;
    // From the last key on there is no keys[i + 1] to blend with. With a single key n - 1 is 0, so
    // this line or the one above answers every time.
    if (i >= n - 1) return keys[n - 1].rotation;
    float u = segmentParameter(keys[i].time, keys[i + 1].time, time);
    return keys[i].rotation.getSlerp_acute(keys[i + 1].rotation, u);
}

bool AnimationChannel_float_Slerp_Quaternion_float::read(InputStream& stream)
{
    const char* what = "slerp rotation";
    int n = 0;
    // 20 bytes per key: a 4-byte time and a 16-byte quaternion.
    if (!readCount(stream, what, 20, n)) return false;
    keys.resize_tight(n);
    for (int i = 0; i < n; ++i)
        if (!stream.read_float(keys[i].time) || !readQuaternion(stream, keys[i].rotation))
            return failed(what, "the data ends inside the keys");
    return ascending(keys, what);
}

// Takes a key index that has already been found, so that the full search and the step from a
// remembered key can share the interpolation. The index may be negative or n - 1; both give an end
// key.
Quaternion_float AnimationChannel_float_Lerp_Quaternion_float::valueAt(int i, float time) const
{
    int n = keys.count;
    if (i < 0) return keys[0].rotation;
    if (i >= n - 1) return keys[n - 1].rotation;
    float u = segmentParameter(keys[i].time, keys[i + 1].time, time);
    return blendRotation(keys[i].rotation, keys[i + 1].rotation, u, true);
}

Quaternion_float AnimationChannel_float_Lerp_Quaternion_float::value(float time) const
{
    return valueAt(searchTimes(keys.count, time, [&](int k) { return keys[k].time; }), time);
}

// Starts playback at an arbitrary time: a full search finds the key, and its index goes into the
// cursor block as a 32-bit value for forwardToAndApply to continue from. A negative index is
// stored as well.
void AnimationChannel_float_Lerp_Quaternion_float::setToAndApply(float time, Animatable& target, int valueIndex,
                                                                  Pointer& cursor)
{
    int i = searchTimes(keys.count, time, [&](int k) { return keys[k].time; });
    cursor.put<s32>(i);
    target.animatableSet(valueIndex, valueAt(i, time));
}

void AnimationChannel_float_Lerp_Quaternion_float::forwardToAndApply(float time, Animatable& target,
                                                                      int valueIndex, Pointer& cursor)
{
    // The cursor must already hold an index from setToAndApply or an earlier call, because the
    // step begins at that key instead of searching them all. peek leaves the cursor in place, so
    // the put below overwrites the same slot and then moves on to the next channel's.
    int i = stepTimes(keys.count, time, cursor.peek<s32>(), [&](int k) { return keys[k].time; });
    cursor.put<s32>(i);
    target.animatableSet(valueIndex, valueAt(i, time));
}

bool AnimationChannel_float_Lerp_Quaternion_float::read(InputStream& stream)
{
    const char* what = "lerp rotation";
    int n = 0;
    if (!readCount(stream, what, 20, n)) return false;
    // The keys are stored as they lie in memory: one block.
    static_assert(sizeof(AnimationKey_Quaternion_float) == 20);
    // The block read needs the memory layout and the stream layout to be the same, five 4-byte
    // words with the time first. A field added to the key type would break that, which the
    // assertion above catches at compile time.
    keys.resize_tight(n);
    if (stream.read(keys.items, n * 20) != n * 20) return failed(what, "the data ends inside the keys");
    // The stream data is little-endian, so on a big-endian machine the five words of each key are
    // swapped in place. This must happen before the time check, which would otherwise compare
    // swapped numbers.
    if constexpr (std::endian::native == std::endian::big) {
        for (int i = 0; i < n; ++i) {
            u32* words = reinterpret_cast<u32*>(&keys[i]);
            for (int k = 0; k < 5; ++k) words[k] = __builtin_bswap32(words[k]);
        }
    }
    return ascending(keys, what);
}

// Packed rotation

Quaternion_float AnimationChannel_float_Lerp_Quaternion_float_A::valueAt(int i, float time) const
{
    // Key times are whole ticks, while `time` comes in frames and is scaled here for the segment.
    // Callers must pass the unscaled time together with an index found in ticks. With
    // ticksPerFrame 4, time 2.5 is tick 10.
    int n = keys.count;
    if (i < 0) return unpackRotation(keys[0].rotation);
    if (i >= n - 1) return unpackRotation(keys[n - 1].rotation);
    float u = segmentParameter(keys[i].time, keys[i + 1].time, time * ticksPerFrame);
    return blendPacked(keys[i].rotation, keys[i + 1].rotation, u, true);
}

Quaternion_float AnimationChannel_float_Lerp_Quaternion_float_A::value(float time) const
{
    float ticks = time * ticksPerFrame;
    // The search gets ticks but valueAt gets the original time, since valueAt multiplies by
    // ticksPerFrame itself.
    return valueAt(searchTimes(keys.count, ticks, [&](int k) { return static_cast<float>(keys[k].time); }), time);
}

// The keys animate the rotation alone; translation and scale are constants from the header. With
// flags 0 the target gets a bare quaternion. With other flags it gets a matrix including the
// translation, and the scale too if bit 2 is set.
void AnimationChannel_float_Lerp_Quaternion_float_A::write_(Quaternion_float const& q, Animatable& target,
                                                            int valueIndex) const
{
    if (flags == 0) {
        target.animatableSet(valueIndex, q);
        return;
    }
    AnimationTqs tqs;
    tqs.translation = translation;
    tqs.rotation = q;
    tqs.scale = scale;
    Matrix_float m;
    tqs.toMatrix(m, (flags & 2) != 0);
    target.animatableSet(valueIndex, m);
}

void AnimationChannel_float_Lerp_Quaternion_float_A::applyState(Pointer& state, Animatable& target, int valueIndex)
{
    // The state holds just the quaternion. The fixed translation and scale are added here from the
    // channel, so they take no part in the interpolation of states.
    write_(getRotation(state), target, valueIndex);
}

void AnimationChannel_float_Lerp_Quaternion_float_A::apply(float time, Animatable& target, int valueIndex)
{
    target.animatableSet(valueIndex, value(time));
}

void AnimationChannel_float_Lerp_Quaternion_float_A::setToAndApply(float time, Animatable& target, int valueIndex,
                                                                    Pointer& cursor)
{
    // Search and cursor work in ticks, and the 16-bit key times are turned into floats for the
    // comparison.
    float ticks = time * ticksPerFrame;
    int i = searchTimes(keys.count, ticks, [&](int k) { return static_cast<float>(keys[k].time); });
    cursor.put<s32>(i);
    write_(valueAt(i, time), target, valueIndex);
}

void AnimationChannel_float_Lerp_Quaternion_float_A::forwardToAndApply(float time, Animatable& target,
                                                                        int valueIndex, Pointer& cursor)
{
    float ticks = time * ticksPerFrame;
    // Continues from the index that setToAndApply left in the cursor, which has to be there before
    // the first call.
    int i = stepTimes(keys.count, ticks, cursor.peek<s32>(), [&](int k) { return static_cast<float>(keys[k].time); });
    cursor.put<s32>(i);
    write_(valueAt(i, time), target, valueIndex);
}

int AnimationChannel_float_Lerp_Quaternion_float_A::regTo(Fp::AnimationBlender& blender, Animatable& target,
                                                          int valueIndex)
{
    // Asks for an entry with translation, rotation and scale whatever the flags say; blend_
    // decides later which of the parts it supplies.
    return blender.add_tqs(target, valueIndex);
}

// Evaluates the rotation for a key already found and hands it to the blender with its weight. It
// differs from valueAt in leaving a blended rotation unnormalised, scaled to units only. The flags
// choose the call as in write_: 0 sends the rotation alone, bit 2 sends all three parts, other
// values send translation and rotation.
void AnimationChannel_float_Lerp_Quaternion_float_A::blend_(int i, float time, Fp::AnimationBlender& blender,
                                                            int entry, float weight) const
{
    int n = keys.count;
    Quaternion_float q;
    if (i < 0)
        q = unpackRotation(keys[0].rotation);
    else if (i >= n - 1)
        q = unpackRotation(keys[n - 1].rotation);
    else
        q = blendPacked(keys[i].rotation, keys[i + 1].rotation,
                        segmentParameter(keys[i].time, keys[i + 1].time, time * ticksPerFrame), false);
    if (flags == 0)
        blender.blend_q(entry, weight, q);
    else if (flags & 2)
        blender.blend_tqs(entry, weight, translation, q, scale);
    else
        blender.blend_tq(entry, weight, translation, q);
}

void AnimationChannel_float_Lerp_Quaternion_float_A::setToAndBlend(float time, Fp::AnimationBlender& blender,
                                                                   int entry, float weight, Pointer& cursor)
{
    // Same search and same cursor slot as setToAndApply, so the stored index has the same meaning
    // for both ways of playing.
    int i = searchTimes(keys.count, time * ticksPerFrame, [&](int k) { return static_cast<float>(keys[k].time); });
    cursor.put<s32>(i);
    blend_(i, time, blender, entry, weight);
}

void AnimationChannel_float_Lerp_Quaternion_float_A::forwardToAndBlend(float time, Fp::AnimationBlender& blender,
                                                                       int entry, float weight, Pointer& cursor)
{
    // Steps from the stored index, so setToAndBlend or setToAndApply must have filled the cursor
    // first.
    int i = stepTimes(keys.count, time * ticksPerFrame, cursor.peek<s32>(),
                      [&](int k) { return static_cast<float>(keys[k].time); });
    cursor.put<s32>(i);
    blend_(i, time, blender, entry, weight);
}

// Reads the header, the optional constants and then the keys, each coded as a change from the one
// before. Keys can therefore be decoded only in order from the start, with the time and the
// rotation carried along in `time` and `previous`.
bool AnimationChannel_float_Lerp_Quaternion_float_A::read(InputStream& stream)
{
    const char* what = "packed rotation";
    u32 countWord;
    if (!stream.read_float(ticksPerFrame) || !stream.read_u32(countWord)) return failed(what, "the header is cut short");
    // The top bit of the count word says that a flags word follows, with the constants that its
    // bits announce. Without it the members keep their initial values. The bit has to be masked
    // off before the word is used as a count.
    if (countWord & 0x80000000u) {
        if (!stream.read_u32(flags)) return failed(what, "the header is cut short");
        if ((flags & 1) && !readTuple(stream, translation)) return failed(what, "the header is cut short");
        if ((flags & 2) && !readTuple(stream, scale)) return failed(what, "the header is cut short");
    }
    PackedKeyHeader header;
    if (!readHeaderSteps(stream, header)) return failed(what, "the header is cut short");
    u32 count = countWord & 0x7FFFFFFFu;
    // Each key takes at least its control byte.
    if (count == 0) return failed(what, "a keyed channel without keys");
    // The masked count is at most 0x7FFFFFFF, so the cast to int below can't turn negative.
    if (!stream.mayHold_(count)) return failed(what, "the key count exceeds the data");
    keys.resize_tight(static_cast<int>(count));
    // Starting one first step before 0 puts a first key that uses firstStep exactly at tick 0.
    // With header words 0 and 2 the steps are 1 and 3 and time starts at 65535; control bits 0x00
    // give tick 0, then 0x80 gives 3, then 0x40 with a byte of 10 gives 13.
    u16 time = static_cast<u16>(-header.firstStep);
    // Differences in the first key count from zero components.
    PackedRotation previous = {{0, 0, 0, 0}};
    for (u32 i = 0; i < count; ++i) {
        u8 control;
        u16 step;
        // One control byte serves both readers: the top two bits choose the time step and the
        // lower six describe the rotation. The stream order is control byte, time, rotation, so
        // the calls can't be swapped.
        if (!stream.read_u8(control) || !readTimeStep(stream, control, header, step) ||
            !readPackedRotation(stream, control, previous))
            return failed(what, "the data ends inside the keys");
        time = static_cast<u16>(time + step);
        keys[static_cast<int>(i)].time = time;
        keys[static_cast<int>(i)].rotation = previous;
    }
    // The 16-bit sum wraps silently in the loop. A sequence that runs past 65535 shows up here as
    // a decreasing time and is refused.
    return ascending(keys, what);
}

// ---- containers -------------------------------------------------------------------

namespace {

// Adds up the sub-channels' state or cache sizes. An empty slot counts as 0, which agrees with the
// other container methods: they skip empty slots without moving the pointers.
template <int N>
int sumSizes(const SharedPointer<AnimationChannel_float> (&sub)[N], bool state)
{
    int total = 0;
    for (auto const& c : sub)
        if (c) total += state ? c->stateSize() : c->cacheSize();
    return total;
}

// Fills the slots in stream order. Sub-channels already stored stay owned by their slots when a
// later one fails, and go when the container is deleted.
template <int N>
bool readSubs(InputStream& stream, int depth, SharedPointer<AnimationChannel_float> (&sub)[N])
{
    for (auto& c : sub) {
        bool absent;
        AnimationChannel_float* channel = readSubChannel(stream, depth, absent);
        // A null channel has two meanings: with `absent` set the slot is empty on purpose, without
        // it the read has failed and the container is refused.
        if (!channel && !absent) return false;
        c = channel;
    }
    return true;
}

} // namespace

int AnimationChannel_float_Channel3::stateSize() const
{
    // The state is the sub-channels' states laid end to end, so its size is their sum.
    return sumSizes(sub, true);
}

int AnimationChannel_float_Channel3::cacheSize() const
{
    return sumSizes(sub, false);
}

void AnimationChannel_float_Channel3::getState(float time, Pointer& state)
{
    // Slot order decides where each sub-channel's state lies. interpolateState and applyState walk
    // the slots in the same order, and a change in one of the three needs the same change in the
    // others.
    for (auto& c : sub)
        if (c) c->getState(time, state);
}

void AnimationChannel_float_Channel3::interpolateState(Pointer& out, float weight, ConstPointer& from,
                                                       ConstPointer& to)
{
    for (auto& c : sub)
        if (c) c->interpolateState(out, weight, from, to);
}

// Sub-channel k drives the value at valueIndex + k, so the three write to neighbouring values of
// the target. An empty slot leaves its value alone, and the index of the later ones does not
// shift.
void AnimationChannel_float_Channel3::applyState(Pointer& state, Animatable& target, int valueIndex)
{
    for (int k = 0; k < 3; ++k)
        if (sub[k]) sub[k]->applyState(state, target, valueIndex + k);
}

void AnimationChannel_float_Channel3::apply(float time, Animatable& target, int valueIndex)
{
    for (int k = 0; k < 3; ++k)
        if (sub[k]) sub[k]->apply(time, target, valueIndex + k);
}

void AnimationChannel_float_Channel3::setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor)
{
    // Passes one cursor through the sub-channels, and each takes its slots from it in turn.
    // forwardToAndApply must visit them in the same order to find its own indices again.
    for (int k = 0; k < 3; ++k)
        if (sub[k]) sub[k]->setToAndApply(time, target, valueIndex + k, cursor);
}

void AnimationChannel_float_Channel3::forwardToAndApply(float time, Animatable& target, int valueIndex,
                                                        Pointer& cursor)
{
    for (int k = 0; k < 3; ++k)
        if (sub[k]) sub[k]->forwardToAndApply(time, target, valueIndex + k, cursor);
}

bool AnimationChannel_float_Channel3::supportsStates() const
{
    // One sub-channel without states rules them out for the whole container, since the states form
    // one block. Empty slots don't count against it.
    for (auto const& c : sub)
        if (c && !c->supportsStates()) return false;
    return true;
}

bool AnimationChannel_float_Channel3::read(InputStream& stream, int depth)
{
    return readSubs(stream, depth, sub);
}

// Euler angles

void (*const loadRotate_Matrix_float[12])(Matrix_float&, float, float, float) = {
    loadRotateXyx, loadRotateXyz, loadRotateXzx, loadRotateXzy, loadRotateYxy, loadRotateYxz,
    loadRotateYzx, loadRotateYzy, loadRotateZxy, loadRotateZxz, loadRotateZyx, loadRotateZyz,
};

int AnimationChannel_float_IndependentEulerAngles3_float::stateSize() const
{
    // The angles are used without a null check, here and in the other methods, because read
    // refuses the channel unless all three are present.
    return angle[0]->stateSize() + angle[1]->stateSize() + angle[2]->stateSize();
}

int AnimationChannel_float_IndependentEulerAngles3_float::cacheSize() const
{
    return angle[0]->cacheSize() + angle[1]->cacheSize() + angle[2]->cacheSize();
}

void AnimationChannel_float_IndependentEulerAngles3_float::getState(float time, Pointer& state)
{
    for (auto& a : angle) a->getState(time, state);
}

void AnimationChannel_float_IndependentEulerAngles3_float::interpolateState(Pointer& out, float weight,
                                                                            ConstPointer& from, ConstPointer& to)
{
    for (auto& a : angle) a->interpolateState(out, weight, from, to);
}

void AnimationChannel_float_IndependentEulerAngles3_float::applyState(Pointer& state, Animatable& target,
                                                                      int valueIndex)
{
    // Each call moves the state pointer on, so the three values are fetched in separate
    // statements. As arguments of one call their order of evaluation would not be fixed by C++,
    // and the angles could be swapped.
    float a = angle[0]->valueState(state);
    float b = angle[1]->valueState(state);
    float c = angle[2]->valueState(state);
    Matrix_float m;
    // The index needs no check because read accepts an axisOrder of 0 to 11, the range of the
    // table.
    loadRotate_Matrix_float[axisOrder](m, a, b, c);
    target.animatableSet_3x3(valueIndex, m);
}

void AnimationChannel_float_IndependentEulerAngles3_float::apply(float time, Animatable& target, int valueIndex)
{
    Matrix_float m;
    // These calls take the time and move no pointer, so they can stand directly as arguments.
    loadRotate_Matrix_float[axisOrder](m, angle[0]->value(time), angle[1]->value(time), angle[2]->value(time));
    target.animatableSet_3x3(valueIndex, m);
}

void AnimationChannel_float_IndependentEulerAngles3_float::setToAndApply(float time, Animatable& target,
                                                                         int valueIndex, Pointer& cursor)
{
    // The cursor moves with each call, which is why these are separate statements in the order of
    // the angles.
    float a = angle[0]->setToAndValue(time, cursor);
    float b = angle[1]->setToAndValue(time, cursor);
    float c = angle[2]->setToAndValue(time, cursor);
    Matrix_float m;
    loadRotate_Matrix_float[axisOrder](m, a, b, c);
    target.animatableSet_3x3(valueIndex, m);
}

void AnimationChannel_float_IndependentEulerAngles3_float::forwardToAndApply(float time, Animatable& target,
                                                                             int valueIndex, Pointer& cursor)
{
    float a = angle[0]->forwardToAndValue(time, cursor);
    float b = angle[1]->forwardToAndValue(time, cursor);
    float c = angle[2]->forwardToAndValue(time, cursor);
    Matrix_float m;
    loadRotate_Matrix_float[axisOrder](m, a, b, c);
    Quaternion_float q;
    m.setRotationTo(q);
    target.animatableSet(valueIndex, q);
}

bool AnimationChannel_float_IndependentEulerAngles3_float::supportsStates() const
{
    // Supporting states is not enough for an angle: applyState fetches each one as a number
    // through valueState, so that has to be supported too.
    for (auto const& a : angle)
        if (!a->supportsStates() || !a->supportsValueState()) return false;
    return true;
}

bool AnimationChannel_float_IndependentEulerAngles3_float::read(InputStream& stream, int depth)
{
    const char* what = "Euler angles";
    for (auto& a : angle) {
        bool absent;
        // Held in a SharedPointer from the start, so a channel that fails the kind test below is
        // released on return.
        SharedPointer<AnimationChannel_float> channel = readSubChannel(stream, depth, absent);
        if (absent) return failed(what, "an angle sub-channel is missing");
        if (!channel) return false;
        // The static_cast below is valid only after this test; a sub-channel of another kind has
        // no float interface to call.
        if (!channel->isKindOf(AnimationChannel_float_float::m_stypeInfo))
            return failed(what, "an angle sub-channel is not a float channel");
        a = static_cast<AnimationChannel_float_float*>(channel.get());
    }
    if (!stream.read_u32(axisOrder)) return failed(what, "the data ends before the axis order");
    // The axis order indexes a table of 12 functions, so 0 picks loadRotateXyx, 11 picks
    // loadRotateZyz, and 12 would already be past the end.
    if (axisOrder > 11) return failed(what, "the axis order is above 11");
    return true;
}

// Transform container

int AnimationChannel_float_Transform::stateSize() const
{
    return sumSizes(sub, true);
}

int AnimationChannel_float_Transform::cacheSize() const
{
    return sumSizes(sub, false);
}

void AnimationChannel_float_Transform::getState(float time, Pointer& state)
{
    for (auto& c : sub)
        if (c) c->getState(time, state);
}

void AnimationChannel_float_Transform::interpolateState(Pointer& out, float weight, ConstPointer& from,
                                                        ConstPointer& to)
{
    for (auto& c : sub)
        if (c) c->interpolateState(out, weight, from, to);
}

void AnimationChannel_float_Transform::applyState(Pointer& state, Animatable& target, int valueIndex)
{
    // All sub-channels get the same valueIndex, unlike in Channel3, where each has its own. They
    // write different parts of one transform value, or the same part in slot order.
    for (auto& c : sub)
        if (c) c->applyState(state, target, valueIndex);
}

void AnimationChannel_float_Transform::apply(float time, Animatable& target, int valueIndex)
{
    for (auto& c : sub)
        if (c) c->apply(time, target, valueIndex);
    target.animatableSet(valueIndex, Scale3_float(1.0f, 1.0f, 1.0f));
}

void AnimationChannel_float_Transform::setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor)
{
    // The sub-channels share the cursor in slot order, and forwardToAndApply repeats that order.
    for (auto& c : sub)
        if (c) c->setToAndApply(time, target, valueIndex, cursor);
}

void AnimationChannel_float_Transform::forwardToAndApply(float time, Animatable& target, int valueIndex,
                                                         Pointer& cursor)
{
    for (auto& c : sub)
        if (c) c->forwardToAndApply(time, target, valueIndex, cursor);
}

bool AnimationChannel_float_Transform::supportsStates() const
{
    for (auto const& c : sub)
        if (c && !c->supportsStates()) return false;
    return true;
}

bool AnimationChannel_float_Transform::read(InputStream& stream, int depth)
{
    return readSubs(stream, depth, sub);
}

// ---- matrices ----------------------------------------------------------------------

namespace {

// Turns four rows of three floats into a 4x4 matrix by adding the column 0, 0, 0, 1. The last
// three floats, m12[9] to m12[11], land in m[12] to m[14], where the translation lies.
void expand3x4(const float* m12, Matrix_float& out)
{
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 3; ++c) out.m[4 * row + c] = m12[3 * row + c];
        out.m[4 * row + 3] = row == 3 ? 1.0f : 0.0f;
    }
}

} // namespace

// Matrix keys are held, not interpolated: the key at or before the time supplies its 12 floats, 48
// bytes of state. Before the first key the index is negative and key 0 is used.
void AnimationChannel_float_Matrix3x4::getState(float time, Pointer& state)
{
    int i = searchTimes(keys.count, time, [&](int k) { return keys[k].time; });
    for (float v : keys[i < 0 ? 0 : i].m) state.put(v);
}

// States, unlike keys, are blended. The two sets of 12 floats are expanded to full matrices for
// the matrix interpolation, and the result goes out again without its fourth column, so that the
// layout matches getState.
void AnimationChannel_float_Matrix3x4::interpolateState(Pointer& out, float weight, ConstPointer& from,
                                                        ConstPointer& to)
{
    float a[12], b[12];
    for (float& v : a) v = from.get<float>();
    for (float& v : b) v = to.get<float>();
    Matrix_float ma, mb, result;
    expand3x4(a, ma);
    expand3x4(b, mb);
    result.loadInterpolated_acute_noscale(ma, mb, weight);
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c) out.put(result.m[4 * row + c]);
}

void AnimationChannel_float_Matrix3x4::applyState(Pointer& state, Animatable& target, int valueIndex)
{
    float m[12];
    for (float& v : m) v = state.get<float>();
    target.animatableSet_3x4(valueIndex, m);
}

void AnimationChannel_float_Matrix3x4::apply(float time, Animatable& target, int valueIndex)
{
    int i = searchTimes(keys.count, time, [&](int k) { return keys[k].time; });
    target.animatableSet_3x4(valueIndex, keys[i < 0 ? 0 : i].m);
}

void AnimationChannel_float_Matrix3x4::setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor)
{
    int i = searchTimes(keys.count, time, [&](int k) { return keys[k].time; });
    // Stores the index as found, even when it is negative; the clamp to key 0 is applied only when
    // the key is read.
    cursor.put<s32>(i);
    target.animatableSet_3x4(valueIndex, keys[i < 0 ? 0 : i].m);
}

void AnimationChannel_float_Matrix3x4::forwardToAndApply(float time, Animatable& target, int valueIndex,
                                                         Pointer& cursor)
{
    // Continues from the index in the cursor, so setToAndApply has to come first.
    int i = stepTimes(keys.count, time, cursor.peek<s32>(), [&](int k) { return keys[k].time; });
    cursor.put<s32>(i);
    target.animatableSet_3x4(valueIndex, keys[i < 0 ? 0 : i].m);
}

bool AnimationChannel_float_Matrix3x4::read(InputStream& stream)
{
    const char* what = "matrix";
    int n = 0;
    // 52 bytes per key: a 4-byte time and 12 floats of 4 bytes.
    if (!readCount(stream, what, 52, n)) return false;
    keys.resize_tight(n);
    for (int i = 0; i < n; ++i)
        if (!stream.read_float(keys[i].time) || !readFloats(stream, keys[i].m, 12))
            return failed(what, "the data ends inside the keys");
    return ascending(keys, what);
}

// ---- keyed transforms ------------------------------------------------------------------

int AnimationChannel_float_TransformKeys::search(float time) const
{
    // The time is scaled into the unit of the key times, and the keys are reached through keyCount
    // and keyTime. The same search therefore serves unpacked keys with float times and packed keys
    // with tick times.
    return searchTimes(keyCount(), time * timeScale(), [&](int k) { return keyTime(k); });
}

int AnimationChannel_float_TransformKeys::step(float time, int key) const
{
    return stepTimes(keyCount(), time * timeScale(), key, [&](int k) { return keyTime(k); });
}

// Sends the value to the target as one matrix; matrixScaled decides whether its scale goes in.
void AnimationChannel_float_TransformKeys::write(AnimationTqs const& value, Animatable& target, int valueIndex) const
{
    Matrix_float m;
    value.toMatrix(m, matrixScaled());
    target.animatableSet(valueIndex, m);
}

// The layout is translation (12 bytes), rotation (16) and, if hasScale, scale (12), so 28 or 40
// bytes. interpolateState, applyState and stateSize must agree on it.
void AnimationChannel_float_TransformKeys::getState(float time, Pointer& state)
{
    AnimationTqs v;
    value(time, v);
    putTuple(state, v.translation);
    putRotation(state, v.rotation);
    if (hasScale()) putTuple(state, v.scale);
}

void AnimationChannel_float_TransformKeys::interpolateState(Pointer& out, float weight, ConstPointer& from,
                                                            ConstPointer& to)
{
    Tuple3_float ta = getTuple(from);
    Quaternion_float qa = getRotation(from);
    Tuple3_float tb = getTuple(to);
    Quaternion_float qb = getRotation(to);
    putTuple(out, lerp3(ta, tb, weight));
    putRotation(out, interpolateRotation(qa, qb, weight));
    // The scale lies behind the rotation in both states, so it can be read only after both
    // rotations. Skipping it when hasScale is false keeps all three pointers in step with what
    // getState wrote.
    if (hasScale()) {
        Tuple3_float sa = getTuple(from);
        Tuple3_float sb = getTuple(to);
        putTuple(out, lerp3(sa, sb, weight));
    }
}

void AnimationChannel_float_TransformKeys::applyState(Pointer& state, Animatable& target, int valueIndex)
{
    ConstPointer c{state.p};
    AnimationTqs v;
    v.translation = getTuple(c);
    v.rotation = getRotation(c);
    if (hasScale()) v.scale = getTuple(c);
    // The values were read through the copy c, so the state pointer itself still stands at the
    // start and is moved over the whole state here. stateSize must therefore equal the number of
    // bytes getState wrote.
    state.p += stateSize();
    write(v, target, valueIndex);
}

void AnimationChannel_float_TransformKeys::apply(float time, Animatable& target, int valueIndex)
{
    AnimationTqs v;
    value(time, v);
    write(v, target, valueIndex);
}

void AnimationChannel_float_TransformKeys::setToAndApply(float time, Animatable& target, int valueIndex,
                                                         Pointer& cursor)
{
    int i = search(time);
    cursor.put<s32>(i);
    AnimationTqs v;
    // The rotation is normalised here because it goes straight into a matrix; blend passes false
    // for the same argument.
    valueAt(i, time, v, true);
    write(v, target, valueIndex);
}

void AnimationChannel_float_TransformKeys::forwardToAndApply(float time, Animatable& target, int valueIndex,
                                                             Pointer& cursor)
{
    // step begins at the remembered key, which setToAndApply must have stored before.
    int i = step(time, cursor.peek<s32>());
    cursor.put<s32>(i);
    AnimationTqs v;
    valueAt(i, time, v, true);
    write(v, target, valueIndex);
}

int AnimationChannel_float_TransformKeys::regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex)
{
    // A channel that doesn't blend directly is left to the general registration of the base class.
    if (!blends()) return AnimationChannel_float::regTo(blender, target, valueIndex);
    return blender.add_tqs(target, valueIndex);
}

void AnimationChannel_float_TransformKeys::blend(int key, float time, Fp::AnimationBlender& blender, int entry,
                                                 float weight) const
{
    AnimationTqs v;
    // The rotation stays unnormalised, as this value is one weighted part of a blend and not the
    // final rotation.
    valueAt(key, time, v, false);
    // The scale is sent if it is part of the keys or if the matrix would include it, so a constant
    // scale reaches the blender too.
    if (hasScale() || matrixScaled())
        blender.blend_tqs(entry, weight, v.translation, v.rotation, v.scale);
    else
        blender.blend_tq(entry, weight, v.translation, v.rotation);
}

void AnimationChannel_float_TransformKeys::setToAndBlend(float time, Fp::AnimationBlender& blender, int entry,
                                                         float weight, Pointer& cursor)
{
    if (!blends()) AnimationChannel_float::setToAndBlend(time, blender, entry, weight, cursor);
    int i = search(time);
    cursor.put<s32>(i);
    blend(i, time, blender, entry, weight);
}

void AnimationChannel_float_TransformKeys::forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry,
                                                             float weight, Pointer& cursor)
{
    if (!blends()) AnimationChannel_float::forwardToAndBlend(time, blender, entry, weight, cursor);
    int i = step(time, cursor.peek<s32>());
    cursor.put<s32>(i);
    blend(i, time, blender, entry, weight);
}

namespace {

// The value between key i and i + 1 of unpacked keys (ends: the end key).
template <class Keys, class Extra>
void unpackedValue(const Keys& keys, int i, float time, AnimationTqs& out, bool normalise, Extra extra)
{
    int n = keys.count;
    // Outside the keys, or with a single key, there is no pair to blend and the end key is copied.
    // `extra` still runs, with the same key twice and u = 0, so a scale is set on this path as
    // well.
    if (i < 0 || i >= n - 1) {
        auto const& k = keys[i < 0 ? 0 : n - 1];
        out.translation = k.translation;
        out.rotation = k.rotation;
        extra(k, k, 0.0f);
        return;
    }
    float u = segmentParameter(keys[i].time, keys[i + 1].time, time);
    out.translation = lerp3(keys[i].translation, keys[i + 1].translation, u);
    out.rotation = blendRotation(keys[i].rotation, keys[i + 1].rotation, u, normalise);
    extra(keys[i], keys[i + 1], u);
}

// Blends the two 16-bit values first and then maps the result to minimum + step * value. With
// minimum -1, step 0.5, values 2 and 4 and u = 0.5, the blend is 3 and the result 0.5. Since the
// mapping is linear, this equals blending two unpacked values, with half the work.
Tuple3_float dequantise(Tuple3_float const& minimum, Tuple3_float const& step, const u16* a, const u16* b, float u)
{
    Tuple3_float r;
    for (int k = 0; k < 3; ++k) r[k] = minimum[k] + step[k] * lerp(a[k], b[k], u);
    return r;
}

// The value of packed keys; `scaleOf` adds the scale of the class that has
// one.
template <class Keys, class ScaleOf>
void packedValue(const Keys& keys, int i, float ticks, Tuple3_float const& minimum, Tuple3_float const& step,
                 AnimationTqs& out, bool normalise, ScaleOf scaleOf)
{
    int n = keys.count;
    // At the ends the same key is passed twice with u = 0, so one formula unpacks single keys and
    // pairs alike.
    if (i < 0 || i >= n - 1) {
        auto const& k = keys[i < 0 ? 0 : n - 1];
        out.translation = dequantise(minimum, step, k.translation, k.translation, 0.0f);
        out.rotation = unpackRotation(k.rotation);
        scaleOf(k, k, 0.0f);
        return;
    }
    // The caller has already scaled the time to ticks, the unit of the packed key times.
    float u = segmentParameter(keys[i].time, keys[i + 1].time, ticks);
    out.translation = dequantise(minimum, step, keys[i].translation, keys[i + 1].translation, u);
    out.rotation = blendPacked(keys[i].rotation, keys[i + 1].rotation, u, normalise);
    scaleOf(keys[i], keys[i + 1], u);
}

} // namespace

void AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float::valueAt(int key, float time,
                                                                                  AnimationTqs& out,
                                                                                  bool normalise) const
{
    // These keys have no scale, so the extra step is empty and out.scale stays as the caller set
    // it.
    unpackedValue(keys, key, time, out, normalise, [](auto const&, auto const&, float) {});
}

bool AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float::read(InputStream& stream)
{
    const char* what = "translation and rotation";
    int n = 0;
    // 32 bytes per key: time 4, translation 12, rotation 16.
    if (!readCount(stream, what, 32, n)) return false;
    keys.resize_tight(n);
    for (int i = 0; i < n; ++i)
        if (!stream.read_float(keys[i].time) || !readTuple(stream, keys[i].translation) ||
            !readQuaternion(stream, keys[i].rotation))
            return failed(what, "the data ends inside the keys");
    return ascending(keys, what);
}

void AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float::valueAt(
    int key, float time, AnimationTqs& out, bool normalise) const
{
    // The shared function handles translation and rotation; the lambda adds the scale with the
    // same pair of keys and the same u.
    unpackedValue(keys, key, time, out, normalise, [&](auto const& a, auto const& b, float u) {
        out.scale = lerp3(a.scale, b.scale, u);
    });
}

bool AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float::read(InputStream& stream)
{
    const char* what = "translation, rotation and scale";
    int n = 0;
    // 44 bytes per key: time 4, translation 12, rotation 16, scale 12.
    if (!readCount(stream, what, 44, n)) return false;
    keys.resize_tight(n);
    for (int i = 0; i < n; ++i)
        if (!stream.read_float(keys[i].time) || !readTuple(stream, keys[i].translation) ||
            !readQuaternion(stream, keys[i].rotation) || !readTuple(stream, keys[i].scale))
            return failed(what, "the data ends inside the keys");
    return ascending(keys, what);
}

void AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_A::applyState(Pointer& state,
                                                                                      Animatable& target,
                                                                                      int valueIndex)
{
    ConstPointer c{state.p};
    AnimationTqs v;
    v.translation = getTuple(c);
    v.rotation = getRotation(c);
    // The scale is constant for the channel, so it comes from the member and not from the state.
    v.scale = scale;
    state.p += stateSize();
    write(v, target, valueIndex);
}

void AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_A::valueAt(int key, float time,
                                                                                    AnimationTqs& out,
                                                                                    bool normalise) const
{
    // Scales the time to ticks once, for packedValue. The lambda ignores the keys and sets the
    // channel's constant scale, which also covers the end keys.
    packedValue(keys, key, time * ticksPerFrame, translationMinimum, translationStep, out, normalise,
                [&](auto const&, auto const&, float) { out.scale = scale; });
}

namespace {

// Reads packed translation(-rotation-scale) keys.
template <class Keys>
bool readPackedTransformKeys(InputStream& stream, const char* what, u32 count, PackedKeyHeader const& header,
                             Keys& keys, bool withScale)
{
    if (count == 0) return failed(what, "a keyed channel without keys");
    if (!stream.mayHold_(count)) return failed(what, "the key count exceeds the data");
    keys.resize_tight(static_cast<int>(count));
    // As in the packed rotation, time starts one first step before 0 and wraps to 0 when the first
    // key uses that step.
    u16 time = static_cast<u16>(-header.firstStep);
    // These hold the previous key's packed values and start at 0. They must outlive the loop body,
    // because a digit of 0 repeats them and a digit of 1 adds to them.
    u16 translation[3] = {0, 0, 0};
    u16 scale[3] = {0, 0, 0};
    PackedRotation rotation = {{0, 0, 0, 0}};
    for (u32 i = 0; i < count; ++i) {
        u8 control;
        u16 step;
        // The control byte is split three ways: the low five bits code the translation digits,
        // 0x20 says that the rotation repeats, and the top two bits choose the time step.
        if (!stream.read_u8(control) || !readTimeStep(stream, control, header, step) ||
            !readDigits(stream, control & 0x1F, translation))
            return failed(what, "the data ends inside the keys");
        // With bit 0x20 set there are no rotation bytes and the previous rotation is used again.
        // Otherwise a flags byte of its own comes first, since the control byte has no room left
        // for the rotation bits.
        if (!(control & 0x20)) {
            u8 flags;
            if (!stream.read_u8(flags) || !readPackedRotation(stream, flags, rotation))
                return failed(what, "the data ends inside the keys");
        }
        // The scale digits have their own byte in every key, even for a scale that repeats, so
        // withScale must match the format or the following keys are read from the wrong place.
        if (withScale) {
            u8 scaleByte;
            if (!stream.read_u8(scaleByte) || !readDigits(stream, scaleByte & 0x1F, scale))
                return failed(what, "the data ends inside the keys");
        }
        time = static_cast<u16>(time + step);
        auto& key = keys[static_cast<int>(i)];
        key.time = time;
        for (int k = 0; k < 3; ++k) key.translation[k] = translation[k];
        key.rotation = rotation;
        // Tested at compile time because one of the key types has no scale member, and the
        // assignment would not compile for it.
        if constexpr (requires { key.scale[0]; })
            for (int k = 0; k < 3; ++k) key.scale[k] = scale[k];
    }
    // Also catches tick times that wrapped past 65535, because the wrapped time is smaller than
    // the one before it.
    return ascending(keys, what);
}

} // namespace

bool AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_A::read(InputStream& stream)
{
    const char* what = "packed translation and rotation";
    u32 countWord;
    if (!stream.read_float(ticksPerFrame) || !readTuple(stream, translationMinimum) ||
        !readTuple(stream, translationStep) || !stream.read_u32(countWord))
        return failed(what, "the header is cut short");
    // The top bit of the count word announces a flags word, and bit 1 of that a constant scale.
    // This differs from the packed rotation, where bit 1 stands for a translation.
    if (countWord & 0x80000000u) {
        if (!stream.read_u32(flags)) return failed(what, "the header is cut short");
        if ((flags & 1) && !readTuple(stream, scale)) return failed(what, "the header is cut short");
    }
    PackedKeyHeader header;
    if (!readHeaderSteps(stream, header)) return failed(what, "the header is cut short");
    return readPackedTransformKeys(stream, what, countWord & 0x7FFFFFFFu, header, keys, false);
}

void AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float_A::valueAt(
    int key, float time, AnimationTqs& out, bool normalise) const
{
    // The scale is packed like the translation, with a minimum and step of its own, and is
    // unpacked by the same function.
    packedValue(keys, key, time * ticksPerFrame, translationMinimum, translationStep, out, normalise,
                [&](auto const& a, auto const& b, float u) {
                    out.scale = dequantise(scaleMinimum, scaleStep, a.scale, b.scale, u);
                });
}

bool AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float_A::read(
    InputStream& stream)
{
    const char* what = "packed translation, rotation and scale";
    // The whole word is the count here. This format has no flags word, as its scale is in the
    // keys.
    u32 count;
    if (!stream.read_float(ticksPerFrame) || !readTuple(stream, translationMinimum) ||
        !readTuple(stream, translationStep) || !readTuple(stream, scaleMinimum) || !readTuple(stream, scaleStep) ||
        !stream.read_u32(count))
        return failed(what, "the header is cut short");
    PackedKeyHeader header;
    if (!readHeaderSteps(stream, header)) return failed(what, "the header is cut short");
    return readPackedTransformKeys(stream, what, count, header, keys, true);
}

// ---- constant transform --------------------------------------------------------------

void AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float::getState(float, Pointer& state)
{
    // Writes all three parts whatever the flags say, 12 + 16 + 12 = 40 bytes. Parts missing from
    // the stream go out with their initial values, so the layout is fixed for interpolateState and
    // applyState.
    putTuple(state, value.translation);
    putRotation(state, value.rotation);
    putTuple(state, value.scale);
}

void AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float::interpolateState(
    Pointer& out, float weight, ConstPointer& from, ConstPointer& to)
{
    // Each pointer has to be read in state order, translation, rotation, scale, before anything is
    // mixed; the two pointers are independent of each other.
    Tuple3_float ta = getTuple(from);
    Quaternion_float qa = getRotation(from);
    Tuple3_float sa = getTuple(from);
    Tuple3_float tb = getTuple(to);
    Quaternion_float qb = getRotation(to);
    Tuple3_float sb = getTuple(to);
    putTuple(out, lerp3(ta, tb, weight));
    putRotation(out, interpolateRotation(qa, qb, weight));
    putTuple(out, lerp3(sa, sb, weight));
}

void AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float::applyState(Pointer& state,
                                                                                            Animatable& target,
                                                                                            int valueIndex)
{
    ConstPointer c{state.p};
    AnimationTqs v;
    v.translation = getTuple(c);
    v.rotation = getRotation(c);
    v.scale = getTuple(c);
    // Skips the 40 bytes that getState wrote, since the reads above moved only the copy.
    state.p += 40;
    Matrix_float m;
    v.toMatrix(m, true);
    target.animatableSet(valueIndex, m);
}

void AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float::apply(float, Animatable& target,
                                                                                       int valueIndex)
{
    // The rotation flag decides whether the target is written at all. With it, a translation makes
    // the result a matrix, scaled if HasScale is set; without a translation the bare quaternion is
    // written.
    if (!(flags & HasRotation)) return;
    if (flags & HasTranslation) {
        Matrix_float m;
        value.toMatrix(m, (flags & HasScale) != 0);
        target.animatableSet(valueIndex, m);
    } else {
        target.animatableSet(valueIndex, value.rotation);
    }
}

int AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float::regTo(Fp::AnimationBlender& blender,
                                                                                       Animatable& target,
                                                                                       int valueIndex)
{
    return blender.add_tqs(target, valueIndex);
}

void AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float::setToAndBlend(
    float, Fp::AnimationBlender& blender, int entry, float weight, Pointer&)
{
    // Follows the same choice by flags as apply, so blended and direct playback supply the same
    // parts. The cursor is left alone because a constant has no key to remember.
    if (!(flags & HasRotation)) return;
    if (!(flags & HasTranslation))
        blender.blend_q(entry, weight, value.rotation);
    else if (flags & HasScale)
        blender.blend_tqs(entry, weight, value.translation, value.rotation, value.scale);
    else
        blender.blend_tq(entry, weight, value.translation, value.rotation);
}

void AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float::forwardToAndBlend(
    float time, Fp::AnimationBlender& blender, int entry, float weight, Pointer& cursor)
{
    // Moving forward and setting the time are the same for a constant value, so there is no index
    // to step.
    setToAndBlend(time, blender, entry, weight, cursor);
}

bool AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float::read(InputStream& stream)
{
    const char* what = "constant transform";
    // The flags come first because they say which parts follow, in the order translation,
    // rotation, scale. A part without its flag takes no bytes and keeps its initial value.
    if (!stream.read_u32(flags)) return failed(what, "the data ends before the flags");
    if ((flags & HasTranslation) && !readTuple(stream, value.translation))
        return failed(what, "the data ends inside the translation");
    if ((flags & HasRotation) && !readQuaternion(stream, value.rotation))
        return failed(what, "the data ends inside the rotation");
    if ((flags & HasScale) && !readTuple(stream, value.scale)) return failed(what, "the data ends inside the scale");
    return true;
}

// ---- creators and type records -----------------------------------------------------------

} // namespace Qe

#include "AnimationChannelLoader.h"

namespace Qe {
// Derives from the plain creator and not from ChannelLoader, as this class is the common base of
// the rotation channels and has no read of its own here. The instance must be defined before the
// type record below, which refers to it.
class AnimationChannel_float_Quaternion_float_creator : public AnimationChannel_creator {};
const AnimationChannel_float_Quaternion_float_creator AnimationChannel_float_Quaternion_float_creator_instance;
} // namespace Qe
// The three rotation channels below name this class as their parent, so its record has to exist
// for theirs to refer to.
QE_CHANNEL_TYPE(AnimationChannel_float_Quaternion_float, AnimationChannel_float,
                AnimationChannel_float_Quaternion_float_creator)

#define QE_CHANNEL(Class, Parent)                                                                            \
    QE_CHANNEL_CREATOR(Class, Class##_creator)                                                               \
    QE_CHANNEL_TYPE(Class, Parent, Class##_creator)

QE_CHANNEL(AnimationChannel_float_Slerp_Quaternion_float, AnimationChannel_float_Quaternion_float)
QE_CHANNEL(AnimationChannel_float_Lerp_Quaternion_float, AnimationChannel_float_Quaternion_float)
QE_CHANNEL(AnimationChannel_float_Lerp_Quaternion_float_A, AnimationChannel_float_Quaternion_float)
QE_CHANNEL(AnimationChannel_float_Channel3, AnimationChannel_float)
QE_CHANNEL_CREATOR(AnimationChannel_float_IndependentEulerAngles3_float, AnimationChannel_float_IndependentEulerAngles3_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_IndependentEulerAngles3_float, AnimationChannel_float,
                AnimationChannel_float_IndependentEulerAngles3_creator)
QE_CHANNEL(AnimationChannel_float_Transform, AnimationChannel_float)
QE_CHANNEL(AnimationChannel_float_Matrix3x4, AnimationChannel_float)
QE_CHANNEL(AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float, AnimationChannel_float_TransformKeys)
QE_CHANNEL(AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float,
           AnimationChannel_float_TransformKeys)
QE_CHANNEL(AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_A, AnimationChannel_float_TransformKeys)
QE_CHANNEL(AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float_A,
           AnimationChannel_float_TransformKeys)
QE_CHANNEL(AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float, AnimationChannel_float)
