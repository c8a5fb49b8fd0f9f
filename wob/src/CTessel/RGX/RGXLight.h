#pragma once
// The table's lamps as logic objects.
//
// A lamp (TSLight, "Light") binds one space of the table model to a
// table-runtime lamp (Light1) and sets how bright it is at full power and
// how fast it brightens and fades. Whether it is lit is decided by the
// table-runtime light controllers attached to it: each lamp follows the
// highest-priority active controller that claims it, the first attached
// among equals. The logic objects here make and program those controllers:
//
// - lamp effects (LampFx and its four programs) say how a controller's rows
//   flash or run;
// - logic light controllers ("LightController", "SingleLightController",
//   "ProcessableLightControllerForBetterFXs") play one effect on a lamp set
//   at a fixed priority, sharing one runtime controller per lamp set and
//   priority;
// - lamp handlers ("LampHandler") switch each lamp of a set to release (-1),
//   off (0), on (1) or blink (2), each with a runtime controller of their
//   own, and follow the pause and continue of a game mode;
// - lamp lists ("LampList") gather lamps and other lists into one set;
// - the global lamp switch ("GlobalLampOnOffHandler") lights the lamps of
//   playfield buttons;
// - the all-lamps controller (a member of the table root) keeps every lamp
//   dark under everything else at priority 1, or over everything at 10000
//   while the table is tilted, owns the runtime controllers made here, and
//   lists the lamps and flashers for the operator menu's tests.
//
// Keep rule: an effect applied by an object whose autoOff is true and whose
// priority is 9 or more lets its lamps go when its program ends; otherwise
// they stay held in the program's last state.
//
// Descriptions and saved states are outside data: an object missing its
// lamps, lamp list or effect does nothing (reported once at initialisation),
// saved lamp states outside -1 to 2 count as release, and a space the model
// lacks leaves its lamp unbound (reported by the table runtime).
#include "CTessel/Common/TSContainers.h"
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "qe/Vector.h"

class Light;
class Light1;
class SimpleLightController;
class Table;
class TSLight;
class TSLightControllerBase;
class TSTable;

// Lamp states shared by lamp handlers and the global lamp switch.
enum LampState : s32 { kLampRelease = -1, kLampOff = 0, kLampOn = 1, kLampBlink = 2 };

// Priorities: lamp handlers and light controllers default to 7; a handler's
// change effect runs at 13; the all-lamps background at 1, and at 10000
// while the table is tilted.
inline constexpr s32 kLampDefaultPriority = 7;
inline constexpr s32 kLampChangePriority = 13;
inline constexpr s32 kAllLampsPriority = 1;
inline constexpr s32 kAllLampsTiltPriority = 10000;

// The keep argument of an effect applied by an object with these settings.
inline bool LampKeep(bool autoOff, s64 priority) { return !autoOff || priority < 9; }

// Switches a runtime controller on or off; its lamps choose again when the
// flag changes.
void SetLightControllerActive(SimpleLightController* controller, bool active);

// ---- lamp effects ---------------------------------------------------------------------------

// Logic type "LampFx": the common timing of the effects. Applying the base
// changes nothing.
class LampFx : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Programs the controller's rows from the start; `keep` holds a row
    // claimed when its program ends.
    virtual void Apply(SimpleLightController* controller, bool keep) {
        (void)controller;
        (void)keep;
    }
    // Whether the effect programs every row (true) or one.
    virtual bool IsMultiLamp() { return true; }
    virtual bool IsFinished(SimpleLightController* controller) {
        (void)controller;
        return true;
    }
    // Claims the effect's rows again and keeps them, in their present
    // state, without restarting the program.
    virtual void TurnOn(SimpleLightController* controller) { (void)controller; }

    void SetonTime(const f32& v) { m_OnTime = v; }
    void SetoffTime(const f32& v) { m_OffTime = v; }
    void Setcount(const s64& v) { m_Count = v; }
    void SetisOnAtBegin(const bool& v) { m_IsOnAtBegin = v; }
    s32 Count() const { return s32(m_Count); }

    f32 m_OnTime = 0.1f;
    f32 m_OffTime = 0.1f;
    s64 m_Count = 1;
    bool m_IsOnAtBegin = true;
};

