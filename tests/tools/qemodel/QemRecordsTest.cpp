// The scene records the writer makes (cameras, lights, rectangles, simple
// meshes) and effect parameters that follow a node, read back through the
// engine's loader.
#include "qe/Camera.h"
#include "qe/EffectMaterial.h"
#include "qe/HelperShapes.h"
#include "qe/Light.h"
#include "qe/Model.h"
#include "qe/MultiStreamStaticMesh.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qemodel/QemWriter.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using QeModel::QemWriter;

const char* const kSource = "precision mediump float;\nuniform vec3 lightColor;\nuniform vec3 axis;\n"
                            "// QEBEGIN vs\nattribute vec4 pos;\nvoid main() { gl_Position = pos; }\n// QEEND\n"
                            "// QEBEGIN ps\nvoid main() { gl_FragColor = vec4(lightColor + axis, 1.0); }\n// QEEND\n"
                            "technique T { pass P0 { VertexShader = compile vs_2_0 vs(); "
                            "PixelShader = compile ps_2_0 ps(); } }\n";

// Loads the model; what the loader logged is shown with a failure.
::testing::AssertionResult load(const QeModel::Bytes& bytes, Qe::Fp::Model& model)
{
    // The capture must exist before the load starts, or lines logged during it would be missed.
    QeTest::LogCapture log(Qe::WARNING);
    Qe::TypeInfo::update();
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    const bool loaded = model.loadWithHeader("r.qem", stream, nullptr, nullptr);
    std::string lines;
    for (const std::string& line : log.lines)
        lines += line + "\n";
    // Success needs both a true result and an empty log. A model that loads but logs something at
    // the captured level therefore fails the test, and the message says which of the two happened.
    if (loaded && lines.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (loaded ? "loaded, but logged:\n" : "not loaded:\n") << lines;
}

// A root with a camera, a key light turned to shine down -X, an ambient
// light and a rectangle, and a material whose parameters follow them.
QeModel::Model scene()
{
    // Child order matters to the tests, which set matrices by position: 0 is the camera, 1 the key
    // light, 2 the ambient light and 3 the rectangle. The shader source is at index 1 of the raw
    // blocks, which is the number the materials here give as sourceBlock.
    QeModel::Model m;
    m.root.name = "root";
    m.root.children.push_back(QemWriter::perspectiveCamera("camera", 0.8f, 0.6f, 0.5f, 40.0f));
    QeModel::Node key = QemWriter::directionalLight("key", {1.0f, 0.5f, 0.25f, 1.0f}, 2.0f);
    m.root.children.push_back(key);
    m.root.children.push_back(QemWriter::ambientLight("fill", {0.4f, 0.8f, 1.2f, 1.0f}, 0.5f));
    m.root.children.push_back(QemWriter::rectangleShape("trigger", 3.0f, 5.0f));
    m.components.push_back(QemWriter::shaderPrograms({"", ""}));
    m.components.push_back(QemWriter::rawBlocks({"", kSource}));
    return m;
}

// Describes one space parameter of each of four kinds. The name after the kind is the node to
// follow, and the last field, used by LightScaled alone, names another parameter as its scale. The
// single vector, boost, comes before the space parameters in the material, so its index is 0, and
// that is the number the scaled parameter is expected to store.
QeModel::EffectMaterialDesc litMaterial()
{
    QeModel::EffectMaterialDesc d;
    d.name = "lit";
    d.sourceBlock = 1;
    d.vectors = {{"boost", {0.5f, 1.0f, 2.0f, 0.0f}}};
    d.spaces = {{"lightColor", QeModel::EffectSpaceParameter::Light, "key", ""},
                {"axis", QeModel::EffectSpaceParameter::SpaceAxis, "key", ""},
                {"where", QeModel::EffectSpaceParameter::SpacePosition, "trigger", ""},
                {"scaled", QeModel::EffectSpaceParameter::LightScaled, "key", "boost"}};
    return d;
}

// The result points into the material's own parameter array, so it must not be used after the
// material is gone. An unknown name gives null, which is why the callers assert before they read.
const Qe::EffectMaterial::Parameter* parameter(const Qe::EffectMaterial& m, const char* name)
{
    for (const Qe::EffectMaterial::Parameter& p : m.parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}

TEST(QemRecords, CameraLightsAndRectangleReadBackAsWritten)
{
    QeModel::Model m = scene();
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(m), model));
    // The dynamic_cast tests two things at once: a missing node and a node loaded as another type
    // both give null. The lights and the rectangle below are checked in the same way.
    auto* camera = dynamic_cast<Qe::Fp::PerspectiveCamera*>(model.findSpaceByName("camera"));
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->perspectiveFrustum.horizontalFov, 0.8f);
    EXPECT_FLOAT_EQ(camera->perspectiveFrustum.aspectRatio, 0.6f);
    EXPECT_FLOAT_EQ(camera->perspectiveFrustum.nearPlane, 0.5f);
    EXPECT_FLOAT_EQ(camera->perspectiveFrustum.farPlane, 40.0f);
    auto* key = dynamic_cast<Qe::Fp::DirectionalLight*>(model.findSpaceByName("key"));
    ASSERT_NE(key, nullptr);
    // The writer was given a single colour for this light, and it is expected in both the diffuse
    // and the specular field. One component is sampled from each.
    EXPECT_FLOAT_EQ(key->diffuseColor.g, 0.5f);
    EXPECT_FLOAT_EQ(key->specularColor.b, 0.25f);
    EXPECT_FLOAT_EQ(key->intensity, 2.0f);
    auto* fill = dynamic_cast<Qe::Fp::AmbientLight*>(model.findSpaceByName("fill"));
    ASSERT_NE(fill, nullptr);
    // The ambient colour is multiplied by the intensity before it is packed: 0.4, 0.8 and 1.2
    // times 0.5 give 0.2, 0.4 and 0.6, which are 0x33, 0x66 and 0x99 out of 255. Red lands in the
    // lowest byte. Alpha is not scaled and stays 0xFF.
    EXPECT_EQ(fill->ambientValue, 0xFF996633u);  // 0.2, 0.4, 0.6, 1 as bytes R G B A
    auto* rectangle = dynamic_cast<Qe::Fp::Transformable_MaxRectangle*>(model.findSpaceByName("trigger"));
    ASSERT_NE(rectangle, nullptr);
    EXPECT_FLOAT_EQ(rectangle->width, 3.0f);
    EXPECT_FLOAT_EQ(rectangle->length, 5.0f);
}

