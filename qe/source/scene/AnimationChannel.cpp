// Channel registry, the channel base and the float, point and flag channels.
#include "qe/AnimationChannel.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include "AnimationKeys.h"

#include <cmath>

// The registry's roots are defined at the end of the file, after their
// creators; declared here because the reader below uses them first.
template <>
const Qe::AnimationChannelInfo Qe::TypeInfoableRoot<Qe::AnimationChannel, Qe::AnimationChannelInfo>::m_stypeInfo;
template <>
const Qe::AnimationChannelDerivedInfo
    Qe::TypeInfoableDerived<Qe::AnimationChannel_float, Qe::AnimationChannelDerivedInfo,
                            Qe::AnimationChannel>::m_stypeInfo;

namespace Qe {

// ---- payload reading --------------------------------------------------------

namespace {

// Reads keyed payloads: a count that must be at least 1 and fit the bytes
// left, then plain little-endian floats.
struct PayloadReader {
    InputStream& s;
    const char* what;
    bool ok = true;

    // Logs the first reason only. Once ok is false, f, u and byte return 0 and leave the stream
    // alone, so callers can read a whole record and test ok at the end.
    bool fail(const char* why)
    {
        if (ok) log_scene.write(ERROR, "animation channel %n: %n", what, why);
        ok = false;
        return false;
    }
    float f()
    {
        float v = 0.0f;
        if (ok && !s.read_float(v)) fail("the data ends inside the payload");
        return v;
    }
    u32 u()
    {
        u32 v = 0;
        if (ok && !s.read_u32(v)) fail("the data ends inside the payload");
        return v;
    }
    u8 byte()
    {
        u8 v = 0;
        if (ok && !s.read_u8(v)) fail("the data ends inside the payload");
        return v;
    }
    // A key count: at least one key, and `bytesPerKey` x count bytes left.
    int count(int bytesPerKey)
    {
        // A result of 0 means failure, since a stored count of 0 is rejected too. Callers then
        // size their array to 0 and their loops do not run.
        u32 n = u();
        if (!ok) return 0;
        if (n == 0) return fail("a keyed channel without keys"), 0;
        // The division keeps count times bytesPerKey within a 32-bit int: for 8-byte keys the
        // largest count is 268435455. The stream is asked about the product before the caller
        // allocates the array.
        if (n > 0x7FFFFFFFu / static_cast<u32>(bytesPerKey) || !s.mayHold_(static_cast<s64>(n) * bytesPerKey))
            return fail("the key count exceeds the data"), 0;
        return static_cast<int>(n);
    }
    // Key times are numbers that do not decrease: the key search halves on
    // that order.
    bool orderedTime(float time, const float* previous)
    {
        // NaN has its own test because it compares false with everything and would pass the order
        // test below. Equal times are accepted, so the segment code must cope with an interval of
        // length zero.
        if (std::isnan(time)) return fail("a key time is not a number");
        if (previous && time < *previous) return fail("key times decrease");
        return true;
    }
    template <class Keys>
    bool ascending(const Keys& keys)
    {
        // After a failed read ok is already false: the loop is skipped and the failure is passed
        // on, so readers can end with this call.
        for (int i = 0; i < keys.count && ok; ++i) orderedTime(keys[i].time, i ? &keys[i - 1].time : nullptr);
        return ok;
    }
};

using namespace AnimationKeys;

void readTuple(PayloadReader& r, Tuple3_float& t)
{
    t.x = r.f();
    t.y = r.f();
    t.z = r.f();
}

// Four time coefficients, then four value coefficients, 32 bytes in all. Both sets are polynomial
// coefficients with the constant term first, evaluated for s from 0 to 1; they are not control
// points.
void readSegment(PayloadReader& r, AnimationChannel_float_Bezier_float::Segment& s)
{
    for (float& a : s.a) a = r.f();
    for (float& b : s.b) b = r.f();
}

float segmentEnd(AnimationChannel_float_Bezier_float::Segment const& s)
{
    // At s = 1 all powers are 1, so the end time is the sum of the coefficients: a = {2, 3, 0, 0}
    // starts at 2 and ends at 5.
    return s.a[0] + s.a[1] + s.a[2] + s.a[3];
}

// Value of a segment at time t: the time polynomial solved for s by exactly
// twenty bisection steps, then the value polynomial at the last midpoint.
float solveSegment(AnimationChannel_float_Bezier_float::Segment const& seg, float t)
{
    // f is the time polynomial minus t, so its root is the s that belongs to t. The bisection
    // relies on t lying between a[0] and segmentEnd; bezierValueAt handles times outside the curve
    // before it gets here.
    auto f = [&](float s) { return seg.a[0] - t + s * (seg.a[1] + s * (seg.a[2] + s * seg.a[3])); };
    float low = 0.0f, high = 1.0f, fLow = f(0.0f), middle = 0.5f;
    for (int step = 0; step < 20; ++step) {
        middle = (low + high) * 0.5f;
        float fMiddle = f(middle);
        // Equal signs put the root in the upper half. For a = {0, 10, 0, 0} and t = 2.5, f(0) is
        // -2.5 and f(0.5) is 2.5, so high becomes 0.5, and later steps close in on s = 0.25. With
        // a single root, the last midpoint lies within 2^-20 of it.
        if (fLow * fMiddle > 0.0f) {
            low = middle;
            fLow = fMiddle;
        } else {
            high = middle;
        }
    }
    return seg.b[0] + middle * (seg.b[1] + middle * (seg.b[2] + middle * seg.b[3]));
}

// Takes the index that bezierSearch returns: -1 holds the start value of the first segment, n
// holds the end value of the last, and anything between is solved. stride is the number of
// components stored per segment, component the one wanted.
float bezierValueAt(const AnimationChannel_float_Bezier_float::Segment* segments, int n, int i, float t,
                    int component = 0, int stride = 1)
{
    auto seg = [&](int k) -> AnimationChannel_float_Bezier_float::Segment const& {
        return segments[k * stride + component];
    };
    if (i < 0) return seg(0).b[0];
    if (i >= n) {
        auto const& last = seg(n - 1);
        return last.b[0] + last.b[1] + last.b[2] + last.b[3];
    }
    return solveSegment(seg(i), t);
}

// Gives -1 before the first segment, n from the end of the last one onward, and otherwise a
// segment index. n is kept apart from n - 1 because the last polynomial must not be evaluated past
// its own end. With a stride above 1 only the first component's times are read.
int bezierSearch(const AnimationChannel_float_Bezier_float::Segment* segments, int n, int stride, float t)
{
    if (t < segments[0].a[0]) return -1;
    if (t >= segmentEnd(segments[(n - 1) * stride])) return n;
    return searchTimes(n, t, [&](int k) { return segments[k * stride].a[0]; });
}

// Ease and Hermite blend of the tension-continuity-bias keys between key i
// and key i + 1; `p` reads component values of a key.
template <class Key, class ValueOf>
float tcbSegment(const Key* keys, int n, int i, float t, ValueOf p)
{
    // Outside the keys the nearest key's value holds, and a single key gives a constant curve.
    // Past these two lines both keys[i] and keys[i + 1] exist.
    if (n == 1 || i < 0) return p(keys[0]);
    if (i >= n - 1) return p(keys[n - 1]);
    Key const& k1 = keys[i];
    Key const& k2 = keys[i + 1];
    float delta = k2.time - k1.time;
    // Equal key times: the later key, never a division by zero.
    if (!(delta > 0.0f)) return p(k2);
    float u = (t - k1.time) / delta;
    float a = k1.easeFrom, b = k2.easeTo;
    // Ease out of k1 and ease into k2 reshape u before the blend. If together they exceed 1 they
    // are scaled to share the interval: 0.9 and 0.6 become 0.6 and 0.4.
    if (a + b != 0.0f) {
        if (a + b > 1.0f) {
            float sum = a + b;
            a /= sum;
            b /= sum;
        }
        // u speeds up along a parabola until a, runs straight until 1 - b, then slows down along a
        // second parabola. With a = b = 0.5, k is 1: u = 0.25 becomes 0.125 and u = 0.5 stays 0.5.
        // The tests for a and b above zero keep a missing ease from dividing by zero.
        float k = 1.0f / (2.0f - a - b);
        if (u < a && a > 0.0f)
            u = k * u * u / a;
        else if (u < 1.0f - b || !(b > 0.0f))
            u = k * (2.0f * u - a);
        else
            u = 1.0f - k * (1.0f - u) * (1.0f - u) / b;
    }
    float p1 = p(k1), p2 = p(k2);
    // Tangent leaving k1, mixed from the value steps on both sides of it. With tension, continuity
    // and bias at 0 and even spacing it is the average of the two steps. It reads keys[i - 1], so
    // it may be called only when i is at least 1.
    auto outgoing = [&]() {
        Key const& k0 = keys[i - 1];
        float span = k2.time - k0.time;
        // Corrects the tangent for uneven spacing. With keys at 0, 10 and 40, the interval from 10
        // to 40 gets 30 / 40 = 0.75 in place of the even 0.5. A continuity of 1 or -1 cancels the
        // correction in the last factor.
        float share = span > 0.0f ? delta / span : 0.5f;
        return (1.0f - k1.tension) *
               ((1.0f + k1.continuity) * (1.0f + k1.bias) * (p1 - p(k0)) +
                (1.0f - k1.continuity) * (1.0f - k1.bias) * (p2 - p1)) *
               (0.5f + (1.0f - std::fabs(k1.continuity)) * (share - 0.5f));
    };
    // Tangent arriving at k2: the counterpart of outgoing, with the continuity signs swapped. It
    // reads keys[i + 2], so k2 must not be the last key.
    auto incoming = [&]() {
        Key const& k3 = keys[i + 2];
        float span = k2.time - k1.time + (k3.time - k2.time);
        float share = span > 0.0f ? delta / span : 0.5f;
        return (1.0f - k2.tension) *
               ((1.0f - k2.continuity) * (1.0f + k2.bias) * (p2 - p1) +
                (1.0f + k2.continuity) * (1.0f - k2.bias) * (p(k3) - p2)) *
               (0.5f + (1.0f - std::fabs(k2.continuity)) * (share - 0.5f));
    };
    float r, l;
    // The end keys lack a neighbour on one side. With two keys both tangents are the plain step
    // scaled by tension. In the first or last interval the tangent at the inner key is computed
    // first, because the one at the end key is derived from it.
    if (n == 2) {
        r = (p2 - p1) * (1.0f - k1.tension);
        l = (p2 - p1) * (1.0f - k2.tension);
    } else if (i == 0) {
        l = incoming();
        r = (1.5f * (p2 - p1) - 0.5f * l) * (1.0f - k1.tension);
    } else if (i + 1 == n - 1) {
        r = outgoing();
        l = (1.5f * (p2 - p1) - 0.5f * r) * (1.0f - k2.tension);
    } else {
        r = outgoing();
        l = incoming();
    }
    float u2 = u * u, u3 = u2 * u;
    // Cubic Hermite blend: u = 0 gives p1 and u = 1 gives p2, while r and l shape the curve
    // between them.
    return (2 * u3 - 3 * u2 + 1) * p1 + (u3 - 2 * u2 + u) * r + (-2 * u3 + 3 * u2) * p2 + (u3 - u2) * l;
}

template <class Keys>
float linearValue(const Keys& keys, float t)
{
    int n = keys.count;
    int i = searchTimes(n, t, [&](int k) { return keys[k].time; });
    // The first value holds before the first key and the last value from the last key onward. The
    // second test also covers a single key, for which keys[i + 1] does not exist.
    if (i < 0) return keys[0].value;
    if (i >= n - 1) return keys[n - 1].value;
    return lerp(keys[i].value, keys[i + 1].value, segmentParameter(keys[i].time, keys[i + 1].time, t));
}

template <class Keys>
int steppedIndex(const Keys& keys, float t)
{
    int i = searchTimes(keys.count, t, [&](int k) { return keys[k].time; });
    // Times before the first key use the first key, so the index is valid as long as there is at
    // least one key; count enforces that for loaded channels.
    return i < 0 ? 0 : i;
}

// Time and value float pairs, as the linear and stepped float channels store
// them; false (logged) on short data or decreasing times.
template <class Keys>
bool readTimeValueKeys(InputStream& stream, const char* what, Keys& keys)
{
    PayloadReader r{stream, what};
    int n = r.count(8);
    // After a failed count n is 0: the array is emptied, the loop is skipped and ascending returns
    // false.
    keys.resize_tight(n);
    for (int i = 0; i < n && r.ok; ++i) {
        keys[i].time = r.f();
        keys[i].value = r.f();
    }
    return r.ascending(keys);
}

} // namespace

// ---- registry -------------------------------------------------------------------

AnimationChannel* AnimationChannel_creator::create(InputStream&, int) const
{
    // The creators of the abstract classes at the end of the file inherit this, so a record naming
    // such a type is refused with null.
    log_scene.write(ERROR, "animation: a record names an abstract channel class, which cannot be loaded");
    return nullptr;
}

// Finds the type by its id and lets that type's creator read the payload. depth counts the
// nesting, which readSubChannel raises by one per level, so a file of deeply nested channels ends
// in an error rather than in unbounded recursion.
AnimationChannel_float* createAnimationChannel(InputStream& stream, u32 typeId, int depth)
{
    if (depth > MaxChannelDepth) {
        log_scene.write(ERROR, "animation: channels nest deeper than %n", static_cast<int>(MaxChannelDepth));
        return nullptr;
    }
    // The lookup starts at the record of AnimationChannel_float, not at the root's. The
    // static_cast below is unchecked and depends on this: the types found must derive from
    // AnimationChannel_float.
    const AnimationChannelInfo& root = AnimationChannel_float::m_stypeInfo;
    const AnimationChannelInfo* info = root.findWithCreator(typeId);
    if (!info) {
        log_scene.write(ERROR, "animation: channel type %n is not registered", static_cast<int>(typeId));
        return nullptr;
    }
    AnimationChannel* channel = info->creator().create(stream, depth);
    return static_cast<AnimationChannel_float*>(channel);
}

// Null has two meanings, told apart by absent: true for a stored type id of 0, where the
// sub-channel is simply left out, and false for a read or creation failure. Callers must look at
// absent before they treat null as an error.
AnimationChannel_float* readSubChannel(InputStream& stream, int depth, bool& absent)
{
    absent = false;
    u32 typeId = 0;
    if (!stream.read_u32(typeId)) {
        log_scene.write(ERROR, "animation: the data ends before a sub-channel");
        return nullptr;
    }
    if (typeId == 0) {
        absent = true;
        return nullptr;
    }
    return createAnimationChannel(stream, typeId, depth + 1);
}

// ---- base operations ---------------------------------------------------------

AnimationChannel_float* AnimationChannel_float::clone() const
{
    fatal("AnimationChannel: this channel class cannot be cloned");
}

// The three state operations are fatal in the base, so check supportsStates before a channel is
// used in an AnimationState.
void AnimationChannel_float::getState(float, Pointer&)
{
    fatal("AnimationChannel: this channel class has no states");
}

void AnimationChannel_float::interpolateState(Pointer&, float, ConstPointer&, ConstPointer&)
{
    fatal("AnimationChannel: this channel class has no states");
}

void AnimationChannel_float::applyState(Pointer&, Animatable&, int)
{
    fatal("AnimationChannel: this channel class has no states");
}

// The plain versions evaluate at time and leave the cursor where it is. An override that keeps a
// position must move the cursor past its own bytes, because the next channel's follow directly.
void AnimationChannel_float::setToAndApply(float time, Animatable& target, int valueIndex, Pointer&)
{
    apply(time, target, valueIndex);
}

void AnimationChannel_float::forwardToAndApply(float time, Animatable& target, int valueIndex, Pointer&)
{
    apply(time, target, valueIndex);
}

int AnimationChannel_float::regTo(Fp::AnimationBlender&, Animatable&, int)
{
    fatal("AnimationChannel: this channel class does not blend");
}

void AnimationChannel_float::setToAndBlend(float, Fp::AnimationBlender&, int, float, Pointer&)
{
    fatal("AnimationChannel: this channel class does not blend");
}

void AnimationChannel_float::forwardToAndBlend(float, Fp::AnimationBlender&, int, float, Pointer&)
{
    fatal("AnimationChannel: this channel class does not blend");
}

// ---- float channels -------------------------------------------------------------

void AnimationChannel_float_float::getState(float time, Pointer& state)
{
    // The state of a float channel is a single float. getState, interpolateState, applyState and
    // valueState must agree on that size, or the channels behind it in the buffer read shifted
    // data.
    state.put(value(time));
}

void AnimationChannel_float_float::interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to)
{
    // Both inputs are read before out is written, so out may point to the same place as from or
    // to.
    float a = from.get<float>();
    float b = to.get<float>();
    out.put(lerp(a, b, weight));
}

