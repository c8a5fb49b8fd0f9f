// The animated spring on the rig: bound to the sample's plunger space and
// to the player of an animation object that moves it.
#include "CTessel/RGX/AnimatedSpring.h"
#include "LogCapture.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "rig/ElementRig.h"
#include "rig/TableCalls.h"
#include "table/AnimatedSpring.h"
#include "table/TableModel.h"
#include "table_sample/SampleTable.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

// The sample's plunger clip as "plunger.qea", keyed to the plunger's place
// among the model's animatables.
std::pair<std::string, std::string> plungerClip() {
    // The model's material types, as the rig registers them (a test run
    // alone reads the model before any rig has).
    Qe::TypeInfo::update();
    TableModel model;
    const QeModel::Bytes bytes = QeModel::QemWriter::write(SampleTable::tableModel());
    Qe::MemoryInputStream stream(bytes.data(), int(bytes.size()));
    EXPECT_TRUE(model.loadableLoad("table.qem", stream, nullptr));
    int key = -1;
    for (int i = 0; i < model.animatables.count; ++i)
        if (model.animatables[i]->animatableName() == "col_plunger") key = i;
    QeAnim::Bytes clip;
    QeAnim::QeaWriter::write(SampleTable::plungerAnimation(key), clip);
    return {"plunger.qea", std::string(clip.begin(), clip.end())};
}

const char* const kSpring = "a = Animation()\na.Animation = \"plunger\"\n"
                            "s = AnimatedSpring()\ns.geometry = \"col_plunger\"\ns.mecha = a\n";

TEST(AnimatedSpring, StrengthAndAccelerationReachTheBodyAtStartAndThroughTheSlots) {
    QeTest::LogCapture log;
    TableRig rig(WithMode(std::string(kSpring) + "s.strength = 2.5\n"), ElementOptions({plungerClip()}));
    rig.Start();
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    auto* spring = rig.Get<TSAnimatedSpring>("s");
    ASSERT_NE(spring->GetBody(), nullptr);
    AnimatedSpring& body = *spring->GetBody();
    EXPECT_EQ(body.m_Strength, 2.5f);
    EXPECT_EQ(body.m_Acceleration, 16.0f);  // the property's default, spelt "accleration"
    EXPECT_NE(spring->FindProperty(TSStr("accleration")), TSTarget::kNotFound);

    // Property writes after start-up stay in the object; the slots reach the body.
    spring->Setstrength(7.0f);
    spring->Setaccleration(30.0f);
    EXPECT_EQ(body.m_Strength, 2.5f);
    EXPECT_EQ(body.m_Acceleration, 16.0f);
    CallFloat(spring, "setStrength", 7.0f);
    CallFloat(spring, "setAcceleration", 30.0f);
    EXPECT_EQ(body.m_Strength, 7.0f);
    EXPECT_EQ(body.m_Acceleration, 30.0f);
}

TEST(AnimatedSpring, ATargetAboveThePositionMovesItThereAndALowerOneReleasesIt) {
    TableRig rig(WithMode(kSpring), ElementOptions({plungerClip()}));
    rig.Start();
    AnimatedSpring& body = *rig.Get<TSAnimatedSpring>("s")->GetBody();
    const f32 rest = rig.Play().space("col_plunger").getWorldMatrix().getTranslation().z;
    CallFloat(rig.Get<TSAnimatedSpring>("s"), "setTargetPosition", 0.5f);
    EXPECT_EQ(body.position(), 0.5f);
    EXPECT_FALSE(body.travelling());
    EXPECT_NE(rig.Play().space("col_plunger").getWorldMatrix().getTranslation().z, rest);  // the clip shows it
    CallFloat(rig.Get<TSAnimatedSpring>("s"), "setTargetPosition", 0.0f);
    EXPECT_EQ(body.position(), 0.5f);
    EXPECT_TRUE(body.travelling());
}

TEST(AnimatedSpring, WithoutAnAnimationItStaysStillAndTheTableRuns) {
    QeTest::LogCapture log;
    TableRig rig(WithMode("s = AnimatedSpring()\ns.geometry = \"col_plunger\"\n"), ElementOptions());
    rig.Start();
    EXPECT_EQ(log.lines.size(), 1u);  // the spring reports it once
    CallFloat(rig.Get<TSAnimatedSpring>("s"), "setTargetPosition", 0.5f);
    rig.Frame(1.0f / 60);
}

} }  // namespace QE_TEST_FILE_SCOPE
