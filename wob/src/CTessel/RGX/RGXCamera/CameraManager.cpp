/*
 * Decides which view the table shows, from split play, the number of balls in play, the player's
 * stored choice and any camera interface holding the view. Describe registers the properties,
 * slots and signals. Initialize then fills the settings slot and the camera list, and Reset reads
 * the slot back and applies the view. In play, Process turns the view button into signals or the
 * free camera, and ProcessBallMoving requests mode 0 or 1 through a timer and picks the followed
 * ball. Most changes of view end in the virtual UpdateCamera, so CameraManagerNG can show its
 * separate multi-ball choice through the same paths.
 */
#include "CTessel/RGX/RGXCamera/CameraManager.h"

#include "CTessel/Common/PermanentStorage.h"
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/Nudge.h"
#include "CTessel/RGX/CallJournal.h"
#include "CTessel/RGX/StickBarrier.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "physics/Ball.h"
#include "shell/Controller.h"
#include "table/PlayTable.h"

namespace {
// A ball moving at 0.02 or more (squared speed) takes the follow camera.
constexpr f32 kCameraMovingSpeedSquared = 0.0004f;
// Slot 0 of this group holds m_Actual; CameraManagerNG adds m_ActualMulti in slot 1. The slots are
// told apart by position alone, so their order must stay.
const char* const kCameraSettingsGroup = "camera";
} // namespace

// Shared by all instances and equal to kNotFound until Describe stores what AddSignal returns, so
// the class must be described before any of these signals is emitted.
unsigned CameraManager::SignalsplitScreenModeIndex = TSTarget::kNotFound,
         CameraManager::SignalselectedIndex = TSTarget::kNotFound,
         CameraManager::SignaldefaultIndex = TSTarget::kNotFound,
         CameraManager::SignaldisabledIndex = TSTarget::kNotFound,
         CameraManager::SignalenabledIndex = TSTarget::kNotFound,
         CameraManager::SignalcameraJustPressedIndex = TSTarget::kNotFound,
         CameraManager::Signalps3_specialViewPressedIndex = TSTarget::kNotFound,
         CameraManager::Signalps3_specialViewActivatedIndex = TSTarget::kNotFound,
         CameraManager::Signalps3_specialViewDeactivatedIndex = TSTarget::kNotFound,
         CameraManager::SignalchangeNotAllowedIndex = TSTarget::kNotFound;

TSTargetDesc* CameraManager::GetDescStatic() {
    return TSDescribeClassOnce<CameraManager>(TSTarget::GetDescStatic(), "CameraManager");
}

