#pragma once
// The hot transform data of one scene tree: local and world matrices, stale
// bits, parent and subtree size, one entry a node, in walk order (a node,
// then the subtrees of its children in child order). A subtree is one run
// of entries [index, index + size), so marking and refreshing stream through
// a few dense arrays instead of visiting 300-byte nodes, and a node's parent
// always comes before it.
//
// Every node belongs to exactly one tree: a node without a parent is the
// root of a tree of its own. `graft` moves a whole tree in under an entry
// as its last subtree, `cut` moves a subtree out into a new tree; both keep
// the walk order and tell each moved node its new place. Matrices move with
// those edits: a reference to one holds until the next edit of its tree.
//
// The tree marks and refreshes the entries of plain nodes itself (see
// `kind`); for the others it calls the node's own `setDirty_` and
// `calculateWorldMatrix_`, as a walk of the nodes would.
//
// Sizes: 64 + 64 bytes of matrices (each array on a 64-byte boundary), 4 of
// stale bits, 4 of parent, 4 of subtree size, 1 of kind, and the 8-byte node
// pointer read by the edits and for nodes that are not plain.
#include "qe/Matrix.h"
#include "qe/Types.h"

namespace Qe {
namespace Fp {

class Space;

class SpaceTree {
public:
    // A tree of one entry: `root` with identity matrices, every bit stale.
    explicit SpaceTree(Space& root);

    // Bits of `kind`, as the node's `treeKind_()` answers.
    static constexpr u8 MarkedHere = 0x1;     // setDirty_ is Space's own
    static constexpr u8 RefreshedHere = 0x2;  // the world matrix is the local carried by the parent's
    static constexpr u8 KindUnknown = 0xFF;   // not asked yet
    ~SpaceTree();
    SpaceTree(const SpaceTree&) = delete;
    SpaceTree& operator=(const SpaceTree&) = delete;

    // Moves every entry of `subtree` (a root's tree) in as the last subtree
    // of entry `parentIndex`, and deletes `subtree`.
    void graft(s32 parentIndex, SpaceTree& subtree);
    // Moves the subtree of entry `index` (not the root) out into a new tree.
    SpaceTree& cut(s32 index);
    // Sets the bits of `mask` in entry `index` and in every entry below it
    // that lacks some of them (setDirty_'s walk).
    void mark(s32 index, u32 mask);
    // Brings the world matrix of stale entry `index` (refreshed here) up to
    // date: from its highest stale ancestor refreshed here, every stale
    // entry of that subtree in one pass, except the subtrees of entries that
    // refresh themselves, which stay stale for their readers.
    void refresh(s32 index);
    // The entry's kind, asking its node the first time.
    u8 kindOf(s32 index)
    {
        if (kind[index] == KindUnknown)
            resolveKind(index);
        return kind[index];
    }
    // The node of entry `index` is to be asked its kind again.
    void forgetKind(s32 index);

    s32 count = 0;
    s32 capacity = 0;
    Matrix_float* local = nullptr;
    Matrix_float* world = nullptr;
    u32* flags = nullptr;
    s32* parent = nullptr;  // the parent's entry; -1 for the root
    s32* size = nullptr;    // entries of the node's subtree, its own included
    u8* kind = nullptr;
    Space** nodes = nullptr;
    // Entries not known to be marked here (not asked yet, or marking
    // themselves): with none, marking a subtree is one pass setting bits.
    s32 othersMarking = 0;
    // Entries not known to be refreshed here: with none, a refresh is one
    // straight pass of products.
    s32 othersRefreshing = 0;

private:
    explicit SpaceTree(s32 entries);
    void reserve(s32 entries);
    // Entries [from, count) move by `by`, the indices of parents at or
    // after `from` with them; the count follows.
    void shift(s32 from, s32 by);
    // Copies entry `from` of `source` to entry `to` and tells its node.
    void take(s32 to, const SpaceTree& source, s32 from, s32 parentIndex);
    // Tells the node of entry `index` where its entry is.
    void place(s32 index);
    void resolveKind(s32 index);

    unsigned char* storage = nullptr;
};

} // namespace Fp
} // namespace Qe