class TSObjectPVPLampFx : public TSObjectPVP<LampFx*> {
public:
    TSObjectPVPLampFx() : TSObjectPVP<LampFx*>("LampFx") {}
};

// Logic type "Flash": one row `idx` of the controller, started after `wait`.
// A row the controller lacks gets nothing and counts as finished.
class Flash : public LampFx {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Apply(SimpleLightController* controller, bool keep) override;
    bool IsMultiLamp() override { return false; }
    bool IsFinished(SimpleLightController* controller) override;
    void TurnOn(SimpleLightController* controller) override;

    void Setidx(const s64& v) { m_Idx = v; }
    void Setwait(const f32& v) { m_Wait = v; }

    s64 m_Idx = 0;
    f32 m_Wait = 0.0f;

private:
    bool hasRow(SimpleLightController* controller) const;
};

// A reference to a "Flash" (an empty one is written "None").
class TSObjectPVPFlash : public TSObjectPVP<Flash*> {
public:
    TSObjectPVPFlash() : TSObjectPVP<Flash*>("Flash") {}
};

// The three running lights share their answers: finished when no row has
// changes left, turned on by claiming every row.
class RunningLightBase : public LampFx {
public:
    bool IsFinished(SimpleLightController* controller) override;
    void TurnOn(SimpleLightController* controller) override;
};

// Logic type "RunningLight_idx": row i starts after i x delta (a negative
// delta starts only row 0).
class RunningLight_idx : public RunningLightBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Apply(SimpleLightController* controller, bool keep) override;
    void Setdelta(const f32& v) { m_Delta = v; }

    f32 m_Delta = 0.0f;
};

// Logic type "RunningLight_radial": a wave from the space `center` at
// `speed` units a second (inward when negative). The centre is taken at
// PostInitialize; a centre the model lacks is the origin (reported).
class RunningLight_radial : public RunningLightBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void PostInitialize() override;
    void Apply(SimpleLightController* controller, bool keep) override;

    void Setcenter(const TSStr& v) { m_Center = v; }
    void Setspeed(const f32& v) { m_Speed = v; }

    TSStr m_Center;
    f32 m_Speed = 0.0f;
    Qe::Point3_float m_CentrePoint;
};

// Logic type "RunningLight_linear": a wave along (X, Y, Z), copied at
// PostInitialize, from the lamp furthest back. `direction` is kept for
// descriptions and read by nothing.
class RunningLight_linear : public RunningLightBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void PostInitialize() override;
    void Apply(SimpleLightController* controller, bool keep) override;

    void Setdirection(const TSStr& v) { m_DirectionName = v; }
    void SetX(const f32& v) { m_X = v; }
    void SetY(const f32& v) { m_Y = v; }
    void SetZ(const f32& v) { m_Z = v; }
    void Setspeed(const f32& v) { m_Speed = v; }

    TSStr m_DirectionName;
    f32 m_X = 0.0f;
    f32 m_Y = 0.0f;
    f32 m_Z = 0.0f;
    f32 m_Speed = 0.0f;
    Qe::Vector3_float m_Direction;
};

// ---- lamp sets --------------------------------------------------------------------------------

// A runtime controller made for a lamp set, under its priority.
struct TSLightControllerEntry {
    s32 priority = 0;
    SimpleLightController* controller = nullptr;
    bool operator<(const TSLightControllerEntry& other) const { return priority < other.priority; }
};

