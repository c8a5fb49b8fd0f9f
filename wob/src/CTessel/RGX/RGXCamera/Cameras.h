#pragma once
// The camera objects of a table's logic: follow-camera sets (five spaces of
// the table model and a display name) that the camera manager registers by
// their index, and the base of the interfaces that take the view over from
// the manager for a while.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Types.h"

class CameraManager;

// Whether the camera manager may change the view while an interface holds
// it: "True" refuses, "False" allows, the platform default is replaced by
// one of them when the interface initialises.
using TSCameraDisableMode = s32;
struct TSCameraDisableModeList {
    enum : s32 { kTrue = 0, kFalse = 1, kPlatformDefault = 2 };
    static unsigned GetCount() { return 3; }
    static const char* GetLabel(unsigned index);
    static const char* GetSignature() { return "TSCameraDisableMode"; }
};
using TSCameraDisableModePVP = TSEnumPVP<TSCameraDisableModeList, TSCameraDisableMode>;

class CameraInterface;
struct TSObjectPVPCameraInterface : TSObjectPVP<CameraInterface*> {
    TSObjectPVPCameraInterface() : TSObjectPVP<CameraInterface*>("CameraInterface") {}
};

// A display name and the five spaces of a follow camera: the centre (its
// reference point), the bottom and top limit (the stretch of playfield over
// which it changes) and the bottom and top camera it blends between. Shared
// by the follow-camera sets and the motion-sensor camera.
class TSCameraSpaces : public TSTarget {
public:
    // The six properties, in this order, each with a provider of its own
    // (`spaces` for the five space names) and the given flags.
    static void DescribeSpaces(TSTargetDesc& desc, TSStringPVP& name, TSGeometryPVPTable (&spaces)[5], int flags);

    void SetcameraName(const TSStr& v) { m_CameraName = v; }
    void SetcenterDummy(const TSStr& v) { m_CenterDummy = v; }
    void SetbottomLimitDummy(const TSStr& v) { m_BottomLimitDummy = v; }
    void SettopLimitDummy(const TSStr& v) { m_TopLimitDummy = v; }
    void SetbottomCamera(const TSStr& v) { m_BottomCamera = v; }
    void SettopCamera(const TSStr& v) { m_TopCamera = v; }

    TSStr m_CameraName;
    TSStr m_CenterDummy;
    TSStr m_BottomLimitDummy;
    TSStr m_TopLimitDummy;
    TSStr m_BottomCamera;
    TSStr m_TopCamera;
};

// Logic type "Camera": one follow-camera set. Nothing of it is saved: it
// always comes from the description.
class TSCamera : public TSCameraSpaces {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Registers the display name with the host's string lookup.
    void Initialize() override;
    // Nothing for a plain camera.
    virtual void Onactivate() {}
    virtual bool IsMultiBallAsked() { return false; }

    void SetMultiballCamera(const bool& v) { m_MultiballCamera = v; }
    void Setindex(const s64& v) { m_CameraIndex = v; }

    bool m_MultiballCamera = false;
    s64 m_CameraIndex = 0;
    // The manager that registered the camera; null until then.
    CameraManager* m_Manager = nullptr;

private:
    void SlotHandleractivate(const s64&) { Onactivate(); }
};

// Logic type "BallTrackingCamera": a camera that asks its manager to select
// it, and answers whether it is a multi-ball camera.
class BallTrackingCamera : public TSCamera {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Clears the multi-ball request; the name is not registered.
    void Initialize() override { m_MultiballAsked = false; }
    // The manager selects this camera; nothing before a manager registered
    // it.
    void Onactivate() override;
    bool IsMultiBallAsked() override { return m_MultiballAsked; }
    // Marks the camera for the partial rebuild and tells which kind it is.
    void OngetMultiballCamera();

    static unsigned SignalmultiBallCameraIndex, SignalsingleBallCameraIndex;

    bool m_MultiballAsked = false;

private:
    void SlotHandlergetMultiballCamera(const s64&) { OngetMultiballCamera(); }
};

// Logic type "CameraInterface": the base of the objects that take the view
// over from the camera manager.
class CameraInterface : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Shows the interface's own view (at once, or eased by the 3D table).
    virtual void Activate(bool immediately) { (void)immediately; }

    void SetdisableChange(const TSCameraDisableMode& v) { m_DisableChange = v; }
    // Whether the camera manager may change the view while this holds it.
    bool AllowsChange() const { return m_DisableChange == TSCameraDisableModeList::kFalse; }

    static unsigned SignalactivatedIndex, SignalnotAllowedIndex, SignaldeactivatedIndex;

    TSCameraDisableMode m_DisableChange = TSCameraDisableModeList::kTrue;
};