void AnimationChannel_float_float::applyState(Pointer& state, Animatable& target, int valueIndex)
{
    target.animatableSet(valueIndex, state.get<float>());
}

void AnimationChannel_float_float::apply(float time, Animatable& target, int valueIndex)
{
    target.animatableSet(valueIndex, value(time));
}

void AnimationChannel_float_float::setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor)
{
    // Goes through setToAndValue so that a subclass with a stored position, such as the Bezier
    // channel, can record it. The default versions ignore the cursor and call value.
    target.animatableSet(valueIndex, setToAndValue(time, cursor));
}

void AnimationChannel_float_float::forwardToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor)
{
    target.animatableSet(valueIndex, forwardToAndValue(time, cursor));
}

int AnimationChannel_float_float::regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex)
{
    // Registration comes before blending: the number returned here is what setToAndBlend and
    // forwardToAndBlend take as entry.
    return blender.add_float(target, valueIndex);
}

void AnimationChannel_float_float::setToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight,
                                                 Pointer& cursor)
{
    blender.blend_float(entry, weight, setToAndValue(time, cursor));
}

void AnimationChannel_float_float::forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry,
                                                     float weight, Pointer& cursor)
{
    blender.blend_float(entry, weight, forwardToAndValue(time, cursor));
}