TEST(QemRecords, SpaceAndLightParametersFollowTheirNodes)
{
    QeModel::Model m = scene();
    // The key light turned 90 degrees about Y: its Z axis is world +X.
    float const turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    // Elements 8 to 10 of the matrix are the node's Z axis, here (1, 0, 0), and elements 12 to 14
    // are its translation. Distinct values in both nodes let the checks below tell the followed
    // node's data from an identity matrix.
    std::memcpy(m.root.children[1].matrix, turned, sizeof turned);
    m.root.children[3].matrix[12] = 7;
    QeModel::Bytes payload;
    std::string error;
    // The model is passed along because the space parameters name nodes that have to be found in
    // it. The nodes must therefore be in the tree before this call.
    ASSERT_TRUE(QemWriter::effectMaterial(litMaterial(), m, payload, &error)) << error;
    m.materials.push_back({QeModel::EffectMaterial, payload});
    QeModel::Node library;
    library.type = QeModel::Transformable_MaterialLib;
    library.name = "library";
    // No mesh in this scene uses the material, so a library node refers to it, by its index in the
    // model's material list. The library is appended last and leaves the positions of the other
    // children as they were.
    library.materials = {0};
    m.root.children.push_back(library);
    Qe::Fp::Model model;
    ASSERT_TRUE(load(QemWriter::write(m), model));
    auto* material = dynamic_cast<Qe::EffectMaterial*>(model.findMaterialByName("lit"));
    ASSERT_NE(material, nullptr);
    ASSERT_FALSE(material->readFailed);
    Qe::Fp::Space* key = model.findSpaceByName("key");

    const Qe::EffectMaterial::Parameter* light = parameter(*material, "lightColor");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->kind, Qe::EffectMaterial::Kind_Light);
    EXPECT_EQ(light->space, key);
    // The colour is held in floats 3 to 5 and the intensity apart from it in float 7. The colour
    // is not premultiplied: red stays 1.0 although the intensity is 2.0.
    EXPECT_FLOAT_EQ(light->floatValue(3), 1.0f);
    EXPECT_FLOAT_EQ(light->floatValue(4), 0.5f);
    EXPECT_FLOAT_EQ(light->floatValue(5), 0.25f);
    EXPECT_FLOAT_EQ(light->floatValue(7), 2.0f);

    const Qe::EffectMaterial::Parameter* axis = parameter(*material, "axis");
    ASSERT_NE(axis, nullptr);
    ASSERT_EQ(axis->space, key);
    // The third row of the world matrix is the Z axis set above. The parameter must agree with it
    // in two ways: through the node it points to, and through the x component it holds itself in
    // float 2.
    const float* z = axis->space->getWorldMatrix().m + 8;
    EXPECT_NEAR(z[0], 1.0f, 1e-6f);
    EXPECT_NEAR(z[1], 0.0f, 1e-6f);
    EXPECT_NEAR(z[2], 0.0f, 1e-6f);
    EXPECT_NEAR(axis->floatValue(2), 1.0f, 1e-6f);

    const Qe::EffectMaterial::Parameter* where = parameter(*material, "where");
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->space, model.findSpaceByName("trigger"));
    // This is the x translation given to the rectangle's matrix before writing.
    EXPECT_FLOAT_EQ(where->floatValue(5), 7.0f);

    const Qe::EffectMaterial::Parameter* scaled = parameter(*material, "scaled");
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->kind, Qe::EffectMaterial::Kind_LightScaled);
    EXPECT_EQ(scaled->value[2], 0u) << "the scale is the first parameter, boost";
}

