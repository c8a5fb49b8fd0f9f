#pragma once
// Movies drawn on llvmpipe and read back: the movie kit's root, given a
// graphics context on Mesa's software rasteriser, and a scene under an
// orthographic camera drawn into a Size x Size frame.
#include "wob/GUI/support/MovieFixture.h"

#include "qe/graphics/GlTestSupport.h"

#include "qe/Camera.h"
#include "qe/FrameBuffer.h"
#include "qe/Gl.h"
#include "qe/GlslManager.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/MaterialRepository.h"
#include "qe/Renderable.h"
#include "qe/TypeInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace GUITest {

// First base: made before the root and gone after it (the root gives back
// what it keeps on the context first), then the context's programs and the
// materials drawn with it.
struct HeadlessBase {
    static constexpr int Size = 100;
    HeadlessBase() { Qe::materialRepository.shutdown(); }
    ~HeadlessBase()
    {
        if (!headless.context) return;
        headless.context->glslManager->cleanup();
        if (target) headless.context->removeFrameBuffer(target);
        Qe::materialRepository.shutdown();
    }
    QeTest::HeadlessContext headless{Size, Size};
    Qe::FrameBuffer* target = nullptr;
};

class MovieDrawFixture : private HeadlessBase, public MovieFixture {
protected:
    using HeadlessBase::Size;

    void SetUp() override
    {
        GUIFixture::SetUp();
        if (!headless.context) GTEST_SKIP() << "no llvmpipe context";
        Qe::TypeInfo::update();
        AddFiles();
        holder = new MovieHolder();
        holder->graphicsContext = headless.context.get();
        holder->initCfgName = "gui/init.cfg";
        root.Initialize(holder);
        SetExtent(1);
        scene.cullingEnabled = false;  // orthographic cameras do not cull
        scene.explicitCamera = &camera;
    }

    // The frame shows world -extent..extent on both axes.
    void SetExtent(float extent)
    {
        m_Extent = extent;
        camera.orthoFrustum.set(-extent, extent, -extent, extent, -1, 1);
    }
    float Extent() const { return m_Extent; }
    // The context's view: fingers put on it reach the engine's touch list.
    EAGLView* View() const { return headless.context->view; }

    // The scene drawn into the frame on a blue clear: RGBA, rows bottom up.
    std::vector<unsigned char> Draw()
    {
        Qe::GraphicsContext& context = *headless.context;
        Qe::Graphics graphics(context);
        graphics.lock();
        Qe::FrameBufferConfig config;
        config.width = Size;
        config.height = Size;
        config.colorFormat = Qe::RGBA8888;
        if (!target) target = context.addFrameBuffer(config);
        context.setFrameBuffer(*target);
        graphics.setViewport(0, 0, Size, Size);
        Qe::gl.clearColor(0, 0, 1, 1);
        Qe::gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.render(graphics, Qe::RenderFlags{});
        return QeTest::readPixels(0, 0, Size, Size);
    }
    // The pixel at world (x, y).
    const unsigned char* At(const std::vector<unsigned char>& pixels, float x, float y) const
    {
        const int px = static_cast<int>((x / m_Extent + 1) * 0.5f * Size);
        const int py = static_cast<int>((y / m_Extent + 1) * 0.5f * Size);
        return &pixels[static_cast<size_t>(4 * (py * Size + px))];
    }
    static bool Is(const unsigned char* p, int r, int g, int b)
    {
        return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
    }

    Qe::Fp::OrthoCamera camera;

private:
    float m_Extent = 1;
};

} // namespace GUITest
