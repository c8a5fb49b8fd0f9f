// Mechanism controllers and the manual animation controller (Mechanics.h).
#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/Mechanics.h"
#include "CTessel/RGX/TSTable.h"
#include "table/AnimationPlayer.h"

#include <cmath>

namespace {
// The "nothing waits" value for the s64 state fields. It is negative, so the tests with >= 0 and <
// 0 below exclude it without naming it, along with every other negative number.
constexpr s64 kNoState = INT64_MIN;

// "prefix" + the number with at least two digits ("enterState_07").
TSStr paddedMemberName(const char* prefix, int k) {
    // The slot and signal loops in Describe name their numbered members through this helper, so
    // both sides follow the same padding rule.
    Qe::String text;
    text.format("%n%n", Qe::PureString(prefix), Qe::fs32(2, 2, k, 10));
    return TSBlockAllocator::GetGlobalAllocator().Allocate(text);
}

// An object without an owner counts as running, so only an owner that exists and is stopped blocks
// a request. Both controllers' OwnerRunning methods rest on this rule.
bool interfaceOwnerRuns(TSResourceInterfaceBase& object) {
    TSResourceOwnerBase* owner = object.GetOwner();
    return !owner || owner->IsRunning();
}

// False as well when the object has no engine, so PostLoad treats that case like an ordinary load.
bool inHotseatSnapshot(const TSTarget* object) {
    TSEngine* engine = object->GetEngine();
    return engine && engine->IsHotseatSaveMode();
}
}  // namespace

// ---- MechanicsControllerBase ----------------------------------------------------------------------

TSTargetDesc* MechanicsControllerBase::GetDescStatic() {
    return TSDescribeClassOnce<MechanicsControllerBase>(*TSResourceInterface::GetDescStatic(),
                                                        "MechanicsControllerBase");
}

// ---- MechanicsController -----------------------------------------------------------------------------

unsigned MechanicsController::SignalStateReached = 0;
// These indexes hold 0 until Describe stores what AddSignal returned, so nothing may be emitted
// through them before the class has been described.
unsigned MechanicsController::SignalStateReady = 0;
unsigned MechanicsController::SignalReportedState = 0;
unsigned MechanicsController::SignalClipTime = 0;
unsigned MechanicsController::SignalIsPlaying = 0;
unsigned MechanicsController::SignalIsStopped = 0;
// Index of the first numbered stateReached signal. AnimFinished adds the state number to it: if it
// were 20, state 7 would go out as signal 27.
unsigned MechanicsController::SignalStateReachedFirst = 0;

// Registered as "MechanicsControllerX"; the plain name "MechanicsController" belongs to
// MechanicsController8, which derives from this class and inherits its slots and signals.
TSTargetDesc* MechanicsController::GetDescStatic() {
    return TSDescribeClassOnce<MechanicsController>(*MechanicsControllerBase::GetDescStatic(),
                                                    "MechanicsControllerX");
}

