// Sprite gadgets: frames of looped and unlooped parts, the background, which
// geometry shows, where the frames go in the materials, resets and the
// saved block.
#include <gtest/gtest.h>
#include "support/LogCapture.h"

#include <map>
#include <string>
#include <vector>

#include "RuntimeFixtures.h"
#include "qe/MaterialRepository.h"
#include "qe/UploadRepository.h"
#include "support/FatalTrap.h"
#include "table/Gadget.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace RuntimeTest;

namespace {

// Holds a model, an effect material with two texture samplers, and a gadget using both. A test
// calls add() for its geometries, then initialize(), and only then shows or plays anything.
// Parameters 1 and 2 of the material are the samplers; parameter 0 is a colour.
class GadgetTest : public testing::Test {
protected:
    void SetUp() override {
        // The repositories outlive a single test, so the bitmaps are emptied before and after each
        // one to keep textures from leaking into the next.
        Qe::bitmapRepository.shutdown();
        Qe::bitmapRepository.initialize();
        material = effect({"colour", "textureSampler", "texture2Sampler"});
        own = placeTexture("own.qet");
        own2 = placeTexture("own2.qet");
        // The material starts with textures of its own, so a test can tell a frame written by the
        // gadget from one that was never replaced or was put back.
        material->setParameterValue(1, own);
        material->setParameterValue(2, own2);
        gadget.setModel(model, "tables/t1/");
    }
    void TearDown() override {
        Qe::bitmapRepository.shutdown();
        Qe::bitmapRepository.initialize();
        Qe::materialRepository.cleanup();
    }

    // Geometry `name` with `parts` part nodes in the model and its frames
    // "<name>_bN.qet" and "<name>_fN.qet" registered and loaded.
    int add(const char* name, int parts, int backgrounds, int foregrounds, f32 backgroundFps = 0.0f,
            f32 foregroundFps = 10.0f, bool looped = true) {
        // Nodes are named "sign_00", "sign_01" and so on. The fixed zero limits this helper to ten
        // parts if the names are to keep two digits.
        for (int j = 0; j < parts; ++j) {
            const std::string node = std::string(name) + "_0" + std::to_string(j);
            addMeshNode(model, node.c_str(), *material);
        }
        const int g = gadget.addGeometry(name, parts, backgroundFps, foregroundFps, looped);
        // The frame calls take no geometry index and belong to the one added last, so a geometry's
        // frames must be added before the next geometry.
        for (int list = 0; list < 2; ++list) {
            for (int i = 0; i < (list ? foregrounds : backgrounds); ++i) {
                const std::string file = std::string(name) + (list ? "_f" : "_b") + std::to_string(i) + ".qet";
                (list ? gadget.addForeground(file.c_str()) : gadget.addBackground(file.c_str()));
                // The gadget receives the bare file name and puts the model's directory in front;
                // the texture is therefore placed under the full path but remembered under the
                // short name.
                frames[file] = placeTexture(("tables/t1/" + file).c_str());
            }
        }
        return g;
    }
    void initialize() { gadget.initialize_(upload); }
    // at() throws for an unknown name, where operator[] would insert a null pointer that could
    // match an empty sampler.
    Qe::Texture* frame(const std::string& file) { return frames.at(file); }
    static Qe::Texture* shown(const Qe::EffectMaterial& m, int parameter) {
        return m.parameters[parameter].texture.get();
    }
    bool partShown(int g, int part) const { return gadget.geometry(g).parts[part].node->visible != 0; }
    std::vector<u8> saved() const {
        std::vector<u8> bytes(1024);
        Physics::StateWriter out(bytes.data(), bytes.size());
        gadget.saveState(out);
        EXPECT_TRUE(out.ok());
        bytes.resize(out.size());
        return bytes;
    }

