#include "TestLogicTypes.h"

unsigned TestNode::SignalOut = 0;
unsigned TestNode::SignalFirstNumbered = 0;

std::vector<std::string>& TestEvents() {
    static std::vector<std::string> events;
    return events;
}

void TestNode::Describe(TSTargetDesc& desc) {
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
    for (int i = 0; i < 4; ++i) {
        const int index = desc.AddSignal("Signal", i, TSNumberedName("Signal", i + 1), "Qe::s64");
        if (i == 0) SignalFirstNumbered = unsigned(index);
    }
    desc.SetMultiSizes({4});
}

TSTargetDesc* TestNode::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    if (!done) {
        desc.CopyFrom(TSTarget::GetDescStatic());
        desc.m_Name = "TestNode";
        desc.m_Create = &TSTarget::CreateInstance<TestNode>;
        desc.m_Initialized = &done;
        Describe(desc);
        TSTarget::RegisterTarget(&desc);
    }
    return &desc;
}

TSTargetDesc* TestNodeDerived::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    if (!done) {
        desc.CopyFrom(*TestNode::GetDescStatic());
        desc.m_Name = "TestNodeDerived";
        desc.m_Create = &TSTarget::CreateInstance<TestNodeDerived>;
        desc.m_Initialized = &done;
        TSTarget::RegisterTarget(&desc);
    }
    return &desc;
}

TSTargetDesc* TestLife::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    if (!done) {
        desc.CopyFrom(TSTarget::GetDescStatic());
        desc.m_Name = "TestLife";
        desc.m_Create = &TSTarget::CreateInstance<TestLife>;
        desc.AddSignal("flag", "bool");
        desc.m_InterfaceNames.add(TSStr("TestFace"));
        desc.m_Initialized = &done;
        TSTarget::RegisterTarget(&desc);
    }
    return &desc;
}

TSTargetDesc* TestTicker::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    if (!done) {
        static TSBoolPVP original;
        static TSBoolPVP enabled;
        desc.CopyFrom(TSTarget::GetDescStatic());
        desc.m_Name = "TestTicker";
        desc.m_Create = &TSTarget::CreateInstance<TestTicker>;
        desc.m_Initialized = &done;
        DescribeProcessing(desc, original, enabled);
        TSTarget::RegisterTarget(&desc);
    }
    return &desc;
}

// A type that keeps its objects out of the per-type index.
namespace {
class TestHidden : public TestNode {
public:
    static TSTargetDesc* GetDescStatic() {
        static bool done = false;
        static TSTargetDesc desc;
        if (!done) {
            desc.CopyFrom(*TestNode::GetDescStatic());
            desc.m_Name = "TestHidden";
            desc.m_Create = &TSTarget::CreateInstance<TestHidden>;
            desc.m_Flags = TSTargetDesc::kNoTypeIndex;
            desc.m_Initialized = &done;
            TSTarget::RegisterTarget(&desc);
        }
        return &desc;
    }
};

const bool registered = TSTypeInitializer::Get().Add(&TestNode::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestNodeDerived::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestLife::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestTicker::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestHidden::GetDescStatic);
} // namespace
