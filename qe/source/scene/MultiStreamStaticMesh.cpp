// The static mesh: loading with its checks, byte-order conversion, upload
// into shared per-context buffers, drawing with the culling-node walk,
// bounds, picking and copies.
#include "qe/MultiStreamStaticMesh.h"

#include "qe/Camera.h"
#include "qe/EffectMaterial.h"
#include "qe/Fatal.h"
#include "qe/Frustum.h"
#include "qe/Geometry.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Material.h"
#include "qe/MaterialRepository.h"
#include "qe/SimpleMeshSurfaceRepository.h"
#include "qe/Space.h"
#include "qe/Stream.h"

#include "VertexFormats.h"

#include <cstring>

namespace Qe {

namespace {

const MultiStreamStaticMesh_creator staticMeshCreator;

// Logs the reason and returns false, so a failed check in the loaders can end in a single return
// statement.
bool failedMultiStreamStaticMesh(const char* what)
{
    log_scene.write(ERROR, "static mesh: %n", what);
    return false;
}

// Puts the four bytes in reverse order: 0x11223344 yields 0x11, 0x2200, 0x330000 and 0x44000000
// from the four terms, which combine to 0x44332211.
u32 byteSwap32(u32 v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Attribute location of an element in the pass parameters; `known` false
// for a usage the surface cannot draw (joint elements only when skinned).
int attributeLocation(const PassParameters_& pass, const VertexElement& e, bool skinned, bool& known)
{
    known = true;
    switch (e.usage) {
    case VertexElementUsage_Position: return pass.attributes[PassParameters_::Attribute_Pos];
    case VertexElementUsage_Normal: return pass.attributes[PassParameters_::Attribute_Normal];
    case VertexElementUsage_Color: return pass.attributes[PassParameters_::Attribute_Color];
    // usageIndex is added without a check, so this relies on loadSurface refusing texture sets
    // above 7.
    case VertexElementUsage_TexCoord: return pass.attributes[PassParameters_::Attribute_Tex0 + e.usageIndex];
    case VertexElementUsage_JointWeights:
        if (skinned)
            return pass.attributes[PassParameters_::Attribute_JointWeights];
        break;
    case VertexElementUsage_JointIndices:
        if (skinned)
            return pass.attributes[PassParameters_::Attribute_JointIndices];
        break;
    default: break;
    }
    // A caller has to test known as well as the location: a known usage can still give a negative
    // location when the pass has none, and bindForDraw skips both cases.
    known = false;
    return -1;
}

} // namespace

// ---- surface: loading -------------------------------------------------------------

MultiStreamStaticMeshSurface::~MultiStreamStaticMeshSurface()
{
    releaseGeometry();
}

// Gives up this surface's share of the geometry. cloneInto raises the count, and the surface that
// brings it to zero returns the repository slot and deletes the block. The pointer ends up null,
// so a second call does nothing.
void MultiStreamStaticMeshSurface::releaseGeometry()
{
    if (!geometry)
        return;
    if (--geometry->referenceCount == 0) {
        if (geometry->repositoryIndex >= 0)
            simpleMeshSurfaceRepository.release(geometry->repositoryIndex);
        delete geometry;
    }
    geometry = nullptr;
}

bool MultiStreamStaticMeshSurface::load(InputStream& stream, ModelMeta& meta)
{
    // The null pointer marks a static surface: loadSurface then reads culling nodes, refuses
    // legacy joint formats and counts joint elements as not drawable.
    return loadSurface(stream, meta, nullptr);
}

// Reads one surface in file order: header, stream declarations, nodes, index list, vertex data.
// Byte order is fixed after that and the ranges are checked last. A false return can leave the
// geometry partly filled until the destructor or the next load releases it, so a surface that
// failed must not be drawn.
bool MultiStreamStaticMeshSurface::loadSurface(InputStream& stream, ModelMeta& meta, u32* skeletonIndex)
{
    u32 reserved = 0;
    u8 reservedBytes[3];
    u32 materialIndex = 0;
    // The header takes 28 bytes: a word, the platform byte, three more bytes, four words and the
    // material index. The words share one variable because their values are not used.
    if (!stream.read_u32(reserved) || !stream.read_u8(platform) || stream.read(reservedBytes, 3) != 3 ||
        !stream.read_u32(reserved) || !stream.read_u32(reserved) || !stream.read_u32(reserved) ||
        !stream.read_u32(reserved) || !stream.read_u32(materialIndex))
        return failedMultiStreamStaticMesh("the data ends inside a surface header");
    if (platform > 10)
        return failedMultiStreamStaticMesh("a surface names an unknown platform");
    // The null test matters as much as the range, since drawing and addTo dereference the material
    // without testing it.
    if (materialIndex >= static_cast<u32>(meta.materials.count) || !meta.materials[materialIndex])
        return failedMultiStreamStaticMesh("a surface names a material outside the model's table or an empty entry");
    m_material = meta.materials[materialIndex];
    // Skinned surfaces name their skeleton next and keep no culling nodes.
    if (skeletonIndex && !stream.read_u32(*skeletonIndex))
        return failedMultiStreamStaticMesh("the data ends before a surface's skeleton index");

    releaseGeometry();
    geometry = new Geometry;
    // The slot index lives in the shared block and not in the surface, so clones use the same GL
    // buffers on a context.
    geometry->repositoryIndex = simpleMeshSurfaceRepository.add(this);
    Geometry& g = *geometry;

    u8 indexFormat = 0;
    u32 streamCount = 0;
    if (!stream.read_u8(indexFormat) || !stream.read_be_u32(streamCount))
        return failedMultiStreamStaticMesh("the data ends before the stream count");
    if (streamCount > 2)
        return failedMultiStreamStaticMesh("a surface declares more than two streams");
    // Surfaces are drawn by index ranges only.
    if (indexFormat != 1 && indexFormat != 2)
        return failedMultiStreamStaticMesh("a surface has no index list (index format neither 1 nor 2)");
    g.indexFormat = indexFormat;
    u32 dataSizes[2] = {};
    int undrawable = 0;
    for (u32 s = 0; s < streamCount; ++s) {
        Stream& st = g.streams[s];
        g.streamCount = static_cast<s32>(s + 1);
        streamEnabled[s] = 1;
        u32 stride = 0, elementCount = 0;
        if (!stream.read_be_u32(stride) || !stream.read_be_u32(elementCount))
            return failedMultiStreamStaticMesh("the data ends inside a stream declaration");
        // Checked before the resize, so a damaged count cannot request a huge array. An element
        // takes at least 5 bytes in the data (offset, usage, two legacy bytes), so 4 per element
        // refuses no valid declaration.
        if (stride > 0xFFFF || elementCount > 0xFFFF || !stream.mayHold_(s64(elementCount) * 4))
            return failedMultiStreamStaticMesh("a stream declaration is larger than the data left");
        st.stride = static_cast<s32>(stride);
        st.elements.resize(static_cast<int>(elementCount));
        for (u32 e = 0; e < elementCount; ++e) {
            VertexElement& el = st.elements[static_cast<int>(e)];
            u16 offset = 0;
            u8 usage = 0;
            if (!stream.read_be_u16(offset) || !stream.read_u8(usage))
                return failedMultiStreamStaticMesh("the data ends inside an element");
            el.offset = offset;
            // A usage of zero marks the short form: two bytes follow, and legacyVertexElement
            // turns the first into a usage and a type. Otherwise the usage is explicit, and an
            // index, a type and one unused word follow. Both forms fill el in the same way, so the
            // checks below serve both.
            if (usage != 0) {
                u8 usageIndex = 0;
                u32 type = 0;
                if (!stream.read_u8(usageIndex) || !stream.read_be_u32(type) || !stream.read_be_u32(reserved))
                    return failedMultiStreamStaticMesh("the data ends inside an element");
                el.usage = usage;
                el.usageIndex = usageIndex;
                el.type = static_cast<s32>(type);
            } else {
                u8 legacy = 0, usageIndex = 0;
                if (!stream.read_u8(legacy) || !stream.read_u8(usageIndex))
                    return failedMultiStreamStaticMesh("the data ends inside an element");
                // Joint data has no meaning in a static surface.
                if ((legacy > 6 && !skeletonIndex) || !legacyVertexElement(legacy, el.usage, el.type))
                    return failedMultiStreamStaticMesh("an element has a legacy format a static surface cannot hold");
                el.usageIndex = usageIndex;
            }
            if (el.usage == VertexElementUsage_TexCoord && el.usageIndex > 7)
                return failedMultiStreamStaticMesh("a texture-coordinate element names a set above 7");
            // This lets the byte swap and readPosition access an element without a test of their
            // own: a 12-byte Float3 at offset 24 needs a stride of at least 36.
            if (el.offset + vertexElementSize(static_cast<u32>(el.type)) > st.stride)
                return failedMultiStreamStaticMesh("an element reaches past its stream's stride");
            // An element the draw cannot feed to GL (a usage it does not
            // know, a type without a GL form) is left out of the draw, with
            // one warning here.
            GLint size = 0;
            GLenum glType = 0;
            GLboolean normalised = GL_FALSE;
            const bool joint =
                el.usage == VertexElementUsage_JointWeights || el.usage == VertexElementUsage_JointIndices;
            const bool drawnUsage = el.usage == VertexElementUsage_Position || el.usage == VertexElementUsage_Normal ||
                                    el.usage == VertexElementUsage_Color || el.usage == VertexElementUsage_TexCoord ||
                                    (joint && skeletonIndex);
            if (!drawnUsage || !glFormat(static_cast<u32>(el.type), size, glType, normalised))
                ++undrawable;
            // The picking, bounds and skinning read positions as floats or halves.
            if (el.usage == VertexElementUsage_Position && static_cast<u32>(el.type) != VertexElementType_Float3 &&
                static_cast<u32>(el.type) != VertexElementType_Half3)
                return failedMultiStreamStaticMesh("a position element is neither Float3 nor Half3");
        }
        // The CPU queries look for positions in stream 0 and nowhere else, and positionElement
        // calls fatal when it finds none, so the lack is reported here as a load error.
        if (s == 0) {
            bool position = false;
            for (const VertexElement& el : st.elements)
                position = position || el.usage == VertexElementUsage_Position;
            if (!position)
                return failedMultiStreamStaticMesh("stream 0 has no position element");
        }
        // The declaration carries just the size. The bytes come after the nodes and the index
        // list, so the sizes wait in dataSizes until then.
        if (!stream.read_be_u32(dataSizes[s]))
            return failedMultiStreamStaticMesh("the data ends before a stream's data size");
        if (dataSizes[s] > 0x7FFFFFFFu || !stream.mayHold_(dataSizes[s]))
            return failedMultiStreamStaticMesh("a stream's data size is larger than the data left");
    }

    if (undrawable > 0)
        log_scene.write(WARNING, "static mesh: %n vertex elements of a surface have a usage or type the draw "
                                 "cannot feed; they are left out",
                        undrawable);

    u32 nodeCount = 0;
    if (!skeletonIndex && !stream.read_be_u32(nodeCount))
        return failedMultiStreamStaticMesh("the data ends before the node count");
    // A node is 28 bytes: four floats for the sphere and three words. The product is taken in 64
    // bits because 0x0FFFFFFF times 28 exceeds the 32-bit range.
    if (nodeCount > 0x0FFFFFFFu || !stream.mayHold_(s64(nodeCount) * 28))
        return failedMultiStreamStaticMesh("the node count is larger than the data left");
    // The array gets its final size here because secondChild holds pointers into it; a later
    // resize could move the nodes and leave those pointers dangling.
    g.nodes.resize(static_cast<int>(nodeCount));
    DynamicArray<u32> secondChildren;
    secondChildren.resize_tight(static_cast<int>(nodeCount));
    for (int n = 0; n < g.nodes.count; ++n) {
        Node& node = g.nodes[n];
        u32 first = 0, count = 0;
        if (!stream.read_be_float(node.sphere.center.x) || !stream.read_be_float(node.sphere.center.y) ||
            !stream.read_be_float(node.sphere.center.z) || !stream.read_be_float(node.sphere.radius) ||
            !stream.read_be_u32(first) || !stream.read_be_u32(count) || !stream.read_be_u32(secondChildren[n]))
            return failedMultiStreamStaticMesh("the data ends inside a node");
        node.firstIndex = static_cast<s32>(first);
        node.indexCount = static_cast<s32>(count);
        // After this test both values are non-negative as s32, so the range check at the end needs
        // to look at the upper limit alone.
        if (first > 0x7FFFFFFFu || count > 0x7FFFFFFFu)
            return failedMultiStreamStaticMesh("a node's index range is out of bounds");
        // A link back (or to itself) would make the walk loop for ever.
        const u32 second = secondChildren[n];
        // Zero can mean "no second child" because node 0 is the root. In an array of 8, node 3 may
        // name 4 to 7. The first child is not stored: the walk takes the node right after its
        // parent.
        if (second != 0 && (second <= static_cast<u32>(n) || second >= nodeCount))
            return failedMultiStreamStaticMesh("a node's second child is not after it in the node array");
        node.secondChild = second ? &g.nodes[static_cast<int>(second)] : nullptr;
    }

    if (g.indexFormat != 0) {
        u32 indexCount = 0;
        const int width = g.indexFormat == 2 ? 4 : 2;
        // The cap keeps the byte size within an int: 0x1FFFFFFF indices of 4 bytes make
        // 0x7FFFFFFC.
        if (!stream.read_be_u32(indexCount) || indexCount > 0x1FFFFFFFu || !stream.mayHold_(s64(indexCount) * width))
            return failedMultiStreamStaticMesh("the index count is larger than the data left");
        g.indexCount = static_cast<s32>(indexCount);
        // Bytes the read fills: no element-by-element growth first.
        g.indexData.resize_tight(g.indexCount * width);
        if (stream.read(g.indexData.items, g.indexData.count) != g.indexData.count)
            return failedMultiStreamStaticMesh("the data ends inside the index list");
    }

    const bool convert = platform == 0 || !isLittleEndian(platform);
    // Holds the smallest vertex count over the streams, because one index fetches from each of
    // them: streams of 100 and 80 vertices accept indices below 80.
    s32 vertexCount = 0x7FFFFFFF;
    for (int s = 0; s < g.streamCount; ++s) {
        Stream& st = g.streams[s];
        st.data.resize_tight(static_cast<int>(dataSizes[s]));
        if (st.data.count > 0 && stream.read(st.data.items, st.data.count) != st.data.count)
            return failedMultiStreamStaticMesh("the data ends inside a stream's vertex data");
        // Bytes after the last whole vertex do not count: 100 bytes at stride 32 are 3 vertices. A
        // zero stride gives none and avoids the division.
        const s32 count = st.stride ? st.data.count / st.stride : 0;
        vertexCount = std::min(vertexCount, count);
        g.vertexCount = count;
        if (convert) {
            for (int v = 0; v + st.stride <= st.data.count && st.stride > 0; v += st.stride) {
                for (const VertexElement& el : st.elements) {
                    const u32 type = static_cast<u32>(el.type);
                    if (type != VertexElementType_Float2 && type != VertexElementType_Float3 &&
                        type != VertexElementType_Float4)
                        continue;
                    // The low two bits of the type serve as the index of the last component, so a
                    // value of 2 there swaps three words, at 0, 4 and 8 bytes from the element's
                    // start.
                    for (int c = 0; c <= static_cast<int>(type & 3); ++c) {
                        u8* p = st.data.items + v + el.offset + 4 * c;
                        u32 word;
                        // Copying through a local word is needed because stride and offset come
                        // from the data and need not be multiples of four.
                        std::memcpy(&word, p, 4);
                        word = byteSwap32(word);
                        std::memcpy(p, &word, 4);
                    }
                }
            }
        }
    }
    // Without streams the starting maximum would still stand and let indices through; zero makes
    // the check below refuse the first one.
    if (g.streamCount == 0)
        vertexCount = 0;

    // Indices must be in native order before the range check reads them: a 16-bit index 1 left
    // unswapped would read as 256.
    if (convert) {
        if (g.indexFormat == 2) {
            for (int i = 0; i < g.indexCount; ++i) {
                u32 v;
                std::memcpy(&v, g.indexData.items + 4 * i, 4);
                v = byteSwap32(v);
                std::memcpy(g.indexData.items + 4 * i, &v, 4);
            }
        } else if (g.indexFormat == 1) {
            for (int i = 0; i < g.indexCount; ++i)
                std::swap(g.indexData.items[2 * i], g.indexData.items[2 * i + 1]);
        }
    }

    // Every index and every node range must stay inside the data, or the
    // draw and the CPU queries would read past it.
    for (int i = 0; i < g.indexCount; ++i) {
        u32 v;
        if (g.indexFormat == 2) {
            std::memcpy(&v, g.indexData.items + 4 * i, 4);
        } else {
            u16 h;
            std::memcpy(&h, g.indexData.items + 2 * i, 2);
            v = h;
        }
        if (v >= static_cast<u32>(vertexCount))
            return failedMultiStreamStaticMesh("an index is past the vertex count");
    }
    // The 64-bit sum matters: a first index of 0x7FFFFFFF plus a count of 1 would overflow an s32.
    // An empty range that starts at indexCount is allowed.
    for (const Node& node : g.nodes)
        if (s64(node.firstIndex) + node.indexCount > g.indexCount)
            return failedMultiStreamStaticMesh("a node's index range is past the index count");
    return true;
}

// ---- surface: GPU -----------------------------------------------------------------

void MultiStreamStaticMeshSurface::upload(GraphicsContext& context, bool freeAfter)
{
    MeshSurface::upload(context, freeAfter);
    Geometry& g = *geometry;
    // The geometry's record on this context: word 0 counts uploads, words 1 and 2 name the vertex
    // buffers and word 12 the index buffer. The lookup has no range check, so the slot array must
    // reach repositoryIndex by now.
    SimpleMeshSurfaceManagerNode& slot = context.meshSurfaceSlots[g.repositoryIndex];
    // The first upload on a context makes the buffers; later ones, from clones too, just raise the
    // count. Two clones uploaded once each give a count of 2 and one set of buffers, and it takes
    // two calls of removeFrom to delete them.
    if (slot.words[0] == 0) {
        if (g.indexFormat == 0)
            fatal("MultiStreamStaticMeshSurface::upload: a surface without an index list");
        GLuint names[3] = {};
        gl.genBuffers(g.streamCount + 1, names);
        gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[0]);
        gl.bufferData(GL_ELEMENT_ARRAY_BUFFER, g.indexData.count, g.indexData.items, GL_STATIC_DRAW);
        slot.words[12] = names[0];
        for (int s = 0; s < g.streamCount; ++s) {
            gl.bindBuffer(GL_ARRAY_BUFFER, names[1 + s]);
            gl.bufferData(GL_ARRAY_BUFFER, g.streams[s].data.count, g.streams[s].data.items, GL_STATIC_DRAW);
            slot.words[1 + s] = names[1 + s];
        }
        gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl.bindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ++slot.words[0];
    if (freeAfter)
        freeFromMainMemory();
}

// Undoes one upload. When the slot array is too short or the count is already zero there is no
// upload to undo, so an extra call deletes no buffers.
void MultiStreamStaticMeshSurface::removeFrom(GraphicsContext& context)
{
    MeshSurface::removeFrom(context);
    Geometry& g = *geometry;
    if (g.repositoryIndex >= context.meshSurfaceSlots.count)
        return;
    SimpleMeshSurfaceManagerNode& slot = context.meshSurfaceSlots[g.repositoryIndex];
    if (slot.words[0] == 0)
        return;
    if (--slot.words[0] == 0 && slot.words[12] != 0) {
        GLuint names[3] = {slot.words[12], slot.words[1], slot.words[2]};
        // GL may hand deleted names out again, so a name left in the slot could later bind an
        // unrelated buffer.
        slot.words[12] = slot.words[1] = slot.words[2] = 0;
        gl.deleteBuffers(g.streamCount + 1, names);
    }
}

// Empties the arrays that clones share, so it affects them too. Afterwards updateAabb and
// getGeometry find no data, picking misses the surface, and a first upload to another context has
// no bytes to send. Counts, elements and nodes stay, because drawing still needs them.
void MultiStreamStaticMeshSurface::freeFromMainMemory()
{
    if (!geometry)
        return;
    for (int s = 0; s < geometry->streamCount; ++s)
        geometry->streams[s].data.resize(0);
    geometry->indexData.resize(0);
}

// first counts indices, while GL takes a byte offset into the bound element buffer: first 6
// becomes 24 with 32-bit indices and 12 with 16-bit ones. bindForDraw must have bound that buffer
// beforehand.
void MultiStreamStaticMeshSurface::drawRange(s32 first, s32 count) const
{
    const bool wide = geometry->indexFormat == 2;
    gl.drawElements(GL_TRIANGLES, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                    reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * (wide ? 4 : 2)));
}

// Prepares what a range draw needs: attribute pointers from the enabled streams, the set of
// enabled attributes, the index buffer and finally the material's pass state. The surface must be
// uploaded to this context first, since the buffer names are taken from its slot unchecked.
void MultiStreamStaticMeshSurface::bindForDraw(Graphics& graphics, PassParameters_* pass, float const* matrices,
                                               unsigned flags, bool skinned) const
{
    const Geometry& g = *geometry;
    const SimpleMeshSurfaceManagerNode& slot = graphics.context->meshSurfaceSlots[g.repositoryIndex];
    unsigned mask = 0;
    for (int s = 0; s < g.streamCount; ++s) {
        if (!streamEnabled[s])
            continue;
        const Stream& st = g.streams[s];
        // Must come before vertexAttribPointer, which records the buffer bound at that moment as
        // the attribute's source.
        gl.bindBuffer(GL_ARRAY_BUFFER, slot.words[1 + s]);
        for (const VertexElement& el : st.elements) {
            bool known = false;
            const int location = attributeLocation(*pass, el, skinned, known);
            // Elements the draw cannot feed were reported at load.
            if (!known || location < 0)
                continue;
            GLint size = 0;
            GLenum type = 0;
            GLboolean normalised = GL_FALSE;
            if (!glFormat(static_cast<u32>(el.type), size, type, normalised))
                continue;
            gl.vertexAttribPointer(location, size, type, normalised, st.stride,
                                   reinterpret_cast<const void*>(static_cast<uintptr_t>(el.offset)));
            mask |= 1u << (location % 32);
        }
    }
    graphics.setVertexAttribArrayEnable(mask);
    if (g.indexFormat != 0)
        gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot.words[12]);
    m_material->setPass(graphics, pass, matrices, flags);
}

