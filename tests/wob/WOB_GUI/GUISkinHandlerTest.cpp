// The GUI skin: the handler's change cycle, the texture changer's
// cross-fades, the colour changer's blend, and the refusal of skin file
// names and classes that are not what the configuration promises.
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/GUISkinHandler.h"
#include "qe/EffectMaterial.h"
#include "qe/Flow.h"
#include "qe/Light.h"
#include "qe/MaterialRepository.h"
#include "shell/GameFlow.h"
#include "qe/Texture.h"
#include "qe/graphics/GraphicsTestSupport.h"
#include "support/LogCapture.h"
#include "support/SmallImages.h"
#include "tablelist/TableList.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

// True as soon as one captured line contains `text` anywhere, so tests can look for a fragment of
// a message.
bool Logged(const QeTest::LogCapture& log, const char* text)
{
    for (const std::string& line : log.lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Journals the load calls of the handler's job.
class RecordingChanger : public cGUISkinChangerInterface {
public:
    // The log is held by reference: the test's vector must live as long as calls still arrive.
    explicit RecordingChanger(std::vector<std::string>& log) : m_Log(log) {}
    void UpdateMaterials(Qe::Fp::Model*, bool) override {}
    void Process(float) override {}
    void OnStartLoad(int skin, Qe::LoadRepository&, Qe::FileSystem*) override { Note("start", skin); }
    void OnLoad(Qe::LoadRepository&, Qe::FileSystem*) override { m_Log.push_back("load"); }
    void OnLoadFinished(int skin) override { Note("finished", skin); }
    void OnRefreshSkin(int skin) override { Note("refresh", skin); }

private:
    // Joins step and skin id, so "start" and 7 give "start 7". OnLoad is given no id and therefore
    // logs a bare "load".
    void Note(const char* what, int skin) { m_Log.push_back(std::string(what) + " " + std::to_string(skin)); }
    std::vector<std::string>& m_Log;
};

// Base of the tests that use the global handler. It listens to the handler's loaded event and
// collects the finished skin ids in `loaded`, in order and with repeats, so a test can tell a
// reload from no load.
class SkinFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler is a global shared by the tests, so each one begins by clearing it.
        gGUISkinHandler.Reset();
        gGUISkinHandler.m_SkinLoadedEvent.RegisterEventHandler(
            Qe::Delegate<void(int)>::create<SkinFixture, &SkinFixture::OnLoaded>(this));
    }
    void TearDown() override
    {
        // The event holds a delegate to this fixture, which is destroyed after the test; left
        // registered, it would call into a dead object.
        gGUISkinHandler.m_SkinLoadedEvent.UnregisterEventHandler(this);
        gGUISkinHandler.Reset();
        // Drops the entries that a test made with GetCreateTableInfo.
        gTableInfoHolder.Reset();
    }
    void OnLoaded(int skin) { loaded.push_back(skin); }

    std::vector<int> loaded;
};

TEST_F(SkinFixture, WithoutChangersAChangeFinishesInOneProcess)
{
    gGUISkinHandler.Initialize("no/such/skin_handlers.cfg");
    EXPECT_TRUE(gGUISkinHandler.GetChangers().count == 0);
    // Only records the request. The load itself runs in Process, so the change counts as not
    // prepared until then.
    gGUISkinHandler.SetGuiSkin(5);
    EXPECT_FALSE(gGUISkinHandler.IsGuiSkinChangePrepared());
    gGUISkinHandler.Process(0.016f);
    EXPECT_EQ(loaded, std::vector<int>{5});
    EXPECT_TRUE(gGUISkinHandler.IsGuiSkinChangePrepared());

    gGUISkinHandler.SetGuiSkin(5);
    gGUISkinHandler.Process(0.016f);
    EXPECT_EQ(loaded, std::vector<int>{5}) << "the same skin again changes nothing";
    gGUISkinHandler.RefreshGUISkin(5, false);
    EXPECT_EQ(loaded, std::vector<int>{5}) << "no entry, no force: nothing";
    // A refresh that loads does so within the call, which is why no Process stands between it and
    // the check.
    gGUISkinHandler.RefreshGUISkin(5, true);
    EXPECT_EQ(loaded, (std::vector<int>{5, 5})) << "force reloads";
}

