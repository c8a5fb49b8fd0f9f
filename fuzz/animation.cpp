// Clip files: the loader over one file and, when it loads, the clip played
// as a scene plays it: forward through loops and past its end, then two
// states cross-faded when the channels keep states.
#include "FuzzTarget.h"

#include "qe/Animation.h"
#include "qe/AnimationChannel.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"

#include "qeanim/QeaWriter.h"

#include <memory>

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

QeAnim::Channel channelOf(uint32_t type, int n) {
    QeAnim::Channel c;
    c.type = type;
    const int width = QeAnim::QeaWriter::rowWidth(type);
    for (int k = 0; k < n; ++k) {
        std::vector<float> row(static_cast<size_t>(width), 0.0f);
        for (int i = 0; i < width; ++i)
            row[static_cast<size_t>(i)] = static_cast<float>((k * 7 + i * 3) % 11) * 0.1f;
        if (type == QeAnim::Bezier_float || type == QeAnim::Bezier_Point3_float) {
            for (int i = 0; i < width; i += 8) {
                row[static_cast<size_t>(i)] = 4.0f * k;
                row[static_cast<size_t>(i) + 1] = 4.0f;
            }
        } else if (width) {
            row[0] = 3.0f * k;
        }
        c.rows.push_back(row);
    }
    return c;
}

// Every keyed channel type, a noise and a constant channel and the
// container channels, in three variants of header and revision.
void seeds(QeFuzz::Seeds& out) {
    const uint32_t keyedTypes[] = {
        QeAnim::Linear_float, QeAnim::Bezier_float, QeAnim::MaxTcb_float, QeAnim::List_float,
        QeAnim::Linear_Point3_float, QeAnim::Bezier_Point3_float, QeAnim::MaxTcb_Point3_float,
        QeAnim::List_bool, QeAnim::Slerp_Quaternion_float, QeAnim::Lerp_Quaternion_float,
        QeAnim::Lerp_Quaternion_float_A, QeAnim::Matrix3x4, QeAnim::Lerp_Translation_Lerp_Quaternion,
        QeAnim::Lerp_Translation_Lerp_Quaternion_Lerp_Scale, QeAnim::Lerp_Translation_Lerp_Quaternion_A,
        QeAnim::Lerp_Translation_Lerp_Quaternion_Lerp_Scale_A};
    for (int variant = 0; variant < 3; ++variant) {
        QeAnim::Animation a;
        a.length = 30;
        a.framesPerSecond = 10;
        a.loop = variant != 1;
        a.informationBlock = variant == 2;
        a.revision = variant == 1 ? 6 : 7;
        a.clips = {{"open", 0, 10}, {"close", 10, 30}};
        for (uint32_t type : keyedTypes) {
            QeAnim::Node n;
            n.key = variant == 0 ? 0x200000 : 1;
            n.name = "node";
            n.channel = channelOf(type, 2 + variant);
            if (type == QeAnim::Lerp_Quaternion_float_A && variant == 1)
                n.channel.flags = 3;
            a.nodes.push_back(n);
        }
        QeAnim::Node noise;
        noise.channel.type = QeAnim::MaxNoise_float;
        noise.channel.noise.frequency = 0.3f;
        noise.channel.noise.fractal = variant == 2;
        a.nodes.push_back(noise);
        QeAnim::Node constant;
        constant.channel.type = QeAnim::Const_Translation_Quaternion_Scale;
        constant.channel.flags = static_cast<uint32_t>(variant * 3 + 1);
        a.nodes.push_back(constant);
        QeAnim::Node containers;
        containers.channel.type = QeAnim::Channel3;
        QeAnim::Channel euler;
        euler.type = QeAnim::IndependentEulerAngles3_float;
        euler.axisOrder = static_cast<uint32_t>(variant * 5);
        euler.subs = {channelOf(QeAnim::Linear_float, 2), channelOf(QeAnim::Bezier_float, 2),
                      channelOf(QeAnim::Constant_float, 1)};
        QeAnim::Channel transform;
        transform.type = QeAnim::Transform;
        transform.subs = {channelOf(QeAnim::Linear_Point3_float, 2), channelOf(QeAnim::Lerp_Quaternion_float, 3)};
        containers.channel.subs = {euler, QeAnim::Channel{}, transform};
        a.nodes.push_back(containers);
        a.nodes.push_back(QeAnim::Node{});
        QeAnim::Bytes bytes;
        if (QeAnim::QeaWriter::write(a, bytes, nullptr))
            out.add("variant" + std::to_string(variant) + ".qea", bytes);
    }
}

} // namespace

QE_FUZZ_TARGET(animation, run, seeds)
