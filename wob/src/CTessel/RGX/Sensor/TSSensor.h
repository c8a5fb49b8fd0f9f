#pragma once
// Sensors: places on the playfield that notice balls without touching them.
// "Sensor" is the common part: once per logic step it turns the entries and
// exits its physics sensor recorded into signals and listener calls, keeps
// the Bag (the balls that went in and have not come out), and answers
// questions about the balls inside. "PolySensor" takes its volume from a
// node's collision shape, "WireSensor" is a wire gate hung on a node.
//
// Ball masks: bit i is the ball of index i. An object of the plain type
// "Sensor" has no physics sensor: every mask it reads is 0.
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "physics/PhysicsTypes.h"
#include "qe/Array.h"
#include "qe/Types.h"

namespace Physics {
class SensorBase;
}
class TSSensor;

// The lowest ball of a mask that is not 0.
int LowestBall(u32 mask);
// `signal` of `emitter` once per ball of the mask, lowest first, with the
// ball's index.
void EmitBalls(TSTarget* emitter, unsigned signal, u32 mask);

// Anything that registers with a sensor as a listener: sensor interfaces and
// ramps (logic type "TSSensorInterfaceBase"). Both callbacks do nothing here.
class TSSensorInterfaceBase : public TSResourceInterfaceRo {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    virtual void EnteredCB(TSSensor* sensor, int mask) {
        (void)sensor;
        (void)mask;
    }
    virtual void LeftCB(TSSensor* sensor, int mask) {
        (void)sensor;
        (void)mask;
    }
};

// A reference to a sensor listener, written "SensorInterface" as the
// listener lists' elements are; it accepts every listener type (a ramp as
// well as a sensor interface), so a saved list keeps its ramps.
class TSObjectPVPTSSensorInterface : public TSObjectPVP<TSSensorInterfaceBase*> {
public:
    TSObjectPVPTSSensorInterface();
};
using TSSensorInterfaceArrayPVP = TSArrayPVP<TSSensorInterfaceBase*, TSObjectPVPTSSensorInterface>;

class TSSensor : public TSProcessableTarget<kProcessSensors>, public TSResource {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSSensor() override;

    // The Bag is not saved in hot-seat snapshots.
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    // No listeners, an empty Bag, processing as configured.
    void Reset() override;
    void AutoDump() override { TSResource::AutoDump(); }
    // Deletes the physics sensor (the subclasses make it).
    void DestroyGeometry() override;

    // Bag = the balls inside, then processing on.
    void EnableProcess() override;
    // Bag = 0, then processing off.
    void DisableProcess() override;
    TSTarget* GetTSTarget() override { return this; }
    // Entries first, then exits.
    void Process(float dt) override;

    void HandleEntered(int mask);
    void HandleLeft(int mask);
    // The signal once per set bit, lowest first, with the bit's number.
    void CallSignal(unsigned signal, int mask);

    // False for a listener already registered. The first listener switches
    // processing on unless it is configured on.
    bool AddListener(TSSensorInterfaceBase* listener);
    // The last listener gone switches processing off unless configured on.
    void RemoveListener(TSSensorInterfaceBase* listener);

    void OngetInside();
    void OngetInsideList();
    void OngetInsideListFirst();
    void OngetSafeInsideListFirst();

    // The physics sensor's masks; 0 without one.
    u32 Inside() const;
    u32 Entered() const;
    u32 Left() const;

    void SetBag(const s32& v) { m_Bag = v; }
    void SetListeners(const Qe::DynamicArray<TSSensorInterfaceBase*>& v) { m_Listeners = v; }

    static unsigned Signalentered, SignalenteredList, Signalleaved, SignalnothingInside, SignalleavedList,
        Signalinside, SignalinsideList, Signalempty, Signaldebug_unhandled;

    s32 m_Bag = 0;
    Qe::DynamicArray<TSSensorInterfaceBase*> m_Listeners;
    // Null until the geometry is initialised, and for ever in a plain "Sensor".
    Physics::SensorBase* m_PhysicsSensor = nullptr;

private:
    void SlotEnableProcess(const s64&) { EnableProcess(); }
    void SlotDisableProcess(const s64&) { DisableProcess(); }
    void SlotGetInside(const s64&) { OngetInside(); }
    void SlotGetInsideList(const s64&) { OngetInsideList(); }
    void SlotGetInsideListFirst(const s64&) { OngetInsideListFirst(); }
    void SlotGetSafeInsideListFirst(const s64&) { OngetSafeInsideListFirst(); }
    void callListeners(int mask, bool entered);

    // Reused from pass to pass: no allocation in steady state.
    Qe::DynamicArray<TSSensorInterfaceBase*> m_ListenerSnapshot;
};

class TSObjectPVPTSSensor : public TSObjectPVP<TSSensor*> {
public:
    TSObjectPVPTSSensor() : TSObjectPVP<TSSensor*>("Sensor") {}
};

// "PolySensor": the volume is the collision shape of the node Geometry.
class PolySensor : public TSSensor {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // A node the model lacks (or one without a shape) leaves it without a
    // physics sensor.
    void InitializeGeometry() override;

    void SetGeometry(const TSStr& v) { m_Geometry = v; }

    TSStr m_Geometry;
};

// "WireSensor": a wire of two segments (p0-p1, p1-p2, in the node's frame)
// hinged on the node Geometry; rgx2_mode counts a ball only while it touches.
class TSWireSensor : public TSSensor {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void InitializeGeometry() override;

    void Setrgx2_mode(const bool& v) { m_Rgx2Mode = v; }
    void SetGeometry(const TSStr& v) { m_Geometry = v; }
    void SetPoint(u16 i, const f32& v) { m_Points[i % 9] = v; }
    f32& GetPoint(u16 i) { return m_Points[i % 9]; }

    bool m_Rgx2Mode = true;
    TSStr m_Geometry;
    // p0 (X, Y, Z), p1, p2.
    static constexpr f32 kDefaultPoints[9] = {0.0f, -0.00987f, 0.00102f, 0.0f,     -0.01866f,
                                              0.00704f, 0.0f, -0.04276f, 0.00094f};
    f32 m_Points[9] = {0.0f, -0.00987f, 0.00102f, 0.0f, -0.01866f, 0.00704f, 0.0f, -0.04276f, 0.00094f};
};
