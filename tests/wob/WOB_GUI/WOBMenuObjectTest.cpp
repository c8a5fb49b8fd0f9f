// The menu object: layers from a file or a block, their stages in order
// (owners only for layers offering the layer interface), the cache trimmed
// once the menu is up, the render passes on the recording GL table (the
// main menu's 0x3085, stereo eye images); the render camera's fitting.
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "support/LogCapture.h"

#include "GUI/GUI.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "WOB_GUI/WOBRenderCamera.h"
#include "qe/Display.h"
#include "qe/FrameBuffer.h"
#include "qe/GlRecorder.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Loadable.h"
#include "qe/UploadRepository.h"
#include "shell/DisplayManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using MenuRig::Log;

// The journal entries that contain `part`.
std::vector<std::string> Entries(const std::string& part)
{
    // The match is on any part of an entry, so "A:Render" also finds "A:Render 12421". The entries
    // are copied in journal order and stay valid after the journal is cleared.
    std::vector<std::string> out;
    for (const std::string& e : Log())
        if (e.find(part) != std::string::npos) out.push_back(e);
    return out;
}

class WOBMenuObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A and C are of the class that offers the layer interface and B is not, so B shows what a
        // plain layer misses.
        rig.AddConfig("menu.cfg", "A = { Class = cRigLayer }\nB = { Class = cRigPlainLayer }\nC = { Class = cRigLayer }\n");
        // A lone constant and no block, so the file loads but holds nothing to build a layer from.
        rig.AddConfig("empty.cfg", "Constant = 1\n");
        // Of these three blocks A alone becomes a layer. Thing is an object but no layer, and the
        // class of Unknown does not exist.
        rig.AddConfig("mixed.cfg", "A = { Class = cRigLayer }\nThing = { Class = cTestScreenLayerHandler }\n"
                                   "Unknown = { Class = cNoSuchClass }\n");
    }
    // Through addTo, initialize and postInitialize, as the stage switcher
    // runs them; the root's active list is then rebuilt.
    void Bring(cWOBMenuObject& menu)
    {
        // The order matters, as each stage builds on the one before. A failed ASSERT leaves this
        // helper but not the test that called it.
        ASSERT_EQ(menu.addTo(load), 0);
        menu.initialize(uploads);
        menu.upload();
        menu.postInitialize();
        GUI::gGUI.Process(0);
    }

    MenuRig::Rig rig;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
};

TEST_F(WOBMenuObjectTest, StagesRunInOrderAndOnlyLayersWithTheInterfaceHearTheirOwner)
{
    cWOBMenuObject menu;
    menu.CreateFrom("menu.cfg");
    ASSERT_EQ(menu.GetLayers().count, 3);
    cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
    // The graphics library is shared through gGUI, so its count is compared with this value and
    // not with zero.
    const int initialized = lib.GetInitializeCount();
    ASSERT_EQ(menu.addTo(load), 0);
    // The owners are set in a round of their own before the first Initialize, so a layer can
    // already reach its menu there. B appears in the second round only.
    EXPECT_EQ(Log(), (std::vector<std::string>{"A:SetOwner", "C:SetOwner", "A:Initialize", "B:Initialize",
                                               "C:Initialize"}));
    EXPECT_EQ(lib.GetInitializeCount(), initialized + 1);
    // The cast holds for index 0 because A is a cRigLayer; it would be wrong for B at index 1.
    EXPECT_EQ(static_cast<MenuRig::RigLayer*>(menu.GetLayers()[0].get())->owner, &menu);
    // Cleared before every stage, so that each comparison sees the entries of that stage alone.
    Log().clear();
    menu.initialize(uploads);
    EXPECT_EQ(Log(), (std::vector<std::string>{"A:Upload", "B:Upload", "C:Upload"}));

    // The file was read through the cache and is unheld once built: the
    // menu drops it when it is up.
    cWOBGUIConfigLoader& cache = MenuRig::Rig::Holder().GetConfigLoader();
    EXPECT_EQ(cache.GetRefCount("gui_cfg.qep|menu.cfg"), 0);
    Log().clear();
    menu.upload();
    menu.postInitialize();
    EXPECT_EQ(Log(), (std::vector<std::string>{"A:PostInitialize", "B:PostInitialize", "C:PostInitialize"}));
    EXPECT_EQ(cache.FindCFG("gui_cfg.qep|menu.cfg"), -1);
    EXPECT_EQ(GUI::gGUI.FindGUILayer("B") >= 0, true);

    Log().clear();
    // The menu is taken out before it is destroyed. Afterwards neither the GUI root nor the menu
    // itself may still list a layer.
    menu.removeFrom();
    menu.destroy();
    EXPECT_EQ(Log(), (std::vector<std::string>{"A:Destroy", "B:Destroy", "C:Destroy"}));
    EXPECT_EQ(GUI::gGUI.FindGUILayer("A"), -1);
    EXPECT_EQ(menu.GetLayers().count, 0);
}

