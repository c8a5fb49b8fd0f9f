/*
 * Measures, frame by frame, how fast the game runs and how long it has run, and reports both in
 * windows set by game-server telemetry parameters. cMetricStat passes each frame time to its two
 * modules. A module looks up its parameter on each update until it is found, then subscribes to
 * its changes. From there m_Remaining counts the window down, and the frame that brings it to zero
 * or below sends the report and starts the next window.
 */
#include "Events/Metrics/MetricStat.h"

#include "Events/Metrics/GameServerTelemetryCatalogue.h"
#include "Events/SessionEvents.h"
#include "Process/PlatformLib/GameServerTelemetry.h"

#include <cmath>

const float fpsTreshold[7] = {0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f};

tClassRTI<cMetricStat> cMetricStat::s_ClassRTI("cMetricStat", nullptr, nullptr, nullptr);

namespace {

// A report window from the server: one that is not a finite number counts
// as 0 (no reports), never as a window that never ends or one that reports
// infinities.
float metricStatWindowOf(float seconds) { return std::isfinite(seconds) ? seconds : 0.0f; }

// A frame time that cannot be a frame (none, negative, not a number) is
// left out of the statistics rather than counted as an infinite frame rate.
bool metricStatIsFrame(float dt) { return std::isfinite(dt) && dt > 0.0f; }

PlatformLib::GameServerFloatParameter* metricStatParameter(Qe::PureString name)
{
    PlatformLib::GameServerTelemetry* telemetry = PlatformLib::GameServerTelemetry::Find();
    // Null while there is no telemetry; the modules then stay uninitialised and ask again on the
    // next update.
    return telemetry ? telemetry->GetFloatParameter(name) : nullptr;
}

} // namespace

// ---- frame rate ----------------------------------------------------------------------

cFPSStatModule::cFPSStatModule() { ResetCategories(); }

cFPSStatModule::~cFPSStatModule()
{
    // The parameter holds a handler bound to this module, which must not outlive it. m_Parameter
    // is null if no update ever found it.
    if (m_Parameter) m_Parameter->valueChanged.UnregisterEventHandler(this);
}

void cFPSStatModule::ResetCategories()
{
    for (int i = 0; i < kCategoryCount; ++i) {
        m_Categories[i].index = i;
        m_Categories[i].count = 0;
        m_Categories[i].threshold = fpsTreshold[i];
    }
}

void cFPSStatModule::OnUpdate(float dt)
{
    if (!m_Initialized) {
        m_Parameter = metricStatParameter("FPS_report_window_length");
        if (!m_Parameter) return;
        m_Parameter->valueChanged.Register<cFPSStatModule, &cFPSStatModule::OnFPSReportWindowChanged>(this);
        m_WindowLength = m_Remaining = metricStatWindowOf(m_Parameter->Get());
        ResetCategories();
        m_Initialized = true;
    }
    // A window of 0 pauses the module but keeps the subscription, so a later positive value starts
    // it again.
    if (m_WindowLength <= 0.0f || !metricStatIsFrame(dt)) return;
    const float fps = 1.0f / dt;
    m_FrameRateSum += fps;
    ++m_FrameCount;
    // Searching from the highest bound down makes the first match the right category: a frame of
    // 0.03 s is about 33.3 fps, fails 60, 50 and 40, and counts in category 3.
    for (int i = kCategoryCount - 1; i >= 0; --i)
        if (m_Categories[i].threshold <= fps) {
            ++m_Categories[i].count;
            break;
        }
    m_Remaining -= dt;
    if (m_Remaining > 0.0f) return;
    // The current frame is already counted, so the divisor is at least 1. The result is the mean
    // of the per-frame rates, not frames divided by time.
    cFPSStatEvent(m_WindowLength, m_FrameRateSum / static_cast<float>(m_FrameCount), m_Categories).Trigger();
    m_Remaining = m_WindowLength;
    m_FrameCount = 0;
    m_FrameRateSum = 0.0f;
    ResetCategories();
}

void cFPSStatModule::OnFlush() { m_Remaining = 0.0f; }

void cFPSStatModule::OnFPSReportWindowChanged(const float&, const float& current)
{
    m_WindowLength = m_Remaining = metricStatWindowOf(current);
    ResetCategories();
}

// ---- play mark -----------------------------------------------------------------------

cPlayMarkStatModule::cPlayMarkStatModule() = default;

cPlayMarkStatModule::~cPlayMarkStatModule()
{
    if (m_Parameter) m_Parameter->valueChanged.UnregisterEventHandler(this);
}

void cPlayMarkStatModule::OnUpdate(float dt)
{
    if (!m_Initialized) {
        m_Parameter = metricStatParameter("PlayMark_report_window_length");
        if (!m_Parameter) return;
        m_Parameter->valueChanged.Register<cPlayMarkStatModule, &cPlayMarkStatModule::OnPlayMarkReportWindowChanged>(
            this);
        m_WindowLength = m_Remaining = metricStatWindowOf(m_Parameter->Get());
        m_Initialized = true;
    }
    if (m_WindowLength <= 0.0f || !metricStatIsFrame(dt)) return;
    m_Elapsed += dt;
    m_Remaining -= dt;
    if (m_Remaining > 0.0f) return;
    PlatformLib::GameServerFloatState& playMark = PlatformLib::GameServerTelemetryStates::StatePlayMark();
    // Adds the time really measured, which can pass the window length by part of the last frame.
    playMark.Set(playMark.Get() + m_Elapsed);
    m_Remaining = m_WindowLength;
    m_Elapsed = 0.0f;
}

void cPlayMarkStatModule::OnPlayMarkReportWindowChanged(const float&, const float& current)
{
    // m_Elapsed is kept, so time gathered before the change still goes into the next report.
    m_WindowLength = m_Remaining = metricStatWindowOf(current);
}

// ---- the service ---------------------------------------------------------------------

cMetricStat::cMetricStat() : m_Modules{&m_FPS, &m_PlayMark} {}

cMetricStat::~cMetricStat() = default;

void cMetricStat::OnUpdate(float dt)
{
    for (cMetricStatModule* module : m_Modules) module->OnUpdate(dt);
}

void cMetricStat::OnFlush()
{
    for (cMetricStatModule* module : m_Modules) module->OnFlush();
}
