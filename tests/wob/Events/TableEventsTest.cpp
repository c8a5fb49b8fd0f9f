// The table and game events: what the base stamps (the UTF-8 name within
// 128 bytes, the context id, the time) and reads of the running table, the
// records' parents and properties, which start, resume and achievement event
// a table's state raises, and the game's reports wired by installEvents.
#include "wob/Events/support/EventsRig.h"

#include "Events/EventContext.h"
#include "Events/EventProperties.h"
#include "Events/InstallEvents.h"
#include "Events/TableEvents.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "shell/UserProfile.h"
#include "qe/Utf8Util.h"

#include <string>
#include <type_traits>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace EventsTest;

// Reads the names from the class record, so no event object is needed. They come in the record's
// own order, which lets a test check that inherited properties precede a class's own.
std::vector<std::string> PropertyNames(const cClassRTIBase& record)
{
    std::vector<std::string> names;
    for (int i = 0; i < record.m_Properties.count; ++i) names.push_back(Str(record.m_Properties[i]->m_Name));
    return names;
}

// The catalogue is a member, so it replaces eventHooks before SetUp installs the event handlers
// and restores them after TearDown has removed those handlers. It begins empty: a platform id or
// name is known just for the context ids a test adds. Tests then enter a RunningTable, or leave it
// out to see the answers without one, and listen with EventCatch.
class TableEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        cClassRTIRegistry::GetInstance().Initialize();
        installEvents();
    }
    void TearDown() override { removeEvents(); }
    TestCatalogue catalogue;
};

TEST_F(TableEvents, TheNameIsStampedInWholeCharactersWithin128Bytes)
{
    // The limit counts bytes, but the cut falls between characters. Of 45 three-byte characters 42
    // fit, making 126 bytes, as a 43rd would need 129. With 63 two-byte characters before it, the
    // four-byte pair would reach 130 and is dropped whole, leaving 126.
    const struct {
        std::u16string name;
        int characters;
        int bytes;
    } cases[] = {
        {std::u16string(150, u'a'), 128, 128},
        {std::u16string(70, u'\u00e9'), 64, 128},
        {std::u16string(45, u'\u20ac'), 42, 126},
        // A pair of surrogates is one four-byte character, never split.
        {std::u16string(63, u'\u00e9') + u"\xd83d\xde00", 63, 126},
        // A lone surrogate half is one (three-byte) character of its own.
        {std::u16string(u"\xdc00") + std::u16string(125, u'a'), 126, 128},
        {u"", 0, 0},
    };
    for (const auto& c : cases) {
        // Lives for one pass, so the next case enters a new table. Its default context id is the 7
        // expected below.
        RunningTable table(0, c.name);
        cPinballRestartTableEvent event;
        const Qe::PureString utf8 = event.GetTableNameUTF8();
        EXPECT_EQ(utf8.length(), c.bytes);
        // The bytes are the name's leading characters, encoded.
        const std::u16string kept = c.name.substr(0, static_cast<size_t>(c.characters));
        // Sized to the expected byte count, which is also the room given to the encoder; a kept
        // part that encodes to another length fails the check below.
        std::string expected(static_cast<size_t>(c.bytes), '\0');
        // The empty name has nothing to encode and compares as an empty string.
        if (c.bytes > 0) {
            EXPECT_EQ(Qe::Utf8Util::encode(reinterpret_cast<const u16*>(kept.data()), static_cast<int>(kept.size()),
                                           expected.data(), c.bytes),
                      c.bytes);
        }
        EXPECT_EQ(Str(utf8), expected);
        EXPECT_EQ(event.GetContextID(), 7);
    }
}

