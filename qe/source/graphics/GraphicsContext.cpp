// The graphics context: state cache, slot tables, frame buffers.
#include "qe/GraphicsContext.h"

#include "qe/BitmapRepository.h"
#include "qe/EAGLView.h"
#include "qe/FrameBuffer.h"
#include "qe/Log.h"
#include "qe/MaterialManager.h"

#include <cstring>

namespace Qe {

// Owns the view, the managers and the shared quad indices of one GL context, and keeps a record of
// GL state beside GL itself. Construction makes the view current, reads the extensions, pushes the
// recorded state into GL and then builds the managers; destruction needs the context current
// again. The state setters update GL and the record together, since setFaceCulling_ and
// setVertexAttribArrayEnable skip calls on the strength of that record. A null frameBuffer stands
// for the view's own buffer.
Log log_gl(log_qe, "gl", NOTICE);

namespace {

// Whether the blank-separated list holds `name` as a whole token.
bool hasToken(const char* list, const char* name)
{
    const size_t length = std::strlen(name);
    const char* p = list;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        // Lengths must agree as well, so a name that merely begins a longer one does not count:
        // "ab" is not found in "abc", but is in "abc ab".
        if (static_cast<size_t>(p - start) == length && std::memcmp(start, name, length) == 0)
            return true;
    }
    return false;
}

} // namespace

GraphicsContext* GraphicsContext::create(Display& display)
{
    // The view's size is in points.
    const double points = display.scale > 0.0f ? display.scale : 1.0f;
    // Pixels to points, rounded to nearest: 641 pixels at scale 2 are 320.5 points and become 321.
    // A scale of zero or less counts as 1.
    EAGLView* view = EAGLView::initWithFrame(static_cast<s32>(display.width / points + 0.5),
                                             static_cast<s32>(display.height / points + 0.5), display.scale,
                                             display.backend);
    if (!view) {
        log_gl.write(ERROR, "no graphics context: the view could not be made");
        return nullptr;
    }
    view->setAutoresizesEAGLSurface(true);
    // The context takes over the view and deletes it in its destructor; the caller owns the
    // context.
    return new GraphicsContext(display, view);
}

GraphicsContext::GraphicsContext(Display& display_, EAGLView* view_) : display(&display_), view(view_)
{
    simpleMeshSurfaceRepository.addContext(*this);
    updateManagers();
    // Must precede the first GL call below, as GL answers only for a current context.
    makeCurrent();

    const GLubyte* extensions = gl.getString(GL_EXTENSIONS);
    // With no extension string the flags keep their initial values.
    if (extensions) {
        const char* list = reinterpret_cast<const char*>(extensions);
        hasMapBuffer = hasToken(list, "GL_OES_mapbuffer");
        hasAnisotropicFiltering = hasToken(list, "GL_EXT_texture_filter_anisotropic");
        hasS3tc = hasToken(list, "GL_EXT_texture_compression_s3tc");
        hasElementIndexUint = hasToken(list, "GL_OES_element_index_uint");
        hasPvrtc = hasToken(list, "GL_IMG_texture_compression_pvrtc");
    }
    // Without buffer mapping, streamed data needs plain memory to be written to; the destructor
    // frees it.
    if (!hasMapBuffer) {
        streamBuffer = new unsigned char[StreamBufferSize];
        streamBufferSize = StreamBufferSize;
    }
    streamPosition = 0;

    // From here on the record and GL agree, which the setters that skip redundant calls depend on.
    syncCachedStates();

    bitmapManager = new BitmapManager(*this);
    materialManager = new MaterialManager(*this);
    glslManager = new GlslManager(*this);

    // Two triangles per quad of four consecutive vertices.
    DynamicArray<u16> indices;
    indices.resize_tight(QuadCount * 6);
    for (int q = 0; q < QuadCount; ++q) {
        // Quad 1 starts at vertex 4 and gives 4, 5, 6 and 7, 6, 5: two triangles sharing the edge
        // 5-6, wound the same way when the vertices come in strip order. Indices are 16 bits wide,
        // so QuadCount must not exceed 16384.
        const u16 v = static_cast<u16>(4 * q);
        u16* out = indices.items + 6 * q;
        out[0] = v;
        out[1] = static_cast<u16>(v + 1);
        out[2] = static_cast<u16>(v + 2);
        out[3] = static_cast<u16>(v + 3);
        out[4] = static_cast<u16>(v + 2);
        out[5] = static_cast<u16>(v + 1);
    }
    gl.genBuffers(1, &quadIndexBuffer);
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.count * sizeof(u16)), indices.items,
                  GL_STATIC_DRAW);
    // While an element buffer is bound, GL reads index pointers as offsets into it, so none is
    // left bound.
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

GraphicsContext::~GraphicsContext()
{
    // The GL objects below belong to this context, so it has to be current while they are deleted;
    // the view goes last for the same reason.
    makeCurrent();
    if (quadIndexBuffer)
        gl.deleteBuffers(1, &quadIndexBuffer);
    delete glslManager;
    delete materialManager;
    delete bitmapManager;
    delete[] streamBuffer;
    simpleMeshSurfaceRepository.removeContext(*this);
    delete view;
}

