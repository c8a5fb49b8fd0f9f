/*
 * Turns the table's controller state into logic signals, frame by frame. CIBProcess reads the
 * controller and feeds the two flipper sides to Flipper and the launch button to Plunger, which
 * compare it with the values kept from the frame before and signal presses, releases and changes.
 * SwitchOn and SwitchOff bracket the processing: the first starts from a cleared state, the second
 * settles whatever was still held. TSControllerInterface and OwnedControllerInterface add the
 * processing flag and pass it to this pair. Two smaller types report raw stick movement and the
 * host's free-view control method.
 */
#include "CTessel/RGX/RGXController/ControllerInterfaces.h"

#include "CTessel/Common/TSCommonObjects1/Numbers.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/RGX/RGXController/TSController.h"
#include "CTessel/RGX/TSTable.h"
#include "shell/Controller.h"

#include <algorithm>

namespace {
// Frames of the plunger's hold window after the pressure last rose.
constexpr s64 kPlungerHold = 10;
} // namespace

// The index is the stored launcher mode, so the order of the labels is part of the data format. An
// index of 3 or more gives an empty label.
const char* LauncherModeList::GetLabel(unsigned index) {
    static const char* const labels[] = {"None", "Left", "Right"};
    return index < 3 ? labels[index] : "";
}

// ---- TSControllerInterfaceBase -----------------------------------------------------------------

unsigned TSControllerInterfaceBase::SignalviewButtonJustPressedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignallaunchPressedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignallaunchJustPressedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignallaunchJustReleasedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignallaunchPressureChangedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignallaunchDetectedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignalrightPressedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignalrightStatusIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignalrightJustPressedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignalrightJustReleasedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignalleftPressedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignalleftStatusIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignalleftJustPressedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignalleftJustReleasedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignalleftPressureChangedIndex = TSTarget::kNotFound,
         TSControllerInterfaceBase::SignalrightPressureChangedIndex = TSTarget::kNotFound;

TSTargetDesc* TSControllerInterfaceBase::GetDescStatic() {
    return TSDescribeClassOnce<TSControllerInterfaceBase>(TSTarget::GetDescStatic(), "TSControllerInterfaceBase");
}

