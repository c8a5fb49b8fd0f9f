// Lights: animated colour and intensity, copies, records and setOn.
#include "SceneRecords.h"
#include "qe/Graphics.h"
#include "qe/Light.h"
#include "qe/graphics/GlTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Qe::Fp::AmbientLight;
using Qe::Fp::DirectionalLight;
using SceneTest::Record;

// Thirteen ascending floats from 0.5 to 12.5: four each for ambient, diffuse and specular, then
// the intensity. As each value is different, a field read from the wrong place shows up.
Record directionalRecord()
{
    Record r = Record().transformable("sun");
    for (int i = 0; i < 13; ++i)
        r.f32(0.5f + static_cast<float>(i));
    return r;
}

TEST(Light, AnimatedColourAndIntensity)
{
    DirectionalLight light;
    light.ambientColor = {0.1f, 0.2f, 0.3f, 0.4f};
    light.diffuseColor = {0, 0, 0, 0.7f};
    light.specularColor = {0, 0, 0, 0.8f};
    // A point sent to target 1024 sets red, green and blue of both diffuse and specular. Their
    // alphas, 0.7 and 0.8, stay, as do the ambient colour and the light's position.
    light.animatableSet(1024, Qe::Point3_float(1, 0.5f, 0));
    EXPECT_EQ(light.diffuseColor, (Qe::ColorRgba4f{1, 0.5f, 0, 0.7f}));
    EXPECT_EQ(light.specularColor, (Qe::ColorRgba4f{1, 0.5f, 0, 0.8f}));
    EXPECT_EQ(light.ambientColor, (Qe::ColorRgba4f{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(light.localMatrix().m[12], 0.0f);

    light.animatableSet(1040, 2.0f);
    EXPECT_EQ(light.intensity, 2.0f);
    // The kind of value decides as well as the number: 1040 takes a float as the intensity, but a
    // point goes on to the transform.
    light.animatableSet(1040, Qe::Point3_float(4, 5, 6));  // a translation
    EXPECT_EQ(light.intensity, 2.0f);
    EXPECT_EQ(light.localMatrix().m[13], 5.0f);
    light.animatableSet(0, 9.0f);
    EXPECT_EQ(light.localMatrix().m[12], 9.0f);
}

TEST(Light, RecordsCopiesAndSetOn)
{
    Qe::ModelMeta meta;
    SceneTest::Nodes nodes;
    auto* sun = dynamic_cast<DirectionalLight*>(nodes.add(SceneTest::createNode(0x1101, directionalRecord(), meta)));
    auto* ambient = dynamic_cast<AmbientLight*>(
        nodes.add(SceneTest::createNode(0x1102, Record().transformable("sky").u32(0xCAFE), meta)));
    ASSERT_TRUE(sun && ambient);
    EXPECT_EQ(sun->ambientColor.r, 0.5f);
    EXPECT_EQ(sun->specularColor.a, 11.5f);
    EXPECT_EQ(sun->intensity, 12.5f);
    EXPECT_TRUE(sun->enabled);
    EXPECT_EQ(ambient->ambientValue, 0xCAFEu);

    // Switched off before cloning to show that this flag is not copied: the clone is on again,
    // whereas colours and intensity carry over.
    sun->enabled = false;
    std::unique_ptr<Qe::Fp::Space> sunCopy(sun->clone(1, meta, meta));
    auto* copied = dynamic_cast<DirectionalLight*>(sunCopy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->enabled);
    EXPECT_EQ(copied->ambientColor, sun->ambientColor);
    EXPECT_EQ(copied->diffuseColor, sun->diffuseColor);
    EXPECT_EQ(copied->specularColor, sun->specularColor);
    EXPECT_EQ(copied->intensity, sun->intensity);
    std::unique_ptr<Qe::Fp::Space> ambientCopy(ambient->clone(1, meta, meta));
    EXPECT_EQ(ambientCopy->typeInfo().id(), 0x1001) << "a plain transformable";

    QeTest::RecordingContext r;
    Qe::Graphics graphics(*r.context);
    sun->setTranslation({1, 2, 3});
    int count = 0;
    // An ambient light leaves the running count alone. The directional light raises it by one and
    // loads its own matrix as the model matrix, seen by the y translation of 2 in element 13.
    ambient->setOn(count, graphics);
    EXPECT_EQ(count, 0);
    sun->setOn(count, graphics);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(graphics.model.m[13], 2.0f);

    // Payloads cut short are refused.
    Record cut = directionalRecord();
    // One byte less leaves the last float, the intensity, incomplete.
    cut.bytes.resize(cut.bytes.size() - 1);
    Qe::ModelMeta m;
    EXPECT_EQ(SceneTest::createNode(0x1101, cut, m), nullptr);
    EXPECT_EQ(SceneTest::createNode(0x1102, Record().transformable().u8(1), m), nullptr);
    EXPECT_EQ(m.spaces.count, 0);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
