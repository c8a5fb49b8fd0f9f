#pragma once
// A menu drawn headless on llvmpipe as the program draws it: a context of the
// test's, lent to the display manager while the test runs, and a frame
// buffer of its own that each frame is read back from. A test derives from
// it before its rig, so the context's programs and the materials drawn with
// it go last. MenuDrawFixture draws 160 x 90 (a landscape view) without a
// depth buffer; MenuDrawFixtureOf<W, H, true> any other size, with a depth
// buffer as the program's surface has (what lies nearer the camera hides
// what lies behind, whatever the order of the draws).
#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/BitmapRepository.h"
#include "qe/FrameBuffer.h"
#include "qe/Gl.h"
#include "qe/GlslManager.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Loadable.h"
#include "qe/MaterialRepository.h"
#include "qe/UploadRepository.h"
#include "shell/DisplayManager.h"

#include <memory>
#include <vector>

namespace MenuRig {

template <int W, int H, bool Depth = false>
class MenuDrawFixtureOf {
public:
    static constexpr int Width = W;
    static constexpr int Height = H;

    // The context starts from an empty material repository; the GUI
    // library's pooled texts and models hold materials of the repository
    // that goes, so they go first (a text taken from the pool would
    // otherwise count its upload on a slot a new material has taken).
    MenuDrawFixtureOf()
    {
        GUI::gGUI.GetGraphicsLib().Release();
        Qe::materialRepository.shutdown();
    }
    ~MenuDrawFixtureOf()
    {
        if (!headless.context) return;
        headless.context->glslManager->cleanup();
        Qe::materialRepository.shutdown();
        // Textures the materials held to the end (a skin's slots) are left
        // to the repository alone now: given back as the next flow change
        // would.
        Qe::bitmapRepository.cleanup();
    }
    MenuDrawFixtureOf(const MenuDrawFixtureOf&) = delete;
    MenuDrawFixtureOf& operator=(const MenuDrawFixtureOf&) = delete;

    // Lends the context to the display manager; false without llvmpipe.
    bool LendContext()
    {
        if (!headless.context) return false;
        // Texts an earlier test laid out on another context (a recording
        // one) would be taken off this one when the menu goes.
        GUI::gGUI.GetGraphicsLib().ReleaseUnusedTextObjects();
        graphics = std::make_unique<Qe::Graphics>(*headless.context);
        graphics->lock();
        m_Context = displayManager.m_Context;
        m_Graphics = displayManager.m_Graphics;
        displayManager.m_Context = headless.context.get();
        displayManager.m_Graphics = graphics.get();
        return true;
    }
    // Once the menu is gone: takes the GUI's resources and the frame buffer
    // off the context and gives the display manager its own back.
    void GiveBackContext()
    {
        if (!headless.context) return;
        GUI::gGUI.GetGraphicsLib().GetResourceHandler().RemoveFrom(*headless.context);
        if (target) headless.context->removeFrameBuffer(target);
        target = nullptr;
        // The library's models hold materials of this context's repository,
        // which goes with the context.
        GUI::gGUI.GetGraphicsLib().Release();
        displayManager.m_Context = m_Context;
        displayManager.m_Graphics = m_Graphics;
    }
    // Makes the menu object of `file` ready to show as the game flow does:
    // its loads queued, initialised, the textures loaded, uploaded and
    // post-initialised. False when its loads could not be queued.
    static bool LoadMenu(cWOBMenuObject& menu, const char* file, Qe::LoadRepository& load,
                         Qe::UploadRepository& uploads)
    {
        menu.CreateFrom(file);
        if (menu.addTo(load) != 0) return false;
        menu.initialize(uploads);
        Qe::bitmapRepository.loadTextures_(nullptr, false);
        menu.upload();
        menu.postInitialize();
        return true;
    }
    // The frame as the menus draw it (0x200: prepared by the caller) on
    // black; the RGBA pixels of the rectangle, rows bottom up.
    std::vector<unsigned char> DrawMenu(cWOBMenuObject& menu, int x = 0, int y = 0, int w = Width, int h = Height)
    {
        menu.prerender();
        BeginFrame();
        menu.RenderPrimaryFrame(0x3085 | WOBRender::FramePrepared);
        return QeTest::readPixels(x, y, w, h);
    }
    // The fixture's frame buffer bound, the viewport its whole, cleared to
    // black: what a test draws next is read back with QeTest::readPixels.
    void BeginFrame()
    {
        Qe::GraphicsContext& context = *headless.context;
        if (!target) {
            Qe::FrameBufferConfig config;
            config.width = Width;
            config.height = Height;
            config.colorFormat = Qe::RGBA8888;
            if (Depth) config.depthFormat = 0;  // a 16-bit depth render buffer
            target = context.addFrameBuffer(config);
        }
        context.setFrameBuffer(*target);
        graphics->setViewport(0, 0, Width, Height);
        Qe::gl.clearColor(0, 0, 0, 1);
        Qe::gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    QeTest::HeadlessContext headless{Width, Height};
    std::unique_ptr<Qe::Graphics> graphics;
    Qe::FrameBuffer* target = nullptr;

private:
    Qe::GraphicsContext* m_Context = nullptr;
    Qe::Graphics* m_Graphics = nullptr;
};

using MenuDrawFixture = MenuDrawFixtureOf<160, 90>;

} // namespace MenuRig
