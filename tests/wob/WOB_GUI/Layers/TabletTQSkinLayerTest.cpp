// The tablet skin: the texture changer's definitions, matching and texture
// sets, and the layer that hides its model, swaps the set and shows it again.
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "GUI/GUIQEAnim.h"
#include "WOB_GUI/GUISkinHandler.h"
#include "WOB_GUI/Layers/TabletTQSkinLayer.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/Texture.h"
#include "qe/graphics/GraphicsTestSupport.h"
#include "support/LogCapture.h"
#include "support/SmallImages.h"
#include "tablelist/TableList.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

// Checks a tablet skin's texture swap without drawing, by looking at which texture pointer a
// material holds. A changer pairs material names with texture file names, remembers each matched
// material's own texture, and a texture set writes its textures over them by definition index. The
// changer tests use handmade materials and sets, the folder tests let the skin handler load sets
// from a table package, and the layer tests feed prepared sets to a layer that times the swap with
// its hide and show clips. In the latter two a skin is requested with SetGuiSkin and loaded by the
// handler's next Process.
Qe::SharedPointer<Qe::Texture> NamedTexture(const char* name)
{
    Qe::PlaneTexture* t = new Qe::PlaneTexture;
    t->name = Qe::String(name);
    return Qe::SharedPointer<Qe::Texture>(t);
}

// Without a sampler the material still has its name, but AddMaterial refuses it.
std::unique_ptr<Qe::EffectMaterial> SamplerMaterial(const char* name, Qe::Texture* own, bool sampler = true)
{
    return MenuRig::SamplerMaterial(name, own, sampler);
}

// Parameter 1 is the texture slot of these materials, the same index the changer finds and stores
// in its node.
Qe::Texture* Shown(const Qe::EffectMaterial& m)
{
    return m.parameters[1].texture.get();
}

// A set of the changer with the given textures by definition index.
Qe::SharedPointer<cTabletTQSkinTextureSet> MakeSet(cTabletTQTextureChanger* changer,
                                                  std::initializer_list<std::pair<int, Qe::Texture*>> textures)
{
    Qe::SharedPointer<cTabletTQSkinTextureSet> set(new cTabletTQSkinTextureSet(changer));
    for (const auto& [definition, texture] : textures) {
        auto* entry = new cTabletTQSkinTextureSet::sTextureSetEntry();
        // An index into the changer's definitions in the order they were added, not a material or
        // node index.
        entry->definition = definition;
        // The cast is unchecked, so the textures given must be plane textures, as NamedTexture
        // makes them.
        entry->texture.CreateRef(static_cast<Qe::PlaneTexture*>(texture));
        set->m_Entries.add(entry);
    }
    return set;
}

