#pragma once
// Keyframe channels. A channel is the key data of one animated property:
// given a time in frames it produces a value (float, point, flag, rotation,
// matrix) and writes it into an Animatable. Clip files store each channel as
// a type id and the class's own payload; the classes register under
// AnimationChannel_float (0x3001) so the loader finds the creator by id.
//
// Evaluation never writes into the channel: iterators keep each channel's
// cursor (the key index used last) in their own cache, and cross-fade
// states keep values in their own buffers. Every operation advances the
// cursor it is given by exactly the channel's cacheSize() or stateSize(), so
// the sizes below are part of the layout of those shared buffers.
//
// Payloads come from downloaded tables: the creators read with the plain
// reads, check each count against the bytes left before allocating, and
// return null for a malformed payload (logged) rather than stopping.
// Operations a class does not support (state operations of the TCB
// channels, blending of most) are programming errors and stop the program.
#include "qe/Animatable.h"
#include "qe/Array.h"
#include "qe/Matrix.h"
#include "qe/Quaternion.h"
#include "qe/SharedPointer.h"
#include "qe/TypeInfo.h"
#include "qe/Types.h"
#include "qe/Vector.h"

#include <cstring>

namespace Qe {

class InputStream;
class AnimationChannel;
class AnimationChannel_float;

// Byte cursors over an iterator's cache or a state buffer.
struct Pointer {
    u8* p = nullptr;
    template <class T>
    T peek() const
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    template <class T>
    T get()
    {
        T v = peek<T>();
        p += sizeof v;
        return v;
    }
    template <class T>
    void put(const T& v)
    {
        std::memcpy(p, &v, sizeof v);
        p += sizeof v;
    }
};

struct ConstPointer {
    const u8* p = nullptr;
    template <class T>
    T get()
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }
};

// Sub-channels of containers may hold containers; a crafted file could nest
// them until the stack runs out, so nesting stops at this depth.
enum { MaxChannelDepth = 8 };

// Creators of the channel family. The base is that of the abstract classes:
// a file naming one is malformed (logged, null).
class AnimationChannel_creator {
public:
    virtual ~AnimationChannel_creator() = default;
    // `depth` is the container nesting of the channel being read.
    virtual AnimationChannel* create(InputStream& stream, int depth) const;
};
using AnimationChannelInfo = TypeInfo_WithCreatorRoot<AnimationChannel_creator>;
using AnimationChannelDerivedInfo = TypeInfo_WithCreatorDerived<AnimationChannel_creator, AnimationChannelInfo>;

// Reads one channel of type `typeId` (not 0) from the stream: the class
// registered under AnimationChannel_float, following successor ids. Null
// (logged) for an unknown or abstract id, a malformed payload, or nesting
// deeper than MaxChannelDepth.
AnimationChannel_float* createAnimationChannel(InputStream& stream, u32 typeId, int depth = 0);
// Reads a sub-channel: a u32 type id (0 = absent, `absent` set) and its
// payload. Null with `absent` clear when malformed.
AnimationChannel_float* readSubChannel(InputStream& stream, int depth, bool& absent);

namespace Fp {
class AnimationBlender;
}

class AnimationChannel : public VSharedObject, public TypeInfoableRoot<AnimationChannel, AnimationChannelInfo> {
public:
    static constexpr u32 TypeId = 0x3000;
    ~AnimationChannel() override = default;
};

class AnimationChannel_float
    : public TypeInfoableDerived<AnimationChannel_float, AnimationChannelDerivedInfo, AnimationChannel> {
public:
    static constexpr u32 TypeId = 0x3001;

    virtual int stateSize() const = 0;
    virtual int cacheSize() const = 0;
    // A new channel with a copy of the keys, reference count 0.
    virtual AnimationChannel_float* clone() const;
    virtual void cut(float, float) {}
    virtual void getState(float time, Pointer& state);
    virtual void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to);
    virtual void applyState(Pointer& state, Animatable& target, int valueIndex);
    virtual void apply(float time, Animatable& target, int valueIndex) = 0;
    // Base: apply, no cursor (channels without a cache).
    virtual void setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor);
    virtual void forwardToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor);
    virtual int regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex);
    virtual void setToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight, Pointer& cursor);
    virtual void forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight,
                                   Pointer& cursor);

    // Whether getState, interpolateState and applyState work (callers with
    // channels from a file ask before building cross-fade states).
    virtual bool supportsStates() const { return true; }
};