// Binds property, slot and signal names to members. The value descriptions are static because
// their addresses are handed to the descriptor and must outlive this call.
void MechanicsController::Describe(TSTargetDesc& desc) {
    using C = MechanicsController;
    desc.SetMultiSizes({2, 4, 8, 16, 32, 64, 128, 150});
    static TSIntArrayPVP stack;
    static TSInt64PVP next;
    // This one description serves Next, Paused_State and pausedState, so all three default to "no
    // state" and a change here changes all of them.
    next.SetDefaultValue(kNoState);
    static TSFloatPVP speed;
    speed.SetDefaultValue(1.0f);
    static TSBoolPVP autoContinue;
    autoContinue.SetDefaultValue(true);
    static TSBoolPVP detection;
    detection.SetDefaultValue(true);
    static TSObjectPVPMechanicsBase resource;
    static TSObjectPVPArrayBase blend;
    desc.AddProperty("Stack", TSBindSetter<&C::SetStack>(), TSBindGetter<&C::m_Stack>(), &stack, 2,
                     kStackSaveVersion);
    desc.AddProperty("Next", TSBindSetter<&C::SetNext>(), TSBindGetter<&C::m_Next>(), &next, 2);
    // Two properties with similar names reach different fields: Paused_State is the state Pause
    // remembered in order to return to it, pausedState is the state to enter while paused.
    desc.AddProperty("Paused_State", TSBindSetter<&C::SetPaused_State>(), TSBindGetter<&C::m_PausedStateRemembered>(),
                     &next, 2);
    desc.AddProperty("pausedState", TSBindSetter<&C::SetpausedState>(), TSBindGetter<&C::m_PausedState>(), &next, 2);
    desc.AddProperty("speed", TSBindSetter<&C::Setspeed>(), TSBindGetter<&C::m_Speed>(), &speed, 2);
    desc.AddProperty("pauseAutoCountinue", TSBindSetter<&C::SetpauseAutoCountinue>(),
                     TSBindGetter<&C::m_PauseAutoContinue>(), &autoContinue, 0);
    desc.AddProperty("allocateTimeAnimDetection", TSBindSetter<&C::SetallocateTimeAnimDetection>(),
                     TSBindGetter<&C::m_AllocateTimeAnimDetection>(), &detection, 0);
    desc.AddProperty("Resource", TSBindSetter<&C::SetResource>(), TSBindGetter<&C::m_Resource>(), &resource, 0);
    desc.AddProperty("customBlend", TSBindSetter<&C::SetcustomBlend>(), TSBindGetter<&C::m_CustomBlend>(), &blend, 0);
    desc.AddSlot("pushState", TSBindSlot<&C::OnpushState>(), "void");
    desc.AddSlot("popState", TSBindSlot<&C::OnpopState>(), "void");
    desc.AddSlot("enterState", TSBindSlot<&C::OnenterState>(), "Qe::s64");
    desc.AddSlot("rewind", TSBindSlot<&C::Onrewind>(), "Qe::s64");
    desc.AddSlot("rewind_withBlend", TSBindSlot<&C::Onrewind_withBlend>(), "Qe::s64");
    desc.AddSlot("reportState", TSBindSlot<&C::OnreportState>(), "void");
    desc.AddSlot("gotoState", TSBindSlot<&C::OngotoState>(), "Qe::s64");
    desc.AddSlot("getClipTime", TSBindSlot<&C::OngetClipTime>(), "void");
    desc.AddSlot("setSpeed", TSBindSlot<&C::OnsetSpeed>(), "float");
    desc.AddSlot("getAnimationStatus", TSBindSlot<&C::OngetAnimationStatus>(), "void");
    // The numbered members exist at every size: no threshold.
    for (int k = 0; k < kNumbered; ++k)
        desc.AddSlot("enterState_", -1, paddedMemberName("enterState_", k), TSBindSlot<&C::OnenterStateN>(u16(k)), "void");
    // The number is bound into each slot at registration, so the numbered slots are declared
    // "void" and their senders pass no state.
    for (int k = 0; k < kNumbered; ++k)
        desc.AddSlot("rewind_", -1, paddedMemberName("rewind_", k), TSBindSlot<&C::OnrewindN>(u16(k)), "void");
    SignalStateReached = unsigned(desc.AddSignal("stateReached", "Qe::s64"));
    SignalStateReady = unsigned(desc.AddSignal("stateReady", "Qe::s64"));
    SignalReportedState = unsigned(desc.AddSignal("reportedState", "Qe::s64"));
    SignalClipTime = unsigned(desc.AddSignal("clipTime", "float"));
    SignalIsPlaying = unsigned(desc.AddSignal("isPlaying", "void"));
    SignalIsStopped = unsigned(desc.AddSignal("isStopped", "void"));
    // Only the index for k == 0 is kept, and the others are found by adding to it. The signals
    // must therefore be registered in ascending order with no other AddSignal call inside the
    // loop.
    for (int k = 0; k < kNumbered; ++k) {
        const int index = desc.AddSignal("stateReached_", -1, paddedMemberName("stateReached_", k), "void");
        if (k == 0) SignalStateReachedFirst = unsigned(index);
    }
}

