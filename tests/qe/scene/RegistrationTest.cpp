// The scene classes' type records survive linking: this file names no scene
// class, yet finds every id under its root by walking the registry.
#include "qe/TypeInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Walks the sibling chain of registered roots and compares names by content, because the literal
// in the test and the string in the record need not share an address. It returns null when no root
// has that name.
const Qe::TypeInfo* rootNamed(const char* name)
{
    for (const Qe::TypeInfo* root = Qe::TypeInfo::firstRoot(); root; root = root->nextSibling())
        if (std::strcmp(root->name(), name) == 0)
            return root;
    return nullptr;
}

TEST(SceneRegistration, EveryIdIsFoundUnderItsRoot)
{
    // One expected record: the root to search from, the id to look up there, and the exact name
    // that record must carry. Names are compared whole, so a record registered without a namespace
    // prefix is listed without one.
    struct Case {
        const char* root;
        unsigned id;
        const char* name;
    };
    const Case cases[] = {
        {"Fp::Space", 0x1000, "Fp::Space"},
        {"Fp::Space", 0x1001, "Fp::Transformable"},
        {"Fp::Space", 0x1002, "Fp::Transformable_Mesh"},
        {"Fp::Space", 0x1004, "Fp::Transformable_Sphere"},
        {"Fp::Space", 0x1005, "Fp::Transformable_MaterialLib"},
        {"Fp::Space", 0x1006, "Fp::Transformable_CorneredUnitCube"},
        {"Fp::Space", 0x1007, "Fp::Transformable_MaxBox"},
        {"Fp::Space", 0x1008, "Fp::Transformable_MaxCapsule"},
        {"Fp::Space", 0x1009, "Fp::Transformable_MaxRectangle"},
        {"Fp::Space", 0x1020, "Fp::Transformable_LineStrips3"},
        {"Fp::Space", 0x1100, "Fp::Light"},
        {"Fp::Space", 0x1101, "Fp::DirectionalLight"},
        {"Fp::Space", 0x1102, "Fp::AmbientLight"},
        {"Fp::Space", 0x1200, "Fp::Camera"},
        {"Fp::Space", 0x1201, "Fp::OrthoCamera"},
        {"Fp::Space", 0x1202, "Fp::PerspectiveCamera"},
        {"Fp::ModelComponent", 0xb000, "Fp::ModelComponent"},
        {"Fp::ModelComponent", 0xb001, "Fp::ModelComponentCollection_Mesh"},
        {"Fp::Mesh", 0xc000, "Fp::Mesh"},
        {"Fp::Mesh", 0xc041, "MultiStreamStaticMesh"},
        {"Fp::ModelComponent", 0xb0ff, "tModelComponentRawCollection<Fp::Tc, 0xb0ff>"},
        {"Fp::TransformableConstraint", 0xd000, "Fp::TransformableConstraint"},
        {"Fp::TransformableConstraint", 0xd001, "Fp::TransformableConstraint_LookAt"},
    };
    for (const Case& c : cases) {
        // Every row runs the same assertions on the same lines, so the trace is what tells which
        // type failed.
        SCOPED_TRACE(c.name);
        const Qe::TypeInfo* root = rootNamed(c.root);
        // An assertion rather than an expectation, because the pointer is dereferenced next. It
        // also ends the test at the first missing root or id, so the unchecked lookups after the
        // loop run only when every id in the table was found.
        ASSERT_NE(root, nullptr);
        const Qe::TypeInfo* found = root->find(c.id);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->name(), c.name);
    }
    // Parents as the model loader's id table gives them.
    const Qe::TypeInfo* space = rootNamed("Fp::Space");
    // Together with the next line this pins a chain of two steps: 0x1202 has parent 0x1200, whose
    // parent is 0x1001.
    EXPECT_EQ(space->find(0x1202)->parent()->id(), 0x1200);
    EXPECT_EQ(space->find(0x1200)->parent()->id(), 0x1001);
    EXPECT_EQ(space->find(0x1101)->parent()->id(), 0x1100);
    EXPECT_EQ(space->find(0x1009)->parent()->id(), 0x1001);
    // Checks an ancestor two levels up, which a comparison with the direct parent alone would not
    // cover.
    EXPECT_TRUE(space->find(0x1202)->isKindOf(*space->find(0x1001)));
    // The mesh collection sits below the id-0 collection type.
    const Qe::TypeInfo* components = rootNamed("Fp::ModelComponent");
    // The parent's id is 0 and so says little about which type it is; the name on the next line
    // settles that.
    EXPECT_EQ(components->find(0xb001)->parent()->id(), 0);
    EXPECT_STREQ(components->find(0xb001)->parent()->name(), "Fp::ModelComponentCollection<Fp::Mesh, true>");
}

// Particle systems: shapes under their own root, effect elements and force
// fields under the transformable.
TEST(SceneRegistration, ParticleSystemIdsAreFoundUnderTheirRoots)
{
    const struct {
        const char* root;
        unsigned id;
        const char* name;
        // The id of the direct parent, not of the root: 0x4001 expects 0x4000, and 0x4000 in turn
        // expects 0x1001.
        unsigned parent;
    } cases[] = {
        {"Fp::ParticleEmitterShape", 0x2001, "Fp::ParticleEmitterShape_OmniZ", 0x2000},
        {"Fp::ParticleEmitterShape", 0x2005, "Fp::ParticleEmitterShape_Sphere", 0x2000},
        {"Fp::Space", 0x4000, "Fp::EffectElement", 0x1001},
        {"Fp::Space", 0x4001, "Fp::EffectElement_ParticleEmitter", 0x4000},
        {"Fp::Space", 0x4002, "Fp::EffectElement_Sprite3D", 0x4000},
        {"Fp::Space", 0xa000, "Fp::ForceField", 0x1001},
        {"Fp::Space", 0xa001, "Fp::ForceField_Constant", 0xa000},
        {"Fp::Space", 0xa002, "Fp::ForceField_PointQuadraticDecay", 0xa000},
        {"Fp::Space", 0xa003, "Fp::ForceField_PointExponentialDecay", 0xa000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Qe::TypeInfo* root = rootNamed(c.root);
        ASSERT_NE(root, nullptr);
        const Qe::TypeInfo* found = root->find(c.id);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->name(), c.name);
        // The parent is dereferenced below, so a record that hangs directly at the top must stop
        // the test here.
        ASSERT_NE(found->parent(), nullptr);
        EXPECT_EQ(static_cast<unsigned>(found->parent()->id()), c.parent);
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