float AnimationChannel_float_float::setToAndValue(float time, Pointer&)
{
    return value(time);
}

float AnimationChannel_float_float::forwardToAndValue(float time, Pointer&)
{
    return value(time);
}

float AnimationChannel_float_float::valueState(Pointer& state) const
{
    return state.get<float>();
}

// Linear

AnimationChannel_float* AnimationChannel_float_Linear_float::clone() const
{
    auto* copy = new AnimationChannel_float_Linear_float;
    copy->keys = keys;
    return copy;
}

float AnimationChannel_float_Linear_float::value(float time) const
{
    return linearValue(keys, time);
}

void AnimationChannel_float_Linear_float::addToValues(float delta)
{
    for (int i = 0; i < keys.count; ++i) keys[i].value += delta;
}

void AnimationChannel_float_Linear_float::multiplyValues(float factor)
{
    for (int i = 0; i < keys.count; ++i) keys[i].value *= factor;
}

bool AnimationChannel_float_Linear_float::read(InputStream& stream)
{
    return readTimeValueKeys(stream, "linear float", keys);
}

// Bezier

AnimationChannel_float* AnimationChannel_float_Bezier_float::clone() const
{
    auto* copy = new AnimationChannel_float_Bezier_float;
    copy->segments = segments;
    return copy;
}