// Logic type "LampListBase": anything that stands for a set of lamps (a
// lamp, a list). Keeps the runtime controllers made for it, by priority; it
// does not own them.
class LampListBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    virtual int GetLampNum() { return 0; }
    // The index-th lamp (callers keep to indices below GetLampNum()).
    virtual TSLight* GetLamp(unsigned index) {
        (void)index;
        return nullptr;
    }

    // The controller entered under exactly this priority, or null.
    SimpleLightController* GetController(int priority) const;
    void AddController(int priority, SimpleLightController* controller);
    int GetControllerCount() const { return m_Controllers.GetCount(); }

    static bool m_LampListBaseRegistered;

protected:
    TSSortedArray<TSLightControllerEntry> m_Controllers;
};

class TSObjectPVPLampListBase : public TSObjectPVP<LampListBase*> {
public:
    TSObjectPVPLampListBase() : TSObjectPVP<LampListBase*>("LampListBase") {}
};

// Logic type "Light": one lamp of the model. Only intensity is saved; the
// runtime saves the lamp's level.
class TSLight : public LampListBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~TSLight() override;
    // Binds the runtime lamp to the space `geometry` (or `Altgeometry`),
    // sets its rates (1 / onTime, 1 / offTime; a time of 0 or less, or not
    // a number, reaches its target in one frame) and registers the lamp with
    // the all-lamps controller. Again later: intensity only.
    void InitializeGeometry() override;
    void DestroyGeometry() override;
    void Initialize() override;
    bool PostLoad() override;
    // Dark at once, without fading.
    void Reset() override;
    int GetLampNum() override { return 1; }
    TSLight* GetLamp(unsigned) override { return this; }
    // The runtime lamp; null before the geometry is built.
    Light1* GetLamp() const { return m_Light; }

    void OnsetIntensity(const f32& value);

    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void SetAltgeometry(const TSStr& v) { m_AltGeometry = v; }
    void Setintensity(const f32& v) { m_Intensity = v; }
    void SetonTime(const f32& v) { m_OnTime = v; }
    void SetoffTime(const f32& v) { m_OffTime = v; }
    void SetskipTest(const bool& v) { m_SkipTest = v; }
    void SetnameForTheOpMenu(const TSUcs2& v) { m_NameForTheOpMenu = v; }
    void SetisFlasher(const bool& v) { m_IsFlasher = v; }
    void SetautoHide(const bool& v) { m_AutoHide = v; }

    // The rate of a lamp taking `seconds` from one end to the other.
    static f32 RateFor(f32 seconds);

    TSStr m_Geometry;
    TSStr m_AltGeometry;
    f32 m_Intensity = 1.4f;
    f32 m_OnTime = 0.05f;
    f32 m_OffTime = 0.1f;
    bool m_SkipTest = false;
    TSUcs2 m_NameForTheOpMenu;
    bool m_IsFlasher = false;
    bool m_AutoHide = true;

private:
    void applyIntensity();

    Light1* m_Light = nullptr;
    // Whether the table runtime lists the lamp (its space was found).
    bool m_Bound = false;
};

class TSObjectPVPTSLight : public TSObjectPVP<TSLight*> {
public:
    TSObjectPVPTSLight() : TSObjectPVP<TSLight*>("Light") {}
};

// Logic type "LampList": members Lamp_00 to Lamp_255 (lamps, lists, any lamp
// set) flattened into one list of lamps when it initialises. A member that
// is the list itself is skipped, and a longer cycle through other lists is
// reported and contributes nothing.
class LampList : public LampListBase {
public:
    static constexpr int kMembers = 256;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    int GetLampNum() override;
    TSLight* GetLamp(unsigned index) override;

    void SetMember(u16 index, LampListBase* const& member) { m_Members[index] = member; }
    LampListBase*& GetMember(u16 index) { return m_Members[index]; }

    LampListBase* m_Members[kMembers] = {};
    Qe::DynamicArray<TSLight*> m_Lamps;

private:
    // True while this list is flattening (a member reaching it again is a
    // cycle).
    bool m_Flattening = false;
};

// ---- light controllers ------------------------------------------------------------------------