TEST_F(SkinFixture, TheJobCallsEveryChangerInOrderAndARefreshTellsThemFirst)
{
    std::vector<std::string> log;
    gGUISkinHandler.AddChanger(new RecordingChanger(log));
    gGUISkinHandler.SetGuiSkin(7);
    gGUISkinHandler.Process(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"start 7", "load", "finished 7"}));
    EXPECT_EQ(loaded, std::vector<int>{7});
    log.clear();
    // Skin 9 differs from the current 7, and one call runs the whole cycle: the changers hear of
    // the refresh before the job starts.
    gGUISkinHandler.RefreshGUISkin(9, true);
    EXPECT_EQ(log, (std::vector<std::string>{"refresh 9", "start 9", "load", "finished 9"}));
    EXPECT_TRUE(gGUISkinHandler.IsGuiSkinChangePrepared());
}

TEST_F(SkinFixture, NoLoadStartsWhileTheFlowChangesFlowObjects)
{
    Qe::FlowManager& flow = gameFlow.getFlowManager();
    // The flow manager belongs to the global game flow, so its state is saved here and put back
    // below.
    const int previous = flow.state;
    flow.state = Qe::FlowManager::Loading;  // a switch under way, as the loader would leave it
    gGUISkinHandler.SetGuiSkin(5);
    gGUISkinHandler.Process(0.0f);
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(gGUISkinHandler.IsGuiSkinChangePrepared());
    flow.state = previous;
    // No second SetGuiSkin: the request made during the switch was kept, not dropped.
    gGUISkinHandler.Process(0.0f);
    EXPECT_EQ(loaded, std::vector<int>{5}) << "the change waited for the switch";
}

TEST_F(SkinFixture, AnEntryThatBecomesStartableIsReloadedWithoutForce)
{
    Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(70000);
    ASSERT_TRUE(entry.get());
    // The entry starts out not startable. The first refresh loads it, the second finds nothing
    // new, and the step to TTL_Installed brings the reload.
    entry->m_State = cTableInfoBase::TTL_Downloadable;
    gGUISkinHandler.RefreshGUISkin(70000, false);
    EXPECT_EQ(loaded, std::vector<int>{70000});
    gGUISkinHandler.RefreshGUISkin(70000, false);
    EXPECT_EQ(loaded, std::vector<int>{70000}) << "unchanged entry";
    entry->m_State = cTableInfoBase::TTL_Installed;
    gGUISkinHandler.RefreshGUISkin(70000, false);
    EXPECT_EQ(loaded, (std::vector<int>{70000, 70000})) << "became startable";
    // An id past 16 bits stays its own: 70000 and 4464 share their low bits.
    Qe::SharedPointer<cTableInfoBase> other = gTableInfoHolder.GetCreateTableInfo(70000 & 0xFFFF);
    other->m_State = cTableInfoBase::TTL_Installed;
    gGUISkinHandler.RefreshGUISkin(70000 & 0xFFFF, false);
    EXPECT_EQ(loaded.back(), 70000 & 0xFFFF);
    // The entry of 70000 has not changed since its last reload, but 4464 was loaded in between, so
    // 70000 is loaded once more.
    gGUISkinHandler.RefreshGUISkin(70000, false);
    EXPECT_EQ(loaded.back(), 70000);
}

TEST(SkinFileNames, OnlyPlainQetNamesPass)
{
    // Besides folder separators, `|` is refused because it divides a package from its member, as
    // in "tbl.qep|". Two dots in a row are refused anywhere in the name, something must stand
    // before the extension, and the extension must come last.
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"bg.qet", true},     {"a/bg.qet", false},  {"a\\bg.qet", false}, {"p|bg.qet", false},
        {"..qet", false},     {"x..y.qet", false},  {".qet", false},      {"bg.tga", false},
        {"bg.qet.tga", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainSkinFileName(c.name, 64, ".qet"), c.plain) << c.name;
    // The limit of 64 counts the extension: 60 + 4 = 64 characters pass, 61 + 4 = 65 do not.
    EXPECT_TRUE(IsPlainSkinFileName(Qe::PureString((std::string(60, 'a') + ".qet").c_str()), 64, ".qet"));
    EXPECT_FALSE(IsPlainSkinFileName(Qe::PureString((std::string(61, 'a') + ".qet").c_str()), 64, ".qet"));
    // Passed with its length of 7, so the NUL stays inside the name; as a C string it would end
    // after the "a". The name does end in ".qet" and is refused all the same.
    const char withNul[] = {'a', '\0', 'b', '.', 'q', 'e', 't'};
    EXPECT_FALSE(IsPlainSkinFileName(Qe::PureString(withNul, 7), 64, ".qet"));
}