int AnimationChannel_float_Bezier_float::search(float time) const
{
    return bezierSearch(segments.items, segments.count, 1, time);
}

float AnimationChannel_float_Bezier_float::valueAt(int segment, float time) const
{
    return bezierValueAt(segments.items, segments.count, segment, time);
}

float AnimationChannel_float_Bezier_float::value(float time) const
{
    return valueAt(search(time), time);
}

// Searches from scratch and stores the index, -1 and n included, as the starting point for
// forwardToAndValue.
float AnimationChannel_float_Bezier_float::setToAndValue(float time, Pointer& cursor)
{
    int i = search(time);
    cursor.put<s32>(i);
    return valueAt(i, time);
}

float AnimationChannel_float_Bezier_float::forwardToAndValue(float time, Pointer& cursor)
{
    int n = segments.count;
    // Continues from the stored index rather than searching again. peek leaves the cursor in
    // place, so the put below overwrites the same four bytes and moves past them. The clamp brings
    // a stale index back into -1 to n.
    int i = cursor.peek<s32>();
    if (i < -1) i = -1;
    if (i > n) i = n;
    // Index n means the curve's end was already passed. Time does not go back in forward calls, so
    // n stays until setToAndValue searches again.
    if (i < n) {
        i = stepTimes(n, time, i, [&](int k) { return segments[k].a[0]; });
        // The step above sees start times only, so leaving the last segment needs a test of its
        // own.
        if (i == n - 1 && segmentEnd(segments[n - 1]) < time) i = n;
    }
    cursor.put<s32>(i);
    return valueAt(i, time);
}

void AnimationChannel_float_Bezier_float::addToValues(float delta)
{
    // b[0] is the constant term, so adding to it shifts the whole segment. Scaling has to touch
    // all four coefficients, as multiplyValues does.
    for (int i = 0; i < segments.count; ++i) segments[i].b[0] += delta;
}

void AnimationChannel_float_Bezier_float::multiplyValues(float factor)
{
    for (int i = 0; i < segments.count; ++i)
        for (float& b : segments[i].b) b *= factor;
}

bool AnimationChannel_float_Bezier_float::read(InputStream& stream)
{
    PayloadReader r{stream, "Bezier float"};
    int n = r.count(32);
    segments.resize_tight(n);
    for (int i = 0; i < n && r.ok; ++i) readSegment(r, segments[i]);
    // The search halves on the start times, so their order is checked once all segments are read.
    for (int i = 0; i < n && r.ok; ++i) r.orderedTime(segments[i].a[0], i ? &segments[i - 1].a[0] : nullptr);
    return r.ok;
}

// Tension-continuity-bias

AnimationChannel_float* AnimationChannel_float_MaxTcb_float::clone() const
{
    auto* copy = new AnimationChannel_float_MaxTcb_float;
    copy->keys = keys;
    return copy;
}

// Bypasses the working version in AnimationChannel_float_float and calls the base, which is fatal.
// The state and blend overrides below do the same, while apply still works through value.
void AnimationChannel_float_MaxTcb_float::getState(float time, Pointer& state)
{
    AnimationChannel_float::getState(time, state);
}

