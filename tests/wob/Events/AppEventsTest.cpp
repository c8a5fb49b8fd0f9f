// The session, download, menu and store events: the shell's moments wired
// by installEvents, the timers of the download and the table loading, the
// leaderboard filter's pane names, and which table each reports (its own
// context id's platform table id, the name of the table selected in the
// menus).
#include "wob/Events/support/EventsRig.h"

#include "Events/DownloadEvents.h"
#include "Events/EventContext.h"
#include "Events/EventProperties.h"
#include "Events/InstallEvents.h"
#include "Events/SessionEvents.h"
#include "Events/StoreEvents.h"
#include "shell/ShellHooks.h"

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace EventsTest;

// Drives the events in two ways: through shellHooks, with an EventCatch recording what is raised,
// and by building event objects directly and reading their getters or named properties. SetUp
// initialises the class records and wires the hooks, and TearDown unwires them. The global
// gActiveTableID stands for the table selected in the menus, and tests that depend on it set it
// first. Many checks turn on whether a value comes from the event's own context id or from that
// global, and on when it is read.
class AppEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        cClassRTIRegistry::GetInstance().Initialize();
        installEvents();
        // Context id, platform id and name differ between the two entries, so a value taken from
        // the wrong table shows up in the checks.
        catalogue.Add(3, 303, u"Active");
        catalogue.Add(5, 505, u"Other");
    }
    void TearDown() override { removeEvents(); }
    TestCatalogue catalogue;
};

TEST_F(AppEvents, BackgroundingAndReturningRaiseOneEndThenOneBeginStampedThen)
{
    EventCatch caught({&cSessionBeginEvent::s_ClassRTI, &cSessionEndEvent::s_ClassRTI});
    std::vector<long long> stamps;
    // Runs while an event is being delivered, so its stamp is copied out then and the event need
    // not be kept.
    caught.inspect = [&](cObjectPtr e) { stamps.push_back(e.Get<cSessionEventsEventBase>()->GetTimeStamp()); };
    // Unsynchronised stamps are negative, so the sign is turned back here to let the readings be
    // compared in rising order.
    const long long before = -EventContext::TimeStamp();
    shellHooks.onSessionEnd();
    // This reading lies between the two hooks. The end stamp may not be later and the begin stamp
    // may not be earlier, so one shared stamp could not normally satisfy both.
    const long long between = -EventContext::TimeStamp();
    shellHooks.onSessionBegin();
    const long long after = -EventContext::TimeStamp();
    // An assertion rather than an expectation, because the lines below index two stamps that exist
    // only if both events arrived.
    ASSERT_EQ(caught.names, (std::vector<std::string>{"cSessionEndEvent", "cSessionBeginEvent"}));
    // Not synchronised: the device's time, negated.
    EXPECT_GE(-stamps[0], before);
    EXPECT_LE(-stamps[0], between);
    EXPECT_GE(-stamps[1], between);
    EXPECT_LE(-stamps[1], after);
    // The begin record lists the base's stamp first.
    const cClassRTIBase& begin = cSessionBeginEvent::s_ClassRTI;
    ASSERT_EQ(begin.m_Properties.count, 3);
    EXPECT_EQ(Str(begin.m_Properties[0]->m_Name), "TimeStamp");
    EXPECT_EQ(Str(begin.m_Properties[1]->m_Name), "DeviceType");
    EXPECT_EQ(cSessionEndEvent::s_ClassRTI.m_Parents[0], &cSessionEventsEventBase::s_ClassRTI);
}

TEST_F(AppEvents, TheFrameRateReportCopiesTheCategoryCountsInOrder)
{
    Qe::EmbeddedArray<cFPSStatModule::sFPSCategory, 7> categories{};
    for (int i = 0; i < 7; ++i) {
        // The counts run from 100 to 106, all different, so a shifted or swapped copy would be
        // noticed.
        categories[i].index = i;
        categories[i].count = 100 + i;
        categories[i].threshold = 10.0f * static_cast<float>(i);
    }
    const cFPSStatEvent event(60.0f, 58.5f, categories);
    EXPECT_EQ(event.GetReportWindowLength(), 60.0f);
    EXPECT_EQ(event.GetAverageFPS(), 58.5f);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(event.GetFrameCount(i), 100 + i);
    // There are seven categories, 0 to 6; the first index past them gives 0.
    EXPECT_EQ(event.GetFrameCount(7), 0);
}

