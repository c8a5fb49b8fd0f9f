// Animation files, instances, iterators and cross-fade states.
#include "AnimationFixtures.h"
#include "qe/FileSystem.h"
#include "qe/Loadable.h"
#include "support/FatalTrap.h"

#include <cmath>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace AnimTest;
using Qe::Fp::Animation;
using Qe::Fp::AnimationInstance;
using Qe::Fp::AnimationIterator;
using Qe::Fp::AnimationState;

// Returns the loader's verdict instead of asserting it, so the same helper serves good files and
// malformed ones.
bool load(Animation& animation, QeAnim::Bytes const& bytes)
{
    linkTypes();
    Qe::MemoryInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    return animation.loadableLoad("test.qea", in, nullptr);
}

QeAnim::Bytes written(QeAnim::Animation const& a)
{
    QeAnim::Bytes bytes;
    std::string error;
    // A writer error is recorded without ending the test, and whatever bytes exist are still
    // returned.
    EXPECT_TRUE(QeAnim::QeaWriter::write(a, bytes, &error)) << error;
    return bytes;
}

QeAnim::Node node(int32_t key, std::string name, int32_t valueIndex, QeAnim::Channel channel)
{
    QeAnim::Node n;
    n.key = key;
    n.name = std::move(name);
    n.valueIndex = valueIndex;
    n.channel = std::move(channel);
    return n;
}

// A loop of 90 frames at 30 per second, so 3 seconds long. Its four nodes cover a named key, an
// index key without a name, a node with neither name nor channel, and a flag that switches at
// frame 45. Several tests rely on these counts and positions, for example on node 3 being the
// flag.
QeAnim::Animation sample()
{
    QeAnim::Animation a;
    a.length = 90;
    a.framesPerSecond = 30;
    a.loop = true;
    a.clips = {{"open", 0, 30}, {"Open", 30, 60}, {"opened", 60, 90}};
    a.nodes.push_back(node(0x200000, "flap", 0, keyed(QeAnim::Linear_float, {{0, 0}, {90, 9}})));
    a.nodes.push_back(node(3, "", 1, keyed(QeAnim::Lerp_Quaternion_float, {{0, 0, 0, 0, 1}, {90, 0, 0, 1, 0}})));
    a.nodes.push_back(node(0x201000, "", 2, QeAnim::Channel{}));  // no channel
    a.nodes.back().hasName = false;
    a.nodes.push_back(node(0x202000, "spark", 0, keyed(QeAnim::List_bool, {{0, 0}, {45, 1}})));
    return a;
}

// Compares the records and the class of each channel, not the keys inside the channels. The count
// checks are ASSERTs because the loops index both arrays by the count of the first one.
void expectSameContent(Animation const& a, Animation const& b)
{
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.framesPerSecond, b.framesPerSecond);
    EXPECT_EQ(a.loopMode, b.loopMode);
    ASSERT_EQ(a.clips.count, b.clips.count);
    for (int i = 0; i < a.clips.count; ++i) {
        EXPECT_TRUE(a.clips[i].nameView() == b.clips[i].nameView());
        EXPECT_EQ(a.clips[i].end, b.clips[i].end);
    }
    ASSERT_EQ(a.nodes.count, b.nodes.count);
    for (int i = 0; i < a.nodes.count; ++i) {
        EXPECT_EQ(a.nodes[i].key, b.nodes[i].key);
        EXPECT_TRUE(a.nodes[i].name == b.nodes[i].name);
        EXPECT_EQ(a.nodes[i].valueIndex, b.nodes[i].valueIndex);
        EXPECT_EQ(a.nodes[i].channel.isNull(), b.nodes[i].channel.isNull());
        if (a.nodes[i].channel) {
            // Equal addresses mean the same class, since typeInfo() returns a reference to the
            // type's own record.
            EXPECT_EQ(&a.nodes[i].channel->typeInfo(), &b.nodes[i].channel->typeInfo());
        }
    }
}

