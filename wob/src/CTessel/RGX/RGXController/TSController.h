#pragma once
// The logic side of the device controller: a stand-in with the members the
// table calls (recorded in StandInCalls) until its class is built.
class TSEngine;

class TSController {
public:
    using UseCameraControl = bool (*)();

    TSController(TSEngine* engine, UseCameraControl useCameraControl)
        : m_Engine(engine), m_UseCameraControl(useCameraControl) {}
    virtual ~TSController() = default;
    TSController(const TSController&) = delete;
    TSController& operator=(const TSController&) = delete;

    virtual void Initialize();
    virtual void Reset();
    // True when the controller asks for a nudge.
    virtual bool Process();
    virtual void StopVibration();
    virtual void SetLeftVibration(float duration, float strength);
    virtual void SetRightVibration(float duration, float strength);

    TSEngine* GetEngine() const { return m_Engine; }
    bool UsesCameraControl() const { return m_UseCameraControl && m_UseCameraControl(); }

    // What the stand-in answers.
    bool m_NudgeRequest = false;
    // The nudge captured in this frame: its vector and strength (the input
    // filter fills them once it is built; tests set them).
    float m_NudgeX = 0.0f;
    float m_NudgeY = 0.0f;
    float m_NudgeStrength = 0.0f;
    // Set while the table is tilted: controller interfaces marked tiltable
    // stay silent.
    bool m_Tilt = false;

private:
    TSEngine* m_Engine;
    UseCameraControl m_UseCameraControl;
};
