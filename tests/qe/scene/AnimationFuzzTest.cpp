// Damaged and hostile clip files: random mutations of files made by the
// writer, loaded and, when they load, played forward and backward and
// cross-faded. The sanitizers turn a read outside a buffer into a failure,
// the throwing fatal handler any stop inside the reader.
#include "AnimationFixtures.h"
#include "qeanim/SampleAnimations.h"

#include <memory>
#include <random>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace AnimTest;
using QeAnim::Bytes;

std::vector<Bytes> seedFiles()
{
    std::vector<Bytes> seeds;
    for (int variant = 0; variant < 3; ++variant) {
        Bytes bytes;
        std::string error;
        EXPECT_TRUE(QeAnim::QeaWriter::write(QeAnim::sampleAnimation(variant), bytes, &error)) << error;
        seeds.push_back(bytes);
    }
    return seeds;
}

void mutate(Bytes& b, std::mt19937& rng)
{
    int const edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !b.empty(); ++e) {
        size_t at = rng() % b.size();
        switch (rng() % 7) {
        case 0: b[at] ^= static_cast<u8>(1u << (rng() % 8)); break;
        case 1: b[at] = static_cast<u8>(rng()); break;
        case 2: b[at] = (rng() % 2) ? 0xFF : 0x00; break;
        case 3: b.resize(at); break;
        case 4: b.insert(b.begin() + static_cast<long>(at), static_cast<u8>(rng())); break;
        case 5: b.erase(b.begin() + static_cast<long>(at)); break;
        default: {
            // Counts and type ids are 32-bit words: replace one whole.
            at &= ~size_t(3);
            u32 word = (rng() % 2) ? static_cast<u32>(rng()) : static_cast<u32>(rng() % 0x40) + 0x3000;
            for (int i = 0; i < 4 && at + static_cast<size_t>(i) < b.size(); ++i)
                b[at + static_cast<size_t>(i)] = static_cast<u8>(word >> (8 * i));
        }
        }
    }
}

// Loads the file and plays whatever loaded; whether it loaded.
bool exercise(Bytes const& file)
{
    // An exact-size heap copy, so a read past the end is caught.
    std::unique_ptr<u8[]> exact(new u8[file.size() + 1]);
    std::copy(file.begin(), file.end(), exact.get());
    Qe::MemoryInputStream in(exact.get(), static_cast<int>(file.size()));
    Qe::Fp::Animation animation;
    if (!animation.loadableLoad("fuzz.qea", in, nullptr)) {
        EXPECT_EQ(animation.nodes.count, 0);
        return false;
    }
    Recorder target;
    Qe::Fp::AnimationInstance instance;
    instance.length = animation.length;
    instance.framesPerSecond = animation.framesPerSecond;
    instance.loopMode = animation.loopMode;
    for (int i = 0; i < animation.nodes.count; ++i)
        if (animation.nodes[i].channel) instance.add(target, animation.nodes[i].valueIndex, *animation.nodes[i].channel);
    Qe::Fp::AnimationIterator it;
    it.initialize(instance);
    it.setToAndApply(-0.5f);
    for (float t : {0.0f, 0.25f, 1.0f, 1.0f, 2.9f, 3.2f, 100.0f, 0.5f}) it.forwardToAndApply(t);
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
    target.writes.clear();
    return true;
}

TEST(AnimationFuzz, MutatedFilesLoadOrFailCleanly)
{
    linkTypes();
    std::vector<Bytes> const seeds = seedFiles();
    for (auto const& s : seeds) {
        Qe::MemoryInputStream in(s.data(), static_cast<int>(s.size()));
        Qe::Fp::Animation animation;
        ASSERT_TRUE(animation.loadableLoad("seed.qea", in, nullptr)) << "every seed loads";
        exercise(s);
    }
    std::mt19937 rng(20261217);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes b = seeds[static_cast<size_t>(round) % seeds.size()];
        mutate(b, rng);
        loaded += exercise(b) ? 1 : 0;
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
    // Both roads are taken often: files that still load and play, and
    // files refused.
    EXPECT_GT(loaded, 300);
    EXPECT_LT(loaded, 2700);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
