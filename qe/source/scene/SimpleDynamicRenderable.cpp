// The simple dynamic renderable: layout, the three buffer sets per context,
// mapping with its size checks, and the draw.
#include "qe/SimpleDynamicRenderable.h"

#include "qe/EffectMaterial.h"
#include "qe/Fatal.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Material.h"
#include "qe/SimpleMeshSurfaceRepository.h"

namespace Qe {

namespace {

// Slot words: 0 upload count, 1-2 stream buffers, 3-4 their sizes, 12 the
// index buffer, 13 its size.
constexpr int StreamName = 1;
// A stream's size word lies StreamSize - StreamName = 2 words after its name word: stream 1 has
// its name in word 2 and its size in word 4. lock relies on this distance.
constexpr int StreamSize = 3;
constexpr int IndexName = 12;
constexpr int IndexSize = 13;

// Indexed by a range's primitive, 0 to 5. drawFits refuses other values before render reads the
// table.
const GLenum primitiveModes[6] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_FAN, GL_TRIANGLE_STRIP};

} // namespace

SimpleDynamicRenderable::SimpleDynamicRenderable()
{
    // The node is its own renderable; the extra count keeps the pointer from
    // ever deleting it.
    renderable = static_cast<Fp::Renderable*>(this);
    static_cast<Fp::Renderable*>(this)->addReference();
    // Each buffer set has its own slot number, which then selects that set's record in each
    // context's meshSurfaceSlots.
    for (int& slot : bufferSlots)
        slot = simpleMeshSurfaceRepository.add(&bufferSlots);
}

SimpleDynamicRenderable::~SimpleDynamicRenderable()
{
    // Cleared by hand while the object is still whole, so that the base destructor does not find a
    // pointer to an object already partly destroyed.
    renderable.reset();
    for (int slot : bufferSlots)
        simpleMeshSurfaceRepository.release(slot);
}

int SimpleDynamicRenderable::elementSize(u32 type)
{
    // The mask drops the two lowest bits, so types are compared in groups of four: 75 counts as 72
    // and goes to the size function, while 79 counts as 76 and gets 4 bytes.
    return (type & 0xFFC) < 76 ? vertexElementSize(type) : 4;
}

// Appends an element to the vertex layout and returns its byte offset, or -1 if it is refused.
// Texture sets stop at 7 because render adds the usage index to the first texture attribute to
// find a location.
int SimpleDynamicRenderable::addVertexElement(VertexElementType type, VertexElementUsage usage, int usageIndex)
{
    if (elementCount >= MaxElements || usageIndex < 0 || usageIndex > 7) {
        log_scene.write(ERROR, "dynamic renderable: more than %n elements or a texture set above 7", MaxElements);
        return -1;
    }
    u32 offset = 0;
    for (int i = 0; i < elementCount; ++i) {
        // The new element starts where the furthest existing one ends. If the elements so far end
        // at bytes 12 and 16, it gets offset 16; the first one gets 0.
        const u32 end = vertexElements[i].offset + static_cast<u32>(elementSize(vertexElements[i].type));
        offset = end > offset ? end : offset;
    }
    Element& e = vertexElements[elementCount++];
    e.type = type;
    e.offset = offset;
    e.stream = 0;
    e.one = 1;
    e.usage = static_cast<u8>(usage);
    e.usageIndex = static_cast<u8>(usageIndex);
    return static_cast<int>(offset);
}

// Returns the new stream's index, or -1. Streams belong before the first upload to a context,
// because that upload creates buffers only for the streams known then, and lock returns null for a
// stream without a buffer.
int SimpleDynamicRenderable::addStream(int stride)
{
    if (streamCount >= MaxStreams || stride < 0) {
        log_scene.write(ERROR, "dynamic renderable: more than %n streams", MaxStreams);
        return -1;
    }
    streamStrides[streamCount] = stride;
    return streamCount++;
}

void SimpleDynamicRenderable::setMaterial(Material& material)
{
    // upload and removeFrom pass on to whichever material is held at the time, so it should be the
    // same one for both calls.
    m_material = &material;
}