// The value providers are static because the descriptor is handed their addresses and this
// function returns before they are used. The defaults 1.0 and 0.3 repeat the member initialisers
// in the class; change both together.
void CameraManager::Describe(TSTargetDesc& desc) {
    using C = CameraManager;
    static TSObjectPVPCameraInterface active;
    static TSInt64PVP actual, mode;
    static TSBoolPVP freeCam;
    static TSFloatPVP timeout, threshold;
    static TSGeometryPVPTable fixed, split;
    static TSObjectPVPDMInterfaceBase dmi;
    actual.SetDefaultValue(0);
    mode.SetDefaultValue(0);
    timeout.SetDefaultValue(1.0f);
    fixed.SetDefaultValue("Camera_01");
    split.SetDefaultValue("Camera_01");
    threshold.SetDefaultValue(0.3f);
    desc.AddProperty("ActiveCamera", TSBindSetter<&C::SetActiveCamera>(), TSBindGetter<&C::m_ActiveCamera>(), &active,
                     3);
    desc.AddProperty("Actual", TSBindSetter<&C::SetActual>(), TSBindGetter<&C::m_Actual>(), &actual, 3);
    desc.AddProperty("CameraMode", TSBindSetter<&C::SetCameraMode>(), TSBindGetter<&C::m_CameraMode>(), &mode, 3);
    desc.AddProperty("EnableFreeCam", TSBindSetter<&C::SetEnableFreeCam>(), TSBindGetter<&C::m_EnableFreeCam>(),
                     &freeCam, 3);
    desc.AddProperty("changeTimeout", TSBindSetter<&C::SetchangeTimeout>(), TSBindGetter<&C::m_ChangeTimeout>(),
                     &timeout, 2);
    desc.AddProperty("FixedCamera", TSBindSetter<&C::SetFixedCamera>(), TSBindGetter<&C::m_FixedCamera>(), &fixed, 2);
    desc.AddProperty("SplitScreenFixedCamera", TSBindSetter<&C::SetSplitScreenFixedCamera>(),
                     TSBindGetter<&C::m_SplitScreenFixedCamera>(), &split, 2);
    desc.AddProperty("ps3_specialView_Threshold", TSBindSetter<&C::Setps3_specialView_Threshold>(),
                     TSBindGetter<&C::m_SpecialViewThreshold>(), &threshold, 2);
    desc.AddProperty("camDMI", TSBindSetter<&C::SetcamDMI>(), TSBindGetter<&C::m_CamDMI>(), &dmi, 2);
    desc.AddSlot("EnableFreeCam", TSBindSlot<&C::SlotHandlerEnableFreeCam>(), "bool");
    desc.AddSlot("getSplitScreenMode", TSBindSlot<&C::SlotHandlergetSplitScreenMode>(), "void");
    desc.AddSlot("forceSetMulticam", TSBindSlot<&C::SlotHandlerforceSetMulticam>(), "void");
    SignalsplitScreenModeIndex = unsigned(desc.AddSignal("splitScreenMode", "bool"));
    SignalselectedIndex = unsigned(desc.AddSignal("selected", "TSUcs2"));
    SignaldefaultIndex = unsigned(desc.AddSignal("default", "Qe::s64"));
    SignaldisabledIndex = unsigned(desc.AddSignal("disabled", "void"));
    SignalenabledIndex = unsigned(desc.AddSignal("enabled", "void"));
    SignalcameraJustPressedIndex = unsigned(desc.AddSignal("cameraJustPressed", "void"));
    Signalps3_specialViewPressedIndex = unsigned(desc.AddSignal("ps3_specialViewPressed", "void"));
    Signalps3_specialViewActivatedIndex = unsigned(desc.AddSignal("ps3_specialViewActivated", "void"));
    Signalps3_specialViewDeactivatedIndex = unsigned(desc.AddSignal("ps3_specialViewDeactivated", "void"));
    SignalchangeNotAllowedIndex = unsigned(desc.AddSignal("changeNotAllowed", "void"));
}

// ---- outside facts -----------------------------------------------------------------------------

TSTable* CameraManager::Table() const {
    // The frame calls ask every frame: the table is looked up once.
    if (!m_Table) m_Table = TSTable::Of(GetEngine());
    // A null result is not remembered: while the engine has no table yet, each call looks again,
    // and callers must cope with null.
    return m_Table;
}

bool CameraManager::IsSplit() const {
    TSTable* table = Table();
    return table && table->m_MultiplayKind == -1;
}

bool CameraManager::SeveralPlayers() const {
    TSTable* table = Table();
    return table && table->m_ForcedPlayerCount > 1;
}

// Without a settings group, which is the case when Initialize found no table, the value is dropped
// and the choice lives only in its member. Growing to slot + 1 comes first so that Get stays in
// range: slot 1 needs two entries.
void CameraManager::Store(int slot, s64 value) {
    if (!m_SettingsGroup) return;
    m_SettingsGroup->Grow(slot + 1);
    m_SettingsGroup->Get(slot) = BookingValue(value);
}

// Reading grows the group too, so asking for a slot that was never written does not run past the
// end.
s64 CameraManager::Stored(int slot) {
    if (!m_SettingsGroup) return 0;
    m_SettingsGroup->Grow(slot + 1);
    return m_SettingsGroup->Get(slot).AsInt();
}

// The bounds are checked on the 64-bit value before it is narrowed to int. An index inside the
// list can still give null: with cameras 0 and 3 registered the list has four entries, and 1 and 2
// are empty.
TSCamera* CameraManager::CameraAt(s64 index) const {
    return index >= 0 && index < s64(m_Cameras.count) ? m_Cameras[int(index)] : nullptr;
}

void CameraManager::ShowFixed(const TSStr& space, bool immediately) {
    if (TSTable* table = Table()) table->SetFixedCameraMode(space.view(), immediately);
}

// Reads m_FollowedBall at the time of the call, so a new ball must be stored there before the view
// is updated.
void CameraManager::Follow(const TSCamera& camera, bool immediately) {
    if (TSTable* table = Table())
        table->SetSingleBallCameraMode(m_FollowedBall, camera.m_CenterDummy.view(), camera.m_BottomLimitDummy.view(),
                                       camera.m_TopLimitDummy.view(), camera.m_BottomCamera.view(),
                                       camera.m_TopCamera.view(), immediately);
}

