// Animation targets and the blend accumulator.
#include "qe/Animatable.h"

#include "qe/Fatal.h"
#include "qe/ModelMeta.h"

namespace Qe {

// Gives animation targets their default behaviour and gathers weighted values for them. A target
// forwards to itself, and each setter stops the program unless a subclass overrides it.
// AnimationBlender hands out one entry per target and value index through its add methods; the
// blend methods then add weighted values to that entry together with the weights. The sums are
// left undivided here.
Animatable* Animatable::animatableForward(int&)
{
    return this;
}

// A subclass overrides just the setters for the kinds of value it takes, so binding an animation
// of the wrong kind ends in fatal instead of being ignored.
void Animatable::animatableSet(int, bool)
{
    fatal("Animatable: this target takes no bool values");
}

void Animatable::animatableSet(int, float)
{
    fatal("Animatable: this target takes no float values");
}

void Animatable::animatableSet(int, Point3_float const&)
{
    fatal("Animatable: this target takes no translations");
}

void Animatable::animatableSet(int, Quaternion_float const&)
{
    fatal("Animatable: this target takes no rotations");
}

void Animatable::animatableSet(int, Scale3_float const&)
{
    fatal("Animatable: this target takes no scales");
}

void Animatable::animatableSet(int, Matrix_float const&)
{
    fatal("Animatable: this target takes no matrices");
}

void Animatable::animatableSet_3x3(int, Matrix_float const&)
{
    fatal("Animatable: this target takes no 3x3 matrices");
}

void Animatable::animatableSet_3x4(int, float const*)
{
    fatal("Animatable: this target takes no 3x4 matrices");
}

// Does nothing by default, unlike the ModelMeta overload, which registers the target.
void Animatable::addTo(MorphemeInstance&) {}

void Animatable::addTo(ModelMeta& meta)
{
    meta.addAnimatable(*this);
}

namespace Fp {

namespace {

// Asking again for the same target and value index gives the same entry, which is how several
// animations meet in one sum. The result is an index because the table may grow later. The search
// is linear, so entries are best looked up once and the index kept.
template <class Entry>
int findOrAdd(DynamicArray<Entry>& table, Animatable& target, int valueIndex)
{
    for (int i = 0; i < table.count; ++i)
        if (table[i].target == &target && table[i].valueIndex == valueIndex)
            return i;
    Entry& entry = table.add();
    entry.target = &target;
    entry.valueIndex = valueIndex;
    return table.count - 1;
}

} // namespace

int AnimationBlender::add_float(Animatable& target, int valueIndex)
{
    return findOrAdd(floats, target, valueIndex);
}

int AnimationBlender::add_float3(Animatable& target, int valueIndex)
{
    return findOrAdd(float3s, target, valueIndex);
}

int AnimationBlender::add_tqs(Animatable& target, int valueIndex)
{
    int index = findOrAdd(tqs, target, valueIndex);
    TqsEntry& entry = tqs[index];
    // Weight 0 means no rotation has been blended yet, so clearing loses nothing; an entry already
    // in use keeps its sum.
    if (entry.rotationWeight == 0.0f)
        entry.rotation = Quaternion_float(0, 0, 0, 0);
    return index;
}

void AnimationBlender::blend_float(int entry, float weight, float value)
{
    // Values 4 and 8 with weights 0.25 and 0.75 leave a sum of 7 and a weight of 1.
    floats[entry].sum += weight * value;
    floats[entry].weight += weight;
}

void AnimationBlender::blend_float3(int entry, float weight, float const* values)
{
    Float3Entry& e = float3s[entry];
    for (int i = 0; i < 3; ++i)
        e.sum[i] += weight * values[i];
    e.weight += weight;
}

void AnimationBlender::blend_q(int entry, float weight, Quaternion_float const& q)
{
    TqsEntry& e = tqs[entry];
    Quaternion_float& sum = e.rotation;
    // The first rotation replaces the sum and sets the sign that later ones are matched to.
    if (e.rotationWeight == 0.0f) {
        sum.set(weight * q.x, weight * q.y, weight * q.z, weight * q.w);
    } else {
        const float dot = sum.x * q.x + sum.y * q.y + sum.z * q.z + sum.w * q.w;
        // q and -q are the same rotation, so one that points away from the sum is added negated.
        // With a sum of (0, 0, 0, 0.5), q = (0, 0, 0, -1) and weight 0.5, the dot is -0.5 and w
        // becomes 1; unflipped, the two would cancel to 0.
        const float w = dot >= 0.0f ? weight : -weight;
        sum.set(sum.x + w * q.x, sum.y + w * q.y, sum.z + w * q.z, sum.w + w * q.w);
    }
    // Adds the weight as given, not the flipped w, so a change of sign doesn't lower the total.
    e.rotationWeight += weight;
}

void AnimationBlender::blend_tq(int entry, float weight, Point3_float const& translation,
                                Quaternion_float const& rotation)
{
    TqsEntry& e = tqs[entry];
    e.translation += Tuple3_float(translation.x * weight, translation.y * weight, translation.z * weight);
    // Translation, rotation and scale count their weights separately, because an entry may be fed
    // by blend_q or blend_tq alone and then lacks the other parts.
    e.translationWeight += weight;
    blend_q(entry, weight, rotation);
}

void AnimationBlender::blend_tqs(int entry, float weight, Point3_float const& translation,
                                 Quaternion_float const& rotation, Point3_float const& scale)
{
    blend_tq(entry, weight, translation, rotation);
    TqsEntry& e = tqs[entry];
    e.scale += Tuple3_float(scale.x * weight, scale.y * weight, scale.z * weight);
    e.scaleWeight += weight;
}

} // namespace Fp
} // namespace Qe
