#pragma once
// Model files for the scene tests: a material class of the tests' own that
// records the renderers' calls, its record for QemWriter, and loading a
// written model from memory.
#include "qe/Material.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/EffectMaterial.h"
#include "qe/Stream.h"
#include "qemodel/QemWriter.h"

#include <string>
#include <vector>

namespace ModelTest {

// What the recording material saw, in order: "begin 16", "pass 16",
// "render 16 0x10010", "endPass 16", "end 17".
extern std::vector<std::string> calls;

// Type id 0x50F0: the base material payload, then u32 pass count.
class ScriptedMaterial
    : public Qe::TypeInfoableDerived<ScriptedMaterial, Qe::MaterialDerivedInfo, Qe::Material> {
    using Base = Qe::TypeInfoableDerived<ScriptedMaterial, Qe::MaterialDerivedInfo, Qe::Material>;

public:
    static constexpr u32 TypeId = 0x50F0;

    ScriptedMaterial() = default;
    ScriptedMaterial(Qe::InputStream& stream, Qe::ModelMeta& meta);

    void upload(Qe::GraphicsContext&, bool) override { ++uploads; }
    void removeFrom(Qe::GraphicsContext&) override { --uploads; }
    Qe::Material* clone() const override;
    u32 sceneRenderPriority() const override { return static_cast<u32>(renderPriority); }
    int nPasses(Qe::GraphicsContext&) const override { return passes; }
    int begin(Qe::GraphicsContext&, int flags) const override;
    Qe::PassParameters_* beginPass(Qe::GraphicsContext&, int pass) const override;
    void setPass(Qe::Graphics&, Qe::PassParameters_*, float const*, unsigned int flags) const override;
    void endPass(Qe::GraphicsContext&, int pass) const override;
    void end(Qe::GraphicsContext&, int flags) const override;
    bool equals_(Qe::Material const& other) const override { return equals__(other); }

    s32 passes = 1;
    s32 uploads = 0;
    mutable Qe::PassParameters_ parameters{};
};

// A material entry of that class: name, priority, passes.
QeModel::Material scripted(const std::string& name, u32 priority = 0, u32 passes = 1);

// Loads written bytes as a model file; false when the loader refuses them.
bool load(const QeModel::Bytes& bytes, Qe::Fp::Model& model, const char* path = "t.qem",
          Qe::Fp::ModelAppLoader* loader = nullptr);

// A model of one mesh node with `mesh` and one scripted material "m".
QeModel::Model oneMesh(const QeModel::StaticMesh& mesh);

} // namespace ModelTest
