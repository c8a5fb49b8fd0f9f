// The frame statistics: the frame-rate categories, the report at the end of
// a window and after a flush, the window lengths the server sets (a window
// that is not a positive finite number stops reports and play marks) and
// the play mark's growth.
#include "wob/Events/support/EventsRig.h"

#include "Events/InstallEvents.h"
#include "Events/Metrics/MetricStat.h"
#include "Events/SessionEvents.h"
#include "shell/ShellHooks.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace EventsTest;
using namespace PlatformLib;

// A copy of what one cFPSStatEvent said, taken while its handler runs so that the cases can read
// it after the event is gone.
struct Report {
    float window;
    float average;
    std::vector<long long> counts;
};

// Drives a cMetricStat by hand, one OnUpdate per frame, and gathers its reports through the event
// they are sent as. The window lengths come from the telemetry configuration, so a case changes
// them there and not on the object.
class MetricStats : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventsTelemetry::Reset();
        caught.inspect = [this](cObjectPtr e) {
            const cFPSStatEvent* event = e.Get<cFPSStatEvent>();
            Report r{event->GetReportWindowLength(), event->GetAverageFPS(), {}};
            for (int i = 0; i < 7; ++i) r.counts.push_back(event->GetFrameCount(i));
            reports.push_back(r);
        };
    }
    void TearDown() override { EventsTelemetry::Reset(); }
    // Takes the lengths as text, as a configuration holds them, so that "nan" or "inf" can be
    // tried too. A failed ASSERT here ends only this helper; the calling case runs on.
    static void SetWindows(const char* fps, const char* playMark)
    {
        ASSERT_TRUE(EventsTelemetry::Configure(EventsTelemetry::ConfigText(
            {}, {{"FPS_report_window_length", fps}, {"PlayMark_report_window_length", playMark}})));
    }
    static float PlayMark() { return GameServerTelemetryStates::StatePlayMark().Get(); }
    // The state-changed records of "PlayMark" since the last mark.
    static int PlayMarkRecords()
    {
        int n = 0;
        for (const std::string& r : EventsTelemetry::Records())
            if (EventsTelemetry::TypeOf(r) == 1 && EventsTelemetry::Values(r).substr(0, 9) == EventsTelemetry::Int(155)) ++n;
        return n;
    }

    GameServerTelemetry& telemetry = EventsTelemetry::Service();
    EventCatch caught{&cFPSStatEvent::s_ClassRTI};
    std::vector<Report> reports;
    cMetricStat stat;
};

TEST_F(MetricStats, FramesCountInTheCategoryOfTheirRate)
{
    // The rate is one over the frame time: 0.0125 s is 80 frames a second and falls in category 6,
    // 0.02 s is 50 and falls in 5, 0.2 s is 5 and falls in 0. At 0.0166 s the rate is just above
    // 60 and still category 6.
    const struct {
        float dt;
        int category;
    } cases[] = {{0.0125f, 6}, {0.016f, 6}, {0.035f, 2}, {0.04f, 2}, {0.08f, 1}, {0.2f, 0}, {0.0166f, 6}, {0.02f, 5}};
    for (const auto& c : cases) {
        // A new object for each frame time, so one category must hold 1 and the others 0.
        cMetricStat fresh;
        fresh.OnUpdate(c.dt);
        const auto& categories = fresh.GetFPSModule().GetCategories();
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(categories[i].count, i == c.category ? 1 : 0) << c.dt << " category " << i;
            EXPECT_EQ(categories[i].threshold, fpsTreshold[i]);
        }
    }
    // A frame time that is no frame counts nowhere.
    for (float dt : {0.0f, -0.01f}) stat.OnUpdate(dt);
    EXPECT_EQ(stat.GetFPSModule().GetFrameCount(), 0);
    // The refused frames still set up the module, with a window of 3600 s as no length has been
    // configured.
    EXPECT_TRUE(stat.GetFPSModule().IsInitialized());
    EXPECT_EQ(stat.GetFPSModule().GetWindowLength(), 3600.0f);
}

TEST_F(MetricStats, AFlushEndsTheWindowAtTheNextFrameOnce)
{
    stat.OnUpdate(0.0125f);
    stat.OnUpdate(0.025f);
    EXPECT_TRUE(reports.empty());
    // A flush only asks for the report. The next frame sends it and is counted in it, and two
    // requests before that frame make one report.
    stat.OnFlush();
    stat.OnFlush();
    stat.OnUpdate(0.0125f);
    ASSERT_EQ(reports.size(), 1u);
    // The configured length is reported, not the 0.05 s that really passed.
    EXPECT_EQ(reports[0].window, 3600.0f);
    // The mean of the single frames' rates, 200 / 3 or about 66.7; three frames divided by their
    // 0.05 s would give 60.
    EXPECT_FLOAT_EQ(reports[0].average, (80.0f + 40.0f + 80.0f) / 3.0f);
    EXPECT_EQ(reports[0].counts, (std::vector<long long>{0, 0, 0, 0, 1, 0, 2}));
    // The next window starts empty and lasts the configured length.
    EXPECT_EQ(stat.GetFPSModule().GetFrameCount(), 0);
    EXPECT_EQ(stat.GetFPSModule().GetRemaining(), 3600.0f);
    stat.OnUpdate(0.0125f);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(MetricStats, AWindowEndsAfterItsLengthInFrameTime)
{
    SetWindows("1", "60");
    // 0.125 has an exact binary form, so seven frames make 0.875 s and the eighth reaches 1 s
    // without a rounding error.
    for (int i = 0; i < 7; ++i) stat.OnUpdate(0.125f);
    EXPECT_TRUE(reports.empty());
    stat.OnUpdate(0.125f);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].window, 1.0f);
    EXPECT_FLOAT_EQ(reports[0].average, 8.0f);
    EXPECT_EQ(reports[0].counts[0], 8);
    // The next window averages its own frames only.
    for (int i = 0; i < 4; ++i) stat.OnUpdate(0.25f);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FLOAT_EQ(reports[1].average, 4.0f);
    EXPECT_EQ(reports[1].counts[0], 4);
}

