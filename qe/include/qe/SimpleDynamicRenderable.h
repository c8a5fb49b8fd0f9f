#pragma once
// A scene node that draws geometry the application writes at run time,
// frame after frame (the GUI's text). The application declares a vertex
// layout and counts once, then each frame moves to the next of three buffer
// sets per graphics context, maps its buffers, writes and unmaps them; the
// scene draws it like any renderable. Three sets let the GPU still read
// earlier frames while the next one is written.
//
// Limits are checked: at most 16 elements, 2 streams and 2 ranges; counts
// raised after the first upload re-create that set's buffers at the new size
// when they are next locked, and a draw the buffers cannot hold is refused
// with a log, so nothing is written or read past a buffer. A lock returns
// null when the driver refuses the mapping: the caller then skips the write.
#include "qe/Mesh.h"
#include "qe/Renderable.h"
#include "qe/Space.h"

namespace Qe {

class SimpleDynamicRenderable : public Fp::Transformable, public Fp::Renderable, public Fp::RenderableSurface {
public:
    static constexpr int MaxElements = 16;
    static constexpr int MaxStreams = 2;
    static constexpr int MaxRanges = 2;

    struct Element {
        u32 type = 0;
        u32 offset = 0;
        u8 stream = 0;
        u8 one = 1;  // always 1
        u8 usage = 0;
        u8 usageIndex = 0;
    };
    // Primitive 0 points, 1 lines, 2 line strip, 3 triangles, 4 triangle
    // fan, 5 triangle strip; `first` counts indices when indexed.
    struct Range {
        s32 primitive = 3;
        s32 first = 0;
        s32 count = 0;
    };

    // An empty transformable that is its own renderable and surface; takes
    // three entries of the surface-buffer repository.
    SimpleDynamicRenderable();
    ~SimpleDynamicRenderable() override;

    // Appends an element to stream 0 after the furthest-reaching one; its
    // offset, or -1 (logged) past 16 elements or for a texture set above 7.
    int addVertexElement(VertexElementType type, VertexElementUsage usage, int usageIndex);
    // A stream of that vertex size; its index, or -1 (logged) past 2.
    int addStream(int stride);
    // Byte size of an element type as the layout counts it.
    static int elementSize(u32 type);

    // Map the current set's buffer of a stream (or its index buffer) for
    // writing, sized for the counts now in force; null when the mapping
    // fails or the context has no such buffer.
    void* lockVertexStream(GraphicsContext& context, int stream);
    void unlockVertexStream(GraphicsContext& context, int stream);
    void* lockIndexStream(GraphicsContext& context);
    void unlockIndexStream(GraphicsContext& context);

    // The first upload on a context creates the buffers of all three sets;
    // every upload resets `currentSet`.
    void upload(GraphicsContext& context, bool freeAfter) override;
    // The last removal deletes them.
    void removeFrom(GraphicsContext& context) override;
    using Fp::Space::removeFrom;
    using Fp::Renderable::removeFrom;
    void freeFromMainMemory() override {}
    void render(Graphics& graphics, PassParameters_* pass, float const* matrices, unsigned flags) const override;

    Material* material() const override { return m_material.get(); }
    void setMaterial(Material& material) override;

    int nSurfaces() const override { return 1; }
    const Fp::RenderableSurface* surface(int) const override { return this; }
    Fp::RenderableSurface* surface(int) override { return this; }
    void removeSurface(int) override;
    void getBoundingSphere(Fp::Space const& space, BoundingSphere_float& out) const override;
    // Never culled.
    int bound(Fp::Space const&, Fp::Camera const&) override { return 1; }
    int bound(Fp::Frustum const&, Matrix_float const&) const override { return 1; }
    float intersectSegmentMin(Fp::Space const& space, Point3_float const& start, Vector3_float const& vector,
                              Fp::RenderableSurface const*& hit) const override;

    int bufferSlots[3] = {-1, -1, -1};
    int currentSet = 0;
    Element vertexElements[MaxElements];
    int elementCount = 0;
    int vertexCount = 0;
    int indexType = 0;  // 0 none, 1 16-bit, 2 32-bit
    int indexCount = 0;
    int streamStrides[MaxStreams] = {};
    int streamCount = 0;
    Range ranges[MaxRanges];
    int rangeCount = 0;
    bool drawPrevious = false;

private:
    // The set written and drawn.
    int drawnSet() const { return drawPrevious ? (currentSet + 2) % 3 : currentSet; }
    // Binds the buffer at `word` of the current set and grows it to `bytes`.
    void* lock(GraphicsContext& context, u32 target, int word, s64 bytes);
    bool drawFits(const u32* words) const;

    SharedPointer<Material> m_material;
    mutable bool m_refusalLogged = false;
};

} // namespace Qe