void MultiStreamStaticMeshSurface::render(Graphics& graphics, PassParameters_* pass, float const* matrices,
                                          unsigned flags) const
{
    const Geometry& g = *geometry;
    if (!streamEnabled[0] && !streamEnabled[1])
        return;
    GraphicsContext& context = *graphics.context;
    bindForDraw(graphics, pass, matrices, flags, false);

    if (g.indexFormat == 0)
        fatal("MultiStreamStaticMeshSurface::render: a surface without an index list");
    // 32-bit indices need the device's GL_OES_element_index_uint.
    if (g.indexFormat == 2 && !context.hasElementIndexUint)
        return;
    // Bits 16 and 17 carry the visibility class that the mesh found for its whole sphere; the bits
    // below hold the pass number.
    const unsigned visibility = (flags >> 16) & 3;
    // A whole surface when the mesh is wholly inside, or when there is no
    // tree to walk (a partly visible surface without nodes included).
    if (visibility == 1 || g.nodes.count <= 1) {
        drawRange(0, g.indexCount);
        return;
    }
    // The second of the three matrices from calculateRenderMatrices, 16 floats in, is the
    // model-view. Node spheres are stored in mesh space and must be moved into view space, where
    // the frustum test works.
    Matrix_float modelView;
    std::memcpy(modelView.m, matrices + 16, sizeof modelView.m);
    const Fp::Frustum* frustum = graphics.frustum;
    s32 start = -1, end = -1;
    // Joins neighbouring ranges into one draw call. Nodes covering 0 to 30 and 30 to 42 grow the
    // pending range to 0 to 42; a node starting at 60 then draws those 42 indices and opens a new
    // range. The starting value -1 matches no node, so the first one opens a range without
    // drawing.
    const auto emit = [&](const Node& node) {
        if (end != node.firstIndex) {
            if (end > start)
                drawRange(start, end - start);
            start = end = node.firstIndex;
        }
        end += node.indexCount;
    };
    // Depth-first from node 1 and node 0's second child; an explicit stack
    // keeps deep trees off the call stack.
    const Node* stack[64];
    int top = 0;
    // The second child goes on the stack first, so node 1 is popped before it and nodes are met in
    // array order, which gives emit neighbours to join. Node 0's own sphere is not tested.
    if (g.nodes[0].secondChild)
        stack[top++] = g.nodes[0].secondChild;
    stack[top++] = &g.nodes[1];
    while (top > 0) {
        const Node* node = stack[--top];
        // 1 stands for wholly inside, so nodes are drawn whole when there is no frustum. 0 is
        // outside, and other values send the walk on to the children.
        int cls = 1;
        if (frustum) {
            BoundingSphere_float view;
            node->sphere.getTransformed(modelView, view);
            cls = frustum->boundSphere(view.center, view.radius);
        }
        if (cls == 0)
            continue;
        const int index = static_cast<int>(node - g.nodes.items);
        // A full stack draws the inner node whole: its range covers its subtree.
        if (cls == 1 || !node->secondChild || index + 1 >= g.nodes.count || top + 2 > 64) {
            emit(*node);
            continue;
        }
        // The node after this one, the implied first child, is pushed last and so visited next.
        // Two pushes are why the test above asks for two free places.
        stack[top++] = node->secondChild;
        stack[top++] = &g.nodes[index + 1];
    }
    // emit draws a range when a gap follows it, so the last one is still pending here. If no node
    // was visible, start and end are both -1.
    if (end > start)
        drawRange(start, end - start);
}

