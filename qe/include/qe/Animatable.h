#pragma once
// Targets of keyframe animation. Every object a clip can drive (scene nodes,
// cameras, lights, skeletons, emitters, materials) derives from Animatable,
// names itself by a category and an interned name so clip files can find
// it, and overrides the `animatableSet` forms for the value types it takes.
// The value index selects the property (which joint, which colour); its
// meaning is the target's own. A target sent a value type it does not take
// is a programming error in the clip data's making: a fatal stop.
//
// AnimationBlender accumulates weighted values per target and value index
// while several clips are mixed; it only sums.
#include "qe/Array.h"
#include "qe/IString.h"
#include "qe/Matrix.h"
#include "qe/Quaternion.h"
#include "qe/Types.h"
#include "qe/Vector.h"

namespace Qe {

class InputStream;
class ModelMeta;
// Declared only: nothing in the engine defines it.
class MorphemeInstance;

// Categories of animatable objects; clip keys below 0x100000 are table
// indices instead.
enum : u32 {
    AnimatableCategory_Space = 0x200000,
    AnimatableCategory_EffectMaterial = 0x201000,
    AnimatableCategory_ParticleEmitter = 0x202000,
    AnimatableCategory_Skeleton = 0xFFFFFFFFu,
};

class Animatable {
public:
    Animatable() = default;
    // Nothing of an animatable is stored in model files.
    Animatable(InputStream&, ModelMeta&) {}
    virtual ~Animatable() = default;

    virtual u32 animatableCategory() const = 0;
    virtual IString animatableName() const = 0;
    // The object that really takes the values; may rewrite the value index.
    virtual Animatable* animatableForward(int& valueIndex);

    // Each base form is a fatal stop: the target does not take that type.
    virtual void animatableSet(int valueIndex, bool value);
    virtual void animatableSet(int valueIndex, float value);
    virtual void animatableSet(int valueIndex, Point3_float const& value);
    virtual void animatableSet(int valueIndex, Quaternion_float const& value);
    virtual void animatableSet(int valueIndex, Scale3_float const& value);
    virtual void animatableSet(int valueIndex, Matrix_float const& value);
    // The rotation-and-scale part of the matrix.
    virtual void animatableSet_3x3(int valueIndex, Matrix_float const& value);
    // Twelve floats: the 3 x 3 part row by row, then the translation.
    virtual void animatableSet_3x4(int valueIndex, float const* values);
    virtual void addTo(MorphemeInstance& instance);

    // Reads nothing.
    void load(InputStream&, ModelMeta&) {}
    // Lists the object in the model's animatable table (once).
    void addTo(ModelMeta& meta);
};

namespace Fp {

class AnimationBlender {
public:
    struct FloatEntry {
        Animatable* target;
        int valueIndex;
        float sum;
        float weight;
    };
    struct Float3Entry {
        Animatable* target;
        int valueIndex;
        float sum[3];
        float weight;
    };
    struct TqsEntry {
        Animatable* target;
        int valueIndex;
        Tuple3_float translation;
        float translationWeight;
        Quaternion_float rotation;
        float rotationWeight;
        Tuple3_float scale;
        float scaleWeight;
    };

    // The entry of (target, value index) in the matching table, appended
    // with zero sums and weights when new.
    int add_float(Animatable& target, int valueIndex);
    int add_float3(Animatable& target, int valueIndex);
    int add_tqs(Animatable& target, int valueIndex);

    // Entry indices come from the add operations above; not checked.
    void blend_float(int entry, float weight, float value);
    void blend_float3(int entry, float weight, float const* values);
    // Rotations are summed on the side of the running sum: a rotation and
    // its negation (one orientation) reinforce each other.
    void blend_q(int entry, float weight, Quaternion_float const& rotation);
    void blend_tq(int entry, float weight, Point3_float const& translation, Quaternion_float const& rotation);
    void blend_tqs(int entry, float weight, Point3_float const& translation, Quaternion_float const& rotation,
                   Point3_float const& scale);

    DynamicArray<FloatEntry> floats;
    DynamicArray<Float3Entry> float3s;
    DynamicArray<TqsEntry> tqs;
};

} // namespace Fp
} // namespace Qe