    Qe::Fp::Model model;
    Qe::SharedPointer<Qe::EffectMaterial> material;
    Qe::Texture* own = nullptr;
    Qe::Texture* own2 = nullptr;
    std::map<std::string, Qe::Texture*> frames;
    Qe::UploadRepository upload;
    // Declared last, so it is destroyed before the model, the material and the upload repository
    // it was given.
    Gadget gadget;
};

} // namespace

TEST_F(GadgetTest, PartsRunThroughTheirFramesLoopedOrOnce) {
    struct Case {
        bool looped;
        std::vector<int> frames;
        bool runningAtEnd;
    };
    // At 10 frames a second each step of 0.1 s advances one frame. After frame 3 a looped part
    // goes back to 1, not 0: frame 0 is only seen at the start. An unlooped part stays on 3 and
    // stops running.
    for (const Case& k : {Case{true, {1, 2, 3, 1, 2, 3, 1}, true}, Case{false, {1, 2, 3, 3, 3, 3, 3}, false}}) {
        SCOPED_TRACE(k.looped);
        Gadget g;
        g.setModel(model, "tables/t1/");
        const int index = g.addGeometry(k.looped ? "loop" : "once", 1, 0.0f, 10.0f, k.looped);
        // The node is added after addGeometry but before initialize_, which is soon enough for the
        // part to be found.
        if (!model.findSpaceByName(k.looped ? "loop_00" : "once_00"))
            addMeshNode(model, k.looped ? "loop_00" : "once_00", *material);
        for (int i = 0; i < 4; ++i) g.addForeground(("f" + std::to_string(i) + ".qet").c_str());
        g.initialize_(upload);
        g.setVisibleGeometry(index);
        g.play(0);
        EXPECT_EQ(g.geometry(index).parts[0].frame, 0) << "starts where it stands";
        for (int expected : k.frames) {
            g.process(0.1f);
            EXPECT_EQ(g.geometry(index).parts[0].frame, expected);
        }
        EXPECT_EQ(g.geometry(index).parts[0].running, k.runningAtEnd);
    }
}

TEST_F(GadgetTest, BackgroundCyclesOnItsOwnAndStaysAtPeriodZero) {
    // Three background frames at 10 a second and no play() call: the background runs 1, 2, 0, 1,
    // so unlike a looped part it does return to frame 0.
    const int cycling = add("sign", 1, 3, 1, 10.0f);
    const int still = add("flag", 1, 3, 1, 0.0f);
    gadget.initialize_(upload);
    gadget.setVisibleGeometry(cycling);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        gadget.process(0.1f);
        seen.push_back(gadget.geometry(cycling).backgroundFrame);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(shown(*gadget.material(0), 1), frame("sign_b1.qet"));
    gadget.setVisibleGeometry(still);
    gadget.process(5.0f);
    EXPECT_EQ(gadget.geometry(still).backgroundFrame, 0);
    gadget.process(1e9f);  // a huge step counts whole periods at once
    EXPECT_EQ(gadget.geometry(still).backgroundFrame, 0);
}

TEST_F(GadgetTest, OneGeometryShowsAtATime) {
    const int sign = add("sign", 2, 0, 2);
    const int flag = add("flag", 3, 0, 2);
    initialize();
    EXPECT_EQ(gadget.visibleGeometry(), -1);
    for (int g : {sign, flag})
        for (int p = 0; p < gadget.geometry(g).parts.count; ++p) EXPECT_FALSE(partShown(g, p)) << "hidden at first";
    gadget.setVisibleGeometry(flag);
    EXPECT_TRUE(partShown(flag, 2));
    EXPECT_EQ(shown(*gadget.material(2), 1), frame("flag_f0.qet"));
    // A second call with the shown geometry writes nothing.
    gadget.material(2)->setParameterValue(1, own);
    gadget.setVisibleGeometry(flag);
    EXPECT_EQ(shown(*gadget.material(2), 1), own);
    gadget.setVisibleGeometry(sign);
    EXPECT_FALSE(partShown(flag, 0));
    EXPECT_TRUE(partShown(sign, 0));
    gadget.setVisibleGeometry(-1);
    EXPECT_FALSE(partShown(sign, 0));
    EXPECT_FALSE(partShown(sign, 1));
    gadget.setVisibleGeometry(7);
    gadget.play(0);
    EXPECT_EQ(gadget.visibleGeometry(), -1) << "unknown geometries and parts are ignored";
    gadget.setVisibleGeometry(sign);
    // The sign has parts 0 and 1, so 2 is one past the end and must not start another part.
    gadget.play(2);
    gadget.reset(9);
    EXPECT_FALSE(gadget.geometry(sign).parts[0].running);
}