// ---- floats -------------------------------------------------------------

class AnimationChannel_float_float
    : public TypeInfoableDerived<AnimationChannel_float_float, AnimationChannelDerivedInfo, AnimationChannel_float> {
public:
    static constexpr u32 TypeId = 0x3002;

    int stateSize() const override { return 4; }
    int cacheSize() const override { return 0; }
    void getState(float time, Pointer& state) override;
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    void apply(float time, Animatable& target, int valueIndex) override;
    void setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    void forwardToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    // The float blender table: weight x value.
    int regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex) override;
    void setToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight, Pointer& cursor) override;
    void forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight,
                           Pointer& cursor) override;

    virtual float value(float time) const = 0;
    // Base: value, no cursor.
    virtual float setToAndValue(float time, Pointer& cursor);
    virtual float forwardToAndValue(float time, Pointer& cursor);
    // Reads one float from a state.
    virtual float valueState(Pointer& state) const;
    virtual void addToValues(float delta) = 0;
    virtual void multiplyValues(float factor) = 0;
    // Whether valueState works (Euler-angle channels need it for states).
    virtual bool supportsValueState() const { return true; }
};

struct AnimationKey_float {
    float time;
    float value;
};

class AnimationChannel_float_Linear_float
    : public TypeInfoableDerived<AnimationChannel_float_Linear_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_float> {
public:
    static constexpr u32 TypeId = 0x3003;
    AnimationChannel_float* clone() const override;
    float value(float time) const override;
    void addToValues(float delta) override;
    void multiplyValues(float factor) override;
    bool read(InputStream& stream);

    DynamicArray<AnimationKey_float> keys;
};

class AnimationChannel_float_Bezier_float
    : public TypeInfoableDerived<AnimationChannel_float_Bezier_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_float> {
public:
    static constexpr u32 TypeId = 0x3004;
    // Time A0 + A1 s + A2 s^2 + A3 s^3 and value B0 + ... over s in [0, 1].
    struct Segment {
        float a[4];
        float b[4];
    };
    int cacheSize() const override { return 4; }
    AnimationChannel_float* clone() const override;
    float value(float time) const override;
    float setToAndValue(float time, Pointer& cursor) override;
    float forwardToAndValue(float time, Pointer& cursor) override;
    void addToValues(float delta) override;
    void multiplyValues(float factor) override;
    bool read(InputStream& stream);

    // The segment of `time`: -1 before the first, the count at or after
    // the end.
    int search(float time) const;
    float valueAt(int segment, float time) const;

    DynamicArray<Segment> segments;
};

class AnimationChannel_float_MaxTcb_float
    : public TypeInfoableDerived<AnimationChannel_float_MaxTcb_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_float> {
public:
    static constexpr u32 TypeId = 0x3005;
    struct Key {
        float time, value, tension, continuity, bias, easeTo, easeFrom;
    };
    int stateSize() const override { return 0; }
    AnimationChannel_float* clone() const override;
    void getState(float time, Pointer& state) override;
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    int regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex) override;
    void setToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight, Pointer& cursor) override;
    void forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight,
                           Pointer& cursor) override;
    bool supportsStates() const override { return false; }
    float value(float time) const override;
    float valueState(Pointer& state) const override;
    bool supportsValueState() const override { return false; }
    void addToValues(float delta) override;
    void multiplyValues(float factor) override;
    bool read(InputStream& stream);

    DynamicArray<Key> keys;
};

class AnimationChannel_float_Constant_float
    : public TypeInfoableDerived<AnimationChannel_float_Constant_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_float> {
public:
    static constexpr u32 TypeId = 0x3006;
    AnimationChannel_float* clone() const override;
    float value(float) const override { return constant; }
    void addToValues(float delta) override { constant += delta; }
    void multiplyValues(float factor) override { constant *= factor; }
    bool read(InputStream& stream);

    float constant = 0.0f;
};

class AnimationChannel_float_List_float
    : public TypeInfoableDerived<AnimationChannel_float_List_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_float> {
public:
    static constexpr u32 TypeId = 0x3007;
    AnimationChannel_float* clone() const override;
    float value(float time) const override;
    float valueState(Pointer& state) const override;
    bool supportsValueState() const override { return false; }
    void addToValues(float delta) override;
    void multiplyValues(float factor) override;
    bool read(InputStream& stream);

    DynamicArray<AnimationKey_float> keys;
};