TEST_F(AppEvents, TheTableLoadedTimerTriggersOncePerStart)
{
    cPinballTableLoadedEvent loaded;
    EventCatch caught({&cPinballTableLoadedEvent::s_ClassRTI});
    // Start arms the timer and the first Finished raises the event and disarms it, so the second
    // Finished is silent.
    loaded.Start(false);
    loaded.Finished();
    loaded.Finished();
    EXPECT_EQ(caught.names.size(), 1u);
    // Zero is allowed because start and finish may fall within one tick of the clock.
    EXPECT_GE(loaded.GetElapsedTimeInSeconds(), 0.0f);
    // A new Start arms the same object again, which brings the total from 1 to 2.
    loaded.Start(true);
    EXPECT_TRUE(loaded.GetStartFlag());
    loaded.Finished();
    EXPECT_EQ(caught.names.size(), 2u);
    // Without a start: once, and no time was measured (not the program's
    // whole uptime).
    cPinballTableLoadedEvent fresh;
    fresh.Finished();
    fresh.Finished();
    // One from each of the two starts and one from the object that was never started.
    EXPECT_EQ(caught.names.size(), 3u);
    EXPECT_EQ(fresh.GetElapsedTimeInSeconds(), 0.0f);
    // Set after the event was built and finished, so the id is looked up when it is asked for.
    gActiveTableID = 3;
    EXPECT_EQ(fresh.GetTableUID(), 303);
}

TEST_F(AppEvents, DownloadsReportTheirOwnTableAndTheActiveTablesName)
{
    // The active table and the downloaded one differ on purpose: the id must come from 5 and the
    // name from 3.
    gActiveTableID = 3;
    const cPinballDownloadTableEvent started(5);
    EXPECT_EQ(started.GetTableUID(), 505);
    EXPECT_TRUE(started.GetTableName() == Ucs2Of(u"Active"));
    cPinballDownloadTableFinishedEvent finished;
    // Before Start there is no table and no elapsed time, so reading the event early gives these
    // defaults.
    EXPECT_EQ(finished.GetContextID(), -1);
    EXPECT_EQ(finished.GetElapsedTimeInSeconds(), 0.0f);
    finished.Start(5);
    finished.Finished(0);
    EXPECT_EQ(finished.GetTableUID(), 505);
    EXPECT_GE(finished.GetElapsedTimeInSeconds(), 0.0f);
    EXPECT_TRUE(finished.GetTableName() == Ucs2Of(u"Active"));
    // The error code is a property.
    auto* code = dynamic_cast<tRTIPropertyBase<int>*>(finished.GetClass()->GetProperty("ErrorCode"));
    // The cast gives null when the property is missing or is not an int, so the test stops here
    // before using it.
    ASSERT_NE(code, nullptr);
    // Reporting a second result without a new Start still replaces the error code, here 0 with -4.
    finished.Finished(-4);
    EXPECT_EQ(code->GetProperty(cObjectPtr(&finished, finished.GetClass())), -4);
    // A download that fails before it starts: no connection, nothing timed.
    const cPinballDownloadTableFinishedEvent notStarted;
    // The elapsed time is taken from an event that was never started, which is how a failure
    // before the connection reports 0 seconds.
    const cPinballDownloadTableFailedEvent failed(5, Qe::String("NO_INTERNET"), notStarted.GetElapsedTimeInSeconds(), -1);
    EXPECT_EQ(Str(failed.GetErrorMessageKey()), "NO_INTERNET");
    EXPECT_EQ(failed.GetErrorCode(), -1);
    EXPECT_EQ(failed.GetElapsedTimeInSeconds(), 0.0f);
    EXPECT_EQ(failed.GetTableUID(), 505);
    // No active table: an empty name; an id without entry: -1.
    gActiveTableID = -1;
    EXPECT_TRUE(cPinballDownloadTableEvent(5).GetTableName().isEmpty());
    // Context id 77 is not in the test catalogue, so there is no platform id to give.
    EXPECT_EQ(cPinballDownloadTableEvent(77).GetTableUID(), -1);
}

