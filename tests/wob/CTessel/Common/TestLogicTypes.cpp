/*
 * Builds the descriptors of the test types: their properties, slots and signals. Each
 * GetDescStatic owns a static descriptor and a done flag and passes both to TSDescribeClass with
 * the parent's descriptor, so asking for a derived type describes its parent first. The constant
 * at the end enters the types with TSTypeInitializer during static initialisation.
 */
#include "TestLogicTypes.h"

// Both indexes stay 0 until Describe has run, so the descriptor must exist before they are used.
unsigned TestNode::SignalOut = 0;
unsigned TestNode::SignalFirstNumbered = 0;

// Built on first use, which makes it usable from static initialisers elsewhere. All callers share
// the one list, and entries stay until someone removes them.
std::vector<std::string>& TestEvents() {
    static std::vector<std::string> events;
    return events;
}

void TestNode::Describe(TSTargetDesc& desc) {
    // The descriptor is given the addresses of these providers, so they must outlive this call.
    static TSIntPVP value;
    static TSStringPVP label;
    static TSInt64PVP count;
    static TestNodePVP target;
    static TestNodeListPVP list;
    value.SetDefaultValue(7);
    desc.AddProperty("value", TSBindSetter<&TestNode::SetValue>(), TSBindGetter<&TestNode::m_Value>(), &value, 2);
    desc.AddProperty("label", TSBindSetter<&TestNode::SetLabel>(), TSBindGetter<&TestNode::m_Label>(), &label, 0);
    desc.AddProperty("count", TSBindSetter<&TestNode::SetCount>(), TSBindGetter<&TestNode::m_Count>(), &count, 3, 14);
    desc.AddProperty("target", TSBindSetter<&TestNode::SetTarget>(), TSBindGetter<&TestNode::m_Target>(), &target, 0);
    desc.AddProperty("list", TSBindSetter<&TestNode::SetList>(), TSBindGetter<&TestNode::m_List>(), &list, 0);
    desc.AddSlot("in", TSBindSlot<&TestNode::OnIn>(), "Qe::s64");
    SignalOut = unsigned(desc.AddSignal("out", "Qe::s64"));
    // The index runs from 0 while the visible names run from Signal1 to Signal4. The count of 4
    // appears again in SetMultiSizes below; change both together.
    for (int i = 0; i < 4; ++i) {
        const int index = desc.AddSignal("Signal", i, TSNumberedName("Signal", i + 1), "Qe::s64");
        if (i == 0) SignalFirstNumbered = unsigned(index);
    }
    desc.SetMultiSizes({4});
}

TSTargetDesc* TestNode::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return TSDescribeClass<TestNode>(desc, done, TSTarget::GetDescStatic(), "TestNode", &Describe);
}

TSTargetDesc* TestNodeDerived::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    // Passes no describe function, so the type adds nothing to what it takes from TestNode.
    return TSDescribeClass<TestNodeDerived>(desc, done, *TestNode::GetDescStatic(), "TestNodeDerived");
}

TSTargetDesc* TestLife::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    auto describe = [](TSTargetDesc& d) {
        d.AddSignal("flag", "bool");
        d.m_InterfaceNames.add(TSStr("TestFace"));
    };
    return TSDescribeClass<TestLife>(desc, done, TSTarget::GetDescStatic(), "TestLife", describe);
}

TSTargetDesc* TestTicker::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    auto describe = [](TSTargetDesc& d) {
        static TSBoolPVP original;
        static TSBoolPVP enabled;
        DescribeProcessing(d, original, enabled);
    };
    return TSDescribeClass<TestTicker>(desc, done, TSTarget::GetDescStatic(), "TestTicker", describe);
}

// A type that keeps its objects out of the per-type index.
namespace {
class TestHidden : public TestNode {
public:
    static TSTargetDesc* GetDescStatic() {
        static bool done = false;
        static TSTargetDesc desc;
        auto describe = [](TSTargetDesc& d) {
            d.m_Flags = TSTargetDesc::kNoTypeIndex;
        };
        return TSDescribeClass<TestHidden>(desc, done, *TestNode::GetDescStatic(), "TestHidden", describe);
    }
};

// The chain stops at the first Add that returns false, and the types after it would not be
// entered.
const bool registered = TSTypeInitializer::Get().Add(&TestNode::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestNodeDerived::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestLife::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestTicker::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestHidden::GetDescStatic);
} // namespace