// The noise tables: a permutation of 0-255 and 256 gradients in [-1, 1).
extern const u8 maxNoisePermutation[256];
extern const float maxNoise1d[256];

class AnimationChannel_float_MaxNoise_float
    : public TypeInfoableDerived<AnimationChannel_float_MaxNoise_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_float> {
public:
    static constexpr u32 TypeId = 0x3008;
    AnimationChannel_float* clone() const override;
    int regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex) override;
    void setToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight, Pointer& cursor) override;
    void forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight,
                           Pointer& cursor) override;
    float value(float time) const override;
    float valueState(Pointer& state) const override;
    bool supportsValueState() const override { return false; }
    void addToValues(float delta) override { offset += delta; }
    void multiplyValues(float factor) override
    {
        amplitude *= factor;
        offset *= factor;
    }
    bool read(InputStream& stream);
    // The octave weights from the roughness.
    void updateWeights();

    u32 seed = 0;
    float frequency = 0.0f;
    float amplitude = 0.0f;
    float offset = 0.0f;
    float roughness = 0.0f;
    // Kept from the file, not used.
    u32 unused[4] = {};
    bool fractal = false;
    float weights[6] = {1, 1, 1, 1, 1, 1};
};

// ---- points ---------------------------------------------------------------

class AnimationChannel_float_Point3_float
    : public TypeInfoableDerived<AnimationChannel_float_Point3_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float> {
public:
    static constexpr u32 TypeId = 0x3040;
    int stateSize() const override { return 0; }
    int cacheSize() const override { return 0; }
    void apply(float time, Animatable& target, int valueIndex) override;
    virtual Point3_float value(float time) const = 0;
};

class AnimationChannel_float_Linear_Point3_float
    : public TypeInfoableDerived<AnimationChannel_float_Linear_Point3_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_Point3_float> {
public:
    static constexpr u32 TypeId = 0x3041;
    struct Key {
        float time;
        Point3_float value;
    };
    bool supportsStates() const override { return false; }
    Point3_float value(float time) const override;
    bool read(InputStream& stream);

    DynamicArray<Key> keys;
};

class AnimationChannel_float_Bezier_Point3_float
    : public TypeInfoableDerived<AnimationChannel_float_Bezier_Point3_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_Point3_float> {
public:
    static constexpr u32 TypeId = 0x3042;
    // x, y and z, each a Bezier segment of its own.
    struct Segment {
        AnimationChannel_float_Bezier_float::Segment c[3];
    };
    int stateSize() const override { return 12; }
    void getState(float time, Pointer& state) override;
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    int regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex) override;
    void setToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight, Pointer& cursor) override;
    void forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight,
                           Pointer& cursor) override;
    Point3_float value(float time) const override;
    bool read(InputStream& stream);

    DynamicArray<Segment> segments;
};

class AnimationChannel_float_MaxTcb_Point3_float
    : public TypeInfoableDerived<AnimationChannel_float_MaxTcb_Point3_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_Point3_float> {
public:
    static constexpr u32 TypeId = 0x3043;
    struct Key {
        float time;
        Point3_float value;
        float tension, continuity, bias, easeTo, easeFrom;
    };
    bool supportsStates() const override { return false; }
    Point3_float value(float time) const override;
    bool read(InputStream& stream);

    DynamicArray<Key> keys;
};

// ---- flags ------------------------------------------------------------------

class AnimationChannel_float_bool
    : public TypeInfoableDerived<AnimationChannel_float_bool, AnimationChannelDerivedInfo, AnimationChannel_float> {
public:
    static constexpr u32 TypeId = 0x3060;
    void apply(float time, Animatable& target, int valueIndex) override;
    virtual bool value(float time) const = 0;
};

class AnimationChannel_float_List_bool
    : public TypeInfoableDerived<AnimationChannel_float_List_bool, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_bool> {
public:
    static constexpr u32 TypeId = 0x3061;
    struct Key {
        float time;
        bool flag;
    };
    int stateSize() const override { return 4; }
    int cacheSize() const override { return 0; }
    // Keeps the keys of [start, end] and the flag in force at start.
    void cut(float start, float end) override;
    void getState(float time, Pointer& state) override;
    // The to flag, whatever the weight.
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    int regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex) override;
    void setToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight, Pointer& cursor) override;
    void forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight,
                           Pointer& cursor) override;
    bool value(float time) const override;
    bool read(InputStream& stream);

    DynamicArray<Key> keys;
};

