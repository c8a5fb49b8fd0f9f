// The walk-order arrays of a scene tree: one allocation, the edits that keep
// the order, and the refresh of plain entries.
#include "qe/SpaceTree.h"

#include "qe/Space.h"

#include "AffineLanes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Qe {
namespace Fp {

namespace {

// Bytes of one entry across the arrays, widest first so every array of the
// buffer stays aligned.
constexpr size_t EntryBytes = 2 * sizeof(Matrix_float) + sizeof(Space*) + 3 * sizeof(s32) + 1;

// Whether the tree's mark of an entry of this kind is all its marking.
inline bool markedHere(u8 kind)
{
    return kind != SpaceTree::KindUnknown && (kind & SpaceTree::MarkedHere);
}

// Whether the tree's refresh of an entry of this kind is all its refresh.
inline bool refreshedHere(u8 kind)
{
    return kind != SpaceTree::KindUnknown && (kind & SpaceTree::RefreshedHere);
}

// The matrix arrays start on a cache-line boundary, so no matrix spans
// more lines than it fills and the wide loads and stores below never split.
// The buffer is a plain allocation rounded up inside (an aligned allocation
// would bypass the allocator's cache of freed blocks, and the one-entry
// trees every new node makes and drops would then scatter the nodes).
constexpr uintptr_t MatrixAlignment = 64;
constexpr size_t AlignmentSlack = MatrixAlignment - __STDCPP_DEFAULT_NEW_ALIGNMENT__;

template <class T>
void moveEntries(T* array, s32 from, s32 to, s32 n)
{
    std::memmove(array + to, array + from, static_cast<size_t>(n) * sizeof(T));
}

// worlds[j] = locals[j] carried by worlds[parents[j]] for every j in
// [from, end), each parent before its children.
void carryRun(Matrix_float* worlds, const Matrix_float* locals, const s32* parents, s32 from, s32 end)
{
    for (s32 j = from; j < end; ++j)
        affineProduct(worlds[j], locals[j], worlds[parents[j]]);
}

#if defined(__x86_64__)
// The same products on processors with AVX, two rows an instruction: rows
// 0 and 1 in one register, 2 and 3 in another, the three axis terms of
// each added in affineProduct's order. Row 3 starts from the parent's
// translation, row 2 from -0, which leaves any sum as it is, so every value
// is affineProduct's bit for bit.
__attribute__((target("avx"))) void carryRunAvx(Matrix_float* worlds, const Matrix_float* locals, const s32* parents,
                                                 s32 from, s32 end)
{
    const __m256 keep = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
    const __m256 one = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0x3f800000));
    const __m256 minusZero = _mm256_set1_ps(-0.0f);
    for (s32 j = from; j < end; ++j) {
        const float* b = worlds[parents[j]].m;
        const float* a = locals[j].m;
        const __m256 x = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b));
        const __m256 y = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b + 4));
        const __m256 z = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b + 8));
        const __m256 t = _mm256_insertf128_ps(minusZero, _mm_loadu_ps(b + 12), 1);
        const __m256 a01 = _mm256_loadu_ps(a), a23 = _mm256_loadu_ps(a + 8);
        const __m256 r01 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_permute_ps(a01, 0x00), x),
                                                       _mm256_mul_ps(_mm256_permute_ps(a01, 0x55), y)),
                                         _mm256_mul_ps(_mm256_permute_ps(a01, 0xAA), z));
        const __m256 r23 =
            _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(t, _mm256_mul_ps(_mm256_permute_ps(a23, 0x00), x)),
                                        _mm256_mul_ps(_mm256_permute_ps(a23, 0x55), y)),
                          _mm256_mul_ps(_mm256_permute_ps(a23, 0xAA), z));
        float* out = worlds[j].m;
        _mm256_storeu_ps(out, _mm256_and_ps(r01, keep));
        _mm256_storeu_ps(out + 8, _mm256_or_ps(_mm256_and_ps(r23, keep), one));
    }
}
#endif