TEST_F(WOBMenuObjectTest, FilesWithoutLayersGiveAnEmptyMenuAndWhatIsNoLayerIsLeftOut)
{
    // A file without blocks is valid and stays silent, while a missing file and blocks that give
    // no layer are logged. The layers that could be built are kept, as A is in mixed.cfg.
    struct Case {
        const char* file;
        int layers;
        bool logged;
    } cases[] = {{"empty.cfg", 0, false}, {"missing.cfg", 0, true}, {"mixed.cfg", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QeTest::LogCapture log;
        cWOBMenuObject menu;
        menu.CreateFrom(c.file);
        EXPECT_EQ(menu.GetLayers().count, c.layers);
        EXPECT_EQ(!log.lines.empty(), c.logged);
        // Even a menu without layers has to pass through all the stages.
        Bring(menu);
        menu.destroy();
    }
}

TEST_F(WOBMenuObjectTest, AMenuObjectBlockTakesItsChildBlocksAsLayers)
{
    // Skip is a value and not a block, so it is passed over, and X is a block whose object is no
    // layer. That leaves A and B, in file order.
    rig.AddConfig("object.cfg", "Menu = { Class = cWOBMenuObject\n  A = { Class = cRigLayer }\n"
                                "  Skip = 3\n  B = { Class = cRigPlainLayer }\n  X = { Class = cTestScreenLayerHandler } }\n");
    QeTest::LogCapture log;
    cConfigSerializer serializer;
    ASSERT_TRUE(serializer.Create("gui_cfg.qep|object.cfg"));
    // One object, because the nested blocks belong to the menu and are not objects of the file's
    // top level.
    ASSERT_EQ(serializer.GetObjects().count, 1);
    cObjectPtr object = serializer.GetObjects()[0];
    cWOBMenuObject* menu = object.Get<cWOBMenuObject>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetLayers().count, 2);
    EXPECT_EQ(menu->GetLayers()[0]->GetLayerName(), "A");
    EXPECT_EQ(menu->GetLayers()[1]->GetLayerName(), "B");
    EXPECT_FALSE(log.lines.empty()) << "the handler block is no layer";
    // The object is deleted explicitly, so `menu`, which points into it, is not used after this.
    object.Delete();
}

class MenuRenderTest : public WOBMenuObjectTest {
protected:
    void SetUp() override
    {
        WOBMenuObjectTest::SetUp();
        graphics.lock();
        // The display manager is global. It is copied before its fields are changed, and TearDown
        // restores them one by one, so a test that changes another field has to add it there.
        m_Saved = displayManager;
        displayManager.m_Context = &context;
        displayManager.m_Graphics = &graphics;
        rig.SetDisplay(1280, 720);
    }
    void TearDown() override
    {
        // The GUI's resources have to leave the context while it still exists; the fixture's
        // members are destroyed after TearDown.
        GUI::gGUI.GetGraphicsLib().GetResourceHandler().RemoveFrom(context);
        displayManager.m_Context = m_Saved.m_Context;
        displayManager.m_Graphics = m_Saved.m_Graphics;
        displayManager.m_Stereoscopic = m_Saved.m_Stereoscopic;
        displayManager.m_GlowEnabled = m_Saved.m_GlowEnabled;
        displayManager.m_GlowStrength = m_Saved.m_GlowStrength;
        displayManager.m_StereoFactor = m_Saved.m_StereoFactor;
        // Null unless a test added a frame buffer of its own.
        if (buffer) context.removeFrameBuffer(buffer);
    }
    // The index in the recorded calls of the first call to `name` at or
    // after `from`; -1 when none.
    int Find(const char* name, int from = 0) const
    {
        // Passing an earlier result as `from` lets a test prove the order of two calls. A start
        // beyond the last call gives -1.
        const Qe::DynamicArray<Qe::GlCall>& calls = recorder.calls();
        for (int i = from; i < calls.count; ++i)
            if (std::string(calls[i].name) == name) return i;
        return -1;
    }