// Records the starting speed for Reset, clears the waiting and remembered states, and subscribes
// to the player's finished event, which drives AnimFinished. Without a mechanism it reports that
// once and subscribes to nothing.
void MechanicsController::Initialize() {
    m_InitialSpeed = m_Speed;
    m_Next = kNoState;
    m_PausedStateRemembered = kNoState;
    m_PostLoadOrder = kPostLoadOrder;
    MechanicsBase* mechanism = Mechanism();
    if (!mechanism) {
        TSMechanicsReport(this, "has no mechanism; it does nothing");
        return;
    }
    // Both the table and the player may be absent. In that case no finished event is subscribed to
    // here.
    TSTable* table = TSTableOf(this);
    if (table && mechanism->GetPlayer()) table->AddAnimFinishedTarget(mechanism->GetPlayer(), kAnimFinishedOrder, this);
}

bool MechanicsController::OwnerRunning() { return interfaceOwnerRuns(*this); }

// Every request for processing in this class passes this check, so a stopped owner keeps the
// controller from being activated through it.
void MechanicsController::EnableProcess() {
    if (OwnerRunning()) EnableProcessInternal();
}

// Common path for enterState, popState, Continue, PostPostLoad and the follow-up in AnimFinished.
// At most one request waits: while travelling to 3, a request for 5 is stored, a later 7 replaces
// it, and a request for 3 clears it. The number is taken by value on purpose of correctness:
// callers pass m_Next itself, which is cleared before n is used.
void MechanicsController::enter(s64 n) {
    MechanicsBase* mechanism = Mechanism();
    if (!mechanism || !OwnerRunning()) return;
    if (mechanism->Changeing()) {
        // The goal it travels to already: nothing waits.
        if (n == mechanism->m_State) {
            m_Next = kNoState;
            return;
        }
        // A change under way is not interrupted. The request is kept until AnimFinished finds the
        // mechanism settled and enters it from there.
        m_Next = n;
        EnableProcess();
        return;
    }
    m_Next = kNoState;
    // The speed goes to the mechanism before the state change, so the transition starts at the
    // controller's current speed.
    mechanism->SetSpeed(m_Speed);
    // A true result leaves processing on and the signals to AnimFinished. On false there is no end
    // of an animation to wait for, so stateReady is sent at once, without stateReached.
    if (mechanism->EnterState(int(n))) {
        EnableProcess();
    } else {
        DisableProcess();
        EmitInt(SignalStateReady, mechanism->m_State);
    }
}

// Ends a transition: announces the state reached, then starts the waiting request if there is one.
// A finished event that arrives while the mechanism is still changing is ignored, since the goal
// has not been reached yet.
void MechanicsController::AnimFinished(bool) {
    MechanicsBase* mechanism = Mechanism();
    if (!mechanism || mechanism->Changeing()) return;
    // Processing is switched off before the signals go out. Done later, it could cancel processing
    // that a receiver had just started by requesting another state.
    DisableProcess();
    const s32 s = mechanism->GetState();
    EmitInt(SignalStateReached, s);
    EmitInt(SignalStateReady, s);
    // Numbered signals exist only for 0 to kNumbered - 1. Without this check another state would
    // address an index outside that block; such states are reported by the two general signals
    // alone.
    if (s >= 0 && s < kNumbered) EmitVoid(SignalStateReachedFirst + unsigned(s));
    // Read after the signals, so it reflects whatever a receiver may have changed meanwhile.
    if (m_Next >= 0) {
        // A request for the state already reached is dropped instead of entered, which avoids a
        // second stateReady for the same arrival.
        if (m_Next == mechanism->m_State)
            m_Next = kNoState;
        else
            enter(m_Next);
    }
}

void MechanicsController::OnenterState(const s64& n) { enter(n); }

// Unlike enter, this does not wait for a running change: it drops the waiting request and plays at
// once with a blend of 0. PlayClip is called directly, so m_State has to be set here; state n and
// clip n share one number.
void MechanicsController::Onrewind(const s64& n) {
    MechanicsBase* mechanism = Mechanism();
    if (!mechanism || !OwnerRunning()) return;
    m_Next = kNoState;
    mechanism->SetSpeed(m_Speed);
    mechanism->m_State = n;
    mechanism->PlayClip(int(n), 0.0f);
    EnableProcess();
}