// ---- texture changer ----------------------------------------------------------

Qe::SharedPointer<Qe::Texture> NamedTexture(const char* name)
{
    Qe::PlaneTexture* t = new Qe::PlaneTexture;
    // The name is all these tests need, because skin textures are matched to materials by file
    // name. No pixels are set.
    t->name = Qe::String(name);
    return Qe::SharedPointer<Qe::Texture>(t);
}

// Parameter 5 starts at 0.5, so a material the changer leaves alone shows.
std::unique_ptr<Qe::EffectMaterial> SkinnableMaterial(Qe::Texture* own, const char* third = "tw3")
{
    auto m = MenuRig::SkinnableMaterial(own, third);
    m->parameters[5].setFloatValue(0, 0.5f);
    return m;
}

// The three blend weights, parameters 5 to 7. w1 belongs to the material's own texture (target 0),
// w2 to slot 1, whose texture is parameter 2, and w3 to slot 2, whose texture is parameter 3.
struct Weights {
    float w1, w2, w3;
};

Weights WeightsOf(const Qe::EffectMaterial& m)
{
    return {m.parameters[5].floatValue(0), m.parameters[6].floatValue(0), m.parameters[7].floatValue(0)};
}

// Drives the texture changer directly: skin textures are put into its list by hand in place of a
// folder load, then UpdateMaterialNodes picks the targets and Process fades towards them.
class TextureChangerTest : public SkinFixture {
protected:
    void AddSkinTexture(Qe::Texture* texture)
    {
        // The changer's list holds bare pointers, so whoever empties it by hand must also destroy
        // and delete the handles.
        auto* handle = new cGUIQETexture();
        handle->CreateRef(static_cast<Qe::PlaneTexture*>(texture));
        changer->m_SkinTextures.add(handle);
    }
    void Step(int n)
    {
        // The time passed in does not set the pace: ten calls with a full second each move a
        // weight by 0.3, so the fade counts calls.
        for (int i = 0; i < n; ++i) changer->Process(1.0f);
    }

    MenuRig::Rig rig;
    // Held by a shared pointer because SkinFolderTest also hands this changer to the handler.
    Qe::SharedPointer<cGUISkinTextureChanger> changer{new cGUISkinTextureChanger()};
};

TEST_F(TextureChangerTest, OnlyMaterialsWithTw3AtTheThirdWeightTakePart)
{
    auto own = NamedTexture("gfx/bg.qet");
    auto good = SkinnableMaterial(own.get());
    auto other = SkinnableMaterial(own.get(), "weight3");
    EXPECT_TRUE(changer->AddMaterial(*good));
    EXPECT_FALSE(changer->AddMaterial(*other));
    // Taking a material in resets it to its own look: full weight on the own texture, and both
    // skin slots filled with that same texture.
    const Weights w = WeightsOf(*good);
    EXPECT_EQ(w.w1, 1.0f);
    EXPECT_EQ(w.w2, 0.0f);
    EXPECT_EQ(w.w3, 0.0f);
    EXPECT_EQ(good->parameters[2].texture.get(), own.get());
    EXPECT_EQ(good->parameters[3].texture.get(), own.get());
    EXPECT_EQ(WeightsOf(*other).w1, 0.5f) << "never touched";
    EXPECT_EQ(other->parameters[2].texture.get(), nullptr);

    // A material without parameters has to be turned down before the third weight, parameter 7, is
    // looked up.
    auto small = std::make_unique<Qe::EffectMaterial>();
    EXPECT_FALSE(changer->AddMaterial(*small)) << "fewer than eight parameters";
}