TEST_F(AppEvents, TheLeaderboardPanesNameTheirView)
{
    const struct {
        const char* pane;
        int view;
    } cases[] = {{"LocalLBPane", 1}, {"LBPane", 2}, {"SuperscorePane", 3}, {"WizardscorePane", 4},
                 {"superscorepane", 0}, {"", 0}, {"SuperscorePane ", 0}};
    for (const auto& c : cases) {
        const cLeaderboardFilterChangedEvent event(5, Qe::String(c.pane));
        // The filter is 99 whatever the pane, even for names that match no view.
        EXPECT_EQ(event.GetFilter(), 99) << c.pane;
        EXPECT_EQ(event.GetView(), c.view) << c.pane;
    }
    // This constructor takes the filter and view as numbers. The platform id still comes from the
    // context id in front, and -1 stays -1.
    EXPECT_EQ(cLeaderboardFilterChangedEvent(5, 2, 1).GetTableUID(), 505);
    EXPECT_EQ(cLeaderboardFilterChangedEvent(-1, 2, 1).GetTableUID(), -1);
    EXPECT_EQ(cLeaderboardFilterChangedEvent().GetContextID(), -1);
    gActiveTableID = 3;
    // The 4 is not looked up as a table: the catalogue has no entry 4, and the id follows the
    // active table.
    EXPECT_EQ(cTableGuidePageChangedEvent(4).GetTableUID(), 303);
}

TEST_F(AppEvents, ATrailerReportsTheAskedTableAndTheActiveTablesName)
{
    EventCatch caught({&cPinballWatchTrailerEvent::s_ClassRTI, &cGameCenterPopUpEvent::s_ClassRTI});
    std::vector<std::string> seen;
    caught.inspect = [&](cObjectPtr e) {
        // One callback serves both event types. Get gives null for a type that does not match, so
        // each branch handles its own kind.
        if (auto* trailer = e.Get<cPinballWatchTrailerEvent>())
            seen.push_back(std::to_string(trailer->GetTableUID()) + " " + Str(trailer->GetTableNameUTF8()));
        if (auto* popUp = e.Get<cGameCenterPopUpEvent>()) seen.push_back(popUp->GetShown() ? "shown" : "sign-in");
    };
    gActiveTableID = 3;
    shellHooks.onWatchTrailer(5);
    // With -1 the active table stands in for the asked one, giving 303. Once the active id is -1
    // as well, the result is -1 with an empty name.
    shellHooks.onWatchTrailer(-1);
    gActiveTableID = -1;
    shellHooks.onWatchTrailer(-1);
    shellHooks.onGameCenterPopUp(true);
    shellHooks.onGameCenterPopUp(false);
    // The third text ends in a space because the name after it is empty.
    EXPECT_EQ(seen, (std::vector<std::string>{"505 Active", "303 Active", "-1 ", "shown", "sign-in"}));
    // The records list the base's two properties.
    const cClassRTIBase& features = cPinballViewTableFeaturesEvent::s_ClassRTI;
    ASSERT_EQ(features.m_Properties.count, 2);
    EXPECT_EQ(Str(features.m_Properties[0]->m_Name), "TableName");
    EXPECT_EQ(Str(features.m_Properties[1]->m_Name), "TableNameUTF8");
    EXPECT_EQ(cPinballViewTableFeaturesEvent::s_ClassRTI.m_Parents[0], &cPinballPlayStoreEventsEventBase::s_ClassRTI);
}