void TSControllerInterfaceBase::Describe(TSTargetDesc& desc) {
    using B = TSControllerInterfaceBase;
    // Static, so the addresses handed to AddProperty outlive this call. Properties with the same
    // default can share a provider: `flag` serves the six button states and `value` the pressures
    // and positions.
    static TSBoolPVP flag, autoRelease, tiltable, skipHotseat;
    static TSFloatPVP value;
    static TSFloatPVP lastLastPos;
    static TSInt64PVP counter;
    static TSObjectPVPFloatNumber limit;
    static TSEnumPVP<LauncherModeList, s32> launcherMode;
    // The same number Reset puts into m_LastCounter, so the property default and a fresh object
    // agree. This is why the counter has a provider of its own.
    counter.SetDefaultValue(kPlungerHold);
    autoRelease.SetDefaultValue(true);
    tiltable.SetDefaultValue(true);
    skipHotseat.SetDefaultValue(true);
    // The running state from here to `LastCounter` is registered with flags 3, the settings after
    // it with flags 2.
    desc.AddProperty("Left", TSBindSetter<&B::SetLeft>(), TSBindGetter<&B::m_Left>(), &flag, 3);
    desc.AddProperty("Right", TSBindSetter<&B::SetRight>(), TSBindGetter<&B::m_Right>(), &flag, 3);
    desc.AddProperty("Launch", TSBindSetter<&B::SetLaunch>(), TSBindGetter<&B::m_Launch>(), &flag, 3);
    desc.AddProperty("LastLeft", TSBindSetter<&B::SetLastLeft>(), TSBindGetter<&B::m_LastLeft>(), &flag, 3);
    desc.AddProperty("LastRight", TSBindSetter<&B::SetLastRight>(), TSBindGetter<&B::m_LastRight>(), &flag, 3);
    desc.AddProperty("LastLaunch", TSBindSetter<&B::SetLastLaunch>(), TSBindGetter<&B::m_LastLaunch>(), &flag, 3);
    desc.AddProperty("LastLeftPressureValue", TSBindSetter<&B::SetLastLeftPressureValue>(),
                     TSBindGetter<&B::m_LastLeftPressureValue>(), &value, 3);
    desc.AddProperty("LastRightPressureValue", TSBindSetter<&B::SetLastRightPressureValue>(),
                     TSBindGetter<&B::m_LastRightPressureValue>(), &value, 3);
    desc.AddProperty("LastLaunchPressureValue", TSBindSetter<&B::SetLastLaunchPressureValue>(),
                     TSBindGetter<&B::m_LastLaunchPressureValue>(), &value, 3);
    desc.AddProperty("LastPos", TSBindSetter<&B::SetLastPos>(), TSBindGetter<&B::m_LastPos>(), &value, 3);
    desc.AddProperty("LastLastPos", TSBindSetter<&B::SetLastLastPos>(), TSBindGetter<&B::m_LastLastPos>(), &value, 3);
    desc.AddProperty("LastCounter", TSBindSetter<&B::SetLastCounter>(), TSBindGetter<&B::m_LastCounter>(), &counter,
                     3);
    desc.AddProperty("autoRelease", TSBindSetter<&B::SetautoRelease>(), TSBindGetter<&B::m_AutoRelease>(),
                     &autoRelease, 2);
    desc.AddProperty("tiltable", TSBindSetter<&B::Settiltable>(), TSBindGetter<&B::m_Tiltable>(), &tiltable, 2);
    desc.AddProperty("pressureLimit", TSBindSetter<&B::SetpressureLimit>(), TSBindGetter<&B::m_PressureLimit>(),
                     &limit, 2);
    desc.AddProperty("skipHotseat", TSBindSetter<&B::SetskipHotseat>(), TSBindGetter<&B::m_SkipHotseat>(),
                     &skipHotseat, 2);
    desc.AddProperty("LauncherMode", TSBindSetter<&B::SetLauncherMode>(), TSBindGetter<&B::m_LauncherMode>(),
                     &launcherMode, 2);
    (void)lastLastPos;
    // The type string has to match the emitting call: "void" goes with EmitVoid and "float" with
    // EmitFloat. The indices are static, so derived types emit through the same ones.
    SignalviewButtonJustPressedIndex = unsigned(desc.AddSignal("viewButtonJustPressed", "void"));
    SignallaunchPressedIndex = unsigned(desc.AddSignal("launchPressed", "void"));
    SignallaunchJustPressedIndex = unsigned(desc.AddSignal("launchJustPressed", "void"));
    SignallaunchJustReleasedIndex = unsigned(desc.AddSignal("launchJustReleased", "void"));
    SignallaunchPressureChangedIndex = unsigned(desc.AddSignal("launchPressureChanged", "float"));
    SignallaunchDetectedIndex = unsigned(desc.AddSignal("launchDetected", "void"));
    SignalrightPressedIndex = unsigned(desc.AddSignal("rightPressed", "void"));
    SignalrightStatusIndex = unsigned(desc.AddSignal("rightStatus", "bool"));
    SignalrightJustPressedIndex = unsigned(desc.AddSignal("rightJustPressed", "void"));
    SignalrightJustReleasedIndex = unsigned(desc.AddSignal("rightJustReleased", "void"));
    SignalleftPressedIndex = unsigned(desc.AddSignal("leftPressed", "void"));
    SignalleftStatusIndex = unsigned(desc.AddSignal("leftStatus", "bool"));
    SignalleftJustPressedIndex = unsigned(desc.AddSignal("leftJustPressed", "void"));
    SignalleftJustReleasedIndex = unsigned(desc.AddSignal("leftJustReleased", "void"));
    SignalleftPressureChangedIndex = unsigned(desc.AddSignal("leftPressureChanged", "float"));
    SignalrightPressureChangedIndex = unsigned(desc.AddSignal("rightPressureChanged", "float"));
}