void carry(Matrix_float* worlds, const Matrix_float* locals, const s32* parents, s32 from, s32 end)
{
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) {
        carryRunAvx(worlds, locals, parents, from, end);
        return;
    }
#endif
    carryRun(worlds, locals, parents, from, end);
}

} // namespace

SpaceTree::SpaceTree(s32 entries)
{
    reserve(entries);
}

SpaceTree::SpaceTree(Space& root) : SpaceTree(1)
{
    count = 1;
    local[0] = Matrix_float::identity;
    world[0] = Matrix_float::identity;
    flags[0] = Space::AllDirty;
    parent[0] = -1;
    size[0] = 1;
    kind[0] = KindUnknown;
    othersMarking = 1;
    othersRefreshing = 1;
    nodes[0] = &root;
    place(0);
}

SpaceTree::~SpaceTree()
{
    delete[] storage;
}

void SpaceTree::reserve(s32 entries)
{
    if (entries <= capacity)
        return;
    const s32 n = entries > 2 * capacity ? entries : 2 * capacity;
    auto* bytes = new unsigned char[static_cast<size_t>(n) * EntryBytes + AlignmentSlack];
    unsigned char* at = bytes + (-reinterpret_cast<uintptr_t>(bytes) & (MatrixAlignment - 1));
    const auto carve = [&](auto*& array) {
        using T = std::remove_reference_t<decltype(*array)>;
        auto* fresh = reinterpret_cast<T*>(at);
        if (count > 0)
            std::memcpy(fresh, array, static_cast<size_t>(count) * sizeof(T));
        array = fresh;
        at += static_cast<size_t>(n) * sizeof(T);
    };
    carve(local);
    carve(world);
    carve(nodes);
    carve(flags);
    carve(parent);
    carve(size);
    carve(kind);
    delete[] storage;
    storage = bytes;
    capacity = n;
    for (s32 j = 0; j < count; ++j)
        place(j);
}

void SpaceTree::place(s32 index)
{
    Space& node = *nodes[index];
    node.tree_ = this;
    node.treeIndex_ = index;
    node.flags_ = flags + index;
    node.world_ = world + index;
}

void SpaceTree::shift(s32 from, s32 by)
{
    const s32 n = count - from;
    moveEntries(local, from, from + by, n);
    moveEntries(world, from, from + by, n);
    moveEntries(nodes, from, from + by, n);
    moveEntries(flags, from, from + by, n);
    moveEntries(parent, from, from + by, n);
    moveEntries(size, from, from + by, n);
    moveEntries(kind, from, from + by, n);
    for (s32 j = from + by; j < count + by; ++j) {
        if (parent[j] >= from)
            parent[j] += by;
        place(j);
    }
    count += by;
}

void SpaceTree::take(s32 to, const SpaceTree& source, s32 from, s32 parentIndex)
{
    local[to] = source.local[from];
    world[to] = source.world[from];
    nodes[to] = source.nodes[from];
    flags[to] = source.flags[from];
    parent[to] = parentIndex;
    size[to] = source.size[from];
    kind[to] = source.kind[from];
    place(to);
}

void SpaceTree::graft(s32 parentIndex, SpaceTree& subtree)
{
    const s32 k = subtree.count;
    const s32 at = parentIndex + size[parentIndex];
    reserve(count + k);
    shift(at, k);
    for (s32 j = 0; j < k; ++j)
        take(at + j, subtree, j, j == 0 ? parentIndex : subtree.parent[j] + at);
    for (s32 a = parentIndex; a >= 0; a = parent[a])
        size[a] += k;
    othersMarking += subtree.othersMarking;
    othersRefreshing += subtree.othersRefreshing;
    // Asked again of a node surely whole (one that read its own world
    // matrix while being made was asked as the class then being made).
    forgetKind(at);
    delete &subtree;
}

