// The GUI graphics library: nodes from the init configuration, loading in
// runs that may fail, instance pools, text-object pools, preloaded
// textures and the skin hook.
#include "wob/GUI/support/GUIFixture.h"
#include "wob/GUI/support/MovieFiles.h"
#include "wob/GUI/support/TestFonts.h"
#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
#include "GUI/GUIQETexture.h"
#include "GUI/GraphicsLib.h"
#include "GUI/RenderableTextObject.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/HelperShapes.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/Texture.h"
#include "qe/TypeInfo.h"
#include "qe/UploadRepository.h"
#include "qemodel/Description.h"
#include "qemodel/QemWriter.h"
#include "qepack/PackageWriter.h"
#include "qe/Config.h"
#include "qe/FileSystem.h"
#include "qe/Qep.h"
#include "shell/ShellHooks.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

std::vector<Qe::Fp::Model*>& SkinCalls()
{
    static std::vector<Qe::Fp::Model*> calls;
    return calls;
}
void RecordSkin(Qe::Fp::Model* model)
{
    SkinCalls().push_back(model);
}

// A model with a text rectangle "box", 4 wide and 1 long.
std::string ModelFile()
{
    Qe::TypeInfo::update();
    QeModel::Model model;
    model.root.name = "root";
    model.root.children.push_back(QeModel::QemWriter::rectangle("box", 4, 1));
    const QeModel::Bytes bytes = QeModel::QemWriter::write(model);
    return std::string(bytes.begin(), bytes.end());
}