TEST_F(TextureChangerTest, ASameNamedSkinFileFadesInThirtyHundredthsPerCall)
{
    auto own = NamedTexture("gfx/bg.qet");
    auto skin = NamedTexture("tables/x/meta/skin/bg.qet");
    // Its file name differs from "bg.qet", so it must not be chosen. The skin's bg.qet matches
    // although its folder differs from the material's.
    auto unrelated = NamedTexture("tables/x/meta/skin/zz.qet");
    auto m = SkinnableMaterial(own.get());
    ASSERT_TRUE(changer->AddMaterial(*m));
    AddSkinTexture(skin.get());
    AddSkinTexture(unrelated.get());
    changer->UpdateMaterialNodes(0);
    // The new texture goes to the slot with the smaller weight, where the swap cannot be seen.
    // Here both weights are 0.
    EXPECT_EQ(m->parameters[2].texture.get(), skin.get()) << "a tie goes to slot 1";
    EXPECT_EQ(changer->m_Nodes[0]->target, 1);
    Step(10);
    Weights w = WeightsOf(*m);
    EXPECT_NEAR(w.w1, 0.7f, 1e-5f);
    EXPECT_NEAR(w.w2, 0.3f, 1e-5f);
    EXPECT_EQ(w.w3, 0.0f);
    // A full fade takes 34 calls, since 33 x 0.03 = 0.99. With the ten above this makes 40, and
    // the exact comparisons below show that the weights stop at 0 and 1 without overshooting.
    Step(30);
    w = WeightsOf(*m);
    EXPECT_EQ(w.w1, 0.0f);
    EXPECT_EQ(w.w2, 1.0f);
    EXPECT_EQ(changer->m_Nodes[0]->done, 7);
    EXPECT_EQ(m->parameters[3].texture.get(), own.get()) << "the hidden slot goes back to the own texture";
    EXPECT_EQ(m->parameters[4].texture.get(), own.get());

    // A second skin: its texture goes to the weaker of slots 1 and 2.
    auto second = NamedTexture("tables/y/meta/skin/bg.qet");
    // Exchanges the texture inside the existing handle: the old reference is released before the
    // new one is taken, and the list keeps its length.
    changer->m_SkinTextures[0]->Destroy();
    changer->m_SkinTextures[0]->CreateRef(static_cast<Qe::PlaneTexture*>(second.get()));
    changer->UpdateMaterialNodes(0);
    // Slot 1 is fully visible with w2 = 1 and slot 2 is hidden with w3 = 0, so slot 2 gets the new
    // texture.
    EXPECT_EQ(changer->m_Nodes[0]->target, 2);
    EXPECT_EQ(m->parameters[3].texture.get(), second.get());
    // Five calls move 5 x 0.03 = 0.15: w2 falls from 1 to 0.85 and w3 rises from 0 to 0.15.
    Step(5);
    w = WeightsOf(*m);
    EXPECT_NEAR(w.w2, 0.85f, 1e-5f) << "fades restart from the current weights";
    EXPECT_NEAR(w.w3, 0.15f, 1e-5f);

    // No skin: back to the material's own texture.
    for (int i = 0; i < changer->m_SkinTextures.count; ++i) {
        changer->m_SkinTextures[i]->Destroy();
        delete changer->m_SkinTextures[i];
    }
    // Must follow the deletes, or the next UpdateMaterialNodes would walk over deleted handles.
    changer->m_SkinTextures.removeAll();
    changer->UpdateMaterialNodes(0);
    EXPECT_EQ(changer->m_Nodes[0]->target, 0);
    // This fade begins halfway through the last one. The longest way is w1 from 0 to 1 with 34
    // calls, so 40 are enough for all three weights.
    Step(40);
    w = WeightsOf(*m);
    EXPECT_EQ(w.w1, 1.0f);
    EXPECT_EQ(w.w2, 0.0f);
    EXPECT_EQ(w.w3, 0.0f);
    EXPECT_EQ(m->parameters[2].texture.get(), own.get());
    EXPECT_EQ(m->parameters[3].texture.get(), own.get());
}

