// Keyframe playback per frame, beside GLM in the same run.
//
// 2,000 bound channels (a third each: linear float keys, spherically
// interpolated rotation keys, packed translation-rotation keys; 120 keys
// over a 4 s clip at 30 frames per second) are played forward at 60 Hz,
// once through forwardToAndApply (cursors step on from the last key) and
// once through setToAndApply (every channel searches). The GLM side plays
// the same rotation keys for as many channels with glm::slerp after a
// binary search of the key times (std::upper_bound), the usual hand-written
// player.
//
// Counters: channels per millisecond of each way and the ratios
// (forward / GLM, set / GLM: above 1 is faster than GLM). A table plays a
// few hundred channels per frame; the budget for all CPU work outside GL is
// 2 ms.
#include <benchmark/benchmark.h>

#include "qe/Animation.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qeanim/QeaWriter.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int ChannelCount = 2000;
constexpr int KeyCount = 120;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes every value type and keeps a sum, so nothing is optimised away.
class Sink : public Qe::Animatable {
public:
    u32 animatableCategory() const override { return Qe::AnimatableCategory_Space; }
    Qe::IString animatableName() const override { return Qe::IString(); }
    void animatableSet(int, float v) override { sum += v; }
    void animatableSet(int, Qe::Quaternion_float const& q) override { sum += q.w; }
    void animatableSet(int, Qe::Matrix_float const& m) override { sum += m.m[12]; }
    float sum = 0;
};

std::vector<float> rotationKey(int channel, int key)
{
    float angle = 0.05f * static_cast<float>(key) + 0.01f * static_cast<float>(channel % 13);
    float s = std::sin(angle / 2), c = std::cos(angle / 2);
    return {static_cast<float>(key), s * 0.6f, s * 0.8f, 0.0f, c};
}

QeAnim::Channel channelFor(int i)
{
    QeAnim::Channel c;
    for (int k = 0; k < KeyCount; ++k) {
        if (i % 3 == 0) {
            c.type = QeAnim::Linear_float;
            c.rows.push_back({static_cast<float>(k), std::sin(0.1f * static_cast<float>(k + i))});
        } else if (i % 3 == 1) {
            c.type = QeAnim::Slerp_Quaternion_float;
            c.rows.push_back(rotationKey(i, k));
        } else {
            c.type = QeAnim::Lerp_Translation_Lerp_Quaternion_A;
            std::vector<float> row = {static_cast<float>(k), 0.01f * static_cast<float>(k), 0.5f, -0.002f * static_cast<float>(k)};
            auto q = rotationKey(i, k);
            row.insert(row.end(), q.begin() + 1, q.end());
            c.rows.push_back(row);
        }
    }
    return c;
}

struct Scene {
    std::vector<Qe::SharedPointer<Qe::AnimationChannel_float>> channels;
    Qe::Fp::AnimationInstance instance;
    Sink sink;
    // The rotation keys as GLM keeps them.
    std::vector<float> times;
    std::vector<std::vector<glm::quat>> rotations;

    Scene()
    {
        Qe::TypeInfo::update();
        instance.length = KeyCount - 1;
        instance.framesPerSecond = 30;
        instance.loopMode = 1;
        for (int i = 0; i < ChannelCount; ++i) {
            QeAnim::Bytes bytes;
            QeAnim::QeaWriter::writeChannel(channelFor(i), bytes);
            Qe::MemoryInputStream in(bytes.data(), static_cast<int>(bytes.size()));
            u32 type = in.fread_u32();
            channels.emplace_back(Qe::createAnimationChannel(in, type));
            instance.add(sink, 0, *channels.back());
            std::vector<glm::quat> keys;
            for (int k = 0; k < KeyCount; ++k) {
                auto q = rotationKey(i, k);
                keys.emplace_back(q[4], q[1], q[2], q[3]);
            }
            rotations.push_back(keys);
        }
        for (int k = 0; k < KeyCount; ++k) times.push_back(static_cast<float>(k));
    }

    float glmFrame(float seconds)
    {
        float period = instance.length / instance.framesPerSecond;
        float frame = std::fmod(seconds, period) * instance.framesPerSecond;
        float sum = 0;
        for (auto const& keys : rotations) {
            auto next = std::upper_bound(times.begin(), times.end(), frame);
            glm::quat q;
            if (next == times.begin()) {
                q = keys.front();
            } else if (next == times.end()) {
                q = keys.back();
            } else {
                size_t i = static_cast<size_t>(next - times.begin()) - 1;
                float u = (frame - times[i]) / (times[i + 1] - times[i]);
                q = glm::slerp(keys[i], keys[i + 1], u);
            }
            sum += q.w;
        }
        return sum;
    }
};

void BM_AnimationPlayback(benchmark::State& state)
{
    Scene scene;
    Qe::Fp::AnimationIterator forward, search;
    forward.initialize(scene.instance);
    search.initialize(scene.instance);
    forward.setToAndApply(0);
    double oursForward = 0, oursSet = 0, glm = 0;
    float t = 0, glmSum = 0;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        auto start = std::chrono::steady_clock::now();
        forward.forwardToAndApply(t);
        oursForward += seconds(start);
        start = std::chrono::steady_clock::now();
        search.setToAndApply(t);
        oursSet += seconds(start);
        start = std::chrono::steady_clock::now();
        glmSum += scene.glmFrame(t);
        glm += seconds(start);
    }
    benchmark::DoNotOptimize(scene.sink.sum);
    benchmark::DoNotOptimize(glmSum);
    const double channels = static_cast<double>(state.iterations()) * ChannelCount;
    auto perMs = [&](double s) { return s > 0 ? channels / (s * 1e3) : 0.0; };
    state.counters["forward_channels_per_ms"] = perMs(oursForward);
    state.counters["set_channels_per_ms"] = perMs(oursSet);
    state.counters["glm_channels_per_ms"] = perMs(glm);
    state.counters["forward_vs_glm"] = oursForward > 0 ? glm / oursForward : 0.0;
    state.counters["set_vs_glm"] = oursSet > 0 ? glm / oursSet : 0.0;
}
BENCHMARK(BM_AnimationPlayback)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