// Same sequence as Onrewind, but with a blend time chosen per state.
void MechanicsController::Onrewind_withBlend(const s64& n) {
    MechanicsBase* mechanism = Mechanism();
    if (!mechanism || !OwnerRunning()) return;
    // A state the array has no item for fades over the mechanism's own time.
    f32 blend = MechanicsBase::kOwnBlend;
    // The array is used only if it exists and n lies inside it. With three items, state 2 takes
    // item 2, while state 3 and state -1 keep kOwnBlend. The test for n >= 0 must come before the
    // cast to unsigned.
    if (m_CustomBlend && n >= 0 && n < m_CustomBlend->ItemsInUse())
        blend = m_CustomBlend->GetItemAsFloat(unsigned(n));
    m_Next = kNoState;
    mechanism->SetSpeed(m_Speed);
    mechanism->m_State = n;
    mechanism->PlayClip(int(n), blend);
    EnableProcess();
}

// Sets the state without a transition to follow: the waiting request is dropped, processing stops,
// and no signal is sent from here.
void MechanicsController::OngotoState(const s64& n) {
    MechanicsBase* mechanism = Mechanism();
    if (!mechanism || !OwnerRunning()) return;
    mechanism->GotoState(int(n));
    m_Next = kNoState;
    DisableProcess();
}

// Keeps the newest entries and drops the oldest. With five entries and keep = 3, drop is 2:
// entries 2, 3 and 4 move to 0, 1 and 2, then the last two are removed.
void MechanicsController::trimStack(int keep) {
    if (m_Stack.count <= keep) return;
    const int drop = m_Stack.count - keep;
    // Copying upwards is correct because each source lies ahead of its target and has not been
    // overwritten yet.
    for (int i = 0; i < keep; ++i) m_Stack[i] = m_Stack[i + drop];
    while (m_Stack.count > keep) m_Stack.removeAt(m_Stack.count - 1);
}

// Saves m_State, which during a change is already the goal and not the state being left.
void MechanicsController::OnpushState(const s64&) {
    MechanicsBase* mechanism = Mechanism();
    if (!mechanism) return;
    // Makes room for one entry first, so a push onto a full stack loses the oldest entry and the
    // count stays within kStackSize.
    trimStack(kStackSize - 1);
    m_Stack.add(s32(mechanism->m_State));
}

// Returns to the state pushed last, through enter, so it waits like any other request if a change
// is running. An empty stack leaves everything as it is.
void MechanicsController::OnpopState(const s64&) {
    if (!Mechanism() || m_Stack.count == 0) return;
    const s32 top = m_Stack[m_Stack.count - 1];
    enter(top);
    // The request may have been dropped; the entry goes either way.
    if (m_Stack.count > 0) m_Stack.removeAt(m_Stack.count - 1);
}

// Shared by this class's reportState and the interface's. During a change it gives the goal, as
// m_State already holds it.
s64 MechanicsController::ReportedState() {
    MechanicsBase* mechanism = Mechanism();
    return mechanism ? mechanism->m_State : kNoState;
}

// Time since the start of the current clip, in the player's time units; 0 whenever there is no
// player or no clip with known bounds.
f32 MechanicsController::ClipTime() {
    MechanicsBase* mechanism = Mechanism();
    AnimationPlayer* player = mechanism ? mechanism->GetPlayer() : nullptr;
    f32 start = 0.0f;
    f32 end = 0.0f;
    // Without a current clip (none played yet, or a pose) there is no time in it.
    if (!player || player->m_CurrentClip < 0 || !player->clipTimes(player->m_CurrentClip, start, end)) return 0.0f;
    // The player's time runs over the whole animation, not per clip: with a clip starting at 3.0
    // and a player time of 3.5 the result is 0.5.
    return player->m_Time - start;
}

// Also true while a request waits, so the status does not read as stopped between the end of one
// transition and the start of the next.
bool MechanicsController::IsPlayingNow() {
    MechanicsBase* mechanism = Mechanism();
    return IsActive() || (mechanism && mechanism->PlayerPlaying()) || m_Next >= 0;
}

void MechanicsController::OnreportState(const s64&) {
    if (Mechanism()) EmitInt(SignalReportedState, ReportedState());
}

void MechanicsController::OngetClipTime(const s64&) {
    if (Mechanism()) EmitFloat(SignalClipTime, ClipTime());
}

