#pragma once
// A graphics context: the engine's handle on one GL context and the view it
// draws into. It mirrors the GL states the renderers change most often, so
// that a change to the state GL already has costs no call; owns the
// per-context slot tables in which textures, materials and buffered mesh
// surfaces keep their GL names; binds offscreen frame buffers; and holds the
// index buffer shared by quad renderers.
#include "qe/Array.h"
#include "qe/Display.h"
#include "qe/Gl.h"
#include "qe/SimpleMeshSurfaceRepository.h"

class EAGLView;

namespace Qe {

class BitmapManager;
class FrameBuffer;
class GlslManager;
class MaterialManager;
struct FrameBufferConfig;

// 0 none, 1 back faces, 2 front faces.
using FaceCulling = s32;
enum : s32 {
    FaceCullingNone = 0,
    FaceCullingBack = 1,
    FaceCullingFront = 2,
};

class GraphicsContext {
public:
    static constexpr int StreamBufferSize = 0x100000;
    static constexpr int QuadCount = 16384;

    // Makes the view for the display and a context on it; null when the
    // window or the GL context cannot be made (the reason is logged).
    static GraphicsContext* create(Display& display);

    // A context on a view made by the caller. The view may be null where
    // the calls go to a recording GL table: nothing is then made current,
    // presented or bound for the view.
    GraphicsContext(Display& display, EAGLView* view);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // Re-applies every cached state that has a GL state behind it; forgets
    // the current program.
    void syncCachedStates();
    void setFaceCulling_(FaceCulling mode);
    // Disables the arrays set in the cache and clear in `mask`, then enables
    // the ones set in `mask` and clear in the cache (attributes 0 to 15).
    void setVertexAttribArrayEnable(unsigned mask);
    void unbind();

    // The other cached states, each calling GL only on a change. Inline:
    // every draw asks, and the call cost more than the comparison.
    void setDepthTest(bool on)
    {
        if (depthTest != on)
            changeDepthTest_(on);
    }
    void setDepthWrite(bool on)
    {
        if (depthWrite != on)
            changeDepthWrite_(on);
    }
    void setBlendEnabled(bool on)
    {
        if (blendEnabled != on)
            changeBlendEnabled_(on);
    }
    void setBlendFunc(GLenum source, GLenum destination)
    {
        if (blendFunc != ((source << 16) | (destination & 0xFFFF)))
            changeBlendFunc_(source, destination);
    }
    void useProgram(GLuint program)
    {
        if (currentProgram != program || program == 0)
            changeProgram_(program);
    }
    // The GL halves of the setters above.
    void changeDepthTest_(bool on);
    void changeDepthWrite_(bool on);
    void changeBlendEnabled_(bool on);
    void changeBlendFunc_(GLenum source, GLenum destination);
    void changeProgram_(GLuint program);

    void makeCurrent();
    void swap();
    void setBackFrameBuffer();
    void setFrameBuffer(FrameBuffer& buffer);
    FrameBuffer* addFrameBuffer(const FrameBufferConfig& config);
    // Destroys and deletes; null is ignored. When it was bound, the view's
    // own frame buffer is bound in its place.
    void removeFrameBuffer(FrameBuffer* buffer);

    // Grows the mesh-surface slots to one zeroed record per registered user.
    void updateManagers();

    DisplayOrientation orientation = 0;
    Display* display;
    BitmapManager* bitmapManager = nullptr;
    MaterialManager* materialManager = nullptr;
    DynamicArray<SimpleMeshSurfaceManagerNode> meshSurfaceSlots;
    FrameBuffer* frameBuffer = nullptr;
    GlslManager* glslManager = nullptr;
    EAGLView* view = nullptr;

    // Cached GL state.
    bool cullEnabled = false;
    GLenum cullFace = GL_BACK;
    bool depthTest = false;
    bool depthWrite = false;
    bool auxiliaryFlag = false;  // no GL state behind it
    bool blendEnabled = false;
    u32 blendFunc = 0x10000;     // source factor << 16 | destination factor
    u32 enabledAttributes = 0;
    GLuint currentProgram = 0;

    bool hasMapBuffer = false;
    bool hasAnisotropicFiltering = false;
    // Compressed formats the device takes: GL_EXT_texture_compression_s3tc
    // and GL_IMG_texture_compression_pvrtc. Textures in a format the device
    // lacks are refused at upload.
    bool hasS3tc = false;
    bool hasPvrtc = false;
    // GL_OES_element_index_uint: 32-bit index lists can be drawn.
    bool hasElementIndexUint = false;
    unsigned char* streamBuffer = nullptr;  // only without GL_OES_mapbuffer
    s32 streamBufferSize = 0;
    s32 streamPosition = 0;

    GLuint quadIndexBuffer = 0;
};

} // namespace Qe
