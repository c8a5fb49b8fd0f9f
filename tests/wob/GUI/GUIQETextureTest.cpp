// GUI textures: names and paths, counted sharing through the bitmap
// repository, uploads that wait for the GUI, run-time texture objects and
// a handle created twice.
#include "wob/GUI/support/GUIFixture.h"
#include "wob/GUI/support/MovieFiles.h"
#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
#include "GUI/GUIQETexture.h"
#include "qe/BitmapRepository.h"
#include "qe/Texture.h"
#include "qe/UploadRepository.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

std::string Tga()
{
    return GUITest::SmallTga();
}

class GUIQETextureTest : public GUITest::GUIFixture {
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        holder = NewHolder();
    }
    void TearDown() override
    {
        if (!started) delete holder;
        GUIFixture::TearDown();
    }
    void StartRoot()
    {
        root.Initialize(holder);
        started = true;
    }

    GUITest::TestParamHolder* holder = nullptr;
    bool started = false;
    GUI::cGUI root;
};

TEST_F(GUIQETextureTest, NamesWithAFolderOrPackageAreUsedAsTheyAre)
{
    StartRoot();
    struct Case {
        const char* name;
        const char* path;  // null: refused
    } cases[] = {
        {"ui/x.tga", "ui/x.tga"},         {"pkg.qep|x.tga", "pkg.qep|x.tga"}, {"x.tga", "gui/gfx/x.tga"},
        {"ui\\x.tga", "ui\\x.tga"},       {"/abs/x.tga", nullptr},            {"ui/../../x.tga", nullptr},
        {"", nullptr},
    };
    QeTest::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cGUIQETexture t(&root);
        EXPECT_EQ(t.Create(c.name, false), c.path != nullptr);
        if (c.path) {
            EXPECT_EQ(t.GetPath(), c.path);
            EXPECT_GE(t.GetTextureId(), 0) << "registered for the next load";
        } else {
            EXPECT_EQ(t.GetTextureId(), -1);
        }
        EXPECT_EQ(t.GetTexture(), nullptr);
    }
    cGUIQETexture t(&root);
    EXPECT_FALSE(t.Create(std::string(300, 'a').c_str(), false)) << "longer than a path holds";
}

TEST_F(GUIQETextureTest, TwoHandlesShareOneTextureAndTheLastGivesItBack)
{
    StartRoot();
    files.add("gui/gfx/icon.tga", Tga());
    auto* first = new cGUIQETexture(&root);
    cGUIQETexture second(&root);
    ASSERT_TRUE(first->Create("icon.tga", true));
    ASSERT_TRUE(second.Create("icon.tga", true));
    Qe::Texture* texture = first->GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(second.GetTexture(), texture) << "found in the repository, not loaded twice";
    EXPECT_EQ(texture->getReferenceCount(), 3);
    const int id = first->GetTextureId();
    delete first;
    EXPECT_TRUE(Qe::bitmapRepository.hasTexture(id)) << "the second handle still uses it";
    EXPECT_EQ(texture->getReferenceCount(), 2);
    second.Destroy();
    EXPECT_FALSE(Qe::bitmapRepository.hasTexture(id)) << "the last user took it out (and it was deleted)";
    EXPECT_EQ(second.GetTextureId(), -1);

    QeTest::LogCapture log;
    EXPECT_FALSE(second.Create("missing.tga", true));
    EXPECT_EQ(second.GetTexture(), nullptr);
}

// A material's sampler is a holder as a handle is: a handle that goes first
// leaves the texture to it, and once only the repository's entry holds it
// the repository's cleanup frees it, once. The repository's own missing
// texture (what failed loads and unresolved samplers show) is never given
// back by a handle, even when the handle is its only other holder.
TEST_F(GUIQETextureTest, TheLastHolderLeavesTheTextureToBeFreedOnce)
{
    StartRoot();
    files.add("ui/icon.tga", Tga());
    {
        cGUIQETexture alone(&root);
        ASSERT_TRUE(alone.Create("ui/icon.tga", true));
        alone.Destroy();
        EXPECT_EQ(Qe::bitmapRepository.findTexture("ui/icon.tga"), -1) << "one holder: it goes with the handle";
    }
    {
        auto handle = std::make_unique<cGUIQETexture>(&root);
        ASSERT_TRUE(handle->Create("ui/icon.tga", true));
        Qe::SharedPointer<Qe::Texture> sampler(handle->GetTexture());
        const int id = handle->GetTextureId();
        handle.reset();
        ASSERT_TRUE(Qe::bitmapRepository.hasTexture(id)) << "the material still draws it";
        EXPECT_EQ(sampler->getReferenceCount(), 2) << "the material and the entry";
        sampler = nullptr;
        Qe::bitmapRepository.cleanup();
        EXPECT_FALSE(Qe::bitmapRepository.hasTexture(id)) << "only the entry held it";
    }
    // The repository's own entries are those below its static count (start-up
    // makes the missing texture entry 0); this process's repository was never
    // started, so one of its entries stands in, made static for the case.
    auto* own = new Qe::PlaneTexture;
    own->createPixels(2, 2, Qe::RGBA8888, 1);
    const int index = Qe::bitmapRepository.add(*own, false);
    const int staticCount = Qe::bitmapRepository.staticCount;
    Qe::bitmapRepository.staticCount = index + 1;
    {
        cGUIQETexture shown(&root);
        shown.CreateRef(own);
        EXPECT_EQ(own->getReferenceCount(), 2) << "the entry and the handle";
        shown.Destroy();
    }
    EXPECT_EQ(Qe::bitmapRepository.texture(index), own) << "the repository keeps its own texture";
    EXPECT_EQ(own->getReferenceCount(), 1);
    Qe::bitmapRepository.staticCount = staticCount;
    Qe::bitmapRepository.remove(*own);
}