// ---- surface: CPU queries -----------------------------------------------------------

bool MultiStreamStaticMeshSurface::positionElement(int& offset, bool& half) const
{
    if (!geometry || geometry->streamCount == 0)
        return false;
    for (const VertexElement& el : geometry->streams[0].elements) {
        if (el.usage != VertexElementUsage_Position)
            continue;
        if (static_cast<u32>(el.type) == VertexElementType_Float3)
            half = false;
        else if (static_cast<u32>(el.type) == VertexElementType_Half3)
            half = true;
        else
            fatal("MultiStreamStaticMeshSurface: the position element is neither Float3 nor Half3");
        offset = el.offset;
        return true;
    }
    fatal("MultiStreamStaticMeshSurface: stream 0 has no position element");
}

namespace {
// Copies out of the raw bytes, since a position may sit at an address not aligned for float. A
// half position takes 6 bytes, a float one 12.
Point3_float readPosition(const u8* p, bool half)
{
    if (half) {
        u16 h[3];
        std::memcpy(h, p, 6);
        return {halfToFloat(h[0]), halfToFloat(h[1]), halfToFloat(h[2])};
    }
    float f[3];
    std::memcpy(f, p, 12);
    return {f[0], f[1], f[2]};
}
} // namespace

// Grows the box by the vertices of stream 0, whether an index refers to them or not, and leaves it
// unchanged when the data is empty or freed.
void MultiStreamStaticMeshSurface::updateAabb(Aabb_float& box) const
{
    if (!geometry || geometry->streamCount == 0 || geometry->streams[0].data.count == 0)
        return;
    int offset = 0;
    bool half = false;
    positionElement(offset, half);
    const Stream& st = geometry->streams[0];
    for (int v = 0; st.stride > 0 && v + st.stride <= st.data.count; v += st.stride)
        box.add(readPosition(st.data.items + v + offset, half));
}