bool LoggedTablet(const QeTest::LogCapture& log, const char* text)
{
    for (const std::string& line : log.lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// ---- the changer ----------------------------------------------------------------

class TabletChangerTest : public ::testing::Test {
protected:
    // The handler is global: changers left by another test would otherwise take part in this one.
    void SetUp() override { gGUISkinHandler.Reset(); }
    void TearDown() override { gGUISkinHandler.Reset(); }

    MenuRig::Rig rig;
};

TEST_F(TabletChangerTest, TheConfigurationListsDefinitionsAndRefusesNamesThatAreNoPlainFiles)
{
    // Seven entries, of which two survive. Dropped are the bare word, the two textures with a path
    // in them, the material name of 65 characters, one above the limit, and the block without a
    // texture. A refused entry takes no index, so frameMat ends up as definition 1 although it
    // stands last.
    rig.AddConfig("skin_handlers.cfg",
                  "Tablet = { Class = cTabletTQTextureChanger\n"
                  "  Materials = [ { Material = bgMat Texture = bg.qet }\n"
                  "                plain\n"
                  "                { Material = logoMat Texture = ../logo.qet }\n"
                  "                { Material = logoMat Texture = a/logo.qet }\n"
                  "                { Material = " + std::string(65, 'm') + " Texture = long.qet }\n"
                  "                { Material = frameMat }\n"
                  "                { Material = frameMat Texture = frame.qet } ] }\n");
    // Must exist before Initialize, which is where the refusals are logged.
    QeTest::LogCapture log;
    gGUISkinHandler.Initialize("gui_cfg.qep|skin_handlers.cfg");
    auto* changer = gGUISkinHandler.GetHandler(&cTabletTQTextureChanger::s_ClassRTI).Get<cTabletTQTextureChanger>();
    ASSERT_NE(changer, nullptr);
    ASSERT_EQ(changer->m_MaterialDefs.count, 2);
    EXPECT_EQ(changer->m_MaterialDefs[0].Material(), Qe::PureString("bgMat"));
    EXPECT_EQ(changer->m_MaterialDefs[0].Texture(), Qe::PureString("bg.qet"));
    EXPECT_EQ(changer->m_MaterialDefs[1].Material(), Qe::PureString("frameMat"));
    EXPECT_TRUE(LoggedTablet(log, "no plain file name"));
    EXPECT_TRUE(LoggedTablet(log, "1 to 64 characters"));
}

TEST_F(TabletChangerTest, MaterialsMatchTheirFirstDefinitionAndSetsSwapTheirTextures)
{
    Qe::SharedPointer<cTabletTQTextureChanger> changer(new cTabletTQTextureChanger());
    ASSERT_TRUE(changer->AddDefinition("bgMat", "bg.qet"));
    ASSERT_TRUE(changer->AddDefinition("logoMat", "logo.qet"));
    // A repeated material name is accepted as a definition of its own; it only loses when a
    // material looks for its match.
    ASSERT_TRUE(changer->AddDefinition("bgMat", "bg2.qet"));
    auto own = NamedTexture("gfx/bg.qet");
    auto ownLogo = NamedTexture("gfx/logo.qet");
    auto bg = SamplerMaterial("bgMat", own.get());
    auto logo = SamplerMaterial("logoMat", ownLogo.get());
    // Right name but nothing to put a texture in, so the name alone does not make a match.
    auto noSampler = SamplerMaterial("bgMat", own.get(), false);
    auto unnamed = SamplerMaterial("otherMat", own.get());
    EXPECT_TRUE(changer->AddMaterial(*bg));
    EXPECT_TRUE(changer->AddMaterial(*logo));
    EXPECT_FALSE(changer->AddMaterial(*noSampler));
    EXPECT_FALSE(changer->AddMaterial(*unnamed));
    EXPECT_EQ(changer->m_MaterialNodes[0]->definition, 0) << "a name in two definitions takes the first";
    EXPECT_EQ(changer->m_MaterialNodes[0]->parameter, 1);

    auto skinA = NamedTexture("skinA/bg.qet");
    auto skinB = NamedTexture("skinB/bg.qet");
    auto logoB = NamedTexture("skinB/logo.qet");
    // Set A covers definition 0 only. Definitions a set has no entry for leave their materials on
    // their own texture.
    auto setA = MakeSet(changer.get(), {{0, skinA.get()}});  // no logo: the logo keeps its own
    auto setB = MakeSet(changer.get(), {{0, skinB.get()}, {1, logoB.get()}});
    setA->Apply();
    EXPECT_TRUE(setA->m_Applied);
    EXPECT_EQ(Shown(*bg), skinA.get());
    EXPECT_EQ(Shown(*logo), ownLogo.get());

    // The applied set again: nothing happens, even after someone else wrote.
    bg->setParameterValue(1, ownLogo.get());
    setA->Apply();
    EXPECT_EQ(Shown(*bg), ownLogo.get());
    // Goes through the changer's nodes again outside Apply, whose early exit for an applied set
    // has just been shown.
    changer->UpdateTextures(0);

    // Applying one set takes the mark off the set before it, so the changer has a single applied
    // set at a time.
    setB->Apply();
    EXPECT_FALSE(setA->m_Applied);
    EXPECT_TRUE(setB->m_Applied);
    EXPECT_EQ(changer->GetAppliedSet().get(), setB.get());
    EXPECT_EQ(Shown(*bg), skinB.get());
    EXPECT_EQ(Shown(*logo), logoB.get());

    // Brings back what each node remembered when its material was added and drops the applied set,
    // so set B could be applied anew.
    changer->SetDefaultTextures();
    EXPECT_FALSE(changer->GetAppliedSet());
    EXPECT_EQ(Shown(*bg), own.get());
    EXPECT_EQ(Shown(*logo), ownLogo.get());
}

TEST_F(TabletChangerTest, ModelsLoadedLaterJoinWithTheAppliedSetAndARescanKeepsTheOwnTextures)
{
    Qe::SharedPointer<cTabletTQTextureChanger> changer(new cTabletTQTextureChanger());
    ASSERT_TRUE(changer->AddDefinition("bgMat", "bg.qet"));
    auto own = NamedTexture("gfx/bg.qet");
    auto skin = NamedTexture("skin/bg.qet");
    auto bg = SamplerMaterial("bgMat", own.get());
    ASSERT_TRUE(changer->AddMaterial(*bg));
    auto set = MakeSet(changer.get(), {{0, skin.get()}});
    set->Apply();
    // A second material of the name arrives with a model: it takes the set.
    auto later = SamplerMaterial("bgMat", own.get());
    ASSERT_TRUE(changer->AddMaterial(*later));
    // The new material has node index 1. AddMaterial has remembered its own texture, and this call
    // then writes the applied set's texture over it.
    changer->UpdateTextures(1);
    EXPECT_EQ(Shown(*later), skin.get());
    // A rescan of every material first gives the remembered textures back,
    // so the new nodes remember the materials' own textures, not the skin.
    changer->UpdateMaterials(nullptr, true);
    // The rescan drops the old nodes and looks for materials afresh. These were made by hand, so
    // none is found, and the own textures below can only come from the step that gives them back.
    EXPECT_EQ(changer->m_MaterialNodes.count, 0) << "the test materials are in no repository";
    EXPECT_EQ(Shown(*bg), own.get());
    EXPECT_EQ(Shown(*later), own.get());
}

// A table package "tskin.qep" whose folder "meta/skin/" holds `members`,
// listed as context id 43.
class TabletSkinFolderTest : public TabletChangerTest {
protected:
    void SetUp() override
    {
        TabletChangerTest::SetUp();
        // The table list is global, so AddTable's entry must be gone again after the test.
        savedTables = tableInfo;
    }
    void TearDown() override
    {
        tableInfo = savedTables;
        TabletChangerTest::TearDown();
    }
    void AddTable(const std::map<std::string, std::string>& members)
    {
        rig.Files().add("tskin.qep", MenuRig::PackageBytes(members));
        TableInfo entry;
        entry.contextId = 43;
        // The changer joins this path and "meta/skin/", which gives "tskin.qep|meta/skin/" as the
        // skin folder.
        entry.dataPath = Qe::String("tskin.qep|");
        tableInfo.add(entry);
    }
    static std::string Qet(unsigned char grey) { return MenuRig::GreyQet(grey); }

    Qe::DynamicArray<TableInfo> savedTables;
};

TEST_F(TabletSkinFolderTest, ALoadTakesTheFilesTheFolderHasAndNoEntryLoadsNothing)
{
    // The package has a file for the first definition and none for the second.
    AddTable({{"meta/skin/bg.qet", Qet(0x20)}});
    Qe::SharedPointer<cTabletTQTextureChanger> changer(new cTabletTQTextureChanger());
    ASSERT_TRUE(changer->AddDefinition("bgMat", "bg.qet"));
    ASSERT_TRUE(changer->AddDefinition("logoMat", "logo.qet"));
    gGUISkinHandler.AddChanger(changer.get());
    gGUISkinHandler.SetGuiSkin(43);
    // A step of zero seconds is enough: loading depends on the request, not on time passing.
    gGUISkinHandler.Process(0.0f);
    EXPECT_EQ(changer->GetSkinFolder(), Qe::PureString("tskin.qep|meta/skin/"));
    // A reference of the test's own. The later check on GetLoadedSet therefore speaks of what the
    // changer holds, not of whether this set still lives.
    const Qe::SharedPointer<cTabletTQSkinTextureSet> loaded = changer->GetLoadedSet();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->m_Entries.count, 1) << "the folder has no logo.qet";
    EXPECT_EQ(loaded->m_Entries[0]->definition, 0);
    EXPECT_NE(loaded->m_Entries[0]->texture.GetTexture(), nullptr);
    // A missing file gives no entry at all rather than one with an empty texture, so Find returns
    // null for its definition.
    EXPECT_EQ(loaded->Find(1), nullptr);

    // No table has the id -1, so the skin has no folder: both the loaded set and the folder path
    // are cleared.
    gGUISkinHandler.SetGuiSkin(-1);
    gGUISkinHandler.Process(0.0f);
    EXPECT_FALSE(changer->GetLoadedSet()) << "no entry: no set";
    EXPECT_EQ(changer->GetSkinFolder().length(), 0);
}

TEST_F(TabletSkinFolderTest, ReplacingTheAppliedSetFreesItsBitmaps)
{
    AddTable({{"meta/skin/bg.qet", Qet(0x20)}});
    Qe::SharedPointer<cTabletTQTextureChanger> changer(new cTabletTQTextureChanger());
    ASSERT_TRUE(changer->AddDefinition("bgMat", "bg.qet"));
    auto own = NamedTexture("gfx/bg.qet");
    auto bg = SamplerMaterial("bgMat", own.get());
    ASSERT_TRUE(changer->AddMaterial(*bg));
    gGUISkinHandler.AddChanger(changer.get());
    gGUISkinHandler.SetGuiSkin(43);
    gGUISkinHandler.Process(0.0f);
    ASSERT_TRUE(changer->GetLoadedSet());
    changer->GetLoadedSet()->Apply();
    // A raw pointer that adds no reference, so it does not keep the skin's texture alive for the
    // check at the end.
    Qe::Texture* skin = Shown(*bg);
    ASSERT_NE(skin, own.get());
    const Qe::PureString path("tskin.qep|meta/skin/bg.qet");
    // A found texture has an index from 0 up; a negative result means the repository does not have
    // the path.
    EXPECT_GE(Qe::bitmapRepository.findTexture(path), 0);

    // The next skin has no set; once nothing else holds the old set, its
    // bitmap leaves the repository.
    gGUISkinHandler.SetGuiSkin(-1);
    gGUISkinHandler.Process(0.0f);
    // The new request empties the loaded set, but the old one is still applied and its texture
    // still in the material. This call lets go of both.
    changer->SetDefaultTextures();
    EXPECT_EQ(Shown(*bg), own.get());
    EXPECT_LT(Qe::bitmapRepository.findTexture(path), 0);
}

// ---- the layer ------------------------------------------------------------------------

// Gives each skin the set the test prepared for it.
class PreparedSetChanger : public cTabletTQTextureChanger {
public:
    // Stands in for loading from a folder: the start keeps the skin number and OnLoad looks up its
    // set. A number without a prepared set, such as -1, gives an empty pointer, as the real
    // changer does for a skin without a table entry.
    void OnStartLoad(int skin, Qe::LoadRepository&, Qe::FileSystem*) override { m_Skin = skin; }
    void OnLoad(Qe::LoadRepository&, Qe::FileSystem*) override
    {
        auto found = sets.find(m_Skin);
        m_LoadedSet = found == sets.end() ? Qe::SharedPointer<cTabletTQSkinTextureSet>() : found->second;
    }
    void OnLoadFinished(int) override {}

    std::map<int, Qe::SharedPointer<cTabletTQSkinTextureSet>> sets;
    int m_Skin = 0;
};

// The skin movies: the kit's model with a "SkinnedModel" whose clip file is
// the kit's ("a", frames 0-10, plays as the hide clip 0; "b", 10-20, as the
// show clip 1: a second each).
class TabletSkinLayerTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        gGUISkinHandler.Reset();
        const std::string movie = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "  SkinnedModel = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "    Anim = { Class = cGUIQEAnimNode File = ui.qea } } }\n";
        // Landscape and portrait movies have the same content, so a turn changes which one is
        // shown and nothing else.
        packages.config["skin.cfg"] = movie;
        packages.config["skin_p.cfg"] = movie;
        packages.config["skinlayer.cfg"] = "Skin = { Class = cTabletTQSkinLayer }\n";
        rig.Mount(packages);
        changer = new PreparedSetChanger();
        changer->AddDefinition("bgMat", "bg.qet");
        // The changer and its material are in place before the layer is created, so the layer
        // starts with a handler that already knows both.
        gGUISkinHandler.AddChanger(changer);
        bg = SamplerMaterial("bgMat", own.get());
        changer->AddMaterial(*bg);
        changer->sets[1] = MakeSet(changer, {{0, skin1.get()}});
        changer->sets[2] = MakeSet(changer, {{0, skin2.get()}});

        GUI::cGUILayer::CreateLayersFrom("gui_cfg.qep|skinlayer.cfg", layers);
        ASSERT_EQ(layers.count, 1);
        layer = static_cast<cTabletTQSkinLayer*>(layers[0].get());
        EXPECT_EQ(layer->GetLayerName(), Qe::PureString("Skin"));
        layer->SetScene(&scene);
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        // Initialize, then the graphics library's own Initialize, then PostInitialize: the models
        // are asked for first, loaded by the library, and can be used in the last stage.
        layer->Initialize(MenuRig::Rig::Holder().GetLoadRepository(), &lib);
        lib.Initialize(false);
        layer->PostInitialize();
    }
    void TearDown() override
    {
        // Null when SetUp stopped at the layer count, since TearDown still runs then.
        if (layer) layer->Destroy();
        layers.removeAll();
        // The sets were made with a pointer to the changer and its map holds them, so they are
        // released while the changer is still registered.
        changer->sets.clear();
        gGUISkinHandler.Reset();
        ComponentFixture::TearDown();
    }
    void Skin(int skin)
    {
        gGUISkinHandler.SetGuiSkin(skin);
        // Loads the set and lets the layer know within the call. The layer's own time does not
        // move, so a test sees its state right at the change.
        gGUISkinHandler.Process(0.0f);
    }
    void Run(float seconds)
    {
        // Whole steps of 0.1, rounded up: 0.25 seconds runs three steps, 0.3 in all. The checks
        // keep some distance from the clip ends for this reason.
        for (float t = 0; t < seconds; t += 0.1f) layer->Process(0.1f);
    }
    cGameGUIQEAnim* Anim() { return layer->GetSkinnedModelAnim().AsAnim(); }

    Qe::SharedPointer<Qe::Texture> own = NamedTexture("gfx/bg.qet");
    Qe::SharedPointer<Qe::Texture> skin1 = NamedTexture("one/bg.qet");
    Qe::SharedPointer<Qe::Texture> skin2 = NamedTexture("two/bg.qet");
    std::unique_ptr<Qe::EffectMaterial> bg;
    PreparedSetChanger* changer = nullptr;
    Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> layers;
    cTabletTQSkinLayer* layer = nullptr;
};