TEST_F(TextureChangerTest, ASkinFileMatchingNoMaterialRetexturesNothing)
{
    auto own = NamedTexture("gfx/bg.qet");
    auto unrelated = NamedTexture("skin/other.qet");
    auto m = SkinnableMaterial(own.get());
    ASSERT_TRUE(changer->AddMaterial(*m));
    AddSkinTexture(unrelated.get());
    changer->UpdateMaterialNodes(0);
    // A filled skin list alone does not start a fade; without a matching name the target stays the
    // own texture.
    EXPECT_EQ(changer->m_Nodes[0]->target, 0);
    EXPECT_EQ(m->parameters[2].texture.get(), own.get());
    Step(40);
    EXPECT_EQ(WeightsOf(*m).w1, 1.0f);
}

TEST_F(TextureChangerTest, ModelsLoadedWhileAChangeIsPendingGetNoNodes)
{
    // The changer is not added to the handler here; the pending request sits in the global
    // handler.
    gGUISkinHandler.SetGuiSkin(3);  // requested, not loaded: not prepared
    const int before = changer->m_Nodes.count;
    changer->UpdateMaterials(nullptr, true);
    EXPECT_EQ(changer->m_Nodes.count, before);
}

// A table package "tbl.qep" whose skin folder holds `members` (name, bytes),
// listed in the table list as context id 42.
class SkinFolderTest : public TextureChangerTest {
protected:
    void SetUp() override
    {
        TextureChangerTest::SetUp();
        // Copies the whole global table list, so that TearDown can take out whatever AddTable
        // added.
        savedTables = tableInfo;
    }
    void TearDown() override
    {
        // The list is restored first, then the base class resets the handler.
        tableInfo = savedTables;
        TextureChangerTest::TearDown();
    }
    void AddTable(const std::map<std::string, std::string>& members)
    {
        rig.Files().add("tbl.qep", MenuRig::PackageBytes(members));
        TableInfo entry;
        entry.contextId = 42;
        // The path ends in `|`, so a member name can follow directly: "tbl.qep|" and
        // "meta/skin/bg.qet" name one file in the package.
        entry.dataPath = Qe::String("tbl.qep|");
        tableInfo.add(entry);
    }
    static std::string Qet(unsigned char grey) { return MenuRig::GreyQet(grey); }

    Qe::DynamicArray<TableInfo> savedTables;
};

TEST_F(SkinFolderTest, ASkinChangeLoadsTheFolderAndFadesItsTextureIn)
{
    // Six members, of which two load. The text file is no skin texture, broken.qet has the right
    // name but unreadable content, "x..y.qet" has two dots in a row, and 61 + 4 = 65 characters
    // are one over the limit.
    AddTable({{"meta/skin/bg.qet", Qet(0x20)},
              {"meta/skin/other.qet", Qet(0x30)},
              {"meta/skin/readme.txt", "not a texture"},
              {"meta/skin/broken.qet", "no texture at all"},
              {"meta/skin/x..y.qet", Qet(0x40)},
              {"meta/skin/" + std::string(61, 'n') + ".qet", Qet(0x50)}});
    auto own = NamedTexture("gfx/bg.qet");
    auto m = SkinnableMaterial(own.get());
    ASSERT_TRUE(changer->AddMaterial(*m));
    // From here on the handler drives the changer, through the same load and fade steps as in the
    // game.
    gGUISkinHandler.AddChanger(changer.get());
    // Set up before the load, because refused names are logged while it runs.
    QeTest::LogCapture log;
    gGUISkinHandler.SetGuiSkin(42);
    gGUISkinHandler.Process(0.016f);
    EXPECT_EQ(loaded, std::vector<int>{42});
    ASSERT_EQ(changer->m_SkinTextures.count, 2) << "the broken file, the dotted and the overlong names are left out";
    EXPECT_TRUE(Logged(log, "no plain file name"));
    // The load has already put the skin's texture into slot 1; the calls to Process below fade it
    // in.
    Qe::Texture* skin = m->parameters[2].texture.get();
    ASSERT_NE(skin, nullptr);
    EXPECT_NE(skin, own.get());
    // Forty calls cover the 34 of a full fade.
    for (int i = 0; i < 40; ++i) gGUISkinHandler.Process(0.016f);
    EXPECT_EQ(WeightsOf(*m).w2, 1.0f);
    EXPECT_EQ(WeightsOf(*m).w1, 0.0f);

    // A skin that is no entry fades back to the material's own texture.
    gGUISkinHandler.SetGuiSkin(-1);
    for (int i = 0; i < 40; ++i) gGUISkinHandler.Process(0.016f);
    EXPECT_EQ(changer->m_SkinTextures.count, 0);
    EXPECT_EQ(WeightsOf(*m).w1, 1.0f);
    EXPECT_EQ(m->parameters[2].texture.get(), own.get());
}