// What a listener reads by name: the store page's table name when it reads
// it, the name stamped at construction, the banner's link; the advertising
// events built empty.
TEST_F(AppEvents, StoreAndAdvertisingEventsReadThroughTheirRecords)
{
    gActiveTableID = 3;
    // Built while table 3 is active, which is the name stamped into the event.
    cPinballViewTableFeaturesEvent features(5);
    const cObjectPtr handle(&features, features.GetClass());
    // Changing the active table between building and reading separates the two properties:
    // TableName now gives "Other", and TableNameUTF8 keeps "Active".
    gActiveTableID = 5;
    auto* name = dynamic_cast<cUcs2GetterPropertyBase*>(features.GetClass()->GetProperty("TableName"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->GetText(handle) == Ucs2Of(u"Other")) << "read when read";
    EXPECT_EQ(Str(PropertyOf<Qe::PureString>(handle, "TableNameUTF8")), "Active") << "stamped when built";
    EXPECT_EQ(features.GetTableUID(), 505);
    gActiveTableID = 9;
    // Id 9 has no entry, so the name is empty, and reading it needs no check beforehand.
    EXPECT_EQ(name->GetText(handle).length(), 0) << "no catalogue entry";
    gActiveTableID = -1;

    cBannerClickedEvent banner(Qe::PureString("https://example.org/promo"));
    // Read by property name, the way a listener without the concrete type would, so the name "URL"
    // is part of what is tested.
    EXPECT_EQ(Str(PropertyOf<const Qe::String&>(cObjectPtr(&banner, banner.GetClass()), "URL")),
              "https://example.org/promo");

    // Built without arguments, these events must hold zeros, false and empty text, not
    // uninitialised values.
    const cVideoAdFinishedEvent video;
    EXPECT_TRUE(video.GetText().isEmpty());
    EXPECT_EQ(video.GetValue1(), 0);
    EXPECT_FALSE(video.GetFlag());
    EXPECT_EQ(video.GetValue2(), 0);
    EXPECT_EQ(cAdSkippedEvent().GetValue(), 0);
    EXPECT_FALSE(cOfferDisplayedEvent().GetFlag());
}

TEST_F(AppEvents, EventsMadeByNameStartFromTheirDefaults)
{
    const struct {
        const char* name;
    } cases[] = {{"cPinballDownloadTableEvent"}, {"cPinballDownloadTableFinishedEvent"}, {"cLeaderboardFilterChangedEvent"},
                 {"cGameServerConnectEvent"},    {"cPinballTableDownloadSkippedEvent"},   {"cOfferDisplayedEvent"},
                 {"cBannerClickedEvent"},        {"cSkillzMatchFinished"},                {"cPushNotificationVersionChangedEvent"}};
    // For each name the record is found, an object is made without arguments and then destroyed. A
    // name that is not registered stops the test before its null record is used.
    for (const auto& c : cases) {
        cClassRTIBase* record = cEventEmitter::FindRecord(c.name);
        ASSERT_NE(record, nullptr) << c.name;
        cObjectPtr made = record->CreateObject();
        ASSERT_FALSE(made.IsNull()) << c.name;
        record->DestroyObject(made);
        // DestroyObject also clears the handle it is given, so no stale pointer is left in it.
        EXPECT_TRUE(made.IsNull());
    }
    // An object made through a record goes back to the same record, since no destructor runs it
    // down at the end of the scope.
    cObjectPtr download = cPinballDownloadTableEvent::s_ClassRTI.CreateObject();
    EXPECT_EQ(download.Get<cPinballDownloadTableEvent>()->GetContextID(), -1);
    cPinballDownloadTableEvent::s_ClassRTI.DestroyObject(download);
    cObjectPtr offer = cOfferDisplayedEvent::s_ClassRTI.CreateObject();
    // The default value is -1 here, not 0, so an empty offer can be told apart from one with value
    // 0.
    EXPECT_EQ(offer.Get<cOfferDisplayedEvent>()->GetValue(), -1);
    cOfferDisplayedEvent::s_ClassRTI.DestroyObject(offer);
    const cBannerClickedEvent banner(Qe::PureString("https://example.org/x"));
    EXPECT_EQ(Str(banner.GetURL()), "https://example.org/x");
}

} }  // namespace QE_TEST_FILE_SCOPE