void TSControllerInterfaceBase::PostInitialize() {
    // Comes first, so the object starts with nothing held before it is worked out which inputs
    // matter.
    Reset();
    // Listeners are looked up once here instead of every frame; an input with no listener among
    // the signals tested is skipped by CIBProcess.
    m_HandlesView = Connected(SignalviewButtonJustPressedIndex);
    m_HandlesLaunch = Connected(SignallaunchPressedIndex) || Connected(SignallaunchJustPressedIndex) ||
                      Connected(SignallaunchJustReleasedIndex) || Connected(SignallaunchDetectedIndex) ||
                      Connected(SignallaunchPressureChangedIndex);
    // A flipper side also needs a pressure limit, because Flipper reads the threshold through that
    // pointer. The launch button has no such condition.
    m_HandlesLeft = (Connected(SignalleftJustPressedIndex) || Connected(SignalleftJustReleasedIndex) ||
                     Connected(SignalleftPressureChangedIndex) || Connected(SignalleftStatusIndex)) &&
                    m_PressureLimit;
    m_HandlesRight = (Connected(SignalrightJustPressedIndex) || Connected(SignalrightJustReleasedIndex) ||
                      Connected(SignalrightPressureChangedIndex) || Connected(SignalrightStatusIndex)) &&
                     m_PressureLimit;
}

bool TSControllerInterfaceBase::PostLoad() {
    // The loaded state may say a flipper was held when the game was saved, while the player is not
    // holding it now. The release lets the logic drop the flipper.
    if (m_AutoRelease) {
        if (m_LastLeft) EmitVoid(SignalleftJustReleasedIndex);
        if (m_LastRight) EmitVoid(SignalrightJustReleasedIndex);
    }
    return false;
}

bool TSControllerInterfaceBase::IsPropertySerializable(const TSPropertyDesc& desc) {
    // The skipHotseat setting is passed along, so it has a say in whether a property is saved.
    return IsSavedOutsideSkippedHotseat(desc, m_SkipHotseat);
}

void TSControllerInterfaceBase::Reset() {
    m_Left = m_Right = m_Launch = m_LastLeft = m_LastRight = m_LastLaunch = false;
    m_LastLeftPressureValue = m_LastRightPressureValue = m_LastLaunchPressureValue = m_LastPos = 0.0f;
    // So the first processed frame reports the plunger at rest.
    m_LastLastPos = -1.0f;
    // A full window does no harm here: with the position at 0 the countdown ends without a launch.
    m_LastCounter = kPlungerHold;
    // Cleared here, so SwitchOn has to set it after its Reset and not before.
    m_LaunchHeldOver = false;
}

// Gives the table's own controller object, not a copy. It is null outside a table or while the
// table has no controller, and both callers test for that.
TSController* TSControllerInterfaceBase::Snapshot() {
    TSTable* table = TSTable::Of(GetEngine());
    return table ? table->m_Controller : nullptr;
}

// Handles one side; the reference parameters are that side's fields, so left and right share the
// logic. With a limit of 0.25 and pressures 0.1, 0.5, 0.5, 0.25 from rest: the first frame signals
// only the pressure, the second pressed, just pressed and the pressure, the third only pressed,
// the fourth just released and the pressure.
void TSControllerInterfaceBase::Flipper(f32 p, bool& held, bool& lastHeld, f32& lastPressure, unsigned pressed,
                                        unsigned justPressed, unsigned justReleased, unsigned pressureChanged) {
    // Strictly greater: a pressure equal to the limit counts as released.
    if (p > m_PressureLimit->m_Number) {
        EmitVoid(pressed);
        held = true;
        if (!lastHeld) EmitVoid(justPressed);
    } else {
        held = false;
        if (lastHeld) EmitVoid(justReleased);
    }
    lastHeld = held;
    // Independent of the limit, so light pressure that does not trigger the flipper is still
    // reported. An unchanged pressure is not repeated.
    if (lastPressure != p) EmitFloat(pressureChanged, p);
    lastPressure = p;
}