TEST_F(GadgetTest, EachPartNumberHasItsOwnMaterial) {
    // Materials go by part number, not by geometry: part 1 of the sign and part 1 of the flag
    // share one. That works because only one geometry shows at a time. The larger geometry has
    // three parts, so material 3 does not exist.
    add("sign", 3, 0, 1);
    add("flag", 2, 0, 1);
    initialize();
    EXPECT_EQ(gadget.material(0), material.get()) << "part 0 keeps the model's material";
    EXPECT_NE(gadget.material(1), material.get());
    EXPECT_NE(gadget.material(2), gadget.material(1));
    EXPECT_EQ(gadget.material(3), nullptr);
    for (int g = 0; g < 2; ++g)
        for (int p = 0; p < gadget.geometry(g).parts.count; ++p)
            EXPECT_EQ(gadget.geometry(g).parts[p].surface->material(), gadget.material(p));
}

TEST_F(GadgetTest, FramesGoToTheSamplersTheMaterialHas) {
    const int layered = add("sign", 1, 2, 2, 10.0f);
    const int plain = add("flag", 1, 0, 2);
    initialize();
    gadget.setVisibleGeometry(layered);
    // The background advances by itself, but the part's frame moves only once played; after 0.1 s
    // both stand at frame 1.
    gadget.play(0);
    gadget.process(0.1f);
    EXPECT_EQ(shown(*material, gadget.textureParameter()), frame("sign_b1.qet")) << "background below";
    EXPECT_EQ(shown(*material, gadget.texture2Parameter()), frame("sign_f1.qet")) << "the part's frame above";
    gadget.setVisibleGeometry(plain);
    EXPECT_EQ(shown(*material, gadget.textureParameter()), frame("flag_f0.qet"));
    // Without a background the part's frame fills both samplers, so nothing of the geometry shown
    // before remains underneath.
    EXPECT_EQ(shown(*material, gadget.texture2Parameter()), frame("flag_f0.qet"));
    gadget.reset();
    EXPECT_EQ(gadget.visibleGeometry(), -1);
    EXPECT_EQ(shown(*material, gadget.textureParameter()), own) << "the material's own textures come back";
    EXPECT_EQ(shown(*material, gadget.texture2Parameter()), own2);
    EXPECT_EQ(gadget.geometry(layered).backgroundFrame, 0);
    EXPECT_EQ(gadget.geometry(layered).parts[0].frame, 0);
}

TEST_F(GadgetTest, MaterialWithoutSecondSamplerTakesTheForegroundOnly) {
    Qe::SharedPointer<Qe::EffectMaterial> single(effect({"textureSampler"}));
    // Added by hand because add() would give the node the fixture's material with two samplers.
    addMeshNode(model, "solo_00", *single);
    const int g = gadget.addGeometry("solo", 1, 10.0f, 10.0f, true);
    gadget.addBackground("solo_b0.qet");
    gadget.addForeground("solo_f0.qet");
    Qe::Texture* foreground = placeTexture("tables/t1/solo_f0.qet");
    placeTexture("tables/t1/solo_b0.qet");
    initialize();
    gadget.setVisibleGeometry(g);
    EXPECT_EQ(shown(*single, 0), foreground);
}