TEST_F(GUIQETextureTest, CreatingAgainGivesBackWhatTheHandleHeld)
{
    StartRoot();
    files.add("ui/a.tga", Tga());
    files.add("ui/b.tga", Tga());
    cGUIQETexture t(&root);
    ASSERT_TRUE(t.Create("ui/a.tga", true));
    ASSERT_TRUE(t.Create("ui/b.tga", true));
    EXPECT_EQ(Qe::bitmapRepository.findTexture("ui/a.tga"), -1) << "a's count was given back, so a went";
}

TEST_F(GUIQETextureTest, ReferencingAgainGivesBackWhatTheHandleHeld)
{
    StartRoot();
    files.add("ui/a.tga", Tga());
    files.add("ui/b.tga", Tga());
    cGUIQETexture a(&root), b(&root), ref(&root);
    ASSERT_TRUE(a.Create("ui/a.tga", true));
    ASSERT_TRUE(b.Create("ui/b.tga", true));
    auto* first = static_cast<Qe::PlaneTexture*>(a.GetTexture());
    auto* second = static_cast<Qe::PlaneTexture*>(b.GetTexture());
    ref.CreateRef(first);
    ref.CreateRef(first);
    EXPECT_EQ(first->getReferenceCount(), 3) << "the repository, a and the reference, once";
    ref.CreateRef(second);
    EXPECT_EQ(first->getReferenceCount(), 2);
    EXPECT_EQ(second->getReferenceCount(), 3);
    ref.Destroy();
    EXPECT_EQ(second->getReferenceCount(), 2);
}

// A texture others hold (a table's icon the table list loaded) keeps its
// pixels when a handle referencing it uploads it: once one holder takes it
// off the context, the next puts it back instead of drawing black.
TEST_F(GUIQETextureTest, AReferencedTextureKeepsItsPixelsToGoBackOnTheContext)
{
    QeTest::RecordingContext gl;
    holder->graphicsContext = gl.context.get();
    StartRoot();
    auto* icon = new Qe::PlaneTexture();
    icon->createPixels(4, 4, Qe::RGBA8888, 1);
    icon->addReference();  // the table list's
    icon->addReference();  // the catalogue's
    Qe::bitmapRepository.add(*icon, false);
    Qe::bitmapRepository.updateBitmapManagers();
    {
        cGUIQETexture first(&root);
        first.CreateRef(icon);
        ASSERT_TRUE(first.IsUploaded());
        EXPECT_GT(icon->sizeInMainMemory(), 0) << "the pixels stay for the other holders";
    }  // takes it off the context
    cGUIQETexture second(&root);
    second.CreateRef(icon);
    EXPECT_TRUE(second.IsUploaded());
    EXPECT_GT(icon->sizeInMainMemory(), 0);
    {
        // A copy of that handle (a plane showing the picture it was
        // handed) shares the same other holders.
        cGUIQETexture shown(&root);
        shown.Create(second);
        shown.Upload();
        EXPECT_TRUE(shown.IsUploaded());
        EXPECT_GT(icon->sizeInMainMemory(), 0) << "a copy of a referenced texture keeps its pixels too";
    }
    second.Destroy();
    Qe::bitmapRepository.remove(*icon);
    icon->releaseReference();
    if (icon->releaseReference() == 1) delete icon;
}