TEST_F(TabletSkinLayerTest, WhileInactiveASkinSwapsTheTexturesAtOnce)
{
    // Nothing is on screen while the layer is inactive, so there is no clip to wait for and the
    // state stays Idle.
    Skin(1);
    EXPECT_EQ(Shown(*bg), skin1.get());
    EXPECT_EQ(layer->GetChangeState(), cTabletTQSkinLayer::Idle);
    Skin(-1);
    EXPECT_EQ(Shown(*bg), own.get()) << "a skin without a set: the own texture again";
    EXPECT_FALSE(layer->GetAppliedSet());
}

TEST_F(TabletSkinLayerTest, AShownModelHidesSwapsAndShowsAgain)
{
    layer->Activate();
    ASSERT_TRUE(layer->IsActive());
    ASSERT_NE(layer->GetCurrentMovie(), nullptr);
    ASSERT_TRUE(layer->GetCurrentMovie()->IsShown());
    ASSERT_NE(Anim(), nullptr);
    ASSERT_TRUE(Anim()->IsBound());

    Skin(1);
    EXPECT_EQ(layer->GetChangeState(), cTabletTQSkinLayer::Hiding);
    EXPECT_EQ(Anim()->GetClip(), 0);
    EXPECT_EQ(Shown(*bg), own.get()) << "the swap waits for the hide clip";
    // Half of the one-second hide clip.
    Run(0.5f);
    EXPECT_EQ(Shown(*bg), own.get());
    // 1.2 seconds since the change: the hide clip has ended, the set was swapped at its end and
    // the show clip has begun.
    Run(0.7f);
    EXPECT_EQ(Shown(*bg), skin1.get());
    EXPECT_EQ(layer->GetChangeState(), cTabletTQSkinLayer::Showing);
    EXPECT_EQ(Anim()->GetClip(), 1);
    Run(1.3f);
    EXPECT_EQ(layer->GetChangeState(), cTabletTQSkinLayer::Idle);

    // A second change while the show clip runs turns back through the hide
    // clip where the show clip is.
    Skin(2);
    Run(0.3f);
    ASSERT_EQ(layer->GetChangeState(), cTabletTQSkinLayer::Hiding);
    // Skin 2 was still waiting for the swap and skin 1 takes its place. The hide clip goes on from
    // where it is instead of starting again.
    Skin(1);
    ASSERT_EQ(layer->GetChangeState(), cTabletTQSkinLayer::Hiding);
    // With the 0.3 before it this makes 1.5 seconds, so the hide clip is over and the show clip
    // about half through.
    Run(1.2f);
    ASSERT_EQ(layer->GetChangeState(), cTabletTQSkinLayer::Showing);
    EXPECT_EQ(Shown(*bg), skin1.get()) << "during the hide only the pending set was replaced";
    Run(0.2f);
    ASSERT_EQ(layer->GetChangeState(), cTabletTQSkinLayer::Showing);
    const float length = Anim()->ClipEnd(1) - Anim()->ClipStart(1);
    // Share of the show clip already played. At 0.7 the turn back enters the hide clip at 0.3 of
    // its length, where the model should stand in the same place, so it does not jump.
    const float through = (Anim()->GetTime() - Anim()->ClipStart(1)) / length;
    Skin(2);
    EXPECT_EQ(layer->GetChangeState(), cTabletTQSkinLayer::Hiding);
    EXPECT_EQ(Anim()->GetClip(), 0);
    EXPECT_NEAR(Anim()->GetTime(), Anim()->ClipStart(0) + (1.0f - through) * length, 1e-3f) << "the mirrored position";
    // Runs the rest of the hide clip and a little more. With 0.7 left that is 0.85, or nine steps,
    // still short of a full clip, so a hide that started from the beginning would fail here.
    Run(through * length + 0.15f);
    EXPECT_EQ(Shown(*bg), skin2.get()) << "only the rest of the hide clip was waited for";
}