// ---- colour changer ---------------------------------------------------------------

std::unique_ptr<Qe::EffectMaterial> ColourMaterial(const char* name, bool withColours)
{
    auto m = std::make_unique<Qe::EffectMaterial>();
    m->name = Qe::IString(name);
    // The order is relied on: the tests read colour 1 from parameter 0 and colour 2 from parameter
    // 1. Without colours the material has no parameters at all.
    for (const char* p : {"skinColor1", "skinColor2"}) {
        if (!withColours) break;
        Qe::EffectMaterial::Parameter parameter;
        parameter.name = Qe::IString(p);
        parameter.kind = Qe::EffectMaterial::Kind_Float3;
        m->parameters.add(parameter);
    }
    return m;
}

TEST(SkinColorChanger, DefaultsComeFromRGBAndBlendLinearly)
{
    // Red is the high byte: 0xFF / 255 = 1, 0x80 = 128 / 255 = 0.502, and the low byte gives blue
    // 0.
    const cGUISkinColorChanger::Color c = cGUISkinColorChanger::FromRGB(0xFF8000);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_NEAR(c.g, 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);

    Qe::SharedPointer<cGUISkinColorChanger> changer(new cGUISkinColorChanger());
    // Set before Initialize, which takes the defaults over as current colours. Starting from
    // black, the blended value equals the time passed.
    changer->SetDefaultColor1(0x000000);
    changer->Initialize();
    auto m = ColourMaterial("gui_menu", true);
    // Has both colour parameters, yet is refused because of its name; "gui_plain" below is refused
    // because it lacks them.
    auto back = ColourMaterial("gui_table_icon_back", true);
    auto none = ColourMaterial("gui_plain", false);
    EXPECT_TRUE(changer->AddMaterial(*m));
    EXPECT_FALSE(changer->AddMaterial(*back));
    EXPECT_FALSE(changer->AddMaterial(*none));
    changer->m_Target1 = cGUISkinColorChanger::Color{1.0f, 1.0f, 1.0f};
    // Unlike the texture fade, this blend follows the time passed in: 3 x 0.25 s gives 0.75 of the
    // way from 0 to 1.
    for (int i = 0; i < 3; ++i) changer->Process(0.25f);
    EXPECT_FLOAT_EQ(m->parameters[0].floatValue(0), 0.75f);
    changer->Process(0.25f);
    EXPECT_FLOAT_EQ(m->parameters[0].floatValue(0), 1.0f) << "a full change takes one second";
    EXPECT_FLOAT_EQ(m->parameters[1].floatValue(2), 1.0f) << "colour 2 stays at its white default";
    // Id -1 has no table entry to take colours from. Only the target is reset at once; the visible
    // colour would blend there in later calls to Process.
    changer->OnRefreshSkin(-1);
    EXPECT_FLOAT_EQ(changer->m_Target1.r, 0.0f) << "no entry: back to the defaults";
}

