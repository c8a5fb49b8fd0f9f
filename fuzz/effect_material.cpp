// Material records of a model: the effect, shader and converted-effect
// material creators (the first byte picks one, the rest is its record),
// each followed by reference resolution against a model holding two
// programs and a state block, then texture resolution, upload and its
// passes on the recording GL table; and the shader-program table of a
// model. The first byte also picks whether GL refuses the material's
// shaders at compile or at link, as a driver refuses a source it cannot
// build.
#include "FuzzTarget.h"
#include "support/RecordingDraw.h"
#include "support/SeedHelpers.h"

#include "../tests/qe/graphics/EffectMaterialRecords.h"
#include "qe/BitmapRepository.h"
#include "qe/Material.h"
#include "qe/MaterialRepository.h"
#include "qe/MaxDxEffectMaterial.h"
#include "qe/ModelMeta.h"
#include "qe/ShaderMaterial.h"
#include "qe/ShaderParameter.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"

#include "qcontent/TableLayout.h"
#include "qemodel/QemWriter.h"

#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const u32 kMaterialIds[] = {Qe::EffectMaterial::TypeId, Qe::Fp::ShaderMaterial::TypeId, Qe::MaxDxEffectMaterial::TypeId};
enum : unsigned { kPrograms = 3, kReaders };
enum : unsigned { kBuilds, kCompileFails, kLinkFails, kOutcomes };

void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return;
    static const bool ready = (Qe::TypeInfo::update(), Qe::bitmapRepository.initialize(), true);
    (void)ready;
    const unsigned reader = data[0] % kReaders;
    const unsigned outcome = data[0] / kReaders % kOutcomes;
    const size_t n = size - 1;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n + 1]);
    std::copy(data + 1, data + size, exact.get());
    Qe::MemoryInputStream stream(exact.get(), static_cast<int>(n));
    if (reader == kPrograms) {
        Qe::ModelComponentCollection_ShaderProgram programs;
        programs.load(stream);
        return;
    }
    {
        Qe::ModelMeta meta;
        EffectMaterialTest::addProgram(meta, "vertex");
        EffectMaterialTest::addProgram(meta, "frag");
        EffectMaterialTest::addBlock(meta, std::string("\x04\0\0\0\x01\0\0\0", 8));
        const Qe::MaterialInfo* info = Qe::Material::m_stypeInfo.findWithCreator(kMaterialIds[reader]);
        Qe::SharedPointer<Qe::Material> m(info ? info->creator().create(stream, meta) : nullptr);
        if (m) {
            m->resolveReferences(meta);
            m->resolveBitmapReferences();
            if (!m->readFailed)
                QeFuzz::drawMaterial(*m, outcome == kCompileFails, outcome == kLinkFails);
        }
    }
    Qe::materialRepository.shutdown();
}

QeFuzz::Bytes tagged(uint8_t reader, const EffectMaterialTest::Bytes& record) {
    QeFuzz::Bytes out{reader};
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

void seeds(QeFuzz::Seeds& out) {
    using namespace EffectMaterialTest;
    MaterialRecord plain;
    MaterialRecord rich;
    TechniqueRecord second;
    second.name = "T2";
    second.passes.push_back(PassRecord{"P1", 1, 0, 0});
    rich.techniques.push_back(second);
    rich.parameters = {{"alpha", 1, true, {bits(0.5f)}},
                       {"tint", 2, true, {bits(1), bits(0), bits(0), bits(1)}},
                       {"light", 12, false, {}, "", 1},
                       {"qeSpecularTableSampler", 8, false},
                       {"diffuse", 8, true, {}, "d.qet"}};
    for (uint8_t reader = 0; reader < kPrograms; ++reader) {
        out.add("plain" + std::to_string(reader), tagged(reader, plain.bytes()));
        out.add("rich" + std::to_string(reader), tagged(reader, rich.bytes()));
    }
    // Reader 0, the effect material, with its shaders refused.
    out.add("compile-fails", tagged(static_cast<uint8_t>(int(kCompileFails) * int(kReaders)), plain.bytes()));
    out.add("link-fails", tagged(static_cast<uint8_t>(int(kLinkFails) * int(kReaders)), plain.bytes()));
    QeModel::Component programs = QeModel::QemWriter::shaderPrograms({"vertex", "frag"});
    out.add("programs", tagged(kPrograms, programs.payload));
    // The demo table's look: every material record its layout makes (lit,
    // textured, chrome, plastic, the lamps', the display faces').
    const std::string layoutText = QeFuzz::dataFile("tables/demo/layout.cfg");
    QContent::TableLayout layout;
    QContent::Diagnostics diagnostics;
    QContent::GeneratedTable table;
    std::string error;
    if (layoutText.empty() || !QContent::readLayout("layout.cfg", layoutText, layout, diagnostics) ||
        !QContent::generateTable(layout, table, error, std::string(QE_FUZZ_DATA_DIR) + "/shaders"))
        return;
    for (size_t i = 0; i < table.model.materials.size(); ++i)
        out.add("demo_material_" + std::to_string(i), tagged(0, table.model.materials[i].payload));
}

} // namespace

QE_FUZZ_TARGET(effect_material, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