// Produces two things from one button: plain press and release signals, and a smoothed plunger
// position that climbs with the pressure, holds for a while and ends in `launchDetected` when the
// pull is let go.
void TSControllerInterfaceBase::Plunger(const TSController& s) {
    // A press held over from before processing began is no press, up to and
    // including the frame it is let go in.
    const bool heldOver = m_LaunchHeldOver;
    // Can only go from true to false here; SwitchOn is what sets it. If the button is let go in
    // the third frame, frames one to three run with heldOver true and the fourth is the first that
    // can pull.
    m_LaunchHeldOver = heldOver && s.m_LaunchButton;
    m_LaunchDetectedPending = false;
    // Taken before m_Launch is updated, so it holds the state of the previous frame.
    // CIBDisableProcess uses it to decide whether a release is due.
    m_LastLaunch = m_Launch;
    if (s.m_LaunchButton && !heldOver) {
        m_Launch = true;
        EmitVoid(SignallaunchPressedIndex);
        // The edge comes from the controller's own flag and not from comparing with m_LastLaunch,
        // as Flipper does with its state.
        if (s.m_LaunchJustPressed) EmitVoid(SignallaunchJustPressedIndex);
    }
    // Not an else: a tap that is both held and released within one frame's state gives the press
    // and the release, in that order.
    if (s.m_LaunchJustReleased && !heldOver) {
        m_Launch = false;
        EmitVoid(SignallaunchJustReleasedIndex);
    }
    // A held-over press counts as no pressure at all, so the position cannot creep up while
    // waiting for the release.
    const f32 pressure = heldOver ? 0.0f : s.m_LaunchPressure;
    // Cuts a dead zone of 0.2 and stretches the rest to 0..1: a pressure of 0.2 gives 0, 0.6 gives
    // 0.5 and 1.0 gives 1. The clamp keeps smaller or larger input in range.
    const f32 q = std::clamp((pressure - 0.2f) * 1.25f, 0.0f, 1.0f);
    // Each rise in pressure starts the window again. The decrement follows in the same frame, so a
    // rise leaves 9, and without another rise the count reaches 0 in the tenth frame, counting the
    // rise itself. The max keeps it from going negative.
    if (q > m_LastLaunchPressureValue) m_LastCounter = kPlungerHold;
    m_LastCounter = std::max<s64>(m_LastCounter - 1, 0);
    if (m_LastCounter != 0) {
        // Inside the window the position only climbs, one sixth of the way per frame: from 0 with
        // q at 0.6 it goes to 0.1, then to about 0.183. A drop in q is ignored, so a short dip or
        // a quick release does not lose the pull.
        if (q > m_LastPos) m_LastPos = (q + 5.0f * m_LastPos) / 6.0f;
    } else if (q > 0.0f) {
        // After the window the position follows the pressure down as well: at 0.6 with q at 0.3 it
        // becomes 0.55.
        m_LastPos = (q + 5.0f * m_LastPos) / 6.0f;
    } else if (m_LastPos > 0.0f) {
        // The pressure is gone and the window has run out, so the pull is over. A quick tap is
        // therefore detected only when the count reaches 0, not in the frame of the release. A
        // position already at 0 is no launch.
        m_LaunchDetectedPending = true;
        m_LastPos = 0.0f;
    }
    // The unsmoothed q is kept, since the next frame's test for a rise compares pressures and not
    // positions.
    m_LastLaunchPressureValue = q;
    // m_LastLastPos is the position last reported, so a resting or held plunger sends nothing.
    if (m_LastLastPos != m_LastPos) {
        EmitFloat(SignallaunchPressureChangedIndex, m_LastPos);
        // A launch sets the position from above 0 to 0, so this branch is entered in that same
        // frame. Listeners get position 0 first and the launch after it, and have to keep the
        // earlier position if they need the strength of the pull.
        if (m_LaunchDetectedPending) EmitVoid(SignallaunchDetectedIndex);
        m_LastLastPos = m_LastPos;
    }
}

void TSControllerInterfaceBase::CIBProcess(float) {
    const TSController* s = Snapshot();
    if (!s) return;
    // While tilted the whole frame is skipped, stored values included. Afterwards the input is
    // compared with the state from before the tilt, so a flipper let go meanwhile is reported as
    // released then.
    if (s->m_TiltedNow && m_Tiltable) return;
    // The view button needs no IsEnabled, unlike the three parts below.
    if (m_HandlesView && s->m_ViewJustPressed) EmitVoid(SignalviewButtonJustPressedIndex);
    // The limit is tested again because its property can be set after PostInitialize worked out
    // the flags, and Flipper dereferences it. IsEnabled is asked afresh for each part, so a change
    // made while earlier signals went out counts at once.
    if (m_HandlesLeft && m_PressureLimit && IsEnabled())
        Flipper(s->m_LeftPressure, m_Left, m_LastLeft, m_LastLeftPressureValue, SignalleftPressedIndex,
                SignalleftJustPressedIndex, SignalleftJustReleasedIndex, SignalleftPressureChangedIndex);
    if (m_HandlesRight && m_PressureLimit && IsEnabled())
        Flipper(s->m_RightPressure, m_Right, m_LastRight, m_LastRightPressureValue, SignalrightPressedIndex,
                SignalrightJustPressedIndex, SignalrightJustReleasedIndex, SignalrightPressureChangedIndex);
    if (m_HandlesLaunch && IsEnabled()) Plunger(*s);
}