void CameraManager::AnnounceSelected(const TSCamera& camera) {
    EmitText(SignalselectedIndex, TSLocalisedString(GetEngine(), camera.m_CameraName.view()));
}

// The signal goes out while the pointer is still set; only afterwards is no interface active.
// Calling it with none active does nothing.
void CameraManager::LetInterfaceGo() {
    if (m_ActiveCamera) m_ActiveCamera->EmitVoid(CameraInterface::SignaldeactivatedIndex);
    m_ActiveCamera = nullptr;
}

// ---- life cycle --------------------------------------------------------------------------------

void CameraManager::Initialize() {
    // Made once and kept, so a second Initialize reuses the same timer.
    if (!m_ChangeTimer) {
        Qe::String name;
        name.format("CameraManager(%n).changeTimer", GetName().view());
        m_ChangeTimer = TSMakeOwnTimer(*this, name);
    }
    if (TSTable* table = Table()) m_SettingsGroup = &table->m_Storage.GetSettings(TSStr(kCameraSettingsGroup));
    // Must follow the group lookup above. PostInitialize runs Reset, which reads this slot back
    // into m_Actual.
    Store(0, m_Actual);
    InitializeCameras(true);
    m_FollowedBall = 0;
}

void CameraManager::Reset() {
    const s64 stored = Stored(0);
    // A negative stored value means that no camera is chosen. With -1 in the slot, a version 1
    // table gets camera 5 on platform 8 and 7 on others, and any other table gets 0. The slot
    // itself keeps the -1, so each reset works the default out again.
    m_Actual = stored < 0 ? GetDefaultCamera() : stored;
    if (m_ChangeTimer) m_ChangeTimer->Reset();
    m_CameraMode = 0;
    m_PendingMode = 0;
    // EnableChange emits `enabled`. While the flag is false, a Select made in answer to that
    // signal still stores its choice but returns before announcing or showing it; the view is
    // applied once, further down.
    m_ChangeEnabled = false;
    EnableChange();
    m_ChangeEnabled = true;
    m_ViewButtonDown = false;
    m_PressTime = 0.0f;
    m_FreeCameraActive = false;
    m_ActiveCamera = nullptr;
    UpdateCamera(false);
    // Each reset allows the free camera again, whatever the property or the slot had set before.
    m_EnableFreeCam = true;
    TSTable* table = Table();
    if (table && table->m_PhysicsTable) table->m_PhysicsTable->setPipOff();
}

// In mode 1 an active interface does not get its view back: UpdateCamera shows the manager's view
// and lets the interface go.
void CameraManager::Reapply(bool immediately) {
    if (m_CameraMode != 1 && m_ActiveCamera)
        m_ActiveCamera->Activate(immediately);
    else
        UpdateCamera(immediately);
}

bool CameraManager::PostLoad() {
    // The loaded view is applied at once, except in hotseat save mode, where the table is asked
    // for a change that is not immediate.
    Reapply(!GetEngine()->IsHotseatSaveMode());
    return false;
}

// Unlike Reapply, this gives the view back to an active interface in mode 1 as well.
void CameraManager::OnSplitScreenModeChanged() {
    if (m_ActiveCamera)
        m_ActiveCamera->Activate(true);
    else
        UpdateCamera(true);
}

int CameraManager::GetDefaultCamera() const {
    TSTable* table = Table();
    if (!table || table->GetVersion() != 1) return 0;
    return table->GetPlatform() == 8 ? 5 : 7;
}

