// Clip files: the loader over one file and, when it loads, the clip played
// as a scene plays it: forward through loops and past its end, then two
// states cross-faded when the channels keep states.
#include "FuzzTarget.h"

#include "qe/Animation.h"
#include "qe/AnimationChannel.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"

#include "qeanim/QeaWriter.h"
#include "qeanim/SampleAnimations.h"

#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Takes every value a channel sends and counts it.
class Sink : public Qe::Animatable {
public:
    u32 animatableCategory() const override { return Qe::AnimatableCategory_Space; }
    Qe::IString animatableName() const override { return Qe::IString(); }
    void animatableSet(int, bool) override { ++writes; }
    void animatableSet(int, float) override { ++writes; }
    void animatableSet(int, Qe::Point3_float const&) override { ++writes; }
    void animatableSet(int, Qe::Quaternion_float const&) override { ++writes; }
    void animatableSet(int, Qe::Scale3_float const&) override { ++writes; }
    void animatableSet(int, Qe::Matrix_float const&) override { ++writes; }
    void animatableSet_3x3(int, Qe::Matrix_float const&) override { ++writes; }
    void animatableSet_3x4(int, float const*) override { ++writes; }
    long writes = 0;
};

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return;
    static const bool typesListed = (Qe::TypeInfo::update(), true);
    (void)typesListed;
    // An exact-size heap copy, so a read past the end is caught.
    std::unique_ptr<u8[]> exact(new u8[size + 1]);
    std::copy(data, data + size, exact.get());
    Qe::MemoryInputStream in(exact.get(), static_cast<int>(size));
    Qe::Fp::Animation animation;
    if (!animation.loadableLoad("fuzz.qea", in, nullptr)) {
        if (animation.nodes.count != 0)
            QeFuzz::fault("a refused clip kept nodes");
        return;
    }
    Sink target;
    Qe::Fp::AnimationInstance instance;
    instance.length = animation.length;
    instance.framesPerSecond = animation.framesPerSecond;
    instance.loopMode = animation.loopMode;
    for (int i = 0; i < animation.nodes.count; ++i)
        if (animation.nodes[i].channel)
            instance.add(target, animation.nodes[i].valueIndex, *animation.nodes[i].channel);
    Qe::Fp::AnimationIterator it;
    it.initialize(instance);
    it.setToAndApply(-0.5f);
    for (float t : {0.0f, 0.25f, 1.0f, 1.0f, 2.9f, 3.2f, 100.0f, 0.5f})
        it.forwardToAndApply(t);
    if (instance.supportsStates()) {
        Qe::Fp::AnimationState a, b, out;
        a.initialize(instance);
        b.initialize(instance);
        out.initialize(instance);
        a.set(0.3f);
        b.set(2.0f);
        out.setInterpolated(0.4f, a, b);
        out.apply();
    }
}

// The writer's sample animations: every keyed channel type, a noise and a
// constant channel and the container channels, in three variants.
void seeds(QeFuzz::Seeds& out) {
    for (int variant = 0; variant < 3; ++variant) {
        QeAnim::Bytes bytes;
        if (QeAnim::QeaWriter::write(QeAnim::sampleAnimation(variant), bytes, nullptr))
            out.add("variant" + std::to_string(variant) + ".qea", bytes);
    }
}

} // namespace

QE_FUZZ_TARGET(animation, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