TEST(AnimationFile, RecordsAsWritten)
{
    Animation animation;
    ASSERT_TRUE(load(animation, written(sample())));
    EXPECT_EQ(animation.length, 90.0f);
    EXPECT_EQ(animation.framesPerSecond, 30.0f);
    EXPECT_EQ(animation.loopMode, 1u);
    ASSERT_EQ(animation.nodes.count, 4);
    EXPECT_TRUE(animation.nodes[0].name == Qe::IString("flap"));
    EXPECT_EQ(animation.nodes[1].key, 3);
    EXPECT_TRUE(animation.nodes[1].name.isNull()) << "an index key carries no name";
    EXPECT_EQ(animation.nodes[1].valueIndex, 1);
    EXPECT_TRUE(animation.nodes[2].name.isNull()) << "length 255: no name and no bytes";
    EXPECT_TRUE(animation.nodes[2].channel.isNull()) << "type id 0: the next record follows at once";
    EXPECT_TRUE(animation.nodes[3].name == Qe::IString("spark"));
    // A count of 1 shows that the loaded node is the channel's sole owner and that loading left no
    // stray reference.
    EXPECT_EQ(animation.nodes[3].channel->getReferenceCount(), 1);

    animation.loadableDestroy();
    EXPECT_EQ(animation.nodes.count, 0);
    EXPECT_EQ(animation.clips.count, 0);
}

TEST(AnimationFile, LoadingAgainReplacesEveryRecord)
{
    Animation animation;
    ASSERT_TRUE(load(animation, written(sample())));
    QeAnim::Animation other = sample();
    other.nodes.resize(1);
    // Node 0 held the name "flap" after the first load. With key 5 the file supplies no name, so a
    // loader that reused the record without resetting it would still show "flap".
    other.nodes[0].key = 5;  // an index key: the old name must not survive
    other.clips.resize(1);
    ASSERT_TRUE(load(animation, written(other)));
    ASSERT_EQ(animation.nodes.count, 1);
    EXPECT_TRUE(animation.nodes[0].name.isNull());
    EXPECT_EQ(animation.clips.count, 1);
}

TEST(AnimationFile, RevisionsAndTheInformationBlock)
{
    QeAnim::Animation old = sample();
    // The sample's 30 frames per second is still set in the description, yet the loaded rate must
    // come out as 1, so that dividing by the rate leaves the length unchanged.
    old.revision = 6;
    Animation a;
    ASSERT_TRUE(load(a, written(old)));
    EXPECT_EQ(a.framesPerSecond, 1.0f) << "before revision 7 the length is in seconds";

    QeAnim::Animation withInfo = sample();
    withInfo.informationBlock = true;
    Animation plain, info;
    ASSERT_TRUE(load(plain, written(sample())));
    ASSERT_TRUE(load(info, written(withInfo)));
    // The optional block must be passed over exactly; a wrong skip would shift each later field
    // and show up as different content.
    expectSameContent(plain, info);
}

TEST(AnimationFile, ClipNamesCompareByLengthAndBytes)
{
    Animation a;
    ASSERT_TRUE(load(a, written(sample())));
    EXPECT_EQ(a.clipIndexByName("open"), 0);
    EXPECT_EQ(a.clipIndexByName("Open"), 1);
    EXPECT_EQ(a.findClipIndexByName("opened"), 2);
    EXPECT_EQ(a.findClipIndexByName("ope"), -1);
    EXPECT_EQ(a.findClipIndexByName("close"), -1);
    EXPECT_EQ(a.findClipIndexByName(Qe::PureString()), -1);
    // The two lookups differ on a missing name: findClipIndexByName returns -1, while
    // clipIndexByName stops with a fatal error.
    EXPECT_FATAL(a.clipIndexByName("close"));
}

