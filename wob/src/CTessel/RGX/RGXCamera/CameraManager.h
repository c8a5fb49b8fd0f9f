#pragma once
// The table's camera logic: which view the 3D table shows and when it
// changes. Split play shows one fixed space; otherwise several balls in play
// give the multi-ball view and one ball the follow camera of the selected
// camera on the last ball that moved. Mode changes wait `changeTimeout`
// seconds so short multi-ball moments do not make the view jump. The view
// button cycles cameras (press) or runs the free camera (hold), and a camera
// interface may hold the view for a while.
//
// The player's choice is kept in the operator-settings group "camera".
//
// Camera indices come from the table's description: one outside 0-1023 is
// refused when the list is built (reported), and one that names no
// registered camera changes no view.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/RGXCamera/Cameras.h"
#include "qe/Array.h"
#include "qe/Types.h"

class DMInterfaceBase;
class PermanentStorageGroup;
class TSTable;
class Timer;

// Logic type "CameraManager".
class CameraManager : public TSTarget {
public:
    // The largest camera index a description may use.
    static constexpr s64 kMaxCameraIndex = 1023;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Change timer, settings group with its default, every camera, ball 0.
    void Initialize() override;
    void PostInitialize() override { Reset(); }
    // Shows the saved view again (the saved interface's, outside mode 1).
    bool PostLoad() override;
    // The stored choice, mode 0, no interface, the view applied, picture in
    // picture off.
    void Reset() override;

    // Game start: `default` with the choice.
    virtual void Start();
    // The player's choice; announced and shown unless an interface refuses.
    virtual void Select(unsigned index);
    virtual void HandleViewButtonJustPressed();
    // Shows the manager's own view; an active interface is let go.
    virtual void UpdateCamera(bool immediately);
    virtual void OnSplitScreenModeChanged();

    // The frame start: view button and free camera. False while the free
    // camera runs (the table holds its simulation then).
    bool Process();
    // In the logic step: the timed mode change and the followed ball.
    void ProcessBallMoving();

    // An interface takes the view (`disabled`); EnableChange lets it go
    // (`enabled`).
    void ActiveCamera(CameraInterface* camera);
    void EnableChange();
    int GetDefaultCamera() const;
    // The camera list: every camera, or only those that asked for the
    // partial rebuild.
    void InitializeCameras(bool all);
    void RequestMode(int mode);
    void StopFreeCamera();
    // The change timer runs: armed and not yet fired.
    bool ChangeTimerRuns() const;
    void CancelChangeTimer();
    // The registered camera of that index, or null.
    TSCamera* CameraAt(s64 index) const;

    void SetActiveCamera(CameraInterface* const& v) { m_ActiveCamera = v; }
    void SetActual(const s64& v) { m_Actual = v; }
    void SetCameraMode(const s64& v) { m_CameraMode = v; }
    void SetEnableFreeCam(const bool& v) { m_EnableFreeCam = v; }
    void SetchangeTimeout(const f32& v) { m_ChangeTimeout = v; }
    void SetFixedCamera(const TSStr& v) { m_FixedCamera = v; }
    void SetSplitScreenFixedCamera(const TSStr& v) { m_SplitScreenFixedCamera = v; }
    void Setps3_specialView_Threshold(const f32& v) { m_SpecialViewThreshold = v; }
    void SetcamDMI(DMInterfaceBase* const& v) { m_CamDMI = v; }

    static unsigned SignalsplitScreenModeIndex, SignalselectedIndex, SignaldefaultIndex, SignaldisabledIndex,
        SignalenabledIndex, SignalcameraJustPressedIndex, Signalps3_specialViewPressedIndex,
        Signalps3_specialViewActivatedIndex, Signalps3_specialViewDeactivatedIndex, SignalchangeNotAllowedIndex;

    // Properties.
    CameraInterface* m_ActiveCamera = nullptr;
    s64 m_Actual = 0;
    s64 m_CameraMode = 0;
    bool m_EnableFreeCam = false;
    f32 m_ChangeTimeout = 1.0f;
    TSStr m_FixedCamera;
    TSStr m_SplitScreenFixedCamera;
    f32 m_SpecialViewThreshold = 0.3f;
    DMInterfaceBase* m_CamDMI = nullptr;

    // Not saved.
    s32 m_PendingMode = 0;
    Timer* m_ChangeTimer = nullptr;
    Qe::DynamicArray<TSCamera*> m_Cameras;
    PermanentStorageGroup* m_SettingsGroup = nullptr;
    s32 m_FollowedBall = 0;
    bool m_ChangeEnabled = false;
    bool m_ViewButtonDown = false;
    f32 m_PressTime = 0.0f;
    bool m_FreeCameraActive = false;

protected:
    mutable TSTable* m_Table = nullptr;
    TSTable* Table() const;
    bool IsSplit() const;
    // More than one player: choices hold but are not stored.
    bool SeveralPlayers() const;
    // Settings-group value `slot` := value (the group grows to hold it).
    void Store(int slot, s64 value);
    // Settings-group value `slot` as an integer (0 without a group).
    s64 Stored(int slot);
    void ShowFixed(const TSStr& space, bool immediately);
    void Follow(const TSCamera& camera, bool immediately);
    // `selected` with the display text of the camera's name.
    void AnnounceSelected(const TSCamera& camera);
    // The active interface, if any, hears `deactivated`; none is active
    // after it.
    void LetInterfaceGo();
    // The view after a load or a split change: the active interface's or
    // the manager's.
    void Reapply(bool immediately);

private:
    void SlotHandlerEnableFreeCam(const bool& value);
    void SlotHandlergetSplitScreenMode(const s64&);
    void SlotHandlerforceSetMulticam(const s64&);
};

// Logic type "CameraManagerNG": keeps a second choice for multi-ball play,
// shown as a fixed view of the camera's top space from logic version 3, and
// announces every view it applies.
class CameraManagerNG : public CameraManager {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    bool PostLoad() override;
    void Reset() override;
    void Start() override;
    void Select(unsigned index) override;
    void HandleViewButtonJustPressed() override;
    void UpdateCamera(bool immediately) override;

    // The single-ball and multi-ball choices; stored with one player only.
    void ChooseSingle(s64 index);
    void ChooseMulti(s64 index);

    void SetActualMulti(const s64& v) { m_ActualMulti = v; }

    static unsigned SignalcameraJustPressedMultiballIndex, SignaldefaultMultiIndex, SignalsingleCameraSelectedIndex,
        SignalsplitScreenCameraSelectedIndex, SignalmultiCameraSelectedIndex;

    s64 m_ActualMulti = 0;

private:
    void SlotHandlerupdateCamera(const bool& value) { UpdateCamera(value); }
    void SlotHandlersetDefaulSingleCameraIndex(const s64& value) { m_Actual = value; }
    void SlotHandlersetDefaultMultiCam(const s64& value) { ChooseMulti(value); }
    void SlotHandlersetSplitScreenFxdCamera_ULRTRAHACK(const TSUcs2& text);
    void SlotHandlerreInitializeCameras(const s64&) { InitializeCameras(false); }
};