// ---- rotations ----------------------------------------------------------------

class AnimationChannel_float_Quaternion_float
    : public TypeInfoableDerived<AnimationChannel_float_Quaternion_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float> {
public:
    static constexpr u32 TypeId = 0x3080;
    int stateSize() const override { return 16; }
    int cacheSize() const override { return 0; }
    // States hold the rotation; blends are normalised linear with the to
    // rotation turned to the from side.
    void getState(float time, Pointer& state) override;
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    void apply(float time, Animatable& target, int valueIndex) override;
    virtual Quaternion_float value(float time) const = 0;
};

struct AnimationKey_Quaternion_float {
    float time;
    Quaternion_float rotation;
};

class AnimationChannel_float_Slerp_Quaternion_float
    : public TypeInfoableDerived<AnimationChannel_float_Slerp_Quaternion_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_Quaternion_float> {
public:
    static constexpr u32 TypeId = 0x3081;
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    Quaternion_float value(float time) const override;
    bool read(InputStream& stream);

    DynamicArray<AnimationKey_Quaternion_float> keys;
};

class AnimationChannel_float_Lerp_Quaternion_float
    : public TypeInfoableDerived<AnimationChannel_float_Lerp_Quaternion_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_Quaternion_float> {
public:
    static constexpr u32 TypeId = 0x3082;
    int cacheSize() const override { return 4; }
    void setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    void forwardToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    Quaternion_float value(float time) const override;
    Quaternion_float valueAt(int key, float time) const;
    bool read(InputStream& stream);

    DynamicArray<AnimationKey_Quaternion_float> keys;
};

// Packed keys: 16-bit tick times, rotations as four 16-bit components with
// 32767 for 1.0, translations and scales as 16-bit steps above a minimum.
struct PackedRotation {
    s16 q[4];
};

class AnimationChannel_float_Lerp_Quaternion_float_A
    : public TypeInfoableDerived<AnimationChannel_float_Lerp_Quaternion_float_A, AnimationChannelDerivedInfo,
                                 AnimationChannel_float_Quaternion_float> {
public:
    static constexpr u32 TypeId = 0x3083;
    struct Key {
        u16 time;
        PackedRotation rotation;
    };
    int cacheSize() const override { return 4; }
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    // The quaternion alone, whatever the flags.
    void apply(float time, Animatable& target, int valueIndex) override;
    void setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    void forwardToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    int regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex) override;
    void setToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight, Pointer& cursor) override;
    void forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight,
                           Pointer& cursor) override;
    Quaternion_float value(float time) const override;
    Quaternion_float valueAt(int key, float time) const;
    bool read(InputStream& stream);

    float ticksPerFrame = 1.0f;
    u32 flags = 0;
    Point3_float translation;
    Scale3_float scale{1.0f, 1.0f, 1.0f};
    DynamicArray<Key> keys;

private:
    void write_(Quaternion_float const& q, Animatable& target, int valueIndex) const;
    void blend_(int key, float time, Fp::AnimationBlender& blender, int entry, float weight) const;
};

// ---- containers ------------------------------------------------------------------

class AnimationChannel_float_Channel3
    : public TypeInfoableDerived<AnimationChannel_float_Channel3, AnimationChannelDerivedInfo, AnimationChannel_float> {
public:
    static constexpr u32 TypeId = 0x3200;
    int stateSize() const override;
    int cacheSize() const override;
    void getState(float time, Pointer& state) override;
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    void apply(float time, Animatable& target, int valueIndex) override;
    void setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    void forwardToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    bool supportsStates() const override;
    bool read(InputStream& stream, int depth);

    // Sub-channel k drives value index + k; each may be absent.
    SharedPointer<AnimationChannel_float> sub[3];
};

// Rotation-matrix builders by axis order (0 xyx ... 11 zyz).
extern void (*const loadRotate_Matrix_float[12])(Matrix_float&, float, float, float);

class AnimationChannel_float_IndependentEulerAngles3_float
    : public TypeInfoableDerived<AnimationChannel_float_IndependentEulerAngles3_float, AnimationChannelDerivedInfo,
                                 AnimationChannel_float> {
public:
    static constexpr u32 TypeId = 0x3201;
    int stateSize() const override;
    int cacheSize() const override;
    void getState(float time, Pointer& state) override;
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    void apply(float time, Animatable& target, int valueIndex) override;
    void setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    // Writes the rotation as a quaternion.
    void forwardToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    bool supportsStates() const override;
    bool read(InputStream& stream, int depth);

    // The three angles in radians; all present once loaded.
    SharedPointer<AnimationChannel_float_float> angle[3];
    u32 axisOrder = 0;
};