    // The order of these members matters. The recorder comes first, so it is there before the
    // context and the graphics are built and is destroyed after them. The context needs the
    // display, and the graphics need the context.
    Qe::GlRecorder recorder;
    // The height holds two eye images: the second starts at 750 and is 720 high, which gives 1470.
    Qe::Display display{Qe::DisplayConfig{1280, 1470}};
    Qe::GraphicsContext context{display, nullptr};
    Qe::Graphics graphics{context};
    Qe::FrameBuffer* buffer = nullptr;

private:
    DisplayManager m_Saved;
};

TEST_F(MenuRenderTest, TheMainMenusFlagsBindClearDrawAndDrawAgainAfterThePostEffect)
{
    cWOBMenuObject menu;
    menu.CreateFrom("menu.cfg");
    Bring(menu);
    Qe::FrameBufferConfig config;
    config.width = 64;
    config.height = 64;
    buffer = context.addFrameBuffer(config);
    // Another frame buffer is bound on purpose, so that the null found after rendering shows that
    // the menu switched back to the main one.
    context.setFrameBuffer(*buffer);
    displayManager.m_GlowEnabled = true;
    // Any value other than 0 would do: the check below must see that rendering set it to 0.
    displayManager.m_GlowStrength = 7;
    recorder.clear();
    Log().clear();

    // 0x3085 is 12421, the number A is rendered with first. Adding 0x800, which is 2048, gives
    // 14469 for the second pass.
    menu.RenderPrimaryFrame(0x3085);
    EXPECT_EQ(context.frameBuffer, nullptr) << "the main frame buffer is bound";
    EXPECT_EQ(displayManager.m_GlowStrength, 0);
    const int viewport = Find("glViewport");
    ASSERT_GE(viewport, 0);
    EXPECT_EQ(recorder.calls()[viewport][2], 1280);
    const int clear = Find("glClear", viewport);
    ASSERT_GT(clear, viewport);
    EXPECT_EQ(recorder.calls()[clear][0], GL_DEPTH_BUFFER_BIT) << "mask 2";
    EXPECT_EQ(Entries("A:Render"), (std::vector<std::string>{"A:Render 12421", "A:Render 14469"}))
        << "the primary pass, then the after-post pass with 0x800";
    // Each entry is the number of GL calls recorded when the layer was rendered. A call whose
    // index is below that number came before the render, and one at or above it came later. The
    // second glClear must therefore lie between a[0] and a[1].
    const auto& a = static_cast<MenuRig::RigLayer*>(menu.GetLayers()[0].get())->glCallsAtRender;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_GT(a[0], clear);
    EXPECT_GE(Find("glClear", static_cast<int>(a[0])), 0) << "the glow effect on: cleared before the after-post pass";
    EXPECT_LT(Find("glClear", static_cast<int>(a[0])), a[1]);
    EXPECT_FALSE(displayManager.m_PostEffectActive) << "the post effect ran with strength 0";

    // The caller's frame: no binding, viewport, clear or post effect here.
    recorder.clear();
    Log().clear();
    displayManager.m_GlowEnabled = false;
    // This value shares the bits 0x85 with 0x3085 but lacks 0x3000 and has 0x200 instead. The
    // layers are still drawn twice, and with the glow off there is no clear between the two
    // passes.
    menu.RenderPrimaryFrame(0x0285);
    EXPECT_EQ(Find("glViewport"), -1);
    EXPECT_EQ(Find("glClear"), -1);
    EXPECT_EQ(Entries("A:Render").size(), 2u);
    menu.destroy();
}