// Appends positions in drawing order, so three in a row form a triangle and shared vertices are
// repeated. out is not cleared; intersectSegmentMin empties it between surfaces.
void MultiStreamStaticMeshSurface::getGeometry(DynamicArray<Point3_float>& out) const
{
    if (!geometry || geometry->vertexCount == 0 || geometry->streams[0].data.count == 0)
        return;
    int offset = 0;
    bool half = false;
    positionElement(offset, half);
    const Stream& st = geometry->streams[0];
    const auto vertex = [&](u32 i) { return readPosition(st.data.items + i * st.stride + offset, half); };
    const u32 vertices = static_cast<u32>(st.stride ? st.data.count / st.stride : 0);
    if (geometry->indexFormat == 0) {
        for (u32 i = 0; i < vertices; ++i)
            out.add(vertex(i));
        return;
    }
    if (geometry->indexData.count == 0)
        return;
    for (int i = 0; i < geometry->indexCount; ++i) {
        u32 v;
        if (geometry->indexFormat == 1) {
            u16 h;
            std::memcpy(&h, geometry->indexData.items + 2 * i, 2);
            v = h;
        } else {
            std::memcpy(&v, geometry->indexData.items + 4 * i, 4);
        }
        if (v < vertices)
            out.add(vertex(v));
    }
}