TEST(AnimationFile, MalformedFilesLoadNothing)
{
    QeAnim::Bytes good = written(sample());
    struct Case {
        const char* what;
        QeAnim::Bytes bytes;
    };
    std::vector<Case> cases;
    // Overwrites bytes in a copy, so the cases stay independent and the file keeps its size. The
    // patch must lie inside the file, as nothing here extends it.
    auto patched = [&](size_t at, std::vector<u8> bytes) {
        QeAnim::Bytes b = good;
        for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
        return b;
    };
    cases.push_back({"wrong magic", patched(0, {'Q', 'F'})});
    cases.push_back({"wrong version", patched(4, {63})});
    // The first clip's name length byte is at 28 (after the clip count).
    cases.push_back({"a clip name longer than 24 bytes", patched(28, {25})});
    cases.push_back({"a clip count beyond the data", patched(24, {0xFF, 0xFF, 0xFF, 0x0F})});
    cases.push_back({"an empty file", {}});
    {
        QeAnim::Animation a = sample();
        a.nodes[0].channel.type = 0x3222;  // no class has it
        QeAnim::Bytes b;
        // The writer's result is not asserted here, unlike in written(), because the loader is
        // what this case examines.
        QeAnim::QeaWriter::write(a, b);
        cases.push_back({"an unregistered channel type", b});
    }
    {
        QeAnim::Animation a = sample();
        a.nodes[0].channel = keyed(QeAnim::Linear_float, {{5, 0}, {1, 1}});
        // The first key is at frame 5 and the second at frame 1. The writer passes this through,
        // so the refusal has to come from the loader.
        cases.push_back({"key times that decrease", written(a)});
    }
    // The three cuts lose the last byte, lose half the file, and stop at byte 30. The last one
    // keeps the name length at offset 28 and one byte after it, so the name "open" breaks off
    // after its first letter.
    for (size_t cut : {good.size() - 1, good.size() / 2, size_t(30)}) {
        cases.push_back({"cut short", QeAnim::Bytes(good.begin(), good.begin() + static_cast<long>(cut))});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object per case, so that the zero counts below are not left over from a
        // neighbouring case.
        Animation a;
        EXPECT_FALSE(load(a, c.bytes));
        EXPECT_EQ(a.nodes.count, 0) << "what was built is freed";
        EXPECT_EQ(a.clips.count, 0);
    }
}

// A malformed clip file fails a run that may fail, and the run undoes what
// it loaded; a run that may not fail stops naming the file.
TEST(AnimationFile, LoadRepositoryRuns)
{
    linkTypes();
    const QeAnim::Bytes good = written(sample());
    QeAnim::Bytes bad = good;
    bad.resize(bad.size() - 3);
    Qe::FileSystem_General files;
    files.setNMaxOpenedFiles(4);
    files.m_memoryOnly = true;
    // The cast gives both pairs the same type, pointer to const Bytes, which the braced list needs
    // in order to deduce its element type; &bad alone would be a pointer to non-const.
    for (auto const& [name, bytes] : {std::pair{"a/good.qea", &good}, std::pair{"a/bad.qea", static_cast<const QeAnim::Bytes*>(&bad)}}) {
        Qe::FileSystem_General::MemoryFile& file = files.m_memoryFiles.add();
        file.name = Qe::String(name);
        // The memory file is given a pointer into the vector, so good and bad must stay alive and
        // unchanged in size while the file system is in use.
        file.data = reinterpret_cast<const char*>(bytes->data());
        file.size = static_cast<s32>(bytes->size());
    }
    // The file system is a global shared with other tests. The local one replaces it for the runs
    // below and has to be taken out again before it goes out of scope.
    Qe::FileSystem* saved = Qe::fileSystem;
    Qe::fileSystem = &files;

    Animation first, second;
    Qe::LoadRepository repository;
    repository.add("a/bad.qea", first);
    repository.add("a/good.qea", second);
    EXPECT_FALSE(repository.load_(nullptr, true));
    EXPECT_EQ(first.nodes.count, 0);
    EXPECT_EQ(second.nodes.count, 0) << "the run undid the file it had loaded";

    // The same repository is used again with the good file alone. Success here also shows that the
    // failed run left no bad entry waiting in it.
    repository.add("a/good.qea", second);
    EXPECT_TRUE(repository.load_(nullptr, true));
    EXPECT_EQ(second.nodes.count, 4);

    repository.add("a/bad.qea", first);
    // Caught by hand instead of with EXPECT_FATAL, because the message has to be searched for the
    // file's name.
    try {
        repository.load_(nullptr, false);
        ADD_FAILURE() << "no fatal stop";
    } catch (const QeTest::FatalError& error) {
        EXPECT_NE(error.message.find("a/bad.qea"), std::string::npos) << error.message;
    }
    Qe::fileSystem = saved;
    files.destroy();
}