class GraphicsLibTest : public GUITest::GUIFixture {
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        SkinCalls().clear();
        shellHooks.guiSkinUpdateMaterials.add(HookRank::Default, &RecordSkin);
    }
    void TearDown() override
    {
        shellHooks.guiSkinUpdateMaterials.remove(&RecordSkin);
        GUIFixture::TearDown();
    }
    // A root started with this init configuration.
    void Start(const std::string& config)
    {
        files.add("gui/init.cfg", config);
        auto* holder = NewHolder();
        holder->initCfgName = "gui/init.cfg";
        root.Initialize(holder);
    }
    cGraphicsLib& lib() { return root.GetGraphicsLib(); }
    // A root on the recording context whose library holds one model, a quad
    // "plate" of a flat material with `parameter`; null when the model does
    // not build.
    GUITest::TestParamHolder* StartWithQuad(const std::string& parameter, QeTest::RecordingContext& gl)
    {
        Qe::TypeInfo::update();
        const char* data = std::getenv("QE_TEST_DATA");
        QeModel::Model description;
        std::string error;
        if (!QeModel::readDescription("sphere = [0 0 0 2]\n"
                                      "materials = [ { effect = plate  sourceFile = shaders/gui_flat.fx  " +
                                          parameter +
                                          " } ]\n"
                                          "meshes = [ { primitive = quad  size = [2 1]  material = 0 } ]\n"
                                          "root = { type = Transformable  name = button\n"
                                          "  children = [ { type = Transformable_Mesh  name = plate  mesh = 0 } ] }\n",
                                      "plate.cfg", data ? data : "data", description, error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        const QeModel::Bytes bytes = QeModel::QemWriter::write(description);
        files.add("gui/gfx/plate.qem", std::string(bytes.begin(), bytes.end()));
        files.add("gui/init.cfg", "Models = { File = plate.qem CopyFlags = 1 CopyMaterial = 0 NoReload = 0 }\n");
        auto* holder = NewHolder();
        holder->initCfgName = "gui/init.cfg";
        holder->graphicsContext = gl.context.get();
        root.Initialize(holder);
        return holder;
    }

    GUI::cGUI root;
};

TEST_F(GraphicsLibTest, ModelNodesHoldTheirInstancesAndHandThemOutLastFirst)
{
    files.add("gui/gfx/button.qem", ModelFile());
    Start("Models = { File = button.qem CopyFlags = 3 CopyMaterial = 0 NoReload = 1 Num = 3 }\n");
    ASSERT_EQ(lib().GetModelNodes().count, 1);
    const cGraphicsLib::sModelNode& node = lib().GetModelNodes()[0];
    EXPECT_TRUE(node.loaded);
    EXPECT_EQ(node.copyFlags, 3);
    EXPECT_TRUE(node.noReload);
    ASSERT_EQ(node.freeInstances.count, 3) << "the source and two copies";
    EXPECT_TRUE(node.freeInstances[0]->IsSource());
    EXPECT_TRUE(SkinCalls().empty()) << "copies made at load are not skinned";

    std::vector<cGUIManagedModelResource*> expected = {node.freeInstances[2], node.freeInstances[1],
                                                       node.freeInstances[0]};
    for (cGUIManagedModelResource* want : expected) {
        const cGraphicsLib::sModelRef ref = lib().GetModel(0);
        EXPECT_EQ(ref.instance, want);
        EXPECT_EQ(ref.nodeIndex, 0);
    }
    EXPECT_TRUE(SkinCalls().empty()) << "ready instances are handed out as they are";
    const cGraphicsLib::sModelRef fourth = lib().GetModel(0);
    ASSERT_NE(fourth.instance, nullptr);
    EXPECT_FALSE(fourth.instance->IsSource());
    EXPECT_EQ(SkinCalls(), std::vector<Qe::Fp::Model*>({fourth.instance->GetModel()})) << "a new copy is skinned";
    EXPECT_TRUE(fourth.instance->IsRegistered());

    lib().ReleaseModel(fourth);
    EXPECT_EQ(lib().GetModel(0).instance, fourth.instance);

    // Copies carry the text rectangle a text object is laid out in.
    auto* box = dynamic_cast<Qe::Fp::Transformable_MaxRectangle*>(fourth.instance->GetModel()->findSpaceByName("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width, 4);
    EXPECT_EQ(box->length, 1);
    GUITest::FixedFont font;
    cRenderableTextObject* text = lib().GetTextObject(0, false);
    text->Init(&font, box, 50, nullptr, true);
    const std::u16string words = u"ab cd";
    text->SetText(Qe::PureUcs2(words.c_str()), GUI::eAlign_Top, GUI::eAlign_Left, 0, true, 0);
    EXPECT_FLOAT_EQ(text->GetWidth(), 4);
    EXPECT_EQ(text->GetTextInfo().lineCount, 1);
}

TEST_F(GraphicsLibTest, AFileThatDoesNotLoadLeavesOnlyItsNodeEmpty)
{
    files.add("gui/gfx/good.qem", ModelFile());
    files.add("gui/gfx/broken.qem", "not a model");
    QeTest::LogCapture log;
    Start("Models = [ { File = missing.qem CopyFlags = 1 CopyMaterial = 0 NoReload = 0 }\n"
          "  { File = broken.qem CopyFlags = 1 CopyMaterial = 0 NoReload = 0 }\n"
          "  { File = good.qem CopyFlags = 1 CopyMaterial = 0 NoReload = 0 Num = 2 } ]\n"
          "Animations = { File = missing.qea }\n");
    ASSERT_EQ(lib().GetModelNodes().count, 3);
    EXPECT_EQ(lib().GetModel(0).instance, nullptr);
    EXPECT_EQ(lib().GetModel(1).instance, nullptr);
    EXPECT_NE(lib().GetModel(2).instance, nullptr);
    EXPECT_EQ(lib().GetAnimation(0), nullptr);
    EXPECT_GE(log.lines.size(), 3u);
    EXPECT_EQ(lib().GetModel(7).instance, nullptr) << "no such node";
}

TEST_F(GraphicsLibTest, NodesAreFoundOrMadeAndALaterInitializeLoadsOnlyNewOnes)
{
    files.add("gui/gfx/a.qem", ModelFile());
    files.add("gui/gfx/b.qem", ModelFile());
    Start("MaterialLib = { File = a.qem TextMaterial = text }\n");
    ASSERT_EQ(lib().GetModelNodes().count, 1) << "a material file makes its node";
    EXPECT_EQ(lib().GetModelNodes()[0].copyFlags, 1);
    EXPECT_EQ(lib().GetModelNodes()[0].instanceCount, 1);
    EXPECT_EQ(lib().GetTextMaterials()[0].modelNodeIndex, 0);
    EXPECT_EQ(lib().GetTextMaterials()[0].materialName, "text");

    EXPECT_EQ(lib().FindAnimNode("x.qea"), 0);
    EXPECT_EQ(lib().FindAnimNode("x.qea"), 0);
    EXPECT_EQ(lib().CreateAnimNode("y.qea"), 1);
    EXPECT_EQ(lib().CreateAnimNode("y.qea"), 2);
    EXPECT_EQ(lib().FindModelNode("a.qem"), 0);

    cGUIManagedModelResource* first = lib().GetModelNodes()[0].freeInstances[0];
    lib().CreateModelNode("b.qem", 1, false, false);
    lib().CreateModelNode("b.qem", 5, false, false);
    EXPECT_EQ(lib().GetModelNodes().count, 2);
    lib().Initialize(false);
    EXPECT_TRUE(lib().GetModelNodes()[1].loaded);
    ASSERT_EQ(lib().GetModelNodes()[0].freeInstances.count, 1) << "the loaded node is left alone";
    EXPECT_EQ(lib().GetModelNodes()[0].freeInstances[0], first);
}

TEST_F(GraphicsLibTest, BadEntriesAreSkippedAndNamesCut)
{
    QeTest::LogCapture log;
    const std::string longName(100, 'n');
    Start("Models = [ { File = a.qem CopyFlags = x CopyMaterial = 0 NoReload = 0 }\n"
          "  { CopyFlags = 1 CopyMaterial = 0 NoReload = 0 } text\n"
          "  { File = " + longName + " CopyFlags = 1 CopyMaterial = 0 NoReload = 0 } ]\n"
          "MaterialLib = { File = a.qem }\n"
          "Animations = { Name = a }\n"
          "Fonts = [ { Type = Bitmap File = f.fnt } { Type = QE } { File = f.fnt } ]\n"
          "Textures = [ /etc/passwd ../up.tga { x = 1 } ]\n");
    ASSERT_EQ(lib().GetModelNodes().count, 1);
    EXPECT_EQ(lib().GetModelNodes()[0].fileName.length(), cGraphicsLib::MaxName);
    EXPECT_EQ(lib().GetTextMaterials().count, 0);
    EXPECT_EQ(lib().GetAnimationNodes().count, 0);
    EXPECT_EQ(lib().GetFontStorage().GetCount(), 0);
    ASSERT_EQ(lib().GetPreloadedTextures().count, 2);
    EXPECT_EQ(lib().GetPreloadedTextures()[0]->GetTexture(), nullptr) << "an absolute name is refused";
    EXPECT_EQ(lib().GetPreloadedTextures()[1]->GetTexture(), nullptr) << "\"..\" is refused";
    EXPECT_GE(log.lines.size(), 9u);
}

TEST_F(GraphicsLibTest, FontsComeFromTheFontsBlock)
{
    files.add("gui/fonts/menu.fnt", GUITest::FontFile(4, 4, 32, {{'A', 0, 0, 3}, {'B', 0, 0, 2}}));
    Start("Fonts = [ { Type = QE File = menu.fnt } { Type = QE File = menu.fnt }\n"
          "  { Type = Embedded Name = Title Default = \"\" } ]\n");
    GUI::cGUIFontStorage& fonts = lib().GetFontStorage();
    ASSERT_EQ(fonts.GetCount(), 2);
    EXPECT_EQ(fonts.ClaimFontIndex("menu.fnt"), 0);
    EXPECT_TRUE(fonts.GetFont(0)->HasGlyph('B'));
    EXPECT_FALSE(fonts.GetFont(1)->HasGlyph('B'));
}

TEST_F(GraphicsLibTest, TextObjectsArePooledByKindAndFlag)
{
    Start("");
    cRenderableTextObject* a = lib().GetTextObject(1, false);
    cRenderableTextObject* b = lib().GetTextObject(1, false);
    cRenderableTextObject* c = lib().GetTextObject(1, true);
    EXPECT_NE(a, b) << "the first is busy";
    EXPECT_NE(c, a);
    EXPECT_TRUE(a->IsRegistered());
    b->Release();
    EXPECT_EQ(lib().GetTextObject(1, false), b);
    EXPECT_EQ(lib().GetTextObjects().count, 3);
}

// The text material clones stay in the material repository after the
// library goes; the font texture they drew with goes with its font, so no
// clone may still count on it.
TEST_F(GraphicsLibTest, TextMaterialsKeepNoFontTextureOnceTheLibraryIsGone)
{
    files.add("gui/fonts/menu.fnt", GUITest::FontFile(4, 4, 32, {{'A', 0, 0, 3}}));
    Qe::SharedPointer<Qe::EffectMaterial> material(new Qe::EffectMaterial);
    Qe::EffectMaterial::Parameter& sampler = material->parameters.add();
    sampler.name = "textureSampler";
    sampler.kind = Qe::EffectMaterial::Kind_Texture;
    Qe::Fp::Transformable_MaxRectangle rect;
    rect.width = rect.length = 1;
    Qe::SharedPointer<Qe::EffectMaterial> clone;
    {
        QeTest::LogCapture log;  // the hand-made material lacks the other parameters
        auto local = std::make_unique<GUI::cGUI>();
        files.add("gui/init.cfg", "Fonts = { Type = QE File = menu.fnt }\n");
        auto* holder = NewHolder();
        holder->initCfgName = "gui/init.cfg";
        local->Initialize(holder);
        cGraphicsLib& library = local->GetGraphicsLib();
        cRenderableTextObject* text = library.GetTextObject(0, false);
        text->Init(library.GetFontStorage().GetFont(0), &rect, 100, material.get(), true);
        clone = text->GetMaterial();
        ASSERT_TRUE(clone);
        ASSERT_NE(clone->parameters[0].texture.get(), nullptr) << "drawn with the font's texture";
    }
    EXPECT_EQ(clone->parameters[0].texture.get(), nullptr);
}

// The names a file system is asked to open, in front of the test's files.
class OpenLog : public Qe::FileSystem {
public:
    OpenLog() : m_Inner(Qe::fileSystem) { Qe::fileSystem = this; }
    ~OpenLog() override { Qe::fileSystem = m_Inner; }
    void setNMaxOpenedFiles(int n) override { m_Inner->setNMaxOpenedFiles(n); }
    int getFileList(Qe::PureString const& f, Qe::FileList& l, int d) override { return m_Inner->getFileList(f, l, d); }
    bool getInformation(Qe::PureString const& name, Qe::FileSystemEntryInformation& info) override
    {
        return m_Inner->getInformation(name, info);
    }
    bool exists(Qe::PureString const& name) override { return m_Inner->exists(name); }
    int eexists(Qe::PureString const& name) override { return m_Inner->eexists(name); }
    Qe::InputStream* open(Qe::PureString const& name) override { return eopen(name); }
    Qe::InputStream* eopen(Qe::PureString const& name) override
    {
        // Models and packages only: textures other cases left registered
        // load here too.
        if (name.endsWith(".qem") || name.endsWith(".qep"))
            opened.emplace_back(name.data(), static_cast<size_t>(name.length()));
        return m_Inner->eopen(name);
    }
    void close(Qe::InputStream& stream) override { m_Inner->close(stream); }
    void destroy() override {}
    void closeCached() override { m_Inner->closeCached(); }

    std::vector<std::string> opened;

private:
    Qe::FileSystem* m_Inner;
};

class PackagePathHolder : public GUITest::TestParamHolder {
public:
    Qe::PureString GetGFxPath() const override { return path; }
    Qe::PureString path = "gui/gfx.qep|";
};

// With the package option the graphics package is read once, whole, and
// its models come from that copy; without it, or when the package is not
// there, each file is opened on its own.
TEST_F(GraphicsLibTest, ThePackageOptionReadsTheGraphicsPackageOnce)
{
    const std::string model = ModelFile();
    std::vector<QePack::MemberSpec> members(2);
    members[0].name = "a.qem";
    members[1].name = "b.qem";
    for (QePack::MemberSpec& m : members) m.data.assign(model.begin(), model.end());
    QePack::Bytes package;
    ASSERT_TRUE(QePack::writePackage(members, QePack::PackageOptions{}, package));
    files.add("gui/gfx.qep", std::string(package.begin(), package.end()));
    const std::string models = "Models = [ { File = a.qem CopyFlags = 1 CopyMaterial = 0 NoReload = 0 }\n"
                               "  { File = b.qem CopyFlags = 1 CopyMaterial = 0 NoReload = 0 } ]\n";
    struct Case {
        const char* what;
        const char* path;
        bool atOnce;
        std::vector<std::string> opened;
        bool loaded;
    } cases[] = {
        {"at once", "gui/gfx.qep|", true, {"gui/gfx.qep"}, true},
        {"file by file", "gui/gfx.qep|", false, {"gui/gfx.qep|a.qem", "gui/gfx.qep|b.qem"}, true},
        {"no such package", "gui/none.qep|", true, {"gui/none.qep|a.qem", "gui/none.qep|b.qem"}, false},
    };
    Qe::qepManager.setSize(16);  // as the program sets it up at start
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QeTest::LogCapture log;
        GUI::cGUI local;
        auto* holder = new PackagePathHolder;
        holder->path = c.path;
        local.Initialize(holder);  // no init configuration: nothing loads yet
        Qe::Config config;
        Qe::TextFileMessages messages{Qe::PureString("models.cfg")};
        ASSERT_TRUE(config.load(Qe::ConstString(models.data(), static_cast<s32>(models.size())), messages));
        messages.destroy();
        cGraphicsLib& library = local.GetGraphicsLib();
        library.PreInit(c.path, config);
        OpenLog opens;
        library.Initialize(c.atOnce);
        EXPECT_EQ(opens.opened, c.opened);
        EXPECT_EQ(Qe::fileSystem, &opens) << "the file system is put back";
        EXPECT_EQ(library.GetModelNodes()[1].loaded, c.loaded);
        EXPECT_EQ(library.GetModel(0).instance != nullptr, c.loaded);
    }
    Qe::qepManager.closeCached(0x7FFFFFFF);
}

TEST_F(GraphicsLibTest, PostInitializeUploadsPreloadedTexturesOnceAndSkinsEveryTime)
{
    Start("Textures = [ a.tga ui/b.tga ]\n");
    EXPECT_FALSE(lib().ArePreloadedTexturesUploaded());
    ASSERT_NE(lib().GetPreloadedTextureByName("ui/b.tga"), nullptr);
    EXPECT_EQ(lib().GetPreloadedTextureByName("ui/b.tga")->GetPath(), "ui/b.tga");
    EXPECT_EQ(lib().GetPreloadedTextureByName("a.tga")->GetPath(), "gui/gfx/a.tga");
    EXPECT_EQ(lib().GetPreloadedTextureByName("c.tga"), nullptr);
    lib().PostInitialize();
    EXPECT_TRUE(lib().ArePreloadedTexturesUploaded());
    lib().PostInitialize();
    EXPECT_EQ(SkinCalls(), std::vector<Qe::Fp::Model*>({nullptr, nullptr}));
}

// Every menu takes the whole library off the context when it goes and the
// next one puts it back; a copy shares its meshes' geometry with the source
// and the other copies. The geometry must still be there for the second
// upload: freed at the first, the pause screen's button plates (the main
// menu's button model) drew nothing once the player came from the main menu.
TEST_F(GraphicsLibTest, ModelsGoBackOnTheContextWholeAfterTheLibraryLeftIt)
{
    QeTest::RecordingContext gl;
    auto* holder = StartWithQuad("tint = [1 0 0 1]", gl);
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(root.FreeTexturesFromMainMemory()) << "the case where the data could be freed";
    const cGraphicsLib::sModelRef source = lib().GetModel(0);
    const cGraphicsLib::sModelRef copy = lib().GetModel(0);  // made and uploaded now
    ASSERT_NE(copy.instance, nullptr);
    ASSERT_FALSE(copy.instance->IsSource());
    lib().Upload();
    lib().GetResourceHandler().RemoveFrom(*gl.context);
    const int before = gl.recorder.countOf("glBufferData");
    lib().Upload();
    const Qe::DynamicArray<Qe::GlCall> buffers = gl.recorder.callsTo("glBufferData");
    ASSERT_GT(buffers.count, before) << "the quad's buffers made again";
    for (int i = before; i < buffers.count; ++i) EXPECT_GT(buffers[i][1], 0) << "with the quad's bytes";
    lib().ReleaseModel(copy);
    lib().ReleaseModel(source);
    // The recording context goes before the root.
    lib().GetResourceHandler().RemoveFrom(*gl.context);
    holder->graphicsContext = nullptr;
}

// A picture a model names and a screen's handle hands to the stage's uploads
// is one texture; those uploads free its pixels. When the menu holding both
// goes, the texture leaves the context whole, and the next menu's model puts
// it back first: read again, not empty (the collection's empty slots drew
// black after a table's pause menu led back to the main menu).
TEST_F(GraphicsLibTest, APictureTheStageFreedIsReadAgainWhenAModelPutsItBack)
{
    files.add("gui/gfx/icon.tga", GUITest::SmallTga(0xc0));
    QeTest::RecordingContext gl;
    auto* holder = StartWithQuad("textureSampler = { texture = icon.tga }", gl);
    ASSERT_NE(holder, nullptr);
    const cGraphicsLib::sModelRef model = lib().GetModel(0);
    ASSERT_NE(model.instance, nullptr);
    lib().Upload();
    cGUIQETexture handle(&root);
    ASSERT_TRUE(handle.Create("icon.tga", true));
    auto* picture = dynamic_cast<Qe::PlaneTexture*>(handle.GetTexture());
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(model.instance->GetModel()->textures.count, 0);
    ASSERT_EQ(Qe::bitmapRepository.texture(model.instance->GetModel()->textures[0]), picture) << "one shared texture";
    Qe::UploadRepository stage;
    stage.addGraphicsContext(*gl.context);
    handle.Upload(stage);
    stage.upload(Qe::SmallTime(-1), true);
    ASSERT_EQ(picture->pixels, nullptr) << "the stage's uploads freed the pixels";
    // The menu goes: its uploads and the library leave the context.
    stage.removeFrom(Qe::SmallTime(-1));
    lib().GetResourceHandler().RemoveFrom(*gl.context);
    const int before = gl.recorder.countOf("glTexImage2D");
    lib().Upload();
    EXPECT_GT(gl.recorder.countOf("glTexImage2D"), before) << "the picture made again, from its pixels";
    EXPECT_NE(picture->pixels, nullptr) << "the pixels read again";
    handle.Destroy();
    lib().ReleaseModel(model);
    lib().GetResourceHandler().RemoveFrom(*gl.context);
    holder->graphicsContext = nullptr;
    // The model's picture goes with the library, once only the repository
    // holds it.
    lib().Release();
    Qe::materialRepository.cleanup();
    Qe::bitmapRepository.cleanup();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
