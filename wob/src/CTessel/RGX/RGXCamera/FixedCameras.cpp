/*
 * Puts fixed, motion-sensor and picture-in-picture views on screen when the table's logic calls a
 * slot. The handlers find the running table through the engine at the time of the call and do
 * nothing if there is none. SimpleFixedCameraInterface goes through the camera manager: it becomes
 * the active interface, clears the manager's mode and later hands the view back. The other types
 * leave the manager's state alone and talk to the table or its physics table directly, though
 * BallCameraInterface first reads the manager's mode.
 */
#include "CTessel/RGX/RGXCamera/FixedCameras.h"

#include "CTessel/RGX/RGXCamera/CameraManager.h"
#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/RGX/TSTable.h"
#include "table/PlayTable.h"

namespace {

// A missing table counts as not split, so callers may pass null.
bool fixedCamerasSplit(TSTable* table) { return table && table->m_MultiplayKind == -1; }

// The split-screen space in split play, else the camera's.
void fixedCamerasShow(TSEngine* engine, const TSStr& camera, const TSStr& splitCamera, bool immediately) {
    TSTable* table = TSTable::Of(engine);
    if (!table) return;
    // Both names are references to the caller's strings, so the conditional picks one without a
    // copy and the view stays valid for the call.
    table->SetFixedCameraMode((fixedCamerasSplit(table) ? splitCamera : camera).view(), immediately);
}

} // namespace

// Null has two sources, no table or a table that has no manager yet, so callers test the result
// before each use.
CameraManager* TableCameraManager(TSEngine* engine) {
    TSTable* table = TSTable::Of(engine);
    return table ? table->m_CameraManager : nullptr;
}

// ---- SimpleFixedCameraInterface ----------------------------------------------------------------

TSTargetDesc* SimpleFixedCameraInterface::GetDescStatic() {
    // CameraInterface's description brings `disableChange` and the three signals, which is why
    // Describe below adds neither.
    return TSDescribeClassOnce<SimpleFixedCameraInterface>(*CameraInterface::GetDescStatic(),
                                                           "SimpleFixedCameraInterface");
}

void SimpleFixedCameraInterface::Describe(TSTargetDesc& desc) {
    using C = SimpleFixedCameraInterface;
    static TSGeometryPVPTable camera, split;
    static TSBoolPVP immediately;
    desc.AddProperty("Camera", TSBindSetter<&C::SetCamera>(), TSBindGetter<&C::m_Camera>(), &camera, 0);
    desc.AddProperty("SplitScreenCamera", TSBindSetter<&C::SetSplitScreenCamera>(),
                     TSBindGetter<&C::m_SplitScreenCamera>(), &split, 0);
    desc.AddProperty("immediately", TSBindSetter<&C::Setimmediately>(), TSBindGetter<&C::m_Immediately>(),
                     &immediately, 0);
    desc.AddSlot("activate", TSBindSlot<&C::SlotHandleractivate>(), "void");
    desc.AddSlot("restore", TSBindSlot<&C::SlotHandlerrestore>(), "void");
}

void SimpleFixedCameraInterface::Initialize() {
    // Only the platform default is replaced; an explicit "True" or "False" is kept. AllowsChange
    // compares with kFalse alone, so a default left in place would act as a refusal.
    if (m_DisableChange == TSCameraDisableModeList::kPlatformDefault) {
        TSTable* table = TSTable::Of(GetEngine());
        // Without a table the platform is 7, which is not on the refusing list, so the result is
        // kFalse whatever the version.
        const int platform = table ? table->GetPlatform() : 7;
        const int version = table ? table->GetVersion() : TSTable::kVersion;
        // Platforms 1, 4 and 13 refuse for any version, while platform 8 depends on it: version 5
        // gives kFalse, version 4 gives kTrue.
        const bool refuses = platform == 1 || platform == 4 || platform == 13 || (platform == 8 && version != 5);
        m_DisableChange = refuses ? TSCameraDisableModeList::kTrue : TSCameraDisableModeList::kFalse;
    }
    // Done once here, so the choice between the two spaces in split play needs no fallback later.
    if (m_SplitScreenCamera.GetLength() == 0) m_SplitScreenCamera = m_Camera;
}

void SimpleFixedCameraInterface::Activate(bool immediately) {
    if (CameraManager* manager = TableCameraManager(GetEngine())) {
        // The manager goes to mode 0 and its timer is cancelled before the space is shown;
        // otherwise a change still waiting there could replace the fixed view shortly after.
        manager->m_PendingMode = 0;
        manager->m_CameraMode = 0;
        manager->CancelChangeTimer();
    }
    // Either the caller or the object's own setting can ask for a cut; the view is eased only if
    // both are false. This line also runs when the table has no manager.
    fixedCamerasShow(GetEngine(), m_Camera, m_SplitScreenCamera, immediately || m_Immediately);
}