// Logic type "LightControllerBase": plays `prg` on its runtime controller at
// `priority` when activated, lets the lamps go on `off`. ControllerState
// (saved) says what to bring back after a load: 0 off, 1 held, 2 running,
// 3 another light controller activated the shared controller last.
class TSLightControllerBase : public StateHolder, public TSResource {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // 1 while the runtime controller is on.
    s32 GetState() override;
    f32 GetStateF() override { return f32(GetState()); }
    virtual void Onactivate();
    virtual void Onoff();
    TSTarget* GetTSTarget() override { return this; }
    void AutoDump() override { TSResource::AutoDump(); }

    void Initialize() override;
    void PreSave() override;
    bool PostLoad() override;
    void Reset() override { Onoff(); }

    // On again, and the effect claims its rows without restarting.
    void TurnOn();
    SimpleLightController* GetController() const { return m_Controller; }
    bool Keep() const { return LampKeep(m_AutoOff, m_Priority); }

    void SetControllerState(const s64& v) { m_ControllerState = v; }
    void Setprg(LampFx* const& v) { m_Prg = v; }
    void SetautoOff(const bool& v) { m_AutoOff = v; }
    void Setpriority(const s64& v) { m_Priority = v; }

    s64 m_ControllerState = 0;
    LampFx* m_Prg = nullptr;
    bool m_AutoOff = true;
    s64 m_Priority = kLampDefaultPriority;

protected:
    // The all-lamps controller of this object's table, or null.
    class AllLightController* Lamps() const;
    TSTable* Table() const;
    // Once, at initialisation: what the controller lacks.
    void ReportMissing(const char* what) const;

    SimpleLightController* m_Controller = nullptr;

private:
    void SlotHandleractivate(const s64&) { Onactivate(); }
    void SlotHandleroff(const s64&) { Onoff(); }
};

// Logic type "LightController": every lamp of `lamplist`. Controllers on the
// same list object and priority share one runtime controller.
class TSLightController : public TSLightControllerBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;

    void Setlamplist(LampListBase* const& v) { m_LampList = v; }

    LampListBase* m_LampList = nullptr;
    Qe::DynamicArray<Light*> m_Lights;
};

// Logic type "SingleLightController": one lamp. Controllers on the same lamp
// and priority share one runtime controller, with the handlers' too when
// they asked without a name.
class SingleLightController : public TSLightControllerBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;

    // A runtime controller on `lamp` alone at `priority`, switched off.
    // With an empty name one made earlier for the lamp at that priority is
    // shared; with a name every call makes a new one. Null without a lamp
    // or a runtime lamp.
    static SimpleLightController* GetController(TSTable* table, TSLight* lamp, int priority, const TSStr& name);
    using TSLightControllerBase::GetController;

    void Setlamp(TSLight* const& v) { m_Lamp = v; }

    TSLight* m_Lamp = nullptr;
};

// Logic type "ProcessableLightControllerForBetterFXs": a "LightController"
// that, while its effect plays, watches (queue 0) for the moment no row is
// claimed or waiting any more; then it switches off and emits "fxFinished"
// once.
class ProcessableLightControllerForBetterFXs : public TSLightController,
                                               public TSProcessable<kProcessLightControllers> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    void Onactivate() override;
    void Onoff() override;
    void Process(float dt) override;
    void Reset() override { TSLightController::Reset(); }

    TSEngine* GetEngine() override { return TSTarget::GetEngine(); }
    bool& GetOriginalProcessEnabledRef() override { return m_OriginalProcessEnabled; }
    bool& GetProcessEnabledRef() override { return m_ProcessEnabled; }
    TSTarget* GetProcessableTarget() override { return this; }

    void SetOriginalProcessEnabled(const bool& value) { m_OriginalProcessEnabled = value; }
    void SetProcessEnabled(const bool& value) { m_ProcessEnabled = value; }
    void OnEnableProcess(const s64&) { EnableProcess(); }
    void OnDisableProcess(const s64&) { DisableProcess(); }

    bool m_OriginalProcessEnabled = false;
    bool m_ProcessEnabled = false;

    static unsigned SignalfxFinishedIndex;
};