// ---- iterators --------------------------------------------------------------

struct Played {
    Animation animation;
    AnimationInstance instance;
    Recorder target;

    explicit Played(QeAnim::Animation const& description)
    {
        EXPECT_TRUE(load(animation, written(description)));
        instance.length = animation.length;
        instance.framesPerSecond = animation.framesPerSecond;
        instance.loopMode = animation.loopMode;
        // Nodes without a channel are skipped, so indices in the instance can be lower than in the
        // animation. For sample(), node 2 has no channel and animation node 3 becomes instance
        // node 2.
        for (int i = 0; i < animation.nodes.count; ++i)
            if (animation.nodes[i].channel)
                instance.add(target, animation.nodes[i].valueIndex, *animation.nodes[i].channel);
    }
};

// One node at value index 0 in a clip of 90 frames at 30 per second, so a looping clip wraps after
// 3 seconds.
QeAnim::Animation oneChannel(QeAnim::Channel channel, bool loop)
{
    QeAnim::Animation a;
    a.length = 90;
    a.framesPerSecond = 30;
    a.loop = loop;
    a.nodes.push_back(node(0, "", 0, std::move(channel)));
    return a;
}

TEST(AnimationIterator, LocalTimeAndFrames)
{
    // A linear channel whose value is its frame.
    auto identity = keyed(QeAnim::Linear_float, {{-1000, -1000}, {1000, 1000}});
    auto clamped = keyed(QeAnim::Linear_float, {{0, 0}, {90, 9}});
    struct Case {
        const char* what;
        QeAnim::Channel channel;
        bool loop;
        float time;
        float localTime;
        float value;
    };
    const Case cases[] = {
        {"no loop: frame 300", identity, false, 10, 10, 300},
        {"no loop: the last key held", clamped, false, 10, 10, 9},
        {"loop: frame 45", identity, true, 4.5f, 1.5f, 45},
        {"loop: a negative time stays negative", identity, true, -0.5f, -0.5f, -15},
        {"loop: clamped to the first key", clamped, true, -0.5f, -0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Played p(oneChannel(c.channel, c.loop));
        AnimationIterator it;
        it.initialize(p.instance);
        it.setToAndApply(c.time);
        // time keeps the value that was passed in; the wrapped value goes to localTime alone.
        EXPECT_EQ(it.time, c.time);
        EXPECT_FLOAT_EQ(it.localTime, c.localTime);
        EXPECT_NEAR(p.target.lastFloat(), c.value, 1e-3f);
    }
}

TEST(AnimationIterator, ForwardSearchesAgainWhenTimeDidNotGrow)
{
    // Cursor channels: a Bezier curve and linear rotation keys.
    auto bezier = keyed(QeAnim::Bezier_float, {{0, 30, 0, 0, 0, 1, 0, 0}, {30, 30, 0, 0, 1, 1, 0, 0}, {60, 30, 0, 0, 2, 1, 0, 0}});
    QeAnim::Animation a = oneChannel(bezier, true);
    a.nodes.push_back(node(0, "", 1, keyed(QeAnim::Lerp_Quaternion_float, {{0, 0, 0, 0, 1}, {45, 0, 0, 1, 0}, {90, 0, 0, 0, -1}})));
    Played p(a);
    AnimationIterator it;
    it.initialize(p.instance);
    // Two channels with a 4-byte cursor each, laid out in the order the nodes were added.
    ASSERT_EQ(it.cache.count, 8);
    it.setToAndApply(1.5f);  // frame 45
    const auto expected = p.target.writes;

    // A cursor left at the wrong key is only corrected by a fresh search.
    auto poke = [&](s32 v) {
        std::memcpy(it.cache.items, &v, 4);
        std::memcpy(it.cache.items + 4, &v, 4);
    };
    // Key 2 is wrong for both channels at frame 45: the curve is then between its keys at 30 and
    // 60, whose first index is 1, and the rotation is exactly on its key 1.
    poke(2);
    p.target.writes.clear();
    it.forwardToAndApply(1.5f);  // the same time: a search from scratch
    ASSERT_EQ(p.target.writes.size(), 2u);
    EXPECT_EQ(p.target.writes[0].v, expected[0].v);
    EXPECT_EQ(p.target.writes[1].v, expected[1].v);

    // Forward from before the first key picks up the first segment.
    it.setToAndApply(-0.5f + 3.0f * 0);  // loop: local -0.5, before every key
    // 0.5 s is frame 15, half way from the key at 0 to the key at 30, where the curve goes from 0
    // to 1.
    it.forwardToAndApply(0.5f);
    // Each apply writes the curve first and the rotation second, so the second entry from the end
    // is the latest curve value.
    EXPECT_NEAR(p.target.writes[p.target.writes.size() - 2].v[0], 0.5f, 1e-4f);

    // A loop wrap between two forward calls searches again.
    it.setToAndApply(2.9f);
    it.forwardToAndApply(3.1f);  // local 0.1 s: frame 3
    EXPECT_NEAR(it.localTime, 0.1f, 1e-5f);
    EXPECT_NEAR(p.target.writes[p.target.writes.size() - 2].v[0], 0.1f, 1e-4f);

    // Stepping forward keeps pace with a search.
    AnimationIterator fresh;
    fresh.initialize(p.instance);
    it.setToAndApply(0);
    // Steps of 1/60 s up to 1.65 s, or frame 49.5. The run crosses the curve's key at 30 and the
    // rotation's key at 45 without wrapping.
    for (int frame = 1; frame < 100; ++frame) {
        it.forwardToAndApply(frame / 60.0f);
        // Copied before the fresh iterator runs, because both write to the same recorder and
        // back() would then name the newer entry.
        auto stepped = p.target.writes.back().v;
        fresh.setToAndApply(frame / 60.0f);
        ASSERT_EQ(p.target.writes.back().v, stepped) << frame;
    }
}

TEST(AnimationIterator, EmptyInstancesAndBuffers)
{
    AnimationInstance empty;
    // 10 frames at 5 per second make a 2-second loop, so time 3 is local 1 and time 3.5 is local
    // 1.5.
    empty.length = 10;
    empty.framesPerSecond = 5;
    empty.loopMode = 1;
    AnimationIterator it;
    it.initialize(empty);
    it.setToAndApply(3);
    EXPECT_EQ(it.time, 3.0f);
    EXPECT_FLOAT_EQ(it.localTime, 1.0f);
    it.forwardToAndApply(3.5f);
    EXPECT_FLOAT_EQ(it.localTime, 1.5f);
    EXPECT_EQ(it.cache.count, 0);

    // A zero-length loop plays at local time 0.
    empty.length = 0;
    it.setToAndApply(7);
    EXPECT_EQ(it.localTime, 0.0f);

    // Channels without a cursor need no cache; initialising again on the
    // same total keeps the buffer.
    Played p(oneChannel(keyed(QeAnim::Linear_float, {{0, 0}, {90, 9}}), false));
    it.initialize(p.instance);
    EXPECT_EQ(it.cache.count, 0);
    Played q(oneChannel(keyed(QeAnim::Lerp_Quaternion_float, {{0, 0, 0, 0, 1}}), false));
    it.initialize(q.instance);
    u8* buffer = it.cache.items;
    it.initialize(q.instance);
    EXPECT_EQ(it.cache.items, buffer);
}

TEST(AnimationInstance, ReferencesAndRemoval)
{
    Played p(sample());
    EXPECT_EQ(p.instance.nodes.count, 3);
    // One reference belongs to the animation's node and one to the instance's node.
    EXPECT_EQ(p.animation.nodes[0].channel->getReferenceCount(), 2);
    Qe::SharedPointer<Qe::AnimationChannel_float> kept = p.animation.nodes[3].channel;
    p.animation.loadableDestroy();
    // With kept the count was 3. Destroying the animation drops its share and leaves kept and the
    // instance.
    EXPECT_EQ(kept->getReferenceCount(), 2) << "the instance keeps its channels alive";
    p.instance.remove(0);
    EXPECT_EQ(p.instance.nodes.count, 2);
    // Removing the first node moves the others down with their order intact, so the flag goes from
    // index 2 to 1.
    EXPECT_EQ(p.instance.nodes[1].channel.get(), kept.get());
    EXPECT_TRUE(p.instance.supportsStates());
}

// ---- states ------------------------------------------------------------------

TEST(AnimationState, CrossFades)
{
    QeAnim::Animation a = oneChannel(keyed(QeAnim::Linear_float, {{0, 0}, {90, 90}}), false);
    a.nodes.push_back(node(0, "", 1, keyed(QeAnim::Lerp_Quaternion_float, {{0, 0, 0, 0, 1}, {90, 0, 0, 1, 0}})));
    a.nodes.push_back(node(0, "", 2, keyed(QeAnim::List_bool, {{0, 0}, {60, 1}})));
    a.nodes.push_back(node(0, "", 3, keyed(QeAnim::Lerp_Translation_Lerp_Quaternion_Lerp_Scale,
                                           {{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, {90, 9, 0, 0, 0, 0, 0, 1, 3, 3, 3}})));
    Played p(a);
    ASSERT_TRUE(p.instance.supportsStates());
    AnimationState from, to, out;
    from.initialize(p.instance);
    to.initialize(p.instance);
    out.initialize(p.instance);
    // The states lie back to back in node order: the float at bytes 0-3, the rotation at 4-19, the
    // flag at 20-23 and the transform at 24-63.
    EXPECT_EQ(out.buffer.count, 4 + 16 + 4 + 40);
    from.set(0);
    to.set(3);  // frame 90

    struct Case {
        float weight;
        const AnimationState* same;
    };
    for (Case c : {Case{0, &from}, Case{1, &to}}) {
        SCOPED_TRACE(c.weight);
        out.setInterpolated(c.weight, from, to);
        // Bytes 20-23 hold the flag, which takes the to flag whatever the weight.
        for (int i = 0; i < out.buffer.count; ++i)
            ASSERT_EQ(out.buffer[i], (i >= 20 && i < 24 ? to : *c.same).buffer[i]) << i;
    }
    // A small weight separates blending from switching: the float becomes 90 * 0.01 = 0.9 and the
    // x translation 9 * 0.01 = 0.09, while the flag is already 1.
    out.setInterpolated(0.01f, from, to);
    p.target.writes.clear();
    out.apply();
    ASSERT_EQ(p.target.writes.size(), 4u);
    EXPECT_NEAR(p.target.writes[0].v[0], 0.9f, 1e-5f);
    EXPECT_EQ(p.target.writes[2].kind, Recorder::Bool);
    EXPECT_EQ(p.target.writes[2].v[0], 1.0f) << "a flag takes the to flag at once";
    EXPECT_EQ(p.target.writes[3].index, 3);
    EXPECT_NEAR(p.target.writes[3].v[12], 0.09f, 1e-5f);
}

TEST(AnimationState, ChannelsWithoutStatesAreFatal)
{
    for (QeAnim::Channel channel : {keyed(QeAnim::MaxTcb_float, {{0, 0, 0, 0, 0, 0, 0}}),
                                    keyed(QeAnim::Linear_Point3_float, {{0, 1, 2, 3}})}) {
        SCOPED_TRACE(channel.type);
        Played p(oneChannel(channel, false));
        EXPECT_FALSE(p.instance.supportsStates());
        AnimationState s;
        // Initialising a state is allowed for these channels; the stop comes when the state is
        // set, applied or interpolated.
        s.initialize(p.instance);
        EXPECT_FATAL(s.set(0));
        EXPECT_FATAL(s.apply());
        EXPECT_FATAL(s.setInterpolated(0.5f, s, s));
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
