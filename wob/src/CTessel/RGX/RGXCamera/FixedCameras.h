#pragma once
// The views a table's logic shows besides the camera manager's own: a fixed
// space held as the manager's active interface, a fixed space for a moment
// of single-ball play, the motion-sensor camera, a debug view and
// picture-in-picture, and the player's picture-in-picture setting.
#include "CTessel/RGX/RGXCamera/Cameras.h"

class CameraManager;

// The table's camera manager, or null outside a table.
CameraManager* TableCameraManager(TSEngine* engine);

// Logic type "SimpleFixedCameraInterface": holds a fixed space as the
// manager's active interface until `restore` (or any view change of the
// manager) lets it go.
class SimpleFixedCameraInterface : public CameraInterface {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Resolves the platform default of disableChange; an empty split-screen
    // space becomes `Camera`.
    void Initialize() override;
    // Mode 0 in the manager with nothing pending, then the fixed space.
    void Activate(bool immediately) override;
    // Asks the manager for the view; refused (`notAllowed`) during a settled
    // multi-ball view.
    void Onactivate();
    // Gives the view back.
    void Onrestore();

    void SetCamera(const TSStr& v) { m_Camera = v; }
    void SetSplitScreenCamera(const TSStr& v) { m_SplitScreenCamera = v; }
    void Setimmediately(const bool& v) { m_Immediately = v; }

    TSStr m_Camera;
    TSStr m_SplitScreenCamera;
    bool m_Immediately = false;

private:
    void SlotHandleractivate(const s64&) { Onactivate(); }
    void SlotHandlerrestore(const s64&) { Onrestore(); }
};

// Logic type "BallCameraInterface": a fixed space shown during single-ball
// play until the manager's next view change.
class BallCameraInterface : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    // The manager's own view, eased.
    bool PostLoad() override;
    void Onactivate();

    void Setimmediately(const bool& v) { m_Immediately = v; }
    void SetCamera(const TSStr& v) { m_Camera = v; }
    void SetSplitScreenCamera(const TSStr& v) { m_SplitScreenCamera = v; }

    bool m_Immediately = false;
    TSStr m_Camera;
    TSStr m_SplitScreenCamera;

private:
    void SlotHandleractivate(const s64&) { Onactivate(); }
};

// Logic type "SixaxisCamera": the motion-sensor camera, a follow camera
// steered by the device's tilt. Its names are saved.
class SixaxisCamera : public TSCameraSpaces {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Onactivate();

private:
    void SlotHandleractivate(const s64&) { Onactivate(); }
};

// Logic type "DebugCamera": a named fixed space.
class DebugCamera : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Onactivate();

    void Setimmediately(const bool& v) { m_Immediately = v; }
    void SetCamera(const TSStr& v) { m_Camera = v; }

    bool m_Immediately = false;
    TSStr m_Camera;

private:
    void SlotHandleractivate(const s64&) { Onactivate(); }
};

// Logic type "PIP_Camera": picture-in-picture on with a named space, or off.
class PIP_Camera : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override {}
    void OnActivate();
    void OnPIPOff();

    void SetCamera(const TSStr& v) { m_Camera = v; }

    TSStr m_Camera;

private:
    void SlotHandlerPIPOff(const s64&) { OnPIPOff(); }
    void SlotHandlerActivate(const s64&) { OnActivate(); }
};

// Logic type "PIPConfig": the player's picture-in-picture setting.
class PIPConfig : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // `pipMode` with the setting, then the signal of its value.
    void OngetConf();

    static unsigned SignalpipModeIndex, Signalpip_OffIndex, Signalpip_GuideOnlyIndex, Signalpip_GuideAndFxIndex,
        Signalpip_PermanentIndex;

private:
    void SlotHandlergetConf(const s64&) { OngetConf(); }
};
