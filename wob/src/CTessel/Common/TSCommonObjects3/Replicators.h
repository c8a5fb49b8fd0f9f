#pragma once
// Replicators fan one value out to Signal1 .. Signal32 in that order, each
// output's whole chain running before the next; every output gets the value
// as it arrived. The start signal fires "Start" at every game start.
#include "CTessel/Common/TSCommonObjects1/TSPayloadTypes.h"
#include "CTessel/Common/TSTarget.h"

template <class Payload>
class TSReplicator : public TSTarget {
public:
    using Value = typename Payload::Value;
    static constexpr int kOutputs = 32;

    static void Describe(TSTargetDesc& desc);
    void Oninput(const Value& v);
};

class ReplicatorVOID : public TSReplicator<TSPayloadVOID> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReplicatorBOOL : public TSReplicator<TSPayloadBOOL> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReplicatorINT : public TSReplicator<TSPayloadINT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReplicatorFLOAT : public TSReplicator<TSPayloadFLOAT> {
public:
    static TSTargetDesc* GetDescStatic();
};
class ReplicatorSTRING : public TSReplicator<TSPayloadSTRING> {
public:
    static TSTargetDesc* GetDescStatic();
};

// Logic type "StartSignal". The game start iterates the objects of this type
// through the engine's per-type index and calls Start on each.
class StartSignal : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Start() { EmitVoid(m_StartIndex); }
    // Start on every start signal of the engine, in the index's order.
    static void StartAll(TSEngine& engine);

private:
    static unsigned m_StartIndex;
};