// ---- lamp handlers ----------------------------------------------------------------------------

// Logic type "LampHandler" (also "LampHandlerX1", "X2", "X4", "X8": the same
// class; the lamp count always comes from `lamps`). Each lamp has a runtime
// controller of the handler's own at its priority and a state: -1 release,
// 0 off, 1 on, 2 blink, shown with OffFx, OnFx, BlinkFx (a state without an
// effect claims nothing). With a pausing owner, requests made while it is
// paused wait in Stack and the lamps are let go until it continues.
class LampHandler : public TSTarget, public TSResourceInterfaceBase, public TSResource {
public:
    static constexpr u8 kPostLoadOrder = 42;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void PreInitialize() override;
    void Initialize() override;
    void PreSave() override;
    bool PostLoad() override;
    void PostPostLoad() override;
    void Reset() override;
    void AutoDump() override { TSResource::AutoDump(); }

    TSEngine* GetEngine() override { return TSTarget::GetEngine(); }
    bool& GetOriginalProcessEnabledRef() override { return m_OriginalProcessEnabled; }
    bool& GetProcessEnabledRef() override { return m_ProcessEnabled; }
    TSTarget* GetProcessableTarget() override { return this; }
    TSTarget* GetTSTarget() override { return this; }
    void Deallocate(TSResource* resource) override;
    bool IsExclusive() override { return false; }
    void Pause(bool release) override;
    void Continue() override;

    // The one way a lamp changes; true when it applied a state other than
    // release. `force` applies even while the owner is paused and even
    // when the lamp already is in that state.
    bool SetState(int lamp, int state, bool force);
    // Every lamp let go and the change effect stopped; the stack is kept.
    void ReleaseAllController();

    int GetLampCount() const { return m_States.count; }
    s32 GetLampState(int lamp) const { return m_States[lamp]; }
    SimpleLightController* GetLampController(int lamp) const { return m_LampControllers[lamp]; }
    TSLightController* GetChangeController() const { return m_ChangeController; }

    // Slots.
    void Onpop1();
    void Onpush1();
    void OnsetLevel(s64 level);
    void Onon(s64 lamp);
    void OnonlyOn(s64 lamp);
    void Onoff(s64 lamp);
    void Onblink(s64 lamp);
    void Onrelease(s64 lamp);
    void OnallOff();
    void OnallOn();
    void OnallBlink();
    void OnchangeFx();
    void OnreleaseAllController();

    void SetOriginalProcessEnabled(const bool& v) { m_OriginalProcessEnabled = v; }
    void SetProcessEnabled(const bool& v) { m_ProcessEnabled = v; }
    void SetStoredStates(const Qe::DynamicArray<s32>& v) { m_StoredStates = v; }
    void SetStack(const Qe::DynamicArray<s32>& v) { m_Stack = v; }
    void SetPauserOwner(TSResourceOwnerBase* const& v) { m_PauserOwner = v; }
    void Setlamps(LampListBase* const& v) { m_Lamps = v; }
    void SetOnFx(LampFx* const& v) { m_OnFx = v; }
    void SetOffFx(LampFx* const& v) { m_OffFx = v; }
    void SetBlinkFx(LampFx* const& v) { m_BlinkFx = v; }
    void SetChangeFx(LampFx* const& v) { m_ChangeFx = v; }
    void SetautoOff(const bool& v) { m_AutoOff = v; }
    void Setpriority(const s64& v) { m_Priority = v; }
    void SetignoreWhenOwnerPaused(const bool& v) { m_IgnoreWhenOwnerPaused = v; }

