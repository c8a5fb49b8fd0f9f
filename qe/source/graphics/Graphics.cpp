// The graphics front end.
#include "qe/Graphics.h"

#include "qe/BitmapRepository.h"
#include "qe/Camera.h"
#include "qe/Fatal.h"
#include "qe/FrameBuffer.h"
#include "qe/Texture.h"

namespace Qe {

// Applies viewport, clear, texture, camera, model matrix and face culling to GL through one
// GraphicsContext, and lays out the vertex format of a streamer. lock() comes before the other GL
// work, since it makes the context current and re-applies the viewport; the shared
// m_activeGraphics lets a repeated lock skip the switch. Camera and model matrix meet in
// modelView, which also decides which faces are culled.
Graphics* Graphics::m_activeGraphics = nullptr;

// Packs the attributes chosen by format in the fixed order position, normal, color, texCoord, and
// leaves the pointers of absent ones null. Format 0x111 puts position at 0, color at 12 and
// texCoord at 16, for a vertexSize of 24. Vertices from an earlier run are dropped.
void SimpleGraphicsStreamer::begin(bool flag_, unsigned format_)
{
    flag = flag_;
    format = format_;
    position = normal = texCoord = nullptr;
    color = nullptr;
    int offset = 0;
    if (format & 0x180) {
        position = reinterpret_cast<float*>(vertex + offset);
        offset += 12;
    }
    if (format & 0x60) {
        normal = reinterpret_cast<float*>(vertex + offset);
        offset += 12;
    }
    if (format & 0x10) {
        color = vertex + offset;
        offset += 4;
    }
    if (format & 0x3) {
        texCoord = reinterpret_cast<float*>(vertex + offset);
        offset += 8;
    }
    vertexSize = offset;
    vertexCount = 0;
    vertices.resize(0);
}

Graphics::Graphics(GraphicsContext& context_)
    : context(&context_), viewport{0, 0, context_.display->width, context_.display->height}
{
}

Graphics::~Graphics()
{
    // Otherwise a later Graphics created at the same address would pass for the active one and
    // lock() would skip makeCurrent.
    if (m_activeGraphics == this)
        m_activeGraphics = nullptr;
}

void Graphics::lock()
{
    if (m_activeGraphics != this) {
        context->makeCurrent();
        m_activeGraphics = this;
        if (!initialized) {
            // GL directly: the context's cache is re-applied when a scene renders.
            gl.disable(GL_CULL_FACE);
            gl.disable(GL_BLEND);
            gl.depthFunc(GL_LEQUAL);
            gl.blendFunc(GL_SRC_ALPHA, GL_ZERO);
            shadingKind = 1;
            initialized = true;
        }
    }
    // Done on each lock, even when already active, because the target's height may have changed
    // since the last one.
    setViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void Graphics::setViewport(int x, int y, int width, int height)
{
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
    const int targetHeight = context->frameBuffer ? context->frameBuffer->height : context->display->height;
    // Callers count y from the top, GL from the bottom: on a target 480 high, y = 10 with height
    // 100 becomes 370.
    gl.viewport(x, targetHeight - y - height, width, height);
}

void Graphics::clear(unsigned mask)
{
    GLbitfield bits = 0;
    if (mask & 1)
        bits |= GL_COLOR_BUFFER_BIT;
    if (mask & 2)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (mask & 4)
        bits |= GL_STENCIL_BUFFER_BIT;
    // Depth is cleared only where depth writes are on.
    const bool lendDepthWrite = (mask & 2) && !context->depthWrite;
    // The mask is switched in GL only and put back after the clear, so context->depthWrite still
    // matches GL.
    if (lendDepthWrite)
        gl.depthMask(GL_TRUE);
    gl.clear(bits);
    if (lendDepthWrite)
        gl.depthMask(GL_FALSE);
}

void Graphics::setClearColor(ColorRgba4u8 c)
{
    gl.clearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

void Graphics::setTexture(const Texture* texture_)
{
    if (texture_ == texture)
        return;
    texture = texture_;
    // Null only forgets the texture; GL's binding stays, and the next texture set is bound even if
    // it is the same one.
    if (!texture_)
        return;
    const DynamicArray<BitmapManager::Node>& nodes = context->bitmapManager->nodes;
    if (texture_->repositoryIndex < 0 || texture_->repositoryIndex >= nodes.count)
        fatal("Graphics::setTexture: the texture is not in the bitmap repository");
    gl.bindTexture(GL_TEXTURE_2D, nodes[texture_->repositoryIndex].name);
}

void Graphics::setModelMatrix(const Matrix_float& m)
{
    model = m;
    // The model is applied first, then the view. Culling is worked out again because the new
    // matrix may mirror.
    multiply(&modelView, &view, &model);
    changed |= 1;
    applyFaceCulling();
}

void Graphics::setCamera(const Fp::Camera& camera)
{
    cameraMatrix = camera.getWorldMatrix();
    // The inverse is computed only when the camera is marked dirty, and is stored in the camera
    // itself, so further calls with an unmoved camera reuse it.
    if (camera.dirtyFlags() & Fp::Camera::ViewMatrixDirty) {
        cameraMatrix.getInverse(camera.viewMatrix);
        camera.dirtyFlags() &= ~Fp::Camera::ViewMatrixDirty;
    }
    view = camera.viewMatrix;
    // Only a pointer is kept, so the frustum must outlive its use here.
    frustum = &camera.frustum();
    frustum->load_openGl(projection);
    multiply(&modelView, &view, &model);
    changed |= 1;
}

void Graphics::setFaceCulling(FaceCulling mode)
{
    if (mode == faceCulling)
        return;
    faceCulling = mode;
    applyFaceCulling();
}

void Graphics::applyFaceCulling()
{
    const float* m = modelView.m;
    // Determinant of the upper 3x3 part, the same whether rows or columns are stored first. A
    // scale of (-1, 1, 1) gives -1, and back culling becomes front culling. The faceCulling member
    // keeps the requested mode, so the swap ends with the mirroring.
    const float determinant = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                              m[2] * (m[4] * m[9] - m[5] * m[8]);
    FaceCulling mode = faceCulling;
    // A mirroring model-view turns the faces' winding around.
    if (determinant < 0.0f && mode != FaceCullingNone)
        mode = mode == FaceCullingBack ? FaceCullingFront : mode == FaceCullingFront ? FaceCullingBack : mode;
    context->setFaceCulling_(mode);
}

// Vertices cannot be fed one attribute at a time: this and the two methods below end in fatal
// whatever their arguments.
void Graphics::texCoord0_float(float, float)
{
    fatal("Graphics::texCoord0_float: no immediate mode");
}

void Graphics::normal_float(float, float, float)
{
    fatal("Graphics::normal_float: no immediate mode");
}

void Graphics::position_float(float, float, float)
{
    fatal("Graphics::position_float: no immediate mode");
}

} // namespace Qe