void SimpleFixedCameraInterface::Onactivate() {
    // With no space named there is nothing to show, so the request ends without a signal and
    // without touching the manager.
    if (m_Camera.GetLength() == 0) return;
    CameraManager* manager = TableCameraManager(GetEngine());
    if (!manager) return;
    // A settled multi-ball view (no change back pending) keeps the view.
    if (manager->m_CameraMode != 0 && manager->m_PendingMode != 0) {
        // For example, mode 1 with pending mode 1 is refused, mode 1 with pending mode 0 goes
        // through, and mode 0 goes through whatever is pending.
        EmitVoid(SignalnotAllowedIndex);
        return;
    }
    // The manager learns of the new holder first, then the view changes. Activate gets false, but
    // m_Immediately can still turn the ease into a cut.
    manager->ActiveCamera(this);
    Activate(false);
}

void SimpleFixedCameraInterface::Onrestore() {
    CameraManager* manager = TableCameraManager(GetEngine());
    if (!manager) return;
    // Only an interface that refused changes has to allow them again. This comes before
    // UpdateCamera, so the manager picks its view with changes already enabled.
    if (m_DisableChange == TSCameraDisableModeList::kTrue) manager->EnableChange();
    manager->UpdateCamera(m_Immediately);
}

// ---- BallCameraInterface -----------------------------------------------------------------------

TSTargetDesc* BallCameraInterface::GetDescStatic() {
    // The parent is TSTarget and not CameraInterface, so this type has no `disableChange` and
    // never becomes the manager's active interface.
    return TSDescribeClassOnce<BallCameraInterface>(TSTarget::GetDescStatic(), "BallCameraInterface");
}

void BallCameraInterface::Describe(TSTargetDesc& desc) {
    using C = BallCameraInterface;
    static TSBoolPVP immediately;
    static TSGeometryPVPTable camera, split;
    desc.AddProperty("immediately", TSBindSetter<&C::Setimmediately>(), TSBindGetter<&C::m_Immediately>(),
                     &immediately, 0);
    desc.AddProperty("Camera", TSBindSetter<&C::SetCamera>(), TSBindGetter<&C::m_Camera>(), &camera, 0);
    desc.AddProperty("SplitScreenCamera", TSBindSetter<&C::SetSplitScreenCamera>(),
                     TSBindGetter<&C::m_SplitScreenCamera>(), &split, 0);
    desc.AddSlot("activate", TSBindSlot<&C::SlotHandleractivate>(), "void");
}

void BallCameraInterface::Initialize() {
    // Gives split play the normal space when no separate one was named.
    if (m_SplitScreenCamera.GetLength() == 0) m_SplitScreenCamera = m_Camera;
}

bool BallCameraInterface::PostLoad() {
    // A space shown before the save is not brought back after a load; the manager's view takes its
    // place.
    if (CameraManager* manager = TableCameraManager(GetEngine())) manager->UpdateCamera(false);
    return false;
}

void BallCameraInterface::Onactivate() {
    CameraManager* manager = TableCameraManager(GetEngine());
    // Any mode other than 0 drops the request silently. Unlike SimpleFixedCameraInterface, this
    // neither looks at the pending mode nor reports a refusal.
    if (!manager || manager->m_CameraMode != 0) return;
    fixedCamerasShow(GetEngine(), m_Camera, m_SplitScreenCamera, m_Immediately);
}

// ---- SixaxisCamera -----------------------------------------------------------------------------

TSTargetDesc* SixaxisCamera::GetDescStatic() {
    return TSDescribeClassOnce<SixaxisCamera>(TSTarget::GetDescStatic(), "SixaxisCamera");
}

void SixaxisCamera::Describe(TSTargetDesc& desc) {
    static TSStringPVP name;
    static TSGeometryPVPTable spaces[5];
    // The same six properties as TSCamera, but with flags 2 instead of 0 and with separate static
    // providers. TSCameraSpaces has no description of its own, so each user adds them itself.
    DescribeSpaces(desc, name, spaces, 2);
    desc.AddSlot("activate", TSBindSlot<&SixaxisCamera::SlotHandleractivate>(), "void");
}

void SixaxisCamera::Onactivate() {
    TSTable* table = TSTable::Of(GetEngine());
    if (!table) return;
    // The five arguments are all plain names, so the compiler would not notice a swap: centre, the
    // two limits, then the two cameras, bottom before top each time. The display name is not
    // passed.
    table->SetSixaxisCameraMode(m_CenterDummy.view(), m_BottomLimitDummy.view(), m_TopLimitDummy.view(),
                                m_BottomCamera.view(), m_TopCamera.view());
}

// ---- DebugCamera -------------------------------------------------------------------------------

TSTargetDesc* DebugCamera::GetDescStatic() {
    return TSDescribeClassOnce<DebugCamera>(TSTarget::GetDescStatic(), "DebugCamera");
}

