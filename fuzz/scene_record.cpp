// Records of a model file: the scene-node creators (plain, helper-shape,
// wire, light and camera nodes, each followed by its reference resolution),
// the component and material tables, and single constraint and component
// records. The first byte picks the reader, the rest is its record.
#include "FuzzTarget.h"

#include "qe/MaterialRepository.h"
#include "qe/ModelMeta.h"
#include "qe/Space.h"
#include "qe/Stream.h"
#include "qe/TransformableConstraint.h"
#include "qe/TypeInfo.h"

#include "../tests/qe/scene/SceneRecords.h"

#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const unsigned kNodeIds[] = {0x1001, 0x1004, 0x1005, 0x1006, 0x1007, 0x1008,
                             0x1009, 0x1020, 0x1101, 0x1102, 0x1201, 0x1202};
constexpr unsigned kNodeKinds = sizeof(kNodeIds) / sizeof(kNodeIds[0]);
enum : unsigned { kComponents = kNodeKinds, kMaterials, kConstraint, kComponent, kReaders };

// A model's tables as the creators find them: two plain transformables the
// records may refer to by index.
struct Model {
    Model() {
        for (int i = 0; i < 2; ++i)
            nodes.add(SceneTest::createNode(0x1001, SceneTest::Record().transformable(), meta));
    }
    ~Model() { Qe::materialRepository.cleanup(); }
    Qe::ModelMeta meta;
    SceneTest::Nodes nodes;
};

void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return;
    static const bool typesListed = (Qe::TypeInfo::update(), true);
    (void)typesListed;
    const unsigned reader = data[0] % kReaders;
    const size_t n = size - 1;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n + 1]);
    std::copy(data + 1, data + size, exact.get());
    Qe::MemoryInputStream stream(exact.get(), static_cast<int>(n));
    Model model;
    if (reader < kNodeKinds) {
        const Qe::Fp::SpaceInfo* info = Qe::Fp::Space::m_stypeInfo.findWithCreator(kNodeIds[reader]);
        if (!info)
            QeFuzz::fault("a scene node type without its creator");
        if (Qe::Fp::Space* node = model.nodes.add(info->creator().create(stream, model.meta)))
            node->resolveReferences(model.meta);
    } else if (reader == kComponents) {
        model.meta.load(stream);
    } else if (reader == kMaterials) {
        model.meta.load_(stream);
    } else if (reader == kConstraint) {
        bool malformed = false;
        std::unique_ptr<Qe::Fp::TransformableConstraint> c(
            Qe::Fp::TransformableConstraint::create(stream, model.meta, malformed));
        if (c && malformed)
            QeFuzz::fault("a constraint both made and malformed");
        if (c)
            c->resolveReferences(model.meta);
    } else {
        bool malformed = false;
        std::unique_ptr<Qe::Fp::ModelComponent> c(Qe::Fp::ModelComponent::create(stream, model.meta, malformed));
        if (c && malformed)
            QeFuzz::fault("a component both made and malformed");
        if (c)
            c->resolveReferences(model.meta);
    }
}

QeFuzz::Bytes picked(unsigned reader, const SceneTest::Record& record) {
    QeFuzz::Bytes out{static_cast<uint8_t>(reader)};
    out.insert(out.end(), record.bytes.begin(), record.bytes.end());
    return out;
}

unsigned nodeReader(unsigned id) {
    for (unsigned i = 0; i < kNodeKinds; ++i)
        if (kNodeIds[i] == id)
            return i;
    return 0;
}

void seeds(QeFuzz::Seeds& out) {
    using SceneTest::Record;
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    out.add("plain", picked(nodeReader(0x1001), Record().transformable("t")));
    out.add("look_at_constraint", picked(nodeReader(0x1001), Record().node().matrix(identity).u32(0xd001).u32(0).u32(1).u32(0)));
    out.add("sphere", picked(nodeReader(0x1004), Record().transformable("s").f32(1.5f)));
    out.add("helper_0x1005", picked(nodeReader(0x1005), Record().transformable("h").f32(1.0f)));
    out.add("cube", picked(nodeReader(0x1006), Record().transformable("u")));
    out.add("box", picked(nodeReader(0x1007), Record().transformable("b").f32(1).f32(2).f32(3)));
    out.add("capsule", picked(nodeReader(0x1008), Record().transformable("c").f32(4).f32(5)));
    out.add("rectangle", picked(nodeReader(0x1009), Record().transformable("r").f32(2).f32(4)));
    Record wire = Record().transformable("wire").u32(1).u32(3);
    for (int i = 0; i < 9; ++i)
        wire.f32(static_cast<float>(i));
    out.add("wire", picked(nodeReader(0x1020), wire.u8(1)));
    Record sun = Record().transformable("sun");
    for (int i = 0; i < 13; ++i)
        sun.f32(0.5f + static_cast<float>(i));
    out.add("directional_light", picked(nodeReader(0x1101), sun));
    out.add("ambient_light", picked(nodeReader(0x1102), Record().transformable("sky").u32(0xCAFE)));
    out.add("ortho_camera",
            picked(nodeReader(0x1201), Record().transformable("o").f32(-4).f32(4).f32(-3).f32(3).f32(1).f32(10)));
    out.add("perspective_camera",
            picked(nodeReader(0x1202), Record().transformable("p").f32(1).f32(1.5f).f32(1).f32(50)));
    out.add("component_table", picked(kComponents, Record().u32(2).u32(0xb0ff).u32(2).u32(3).text("abc").u32(0).u32(0)));
    out.add("material_table", picked(kMaterials, Record().u32(2).u32(0).u32(0)));
    out.add("constraint", picked(kConstraint, Record().u32(0xd001).u32(1).u32(0)));
    out.add("component", picked(kComponent, Record().u32(0xb0ff).u32(1).u32(2).text("ab")));
}

} // namespace

QE_FUZZ_TARGET(scene_record, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