void MechanicsController::OngetAnimationStatus(const s64&) {
    if (!Mechanism()) return;
    EmitVoid(IsPlayingNow() ? SignalIsPlaying : SignalIsStopped);
}

// The speed is stored even if the owner is stopped or there is no mechanism. The next enter,
// rewind or Continue that reaches SetSpeed then applies it.
void MechanicsController::OnsetSpeed(const f32& v) {
    m_Speed = v;
    MechanicsBase* mechanism = Mechanism();
    if (mechanism && OwnerRunning()) mechanism->SetSpeed(v);
}

// Turns processing back on if the mechanism is in the middle of a change;
// allocateTimeAnimDetection set to false disables this.
void MechanicsController::Allocate(TSResource*) {
    MechanicsBase* mechanism = Mechanism();
    if (mechanism && mechanism->Changeing() && m_AllocateTimeAnimDetection) EnableProcess();
}

// Remembers where the controller was heading and optionally moves to a special state for the
// pause. It acts on the mechanism directly, so the owner check and the stateReady signal in enter
// do not apply.
void MechanicsController::Pause(bool) {
    MechanicsBase* mechanism = Mechanism();
    if (!mechanism) return;
    // The waiting request wins over the current goal: travelling to 2 with 5 waiting remembers 5,
    // since that is where the mechanism would have ended up.
    m_PausedStateRemembered = m_Next >= 0 ? m_Next : mechanism->m_State;
    // Cleared so that a finished event during the pause cannot carry the mechanism on to the old
    // request.
    m_Next = kNoState;
    // Skipped with the default pausedState, which is negative; the mechanism then keeps its state.
    if (m_PausedState >= 0) mechanism->EnterState(int(m_PausedState));
}

// Goes back to the state stored by Pause. With pauseAutoCountinue off it returns early and the
// remembered state stays in place, readable as Paused_State.
void MechanicsController::Continue() {
    MechanicsBase* mechanism = Mechanism();
    if (!mechanism || m_PausedStateRemembered < 0 || !m_PauseAutoContinue) return;
    enter(m_PausedStateRemembered);
    m_PausedStateRemembered = kNoState;
    // Needed in addition to enter, which returns before its own SetSpeed if the mechanism is still
    // travelling to the pause state.
    mechanism->SetSpeed(m_Speed);
}

// Restores the controller's own fields only; the mechanism's state and speed are not touched here.
void MechanicsController::Reset() {
    m_Next = kNoState;
    m_Stack.removeAll();
    m_Speed = m_InitialSpeed;
    m_PausedStateRemembered = kNoState;
    ResetProcess();
}

// The mechanism's m_SkipHotseat setting decides for the controller too. Without a mechanism the
// flag passed on is false.
bool MechanicsController::IsPropertySerializable(const TSPropertyDesc& desc) {
    MechanicsBase* mechanism = Mechanism();
    return IsSavedOutsideSkippedHotseat(desc, mechanism && mechanism->m_SkipHotseat);
}

bool MechanicsController::PostLoad() {
    // A saved stack is no longer than the newest entries it may hold.
    trimStack(kStackSize);
    MechanicsBase* mechanism = Mechanism();
    // True only for a hotseat snapshot whose mechanism does not opt out through m_SkipHotseat.
    return mechanism && inHotseatSnapshot(this) && !mechanism->m_SkipHotseat;
}

// Brings processing in line with the loaded values. A loaded waiting state goes through enter,
// which either starts it or keeps it waiting; with nothing waiting and an idle player, processing
// is stopped.
void MechanicsController::PostPostLoad() {
    MechanicsBase* mechanism = Mechanism();
    if (!mechanism) return;
    if (m_Next >= 0)
        enter(m_Next);
    else if (!mechanism->PlayerPlaying())
        DisableProcess();
}

// Adds no behaviour of its own. It exists to register the controller under the plain name with the
// single size 8.
TSTargetDesc* MechanicsController8::GetDescStatic() {
    return TSDescribeClassOnce<MechanicsController8>(*MechanicsController::GetDescStatic(), "MechanicsController");
}
void MechanicsController8::Describe(TSTargetDesc& desc) { desc.SetMultiSizes({8}); }

