#pragma once
// The table's 3D model with its collision data. Every node may carry a
// collision block in its application block; the loader reads each one into
// a side table keyed by the node. A sphere helper node without a block
// collides as a sphere of its radius. The runtime binds no shape by itself:
// a shape reaches the physics only when the logic binds its node through
// `Table::add`, which takes the shape away from the model, so no shape is
// ever claimed twice.
//
// Table models come in downloaded packages: a block the reader refuses makes
// the whole load fail, with the reason logged.
#include "physics/CollisionBlock.h"
#include "qe/Model.h"

class TableModel : public Qe::Fp::Model {
public:
    TableModel() = default;
    ~TableModel() override;

    // Loads the model with the collision-block reader.
    bool loadableLoad(const Qe::PureString& path, Qe::InputStream& stream, Qe::LoadEvents* events) override;
    using Qe::Fp::Model::loadableLoad;
    void loadableDestroy() override;

    // The node's block; null when it has none (or it was taken).
    const Physics::CollisionBlock* collisionBlock(const Qe::Fp::Space& node) const;
    // Hands the node's shape and material slot over; afterwards the node has
    // none. False, with `shape` left empty, when the node has no shape.
    bool takeShape(const Qe::Fp::Space& node, Physics::CollisionShape& shape, s32& material);
    int blockCount() const { return m_Blocks.count; }

private:
    class BlockLoader;
    struct Entry {
        const Qe::Fp::Space* node;
        Physics::CollisionBlock block;
    };

    void clearBlocks();
    Entry* find(const Qe::Fp::Space& node) const;

    Qe::DynamicArray<Entry*> m_Blocks;
};