SpaceTree& SpaceTree::cut(s32 index)
{
    const s32 k = size[index];
    auto* out = new SpaceTree(k);
    out->count = k;
    for (s32 j = 0; j < k; ++j) {
        out->take(j, *this, index + j, j == 0 ? -1 : parent[index + j] - index);
        if (!markedHere(out->kind[j]))
            ++out->othersMarking;
        if (!refreshedHere(out->kind[j]))
            ++out->othersRefreshing;
    }
    othersMarking -= out->othersMarking;
    othersRefreshing -= out->othersRefreshing;
    for (s32 a = parent[index]; a >= 0; a = parent[a])
        size[a] -= k;
    shift(index + k, -k);
    return *out;
}

void SpaceTree::resolveKind(s32 index)
{
    kind[index] = nodes[index]->treeKind_();
    if (markedHere(kind[index]))
        --othersMarking;
    if (refreshedHere(kind[index]))
        --othersRefreshing;
}

void SpaceTree::forgetKind(s32 index)
{
    if (markedHere(kind[index]))
        ++othersMarking;
    if (refreshedHere(kind[index]))
        ++othersRefreshing;
    kind[index] = KindUnknown;
}

void SpaceTree::mark(s32 index, u32 mask)
{
    // The arrays are read into locals: a node's own setDirty_ cannot edit
    // the tree, and the loop then keeps them in registers.
    u32* const bits = flags;
    const s32* const sizes = size;
    const u8* const kinds = kind;
    bits[index] |= mask;
    const s32 end = index + sizes[index];
    if (othersMarking == 0) {
        // Every entry is marked here: the subtree's bits in one pass (an
        // entry that holds them already is left as it is).
        for (s32 j = index + 1; j < end; ++j)
            bits[j] |= mask;
        return;
    }
    // In walk order: an entry that holds the bits skips its subtree, one
    // that marks itself is left its subtree.
    for (s32 j = index + 1; j < end;) {
        if ((bits[j] & mask) == mask) {
            j += sizes[j];
        } else if ((kinds[j] != KindUnknown ? kinds[j] : kindOf(j)) & MarkedHere) {
            bits[j] |= mask;
            ++j;
        } else {
            nodes[j]->setDirty_(mask);
            j += sizes[j];
        }
    }
}

void SpaceTree::refresh(s32 index)
{
    constexpr u32 Stale = Space::WorldMatrixDirty;
    s32 top = index;
    while (parent[top] >= 0 && (flags[parent[top]] & Stale) && (kindOf(parent[top]) & RefreshedHere))
        top = parent[top];
    if (parent[top] >= 0 && (flags[parent[top]] & Stale))
        nodes[parent[top]]->getWorldMatrix();
    // Locals, so the pass keeps the arrays in registers; a node's own
    // refresh (below) reads the tree but never edits it.
    u32* const bits = flags;
    const s32* const parents = parent;
    const s32* const sizes = size;
    const Matrix_float* const locals = local;
    Matrix_float* const worlds = world;
    const u8* const kinds = kind;
    // A stale entry's descendants are all stale, and its parent comes
    // before it: each product finds the parent's matrix current.
    const s32 end = top + sizes[top];
    s32 j = top;
    if (parents[j] < 0 && (bits[j] & Stale) && (kindOf(j) & RefreshedHere)) {
        worlds[j] = locals[j];
        bits[j] &= ~(Stale | Space::ConstraintsDirty);
        ++j;
    }
    if (othersRefreshing == 0) {
        // Every entry is refreshed here, so from the highest stale entry
        // down every entry of the subtree is stale (a mark reaches the whole
        // subtree): the products in a row, as a flat array of nodes would be.
        carry(worlds, locals, parents, j, end);
        for (; j < end; ++j)
            bits[j] &= ~(Stale | Space::ConstraintsDirty);
        return;
    }
    while (j < end) {
        if (!(bits[j] & Stale)) {
            ++j;
        } else if ((kinds[j] != KindUnknown ? kinds[j] : kindOf(j)) & RefreshedHere) {
            affineProduct(worlds[j], locals[j], worlds[parents[j]]);
            // A node refreshed here has no constraints to apply: their bit
            // goes with the world matrix's, as the node's own refresh does.
            bits[j] &= ~(Stale | Space::ConstraintsDirty);
            ++j;
        } else {
            j += sizes[j];
        }
    }
}

} // namespace Fp
} // namespace Qe