// ---- MechanicsControllerInterface ---------------------------------------------------------------------

unsigned MechanicsControllerInterface::SignalReportedState = 0;
// Separate from the controller's indexes: this class registers its own signals and emits them
// itself, so the numbers are not interchangeable.
unsigned MechanicsControllerInterface::SignalClipTime = 0;
unsigned MechanicsControllerInterface::SignalIsPlaying = 0;
unsigned MechanicsControllerInterface::SignalIsStopped = 0;

TSTargetDesc* MechanicsControllerInterface::GetDescStatic() {
    return TSDescribeClassOnce<MechanicsControllerInterface>(TSTarget::GetDescStatic(),
                                                             "MechanicsControllerInterface");
}

void MechanicsControllerInterface::Describe(TSTargetDesc& desc) {
    using I = MechanicsControllerInterface;
    // The one link to the controller. Every slot below looks it up through Controller() and does
    // nothing if that gives null.
    static TSObjectPVPMechanicsControllerBase controller;
    desc.AddProperty("controller", TSBindSetter<&I::Setcontroller>(), TSBindGetter<&I::m_Controller>(), &controller,
                     0);
    desc.AddSlot("enterState", TSBindSlot<&I::OnenterState>(), "Qe::s64");
    desc.AddSlot("rewind", TSBindSlot<&I::Onrewind>(), "Qe::s64");
    desc.AddSlot("rewind_withBlend", TSBindSlot<&I::Onrewind_withBlend>(), "Qe::s64");
    desc.AddSlot("gotoState", TSBindSlot<&I::OngotoState>(), "Qe::s64");
    desc.AddSlot("getAnimationStatus", TSBindSlot<&I::OngetAnimationStatus>(), "void");
    desc.AddSlot("reportState", TSBindSlot<&I::OnreportState>(), "void");
    desc.AddSlot("getClipTime", TSBindSlot<&I::OngetClipTime>(), "void");
    SignalReportedState = unsigned(desc.AddSignal("reportedState", "Qe::s64"));
    SignalClipTime = unsigned(desc.AddSignal("clipTime", "float"));
    SignalIsPlaying = unsigned(desc.AddSignal("isPlaying", "void"));
    SignalIsStopped = unsigned(desc.AddSignal("isStopped", "void"));
}

// The four state-changing slots hand the number straight to the controller's slot, so its rules on
// owner, waiting and blending hold here unchanged.
void MechanicsControllerInterface::OnenterState(const s64& n) {
    if (MechanicsController* c = Controller()) c->OnenterState(n);
}
void MechanicsControllerInterface::Onrewind(const s64& n) {
    if (MechanicsController* c = Controller()) c->Onrewind(n);
}
void MechanicsControllerInterface::Onrewind_withBlend(const s64& n) {
    if (MechanicsController* c = Controller()) c->Onrewind_withBlend(n);
}
void MechanicsControllerInterface::OngotoState(const s64& n) {
    if (MechanicsController* c = Controller()) c->OngotoState(n);
}
// The three queries do not call the controller's slots, because those would answer through the
// controller's signals. They take the value from its helper methods and emit on this object, and
// stay silent without a mechanism, as the controller does.
void MechanicsControllerInterface::OngetAnimationStatus(const s64&) {
    MechanicsController* c = Controller();
    if (c && c->Mechanism()) EmitVoid(c->IsPlayingNow() ? SignalIsPlaying : SignalIsStopped);
}
void MechanicsControllerInterface::OnreportState(const s64&) {
    MechanicsController* c = Controller();
    if (c && c->Mechanism()) EmitInt(SignalReportedState, c->ReportedState());
}
void MechanicsControllerInterface::OngetClipTime(const s64&) {
    MechanicsController* c = Controller();
    if (c && c->Mechanism()) EmitFloat(SignalClipTime, c->ClipTime());
}

// ---- ManualAnimationController ---------------------------------------------------------------------------

TSTargetDesc* ManualAnimationController::GetDescStatic() {
    return TSDescribeClassOnce<ManualAnimationController>(*TSResourceInterface::GetDescStatic(),
                                                          "ManualAnimationController");
}

