/*
 * Loads a table model and gathers collision data beside it, in heap entries keyed by node address.
 * Loading drops the old entries, lets the loader add one per accepted block, then fills in spheres
 * for helpers that have none. The model owns each entry until takeShape hands its shape over or
 * clearBlocks deletes it.
 */
#include "table/TableModel.h"

#include "qe/HelperShapes.h"
#include "qe/Log.h"
#include "qe/Stream.h"

namespace {
Qe::Log log_tableModel(Qe::log, "tableModel", Qe::INFO);
}

class TableModel::BlockLoader : public Qe::Fp::ModelAppLoader {
public:
    explicit BlockLoader(TableModel& model) : m_Model(model) {}

    void load(Qe::Fp::Space& node, int length, Qe::InputStream& stream) override {
        // After the first error later blocks are skipped, not parsed, so the stream stays in step
        // and the first error is the one reported.
        if (length <= 0 || m_Error != Physics::CollisionBlockError::None) {
            stream.skip(length > 0 ? length : 0);
            return;
        }
        Qe::DynamicArray<u8> bytes;
        bytes.resize(length);
        if (stream.read(bytes.items, length) != length) {
            m_Error = Physics::CollisionBlockError::Truncated;
            return;
        }
        auto* entry = new Entry{&node, {}};
        m_Error = Physics::readCollisionBlock(bytes.items, static_cast<size_t>(length), entry->block);
        if (m_Error != Physics::CollisionBlockError::None) {
            m_Node = node.name;
            delete entry;
            return;
        }
        m_Model.m_Blocks.add(entry);
    }

    Physics::CollisionBlockError m_Error = Physics::CollisionBlockError::None;
    Qe::IString m_Node;

private:
    TableModel& m_Model;
};

TableModel::~TableModel() { clearBlocks(); }

bool TableModel::loadableLoad(const Qe::PureString& path, Qe::InputStream& stream, Qe::LoadEvents* events) {
    clearBlocks();
    BlockLoader loader(*this);
    if (!loadWithHeader(path, stream, &loader, events)) {
        clearBlocks();
        return false;
    }
    // The loader callback returns nothing, so a refused block shows only in m_Error, even when the
    // model itself loaded.
    if (loader.m_Error != Physics::CollisionBlockError::None) {
        log_tableModel.write(Qe::ERROR, "table model %n: the collision block of node \"%n\" is refused: %n", path,
                             Qe::PureString(loader.m_Node), Qe::PureString(Physics::describe(loader.m_Error)));
        destroy();
        clearBlocks();
        return false;
    }
    // A sphere helper without a block of its own collides as that sphere.
    for (Qe::Fp::Space* s : spaces) {
        if (!s->typeInfo().isKindOf(Qe::Fp::Transformable_Sphere::m_stypeInfo) || find(*s)) continue;
        auto* sphere = static_cast<Qe::Fp::Transformable_Sphere*>(s);
        // The negated comparisons also reject a NaN radius, since NaN > 0 is false; 0 and negative
        // radii are skipped too, without failing the load.
        if (!(sphere->radius > 0.0f) || !(sphere->radius <= Physics::kMaxShapeCoordinate)) continue;
        auto* entry = new Entry{s, {}};
        entry->block.flags = Physics::kBlockSphere;
        entry->block.shape.setSphere(sphere->radius);
        m_Blocks.add(entry);
    }
    return true;
}

void TableModel::loadableDestroy() {
    destroy();
    clearBlocks();
}

// The pointer is good only until the node's shape is taken or the blocks are cleared.
const Physics::CollisionBlock* TableModel::collisionBlock(const Qe::Fp::Space& node) const {
    const Entry* e = find(node);
    return e ? &e->block : nullptr;
}

bool TableModel::takeShape(const Qe::Fp::Space& node, Physics::CollisionShape& shape, s32& material) {
    // Cleared first so that a miss leaves an empty shape; material keeps its old value then.
    shape.clear();
    for (int i = 0; i < m_Blocks.count; ++i)
        if (m_Blocks[i]->node == &node) {
            Entry* e = m_Blocks[i];
            // The shape must be moved out before the entry is deleted below.
            shape = static_cast<Physics::CollisionShape&&>(e->block.shape);
            material = e->block.material;
            m_Blocks.removeAt(i);
            delete e;
            return true;
        }
    return false;
}

void TableModel::clearBlocks() {
    for (Entry* e : m_Blocks) delete e;
    m_Blocks.removeAll();
}

// Compares addresses, not names, so nodes sharing a name stay distinct.
TableModel::Entry* TableModel::find(const Qe::Fp::Space& node) const {
    for (Entry* e : m_Blocks)
        if (e->node == &node) return e;
    return nullptr;
}
