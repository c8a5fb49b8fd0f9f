/*
 * Runs a hit target as a machine with two goal states, 0 for up and 1 for down. Process watches
 * the collider while the mechanism is still, and an accepted contact sends the target down.
 * AnimFinished then turns the mechanism's state into signals, lamp changes and, with AutoOut, a
 * new rise. m_On marks a target that is waiting for a hit and keeps one hit from being reported
 * twice, while m_LampState lets the lamp helpers skip requests already carried out.
 */
#include "CTessel/RGX/Button/Button.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/Button/Collider.h"
#include "CTessel/RGX/Button/ContactChoice.h"
#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/RGXLight.h"
#include "CTessel/RGX/TSTable.h"
#include "table/Bodies.h"

unsigned Button::SignalPressed = 0;
unsigned Button::SignalMechanicsSate = 0;
unsigned Button::SignalStateChangeStart = 0;
unsigned Button::SignalContact = 0;

TSTargetDesc* Button::GetDescStatic() {
    return TSDescribeClassOnce<Button>(*StateHolder::GetDescStatic(), "Button");
}

void Button::Describe(TSTargetDesc& desc) {
    using B = Button;
    static TSBoolPVP original, enabled, on, hitEnabled, autoOut, onLamp, blinkLamp, autoOn, autoOff;
    onLamp.SetDefaultValue(true);
    blinkLamp.SetDefaultValue(true);
    static TSIntPVP lampState;
    static TSObjectPVPTSResourceOwnerBase owner;
    static TSObjectPVPTSCollider collider;
    static TSObjectPVPMechanicsBase mechanics;
    static TSObjectPVPLampListBase lamps;
    TSDescribeSwitch<B>(desc);
    desc.AddProperty("originalProcessEnabled", TSBindSetter<&B::SetOriginalProcessEnabled>(),
                     TSBindGetter<&B::m_OriginalProcessEnabled>(), &original, 3);
    desc.AddProperty("processEnabled", TSBindSetter<&B::SetProcessEnabled>(), TSBindGetter<&B::m_ProcessEnabled>(),
                     &enabled, 2);
    desc.AddSlot("enableProcess", TSBindSlot<&B::SlotEnableProcess>(), "void");
    desc.AddSlot("disableProcess", TSBindSlot<&B::SlotDisableProcess>(), "void");
    desc.AddProperty("On", TSBindSetter<&B::SetOn>(), TSBindGetter<&B::m_On>(), &on, 3);
    desc.AddProperty("LampState", TSBindSetter<&B::SetLampState>(), TSBindGetter<&B::m_LampState>(), &lampState, 3);
    desc.AddProperty("HitEnabled", TSBindSetter<&B::SetHitEnabled>(), TSBindGetter<&B::m_HitEnabled>(), &hitEnabled,
                     3);
    desc.AddProperty("Owner", TSBindSetter<&B::SetOwner>(), TSBindGetter<&B::m_OwnerProperty>(), &owner, 0);
    desc.AddProperty("Collider", TSBindSetter<&B::SetCollider>(), TSBindGetter<&B::m_Collider>(), &collider, 0);
    desc.AddProperty("Mechanics", TSBindSetter<&B::SetMechanics>(), TSBindGetter<&B::m_MechanicsRef>(), &mechanics, 0);
    desc.AddProperty("AutoOut", TSBindSetter<&B::SetAutoOut>(), TSBindGetter<&B::m_AutoOut>(), &autoOut, 2);
    desc.AddProperty("onLamp", TSBindSetter<&B::SetonLamp>(), TSBindGetter<&B::m_OnLamp>(), &onLamp, 2);
    desc.AddProperty("blinkLamp", TSBindSetter<&B::SetblinkLamp>(), TSBindGetter<&B::m_BlinkLamp>(), &blinkLamp, 2);
    desc.AddProperty("Lamps", TSBindSetter<&B::SetLamps>(), TSBindGetter<&B::m_Lamps>(), &lamps, 2);
    desc.AddProperty("AutoOn", TSBindSetter<&B::SetAutoOn>(), TSBindGetter<&B::m_AutoOn>(), &autoOn, 2);
    desc.AddProperty("AutoOff", TSBindSetter<&B::SetAutoOff>(), TSBindGetter<&B::m_AutoOff>(), &autoOff, 2);
    // The slot checks nothing itself: it stores the flag that contacted() tests, so a target with
    // hits disabled stays up and keeps its lamps.
    desc.AddSlot("hitCheck", TSBindSlot<&B::SlothitCheck>(), "bool");
    SignalPressed = unsigned(desc.AddSignal("pressed", "void"));
    SignalMechanicsSate = unsigned(desc.AddSignal("mechanicsSate", "Qe::s64"));
    SignalStateChangeStart = unsigned(desc.AddSignal("stateChangeStart", "Qe::s64"));
    SignalContact = unsigned(desc.AddSignal("contact", "Physics::Contact"));
}

s32 Button::GetState() { return m_Mechanics ? m_Mechanics->GetState() : 0; }

void Button::Initialize() {
    Reset();
    // Cleared before the lookup so that a repeated Initialize cannot keep an earlier handler. The
    // lamp helpers do nothing while it is null.
    m_LampHandler = nullptr;
    if (!m_Lamps) return;
    m_LampHandler = GlobalLampOnOffHandler::Of(TSTarget::GetEngine());
    if (m_LampHandler)
        m_LampHandler->AddHandler(m_Lamps);
    else
        log_ts.write(Qe::WARNING, "Button \"%n\": the table has no GlobalLampOnOffHandler; its lamps stay as they are",
                     GetName().view());
}