    bool m_OriginalProcessEnabled = false;
    bool m_ProcessEnabled = false;
    Qe::DynamicArray<s32> m_StoredStates;
    Qe::DynamicArray<s32> m_Stack;
    TSResourceOwnerBase* m_PauserOwner = nullptr;
    LampListBase* m_Lamps = nullptr;
    LampFx* m_OnFx = nullptr;
    LampFx* m_OffFx = nullptr;
    LampFx* m_BlinkFx = nullptr;
    LampFx* m_ChangeFx = nullptr;
    bool m_AutoOff = true;
    s64 m_Priority = kLampDefaultPriority;
    bool m_IgnoreWhenOwnerPaused = false;

private:
    // The slot does nothing: ignoring while the owner is not running (a
    // missing owner counts as running).
    bool ignored();
    bool ownerPaused();
    // A saved or stacked entry as a state: -1 for anything but -1 to 2.
    static s32 sanitized(s32 state);
    void restoreStoredStates();

    void SlotHandlerpop1(const s64&) { Onpop1(); }
    void SlotHandlerpush1(const s64&) { Onpush1(); }
    void SlotHandlersetLevel(const s64& v) { OnsetLevel(v); }
    void SlotHandleron(const s64& v) { Onon(v); }
    void SlotHandleronlyOn(const s64& v) { OnonlyOn(v); }
    void SlotHandleroff(const s64& v) { Onoff(v); }
    void SlotHandlerblink(const s64& v) { Onblink(v); }
    void SlotHandlerrelease(const s64& v) { Onrelease(v); }
    void SlotHandlerallOff(const s64&) { OnallOff(); }
    void SlotHandlerallOn(const s64&) { OnallOn(); }
    void SlotHandlerallBlink(const s64&) { OnallBlink(); }
    void SlotHandlerchangeFx(const s64&) { OnchangeFx(); }
    void SlotHandlerreleaseAllController(const s64&) { OnreleaseAllController(); }
    void OnEnableProcess(const s64&) { EnableProcess(); }
    void OnDisableProcess(const s64&) { DisableProcess(); }

    TSLightController* m_ChangeController = nullptr;
    LampFx* m_StateFx[3] = {nullptr, nullptr, nullptr};
    Qe::DynamicArray<SimpleLightController*> m_LampControllers;
    Qe::DynamicArray<s32> m_States;
};

// The sized registrations of the lamp handler.
class LampHandlerX1 : public LampHandler {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}
};
class LampHandlerX2 : public LampHandler {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}
};
class LampHandlerX4 : public LampHandler {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}
};
class LampHandlerX8 : public LampHandler {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}
};

// ---- the global lamp switch -----------------------------------------------------------------

// Logic type "GlobalLampOnOffHandler": playfield buttons register their lamp
// set (AddHandler) and switch it On (1), Off (0), Blink (2) or Release (-1);
// each answers the state the set is now in. One runtime controller per
// registered set, on its first lamp, at `priority`. A set never registered
// is not switched (answer -1); a state whose effect is unset switches the
// controller off.
class GlobalLampOnOffHandler : public TSTarget {
public:
    struct LHEntry {
        SimpleLightController* controller = nullptr;
        s32 state = kLampOff;
    };

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The table's switch (the first object of the type), or null.
    static GlobalLampOnOffHandler* Of(TSEngine* engine);

    // False (reported) for a missing or empty set; a set registered again
    // keeps its first entry.
    bool AddHandler(LampListBase* lamps);
    int On(LampListBase* lamps);
    int Off(LampListBase* lamps);
    int Blink(LampListBase* lamps);
    int Release(LampListBase* lamps);
    // 0 Off, 1 On, 2 Blink, -1 Release; anything else changes nothing and
    // answers the present state (-1 for an unregistered set).
    int SetState(LampListBase* lamps, int state);
    // The state of a registered set, -1 otherwise.
    int GetState(LampListBase* lamps) const;
    // The runtime controller of a registered set, or null.
    SimpleLightController* GetEntryController(LampListBase* lamps) const;
    // The registered sets by position (names, controllers).
    int GetEntryCount() const { return m_Entries.GetCount(); }
    const TSStr& GetEntryName(int i) const { return m_Entries.GetKey(i); }
    SimpleLightController* GetEntryController(int i) const { return m_Entries.GetValue(i).controller; }