// Brings listeners back to rest when processing stops. With autoRelease they are told through the
// usual signals, pressures first and releases after; without it the state is dropped silently and
// anything held stays as the logic last saw it.
void TSControllerInterfaceBase::CIBDisableProcess() {
    if (m_AutoRelease) {
        // Only a pressure above 0 needs a closing 0; a listener already at rest gets no second
        // one.
        if (m_LastLeftPressureValue > 0.0f) {
            m_LastLeftPressureValue = 0.0f;
            EmitFloat(SignalleftPressureChangedIndex, 0.0f);
        }
        if (m_LastRightPressureValue > 0.0f) {
            m_LastRightPressureValue = 0.0f;
            EmitFloat(SignalrightPressureChangedIndex, 0.0f);
        }
        // Tests the reported position and not the button pressure, because the position can still
        // be up during the hold window after the button is let go. The -1 that Reset stores means
        // nothing was reported yet and gives no signal.
        if (m_LastLastPos > 0.0f) {
            m_LastLaunchPressureValue = 0.0f;
            EmitFloat(SignallaunchPressureChangedIndex, 0.0f);
        }
        if (m_LastLaunch) EmitVoid(SignallaunchJustReleasedIndex);
        if (m_LastLeft) EmitVoid(SignalleftJustReleasedIndex);
        if (m_LastRight) EmitVoid(SignalrightJustReleasedIndex);
    } else {
        m_LastLaunchPressureValue = m_LastLeftPressureValue = m_LastRightPressureValue = 0.0f;
    }
    // Cleared last, since the tests above still read the old states.
    m_Left = m_Right = m_Launch = m_LastLeft = m_LastRight = m_LastLaunch = false;
}

// The flag, not the queue membership, says whether it processes: after a
// load the loaded flag is applied here and must keep the loaded state.
// A launch press held as processing begins was meant for something else
// (the press that started the game, a pull the ball rolled back into): it
// waits for its release, so only a press begun from now on pulls.
void TSControllerInterfaceBase::SwitchOn(TSProcessableBase& processable, bool processing) {
    // Only a real start clears the state. Enabling an object that is already processing must not
    // wipe a press or a pull in progress.
    if (!processing) {
        Reset();
        const TSController* snapshot = Snapshot();
        // Without a controller nothing can be held over. The launch button is read after Reset,
        // which would otherwise clear the result.
        m_LaunchHeldOver = snapshot && snapshot->m_LaunchButton;
    }
    processable.EnableProcessInternal();
}

void TSControllerInterfaceBase::SwitchOff(TSProcessableBase& processable, bool processing) {
    // `processing` was copied at the call, so it still tells the state from before this line. A
    // second SwitchOff in a row passes false and sends no releases again.
    processable.DisableProcessInternal();
    if (processing) CIBDisableProcess();
}

// ---- TSControllerInterface ---------------------------------------------------------------------

TSTargetDesc* TSControllerInterface::GetDescStatic() {
    return TSDescribeClassOnce<TSControllerInterface>(*TSControllerInterfaceBase::GetDescStatic(),
                                                      "TSControllerInterface");
}

void TSControllerInterface::Describe(TSTargetDesc& desc) {
    static TSBoolPVP original, enabled;
    // Adds the processing properties and slots that the shared base leaves out, since the base has
    // no processing flag of its own.
    TSDescribeProcessing<TSControllerInterface>(desc, original, enabled);
}

void TSControllerInterface::Reset() {
    TSControllerInterfaceBase::Reset();
    ResetProcess();
}

// The object passes itself as the processable part along with its flag, because the controller
// base class holds neither. That way one SwitchOn serves both derived types.
void TSControllerInterface::EnableProcess() { SwitchOn(*this, m_ProcessEnabled); }

void TSControllerInterface::DisableProcess() { SwitchOff(*this, m_ProcessEnabled); }

// ---- OwnedControllerInterface ------------------------------------------------------------------

TSTargetDesc* OwnedControllerInterface::GetDescStatic() {
    return TSDescribeClassOnce<OwnedControllerInterface>(*TSControllerInterfaceBase::GetDescStatic(),
                                                         "OwnedControllerInterface");
}