// Makes target share this surface's geometry block, and with it the GL slot, while the material is
// shared or copied. The target must be another surface: its geometry is released before the new
// share is taken, which could otherwise delete the very block being shared.
void MultiStreamStaticMeshSurface::cloneInto(bool copyMaterial, bool copyGeometry,
                                             MultiStreamStaticMeshSurface& target) const
{
    if (copyGeometry)
        fatal("MultiStreamStaticMeshSurface::cloneInto: geometry is always shared");
    if (copyMaterial) {
        Material* copy = m_material->clone();
        materialRepository.add(*copy, false);
        target.m_material = copy;
    } else {
        target.m_material = m_material;
    }
    target.releaseGeometry();
    target.geometry = geometry;
    ++geometry->referenceCount;
    target.streamEnabled[0] = streamEnabled[0];
    target.streamEnabled[1] = streamEnabled[1];
    target.platform = platform;
}

// ---- mesh ---------------------------------------------------------------------------

Fp::Mesh* MultiStreamStaticMesh_creator::create(InputStream& stream, ModelMeta& meta) const
{
    auto* mesh = new MultiStreamStaticMesh;
    if (!mesh->load(stream, meta)) {
        delete mesh;
        return nullptr;
    }
    return mesh;
}

MultiStreamStaticMesh::~MultiStreamStaticMesh()
{
    delete[] surfaces;
}