TEST_F(MetricStats, AWindowThatIsNoPositiveFiniteNumberStopsReportsAndPlayMarks)
{
    // "1e39" is a finite number as text but lies beyond the largest float, about 3.4e38, so it
    // belongs with the infinite ones.
    for (const char* window : {"0", "-5", "nan", "1e39", "inf"}) {
        SetWindows(window, window);
        // Even a requested report must not appear while the window is unusable.
        stat.OnFlush();
        for (int i = 0; i < 100; ++i) stat.OnUpdate(1.0f);
        EXPECT_TRUE(reports.empty()) << window;
        EXPECT_EQ(PlayMark(), 0.0f) << window;
        EXPECT_EQ(PlayMarkRecords(), 0) << window;
    }
    // A later positive value starts them again.
    SetWindows("2", "2");
    for (int i = 0; i < 4; ++i) stat.OnUpdate(0.5f);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].window, 2.0f);
    EXPECT_EQ(PlayMark(), 2.0f);
}

TEST_F(MetricStats, AWindowChangeRestartsTheWindowButKeepsTheFrameRateSum)
{
    stat.OnUpdate(0.0125f);
    stat.OnUpdate(0.0125f);
    SetWindows("1", "60");
    const cFPSStatModule& fps = stat.GetFPSModule();
    // The new length is in force at once, with no frame between the configuration and this check.
    EXPECT_EQ(fps.GetWindowLength(), 1.0f);
    EXPECT_EQ(fps.GetRemaining(), 1.0f);
    EXPECT_EQ(fps.GetFrameCount(), 2);
    EXPECT_FLOAT_EQ(fps.GetFrameRateSum(), 160.0f);
    // The categories start again.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(fps.GetCategories()[i].count, 0);
    stat.OnUpdate(1.0f);
    ASSERT_EQ(reports.size(), 1u);
    // The average still includes the two frames from before the change, (80 + 80 + 1) / 3, whereas
    // the categories below hold only the last frame. The sum and the frame count must be kept or
    // cleared together, or this average would be wrong.
    EXPECT_FLOAT_EQ(reports[0].average, 161.0f / 3.0f);
    EXPECT_EQ(reports[0].counts, (std::vector<long long>{1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(MetricStats, ThePlayMarkGrowsByTheFrameTimeOfEachWindow)
{
    SetWindows("3600", "2");
    // Set after the configuration, so that only records sent by the frames below are counted.
    EventsTelemetry::Mark();
    for (int i = 0; i < 3; ++i) stat.OnUpdate(0.5f);
    EXPECT_EQ(PlayMark(), 0.0f);
    stat.OnUpdate(0.75f);
    // The frames' real time is added, 1.5 + 0.75 = 2.25, and not the window's length of 2.
    EXPECT_EQ(PlayMark(), 2.25f);
    for (int i = 0; i < 4; ++i) stat.OnUpdate(0.5f);
    EXPECT_EQ(PlayMark(), 4.25f);
    // Each growth is one change of the "PlayMark" state.
    EXPECT_EQ(PlayMarkRecords(), 2);
    // A flush does not end a play-mark window.
    stat.OnFlush();
    stat.OnUpdate(0.5f);
    EXPECT_EQ(PlayMark(), 4.25f);
}

TEST_F(MetricStats, TheFrameStepRunsTheStatisticsFirst)
{
    installEvents();
    std::vector<std::string> order;
    // The hook takes a plain function pointer, so its lambda cannot capture; this static leads it
    // to the local list and is cleared before that list goes.
    static std::vector<std::string>* s_Order = nullptr;
    s_Order = &order;
    // Kept in a variable because remove needs the same pointer that add was given.
    void (*other)(float) = [](float) { s_Order->push_back("other"); };
    shellHooks.onFrameBegin.add(HookRank::Default, other);
    caught.inspect = [&](cObjectPtr) { order.push_back("report"); };
    shellHooks.onFrameBegin(0.02f);  // the service finds its windows
    order.clear();
    // The frame hook drives the shared object, not the fixture's stat, so the flush has to go to
    // the shared one.
    cMetricStat::Get()->OnFlush();
    shellHooks.onFrameBegin(0.02f);
    EXPECT_EQ(order, (std::vector<std::string>{"report", "other"}));
    shellHooks.onFrameBegin.remove(other);
    removeEvents();
    s_Order = nullptr;
}

} }  // namespace QE_TEST_FILE_SCOPE