void AnimationChannel_float_MaxTcb_float::interpolateState(Pointer& out, float weight, ConstPointer& from,
                                                           ConstPointer& to)
{
    AnimationChannel_float::interpolateState(out, weight, from, to);
}

void AnimationChannel_float_MaxTcb_float::applyState(Pointer& state, Animatable& target, int valueIndex)
{
    AnimationChannel_float::applyState(state, target, valueIndex);
}

int AnimationChannel_float_MaxTcb_float::regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex)
{
    return AnimationChannel_float::regTo(blender, target, valueIndex);
}

void AnimationChannel_float_MaxTcb_float::setToAndBlend(float time, Fp::AnimationBlender& blender, int entry,
                                                        float weight, Pointer& cursor)
{
    AnimationChannel_float::setToAndBlend(time, blender, entry, weight, cursor);
}

void AnimationChannel_float_MaxTcb_float::forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry,
                                                            float weight, Pointer& cursor)
{
    AnimationChannel_float::forwardToAndBlend(time, blender, entry, weight, cursor);
}

float AnimationChannel_float_MaxTcb_float::value(float time) const
{
    int i = searchTimes(keys.count, time, [&](int k) { return keys[k].time; });
    // The lambda tells tcbSegment which number of a key to blend; the point channel shares the
    // same code by passing one lambda per component.
    return tcbSegment(keys.items, keys.count, i, time, [](Key const& k) { return k.value; });
}

float AnimationChannel_float_MaxTcb_float::valueState(Pointer&) const
{
    fatal("AnimationChannel: tension-continuity-bias channels have no states");
}

void AnimationChannel_float_MaxTcb_float::addToValues(float delta)
{
    // The tangents come from differences between keys, so shifting all values moves the curve
    // without changing its shape. Scaling multiplies those differences by the same factor, so only
    // value needs changing there too.
    for (int i = 0; i < keys.count; ++i) keys[i].value += delta;
}

void AnimationChannel_float_MaxTcb_float::multiplyValues(float factor)
{
    for (int i = 0; i < keys.count; ++i) keys[i].value *= factor;
}

bool AnimationChannel_float_MaxTcb_float::read(InputStream& stream)
{
    PayloadReader r{stream, "TCB float"};
    // Seven floats per key. In the stream easeTo comes before easeFrom, and the reads below must
    // keep that order.
    int n = r.count(28);
    keys.resize_tight(n);
    for (int i = 0; i < n && r.ok; ++i) {
        Key& k = keys[i];
        k.time = r.f();
        k.value = r.f();
        k.tension = r.f();
        k.continuity = r.f();
        k.bias = r.f();
        k.easeTo = r.f();
        k.easeFrom = r.f();
    }
    return r.ascending(keys);
}

// Constant

AnimationChannel_float* AnimationChannel_float_Constant_float::clone() const
{
    auto* copy = new AnimationChannel_float_Constant_float;
    copy->constant = constant;
    return copy;
}

bool AnimationChannel_float_Constant_float::read(InputStream& stream)
{
    PayloadReader r{stream, "constant float"};
    constant = r.f();
    return r.ok;
}

// Stepped

AnimationChannel_float* AnimationChannel_float_List_float::clone() const
{
    auto* copy = new AnimationChannel_float_List_float;
    copy->keys = keys;
    return copy;
}

float AnimationChannel_float_List_float::value(float time) const
{
    // A key's value holds unchanged until the time of the next key is reached.
    return keys[steppedIndex(keys, time)].value;
}

float AnimationChannel_float_List_float::valueState(Pointer&) const
{
    fatal("AnimationChannel: stepped float channels do not read values back from states");
}

void AnimationChannel_float_List_float::addToValues(float delta)
{
    for (int i = 0; i < keys.count; ++i) keys[i].value += delta;
}

void AnimationChannel_float_List_float::multiplyValues(float factor)
{
    for (int i = 0; i < keys.count; ++i) keys[i].value *= factor;
}

bool AnimationChannel_float_List_float::read(InputStream& stream)
{
    return readTimeValueKeys(stream, "stepped float", keys);
}

// Noise

#include "MaxNoiseTables.inc"

AnimationChannel_float* AnimationChannel_float_MaxNoise_float::clone() const
{
    auto* copy = new AnimationChannel_float_MaxNoise_float;
    copy->seed = seed;
    copy->frequency = frequency;
    copy->amplitude = amplitude;
    copy->offset = offset;
    copy->roughness = roughness;
    // The unused words and the derived weights are copied too, so the copy is complete without a
    // call to updateWeights.
    for (int i = 0; i < 4; ++i) copy->unused[i] = unused[i];
    copy->fractal = fractal;
    for (int i = 0; i < 6; ++i) copy->weights[i] = weights[i];
    return copy;
}

int AnimationChannel_float_MaxNoise_float::regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex)
{
    // Blending is turned off for noise: this and the two blend calls below go to the base class,
    // where they are fatal.
    return AnimationChannel_float::regTo(blender, target, valueIndex);
}

void AnimationChannel_float_MaxNoise_float::setToAndBlend(float time, Fp::AnimationBlender& blender, int entry,
                                                          float weight, Pointer& cursor)
{
    AnimationChannel_float::setToAndBlend(time, blender, entry, weight, cursor);
}

void AnimationChannel_float_MaxNoise_float::forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry,
                                                              float weight, Pointer& cursor)
{
    AnimationChannel_float::forwardToAndBlend(time, blender, entry, weight, cursor);
}