    void PreSave() override;
    bool PostLoad() override;
    void Reset() override;

    void SetStateMap(const TSMap<TSStr, s32>& v) { m_State = v; }
    TSMap<TSStr, s32>& GetStateMap() { return m_State; }
    void SetOnFx(LampFx* const& v) { m_OnFx = v; }
    void SetOffFx(LampFx* const& v) { m_OffFx = v; }
    void SetBlinkFx(LampFx* const& v) { m_BlinkFx = v; }
    void Setpriority(const s64& v) { m_Priority = v; }

    TSMap<TSStr, s32> m_State;
    LampFx* m_OnFx = nullptr;
    LampFx* m_OffFx = nullptr;
    LampFx* m_BlinkFx = nullptr;
    s64 m_Priority = kLampDefaultPriority;

private:
    int switchTo(LampListBase* lamps, int state);
    LHEntry* find(LampListBase* lamps);

    TSMap<TSStr, LHEntry> m_Entries;
};

// ---- the all-lamps controller -----------------------------------------------------------------

// A plain member of the table root. Row i of its runtime controller drives
// the i-th registered lamp.
class AllLightController {
public:
    explicit AllLightController(TSTable* table) : m_Table(table) {}
    virtual ~AllLightController();
    AllLightController(const AllLightController&) = delete;
    AllLightController& operator=(const AllLightController&) = delete;

    // Makes the all-lamps controller (priority 1, processed every frame) if
    // it is not there yet.
    void Check();
    // From each lamp's InitializeGeometry.
    void RegisterLamp(TSLight* lamp);
    // After every Initialize: attached to every lamp, inactive.
    virtual void InitAllCtrl1();
    // Initialised again (its rows made anew) and off, when a controller is
    // made for a single lamp; once armed it is armed again at once.
    void Rearm();
    // Every row a steady, claimed "off" at priority 1, active.
    virtual void InitAllCtrl2();
    // Lamp handlers, then light controllers reset; then InitAllCtrl2.
    virtual void ResetAll();

    // New runtime objects (owned by the caller; the name is not kept).
    Light1* CreateLight(const TSStr& name);
    SimpleLightController* CreateLightController(const TSStr& name);
    // Takes ownership of a runtime controller made for a lamp set and lists
    // it with the table runtime (processed and saved, in creation order).
    void AddController(SimpleLightController* controller);
    // The light controller that activated `controller` last, or null.
    TSLightControllerBase* GetLastFx(SimpleLightController* controller) const;
    void SetLastFx(SimpleLightController* controller, TSLightControllerBase* by);

    // Every runtime controller that is on and claims lamps, with the logic
    // object that drives it, to the "TS" log (ordered by controller).
    void Dump() const;

    // The background's priority: 1 in play, 10000 while tilted.
    void SetPriority(s32 priority);
    s32 GetPriority() const;

    TSTable* GetTable() const { return m_Table; }
    // The table runtime, or null once it is gone.
    ::Table* GetRuntime() const;
    SimpleLightController* GetAllController() const { return m_AllController; }
    const Qe::DynamicArray<s32>& GetLampIndices() const { return m_LampIndices; }
    const Qe::DynamicArray<s32>& GetFlasherIndices() const { return m_FlasherIndices; }
    const Qe::DynamicArray<TSLight*>& GetLamps() const { return m_Lamps; }
    const Qe::DynamicArray<SimpleLightController*>& GetControllers() const { return m_Controllers; }

private:
    TSTable* m_Table;
    SimpleLightController* m_AllController = nullptr;
    Qe::DynamicArray<s32> m_LampIndices;
    Qe::DynamicArray<s32> m_FlasherIndices;
    Qe::DynamicArray<TSLight*> m_Lamps;
    Qe::DynamicArray<SimpleLightController*> m_Controllers;
    TSMap<SimpleLightController*, TSLightControllerBase*> m_LastActivation;
};
