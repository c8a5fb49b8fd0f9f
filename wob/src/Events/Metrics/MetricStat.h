#pragma once
// The frame statistics: once per frame, how fast the game runs and how long
// it has been running, reported to the game-server telemetry in windows
// whose lengths the server sets ("FPS_report_window_length",
// "PlayMark_report_window_length"). The frame-rate module sorts each frame
// into one of seven frame-rate categories and raises a cFPSStatEvent at the
// end of each window; the play-mark module adds the time of each window to
// the "PlayMark" state.
//
// The engine's frame step calls cMetricStat::OnUpdate(dt) before anything
// else of the frame; the menus call OnFlush when the game is paused or
// restarted and when a loading screen goes away.
#include "GUI/RTISystem/ClassRTI.h"
#include "Process/PlatformLib/GameServerTelemetryData.h"
#include "Process/PlatformLib/Singleton.h"
#include "qe/Array.h"
#include "qe/Types.h"

// Lower frame-rate bound of each category, frames per second.
extern const float fpsTreshold[7];

class cMetricStatModule {
public:
    virtual ~cMetricStatModule() = default;
    virtual void OnUpdate(float dt) = 0;
    virtual void OnFlush() {}
};

class cFPSStatModule : public cMetricStatModule {
public:
    static constexpr int kCategoryCount = 7;

    struct sFPSCategory {
        s32 index = 0;
        s64 count = 0;
        float threshold = 0.0f;
    };

    cFPSStatModule();
    ~cFPSStatModule() override;
    void OnUpdate(float dt) override;
    // The next update ends the window and reports what it gathered.
    void OnFlush() override;
    void OnFPSReportWindowChanged(const float& previous, const float& current);

    bool IsInitialized() const { return m_Initialized; }
    float GetWindowLength() const { return m_WindowLength; }
    float GetRemaining() const { return m_Remaining; }
    int GetFrameCount() const { return m_FrameCount; }
    float GetFrameRateSum() const { return m_FrameRateSum; }
    const Qe::EmbeddedArray<sFPSCategory, kCategoryCount>& GetCategories() const { return m_Categories; }

private:
    void ResetCategories();

    bool m_Initialized = false;
    s32 m_FrameCount = 0;
    float m_FrameRateSum = 0.0f;
    float m_Remaining = 0.0f;
    float m_WindowLength = 0.0f;
    Qe::EmbeddedArray<sFPSCategory, kCategoryCount> m_Categories{};
    PlatformLib::GameServerFloatParameter* m_Parameter = nullptr;
};

class cPlayMarkStatModule : public cMetricStatModule {
public:
    cPlayMarkStatModule();
    ~cPlayMarkStatModule() override;
    void OnUpdate(float dt) override;
    void OnPlayMarkReportWindowChanged(const float& previous, const float& current);

    bool IsInitialized() const { return m_Initialized; }
    float GetWindowLength() const { return m_WindowLength; }
    float GetRemaining() const { return m_Remaining; }
    float GetElapsed() const { return m_Elapsed; }

private:
    bool m_Initialized = false;
    float m_WindowLength = 0.0f;
    float m_Remaining = 0.0f;
    float m_Elapsed = 0.0f;
    PlatformLib::GameServerFloatParameter* m_Parameter = nullptr;
};

class cMetricStat {
public:
    static tClassRTI<cMetricStat> s_ClassRTI;

    // The one instance (PlatformLib::Singleton<cMetricStat>::Get()).
    static cMetricStat* Get() { return PlatformLib::Singleton<cMetricStat>::Get(); }

    // A frame-rate module, then a play-mark module.
    cMetricStat();
    ~cMetricStat();
    cMetricStat(const cMetricStat&) = delete;
    cMetricStat& operator=(const cMetricStat&) = delete;

    // Every module's OnUpdate, in list order.
    void OnUpdate(float dt);
    // Every module's OnFlush, in list order.
    void OnFlush();

    cFPSStatModule& GetFPSModule() { return m_FPS; }
    cPlayMarkStatModule& GetPlayMarkModule() { return m_PlayMark; }

private:
    cFPSStatModule m_FPS;
    cPlayMarkStatModule m_PlayMark;
    cMetricStatModule* m_Modules[2];
};