// A handle's own upload frees the pixels of the picture it loaded. Once it
// has left the context (its menu went, another came), the next upload reads
// them from the file again: put up empty, the picture would draw black. A
// file that no longer reads as it was (another size) leaves the picture
// empty, with a warning, rather than lending it pixels of another shape.
TEST_F(GUIQETextureTest, AFreedPictureIsReadAgainWhenItGoesBackOnTheContext)
{
    QeTest::RecordingContext gl;
    holder->graphicsContext = gl.context.get();
    StartRoot();
    ASSERT_TRUE(root.FreeTexturesFromMainMemory());
    // The 2 x 2 picture 1 wide or 1 high: as many levels, fewer pixels.
    std::string narrower = Tga().substr(0, 18 + 8), lower = narrower;
    narrower[12] = 1;
    lower[14] = 1;
    struct Case {
        const char* file;
        std::string again;
        bool restored;
    } const cases[] = {
        {"ui/same.tga", Tga(), true}, {"ui/narrower.tga", narrower, false}, {"ui/lower.tga", lower, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        files.add(c.file, Tga());
        cGUIQETexture t(&root);
        ASSERT_TRUE(t.Create(c.file, true));
        Qe::bitmapRepository.updateBitmapManagers();
        t.Upload();
        ASSERT_TRUE(t.IsUploaded());
        auto* picture = dynamic_cast<Qe::PlaneTexture*>(t.GetTexture());
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->pixels, nullptr) << "freed by the upload";
        t.RemoveFrom();
        files.replace(c.file, c.again);
        QeTest::LogCapture log(Qe::WARNING);
        const int before = gl.recorder.countOf("glTexImage2D");
        t.Upload();
        EXPECT_TRUE(t.IsUploaded());
        const Qe::DynamicArray<Qe::GlCall> images = gl.recorder.callsTo("glTexImage2D");
        EXPECT_EQ(images.count > before, c.restored) << "put up from its pixels";
        if (c.restored && images.count > before) {
            EXPECT_EQ(images[before][3], 2) << "the picture's own size";
        }
        const bool warned = !log.lines.empty() && log.lines[0].find("does not read again") != std::string::npos;
        EXPECT_EQ(warned, !c.restored);
        t.Destroy();
    }
}

TEST_F(GUIQETextureTest, UploadWaitsForTheGUIButRegistersAtOnce)
{
    files.add("ui/icon.tga", Tga());
    cGUIQETexture t(&root);
    ASSERT_TRUE(t.Create("ui/icon.tga", false));
    EXPECT_EQ(t.GetTexture(), nullptr);
    t.Upload();
    EXPECT_FALSE(t.IsUploaded()) << "the root is not initialised";
    EXPECT_TRUE(t.IsRegistered());
    EXPECT_EQ(root.GetGraphicsLib().GetResourceHandler().GetCount(), 1);
    QeTest::LogCapture log(Qe::DEBUG);
    Qe::bitmapRepository.loadTextures_(nullptr, false);
    ASSERT_TRUE(Qe::bitmapRepository.hasTexture(t.GetTextureId())) << (log.lines.empty() ? "" : log.lines[0]);
    t.Upload();
    EXPECT_NE(t.GetTexture(), nullptr) << "taken from the repository once loaded";

    Qe::UploadRepository uploads;
    cGUIQETexture copy(&root);
    copy.Create(t);
    copy.Upload(uploads);
    EXPECT_EQ(uploads.resources.count, 1);
    t.Destroy();
    EXPECT_FALSE(t.IsRegistered());
    EXPECT_EQ(root.GetGraphicsLib().GetResourceHandler().GetCount(), 0);
}

// A handle can outlive the GUI it registered with (a static holder of
// icons destroyed at exit after the GUI): the GUI takes its resources off
// the context and forgets them as it goes, and the handle's own end then
// reaches nothing of it.
TEST_F(GUIQETextureTest, AHandleThatOutlivesItsGUIReachesNothingOfIt)
{
    QeTest::RecordingContext gl;
    holder->graphicsContext = gl.context.get();
    auto gui = std::make_unique<GUI::cGUI>();
    gui->Initialize(holder);
    started = true;  // the GUI deletes the holder
    auto* icon = new Qe::PlaneTexture();
    icon->createPixels(4, 4, Qe::RGBA8888, 1);
    icon->addReference();  // the table list's
    Qe::bitmapRepository.add(*icon, false);
    Qe::bitmapRepository.updateBitmapManagers();
    cGUIQETexture t(gui.get());
    t.CreateRef(icon);
    ASSERT_TRUE(t.IsUploaded());
    ASSERT_TRUE(t.IsRegistered());
    gui.reset();
    EXPECT_FALSE(t.IsUploaded()) << "taken off the context by the GUI's end";
    EXPECT_FALSE(t.IsRegistered()) << "forgotten by the GUI's end";
    t.Destroy();  // under AddressSanitizer: no use of the freed GUI
    EXPECT_EQ(t.GetTexture(), nullptr);
    Qe::bitmapRepository.remove(*icon);
    if (icon->releaseReference() == 1) delete icon;
}

TEST_F(GUIQETextureTest, ATextureObjectIsTakenOnceItsImageArrives)
{
    StartRoot();
    Qe::SharedPointer<TextureObject> avatar(new TextureObject);
    cGUIQETexture t(&root);
    t.Set(avatar);
    EXPECT_FALSE(t.IsLoaded()) << "nothing has arrived";
    avatar->texture = new Qe::PlaneTexture;
    avatar->texture->createPixels(2, 2, Qe::RGBA8888, 1);
    Qe::bitmapRepository.add(*avatar->texture, false);
    avatar->uploaded = true;
    EXPECT_TRUE(t.IsLoaded());
    EXPECT_EQ(t.GetTexture(), avatar->texture);
    t.RemoveFrom();
    EXPECT_EQ(t.GetTexture(), nullptr) << "taken from the object again at the next upload";
    t.Upload();
    EXPECT_EQ(t.GetTexture(), avatar->texture);
    t.Destroy();
    EXPECT_NE(avatar->texture, nullptr) << "the object keeps its texture";
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