void GraphicsContext::syncCachedStates()
{
    if (cullEnabled)
        gl.enable(GL_CULL_FACE);
    else
        gl.disable(GL_CULL_FACE);
    gl.cullFace(cullFace);
    if (depthTest)
        gl.enable(GL_DEPTH_TEST);
    else
        gl.disable(GL_DEPTH_TEST);
    gl.depthMask(depthWrite ? GL_TRUE : GL_FALSE);
    if (blendEnabled)
        gl.enable(GL_BLEND);
    else
        gl.disable(GL_BLEND);
    // Source factor in the upper 16 bits, destination in the lower, as changeBlendFunc_ packs
    // them: GL_SRC_ALPHA with GL_ONE gives 0x03020001.
    gl.blendFunc(blendFunc >> 16, blendFunc & 0xFFFF);
    for (GLuint i = 0; i < 16; ++i) {
        if (enabledAttributes & (1u << i))
            gl.enableVertexAttribArray(i);
        else
            gl.disableVertexAttribArray(i);
    }
    // Resets the record without calling GL; a new context has no program in use.
    currentProgram = 0;
}

// Calls GL only for what differs from the record. Turning culling off leaves cullFace as it was,
// so turning it on again for the same face takes one call. A mode other than back, front or none
// changes nothing.
void GraphicsContext::setFaceCulling_(FaceCulling mode)
{
    if (mode == FaceCullingBack || mode == FaceCullingFront) {
        if (!cullEnabled) {
            gl.enable(GL_CULL_FACE);
            cullEnabled = true;
        }
        const GLenum face = mode == FaceCullingBack ? GL_BACK : GL_FRONT;
        if (cullFace != face) {
            gl.cullFace(face);
            cullFace = face;
        }
    } else if (mode == FaceCullingNone) {
        if (cullEnabled) {
            gl.disable(GL_CULL_FACE);
            cullEnabled = false;
        }
    }
}

void GraphicsContext::setVertexAttribArrayEnable(unsigned mask)
{
    mask &= 0xFFFF;
    // Only the differences reach GL: going from 0011 to 0110 disables attribute 0, enables
    // attribute 2 and leaves 1 alone. Bits above the sixteenth are dropped.
    const unsigned toDisable = enabledAttributes & ~mask;
    const unsigned toEnable = mask & ~enabledAttributes;
    for (GLuint i = 0; toDisable >> i; ++i)
        if (toDisable & (1u << i))
            gl.disableVertexAttribArray(i);
    for (GLuint i = 0; toEnable >> i; ++i)
        if (toEnable & (1u << i))
            gl.enableVertexAttribArray(i);
    enabledAttributes = mask;
}

void GraphicsContext::unbind()
{
    gl.useProgram(0);
    currentProgram = 0;
}

// Like the three change methods below, this calls GL without comparing first, then records the
// value.
void GraphicsContext::changeDepthTest_(bool on)
{
    if (on)
        gl.enable(GL_DEPTH_TEST);
    else
        gl.disable(GL_DEPTH_TEST);
    depthTest = on;
}

void GraphicsContext::changeDepthWrite_(bool on)
{
    gl.depthMask(on ? GL_TRUE : GL_FALSE);
    depthWrite = on;
}

void GraphicsContext::changeBlendEnabled_(bool on)
{
    if (on)
        gl.enable(GL_BLEND);
    else
        gl.disable(GL_BLEND);
    blendEnabled = on;
}

void GraphicsContext::changeBlendFunc_(GLenum source, GLenum destination)
{
    gl.blendFunc(source, destination);
    // The mask keeps the destination from spilling into the source half.
    blendFunc = (source << 16) | (destination & 0xFFFF);
}

void GraphicsContext::changeProgram_(GLuint program)
{
    gl.useProgram(program);
    currentProgram = program;
}

void GraphicsContext::makeCurrent()
{
    if (view)
        view->makeCurrent();
}

void GraphicsContext::swap()
{
    if (view)
        view->swap();
}

void GraphicsContext::setBackFrameBuffer()
{
    // From now on Graphics::setViewport measures from the display's height.
    frameBuffer = nullptr;
    if (view)
        view->setBackFrameBuffer();
}

void GraphicsContext::setFrameBuffer(FrameBuffer& buffer)
{
    // The buffer is remembered, not owned, and must live while it is current. The viewport is not
    // redone here; Graphics::lock or setViewport does that with the new height.
    frameBuffer = &buffer;
    gl.bindFramebuffer(GL_FRAMEBUFFER, buffer.name);
}

// The new buffer belongs to the caller until it is handed to removeFrameBuffer, and is not made
// current.
FrameBuffer* GraphicsContext::addFrameBuffer(const FrameBufferConfig& config)
{
    auto* buffer = new FrameBuffer;
    buffer->initialize(*this, config);
    return buffer;
}

void GraphicsContext::removeFrameBuffer(FrameBuffer* buffer)
{
    if (!buffer)
        return;
    // Leaves the buffer before deleting it, so that frameBuffer never points at freed memory. Null
    // is ignored.
    if (frameBuffer == buffer)
        setBackFrameBuffer();
    delete buffer;
}

void GraphicsContext::updateManagers()
{
    // Slots are only added, up to one for each manager, so existing indices stay valid and a
    // repeated call does nothing.
    while (meshSurfaceSlots.count < simpleMeshSurfaceRepository.nManagers)
        meshSurfaceSlots.add();
}

} // namespace Qe