// Starts over with default surfaces and destroys the old ones, so it is no use for keeping some of
// them; removeSurface builds its own array.
void MultiStreamStaticMesh::resizeSurfaces(int count)
{
    delete[] surfaces;
    surfaces = count > 0 ? new MultiStreamStaticMeshSurface[count] : nullptr;
    surfaceCount = count;
}

bool MultiStreamStaticMesh::load(InputStream& stream, ModelMeta& meta)
{
    u32 count = 0;
    if (!stream.read_float(sphere.center.x) || !stream.read_float(sphere.center.y) ||
        !stream.read_float(sphere.center.z) || !stream.read_float(sphere.radius) || !stream.read_u32(count))
        return failedMultiStreamStaticMesh("the data ends inside the mesh header");
    // A loadable surface needs at least 41 bytes: the 28-byte header, the index format byte and
    // the stream, node and index counts. The estimate of 40 refuses impossible counts before the
    // array is allocated.
    if (count > 0x00FFFFFFu || !stream.mayHold_(s64(count) * 40))
        return failedMultiStreamStaticMesh("the surface count is larger than the data left");
    resizeSurfaces(static_cast<int>(count));
    for (int i = 0; i < surfaceCount; ++i)
        if (!surfaces[i].load(stream, meta))
            return false;
    return true;
}