void OwnedControllerInterface::Describe(TSTargetDesc& desc) {
    using O = OwnedControllerInterface;
    static TSBoolPVP original, enabled, last, autoOn, autoOff;
    static TSObjectPVPTSResourceOwnerBase owner;
    desc.AddProperty("originalProcessEnabled", TSBindSetter<&O::SetOriginalProcessEnabled>(),
                     TSBindGetter<&O::m_OriginalProcessEnabled>(), &original, 3);
    desc.AddProperty("processEnabled", TSBindSetter<&O::SetProcessEnabled>(), TSBindGetter<&O::m_ProcessEnabled>(),
                     &enabled, 2);
    // Holds the state a pause interrupted; this is the property that sets this type's processing
    // apart from TSControllerInterface's.
    desc.AddProperty("LastProcessEnabled", TSBindSetter<&O::SetLastProcessEnabled>(),
                     TSBindGetter<&O::m_LastProcessEnabled>(), &last, 3);
    desc.AddProperty("Owner", TSBindSetter<&O::SetOwner>(), TSBindGetter<&O::m_OwnerProperty>(), &owner, 2);
    desc.AddProperty("AutoOn", TSBindSetter<&O::SetAutoOn>(), TSBindGetter<&O::m_AutoOn>(), &autoOn, 2);
    desc.AddProperty("AutoOff", TSBindSetter<&O::SetAutoOff>(), TSBindGetter<&O::m_AutoOff>(), &autoOff, 2);
    desc.AddSlot("enableProcess", TSBindSlot<&O::OnEnableProcess>(), "void");
    desc.AddSlot("disableProcess", TSBindSlot<&O::OnDisableProcess>(), "void");
    desc.AddSlot("setOn", TSBindSlot<&O::SlotHandlersetOn>(), "void");
    desc.AddSlot("setOff", TSBindSlot<&O::SlotHandlersetOff>(), "void");
    desc.AddSlot("set", TSBindSlot<&O::Onset>(), "bool");
}

void OwnedControllerInterface::PreInitialize() {
    // Puts this object in its owner's care, so the owner can switch it. Without an owner it stands
    // alone and nothing is registered.
    if (TSResourceOwnerBase* owner = GetOwner()) owner->AddEntry(nullptr, this);
}

void OwnedControllerInterface::Reset() {
    TSControllerInterfaceBase::Reset();
    // The base Reset has already cleared the held state, so switching off here finds nothing to
    // release and sends no signals. With the two calls the other way round, a reset during a press
    // would emit releases.
    DisableProcess();
    ResetProcess();
}

void OwnedControllerInterface::Onset(const bool& on) { SwitchProcess(on, m_LastProcessEnabled); }

void OwnedControllerInterface::Pause(bool) {
    // Must be read before DisableProcess, after which the object is no longer active and the state
    // to go back to would be lost. The argument makes no difference.
    m_LastProcessEnabled = IsActive();
    DisableProcess();
}

void OwnedControllerInterface::EnableProcess() { SwitchOn(*this, m_ProcessEnabled); }

void OwnedControllerInterface::DisableProcess() { SwitchOff(*this, m_ProcessEnabled); }

// ---- DEBUG_Stick_Interface ---------------------------------------------------------------------

unsigned DEBUG_Stick_Interface::SignalleftThumbStickYIndex = TSTarget::kNotFound,
         DEBUG_Stick_Interface::SignalleftThumbStickXIndex = TSTarget::kNotFound,
         DEBUG_Stick_Interface::SignalrightThumbStickYIndex = TSTarget::kNotFound,
         DEBUG_Stick_Interface::SignalrightThumbStickXIndex = TSTarget::kNotFound;

TSTargetDesc* DEBUG_Stick_Interface::GetDescStatic() {
    return TSDescribeClassOnce<DEBUG_Stick_Interface>(TSTarget::GetDescStatic(), "DEBUG_Stick_Interface");
}

