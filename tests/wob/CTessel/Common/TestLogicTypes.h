#pragma once
// Logic types the engine tests build with, registered like every logic class
// (static registration, numbered at the first engine).
//
// TestNode: "value" (int, default 7, saved), "label" (TSStr, not saved),
// "count" (s64, saved from version 14 on), "target" (a TestNode), "list"
// (TestNodes); slot "in" (Qe::s64); signals "out" (Qe::s64) and "Signal1" to
// "Signal4". TestNodeDerived derives from it. TestLife records its hooks in
// the shared event list. TestTicker is processed in the timers' queue.
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"

#include <functional>
#include <string>
#include <vector>

class TestNode;

struct TestNodePVP : TSObjectPVP<TestNode*> {
    TestNodePVP() : TSObjectPVP<TestNode*>("TestNode") {}
};
using TestNodeListPVP = TSArrayPVP<TestNode*, TestNodePVP>;

class TestNode : public TSTarget {
public:
    enum { kValue, kLabel, kCount, kTarget, kList, kPropertyCount };

    TestNode() { m_Value = 123; } // overwritten by the default at creation
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void SetValue(const s32& v) {
        m_Value = v;
        ++setterCalls[kValue];
    }
    void SetLabel(const TSStr& v) {
        m_Label = v;
        ++setterCalls[kLabel];
    }
    void SetCount(const s64& v) {
        m_Count = v;
        ++setterCalls[kCount];
    }
    void SetTarget(TestNode* const& v) {
        m_Target = v;
        ++setterCalls[kTarget];
    }
    void SetList(const Qe::DynamicArray<TestNode*>& v) {
        m_List = v;
        ++setterCalls[kList];
    }
    void OnIn(const s64& v) { received.push_back(v); }

    s32 m_Value = 0;
    TSStr m_Label;
    s64 m_Count = 0;
    TestNode* m_Target = nullptr;
    Qe::DynamicArray<TestNode*> m_List;
    int setterCalls[kPropertyCount] = {};
    std::vector<s64> received;

    static unsigned SignalOut;
    static unsigned SignalFirstNumbered;
};

class TestNodeDerived : public TestNode {
public:
    static TSTargetDesc* GetDescStatic();
};

// Shared record of hooks, "name:hook".
std::vector<std::string>& TestEvents();

class TestLife : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();

    void PreInitialize() override { note("pre"); }
    void InitializeGeometry() override { note("geometry"); }
    void DestroyGeometry() override { note("destroy"); }
    void Initialize() override {
        note("init");
        if (onInitialize) onInitialize(this);
    }
    void PostInitialize() override { note("post"); }
    void Reset() override { note("reset"); }
    void PreLoad() override { note("preload"); }
    bool PostLoad() override {
        note("postload");
        return wantsPostPostLoad;
    }
    void PostPostLoad() override { note("postpostload"); }

    void SetOrders(u8 reset, u8 postLoad) {
        m_ResetOrder = reset;
        m_PostLoadOrder = postLoad;
    }

    bool wantsPostPostLoad = false;
    std::function<void(TestLife*)> onInitialize;

private:
    void note(const char* hook) { TestEvents().push_back(std::string(GetName().GetData()) + ":" + hook); }
};

class TestTicker : public TSProcessableTarget<kProcessTimers> {
public:
    static TSTargetDesc* GetDescStatic();

    void Process(float dt) override {
        (void)dt;
        TestEvents().push_back(std::string(GetName().GetData()) + ":process");
        if (onProcess) onProcess(this);
    }
    void EnableProcess() override {
        ++enableCalls;
        TSProcessableTarget<kProcessTimers>::EnableProcess();
        if (onEnable) onEnable(this);
    }

    int enableCalls = 0;
    std::function<void(TestTicker*)> onProcess;
    std::function<void(TestTicker*)> onEnable;
};

inline TSStr S(const char* text) { return TSStr(text); }
inline std::string Str(const TSStr& s) { return std::string(s.GetData(), s.GetLength()); }