// Rebuilds the array without one entry by sharing geometry and materials with new surfaces;
// deleting the old array then brings the reference counts back. index must name an existing
// surface: with 3 surfaces the new array holds 2, and an index that matches none would write a
// third. Pointers to the old surfaces become invalid.
void MultiStreamStaticMesh::removeSurface(int index)
{
    const int count = surfaceCount - 1;
    auto* next = count > 0 ? new MultiStreamStaticMeshSurface[count] : nullptr;
    for (int i = 0, j = 0; i < surfaceCount; ++i)
        if (i != index)
            surfaces[i].cloneInto(false, false, next[j++]);
    delete[] surfaces;
    surfaces = next;
    surfaceCount = count;
}

void MultiStreamStaticMesh::getBoundingSphere(Fp::Space const& space, BoundingSphere_float& out) const
{
    sphere.getTransformed(space.getWorldMatrix(), out);
}

int MultiStreamStaticMesh::bound(Fp::Space const& space, Fp::Camera const& camera)
{
    return camera.bound(space.getWorldMatrix(), sphere);
}

int MultiStreamStaticMesh::bound(Fp::Frustum const& frustum, Matrix_float const& modelView) const
{
    BoundingSphere_float view;
    sphere.getTransformed(modelView, view);
    return frustum.boundSphere(view.center, view.radius);
}

// Moves the segment into mesh space once instead of moving the triangles out. Start and vector go
// through the same inverse, so the fraction t along the segment is equal in both spaces and needs
// no conversion. hit is written when a triangle is struck and otherwise left as it was.
float MultiStreamStaticMesh::intersectSegmentMin(Fp::Space const& space, Point3_float const& start,
                                                 Vector3_float const& vector, Fp::RenderableSurface const*& hit) const
{
    Matrix_float inverse;
    space.getWorldMatrix().getInverse(inverse);
    const Point3_float localStart = inverse.transformPoint(start);
    const Vector3_float localVector = inverse.transformDirection(vector);
    float best = kNoIntersection;
    DynamicArray<Point3_float> points;
    for (int s = 0; s < surfaceCount; ++s) {
        points.resize(0);
        surfaces[s].getGeometry(points);
        float smallest = kNoIntersection;
        for (int i = 0; i + 2 < points.count; i += 3) {
            const float t = intersectSegmentVsTriangle(localStart, localVector, points[i], points[i + 1],
                                                       points[i + 2], 1e-6f);
            smallest = std::min(smallest, t);
        }
        // The strict comparison keeps the earlier surface when two are struck at the same t.
        if (smallest < best) {
            best = smallest;
            hit = &surfaces[s];
        }
    }
    return best;
}

// All bits set asks for private copies of the materials. Other values share the material and then
// replace it by the entry at the same index in the target's table, so entry 3 of from becomes
// entry 3 of to. Where that entry is absent, the source's material stays shared.
Fp::Mesh* MultiStreamStaticMesh::clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const
{
    auto* copy = new MultiStreamStaticMesh;
    copy->sphere = sphere;
    copy->resizeSurfaces(surfaceCount);
    for (int i = 0; i < surfaceCount; ++i) {
        if (flags == 0xFFFFFFFFu) {
            surfaces[i].cloneInto(true, false, copy->surfaces[i]);
        } else {
            surfaces[i].cloneInto(false, false, copy->surfaces[i]);
            const int index = from.index(*surfaces[i].material());
            if (index < to.materials.count && to.materials[index])
                copy->surfaces[i].setMaterial(*to.materials[index]);
        }
    }
    return copy;
}