// Maps one buffer of the current set for writing; word names the slot word that holds the buffer's
// name. Null means that there is nothing to write to, so callers must test for it. On success the
// buffer stays bound until the matching unlock.
void* SimpleDynamicRenderable::lock(GraphicsContext& context, u32 target, int word, s64 bytes)
{
    if (bufferSlots[currentSet] >= context.meshSurfaceSlots.count || currentSet < 0 || currentSet > 2)
        return nullptr;
    SimpleMeshSurfaceManagerNode& slot = context.meshSurfaceSlots[bufferSlots[currentSet]];
    const GLuint name = slot.words[word];
    // A name of 0 means that this context has no such buffer. The upper limit keeps the byte count
    // within a signed 32-bit value.
    if (!name || bytes <= 0 || bytes > 0x7FFFFFFF)
        return nullptr;
    gl.bindBuffer(target, name);
    // Counts raised since the first upload: the buffer grows to them
    // rather than being written past.
    const int sizeWord = word == IndexName ? IndexSize : word + (StreamSize - StreamName);
    // Buffers only grow; a smaller request keeps the old storage. The new size is recorded because
    // drawFits later compares the counts with this word.
    if (slot.words[sizeWord] < bytes) {
        gl.bufferData(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
        slot.words[sizeWord] = static_cast<u32>(bytes);
    }
    // Mapping is an OpenGL ES extension, so the function pointer may be null.
    return gl.mapBufferOES ? gl.mapBufferOES(target, GL_WRITE_ONLY_OES) : nullptr;
}

void* SimpleDynamicRenderable::lockVertexStream(GraphicsContext& context, int stream)
{
    if (stream < 0 || stream >= streamCount)
        return nullptr;
    // Widened before multiplying, so a large stride and vertex count reach lock's limit check
    // instead of wrapping in 32 bits.
    return lock(context, GL_ARRAY_BUFFER, StreamName + stream, s64(streamStrides[stream]) * vertexCount);
}

void SimpleDynamicRenderable::unlockVertexStream(GraphicsContext& context, int stream)
{
    if (stream < 0 || stream >= streamCount || bufferSlots[currentSet] >= context.meshSurfaceSlots.count)
        return;
    // Unmapping acts on the bound buffer, so it is bound again in case other code changed the
    // binding since the lock. currentSet must still be the one used for locking, or a different
    // buffer would be unmapped.
    gl.bindBuffer(GL_ARRAY_BUFFER, context.meshSurfaceSlots[bufferSlots[currentSet]].words[StreamName + stream]);
    if (gl.unmapBufferOES)
        gl.unmapBufferOES(GL_ARRAY_BUFFER);
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
}

void* SimpleDynamicRenderable::lockIndexStream(GraphicsContext& context)
{
    if (indexType != 1 && indexType != 2)
        return nullptr;
    // Type 1 has 2-byte indices and type 2 has 4-byte ones, so 100 indices take 200 or 400 bytes.
    // Type 0 means drawing without indices and has nothing to lock.
    return lock(context, GL_ELEMENT_ARRAY_BUFFER, IndexName, s64(indexCount) * indexType * 2);
}

void SimpleDynamicRenderable::unlockIndexStream(GraphicsContext& context)
{
    if (indexType == 0 || bufferSlots[currentSet] >= context.meshSurfaceSlots.count)
        return;
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, context.meshSurfaceSlots[bufferSlots[currentSet]].words[IndexName]);
    if (gl.unmapBufferOES)
        gl.unmapBufferOES(GL_ELEMENT_ARRAY_BUFFER);
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Counts one more use in this context and creates the buffers on the first. Later calls only raise
// the counts, and each needs its own removeFrom.
void SimpleDynamicRenderable::upload(GraphicsContext& context, bool freeAfter)
{
    // Done before anything else because the slots are indexed below without a range check.
    context.updateManagers();
    if (m_material)
        m_material->upload(context, freeAfter);
    currentSet = 0;
    // Read before the counts go up. The three counts move together, so the last slot can speak for
    // all of them.
    const bool first = context.meshSurfaceSlots[bufferSlots[2]].words[0] == 0;
    for (int slot : bufferSlots)
        ++context.meshSurfaceSlots[slot].words[0];
    if (!first)
        return;
    for (int slot : bufferSlots) {
        SimpleMeshSurfaceManagerNode& record = context.meshSurfaceSlots[slot];
        for (int s = 0; s < streamCount; ++s) {
            GLuint name = 0;
            gl.genBuffers(1, &name);
            gl.bindBuffer(GL_ARRAY_BUFFER, name);
            const s64 bytes = s64(streamStrides[s]) * vertexCount;
            // Only storage is reserved here; its contents are undefined until written through a
            // lock. With a vertex count of 0 the buffer still gets a name, so a later lock can
            // grow it.
            gl.bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
            record.words[StreamName + s] = name;
            record.words[StreamSize + s] = static_cast<u32>(bytes);
        }
        if (indexType != 0) {
            GLuint name = 0;
            gl.genBuffers(1, &name);
            gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
            const s64 bytes = s64(indexCount) * indexType * 2;
            gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
            record.words[IndexName] = name;
            record.words[IndexSize] = static_cast<u32>(bytes);
        }
    }
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void SimpleDynamicRenderable::removeFrom(GraphicsContext& context)
{
    if (m_material)
        m_material->removeFrom(context);
    // All three slots are tested before any count changes. A removal without a matching upload
    // thus leaves the counts alone instead of wrapping an unsigned 0.
    for (int slot : bufferSlots)
        if (slot >= context.meshSurfaceSlots.count || context.meshSurfaceSlots[slot].words[0] == 0)
            return;
    for (int slot : bufferSlots)
        --context.meshSurfaceSlots[slot].words[0];
    // Buffers are deleted only when the last use in this context is gone.
    if (context.meshSurfaceSlots[bufferSlots[2]].words[0] != 0)
        return;
    for (int slot : bufferSlots) {
        SimpleMeshSurfaceManagerNode& record = context.meshSurfaceSlots[slot];
        // Goes over every possible stream and deletes those with a name, whatever streamCount says
        // now. Clearing the words makes lock and drawFits treat the buffers as absent.
        for (int s = 0; s < MaxStreams; ++s)
            if (record.words[StreamName + s]) {
                gl.deleteBuffers(1, &record.words[StreamName + s]);
                record.words[StreamName + s] = 0;
                record.words[StreamSize + s] = 0;
            }
        if (record.words[IndexName]) {
            gl.deleteBuffers(1, &record.words[IndexName]);
            record.words[IndexName] = 0;
            record.words[IndexSize] = 0;
        }
    }
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Checks the current counts against the sizes recorded for one buffer set. A set that has not been
// locked since a count was raised may still be too small, even if another set has already grown.
bool SimpleDynamicRenderable::drawFits(const u32* words) const
{
    for (int s = 0; s < streamCount; ++s)
        if (!words[StreamName + s] || s64(words[StreamSize + s]) < s64(streamStrides[s]) * vertexCount)
            return false;
    if (indexType != 0 && (!words[IndexName] || s64(words[IndexSize]) < s64(indexCount) * indexType * 2))
        return false;
    for (int r = 0; r < rangeCount; ++r) {
        const Range& range = ranges[r];
        // Empty ranges are passed over before their other fields are tested, so those may hold
        // anything; render skips them too.
        if (range.count == 0)
            continue;
        if (range.first < 0 || range.count < 0 || range.primitive < 0 || range.primitive > 5)
            return false;
        // The end is formed in 64 bits so that a large first cannot overflow. Ranges count indices
        // when there is an index buffer and vertices otherwise: first 6 with count 6 needs at
        // least 12.
        const s64 end = s64(range.first) + range.count;
        if (end > (indexType != 0 ? indexCount : vertexCount))
            return false;
    }
    return true;
}

// Draws the ranges of one buffer set with the given pass. The checks come before any binding, so a
// refused draw leaves the GL state untouched.
void SimpleDynamicRenderable::render(Graphics& graphics, PassParameters_* pass, float const* matrices,
                                     unsigned flags) const
{
    if (rangeCount < 0 || rangeCount > MaxRanges) {
        // Logged once per object, as the same refusal would otherwise repeat with each draw.
        if (!m_refusalLogged)
            log_scene.write(ERROR, "dynamic renderable: %n ranges; at most %n are drawn", rangeCount, MaxRanges);
        m_refusalLogged = true;
        return;
    }
    bool any = false;
    for (int r = 0; r < rangeCount; ++r)
        any = any || ranges[r].count != 0;
    // Having nothing to draw is normal and is not logged.
    if (!any)
        return;
    GraphicsContext& context = *graphics.context;
    const int set = drawnSet();
    if (set < 0 || set > 2 || bufferSlots[set] >= context.meshSurfaceSlots.count)
        return;
    const u32* words = context.meshSurfaceSlots[bufferSlots[set]].words;
    // Counts the buffers of this set cannot hold would draw garbage or read
    // past them: the draw is refused.
    if (!drawFits(words)) {
        if (!m_refusalLogged)
            log_scene.write(ERROR, "dynamic renderable: the counts or ranges pass the buffers of the drawn set; "
                                   "not drawn");
        m_refusalLogged = true;
        return;
    }
    unsigned mask = 0;
    for (int s = 0; s < streamCount; ++s) {
        gl.bindBuffer(GL_ARRAY_BUFFER, words[StreamName + s]);
        for (int i = 0; i < elementCount; ++i) {
            const Element& e = vertexElements[i];
            // vertexAttribPointer records the buffer bound at that moment, so elements are handled
            // stream by stream, right after their buffer is bound.
            if (e.stream != s)
                continue;
            int location = -1;
            GLint size = 0;
            GLenum type = GL_FLOAT;
            GLboolean normalised = GL_FALSE;
            // The format follows from the usage, not from the element's type: three floats for a
            // position, two for a texture coordinate, and four bytes for a colour, scaled so that
            // 255 reads as 1.
            switch (e.usage) {
            case VertexElementUsage_Position:
                location = pass->attributes[PassParameters_::Attribute_Pos];
                size = 3;
                break;
            case VertexElementUsage_TexCoord:
                location = pass->attributes[PassParameters_::Attribute_Tex0 + e.usageIndex];
                size = 2;
                break;
            case VertexElementUsage_Color:
                location = pass->attributes[PassParameters_::Attribute_Color];
                size = 4;
                type = GL_UNSIGNED_BYTE;
                normalised = GL_TRUE;
                break;
            default:
                fatal("SimpleDynamicRenderable::render: an element usage other than position, texture "
                      "coordinate or colour");
            }
            // A negative location means that the pass has no such attribute, and the element is
            // left out of the mask.
            if (location < 0)
                continue;
            gl.vertexAttribPointer(location, size, type, normalised, streamStrides[s],
                                   reinterpret_cast<const void*>(static_cast<uintptr_t>(e.offset)));
            mask |= 1u << (location & 31);
        }
    }
    // Set once after all streams, so that the mask covers every attribute pointed at above.
    graphics.setVertexAttribArrayEnable(mask);
    if (indexType != 0)
        gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, words[IndexName]);
    if (m_material)
        m_material->setPass(graphics, pass, matrices, flags);
    for (int r = 0; r < rangeCount; ++r) {
        const Range& range = ranges[r];
        if (range.count == 0)
            continue;
        const GLenum mode = primitiveModes[range.primitive];
        if (indexType == 2)
            gl.drawElements(mode, range.count, GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(static_cast<uintptr_t>(range.first) * 4));
        else if (indexType == 1)
            gl.drawElements(mode, range.count, GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void*>(static_cast<uintptr_t>(range.first) * 2));
        else
            gl.drawArrays(mode, range.first, range.count);
    }
    gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    if (indexType != 0)
        gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void SimpleDynamicRenderable::removeSurface(int)
{
    fatal("SimpleDynamicRenderable::removeSurface: the renderable is its own single surface");
}

// Vertices are written straight into mapped GL buffers, so the object has no copy from which
// bounds or hits could be worked out. This call and the segment test below therefore end in fatal.
void SimpleDynamicRenderable::getBoundingSphere(Fp::Space const&, BoundingSphere_float&) const
{
    fatal("SimpleDynamicRenderable::getBoundingSphere: a dynamic renderable has no bounds");
}

float SimpleDynamicRenderable::intersectSegmentMin(Fp::Space const&, Point3_float const&, Vector3_float const&,
                                                   Fp::RenderableSurface const*&) const
{
    fatal("SimpleDynamicRenderable::intersectSegmentMin: a dynamic renderable cannot be picked");
}

namespace ForceLink::Fp {
// A const at namespace scope is private to its source by default; extern makes it visible to
// others. Code that refers to it makes the linker keep this object file when it sits in a static
// library.
extern const unsigned char simpleDynamicRenderable = 1;
} // namespace ForceLink::Fp

} // namespace Qe
