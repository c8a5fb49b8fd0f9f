#pragma once
// Model files for the scene tests: a material class of the tests' own that
// records the renderers' calls, its record for QemWriter, and loading a
// written model from memory.
#include "qe/Material.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/EffectMaterial.h"
#include "qe/Frustum.h"
#include "qe/Stream.h"
#include "qemodel/QemWriter.h"

#include <cmath>
#include <map>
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

// A bone translated by (x, y, z) from its parent (-1: none).
QeModel::Bone translatedBone(float x, float y, float z, int32_t parent);

// Classifies spheres by their centre's x (rounded): 0 outside, 1 inside,
// 3 crossing; anything not listed is inside.
class ScriptedFrustum : public Qe::Fp::Frustum {
public:
    std::map<int, int> classes;

    Qe::Point3_float project(Qe::Point3_float p) const override { return p; }
    Qe::Point3_float unproject(Qe::Point3_float q) const override { return q; }
    void load_openGl(Qe::Matrix_float&) const override {}
    void load_d3d(Qe::Matrix_float&) const override {}
    void load_ctr(Qe::Matrix_float&) const override {}
    void load_iPhone(Qe::Matrix_float&) const override {}
    void getCorners(Qe::Point3_float*) const override {}
    void getBoundingSphere(Qe::BoundingSphere_float&) const override {}
    bool bound(Qe::Point3_float const&) const override { return true; }
    int boundSphere(Qe::Point3_float const& c, float) const override
    {
        auto it = classes.find(static_cast<int>(std::lround(c.x)));
        return it == classes.end() ? 1 : it->second;
    }
    void getDepthInterval(float&, float&) const override {}
};

} // namespace ModelTest

template <>
const Qe::MaterialDerivedInfo
    Qe::TypeInfoableDerived<ModelTest::ScriptedMaterial, Qe::MaterialDerivedInfo, Qe::Material>::m_stypeInfo;
