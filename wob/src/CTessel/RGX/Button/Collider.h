#pragma once
// The collider (logic type "Collider"): a node of the table model made a
// static physics body, with the impact speed from which its contacts are
// recorded; and its interface (logic type "ColliderInterface"), through
// which a game mode hears the strongest contact of each ball every frame.
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Color.h"
#include "qe/Types.h"

class Collider;

// The named debug colours, in index order ("NONE" 0 .. "BLACK" 8).
struct DebugColorList {
    static unsigned GetCount() { return 9; }
    static const char* GetLabel(unsigned index);
    static Qe::ColorRgb3f GetValue(unsigned index);
    static Qe::ColorRgb3f GetInvalid() { return {-1.0f, -1.0f, -1.0f}; }
    static const char* GetSignature() { return "ColorRgb3f"; }
};

// The debugColor provider. An index past the list in a binary description
// or a saved state is outside data: it reads as "NONE".
class TSDebugColorPVP : public TSEnumPVP<DebugColorList, Qe::ColorRgb3f> {
    using Base = TSEnumPVP<DebugColorList, Qe::ColorRgb3f>;

public:
    TS_PROVIDER_OVERLOADS(Base);
    bool Parse(TSEngine* engine, TSStreamReader& reader, Qe::ColorRgb3f& value) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, Qe::ColorRgb3f& value, unsigned version) override;
};

class TSCollider : public TSResourceTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSCollider() override;

    // Creates the body on the geometry node with the registration velocity.
    // A node the model lacks leaves the collider without a body.
    void InitializeGeometry() override;
    void DestroyGeometry() override;

    // Slot "setDebugRenderColor": the colour of the label equal to the text
    // (case matters); an unknown label changes nothing.
    void OnsetDebugRenderColor(const TSUcs2& label);

    Collider* GetBody() const { return m_Body; }

    void Setinclude_StickChecking(const bool& v) { m_IncludeStickChecking = v; }
    void SetdebugColor(const Qe::ColorRgb3f& v) { m_DebugColor = v; }
    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    // Reaches the body at once when it exists.
    void SetContactRegistrationVelocity(const f32& v);

    bool m_IncludeStickChecking = false;
    Qe::ColorRgb3f m_DebugColor;
    TSStr m_Geometry;
    f32 m_ContactRegistrationVelocity = 0.0f;

private:
    Collider* m_Body = nullptr;
};

class TSObjectPVPTSCollider : public TSObjectPVP<TSCollider*> {
public:
    TSObjectPVPTSCollider() : TSObjectPVP<TSCollider*>("Collider") {}
};

// While its owner runs and it is switched on, emits "contact" once per ball
// that touched the collider in the frame (the contact choice). Without an
// owner or a collider it stays silent and off. Its state is always 0.
class ColliderInterface : public StateHolder, public TSResourceInterfaceBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void PreInitialize() override { InitializeResources(); }
    void Initialize() override {}
    void Reset() override { DisableProcess(); }

    TSEngine* GetEngine() override { return TSTarget::GetEngine(); }
    bool& GetOriginalProcessEnabledRef() override { return m_OriginalProcessEnabled; }
    bool& GetProcessEnabledRef() override { return m_ProcessEnabled; }
    TSTarget* GetTSTarget() override { return this; }
    TSTarget* GetProcessableTarget() override { return this; }
    bool IsExclusive() override { return m_Exclusive; }
    void Pause(bool release) override;
    void Continue() override { Onset(m_LastProcessEnabled); }
    // Nothing without a resource to read.
    void EnableProcess() override;
    void Process(float dt) override;

    // "set", "setOn", "setOff": processing follows `on` while the owner
    // runs; otherwise only LastProcessEnabled keeps it.
    virtual void Onset(const bool& on);
    // The contact choice over the collider's recorded contacts.
    virtual void Contacted();

    void SetOriginalProcessEnabled(const bool& v) { m_OriginalProcessEnabled = v; }
    void SetProcessEnabled(const bool& v) { m_ProcessEnabled = v; }
    void SetLastProcessEnabled(const bool& v) { m_LastProcessEnabled = v; }
    void SetOwner(TSResourceOwnerBase* const& v) { m_Owner = v; }
    void SetExclusive(const bool& v) { m_Exclusive = v; }
    void SetResource(TSCollider* const& v) { m_Resource = v; }
    void SetAutoOn(const bool& v) { m_AutoOn = v; }
    void SetAutoOff(const bool& v) { m_AutoOff = v; }

    static unsigned SignalContact;

    bool m_OriginalProcessEnabled = false;
    bool m_ProcessEnabled = false;
    bool m_LastProcessEnabled = false;
    TSResourceOwnerBase* m_Owner = nullptr;
    bool m_Exclusive = false;
    TSCollider* m_Resource = nullptr;
    bool m_AutoOn = false;
    bool m_AutoOff = false;

private:
    void SlotEnableProcess(const s64&) { EnableProcess(); }
    void SlotDisableProcess(const s64&) { DisableProcess(); }
    void SlotSetOn(const s64&) { Onset(true); }
    void SlotSetOff(const s64&) { Onset(false); }
};
