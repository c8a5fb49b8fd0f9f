/*
 * Publishes the camera types of a table's logic by name, with their properties, slots and signals,
 * and enters them in the type registry. Each GetDescStatic builds its description through
 * TSDescribeClassOnce on top of the parent's. Describe also fills the static signal indices, which
 * hold kNotFound until then and are shared by the objects of a type. At run time a slot call lands
 * in a small handler that either asks the camera manager for the view or emits one of those
 * signals.
 */
#include "CTessel/RGX/RGXCamera/Cameras.h"

#include "CTessel/Common/TSInterface.h"
#include "CTessel/RGX/RGXCamera/BallTracking.h"
#include "CTessel/RGX/RGXCamera/CameraManager.h"
#include "CTessel/RGX/RGXCamera/FixedCameras.h"

// The labels must stay in the order of the enum (0 "True", 1 "False", 2 the platform default) and
// match GetCount. A negative mode turned into the unsigned index becomes huge and so yields the
// empty label as well.
const char* TSCameraDisableModeList::GetLabel(unsigned index) {
    static const char* const labels[] = {"True", "False", "vantorPinball_platformDefault"};
    return index < 3 ? labels[index] : "";
}

// ---- TSCameraSpaces ----------------------------------------------------------------------------

void TSCameraSpaces::DescribeSpaces(TSTargetDesc& desc, TSStringPVP& name, TSGeometryPVPTable (&spaces)[5],
                                    int flags) {
    using S = TSCameraSpaces;
    name.SetDefaultValue("camera");
    desc.AddProperty("cameraName", TSBindSetter<&S::SetcameraName>(), TSBindGetter<&S::m_CameraName>(), &name, flags);
    // Each space has a provider of its own from `spaces`, in the order centre, bottom limit, top
    // limit, bottom camera, top camera. The array reference fixes the size at five, so a caller
    // with fewer providers does not compile.
    desc.AddProperty("centerDummy", TSBindSetter<&S::SetcenterDummy>(), TSBindGetter<&S::m_CenterDummy>(), &spaces[0],
                     flags);
    desc.AddProperty("bottomLimitDummy", TSBindSetter<&S::SetbottomLimitDummy>(),
                     TSBindGetter<&S::m_BottomLimitDummy>(), &spaces[1], flags);
    desc.AddProperty("topLimitDummy", TSBindSetter<&S::SettopLimitDummy>(), TSBindGetter<&S::m_TopLimitDummy>(),
                     &spaces[2], flags);
    desc.AddProperty("bottomCamera", TSBindSetter<&S::SetbottomCamera>(), TSBindGetter<&S::m_BottomCamera>(),
                     &spaces[3], flags);
    desc.AddProperty("topCamera", TSBindSetter<&S::SettopCamera>(), TSBindGetter<&S::m_TopCamera>(), &spaces[4],
                     flags);
}

// ---- TSCamera ----------------------------------------------------------------------------------

TSTargetDesc* TSCamera::GetDescStatic() { return TSDescribeClassOnce<TSCamera>(TSTarget::GetDescStatic(), "Camera"); }

void TSCamera::Describe(TSTargetDesc& desc) {
    using C = TSCamera;
    // Static, so that the addresses given to AddProperty stay valid after this call returns.
    static TSStringPVP name;
    static TSGeometryPVPTable spaces[5];
    static TSBoolPVP multiball;
    static TSInt64PVP index;
    // The default for the property is the provider's invalid value, not the 0 the member starts
    // with.
    index.SetDefaultValue(index.GetInvalid());
    DescribeSpaces(desc, name, spaces, 0);
    desc.AddProperty("MultiballCamera", TSBindSetter<&C::SetMultiballCamera>(), TSBindGetter<&C::m_MultiballCamera>(),
                     &multiball, 0);
    desc.AddProperty("index", TSBindSetter<&C::Setindex>(), TSBindGetter<&C::m_CameraIndex>(), &index, 0);
    // The slot ends in the virtual Onactivate, so a derived camera changes what "activate" does by
    // overriding that method and needs no slot of its own.
    desc.AddSlot("activate", TSBindSlot<&C::SlotHandleractivate>(), "void");
}

void TSCamera::Initialize() {
    // Without a host there is no string lookup to fill, and the name is simply not registered.
    if (TSInterface::m_Instance) TSInterface::m_Instance->RegisterString(m_CameraName.view());
}