namespace {

float noiseOctave(double x)
{
    double whole = std::trunc(x);
    // A time far outside any clip (or not a number) still lands in the table.
    long long i = (std::isfinite(whole) && std::fabs(whole) < 1e15) ? static_cast<long long>(whole) : 0;
    float h = std::isfinite(whole) ? static_cast<float>(x - whole) : 0.0f;
    // Gradients at the two whole positions around x. The mask wraps the index, so from x = 0
    // upward the pattern repeats every 256 units.
    float g0 = maxNoise1d[maxNoisePermutation[i & 255]];
    float g1 = maxNoise1d[maxNoisePermutation[(i + 1) & 255]];
    // s rises smoothly from 0 to 1 as h does. At h = 0 the result is 0, and as h nears 1 only g1 *
    // (h - 1) remains, which also goes to 0. The noise is therefore 0 at each whole x, and
    // neighbouring cells join without a jump.
    float s = h * h * (3.0f - 2.0f * h);
    return g0 * h + s * (g1 * (h - 1.0f) - g0 * h);
}

} // namespace

float AnimationChannel_float_MaxNoise_float::value(float time) const
{
    // The seed shifts the curve along x by a table entry. Only its low eight bits count, so seeds
    // 1 and 257 give the same curve.
    float x = time * 24.0f * frequency + static_cast<float>(maxNoisePermutation[seed & 255]);
    float n = noiseOctave(x);
    if (fractal) {
        float scale = 2.0f;
        // Octave k runs at 2^k times the base rate, for k from 1 to 5, and is scaled by
        // weights[k]. The octave added before the loop has weight 1, the value of weights[0].
        for (int k = 1; k < 6; ++k, scale *= 2.0f) n += weights[k] * noiseOctave(static_cast<double>(x) * scale);
    }
    return n * amplitude + offset;
}

float AnimationChannel_float_MaxNoise_float::valueState(Pointer&) const
{
    fatal("AnimationChannel: noise channels do not read values back from states");
}

void AnimationChannel_float_MaxNoise_float::updateWeights()
{
    // Each weight is the one before times 2^(roughness - 1). Roughness 0 gives 1, 0.5, 0.25 and so
    // on down to 0.03125; roughness 1 gives 1 for all six. value reads the stored weights, so this
    // must run again whenever roughness changes.
    weights[0] = 1.0f;
    float w1 = std::pow(2.0f, roughness - 1.0f);
    float w = 1.0f;
    for (int k = 1; k < 6; ++k) {
        w *= w1;
        weights[k] = w;
    }
}

bool AnimationChannel_float_MaxNoise_float::read(InputStream& stream)
{
    PayloadReader r{stream, "noise"};
    seed = r.u();
    frequency = r.f();
    amplitude = r.f();
    offset = r.f();
    roughness = r.f();
    for (u32& word : unused) word = r.u();
    fractal = r.byte() != 0;
    // The weights are not part of the payload but derived from roughness, so this has to follow
    // its read. After a failed read the result does not matter, as r.ok is false.
    updateWeights();
    return r.ok;
}

// ---- points -----------------------------------------------------------------------

void AnimationChannel_float_Point3_float::apply(float time, Animatable& target, int valueIndex)
{
    target.animatableSet(valueIndex, value(time));
}

Point3_float AnimationChannel_float_Linear_Point3_float::value(float time) const
{
    int n = keys.count;
    int i = searchTimes(n, time, [&](int k) { return keys[k].time; });
    // Same bounds as linearValue: the end points hold outside the keys, and a single key never
    // reaches keys[i + 1].
    if (i < 0) return keys[0].value;
    if (i >= n - 1) return keys[n - 1].value;
    return lerp3(keys[i].value, keys[i + 1].value, segmentParameter(keys[i].time, keys[i + 1].time, time));
}

bool AnimationChannel_float_Linear_Point3_float::read(InputStream& stream)
{
    PayloadReader r{stream, "linear point"};
    // 16 bytes per key: the time and three coordinates.
    int n = r.count(16);
    keys.resize_tight(n);
    for (int i = 0; i < n && r.ok; ++i) {
        keys[i].time = r.f();
        readTuple(r, keys[i].value);
    }
    return r.ascending(keys);
}

void AnimationChannel_float_Bezier_Point3_float::getState(float time, Pointer& state)
{
    // The state is x, y, z as three floats; interpolateState and applyState depend on this order
    // and size.
    Point3_float p = value(time);
    state.put(p.x);
    state.put(p.y);
    state.put(p.z);
}

void AnimationChannel_float_Bezier_Point3_float::interpolateState(Pointer& out, float weight, ConstPointer& from,
                                                                  ConstPointer& to)
{
    // Both points are read completely before the first put. Writing x earlier would not harm
    // separate buffers, but this order also lets out share its place with from or to.
    float a[3], b[3];
    for (float& v : a) v = from.get<float>();
    for (float& v : b) v = to.get<float>();
    for (int k = 0; k < 3; ++k) out.put(lerp(a[k], b[k], weight));
}

void AnimationChannel_float_Bezier_Point3_float::applyState(Pointer& state, Animatable& target, int valueIndex)
{
    Point3_float p;
    p.x = state.get<float>();
    p.y = state.get<float>();
    p.z = state.get<float>();
    target.animatableSet(valueIndex, p);
}

int AnimationChannel_float_Bezier_Point3_float::regTo(Fp::AnimationBlender& blender, Animatable& target,
                                                      int valueIndex)
{
    return blender.add_float3(target, valueIndex);
}

void AnimationChannel_float_Bezier_Point3_float::setToAndBlend(float time, Fp::AnimationBlender& blender, int entry,
                                                               float weight, Pointer&)
{
    // Keeps no segment index: the search starts afresh on each call and the cursor stays where it
    // is, so the forward version can simply call this one.
    Point3_float p = value(time);
    float values[3] = {p.x, p.y, p.z};
    blender.blend_float3(entry, weight, values);
}