// "gui_skin_lamp" materials: the lights their light-scaled parameters
// follow take colour 2 (the lamps glow in the table's second colour).
TEST(SkinColorChanger, SkinLampLightsTakeColourTwo)
{
    Qe::SharedPointer<cGUISkinColorChanger> changer(new cGUISkinColorChanger());
    changer->SetDefaultColor2(0xFFFFFF);
    changer->Initialize();
    Qe::Fp::DirectionalLight light;
    Qe::Fp::DirectionalLight other;
    // Builds a material whose third parameter, after the two colours, points at a light through
    // `space`. This link is how the changer gets from a material to the light.
    auto lampMaterial = [](const char* name, Qe::Fp::Space* space) {
        auto m = ColourMaterial(name, true);
        Qe::EffectMaterial::Parameter p;
        p.name = Qe::IString("glow");
        p.kind = Qe::EffectMaterial::Kind_LightScaled;
        p.space = space;
        m->parameters.add(p);
        return m;
    };
    auto lamp = lampMaterial("gui_skin_lamp_bumper", &light);
    auto plain = lampMaterial("gui_menu_lamp", &other);  // not a skin lamp: its light is left alone
    EXPECT_TRUE(changer->AddMaterial(*lamp));
    // Accepted for its colours like any other material; just its light is not listed, as the count
    // below shows.
    EXPECT_TRUE(changer->AddMaterial(*plain));
    EXPECT_EQ(changer->m_LightNodes.count, 1);
    EXPECT_TRUE(changer->AddMaterial(*lamp)) << "a second look lists the light once";
    EXPECT_EQ(changer->m_LightNodes.count, 1);
    // A marker that neither target has as its red value, so any write to this light would show.
    other.diffuseColor.r = 0.25f;
    // The two targets differ in each component, so a light that took colour 1 by mistake would
    // fail the checks.
    changer->m_Target2 = cGUISkinColorChanger::Color{0.0f, 0.5f, 1.0f};
    changer->m_Target1 = cGUISkinColorChanger::Color{1.0f, 0.0f, 0.0f};
    // Four steps of 0.25 s make the full second a change takes, so the light has reached its
    // target.
    for (int i = 0; i < 4; ++i) changer->Process(0.25f);
    EXPECT_FLOAT_EQ(light.diffuseColor.r, 0.0f);
    EXPECT_FLOAT_EQ(light.diffuseColor.g, 0.5f);
    EXPECT_FLOAT_EQ(light.diffuseColor.b, 1.0f);
    EXPECT_FLOAT_EQ(other.diffuseColor.r, 0.25f);
}

// Materials the engine's repository lists, as a model's load leaves them.
class RepositoryMaterials {
public:
    ~RepositoryMaterials()
    {
        // The references held here go first, so that the cleanup no longer finds the materials in
        // use from this side.
        held.clear();
        Qe::materialRepository.cleanup();
    }
    Qe::EffectMaterial& Add(std::unique_ptr<Qe::EffectMaterial> m)
    {
        // release() hands the material over to the shared pointer; if the unique pointer kept it
        // too, it would be deleted twice.
        Qe::SharedPointer<Qe::EffectMaterial> shared(m.release());
        Qe::materialRepository.add(*shared, false);
        // Keeps the material alive until this object goes, whatever the caller does with the
        // returned reference.
        held.push_back(shared);
        return *shared;
    }

    std::vector<Qe::SharedPointer<Qe::EffectMaterial>> held;
};

TEST_F(SkinFixture, ModelsLoadedWhileAChangeIsPendingGoToTheColourChangerOnly)
{
    MenuRig::Rig rig;
    // Created bare and handed to the handler; the pointers stay usable in the test because the
    // handler is not reset before TearDown.
    auto* textures = new cGUISkinTextureChanger();
    auto* colours = new cGUISkinColorChanger();
    gGUISkinHandler.AddChanger(textures);
    gGUISkinHandler.AddChanger(colours);
    auto own = NamedTexture("gfx/bg.qet");
    RepositoryMaterials repository;
    // The material has to suit both changers, or a count of 0 would say nothing about the pending
    // change.
    repository.Add(MenuRig::SkinnableMaterial(own.get(), "tw3", true));
    gGUISkinHandler.SetGuiSkin(3);  // requested, not loaded yet
    ASSERT_FALSE(gGUISkinHandler.IsGuiSkinChangePrepared());
    // No model is given, so the materials come from the repository's list.
    gGUISkinHandler.UpdateMaterials(nullptr, true);
    EXPECT_EQ(textures->m_Nodes.count, 0) << "no texture nodes while pending";
    ASSERT_EQ(colours->m_MaterialNodes.count, 1) << "the colour changer takes the material all the same";
    gGUISkinHandler.Process(0.0f);
    ASSERT_TRUE(gGUISkinHandler.IsGuiSkinChangePrepared());
    gGUISkinHandler.UpdateMaterials(nullptr, true);
    EXPECT_EQ(textures->m_Nodes.count, 1) << "prepared: the next look takes it";
    // The colour changer saw the same material twice and still lists it once.
    EXPECT_EQ(colours->m_MaterialNodes.count, 1);
}