// The list is emptied first in both cases. After a partial rebuild, cameras that did not ask for
// it are no longer listed, and CameraAt gives null for their indices.
void CameraManager::InitializeCameras(bool all) {
    m_Cameras.removeAll();
    for (TSTypeManager::Iterator it = GetEngine()->GetIterator(TSStr("Camera"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        auto* camera = static_cast<TSCamera*>(object);
        if (!all && !camera->IsMultiBallAsked()) continue;
        const s64 index = camera->m_CameraIndex;
        // The limit also bounds the padding below: the largest index, 1023, makes a list of 1024
        // entries.
        if (index < 0 || index > kMaxCameraIndex) {
            log_ts.write(Qe::ERROR, "camera \"%n\": index %n is outside 0-%n; the camera manager does not list it",
                         camera->GetName().view(), index, kMaxCameraIndex);
            continue;
        }
        // The list is padded with nulls up to the index, so index 2 in an empty list adds three
        // entries and then fills the last.
        camera->m_Manager = this;
        while (m_Cameras.count <= index) m_Cameras.add(nullptr);
        // If two cameras share an index, the one the iterator gives later replaces the earlier.
        m_Cameras[int(index)] = camera;
    }
}

// ---- choices -----------------------------------------------------------------------------------

void CameraManager::Start() {
    CallJournal::Record("CameraManager::Start");
    EmitInt(SignaldefaultIndex, m_Actual);
}

// The choice is kept and stored before any check. If changes are disabled, an interface refuses or
// no camera has this index, the view stays as it is, but the next UpdateCamera that uses m_Actual
// works from the new index.
void CameraManager::Select(unsigned index) {
    m_Actual = s64(index);
    Store(0, m_Actual);
    if (!m_ChangeEnabled) return;
    if (m_ActiveCamera && !m_ActiveCamera->AllowsChange()) return;
    const TSCamera* camera = CameraAt(m_Actual);
    if (!camera) return;
    AnnounceSelected(*camera);
    UpdateCamera(false);
}

void CameraManager::HandleViewButtonJustPressed() {
    EmitVoid(m_CameraMode != 0 ? SignalchangeNotAllowedIndex : SignalcameraJustPressedIndex);
}

// Split play comes before the mode, and mode 1 before the follow camera. The interface is asked
// whether it allows a change before LetInterfaceGo clears it. An index without a camera leaves the
// table's view untouched.
void CameraManager::UpdateCamera(bool immediately) {
    if (IsSplit()) {
        ShowFixed(m_SplitScreenFixedCamera, immediately);
    } else if (m_CameraMode == 1) {
        ShowFixed(m_FixedCamera, immediately);
    } else if (m_CameraMode == 0 && (!m_ActiveCamera || m_ActiveCamera->AllowsChange())) {
        if (const TSCamera* camera = CameraAt(m_Actual)) Follow(*camera, immediately);
    }
    LetInterfaceGo();
}

// Only the holder changes here; no view is applied. The old interface hears `deactivated` before
// the new one hears `activated`, and passing the current one again sends it both. `disabled` is
// emitted even for null.
void CameraManager::ActiveCamera(CameraInterface* camera) {
    if (m_ActiveCamera) m_ActiveCamera->EmitVoid(CameraInterface::SignaldeactivatedIndex);
    m_ActiveCamera = camera;
    if (camera) camera->EmitVoid(CameraInterface::SignalactivatedIndex);
    EmitVoid(SignaldisabledIndex);
}

// Does not touch m_ChangeEnabled, in spite of its name, and does not apply a view; a caller that
// wants the manager's view back must also call UpdateCamera.
void CameraManager::EnableChange() {
    LetInterfaceGo();
    EmitVoid(SignalenabledIndex);
}

// ---- frames ------------------------------------------------------------------------------------

bool CameraManager::Process() {
    CallJournal::Record("CameraManager::Process");
    TSTable* table = Table();
    const f32 now = GetEngine()->GetLogicTime();
    // Press and hold are told apart by logic time. With a threshold of 0.3 and a press at 10.0,
    // the free camera starts in the first frame at or after 10.3, while a release at 10.2 counts
    // as a press.
    if (controller.m_Active && controller.m_Active->viewHeld) {
        if (!m_ViewButtonDown) {
            EmitVoid(Signalps3_specialViewPressedIndex);
            m_ViewButtonDown = true;
            m_PressTime = now;
            m_FreeCameraActive = false;
        } else if (now >= m_PressTime + m_SpecialViewThreshold && !m_FreeCameraActive && m_EnableFreeCam &&
                   (!TSInterface::m_Instance || TSInterface::m_Instance->IsFreeViewEnabled())) {
            m_FreeCameraActive = true;
            EmitVoid(Signalps3_specialViewActivatedIndex);
        }
    } else if (m_ViewButtonDown) {
        // A hold that never started the free camera, because it was disabled or the interface
        // forbade it, also ends here as an ordinary press, however long it was. Presses are
        // ignored while the operator menu is up.
        m_ViewButtonDown = false;
        if (m_FreeCameraActive) {
            m_FreeCameraActive = false;
            StopFreeCamera();
        } else if (!table || !(table->IsOperatorMenuActive() || table->IsOperatorMenuMode())) {
            if (m_ActiveCamera && !m_ActiveCamera->AllowsChange())
                EmitVoid(SignalchangeNotAllowedIndex);
            else
                HandleViewButtonJustPressed();
        }
    }
    // False is returned only past this point, on frames in which the free camera is running.
    if (!m_FreeCameraActive) return true;
    // The free camera shows only its own dot-matrix channel.
    if (m_CamDMI) m_CamDMI->ProcessDMI();
    DotMatrix* root = table ? table->m_DotMatrix : nullptr;
    if (root && root->GetDMD()) root->GetDMD()->clearPresentBuffer(0);
    if (m_CamDMI && root) m_CamDMI->Display(root);
    return false;
}

// Both flags are cleared before the signal, so a listener can already change EnableFreeCam, which
// is refused while the free camera runs. If this is called with the button still held, the next
// Process sees a new press and starts timing again.
void CameraManager::StopFreeCamera() {
    m_FreeCameraActive = false;
    m_ViewButtonDown = false;
    EmitVoid(Signalps3_specialViewDeactivatedIndex);
    TSTable* table = Table();
    NudgeManager* nudge = table ? table->m_NudgeManager : nullptr;
    // The nudge manager's disable timer is armed with its full time, counted from the end of the
    // free camera.
    if (nudge && nudge->m_TemporaryDisableTimer)
        nudge->m_TemporaryDisableTimer->OnsetAlarmDelta(nudge->m_TemporaryDisableTime);
    if (m_ActiveCamera)
        m_ActiveCamera->Activate(false);
    else
        UpdateCamera(false);
}

// An alarmed timer does not count as running, so RequestMode may arm it again in the same step in
// which the alarm was handled.
bool CameraManager::ChangeTimerRuns() const {
    return m_ChangeTimer && m_ChangeTimer->IsRunning() && !m_ChangeTimer->IsAlarmed();
}

void CameraManager::CancelChangeTimer() {
    if (ChangeTimerRuns()) m_ChangeTimer->Oncancel();
}

// Called every logic step, so a running timer is left alone rather than restarted: with a timeout
// of 1.0, a change first requested at 5.0 falls due at 6.0 if the request holds. The mode itself
// changes only when ProcessBallMoving sees the alarm; without a timer a request never takes
// effect.
void CameraManager::RequestMode(int mode) {
    if (m_CameraMode == mode) {
        // A change back before the timer fired drops the pending one.
        if (ChangeTimerRuns()) {
            m_ChangeTimer->Oncancel();
            m_PendingMode = mode;
        }
        return;
    }
    if (ChangeTimerRuns()) return;
    m_PendingMode = mode;
    if (m_ChangeTimer) m_ChangeTimer->OnsetAlarmDelta(m_ChangeTimeout);
}

void CameraManager::ProcessBallMoving() {
    CallJournal::Record("CameraManager::ProcessBallMoving");
    // A due change is applied before the balls are counted, so the requests below are compared
    // with the new mode.
    if (m_ChangeTimer && m_ChangeTimer->IsAlarmed()) {
        m_CameraMode = m_PendingMode;
        UpdateCamera(false);
    }
    TSTable* table = Table();
    if (!table || !table->m_BallManager) return;
    const int n = table->m_BallManager->BallsInGame();
    const int b = table->m_BallManager->m_BalloutAt;
    // Single-ball play, measured against m_BalloutAt: with b = -1 this holds for n = 0 or 1, with
    // b = 0 for n = 1, and with b = 1 for n = 2.
    if (n == b + 1 || (n == 1 && b == -1)) {
        RequestMode(0);
        const u32 parked = table->m_StickBarrier ? table->m_StickBarrier->GetLegalMask() : 0u;
        // Starts from the present ball, so the view stays on it when no ball qualifies.
        s32 candidate = m_FollowedBall;
        for (int i = 0; i < table->m_Balls.count; ++i) {
            const TSBall* ball = table->m_Balls[i];
            const Physics::Ball* body = ball ? ball->m_Ball : nullptr;
            if (!body || !body->m_Active || ball->m_Captured) continue;
            // Bit i of the mask excludes ball i: a mask of 4 skips ball 2. The test for 32 must
            // come first, because shifting a 32-bit value by 32 or more is undefined.
            if (i < 32 && (parked >> i) & 1u) continue;
            // Later indices overwrite earlier ones: if balls 0 and 2 both move fast enough, ball 2
            // is followed.
            if (body->m_Velocity.lengthSquared() >= kCameraMovingSpeedSquared) candidate = i;
        }
        // While an interface holds the view, the followed ball is not updated; the search repeats
        // each step and takes effect once the interface is gone.
        if (candidate != m_FollowedBall && !m_ActiveCamera) {
            m_FollowedBall = candidate;
            UpdateCamera(false);
        }
        return;
    }
    // Reached when the count is not the single-ball one. With b = 0, two balls request mode 1 and
    // none requests mode 0; with b = -1, two or more balls request mode 1.
    RequestMode(n != b && (n > 1 || (b != -1 && n != 0)) ? 1 : 0);
}

// ---- slots -------------------------------------------------------------------------------------

void CameraManager::SlotHandlerEnableFreeCam(const bool& value) {
    // A value sent while the free camera runs is dropped, not applied later.
    if (!m_FreeCameraActive) m_EnableFreeCam = value;
}

void CameraManager::SlotHandlergetSplitScreenMode(const s64&) { EmitBool(SignalsplitScreenModeIndex, IsSplit()); }

// Skips the delay. The mode is not locked: if ProcessBallMoving then finds single-ball play, it
// requests mode 0 and the view goes back after m_ChangeTimeout.
void CameraManager::SlotHandlerforceSetMulticam(const s64&) {
    if (m_ChangeTimer) m_ChangeTimer->Oncancel();
    m_CameraMode = 1;
    UpdateCamera(false);
}

// ---- CameraManagerNG ---------------------------------------------------------------------------

unsigned CameraManagerNG::SignalcameraJustPressedMultiballIndex = TSTarget::kNotFound,
         CameraManagerNG::SignaldefaultMultiIndex = TSTarget::kNotFound,
         CameraManagerNG::SignalsingleCameraSelectedIndex = TSTarget::kNotFound,
         CameraManagerNG::SignalsplitScreenCameraSelectedIndex = TSTarget::kNotFound,
         CameraManagerNG::SignalmultiCameraSelectedIndex = TSTarget::kNotFound;

TSTargetDesc* CameraManagerNG::GetDescStatic() {
    // Fetching the base descriptor as the argument describes CameraManager first, which also fills
    // the base signal indices this class emits.
    return TSDescribeClassOnce<CameraManagerNG>(*CameraManager::GetDescStatic(), "CameraManagerNG");
}

void CameraManagerNG::Describe(TSTargetDesc& desc) {
    using C = CameraManagerNG;
    static TSInt64PVP actualMulti;
    actualMulti.SetDefaultValue(0);
    desc.AddProperty("ActualMulti", TSBindSetter<&C::SetActualMulti>(), TSBindGetter<&C::m_ActualMulti>(),
                     &actualMulti, 3);
    desc.AddSlot("updateCamera", TSBindSlot<&C::SlotHandlerupdateCamera>(), "bool");
    desc.AddSlot("setDefaulSingleCameraIndex", TSBindSlot<&C::SlotHandlersetDefaulSingleCameraIndex>(), "Qe::s64");
    desc.AddSlot("setDefaultMultiCam", TSBindSlot<&C::SlotHandlersetDefaultMultiCam>(), "Qe::s64");
    desc.AddSlot("setSplitScreenFxdCamera_ULRTRAHACK", TSBindSlot<&C::SlotHandlersetSplitScreenFxdCamera_ULRTRAHACK>(),
                 "TSUcs2");
    desc.AddSlot("reInitializeCameras", TSBindSlot<&C::SlotHandlerreInitializeCameras>(), "void");
    SignalcameraJustPressedMultiballIndex = unsigned(desc.AddSignal("cameraJustPressedMultiball", "void"));
    SignaldefaultMultiIndex = unsigned(desc.AddSignal("defaultMulti", "Qe::s64"));
    SignalsingleCameraSelectedIndex = unsigned(desc.AddSignal("singleCameraSelected", "Qe::s64"));
    SignalsplitScreenCameraSelectedIndex = unsigned(desc.AddSignal("splitScreenCameraSelected", "void"));
    SignalmultiCameraSelectedIndex = unsigned(desc.AddSignal("multiCameraSelected", "Qe::s64"));
}

void CameraManagerNG::Initialize() {
    // The base must run first: it finds the settings group, without which the Store below does
    // nothing.
    CameraManager::Initialize();
    Store(1, m_ActualMulti);
}

void CameraManagerNG::Reset() {
    // A negative value is not replaced by a default here, unlike slot 0; CameraAt gives null for
    // it.
    m_ActualMulti = Stored(1);
    CameraManager::Reset();
}

bool CameraManagerNG::PostLoad() {
    EmitInt(SignaldefaultMultiIndex, m_ActualMulti);
    return CameraManager::PostLoad();
}

void CameraManagerNG::Start() {
    CallJournal::Record("CameraManager::Start");
    EmitInt(SignaldefaultMultiIndex, m_ActualMulti);
    EmitInt(SignaldefaultIndex, m_Actual);
}

// With several players the slot keeps its old value, so the next Reset returns to the stored
// choice.
void CameraManagerNG::ChooseSingle(s64 index) {
    m_Actual = index;
    if (!SeveralPlayers()) Store(0, m_Actual);
}

void CameraManagerNG::ChooseMulti(s64 index) {
    m_ActualMulti = index;
    EmitInt(SignaldefaultMultiIndex, m_ActualMulti);
    if (!SeveralPlayers()) Store(1, m_ActualMulti);
}

// Both choices can change in one call. In mode 0, a multi-ball camera with index 4 sets
// m_ActualMulti and m_Actual to 4; in mode 1, a camera that is not multi-ball does the same. An
// index without a camera changes only the choice of the current mode.
void CameraManagerNG::Select(unsigned index) {
    const TSCamera* camera = CameraAt(s64(index));
    if (m_CameraMode == 1 || (camera && camera->m_MultiballCamera)) ChooseMulti(s64(index));
    if (m_CameraMode == 0 || (camera && !camera->m_MultiballCamera)) ChooseSingle(s64(index));
    if (!m_ChangeEnabled) return;
    if (m_ActiveCamera && !m_ActiveCamera->AllowsChange()) return;
    if (!camera) return;
    AnnounceSelected(*camera);
    UpdateCamera(false);
}

// In multi-ball mode the base class answers `changeNotAllowed`; here the press is announced by its
// own signal, so multi-ball cameras can be changed too.
void CameraManagerNG::HandleViewButtonJustPressed() {
    EmitVoid(m_CameraMode != 0 ? SignalcameraJustPressedMultiballIndex : SignalcameraJustPressedIndex);
}

void CameraManagerNG::UpdateCamera(bool immediately) {
    if (IsSplit()) {
        ShowFixed(m_SplitScreenFixedCamera, immediately);
        EmitVoid(SignalsplitScreenCameraSelectedIndex);
        m_ActiveCamera = nullptr;
        return;
    }
    const s64 index = m_CameraMode == 1 ? m_ActualMulti : m_Actual;
    if (const TSCamera* camera = CameraAt(index)) {
        // The test looks at the camera, not the mode: a multi-ball camera held as the single-ball
        // choice is shown fixed as well. Below logic version 3 every camera follows the ball.
        if (GetEngine()->GetLogicVersion() >= 3 && camera->m_MultiballCamera)
            ShowFixed(camera->m_TopCamera, immediately);
        else
            Follow(*camera, immediately);
    }
    if (m_ActiveCamera) m_ActiveCamera->EmitVoid(CameraInterface::SignaldeactivatedIndex);
    // Emitted even when no camera has this index and the view did not change.
    EmitInt(m_CameraMode != 0 ? SignalmultiCameraSelectedIndex : SignalsingleCameraSelectedIndex, index);
    m_ActiveCamera = nullptr;
}

void CameraManagerNG::SlotHandlersetSplitScreenFxdCamera_ULRTRAHACK(const TSUcs2& text) {
    // Units beyond 8 bits have no 8-bit form: they become '?'.
    Qe::String narrow;
    for (unsigned i = 0; i < text.GetLength(); ++i) {
        const u16 unit = text.GetData()[i];
        // Code units 0 to 255 keep their value as one byte, so 0x41 stays 'A' while 0x20AC becomes
        // '?'.
        const char c = unit < 256 ? char(unit) : '?';
        narrow += c;
    }
    m_SplitScreenFixedCamera = GetEngine()->GetAllocator().Allocate(narrow);
    // Shown at once without asking whether play is split; the next UpdateCamera chooses the view
    // anew.
    ShowFixed(m_SplitScreenFixedCamera, false);
}
