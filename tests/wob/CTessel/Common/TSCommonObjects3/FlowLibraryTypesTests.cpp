// The second flow objects as a whole: every type registered, and every type
// usable from a description with nothing set.
#include "CTessel/Common/TSEngine.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char* const kTypes[] = {
    "AssertBoxBase", "AssertBoxVOID", "AssertBoxINT", "AssertBoxFLOAT", "AssertBoxSTRING", "VariableInterfaceInt",
    "VariableInterface", "VariableInterfaceFloat", "ReplicatorVOID", "ReplicatorBOOL", "ReplicatorINT",
    "ReplicatorFLOAT", "ReplicatorSTRING", "StartSignal", "CircularRandomSwitchBase", "CircularRandomSwitchVOID",
    "CircularRandomSwitchINT", "BooleanFieldBase", "BooleanField", "BooleanFieldPassiveInterface",
    "SemiAutomaticCircularSwitchControllOverABooleanField", "SetupArrayFromSwitchForLooter", "WeightedChoice",
    "ReportBoxVOID", "ReportBoxBOOL", "ReportBoxINT", "ReportBoxFLOAT", "ReportBoxSTRING", "ReporterVOID",
    "ReporterBOOL", "ReporterINT", "ReporterFLOAT", "ReporterSTRING", "FarSendBase", "FarSendVOID", "FarSendBOOL",
    "FarSendINT", "FarSendFLOAT", "FarSendSTRING", "FarReceiverBase", "FarReceiverVOID", "FarReceiverBOOL",
    "FarReceiverINT", "FarReceiverFLOAT", "FarReceiverSTRING", "TaskBase", "Task", "TaskPausable",
    "TaskUnInterruptable", "TaskManager", "TaskManagerInterface",
};

TEST(FlowObjectsLibraryII, EveryTypeIsRegisteredAndNoneRefused) {
    TSTypeInitializer::InitializeTypes();
    EXPECT_EQ(std::size(kTypes), 51u);
    for (const char* type : kTypes) EXPECT_NE(TSTypeRegistry::GetGlobal().Find(type), nullptr) << type;
    EXPECT_EQ(TSTypeInitializer::Get().GetRefusedCount(), 0);
    // Only the assert box base keeps out of the per-type index.
    EXPECT_EQ(TSTypeRegistry::GetGlobal().Find("AssertBoxBase")->m_Flags & TSTargetDesc::kNoTypeIndex,
              TSTargetDesc::kNoTypeIndex);
}

// One object of each type, nothing set, with its largest count and without
// one: each slot called once with a zero payload, then printed, saved,
// loaded, reset and started as a game.
TEST(FlowObjectsLibraryII, EveryTypeSurvivesEverySlotUnconfigured) {
    LogicRig rig;
    std::string text;
    for (size_t i = 0; i < std::size(kTypes); ++i) {
        TSTypeInitializer::InitializeTypes();
        const TSTargetDesc* desc = TSTypeRegistry::GetGlobal().Find(kTypes[i]);
        int most = 0;
        for (int k = 0; k < desc->m_InstanceCounts.count; ++k) most = std::max(most, desc->m_InstanceCounts[k]);
        text += "o" + std::to_string(i) + " = " + kTypes[i] + (most ? "X" + std::to_string(most) : "") + "()\n";
        text += "p" + std::to_string(i) + " = " + kTypes[i] + "()\n";
    }
    ASSERT_TRUE(rig.Build(text));
    rig.CallEverySlotWithZero();
    for (int i = 0; i < rig.Engine().GetObjectCount(); ++i)
        EXPECT_FALSE(rig.Engine().GetObject(unsigned(i))->ToString().isEmpty());
    const std::vector<u8> state = rig.Save();
    ASSERT_TRUE(rig.Load(state, true));
    rig.ResetLogic();
    rig.StartGame();
    EXPECT_FALSE(rig.Save().empty());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