TEST_F(TabletSkinLayerTest, ATurnSwapsTheMovieAndRebindsTheClipWhileTheTexturesStay)
{
    layer->Activate();
    Skin(1);
    // Long enough for both clips of a second each, so the turn meets a layer at rest.
    Run(2.5f);
    ASSERT_EQ(Shown(*bg), skin1.get());
    cGUIQEMovie* landscape = layer->GetCurrentMovie();
    EXPECT_EQ(landscape, layer->GetLandscapeMovie());
    layer->ChangeOrientation(1);
    EXPECT_EQ(layer->GetCurrentMovie(), layer->GetPortraitMovie());
    EXPECT_FALSE(landscape->IsShown());
    EXPECT_TRUE(layer->GetPortraitMovie()->IsShown());
    // The clip must follow the visible movie; bound to the landscape one it would play on a hidden
    // model.
    EXPECT_EQ(layer->GetSkinnedModelAnim().GetMovie().get(), layer->GetPortraitMovie());
    EXPECT_EQ(Shown(*bg), skin1.get());
    // Orientation 3 is portrait too, so no swap is due.
    layer->ChangeOrientation(3);
    EXPECT_TRUE(layer->GetPortraitMovie()->IsShown()) << "the same movie stays";

    layer->Deactivate();
    EXPECT_FALSE(layer->GetPortraitMovie()->IsShown());
    // The layer was deactivated, so the swap skips the clips, as it does before the first
    // activation.
    Skin(2);
    EXPECT_EQ(Shown(*bg), skin2.get()) << "hidden: at once";
}

TEST_F(TabletSkinLayerTest, ASkinTheHandlerIsNotPreparedForIsIgnored)
{
    gGUISkinHandler.SetGuiSkin(2);  // requested, not loaded
    // Calls the layer directly with a skin other than the requested one. Neither the material nor
    // the pending set may change.
    layer->OnSkinLoaded(1);
    EXPECT_EQ(Shown(*bg), own.get());
    EXPECT_FALSE(layer->GetPendingSet());
}

} }  // namespace QE_TEST_FILE_SCOPE