void ManualAnimationController::Describe(TSTargetDesc& desc) {
    using M = ManualAnimationController;
    desc.SetMultiSizes({2, 4, 8, 16, 32, 64});
    static TSObjectPVPMechanicsBase resource;
    static TSInt64PVP savedState;
    static TSFloatPVP pos;
    // Any negative position means that none was sought. Initialize and the slots use -1 for it,
    // and Continue tests only the sign.
    pos.SetDefaultValue(-FLT_MAX);
    static TSFloatPVP speed;
    speed.SetDefaultValue(1.0f);
    static TSFloatPVP blendTime;
    desc.AddProperty("Resource", TSBindSetter<&M::SetResource>(), TSBindGetter<&M::m_Resource>(), &resource, 0);
    desc.AddProperty("SavedState", TSBindSetter<&M::SetSavedState>(), TSBindGetter<&M::m_SavedState>(), &savedState,
                     2);
    desc.AddProperty("Pos", TSBindSetter<&M::SetPos>(), TSBindGetter<&M::m_Pos>(), &pos, 2);
    desc.AddProperty("speed", TSBindSetter<&M::Setspeed>(), TSBindGetter<&M::m_Speed>(), &speed, 2);
    desc.AddProperty("blendTime", TSBindSetter<&M::SetblendTime>(), TSBindGetter<&M::m_BlendTime>(), &blendTime, 2);
    desc.AddSlot("play", TSBindSlot<&M::Onplay>(), "void");
    desc.AddSlot("stop", TSBindSlot<&M::Onstop>(), "void");
    desc.AddSlot("playClip", TSBindSlot<&M::OnplayClip>(), "Qe::s64");
    desc.AddSlot("seek", TSBindSlot<&M::Onseek>(), "float");
    desc.AddSlot("setSpeed", TSBindSlot<&M::OnsetSpeed>(), "float");
    desc.AddSlot("gotoState", TSBindSlot<&M::OngotoState>(), "Qe::s64");
    desc.AddSlot("gotoBegin", TSBindSlot<&M::OngotoBegin>(), "Qe::s64");
    desc.AddSlot("rewind", TSBindSlot<&M::Onrewind>(), "Qe::s64");
    desc.AddSlot("rewind_withBlend", TSBindSlot<&M::Onrewind_withBlend>(), "Qe::s64");
}

void ManualAnimationController::Initialize() {
    // Starts without a sought position, so a first Continue goes by the saved state.
    m_Pos = -1.0f;
    m_InitialSpeed = m_Speed;
    if (!Mechanism()) TSMechanicsReport(this, "has no mechanism; it does nothing");
}

bool ManualAnimationController::OwnerRunning() { return interfaceOwnerRuns(*this); }

// Guard for the slots: null means either no mechanism or a stopped owner, and both are handled
// alike. Pause and Continue call Mechanism() instead, so they work whatever the owner's running
// state.
MechanicsBase* ManualAnimationController::ready() { return OwnerRunning() ? Mechanism() : nullptr; }

// Plays the animation as a whole instead of a single clip, writing the player's fields directly.
void ManualAnimationController::Onplay(const s64&) {
    MechanicsBase* mechanism = ready();
    if (!mechanism) return;
    mechanism->SetSpeed(m_Speed);
    AnimationPlayer* player = mechanism->GetPlayer();
    if (!player) return;
    // Free running: no clip bounds, nothing finished, no fade.
    player->m_End = -1.0f;
    player->m_Start = -1.0f;
    // With no current clip, MechanicsController::ClipTime on the same player reports 0.
    player->m_CurrentClip = -1;
    player->m_FinishedClip = -1;
    player->m_Playing = true;
    player->m_BlendProgress = AnimationPlayer::kNoBlend;
    player->m_BlendRate = 0.0f;
}

// Clears only the playing flag; time, clip and bounds stay as they were.
void ManualAnimationController::Onstop(const s64&) {
    MechanicsBase* mechanism = ready();
    if (mechanism && mechanism->GetPlayer()) mechanism->GetPlayer()->m_Playing = false;
}