void DEBUG_Stick_Interface::Describe(TSTargetDesc& desc) {
    static TSBoolPVP original, enabled;
    DescribeProcessing(desc, original, enabled);
    SignalleftThumbStickYIndex = unsigned(desc.AddSignal("leftThumbStickY", "float"));
    SignalleftThumbStickXIndex = unsigned(desc.AddSignal("leftThumbStickX", "float"));
    SignalrightThumbStickYIndex = unsigned(desc.AddSignal("rightThumbStickY", "float"));
    SignalrightThumbStickXIndex = unsigned(desc.AddSignal("rightThumbStickX", "float"));
}

void DEBUG_Stick_Interface::Reset() {
    // Rest position for all four axes, so a stick that is centred when processing begins sends
    // nothing.
    m_RightX = m_RightY = m_LeftX = m_LeftY = 0.0f;
    ResetProcess();
}

void DEBUG_Stick_Interface::Process(float) {
    // Reads the shell's active controller directly, so neither a tilt nor the table's own
    // controller state affects these signals.
    const Controller::Node& node = *controller.m_Active;
    // Each axis is signalled on its own and only when its value differs from the last frame: 0,
    // 0.5, 0.5 sends 0.5 once. The comparison is exact, so the smallest movement counts.
    if (node.rightStickX != m_RightX) EmitFloat(SignalrightThumbStickXIndex, node.rightStickX);
    if (node.rightStickY != m_RightY) EmitFloat(SignalrightThumbStickYIndex, node.rightStickY);
    if (node.leftStickX != m_LeftX) EmitFloat(SignalleftThumbStickXIndex, node.leftStickX);
    if (node.leftStickY != m_LeftY) EmitFloat(SignalleftThumbStickYIndex, node.leftStickY);
    // Stored after the four comparisons, which still need the previous frame's values.
    m_RightX = node.rightStickX;
    m_RightY = node.rightStickY;
    m_LeftX = node.leftStickX;
    m_LeftY = node.leftStickY;
}

// ---- ControlMethod -----------------------------------------------------------------------------

unsigned ControlMethod::SignalThumbstic_FreeViewControlMethodIndex = TSTarget::kNotFound,
         ControlMethod::SignalGyro_FreeViewControlMethodIndex = TSTarget::kNotFound,
         ControlMethod::SignalOther_FreeViewControlMethodIndex = TSTarget::kNotFound;

TSTargetDesc* ControlMethod::GetDescStatic() {
    return TSDescribeClassOnce<ControlMethod>(TSTarget::GetDescStatic(), "ControlMethod");
}

void ControlMethod::Describe(TSTargetDesc& desc) {
    desc.AddSlot("getFreeViewControlMethod", TSBindSlot<&ControlMethod::SlotHandlergetFreeViewControlMethod>(),
                 "void");
    SignalThumbstic_FreeViewControlMethodIndex = unsigned(desc.AddSignal("Thumbstic_FreeViewControlMethod", "void"));
    SignalGyro_FreeViewControlMethodIndex = unsigned(desc.AddSignal("Gyro_FreeViewControlMethod", "void"));
    SignalOther_FreeViewControlMethodIndex = unsigned(desc.AddSignal("Other_FreeViewControlMethod", "void"));
}

// Answers a question from the logic with one signal at most. With no host the method counts as 2,
// so the "Other" signal goes out instead of silence.
void ControlMethod::SlotHandlergetFreeViewControlMethod(const s64&) {
    TSInterface* host = TSInterface::m_Instance;
    // Another answer has no signal of its own: it is ignored.
    switch (host ? host->GetControlMethod() : 2) {
    case 0: EmitVoid(SignalThumbstic_FreeViewControlMethodIndex); break;
    case 1: EmitVoid(SignalGyro_FreeViewControlMethodIndex); break;
    case 2: EmitVoid(SignalOther_FreeViewControlMethodIndex); break;
    default: break;
    }
}

namespace {
// Evaluated during static initialisation, base type first. Only the addresses of the GetDescStatic
// functions are passed, and each derived one fetches its parent's description itself when called.
const bool registeredControllerInterfaces = TSTypeInitializer::Get().Add(&TSControllerInterfaceBase::GetDescStatic) &&
                                            TSTypeInitializer::Get().Add(&TSControllerInterface::GetDescStatic) &&
                                            TSTypeInitializer::Get().Add(&OwnedControllerInterface::GetDescStatic) &&
                                            TSTypeInitializer::Get().Add(&DEBUG_Stick_Interface::GetDescStatic) &&
                                            TSTypeInitializer::Get().Add(&ControlMethod::GetDescStatic);
}
