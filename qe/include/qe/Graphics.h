#pragma once
// The graphics front end every renderer draws through: on one graphics
// context it holds the viewport, the model, camera, view, projection and
// model-view matrices, the face culling with its mirroring rule and the
// bound texture. Immediate-mode drawing is not supported on GLES2.
#include "qe/Array.h"
#include "qe/Color.h"
#include "qe/GraphicsContext.h"
#include "qe/Matrix.h"

namespace Qe {

class Texture;
namespace Fp {
class Camera;
class Frustum;
} // namespace Fp

// Lays out one vertex of a simple vertex format.
class SimpleGraphicsStreamer {
public:
    SimpleGraphicsStreamer() = default;

    // Position (3 floats) for format bits 0x180, then normal (3 floats) for
    // 0x60, colour (4 bytes) for 0x10, texture coordinate 0 (2 floats) for 0x3.
    void begin(bool flag_, unsigned format_);

    unsigned format = 0;
    unsigned char vertex[36] = {};
    float* position = nullptr;
    float* normal = nullptr;
    float* texCoord = nullptr;
    unsigned char* color = nullptr;
    s32 vertexSize = 0;
    s32 vertexCount = 0;
    DynamicArray<unsigned char> vertices;
    bool flag = false;
};

class Graphics {
public:
    enum FillMode : s32 {
        FillSolid = 0,
        FillWireframe = 1,
    };

    explicit Graphics(GraphicsContext& context_);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    void lock();
    void unlock() {}

    // y from the top of the render target.
    void setViewport(int x, int y, int width, int height);
    // Bit 0 colour, bit 1 depth, bit 2 stencil.
    void clear(unsigned mask);
    void setClearColor(ColorRgba4u8 c);
    void setColor(const ColorRgba4u8& c) { color = c; }
    void setTexture(const Texture* texture_);
    void setModelMatrix(const Matrix_float& m);
    void setCamera(const Fp::Camera& camera);
    void setFaceCulling(FaceCulling mode);
    void setFillMode(FillMode) {}
    void setVertexAttribArrayEnable(unsigned mask) { context->setVertexAttribArrayEnable(mask); }

    // Immediate-mode vertices: fatal on this platform.
    void texCoord0_float(float, float);
    void normal_float(float, float, float);
    void position_float(float, float, float);
    void end() {}

    GraphicsContext* context;
    s32 viewport[4];
    const Texture* texture = nullptr;
    ColorRgba4u8 color;
    s32 shadingKind = 0;
    Matrix_float modelView = Matrix_float::identity;
    FaceCulling faceCulling = FaceCullingNone;
    Matrix_float model = Matrix_float::identity;
    Matrix_float cameraMatrix = Matrix_float::identity;
    Matrix_float view = Matrix_float::identity;
    Matrix_float projection = Matrix_float::identity;
    const Fp::Frustum* frustum = nullptr;
    u32 changed = ~0u;  // bit 0: modelView changed
    bool initialized = false;
    SimpleGraphicsStreamer streamer;

    static Graphics* m_activeGraphics;

private:
    void applyFaceCulling();
};

} // namespace Qe