// Plays a clip without touching m_State, which is the difference from rewind.
void ManualAnimationController::OnplayClip(const s64& n) {
    MechanicsBase* mechanism = ready();
    if (!mechanism) return;
    // Gives up the sought position; otherwise Continue would jump back to it after a pause.
    m_Pos = -1.0f;
    mechanism->SetSpeed(m_Speed);
    mechanism->PlayClip(int(n), 0.0f);
}

// Moves to a fraction of the animation and remembers it for Continue. Input is forced into 0 to 1:
// -0.2 becomes 0, 1.7 becomes 1.
void ManualAnimationController::Onseek(const f32& value) {
    MechanicsBase* mechanism = ready();
    if (!mechanism) return;
    // NaN has to be caught first, because both comparisons in the clamp are false for it and it
    // would pass through unchanged.
    f32 f = std::isnan(value) ? 0.0f : value;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    m_Pos = f;
    mechanism->SeekPercent(f);
}

// Stored before the guard, so a speed set while the owner is stopped still takes effect with the
// next play, clip, rewind or Continue.
void ManualAnimationController::OnsetSpeed(const f32& v) {
    m_Speed = v;
    if (MechanicsBase* mechanism = ready()) mechanism->SetSpeed(v);
}

void ManualAnimationController::OngotoState(const s64& n) {
    MechanicsBase* mechanism = ready();
    if (!mechanism) return;
    m_Pos = -1.0f;
    mechanism->GotoState(int(n));
}

void ManualAnimationController::OngotoBegin(const s64& n) {
    MechanicsBase* mechanism = ready();
    if (!mechanism) return;
    m_Pos = -1.0f;
    mechanism->GotoBegin(int(n));
}

// Shared by both rewind slots. It records n as the mechanism's state before playing the clip of
// the same number, so a later Pause can save a state that matches.
void ManualAnimationController::rewind(s64 n, f32 blend) {
    MechanicsBase* mechanism = ready();
    if (!mechanism) return;
    m_Pos = -1.0f;
    mechanism->SetSpeed(m_Speed);
    mechanism->m_State = n;
    mechanism->PlayClip(int(n), blend);
}

void ManualAnimationController::Onrewind(const s64& n) { rewind(n, 0.0f); }

// Uses the mechanism's own blend time in each case; there is no per-state array as in
// MechanicsController.
void ManualAnimationController::Onrewind_withBlend(const s64& n) { rewind(n, MechanicsBase::kOwnBlend); }

// Saves the state on every pause, even if a sought position exists; Continue decides which of the
// two counts.
void ManualAnimationController::Pause(bool) {
    if (MechanicsBase* mechanism = Mechanism()) m_SavedState = mechanism->GetState();
}

void ManualAnimationController::Continue() {
    MechanicsBase* mechanism = Mechanism();
    if (!mechanism) return;
    // A sought position takes precedence, and 0 is a valid one: m_Pos = 0.25 seeks there, m_Pos =
    // -1 goes to m_SavedState.
    if (m_Pos >= 0.0f)
        mechanism->SeekPercent(m_Pos);
    else
        mechanism->GotoState(int(m_SavedState));
    // Applied last in both branches, so the mechanism resumes at the controller's speed.
    mechanism->SetSpeed(m_Speed);
}

void ManualAnimationController::Reset() {
    m_Pos = -1.0f;
    m_Speed = m_InitialSpeed;
    // The saved state falls back to 0, not to kNoState, so a Continue after Reset without a Pause
    // between them goes to state 0.
    m_SavedState = 0;
    ResetProcess();
}

bool ManualAnimationController::IsPropertySerializable(const TSPropertyDesc& desc) {
    MechanicsBase* mechanism = Mechanism();
    return IsSavedOutsideSkippedHotseat(desc, mechanism && mechanism->m_SkipHotseat);
}

namespace {
// The initializer registers the types during static initialization. The && chain runs from left to
// right, bases before derived classes, and stops at the first Add that returns false, leaving the
// later types unregistered.
const bool registeredControllers =
    TSTypeInitializer::Get().Add(&MechanicsControllerBase::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&MechanicsController::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&MechanicsController8::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&MechanicsControllerInterface::GetDescStatic) &&
    TSTypeInitializer::Get().Add(&ManualAnimationController::GetDescStatic);
}