Fp::Mesh* MultiStreamStaticMesh::clone(bool copyMaterials, bool copyGeometry) const
{
    auto* copy = new MultiStreamStaticMesh;
    copy->sphere = sphere;
    copy->resizeSurfaces(surfaceCount);
    for (int i = 0; i < surfaceCount; ++i)
        surfaces[i].cloneInto(copyMaterials, copyGeometry, copy->surfaces[i]);
    return copy;
}

// Fills 48 floats: model at 0, model-view at 16 and the product with the projection at 32, the
// layout that surface rendering and the mesh particles rely on. Null means outside the frustum,
// with matrices untouched. Without a frustum the visibility is 1, which makes the surfaces draw
// whole.
float* MultiStreamStaticMesh::calculateRenderMatrices(unsigned& visibility, float* matrices, Graphics& graphics,
                                                      Matrix_float const& model, unsigned) const
{
    Matrix_float modelView, mvp;
    multiply(&modelView, &graphics.view, &model);
    multiply(&mvp, &graphics.projection, &modelView);
    visibility = graphics.frustum ? static_cast<unsigned>(bound(*graphics.frustum, modelView)) : 1u;
    if (visibility == 0)
        return nullptr;
    std::memcpy(matrices, model.m, 64);
    std::memcpy(matrices + 16, modelView.m, 64);
    std::memcpy(matrices + 32, mvp.m, 64);
    return matrices;
}

void MultiStreamStaticMesh::render(Graphics& graphics, Matrix_float const& model, RenderFlags const& flags) const
{
    float matrices[48];
    unsigned visibility = 0;
    if (!calculateRenderMatrices(visibility, matrices, graphics, model, 0))
        return;
    GraphicsContext& context = *graphics.context;
    for (int i = 0; i < surfaceCount; ++i) {
        const Material* material = surfaces[i].material();
        const int f = static_cast<int>(flags.materialFlags);
        const int n = material->begin(context, f);
        for (int p = 0; p < n; ++p) {
            PassParameters_* pass = material->beginPass(context, f + p);
            // Packs the visibility above the pass number: visibility 2 with pass 5 is 0x20005. The
            // pass number has to stay below 0x10000, or it would spill into the visibility bits.
            surfaces[i].render(graphics, pass, matrices, (visibility << 16) | static_cast<unsigned>(f + p));
            material->endPass(context, f + p);
        }
        material->end(context, f + n);
    }
}

void MultiStreamStaticMesh::calculateAabb(Aabb_float& box) const
{
    box = Aabb_float::empty();
    for (int i = 0; i < surfaceCount; ++i)
        surfaces[i].updateAabb(box);
}

void MultiStreamStaticMesh::addTo(ModelMeta& meta) const
{
    for (int i = 0; i < surfaceCount; ++i) {
        meta.addRenderableSurface(surfaces[i]);
        surfaces[i].material()->addTo(meta);
    }
}

void MultiStreamStaticMesh::addTo(Fp::Space& space, Fp::Scene& scene)
{
    // removeFrom tests the same condition, so the surface count must not reach zero while the mesh
    // is in a scene.
    if (surfaceCount > 0)
        Fp::Mesh::addTo(space, scene);
}

void MultiStreamStaticMesh::removeFrom(Fp::Space& space, Fp::Scene& scene)
{
    if (surfaceCount > 0)
        Fp::Mesh::removeFrom(space, scene);
}

// Compares by identity: clones that share geometry and material are equal, while two meshes loaded
// separately from the same data are not. The type is compared first because the static_cast
// depends on it.
bool MultiStreamStaticMesh::equals(const Fp::Mesh& other) const
{
    if (&other.typeInfo() != &typeInfo())
        return false;
    const auto& o = static_cast<const MultiStreamStaticMesh&>(other);
    if (o.surfaceCount != surfaceCount || std::memcmp(&o.sphere, &sphere, sizeof sphere) != 0)
        return false;
    for (int i = 0; i < surfaceCount; ++i)
        if (o.surfaces[i].geometry != surfaces[i].geometry || o.surfaces[i].material() != surfaces[i].material())
            return false;
    return true;
}

template <>
const Fp::MeshDerivedInfo TypeInfoableDerived<MultiStreamStaticMesh, Fp::MeshDerivedInfo, Fp::Mesh>::m_stypeInfo{
    MultiStreamStaticMesh::TypeId, "MultiStreamStaticMesh", const_cast<Fp::MeshInfo&>(Fp::Mesh::m_stypeInfo),
    staticMeshCreator};

namespace ForceLink::Fp {
// extern is needed because a const at namespace scope would otherwise have internal linkage. A
// reference to this symbol from elsewhere makes the linker take this object file out of a static
// library, and the type info comes with it.
extern const unsigned char multiStreamStaticMesh = 1;
} // namespace ForceLink::Fp

} // namespace Qe