TEST_F(TableEvents, WithoutARunningTableTheBaseAnswersItsNoTableValues)
{
    cPinballPauseGameEvent event;
    EXPECT_EQ(Str(event.GetTableType()), "OWNED");
    EXPECT_EQ(event.GetContextID(), -1);
    EXPECT_EQ(event.GetTableNameUTF8().length(), 0);
    // Lies outside the player modes from -1 to 4 that the tests in this file give their tables.
    EXPECT_EQ(event.GetGameType(), -2);
    EXPECT_TRUE(event.GetTableName().isEmpty());
    EXPECT_TRUE(event.GetGameEnded());
    EXPECT_FALSE(event.GetHasCompetition());
    EXPECT_EQ(event.GetTableUID(), -1);
    EXPECT_EQ(event.GetPlayerNum(), -1);
    EXPECT_EQ(event.GetTableEncodedName().length(), 0);
    EXPECT_EQ(event.GetUsedResourceOwners().length(), 0);
    EXPECT_EQ(event.GetTSCRC(), 0u);
    // The device clock, marked as not synchronised, until a time service
    // exists.
    EXPECT_LT(event.GetTimeStamp(), 0);
}

TEST_F(TableEvents, TheRunningTableIsReadWhenAPropertyIsRead)
{
    RunningTable table(0, u"Mars");
    cPinballPauseGameEvent event;
    // Pairs the object with its class record. PropertyOf finds a property by name in that record
    // and reads it through this handle.
    cObjectPtr handle(&event, event.GetClass());
    EXPECT_EQ(PropertyOf<int>(handle, "GameType"), 0);
    EXPECT_TRUE(PropertyOf<bool>(handle, "GameEnded"));
    // Changed after the event was made. The same event now answers differently, which shows that
    // the property asks the table at reading time and keeps no copy.
    table.Play().m_GameInProgress = true;
    EXPECT_FALSE(PropertyOf<bool>(handle, "GameEnded"));
    EXPECT_FALSE(PropertyOf<bool>(handle, "HasCompetition"));
    // Both fields are set before the check: one competition exists and the current index points at
    // it.
    table.Play().competitionHandler().m_CompetitionCount = 1;
    table.Play().competitionHandler().m_CurrentCompetition = 0;
    EXPECT_TRUE(PropertyOf<bool>(handle, "HasCompetition"));
    EXPECT_EQ(Str(PropertyOf<Qe::PureString>(handle, "TableNameUTF8")), "Mars");
    // The template argument must be the property's exact type, since PropertyOf finds it by
    // dynamic_cast; the reference is stripped from what it returns.
    EXPECT_EQ(Str(PropertyOf<const Qe::String&>(handle, "TableType")), "OWNED");
    // This property has a class of its own and is read with GetText, so PropertyOf does not serve
    // here.
    auto* name = dynamic_cast<tUcs2GetterProperty<cPinballTableEventBase>*>(event.GetClass()->GetProperty("TableName"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->GetText(handle) == Ucs2Of(u"Mars"));
}

TEST_F(TableEvents, ThePlatformTableIdComesFromTheCatalogueThenFromTheTable)
{
    RunningTable table(0, u"Mars", 7, 700);
    // The catalogue has no entry for context id 7 yet and its hook answers -1, so the table's own
    // 700 is used. Once the entry exists, 9007 takes precedence.
    EXPECT_EQ(cPinballExitSessionEvent().GetTableUID(), 700);
    catalogue.Add(7, 9007, u"Mars in the catalogue");
    EXPECT_EQ(cPinballExitSessionEvent().GetTableUID(), 9007);
}

TEST_F(TableEvents, TheEncodedNameIsTheLastPathComponentWithoutItsExtension)
{
    // Both kinds of slash separate, and trailing ones are ignored. Just the last dot of the last
    // component starts the extension, so "Mars_7.x.qep" gives "Mars_7.x", while the dot in
    // "tables.d/Mars_7" cuts nothing.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"tables/Mars_7.qep|", "Mars_7"}, {"tables/Mars_7/", "Mars_7"}, {"Mars_7", "Mars_7"},
        {"a\\b\\Mars_7.x.qep", "Mars_7.x"}, {"tables.d/Mars_7", "Mars_7"}, {"", ""}, {"///", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(cPinballTableEventBase::EncodedNameOf(c.path)), c.name) << c.path;
    // The same rule reached through an event, from the data path of the running table.
    RunningTable table(0, u"Mars", 7, 700, "tables/Mars_7.qep|");
    EXPECT_EQ(Str(cPinballRestartTableEvent().GetTableEncodedName()), "Mars_7");
}

TEST_F(TableEvents, SmallValuesKeepTheirRules)
{
    // The percentage is the first argument over the second: 30 of 120 gives 25. With a second
    // argument of zero there is no division to make and the answer is 100.
    EXPECT_EQ(cRateUsPopupEvent(50, 0).GetScorePercentage(), 100.0f);
    EXPECT_EQ(cRateUsPopupEvent(30, 120).GetScorePercentage(), 25.0f);
    EXPECT_EQ(cRateUsNeverEvent(50, 200).GetScorePercentage(), 25.0f);
    // A negative legal state is raised to 0; the 2 in the next line passes unchanged.
    EXPECT_EQ(cPinballSingleGameEndEvent(1, 2, 3, 4, -3).GetLegalState(), 0);
    EXPECT_EQ(cPinballSingleGameEndEvent(1, 2, 3, 4, 2).GetLegalState(), 2);
    // The profile is global, so its counter is saved here and put back at the end. The event takes
    // the counter from the profile, not from its own two arguments.
    const u8 counter = userProfile.rateUsCounter();
    userProfile.setRateUsCounter(5);
    EXPECT_EQ(cRateUsLaterEvent(1, 2).GetRateUsCounter(), 5);
    userProfile.setRateUsCounter(counter);
}

TEST_F(TableEvents, RecordsListTheirParentsAndTheBasePropertiesFirst)
{
    EXPECT_EQ(PropertyNames(cPinballTableEventBase::s_ClassRTI),
              (std::vector<std::string>{"TableType", "GameType", "TableName", "TableNameUTF8", "GameEnded",
                                        "HasCompetition"}));
    // The inherited six come first, then the class's own three. The best one-minute score and the
    // legal state have accessors but are not listed as properties.
    EXPECT_EQ(PropertyNames(cPinballSingleGameEndEvent::s_ClassRTI),
              (std::vector<std::string>{"TableType", "GameType", "TableName", "TableNameUTF8", "GameEnded",
                                        "HasCompetition", "Score", "Time", "ScoreSpeed"}));
    // Six is the count of the base's properties, so the score percentage is not among them.
    EXPECT_EQ(PropertyNames(cRateUsPopupEvent::s_ClassRTI).size(), 6u);
    // The order of parents is part of the record: the session start base comes before the table
    // event base.
    const auto& start = cPinballSingleGameSessionStartEvent::s_ClassRTI.m_Parents;
    ASSERT_EQ(start.count, 2);
    EXPECT_EQ(start[0], &cPinballStartSessionEvent::s_ClassRTI);
    EXPECT_EQ(start[1], &cPinballTableEventBase::s_ClassRTI);
    const auto& resume = cPinballResumeLocalHSGameEvent::s_ClassRTI.m_Parents;
    ASSERT_EQ(resume.count, 2);
    EXPECT_EQ(resume[0], &cPinballResumeGameEvent::s_ClassRTI);
    ASSERT_EQ(cRateUsCompletedEvent::s_ClassRTI.m_Parents.count, 1);
    EXPECT_EQ(cRateUsCompletedEvent::s_ClassRTI.m_Parents[0], &cPinballTableEventBase::s_ClassRTI);
    EXPECT_EQ(cPinballAchievementTableEvent::s_ClassRTI.m_Parents[0], &cPinballAchievementEventBase::s_ClassRTI);
    // The bases that are never raised carry no handler list.
    EXPECT_EQ(cEventEmitter::EventOf(&cPinballTableEventBase::s_ClassRTI), nullptr);
    EXPECT_EQ(cEventEmitter::EventOf(&cPinballStartSessionEvent::s_ClassRTI), nullptr);
    EXPECT_EQ(cEventEmitter::EventOf(&cPinballResumeGameEvent::s_ClassRTI), nullptr);
    EXPECT_NE(cEventEmitter::FindRecord("cPinballAchievementEventBase"), nullptr);
    EXPECT_NE(cEventEmitter::FindRecord("cPinballSingleGameEndEvent"), nullptr);
    // No record bears this name; the rate-us event checked above has cPinballTableEventBase as its
    // single parent.
    EXPECT_EQ(cEventEmitter::FindRecord("cRateUsEvent"), nullptr);
    // A property cannot be written.
    cPinballSingleGameEndEvent end(10, 2, 3, 4, 0);
    auto* score = dynamic_cast<tRTIPropertyBase<long long>*>(end.GetClass()->GetProperty("Score"));
    ASSERT_NE(score, nullptr);
    // The call itself is accepted and has no effect: the score stays 10, not 99.
    score->SetProperty(cObjectPtr(&end, end.GetClass()), 99);
    EXPECT_EQ(end.GetScore(), 10);
}

TEST_F(TableEvents, TheSessionStartFollowsThePlayerMode)
{
    // Mode 0 is a game for one player. From 2 to 4 the mode is also the number of players. Modes
    // -1 and 1 raise no event, marked by the null name.
    const struct {
        int mode;
        const char* raised;
        int gameType;
        int players;
    } cases[] = {
        {0, "cPinballSingleGameSessionStartEvent", 0, 1},
        {2, "cPinballLocalHSGameSessionStartEvent", 2, 2},
        {3, "cPinballLocalHSGameSessionStartEvent", 3, 3},
        {4, "cPinballLocalHSGameSessionStartEvent", 4, 4},
        {-1, nullptr, 0, 0},
        {1, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        // Must be listening before the table is made, because entering the table is what raises
        // the event.
        EventCatch caught({&cPinballSingleGameSessionStartEvent::s_ClassRTI,
                           &cPinballLocalHSGameSessionStartEvent::s_ClassRTI});
        // Values that no case expects, so a callback that did not run cannot pass for a right
        // answer.
        int gameType = -100;
        int players = -100;
        int contextId = -100;
        // The event is read during the call, since the handle is valid just that long; the results
        // are kept in locals for the checks afterwards.
        caught.inspect = [&](cObjectPtr e) {
            gameType = PropertyOf<int>(e, "GameType");
            players = static_cast<cPinballTableEventBase*>(e.GetObject())->GetPlayerNum();
            contextId = static_cast<cPinballTableEventBase*>(e.GetObject())->GetContextID();
        };
        // Entering the table raises it, from the end of its meta information.
        RunningTable table(c.mode, u"Mars", 7);
        // These cases end here, because a null name must not reach the std::string made below.
        if (!c.raised) {
            EXPECT_TRUE(caught.names.empty()) << c.mode;
            continue;
        }
        ASSERT_EQ(caught.names, std::vector<std::string>{c.raised}) << c.mode;
        EXPECT_EQ(gameType, c.gameType);
        EXPECT_EQ(players, c.players);
        EXPECT_EQ(contextId, 7);
    }
    // Without a running table nothing is raised.
    EventCatch none({&cPinballSingleGameSessionStartEvent::s_ClassRTI});
    cPinballStartSessionEvent::Trigger();
    EXPECT_TRUE(none.names.empty());
}

TEST_F(TableEvents, TheResumeEventFollowsThePlayerMode)
{
    EventCatch caught({&cPinballResumeSingleGameEvent::s_ClassRTI, &cPinballResumeLocalHSGameEvent::s_ClassRTI});
    // No table is running yet, so this call must add no name.
    cPinballResumeGameEvent::Trigger();
    // Five triggers in total leave two names: mode 0 gives the single game's event, mode 3 the
    // local one, and -1 and 1 give none.
    for (int mode : {0, 3, -1, 1}) {
        RunningTable table(mode, u"Mars");
        cPinballResumeGameEvent::Trigger();
    }
    EXPECT_EQ(caught.names,
              (std::vector<std::string>{"cPinballResumeSingleGameEvent", "cPinballResumeLocalHSGameEvent"}));
}

TEST_F(TableEvents, AnAchievementRaisesTheEventOfTheTablesState)
{
    EventCatch caught({&cPinballAchievementGameEvent::s_ClassRTI, &cPinballAchievementTableEvent::s_ClassRTI});
    long long id = 0;
    caught.inspect = [&](cObjectPtr e) { id = static_cast<cPinballAchievementEventBase*>(e.GetObject())->GetAchievementId(); };
    // In the menus: nothing.
    cPinballAchievementEventBase().Trigger(3);
    EXPECT_TRUE(caught.names.empty());
    RunningTable table(0, u"Mars");
    table.Play().m_GameInProgress = true;
    cPinballAchievementEventBase().Trigger(4);
    EXPECT_EQ(id, 4);
    // The game still counts as in progress here, so the game-over flag decides: id 4 went out as
    // the table event, id 5 goes out as the game event.
    table.Play().m_GameOver = true;
    cPinballAchievementEventBase().Trigger(5);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(caught.names,
              (std::vector<std::string>{"cPinballAchievementTableEvent", "cPinballAchievementGameEvent"}));
    // Its table is the one selected in the menus.
    catalogue.Add(3, 303, u"Selected");
    // The running table has platform id 700, yet the answer becomes 303: an achievement event
    // looks up the selected table's id and not the running one's.
    gActiveTableID = 3;
    EXPECT_EQ(cPinballAchievementEventBase().GetTableUID(), 303);
    // With no table selected the answer is -1, although a table is still running.
    gActiveTableID = -1;
    EXPECT_EQ(cPinballAchievementEventBase().GetTableUID(), -1);
    EXPECT_EQ(cPinballAchievementEventBase().GetAchievementId(), -1);
}

TEST_F(TableEvents, TheGamesReportsRaiseTheirEvents)
{
    RunningTable table(0, u"Mars");
    // Set before the report is raised; the progress event must show this value both as its
    // resource owner CRC and as its TSCRC.
    table.Logic().crc = 0xC0FFEE;
    // One byte long, which is the 1 between the colons in the expected text.
    table.Logic().report = Qe::String("\x05");
    EventCatch caught({&cPinballSingleGameEndEvent::s_ClassRTI, &cPinballContentProgressEvent::s_ClassRTI,
                       &cPinballLocalHSGameEndEvent::s_ClassRTI, &cBeatOwnHighscoreEvent::s_ClassRTI});
    std::string seen;
    // Get answers null for an event of another class, so one callback serves the four listened
    // records; the last two events add nothing to the text.
    caught.inspect = [&](cObjectPtr e) {
        if (auto* end = e.Get<cPinballSingleGameEndEvent>())
            seen += std::to_string(end->GetScore()) + "/" + std::to_string(end->GetTime()) + "/" +
                    std::to_string(end->GetScoreSpeed()) + "/" + std::to_string(end->GetBestOneMinuteScore()) + "/" +
                    std::to_string(end->GetLegalState()) + " ";
        if (auto* progress = e.Get<cPinballContentProgressEvent>())
            seen += std::to_string(progress->GetResourceOwnerCRC()) + ":" +
                    std::to_string(progress->GetResourceOwnerUsageReport().length()) + ":" +
                    std::to_string(progress->GetTSCRC()) + " ";
    };
    // Five different values, so two fields swapped on the way to the event would show in the text.
    SingleGameEnd end;
    end.score = 1500;
    end.playSeconds = 61;
    end.scoreSpeed = 24;
    end.bestOneMinute = 900;
    end.legalState = 1;
    // The hooks are called directly, as the game would report; the handlers that turn them into
    // events were installed in SetUp.
    tableGuiHooks.onSingleGameEnd(end);
    tableGuiHooks.onContentProgress();
    tableGuiHooks.onHotseatGameEnd();
    tableGuiHooks.onBeatOwnHighscore();
    EXPECT_EQ(caught.names, (std::vector<std::string>{"cPinballSingleGameEndEvent", "cPinballContentProgressEvent",
                                                       "cPinballLocalHSGameEndEvent", "cBeatOwnHighscoreEvent"}));
    EXPECT_EQ(seen, "1500/61/24/900/1 " + std::to_string(0xC0FFEE) + ":1:" + std::to_string(0xC0FFEE) + " ");
    // Installing again adds nothing.
    installEvents();
    // The list grows with each event caught, so it is emptied before counting again. A handler
    // installed twice would make the next count 2.
    caught.names.clear();
    tableGuiHooks.onBeatOwnHighscore();
    EXPECT_EQ(caught.names.size(), 1u);
}

} }  // namespace QE_TEST_FILE_SCOPE
