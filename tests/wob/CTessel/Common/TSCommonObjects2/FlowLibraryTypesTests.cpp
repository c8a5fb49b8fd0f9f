// The flow objects as a whole: every type registered, and every type usable
// from a description with nothing set.
#include "CTessel/Common/TSCommonObjects2/DelayedCalls.h"
#include "CTessel/Common/TSEngine.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// A new flow type needs an entry here and a higher count in the test below, otherwise neither test
// covers it.
const char* const kTypes[] = {
    "DelayerBase", "DelayerVOID", "DelayerINT", "DelayerFLOAT", "DelayedCallBase", "DelayedCallVOID",
    "DelayedCallINT", "DelayedCallFLOAT", "BaseMathINT", "ConstMathINT", "MathINT", "BaseMathFLOAT",
    "ConstMathFLOAT", "MathFLOAT", "ConstSwitchINT", "ConstSwitchFLOAT", "ConstDiverterVOID", "ConstDiverterINT",
    "StateDiverterBase", "StateDiverterVOID", "StateDiverterINT", "StateDiverterFLOAT", "StateDiverterSTRING",
    "StateDiverterInt", "StateSwitchBase", "StateSwitchVOID", "StateSwitchINT", "StateSwitchFLOAT",
    "StateSwitchSTRING", "StateSwitchInt", "SwitchBase", "SwitchVOID", "SwitchInt", "SwitchFloat", "SwitchString",
    "SwitchINT", "SwitchFLOAT", "SwitchSTRING", "Case", "CaseVOID", "CaseINT", "CaseFLOAT", "CaseSTRING",
    "StateCaseBase", "StateCaseVOID", "StateCaseINT", "StateCaseFLOAT", "StateCaseSTRING", "ArrayBase", "ArrayINT",
    "ArrayFLOAT", "ArraySTRING", "StateArrayBase", "StateArrayINT", "StateArrayFLOAT", "StateArraySTRING",
    "Collector", "DiverterX",
};

TEST(FlowObjectsLibrary, EveryTypeIsRegisteredAndNoneRefused) {
    TSTypeInitializer::InitializeTypes();
    EXPECT_EQ(std::size(kTypes), 58u);
    for (const char* type : kTypes) EXPECT_NE(TSTypeRegistry::GetGlobal().Find(type), nullptr) << type;
    // A refused registration is only counted, so the lookups above could all succeed while some
    // type was turned down.
    EXPECT_EQ(TSTypeInitializer::Get().GetRefusedCount(), 0);
}

// One object of each type, nothing set and with its largest count: each
// slot called once with a zero payload, then stepped, printed, saved,
// loaded and reset.
TEST(FlowObjectsLibrary, EveryTypeSurvivesEverySlotUnconfigured) {
    // Taken before the rig exists and compared after it is gone: the delayed calls made by the
    // slots must not leave entries in the shared list.
    const int pendingBefore = DelayedCallBase::GetPendingCount();
    {
        LogicRig rig;
        std::string text;
        for (size_t i = 0; i < std::size(kTypes); ++i) {
            TSTypeInitializer::InitializeTypes();
            const int most = TSTypeRegistry::GetGlobal().Find(kTypes[i])->GetMaxInstanceCount();
            // A type with a maximum below 65535 gets it as a suffix, for example "X32" for 32; the
            // others are named without a count.
            const std::string count = most < 65535 ? "X" + std::to_string(most) : "";
            // The name DiverterX already ends in the X, so only the number is added: "DiverterX8"
            // and not "DiverterXX8".
            const std::string type = std::string(kTypes[i]) == "DiverterX" ? "DiverterX" + std::to_string(most)
                                                                           : kTypes[i] + count;
            text += "o" + std::to_string(i) + " = " + type + "()\n";
            // The plain name gives each type a second object with its default count, beside the
            // one with the largest.
            text += "p" + std::to_string(i) + " = " + kTypes[i] + "()\n";
        }
        ASSERT_TRUE(rig.Build(text));
        rig.CallEverySlotWithZero();
        rig.StepLogic(0.5f, 2);
        // Goes by the engine's own count, since the description makes two objects for each entry
        // of the table.
        for (int i = 0; i < rig.Engine().GetObjectCount(); ++i)
            EXPECT_FALSE(rig.Engine().GetObject(unsigned(i))->ToString().isEmpty());
        const std::vector<u8> state = rig.Save();
        ASSERT_TRUE(rig.Load(state, true));
        // The reset follows the load, so the last steps and the second save run on objects that
        // have been through both.
        rig.ResetLogic();
        rig.StepLogic(0.5f, 2);
        EXPECT_FALSE(rig.Save().empty());
    }
    EXPECT_EQ(DelayedCallBase::GetPendingCount(), pendingBefore);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