// ---- BallTrackingCamera ------------------------------------------------------------------------

unsigned BallTrackingCamera::SignalmultiBallCameraIndex = TSTarget::kNotFound,
         BallTrackingCamera::SignalsingleBallCameraIndex = TSTarget::kNotFound;

TSTargetDesc* BallTrackingCamera::GetDescStatic() {
    return TSDescribeClassOnce<BallTrackingCamera>(*TSCamera::GetDescStatic(), "BallTrackingCamera");
}

void BallTrackingCamera::Describe(TSTargetDesc& desc) {
    using C = BallTrackingCamera;
    // Only the question about the kind of camera is added here; "activate", the index and the five
    // spaces come from TSCamera's description.
    desc.AddSlot("getMultiballCamera", TSBindSlot<&C::SlotHandlergetMultiballCamera>(), "void");
    SignalmultiBallCameraIndex = unsigned(desc.AddSignal("multiBallCamera", "void"));
    SignalsingleBallCameraIndex = unsigned(desc.AddSignal("singleBallCamera", "void"));
}

void BallTrackingCamera::Onactivate() {
    // Select is given the index, not the object, so m_CameraIndex has to be the one the manager
    // knows this camera by.
    if (m_Manager) m_Manager->Select(unsigned(m_CameraIndex));
}

void BallTrackingCamera::OngetMultiballCamera() {
    // Set before the signal goes out, so a receiver that checks IsMultiBallAsked already sees
    // true. Initialize clears it again.
    m_MultiballAsked = true;
    EmitVoid(m_MultiballCamera ? SignalmultiBallCameraIndex : SignalsingleBallCameraIndex);
}

// ---- CameraInterface ---------------------------------------------------------------------------

unsigned CameraInterface::SignalactivatedIndex = TSTarget::kNotFound,
         CameraInterface::SignalnotAllowedIndex = TSTarget::kNotFound,
         CameraInterface::SignaldeactivatedIndex = TSTarget::kNotFound;

TSTargetDesc* CameraInterface::GetDescStatic() {
    return TSDescribeClassOnce<CameraInterface>(TSTarget::GetDescStatic(), "CameraInterface");
}

void CameraInterface::Describe(TSTargetDesc& desc) {
    static TSCameraDisableModePVP disableChange;
    desc.AddProperty("disableChange", TSBindSetter<&CameraInterface::SetdisableChange>(),
                     TSBindGetter<&CameraInterface::m_DisableChange>(), &disableChange, 2);
    // Derived interfaces emit through these same indices; SimpleFixedCameraInterface uses
    // `notAllowed` for a refused request.
    SignalactivatedIndex = unsigned(desc.AddSignal("activated", "void"));
    SignalnotAllowedIndex = unsigned(desc.AddSignal("notAllowed", "void"));
    SignaldeactivatedIndex = unsigned(desc.AddSignal("deactivated", "void"));
}

// ---- registration ------------------------------------------------------------------------------

// The camera types enter the registry in this order.
namespace {
// Runs during static initialisation and passes function pointers, so no description is built by
// this expression itself. The && chain stops at the first Add that returns false, and the types
// after it would then stay unregistered.
const bool registeredCameraTypes = TSTypeInitializer::Get().Add(&TSCamera::GetDescStatic) &&
                                   TSTypeInitializer::Get().Add(&CameraInterface::GetDescStatic) &&
                                   TSTypeInitializer::Get().Add(&CameraManager::GetDescStatic) &&
                                   TSTypeInitializer::Get().Add(&CameraManagerNG::GetDescStatic) &&
                                   TSTypeInitializer::Get().Add(&BallTrackingCamera::GetDescStatic) &&
                                   TSTypeInitializer::Get().Add(&SixaxisCamera::GetDescStatic) &&
                                   TSTypeInitializer::Get().Add(&BallCameraInterface::GetDescStatic) &&
                                   TSTypeInitializer::Get().Add(&DebugCamera::GetDescStatic) &&
                                   TSTypeInitializer::Get().Add(&SimpleFixedCameraInterface::GetDescStatic) &&
                                   TSTypeInitializer::Get().Add(&PIP_Camera::GetDescStatic) &&
                                   TSTypeInitializer::Get().Add(&BallTracking::GetDescStatic) &&
                                   TSTypeInitializer::Get().Add(&PIPConfig::GetDescStatic);
} // namespace