void DebugCamera::Describe(TSTargetDesc& desc) {
    using C = DebugCamera;
    static TSBoolPVP immediately;
    static TSGeometryPVPTable camera;
    desc.AddProperty("immediately", TSBindSetter<&C::Setimmediately>(), TSBindGetter<&C::m_Immediately>(),
                     &immediately, 0);
    desc.AddProperty("Camera", TSBindSetter<&C::SetCamera>(), TSBindGetter<&C::m_Camera>(), &camera, 0);
    desc.AddSlot("activate", TSBindSlot<&C::SlotHandleractivate>(), "void");
}

void DebugCamera::Onactivate() {
    if (m_Camera.GetLength() == 0) return;
    // Goes straight to the table, so the manager's mode, pending mode and timer stay as they are,
    // and split play makes no difference.
    if (TSTable* table = TSTable::Of(GetEngine())) table->SetFixedCameraMode(m_Camera.view(), m_Immediately);
}

// ---- PIP_Camera --------------------------------------------------------------------------------

TSTargetDesc* PIP_Camera::GetDescStatic() {
    return TSDescribeClassOnce<PIP_Camera>(TSTarget::GetDescStatic(), "PIP_Camera");
}

void PIP_Camera::Describe(TSTargetDesc& desc) {
    using C = PIP_Camera;
    static TSGeometryPVPTable camera;
    desc.AddProperty("Camera", TSBindSetter<&C::SetCamera>(), TSBindGetter<&C::m_Camera>(), &camera, 0);
    desc.AddSlot("PIPOff", TSBindSlot<&C::SlotHandlerPIPOff>(), "void");
    // This slot is spelled with a capital, unlike the "activate" of the other types here.
    desc.AddSlot("Activate", TSBindSlot<&C::SlotHandlerActivate>(), "void");
}

void PIP_Camera::OnActivate() {
    TSTable* table = TSTable::Of(GetEngine());
    // Picture-in-picture belongs to the physics table, which may be absent even when the table
    // exists, so both are tested.
    if (table && table->m_PhysicsTable) table->m_PhysicsTable->setPipCamera(m_Camera.view());
}

void PIP_Camera::OnPIPOff() {
    TSTable* table = TSTable::Of(GetEngine());
    if (table && table->m_PhysicsTable) table->m_PhysicsTable->setPipOff();
}

// ---- PIPConfig ---------------------------------------------------------------------------------

unsigned PIPConfig::SignalpipModeIndex = TSTarget::kNotFound, PIPConfig::Signalpip_OffIndex = TSTarget::kNotFound,
         PIPConfig::Signalpip_GuideOnlyIndex = TSTarget::kNotFound,
         PIPConfig::Signalpip_GuideAndFxIndex = TSTarget::kNotFound,
         PIPConfig::Signalpip_PermanentIndex = TSTarget::kNotFound;

TSTargetDesc* PIPConfig::GetDescStatic() {
    return TSDescribeClassOnce<PIPConfig>(TSTarget::GetDescStatic(), "PIPConfig");
}

void PIPConfig::Describe(TSTargetDesc& desc) {
    desc.AddSlot("getConf", TSBindSlot<&PIPConfig::SlotHandlergetConf>(), "void");
    // Carries the setting as a number; the four signals after it carry no value and each stand for
    // one setting.
    SignalpipModeIndex = unsigned(desc.AddSignal("pipMode", "Qe::s64"));
    Signalpip_OffIndex = unsigned(desc.AddSignal("pip_Off", "void"));
    Signalpip_GuideOnlyIndex = unsigned(desc.AddSignal("pip_GuideOnly", "void"));
    Signalpip_GuideAndFxIndex = unsigned(desc.AddSignal("pip_GuideAndFx", "void"));
    Signalpip_PermanentIndex = unsigned(desc.AddSignal("pip_Permanent", "void"));
}

void PIPConfig::OngetConf() {
    TSTable* table = TSTable::Of(GetEngine());
    // Without a physics table no setting can be read, and the question stays unanswered: no signal
    // goes out.
    if (!table || !table->m_PhysicsTable) return;
    // A two-bit field of the player's layout: always one of the four.
    const int mode = table->m_PhysicsTable->pipMode() & 3;
    // The number goes out first, then the named signal, so logic can listen to whichever form
    // suits it.
    EmitInt(SignalpipModeIndex, mode);
    // Indexed by the setting: 0 is off, 1 guide only, 2 guide and effects, 3 permanent. A raw
    // value of 6 would be masked to 2. The array is built on each call because the indices are
    // known only once Describe has run.
    const unsigned signals[4] = {Signalpip_OffIndex, Signalpip_GuideOnlyIndex, Signalpip_GuideAndFxIndex,
                                 Signalpip_PermanentIndex};
    EmitVoid(signals[mode]);
}