TEST_F(MenuRenderTest, StereoDrawsTheFlaggedLayersOncePerEyeImage)
{
    cWOBMenuObject menu;
    menu.CreateFrom("menu.cfg");
    Bring(menu);
    // Two renders need all three conditions together: stereo on, a 3D-capable menu and the flag
    // 0x80. Each of the other rows breaks one of them and falls back to a single render.
    struct Case {
        const char* what;
        bool stereo;
        bool capable;
        int flags;
        int renders;
    } cases[] = {
        {"stereo, primary", true, true, 0x80, 2},
        {"stereo, not the primary target", true, true, 0x100, 1},
        {"stereo off", false, true, 0x80, 1},
        {"an object that is not 3D-capable", true, false, 0x80, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        displayManager.m_Stereoscopic = c.stereo;
        menu.Set3DCapable(c.capable);
        recorder.clear();
        Log().clear();
        menu.RenderFlaggedRenderables(c.flags);
        EXPECT_EQ(static_cast<int>(Entries("A:Render").size()), c.renders);
        EXPECT_EQ(static_cast<int>(Entries("C:Render").size()), c.renders);
        const Qe::DynamicArray<Qe::GlCall> viewports = recorder.callsTo("glViewport");
        if (c.renders == 2) {
            // GL counts y from the bottom, so the first image lands at 1470 - 0 - 720 = 750 and
            // the second at 1470 - 750 - 720 = 0. The arguments are x, y, width and height, in
            // that order.
            ASSERT_EQ(viewports.count, 2);
            // Graphics y counts from the top: (0, 0) then (0, 750), 1280 x 720.
            EXPECT_EQ(viewports[0][1], 1470 - 0 - 720);
            EXPECT_EQ(viewports[1][1], 1470 - 750 - 720);
            EXPECT_EQ(viewports[1][2], 1280);
            EXPECT_EQ(viewports[1][3], 720);
        } else {
            // A single render sets no viewport here and uses the one already in force.
            EXPECT_EQ(viewports.count, 0);
        }
    }
    menu.destroy();
}

TEST(WOBRenderCameraTest, OneExtentIsKeptAsOrientationAndFitSay)
{
    MenuRig::Rig rig;
    rig.SetDisplay(1280, 720);  // aspect 16:9
    Qe::Fp::PerspectiveCamera perspective;
    Qe::Fp::OrthoCamera ortho;
    // A square of 2 by 2, so fitting it to 16:9 has to change one side. Either right stays 1 and
    // top becomes 0.5625, or top stays 1 and right becomes about 1.778.
    ortho.orthoFrustum.set(-1, 1, -1, 1, 1, 10);
    Qe::Matrix_float placed = Qe::Matrix_float::identity;
    // Element 12 is the x translation. It is checked on the result to show that the placement is
    // carried over to the render camera.
    placed[12] = 3;
    perspective.setWorldMatrix(placed);
    ortho.setWorldMatrix(placed);
    // Without fit the orientation decides: the perspective camera keeps its horizontal extent at 0
    // and 2, the orthographic one at 1. With fit the perspective camera compares aspects: 1.0 is
    // narrower than 1.778 and keeps the vertical extent, 2.0 is wider and keeps the horizontal
    // one, at orientation 1 as well. For the orthographic camera fit turns the answer round, so 0
    // now keeps the horizontal extent.
    struct Case {
        bool orthographic;
        float cameraAspect;  // perspective only
        bool fit;
        int orientation;
        bool keepsHorizontal;
    } cases[] = {
        {false, 1.0f, false, 0, true},  {false, 1.0f, false, 1, false}, {false, 1.0f, false, 2, true},
        {false, 1.0f, true, 0, false},  {false, 2.0f, true, 0, true},   {false, 2.0f, true, 1, true},
        {true, 0, false, 0, false},     {true, 0, false, 1, true},      {true, 0, true, 0, true},
        {true, 0, true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.orthographic ? "ortho" : "perspective") << " aspect " << c.cameraAspect
                                        << " fit " << c.fit << " orientation " << c.orientation);
        cWOBRenderCamera render;
        if (c.orthographic) {
            Qe::Fp::Camera* out = render.Setup(&ortho, true, c.fit, c.orientation);
            ASSERT_EQ(out, &render.m_Ortho);
            const Qe::Fp::OrthoFrustum& f = render.m_Ortho.orthoFrustum;
            // The kept side is compared exactly because it must come through unchanged, while the
            // computed ratio gets a tolerance. Checking both sides also catches a result that
            // keeps both or neither.
            EXPECT_EQ(f.right == 1.0f, c.keepsHorizontal);
            EXPECT_EQ(f.top == 1.0f, !c.keepsHorizontal);
            EXPECT_NEAR((f.right - f.left) / (f.top - f.bottom), 1280.0f / 720.0f, 1e-4f);
            EXPECT_EQ(out->getWorldMatrix()[12], 3);
        } else {
            // Set again in each round because the source aspect varies, whereas the orthographic
            // rounds share the frustum set before the loop.
            perspective.perspectiveFrustum.set(1.0f, c.cameraAspect, 1, 100);
            Qe::Fp::Camera* out = render.Setup(&perspective, false, c.fit, c.orientation);
            ASSERT_EQ(out, &render.m_Perspective);
            const Qe::Fp::PerspectiveFrustum& f = render.m_Perspective.perspectiveFrustum;
            EXPECT_EQ(std::fabs(f.horizontalFov - 1.0f) < 1e-5f, c.keepsHorizontal) << f.horizontalFov;
            EXPECT_NEAR(f.aspectRatio, 1280.0f / 720.0f, 1e-4f);
            EXPECT_EQ(out->getWorldMatrix()[12], 3);
        }
    }
    cWOBRenderCamera render;
    // No camera is a valid input and gives null, which callers have to expect.
    EXPECT_EQ(render.Setup(nullptr, false, false, 0), nullptr);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