// Asks for another skin while its load step runs, as the menus may while
// the job works on the loader thread.
class RequestingChanger : public RecordingChanger {
public:
    // A `next` of 0 means that no further skin is asked for.
    RequestingChanger(std::vector<std::string>& log, int next) : RecordingChanger(log), m_Next(next) {}
    void OnLoad(Qe::LoadRepository& r, Qe::FileSystem* f) override
    {
        RecordingChanger::OnLoad(r, f);
        if (m_Next != 0) gGUISkinHandler.SetGuiSkin(m_Next);
        // Cleared after one request, so the load of the second skin does not ask again.
        m_Next = 0;
    }

private:
    int m_Next;
};

TEST_F(SkinFixture, ASecondChangeDuringALoadWaitsForIt)
{
    std::vector<std::string> log;
    gGUISkinHandler.AddChanger(new RequestingChanger(log, 8));
    gGUISkinHandler.SetGuiSkin(7);
    // The request for 8 arrives in the middle of 7's load. It neither cuts 7 short nor runs in the
    // same call; "finished 7" still carries the old id.
    gGUISkinHandler.Process(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"start 7", "load", "finished 7"})) << "7 ran to its end";
    EXPECT_EQ(loaded, std::vector<int>{7});
    EXPECT_FALSE(gGUISkinHandler.IsGuiSkinChangePrepared()) << "8 is waiting";
    gGUISkinHandler.Process(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"start 7", "load", "finished 7", "start 8", "load", "finished 8"}));
    EXPECT_EQ(loaded, (std::vector<int>{7, 8}));
    EXPECT_TRUE(gGUISkinHandler.IsGuiSkinChangePrepared());
}

// ---- configuration ------------------------------------------------------------------

class OtherThing {
public:
    static tClassRTI<OtherThing> s_ClassRTI;
};
// The configuration finds the class by this string, not by its C++ name.
tClassRTI<OtherThing> OtherThing::s_ClassRTI("cSkinTestOtherThing");

TEST_F(SkinFixture, TheConfigurationMakesChangersAndLeavesOtherClassesOut)
{
    MenuRig::Rig rig;
    // Four entries, of which three become changers. 16711680 is 0xFF0000, pure red. "Mod" is
    // itself a proper changer, but its Holder names a class of the wrong kind.
    rig.AddConfig("skin_handlers.cfg",
                  "Tex = { Class = cGUISkinTextureChanger\n FirstTextureW = 9 }\n"
                  "Odd = { Class = cSkinTestOtherThing }\n"
                  "Col = { Class = cGUISkinColorChanger\n DefaultColor1 = 16711680 }\n"
                  "Mod = { Class = cGUISkinModelChanger\n Holder = cGUISkinTextureChanger }\n");
    QeTest::LogCapture log;
    gGUISkinHandler.Initialize("gui_cfg.qep|skin_handlers.cfg");
    ASSERT_EQ(gGUISkinHandler.GetChangers().count, 3);
    // The cast relies on the changers standing in the order of the file, with "Tex" first. The
    // others are looked up by class instead.
    auto* tex = static_cast<cGUISkinTextureChanger*>(gGUISkinHandler.GetChangers()[0].get());
    EXPECT_EQ(tex->m_FirstTextureW, 9);
    auto* col = gGUISkinHandler.GetHandler(&cGUISkinColorChanger::s_ClassRTI).Get<cGUISkinColorChanger>();
    ASSERT_NE(col, nullptr);
    EXPECT_FLOAT_EQ(col->m_Current1.r, 1.0f);
    EXPECT_FLOAT_EQ(col->m_Current1.g, 0.0f) << "Initialize took the default";
    auto* mod = gGUISkinHandler.GetHandler(&cGUISkinModelChanger::s_ClassRTI).Get<cGUISkinModelChanger>();
    ASSERT_NE(mod, nullptr);
    // The wrong holder costs only this setting: the model changer stays in the list, without a
    // holder class.
    EXPECT_EQ(mod->m_HolderClass, nullptr) << "a changer class is no model holder";
    EXPECT_TRUE(Logged(log, "no skin changer"));
    EXPECT_TRUE(Logged(log, "no model holder"));
}

} }  // namespace QE_TEST_FILE_SCOPE