TEST_F(GadgetTest, AMissingPartNodeLeavesItsGeometryWithoutParts) {
    const int ghost = gadget.addGeometry("ghost", 2, 0.0f, 10.0f, true);
    {
        // The capture covers only initialize(), where the nodes are looked up. Two parts are
        // missing but one line is logged for the geometry.
        QeTest::LogCapture errors;
        initialize();
        EXPECT_EQ(errors.lines.size(), 1u);
    }
    EXPECT_EQ(gadget.geometry(ghost).parts.count, 0);
    // The geometry keeps its index and can still be shown, so these calls must cope with an empty
    // part list.
    gadget.setVisibleGeometry(ghost);
    gadget.play(0);
    gadget.process(0.5f);
}

TEST_F(GadgetTest, StateRoundTripsAndBadBlocksFail) {
    const int sign = add("sign", 2, 2, 3, 10.0f);
    add("flag", 1, 0, 2, 0.0f, 5.0f, false);
    initialize();
    gadget.setVisibleGeometry(sign);
    gadget.play(1);
    // 0.25 s is two periods of 0.1 s and a half, so part 1 stands at frame 2 with a time that is
    // not zero.
    gadget.process(0.25f);
    const std::vector<u8> bytes = saved();
    // The first 4 bytes hold the shown geometry. Each part then takes 9 (frame, time, running
    // flag) and each geometry 17 more after its parts: 4 + 35 + 26 = 65 bytes here.
    ASSERT_EQ(bytes.size(), 4u + (2u * 9u + 17u) + (1u * 9u + 17u));

    // Clears the picture first, so what shows afterwards must come from the load.
    gadget.reset();
    Physics::StateReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(gadget.loadState(in));
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(saved(), bytes);
    EXPECT_EQ(gadget.visibleGeometry(), sign);
    EXPECT_TRUE(partShown(sign, 1)) << "the saved geometry shows afresh";
    EXPECT_EQ(shown(*gadget.material(1), gadget.texture2Parameter()), frame("sign_f2.qet"));

    gadget.reset();
    const std::vector<u8> before = saved();
    for (size_t n = 0; n < bytes.size(); ++n) {
        // Copied into a buffer of exactly n bytes, so a read past the end leaves the allocation
        // and a memory checker can notice it.
        std::vector<u8> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        Physics::StateReader shortIn(cut.data(), cut.size());
        EXPECT_FALSE(gadget.loadState(shortIn)) << n;
        // A block cut near its end has many good fields before the gap, so the loader may change
        // the gadget only after the whole block has passed.
        EXPECT_EQ(saved(), before) << n;
    }
    struct Damage {
        const char* what;
        size_t at;
        std::vector<u8> with;
    };
    // The sign's parts fill bytes 4 to 21, its own fields start at 4 + 18 = 22, and the flag's
    // part starts at 4 + 35 = 39. The bad indices are the first invalid ones: 3 for three
    // foreground frames, 2 for two backgrounds, two flag frames or two geometries.
    const Damage damages[] = {
        {"shown geometry 2", 0, {0, 0, 0, 2}},
        {"part frame beyond the frames", 4, {0, 0, 0, 3}},
        {"part time not a number", 8, {0x7F, 0xC0, 0, 0}},
        {"running flag 2", 12, {2}},
        {"negative foreground period", 4 + 18 + 4, {0xBF, 0x80, 0, 0}},
        {"looped flag 9", 4 + 18 + 8, {9}},
        {"background frame beyond the frames", 4 + 18 + 9, {0, 0, 0, 2}},
        {"frame of the flag's part", 4 + 35, {0, 0, 0, 2}},
    };
    for (const Damage& d : damages) {
        // Each damage starts from the good block, so a refusal is due to that one field.
        std::vector<u8> bad = bytes;
        std::copy(d.with.begin(), d.with.end(), bad.begin() + static_cast<long>(d.at));
        Physics::StateReader badIn(bad.data(), bad.size());
        EXPECT_FALSE(gadget.loadState(badIn)) << d.what;
        EXPECT_EQ(saved(), before) << d.what;
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