void AnimationChannel_float_Bezier_Point3_float::forwardToAndBlend(float time, Fp::AnimationBlender& blender,
                                                                   int entry, float weight, Pointer& cursor)
{
    setToAndBlend(time, blender, entry, weight, cursor);
}

Point3_float AnimationChannel_float_Bezier_Point3_float::value(float time) const
{
    // The x component's segment times choose the segment.
    const auto* all = segments[0].c;
    int n = segments.count;
    // all treats the c arrays of the segments as one flat run of 3 * n entries, so a segment must
    // hold nothing besides its three c entries. The z component of segment 1 is entry 1 * 3 + 2 =
    // 5.
    int i = bezierSearch(all, n, 3, time);
    Point3_float p;
    // The components share the index i, but each solves its own time polynomial for time. For -1
    // and n each takes its own start or end value.
    for (int k = 0; k < 3; ++k) p[k] = bezierValueAt(all, n, i, time, k, 3);
    return p;
}

bool AnimationChannel_float_Bezier_Point3_float::read(InputStream& stream)
{
    PayloadReader r{stream, "Bezier point"};
    // 96 bytes per segment: three components of 32 bytes, stored x, y, z.
    int n = r.count(96);
    segments.resize_tight(n);
    for (int i = 0; i < n && r.ok; ++i)
        for (auto& c : segments[i].c) readSegment(r, c);
    for (int i = 0; i < n && r.ok; ++i)
        r.orderedTime(segments[i].c[0].a[0], i ? &segments[i - 1].c[0].a[0] : nullptr);
    return r.ok;
}

Point3_float AnimationChannel_float_MaxTcb_Point3_float::value(float time) const
{
    int i = searchTimes(keys.count, time, [&](int k) { return keys[k].time; });
    Point3_float p;
    // Each coordinate is blended on its own, with the same key index and the same tension,
    // continuity, bias and ease values.
    for (int c = 0; c < 3; ++c) p[c] = tcbSegment(keys.items, keys.count, i, time, [c](Key const& k) { return k.value[c]; });
    return p;
}

bool AnimationChannel_float_MaxTcb_Point3_float::read(InputStream& stream)
{
    PayloadReader r{stream, "TCB point"};
    // Nine floats per key: the time, three coordinates and five shape values, with easeTo again
    // ahead of easeFrom.
    int n = r.count(36);
    keys.resize_tight(n);
    for (int i = 0; i < n && r.ok; ++i) {
        Key& k = keys[i];
        k.time = r.f();
        readTuple(r, k.value);
        k.tension = r.f();
        k.continuity = r.f();
        k.bias = r.f();
        k.easeTo = r.f();
        k.easeFrom = r.f();
    }
    return r.ascending(keys);
}

// ---- flags -----------------------------------------------------------------------------

void AnimationChannel_float_bool::apply(float time, Animatable& target, int valueIndex)
{
    target.animatableSet(valueIndex, value(time));
}

bool AnimationChannel_float_List_bool::value(float time) const
{
    return keys[steppedIndex(keys, time)].flag;
}

// Reduces the keys to those from start to end and keeps the flag that was in force at start. Key
// times are not shifted. With keys 0 on, 5 off, 10 on, cut(3, 7) leaves 3 on, 5 off.
void AnimationChannel_float_List_bool::cut(float start, float end)
{
    if (keys.count == 0) return;
    int before = -1;
    // Finds the last key before start; its flag is the one in force there. Without such a key the
    // first key's flag applies, just as value answers for early times.
    for (int i = 0; i < keys.count && keys[i].time < start; ++i) before = i;
    bool flagAtStart = before >= 0 ? keys[before].flag : keys[0].flag;
    DynamicArray<Key> kept;
    int firstKept = -1;
    for (int i = 0; i < keys.count; ++i) {
        // The small tolerance at the end keeps a key that rounding has pushed just past end.
        if (keys[i].time >= start && keys[i].time <= end + 0.0001f) {
            if (firstKept < 0) firstKept = i;
            kept.add(keys[i]);
        }
    }
    if (kept.count == 0) {
        // No key lies in the range, so the flag is constant there. One key at start preserves it
        // and keeps the array from becoming empty, which value could not index.
        kept.add(Key{start, flagAtStart});
    } else if (kept[0].time > start + 0.0001f && firstKept != 0 && kept[0].flag != flagAtStart) {
        // A key at start is added only if the flag changes inside the range. If the first kept key
        // has the same flag, times before it already read that flag, and if it was the very first
        // key, nothing came before it.
        kept.addAt(0, Key{start, flagAtStart});
    }
    keys = kept;
}

void AnimationChannel_float_List_bool::getState(float time, Pointer& state)
{
    state.put<s32>(value(time) ? 1 : 0);
}

void AnimationChannel_float_List_bool::interpolateState(Pointer& out, float, ConstPointer& from, ConstPointer& to)
{
    // A flag has no value in between, so to is taken whatever the weight. The read of from is
    // still needed to move its pointer on to the next channel's state.
    from.get<s32>();
    out.put<s32>(to.get<s32>());
}

void AnimationChannel_float_List_bool::applyState(Pointer& state, Animatable& target, int valueIndex)
{
    target.animatableSet(valueIndex, state.get<s32>() != 0);
}

int AnimationChannel_float_List_bool::regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex)
{
    // Flags use the blender's float entries: each blend call passes 1.0 or 0.0 together with its
    // weight.
    return blender.add_float(target, valueIndex);
}

void AnimationChannel_float_List_bool::setToAndBlend(float time, Fp::AnimationBlender& blender, int entry,
                                                     float weight, Pointer&)
{
    blender.blend_float(entry, weight, value(time) ? 1.0f : 0.0f);
}

void AnimationChannel_float_List_bool::forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry,
                                                         float weight, Pointer& cursor)
{
    setToAndBlend(time, blender, entry, weight, cursor);
}