class AnimationChannel_float_Transform
    : public TypeInfoableDerived<AnimationChannel_float_Transform, AnimationChannelDerivedInfo, AnimationChannel_float> {
public:
    static constexpr u32 TypeId = 0x3220;
    int stateSize() const override;
    int cacheSize() const override;
    void getState(float time, Pointer& state) override;
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    // Both sub-channels, then the scale (1, 1, 1).
    void apply(float time, Animatable& target, int valueIndex) override;
    void setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    void forwardToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    bool supportsStates() const override;
    bool read(InputStream& stream, int depth);

    SharedPointer<AnimationChannel_float> sub[2];
};

// ---- matrices and transforms ---------------------------------------------------------

class AnimationChannel_float_Matrix3x4
    : public TypeInfoableDerived<AnimationChannel_float_Matrix3x4, AnimationChannelDerivedInfo, AnimationChannel_float> {
public:
    static constexpr u32 TypeId = 0x3221;
    // The x, y and z axis rows, then the translation row.
    struct Key {
        float time;
        float m[12];
    };
    int stateSize() const override { return 48; }
    int cacheSize() const override { return 4; }
    void getState(float time, Pointer& state) override;
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    void apply(float time, Animatable& target, int valueIndex) override;
    void setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    void forwardToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    bool read(InputStream& stream);

    DynamicArray<Key> keys;
};

// Translation, rotation and scale of one time, and the matrix built from
// them (rotation, rows scaled, translation row).
struct AnimationTqs {
    Point3_float translation;
    Quaternion_float rotation;
    Scale3_float scale{1.0f, 1.0f, 1.0f};

    void toMatrix(Matrix_float& out, bool withScale) const;
};

// The keyed transform classes share one body; the flavour says what a key
// holds and how it is stored.
class AnimationChannel_float_TransformKeys : public AnimationChannel_float {
public:
    int stateSize() const override { return hasScale() ? 40 : 28; }
    int cacheSize() const override { return 4; }
    void getState(float time, Pointer& state) override;
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    void apply(float time, Animatable& target, int valueIndex) override;
    void setToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    void forwardToAndApply(float time, Animatable& target, int valueIndex, Pointer& cursor) override;
    int regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex) override;
    void setToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight, Pointer& cursor) override;
    void forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight,
                           Pointer& cursor) override;

    virtual bool hasScale() const = 0;
    // Whether the blender takes this class (translation-rotation-scale table).
    virtual bool blends() const = 0;
    virtual int keyCount() const = 0;
    // Key time in the unit the search compares: frames, or ticks.
    virtual float keyTime(int key) const = 0;
    // Frames to the unit of keyTime.
    virtual float timeScale() const { return 1.0f; }
    // The value between key and key + 1 (ends: the end key). `normalise`
    // off gives the blender's unnormalised rotation.
    virtual void valueAt(int key, float time, AnimationTqs& out, bool normalise) const = 0;
    // Whether the written matrix carries the scale.
    virtual bool matrixScaled() const { return hasScale(); }

    int search(float time) const;
    int step(float time, int key) const;
    void value(float time, AnimationTqs& out) const { valueAt(search(time), time, out, true); }
    void write(AnimationTqs const& value, Animatable& target, int valueIndex) const;
    void blend(int key, float time, Fp::AnimationBlender& blender, int entry, float weight) const;
};

struct AnimationKey_Tq {
    float time;
    Point3_float translation;
    Quaternion_float rotation;
};

struct AnimationKey_Tqs {
    float time;
    Point3_float translation;
    Quaternion_float rotation;
    Scale3_float scale;
};

class AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float
    : public TypeInfoableDerived<AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float,
                                 AnimationChannelDerivedInfo, AnimationChannel_float_TransformKeys> {
public:
    static constexpr u32 TypeId = 0x3223;
    bool hasScale() const override { return false; }
    bool blends() const override { return true; }
    int keyCount() const override { return keys.count; }
    float keyTime(int key) const override { return keys[key].time; }
    void valueAt(int key, float time, AnimationTqs& out, bool normalise) const override;
    bool read(InputStream& stream);

    DynamicArray<AnimationKey_Tq> keys;
};

class AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float
    : public TypeInfoableDerived<AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float,
                                 AnimationChannelDerivedInfo, AnimationChannel_float_TransformKeys> {
public:
    static constexpr u32 TypeId = 0x3224;
    bool hasScale() const override { return true; }
    bool blends() const override { return false; }
    int keyCount() const override { return keys.count; }
    float keyTime(int key) const override { return keys[key].time; }
    void valueAt(int key, float time, AnimationTqs& out, bool normalise) const override;
    bool read(InputStream& stream);

    DynamicArray<AnimationKey_Tqs> keys;
};

class AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_A
    : public TypeInfoableDerived<AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_A,
                                 AnimationChannelDerivedInfo, AnimationChannel_float_TransformKeys> {
public:
    static constexpr u32 TypeId = 0x3225;
    struct Key {
        u16 time;
        u16 translation[3];
        PackedRotation rotation;
    };
    // State: translation and rotation; the constant scale is not part of it.
    bool hasScale() const override { return false; }
    bool matrixScaled() const override { return (flags & 1) != 0; }
    bool blends() const override { return true; }
    int keyCount() const override { return keys.count; }
    float keyTime(int key) const override { return keys[key].time; }
    float timeScale() const override { return ticksPerFrame; }
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    void valueAt(int key, float time, AnimationTqs& out, bool normalise) const override;
    bool read(InputStream& stream);

    float ticksPerFrame = 1.0f;
    Tuple3_float translationMinimum;
    Tuple3_float translationStep;
    u32 flags = 0;
    Scale3_float scale{1.0f, 1.0f, 1.0f};
    DynamicArray<Key> keys;
};

class AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float_A
    : public TypeInfoableDerived<AnimationChannel_float_Lerp_Translation_float_Lerp_Quaternion_float_Lerp_Scale3_float_A,
                                 AnimationChannelDerivedInfo, AnimationChannel_float_TransformKeys> {
public:
    static constexpr u32 TypeId = 0x3226;
    struct Key {
        u16 time;
        u16 translation[3];
        PackedRotation rotation;
        u16 scale[3];
    };
    bool hasScale() const override { return true; }
    bool blends() const override { return true; }
    int keyCount() const override { return keys.count; }
    float keyTime(int key) const override { return keys[key].time; }
    float timeScale() const override { return ticksPerFrame; }
    void valueAt(int key, float time, AnimationTqs& out, bool normalise) const override;
    bool read(InputStream& stream);

    float ticksPerFrame = 1.0f;
    Tuple3_float translationMinimum;
    Tuple3_float translationStep;
    Tuple3_float scaleMinimum;
    Tuple3_float scaleStep;
    DynamicArray<Key> keys;
};

class AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float
    : public TypeInfoableDerived<AnimationChannel_float_Const_Translation_float_Quaternion_float_Scale3_float,
                                 AnimationChannelDerivedInfo, AnimationChannel_float> {
public:
    static constexpr u32 TypeId = 0x3227;
    enum : u32 { HasTranslation = 1, HasRotation = 2, HasScale = 4 };
    int stateSize() const override { return 40; }
    int cacheSize() const override { return 0; }
    // States hold all three parts; the parts the flags leave out are
    // translation 0, the identity rotation and scale 1.
    void getState(float time, Pointer& state) override;
    void interpolateState(Pointer& out, float weight, ConstPointer& from, ConstPointer& to) override;
    void applyState(Pointer& state, Animatable& target, int valueIndex) override;
    void apply(float time, Animatable& target, int valueIndex) override;
    int regTo(Fp::AnimationBlender& blender, Animatable& target, int valueIndex) override;
    void setToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight, Pointer& cursor) override;
    void forwardToAndBlend(float time, Fp::AnimationBlender& blender, int entry, float weight,
                           Pointer& cursor) override;
    bool read(InputStream& stream);

    u32 flags = 0;
    AnimationTqs value;
};

// Decoders of the packed key streams, shared with the tests: each reads
// `count` keys after the header. False on a short or malformed stream.
struct PackedKeyHeader {
    u16 firstStep = 1;
    u16 secondStep = 1;
};
// A rotation from its flags byte and the bytes after it, against the
// previous rotation.
bool readPackedRotation(InputStream& stream, u8 flags, PackedRotation& rotation);
// The fourth component from the three stored ones.
s16 rebuildPackedComponent(int a, int b, int c, bool negate);

} // namespace Qe