TEST(QemRecords, AParameterNamingNoNodeIsRefusedNamingMaterialParameterAndNode)
{
    QeModel::Model m = scene();
    struct Case {
        QeModel::EffectSpaceParameter parameter;
        const char* complaint;
    } const cases[] = {
        {{"lightColor", QeModel::EffectSpaceParameter::Light, "sun", ""},
         "material lit: parameter lightColor: no node 'sun'"},
        {{"scaled", QeModel::EffectSpaceParameter::LightScaled, "key", "gain"},
         "material lit: parameter scaled: its scale 'gain'"},
        {{"odd", 8, "key", ""}, "material lit: parameter odd: kind 8"},
    };
    for (const Case& c : cases) {
        QeModel::EffectMaterialDesc d = litMaterial();
        // The case's parameter replaces the whole list, so the refusal can come from nothing else.
        // The vector boost stays, which makes "gain" in the second case a name that matches no
        // parameter, while its node "key" does exist.
        d.spaces = {c.parameter};
        QeModel::Bytes payload;
        std::string error;
        EXPECT_FALSE(QemWriter::effectMaterial(d, m, payload, &error));
        EXPECT_NE(error.find(c.complaint), std::string::npos) << error;
    }
}

TEST(QemRecords, PrimitivesHaveTheirSizeNormalsAndOutwardFaces)
{
    using Shape = QeModel::PrimitiveDesc::Shape;
    for (Shape shape : {Shape::Box, Shape::Cylinder, Shape::Sphere, Shape::Disc, Shape::Quad}) {
        SCOPED_TRACE(static_cast<int>(shape));
        QeModel::PrimitiveDesc p;
        p.shape = shape;
        // For the sphere this is the radius, as the distance check below shows. The remaining
        // sizes keep their defaults.
        p.size[0] = shape == Shape::Sphere ? 1.5f : 2.0f;
        // The scene is reused for its shader components. Its children are cleared and the root
        // itself becomes the mesh node, so the loaded mesh hangs directly on model.root.
        QeModel::Model m = scene();
        QeModel::EffectMaterialDesc plain;
        plain.sourceBlock = 1;
        m.materials.push_back({QeModel::EffectMaterial, QemWriter::effectMaterial(plain)});
        m.root.children.clear();
        m.meshes.push_back(QemWriter::primitiveMesh(p));
        m.root.type = QeModel::Transformable_Mesh;
        m.root.name = "mesh";
        Qe::Fp::Model model;
        ASSERT_TRUE(load(QemWriter::write(m), model));
        auto* mesh = static_cast<Qe::MultiStreamStaticMesh*>(model.root->renderable.get());
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->nSurfaces(), 1);
        const auto& g = *mesh->surfaces[0].geometry;
        ASSERT_EQ(g.streamCount, 1);
        const auto& stream = g.streams[0];
        // The count is in bytes: 32 per vertex, or 8 floats. The first three are the position and
        // the next three the normal; the last two are not checked here.
        ASSERT_EQ(static_cast<int>(stream.data.count), g.vertexCount * 32);
        std::vector<float> v(static_cast<size_t>(g.vertexCount) * 8);
        std::memcpy(v.data(), stream.data.items, v.size() * 4);
        // Index format 1 stands for two bytes per index, which the size check on the next line
        // confirms and the copy into uint16_t values relies on.
        ASSERT_EQ(g.indexFormat, 1);
        ASSERT_EQ(static_cast<int>(g.indexData.count), g.indexCount * 2);
        std::vector<uint16_t> indices(static_cast<size_t>(g.indexCount));
        std::memcpy(indices.data(), g.indexData.items, indices.size() * 2);
        ASSERT_FALSE(indices.empty());
        for (int i = 0; i < g.vertexCount; ++i) {
            const float* p3 = &v[static_cast<size_t>(i) * 8];
            const float* n3 = p3 + 3;
            EXPECT_NEAR(std::sqrt(n3[0] * n3[0] + n3[1] * n3[1] + n3[2] * n3[2]), 1.0f, 1e-6f);
            // The sphere is centred on the origin, so each normal has to equal its position
            // divided by the radius.
            if (shape == Shape::Sphere) {
                const float r = std::sqrt(p3[0] * p3[0] + p3[1] * p3[1] + p3[2] * p3[2]);
                ASSERT_NEAR(r, 1.5f, 1e-6f) << i;
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(n3[k], p3[k] / r, 1e-6f) << i;
            }
        }
        // Every face turns counter-clockwise seen from where its normals
        // point: the cross product of its edges goes their way.
        for (size_t t = 0; t + 2 < indices.size(); t += 3) {
            const float* a = &v[indices[t] * 8];
            const float* b = &v[indices[t + 1] * 8];
            const float* c = &v[indices[t + 2] * 8];
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                    e1[0] * e2[1] - e1[1] * e2[0]};
            // This length is twice the triangle's area. A triangle without area has no facing, and
            // its product of about 0 would fail the strict comparison below.
            const float area = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
            if (area < 1e-6f)
                continue;  // a sphere's triangles at the poles
            // The sum is not normalised, because only the sign of the product counts. For corners
            // (0,0,0), (1,0,0), (0,1,0) with normals (0,0,1), the cross product is (0,0,1), the
            // sum (0,0,3) and the result 3. Swapping the last two corners gives -3 and fails.
            float normal[3];
            for (int k = 0; k < 3; ++k)
                normal[k] = a[3 + k] + b[3 + k] + c[3 + k];
            ASSERT_GT(cross[0] * normal[0] + cross[1] * normal[1] + cross[2] * normal[2], 0.0f) << "triangle " << t / 3;
        }
    }
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