bool AnimationChannel_float_List_bool::read(InputStream& stream)
{
    PayloadReader r{stream, "stepped flag"};
    // Five bytes per key: a float time and one flag byte, where any nonzero byte counts as set.
    int n = r.count(5);
    keys.resize(n);
    for (int i = 0; i < n && r.ok; ++i) {
        keys[i].time = r.f();
        keys[i].flag = r.byte() != 0;
    }
    return r.ascending(keys);
}

// ---- creators and type records ------------------------------------------------------------

} // namespace Qe

#include "AnimationChannelLoader.h"

namespace Qe {
// The type records below take these objects by reference, so the creators are defined first.
const AnimationChannel_creator AnimationChannel_creator_instance;
// Creators of abstract classes add nothing of their own; the create they inherit logs an error and
// returns null.
class AnimationChannel_float_creator : public AnimationChannel_creator {};
const AnimationChannel_float_creator AnimationChannel_float_creator_instance;
class AnimationChannel_float_float_creator : public AnimationChannel_creator {};
const AnimationChannel_float_float_creator AnimationChannel_float_float_creator_instance;
class AnimationChannel_float_Point3_float_creator : public AnimationChannel_creator {};
const AnimationChannel_float_Point3_float_creator AnimationChannel_float_Point3_float_creator_instance;
class AnimationChannel_float_bool_creator : public AnimationChannel_creator {};
const AnimationChannel_float_bool_creator AnimationChannel_float_bool_creator_instance;
} // namespace Qe

// Defined ahead of the derived record, which refers to it as its parent. Objects in one source
// file that need initialization at run time are built in order of definition, so moving this down
// could expose an unbuilt parent.
template <>
const Qe::AnimationChannelInfo Qe::TypeInfoableRoot<Qe::AnimationChannel, Qe::AnimationChannelInfo>::m_stypeInfo{
    static_cast<int>(Qe::AnimationChannel::TypeId), "AnimationChannel", Qe::AnimationChannel_creator_instance};

// The parent is passed as a non-const reference, hence the cast on the root record, which is
// declared const.
template <>
const Qe::AnimationChannelDerivedInfo
    Qe::TypeInfoableDerived<Qe::AnimationChannel_float, Qe::AnimationChannelDerivedInfo,
                            Qe::AnimationChannel>::m_stypeInfo{static_cast<int>(Qe::AnimationChannel_float::TypeId),
                                                               "AnimationChannel_float",
                                                               const_cast<Qe::AnimationChannelInfo&>(
                                                                   Qe::AnimationChannel::m_stypeInfo),
                                                               Qe::AnimationChannel_float_creator_instance};

// The arguments are class, parent and creator. The abstract classes stand first because the
// concrete types below name them as parents, and the concrete creators come before the type
// entries that use them. A new channel needs both a creator entry and a type entry, in that order.
QE_CHANNEL_TYPE(AnimationChannel_float_float, AnimationChannel_float, AnimationChannel_float_float_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_Point3_float, AnimationChannel_float, AnimationChannel_float_Point3_float_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_bool, AnimationChannel_float, AnimationChannel_float_bool_creator)

QE_CHANNEL_CREATOR(AnimationChannel_float_Linear_float, AnimationChannel_float_Linear_float_creator)
QE_CHANNEL_CREATOR(AnimationChannel_float_Bezier_float, AnimationChannel_float_Bezier_float_creator)
QE_CHANNEL_CREATOR(AnimationChannel_float_MaxTcb_float, AnimationChannel_float_MaxTcb_float_creator)
QE_CHANNEL_CREATOR(AnimationChannel_float_Constant_float, AnimationChannel_float_Constant_float_creator)
QE_CHANNEL_CREATOR(AnimationChannel_float_List_float, AnimationChannel_float_List_float_creator)
QE_CHANNEL_CREATOR(AnimationChannel_float_MaxNoise_float, AnimationChannel_float_MaxNoise_float_creator)
QE_CHANNEL_CREATOR(AnimationChannel_float_Linear_Point3_float, AnimationChannel_float_Linear_Point3_float_creator)
QE_CHANNEL_CREATOR(AnimationChannel_float_Bezier_Point3_float, AnimationChannel_float_Bezier_Point3_float_creator)
QE_CHANNEL_CREATOR(AnimationChannel_float_MaxTcb_Point3_float, AnimationChannel_float_MaxTcb_Point3_float_creator)
QE_CHANNEL_CREATOR(AnimationChannel_float_List_bool, AnimationChannel_float_List_bool_creator)

QE_CHANNEL_TYPE(AnimationChannel_float_Linear_float, AnimationChannel_float_float, AnimationChannel_float_Linear_float_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_Bezier_float, AnimationChannel_float_float, AnimationChannel_float_Bezier_float_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_MaxTcb_float, AnimationChannel_float_float, AnimationChannel_float_MaxTcb_float_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_Constant_float, AnimationChannel_float_float,
                AnimationChannel_float_Constant_float_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_List_float, AnimationChannel_float_float, AnimationChannel_float_List_float_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_MaxNoise_float, AnimationChannel_float_float,
                AnimationChannel_float_MaxNoise_float_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_Linear_Point3_float, AnimationChannel_float_Point3_float,
                AnimationChannel_float_Linear_Point3_float_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_Bezier_Point3_float, AnimationChannel_float_Point3_float,
                AnimationChannel_float_Bezier_Point3_float_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_MaxTcb_Point3_float, AnimationChannel_float_Point3_float,
                AnimationChannel_float_MaxTcb_Point3_float_creator)
QE_CHANNEL_TYPE(AnimationChannel_float_List_bool, AnimationChannel_float_bool, AnimationChannel_float_List_bool_creator)