// Without a table or a player no notification is registered, and AnimFinished is then reached
// through Process alone.
void Button::PostInitialize() {
    TSTable* table = TSTableOf(this);
    if (table && m_Mechanics && m_Mechanics->GetPlayer())
        table->AddAnimFinishedTarget(m_Mechanics->GetPlayer(), kAnimFinishedOrder, this);
}

void Button::Reset() {
    DisableProcess();
    m_LastProcessEnabled = false;
    m_On = false;
    // Only the record is cleared and no lamp is switched. A later lampOn or lampBlink still acts,
    // but lampOff sees 0 and does nothing.
    m_LampState = 0;
    m_HitEnabled = true;
    ResetProcess();
}

// Callers must have checked m_Mechanics. The signal names the goal as the move is requested;
// "mechanicsSate" follows from AnimFinished.
void Button::enterState(int state) {
    m_Mechanics->EnterState(state);
    EmitInt(SignalStateChangeStart, state);
}

void Button::Process(float) {
    if (!m_Mechanics) return;
    // Contacts are not looked at while a change is reported. AnimFinished may therefore run in
    // several steps of one move and has to tolerate repetition.
    if (m_Mechanics->Changeing()) {
        AnimFinished(true);
        return;
    }
    const Collider* body = m_Collider ? m_Collider->GetBody() : nullptr;
    if (body && body->m_Contacts.count > 0) contacted();
}

// The contact signal goes out before the state changes, so its receivers still find the target up.
void Button::contacted() {
    if (m_Mechanics->Changeing() || m_Mechanics->GetState() != 0 || !m_HitEnabled) return;
    ContactChoice::EmitChosen(this, SignalContact, *m_Collider->GetBody());
    enterState(1);
}

void Button::AnimFinished(bool) {
    if (!m_Mechanics) return;
    const s32 goal = m_Mechanics->GetState();
    EmitInt(SignalMechanicsSate, goal);
    if (goal == 1) {
        // The first call after a hit clears m_On, and later calls for the same move stop here, so
        // "pressed" is sent once although "mechanicsSate" repeats. A target sent down by
        // Onset(false) has m_On cleared already and sends no "pressed".
        if (!m_On) return;
        m_On = false;
        if (m_AutoOut) {
            // With AutoOut and a running owner, Onset sets m_On again and requests state 0. The
            // lamps start blinking only when AnimFinished next sees goal 0, because the goal is
            // still 1 here.
            Onset(true);
        } else {
            lampOn();
            DisableProcess();
        }
        // Sent last, so a receiver that switches the target on again is not undone by the code
        // above.
        EmitVoid(SignalPressed);
    } else if (goal == 0) {
        m_On = true;
        lampBlink();
    }
}

void Button::Onset(bool on) {
    if (!OwnerRuns()) {
        m_LastProcessEnabled = on;
        return;
    }
    if (!m_Mechanics) return;
    m_On = on;
    if (on) {
        // Tested before enterState(0) changes the goal: a target already up blinks at once, one
        // coming from below waits for AnimFinished.
        if (m_Mechanics->GetState() == 0) lampBlink();
        enterState(0);
        EnableProcess();
    } else {
        lampOn();
        enterState(1);
        DisableProcess();
    }
}

void Button::Pause(bool release) {
    if (!m_Mechanics) return;
    // Read before a release changes the goal. Only a target that is down and still counts as
    // finished; one still falling has state 1 but is changing, so it is remembered as on and
    // Continue raises it again.
    const bool restsDown = m_Mechanics->GetState() == 1 && !m_Mechanics->Changeing();
    m_LastProcessEnabled = !restsDown;
    if (release) enterState(1);
    lampOff();
    DisableProcess();
}

void Button::Deallocate(TSResource*) { lampRelease(); }

void Button::lampOn() {
    if (!m_LampHandler || m_LampState == 1) return;
    if (m_OnLamp) {
        m_LampState = m_LampHandler->On(m_Lamps);
    } else {
        // The state records what was asked for, not what the lamps show: with onLamp off the lamps
        // go dark but 1 is stored, so the next lampOn is skipped.
        m_LampState = 1;
        m_LampHandler->Off(m_Lamps);
    }
}

void Button::lampOff() {
    if (m_LampHandler && m_LampState != 0) m_LampState = m_LampHandler->Off(m_Lamps);
}

void Button::lampBlink() {
    if (!m_LampHandler || m_LampState == 2) return;
    if (m_BlinkLamp) {
        m_LampState = m_LampHandler->Blink(m_Lamps);
    } else {
        // As in lampOn, 2 is stored even though the lamps are switched off, which keeps repeated
        // blink requests from reaching the handler.
        m_LampState = 2;
        m_LampHandler->Off(m_Lamps);
    }
}

void Button::lampRelease() {
    // A state of -1 counts as already released. It differs from 0, 1 and 2, so the other helpers
    // would act again after it.
    if (m_LampHandler && m_LampState != -1) m_LampState = m_LampHandler->Release(m_Lamps);
}

namespace {
const bool registeredButton = TSTypeInitializer::Get().Add(&Button::GetDescStatic);
}
