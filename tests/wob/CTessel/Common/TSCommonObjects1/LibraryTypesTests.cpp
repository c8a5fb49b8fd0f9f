// The library as a whole: every type registered, and every type usable from a
// description with nothing set.
#include "CTessel/Common/TSEngine.h"
#include "logic/LogicRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The logic types of this library, as descriptions name them.
const char* const kTypes[] = {
    "Timer", "Stopper", "StateHolder", "StateGetter", "NumberBase", "NumberBaseINT", "NumberBaseFLOAT", "IntNumber",
    "FloatNumber", "IntRangedNumber", "FloatRangedNumber", "ConstBOOL", "ConstINT", "ConstFLOAT", "ConstSTRING",
    "IntConst", "VariableTesterINT_INT", "VariableTesterINT_VOID", "VariableTesterFLOAT_INT",
    "VariableTesterFLOAT_VOID", "VOID2BOOL", "BOOL2VOID", "FLOAT2INT", "Cast_VOID_BOOL", "Cast_VOID_INT",
    "Cast_VOID_FLOAT", "Cast_VOID_STRING", "Cast_BOOL_VOID", "Cast_INT_VOID", "Cast_FLOAT_VOID", "Cast_STRING_VOID",
    "Cast_FLOAT_INT", "Cast_INT_FLOAT",
    // number-to-text, strings, counter filters, value tests, sinus box, interpolators
    "Cast_INT_STRING", "Cast_FLOAT_STRING", "Point2Str", "StringBase", "String", "CounterFilterBase",
    "CounterFilterVOID", "CounterFilterBOOL", "CounterFilterINT", "CounterFilterFLOAT", "CounterFilterSTRING",
    "TestINT", "TestINT_VOID", "TestFLOAT", "TestFLOAT_VOID", "TestSTR", "TestSTR_VOID", "SinusBox", "Interpolator",
    "InterpolatorNG",
};

TEST(LogicObjectsLibrary, EveryTypeIsRegisteredAndNoneRefused) {
    TSTypeInitializer::InitializeTypes();
    EXPECT_EQ(std::size(kTypes), 53u);
    for (const char* type : kTypes) EXPECT_NE(TSTypeRegistry::GetGlobal().Find(type), nullptr) << type;
    EXPECT_EQ(TSTypeInitializer::Get().GetRefusedCount(), 0);
}

// One object of each type, nothing set: each slot called once with a zero
// payload, then printed, saved, loaded, reset and stepped.
TEST(LogicObjectsLibrary, EveryTypeSurvivesEverySlotUnconfigured) {
    LogicRig rig;
    std::string text;
    for (size_t i = 0; i < std::size(kTypes); ++i) text += "o" + std::to_string(i) + " = " + kTypes[i] + "()\n";
    ASSERT_TRUE(rig.Build(text));
    for (size_t i = 0; i < std::size(kTypes); ++i) {
        const std::string id = "o" + std::to_string(i);
        TSTarget* object = rig.Find(id.c_str());
        ASSERT_NE(object, nullptr);
        for (const TSSlotDesc& slot : object->GetDesc()->m_Slots) {
            const std::string name(slot.lookupName.GetData(), slot.lookupName.GetLength());
            if (slot.payloadType == "bool")
                rig.CallBool(id.c_str(), name.c_str(), false);
            else if (slot.payloadType == "float")
                rig.CallFloat(id.c_str(), name.c_str(), 0.0f);
            else if (slot.payloadType == "TSUcs2")
                rig.CallText(id.c_str(), name.c_str(), u"");
            else if (slot.payloadType == "Qe::s64")
                rig.CallInt(id.c_str(), name.c_str(), 0);
            else
                rig.Call(id.c_str(), name.c_str());
        }
        EXPECT_FALSE(object->ToString().isEmpty());
    }
    rig.StepLogic(0.5f, 2);
    const std::vector<u8> state = rig.Save();
    ASSERT_TRUE(rig.Load(state, true));
    rig.ResetLogic();
    rig.StepLogic(0.5f, 2);
    EXPECT_FALSE(rig.Save().empty());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
