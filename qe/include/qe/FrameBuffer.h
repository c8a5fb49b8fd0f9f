#pragma once
// Offscreen frame buffers: an optional colour texture and an optional depth
// render buffer, for render targets and post effects. A graphics context
// makes, binds and removes them.
#include "qe/Gl.h"
#include "qe/Texture.h"

namespace Qe {

class GraphicsContext;

struct FrameBufferConfig {
    s32 width = 0;
    s32 height = 0;
    s32 unused = 0;
    s32 colorFormat = -1;  // pixel format of the colour texture, -1 = none
    s32 depthFormat = -1;  // -1 = no depth buffer
};

class FrameBuffer {
public:
    // Both textures are registered in the bitmap repository, so each has a
    // slot on every context; the depth texture's slot holds the depth
    // render buffer's name.
    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // Makes the GL objects on the context; the frame buffer stays bound.
    void initialize(GraphicsContext& context_, const FrameBufferConfig& config);
    // Remakes the GL objects at a new size with the same formats.
    void resize(int width_, int height_);

    GraphicsContext* context = nullptr;
    s32 width = 0;
    s32 height = 0;
    GLuint name = 0;
    PlaneTexture colorTexture;
    PlaneTexture depthTexture;

private:
    void release();
};

} // namespace Qe
