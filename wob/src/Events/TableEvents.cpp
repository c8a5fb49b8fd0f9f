/*
 * Registers the events of a player's game on a table, along with the properties listeners can read
 * by name. A table event stamps the running table's id and name when built, while several getters
 * ask EventContext again on each call, so their answers can change during the event's life. The
 * static Trigger functions of session start and resume choose a concrete event from the player
 * mode, and the achievement base chooses by whether the game is over. Each handles a missing table
 * or logic object with a fallback value or by raising nothing.
 */
#include "Events/TableEvents.h"

#include "Events/EventContext.h"
#include "Events/EventHooks.h"
#include "Events/EventProperties.h"
#include "shell/UserProfile.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"

namespace {

// The metric configuration refers to properties by these strings, so renaming one breaks the
// entries that use it.
void tableEventBaseProperties(tChildRTIClass& rti)
{
    rti.AddProperty(EventReadOnly("TableType", &cPinballTableEventBase::GetTableType));
    rti.AddProperty(EventReadOnly("GameType", &cPinballTableEventBase::GetGameType));
    rti.AddProperty(EventUcs2ReadOnly("TableName", &cPinballTableEventBase::GetTableName));
    rti.AddProperty(EventReadOnly("TableNameUTF8", &cPinballTableEventBase::GetTableNameUTF8));
    rti.AddProperty(EventReadOnly("GameEnded", &cPinballTableEventBase::GetGameEnded));
    rti.AddProperty(EventReadOnly("HasCompetition", &cPinballTableEventBase::GetHasCompetition));
}

// Gives a record its parent and no properties of its own; the class is a template argument so one
// function serves every such event.
template <class Base>
void tableEventChildOf(tChildRTIClass& rti)
{
    rti.AddParent<Base>();
}

// Modes 2 to 4 count as hot seat. Mode 0 is single play and is tested separately by the callers;
// other modes match neither.
bool tableEventIsHotSeat(int playerMode) { return playerMode >= 2 && playerMode <= 4; }

} // namespace

tClassRTI<cPinballTableEventBase> cPinballTableEventBase::s_ClassRTI("cPinballTableEventBase",
                                                                      &tableEventBaseProperties);
tAbstractClassRTI<cPinballStartSessionEvent> cPinballStartSessionEvent::s_ClassRTI(
    "cPinballStartSessionEvent", &tableEventChildOf<cPinballTableEventBase>);
QE_EVENT_RECORD(cPinballSingleGameSessionStartEvent, &tableEventChildOf<cPinballStartSessionEvent>);
QE_EVENT_RECORD(cPinballLocalHSGameSessionStartEvent, &tableEventChildOf<cPinballStartSessionEvent>);
// Score, Time and ScoreSpeed are registered here; the best one-minute score and the legal state
// are reachable only through their accessors.
QE_EVENT_RECORD(cPinballSingleGameEndEvent, [](tChildRTIClass& rti) {
    rti.AddParent<cPinballTableEventBase>();
    rti.AddProperty(EventReadOnly("Score", &cPinballSingleGameEndEvent::GetScore));
    rti.AddProperty(EventReadOnly("Time", &cPinballSingleGameEndEvent::GetTime));
    rti.AddProperty(EventReadOnly("ScoreSpeed", &cPinballSingleGameEndEvent::GetScoreSpeed));
});
QE_EVENT_RECORD(cPinballLocalHSGameEndEvent, &tableEventChildOf<cPinballTableEventBase>);
QE_EVENT_RECORD(cPinballRestartTableEvent, &tableEventChildOf<cPinballTableEventBase>);
tAbstractClassRTI<cPinballResumeGameEvent> cPinballResumeGameEvent::s_ClassRTI(
    "cPinballResumeGameEvent", &tableEventChildOf<cPinballTableEventBase>);
QE_EVENT_RECORD(cPinballResumeSingleGameEvent, &tableEventChildOf<cPinballResumeGameEvent>);
QE_EVENT_RECORD(cPinballResumeLocalHSGameEvent, &tableEventChildOf<cPinballResumeGameEvent>);
QE_EVENT_RECORD(cPinballExitSessionEvent, &tableEventChildOf<cPinballTableEventBase>);
QE_EVENT_RECORD(cPinballPauseGameEvent, &tableEventChildOf<cPinballTableEventBase>);
QE_EVENT_RECORD(cPinballContentProgressEvent, &tableEventChildOf<cPinballTableEventBase>);
// The rate-us records name the table base as parent because cRateUsEvent, the class between them,
// has no record of its own.
QE_EVENT_RECORD(cRateUsPopupEvent, &tableEventChildOf<cPinballTableEventBase>);
QE_EVENT_RECORD(cRateUsCompletedEvent, &tableEventChildOf<cPinballTableEventBase>);
QE_EVENT_RECORD(cRateUsLaterEvent, &tableEventChildOf<cPinballTableEventBase>);
QE_EVENT_RECORD(cRateUsNeverEvent, &tableEventChildOf<cPinballTableEventBase>);
// Has no parent record, as the class does not derive from the table base, so listeners find no
// table properties on it.
QE_EVENT_RECORD(cBeatOwnHighscoreEvent, nullptr);
QE_EVENT_RECORD(cPinballAchievementEventBase, nullptr);
QE_EVENT_RECORD(cPinballAchievementGameEvent, &tableEventChildOf<cPinballAchievementEventBase>);
QE_EVENT_RECORD(cPinballAchievementTableEvent, &tableEventChildOf<cPinballAchievementEventBase>);

// ---- the base ------------------------------------------------------------------------

cPinballTableEventBase::cPinballTableEventBase() : m_TableType("OWNED"), m_TimeStamp(EventContext::TimeStamp())
{
    // Without a running table the id stays -1 and the time stamp is still set.
    if (const GameFlowObject_Table* table = EventContext::RunningTable()) {
        m_ContextId = table->GetPlayTableID();
        m_NameUTF8.Set(table->tableInfo().name);
    }
}

int cPinballTableEventBase::GetGameType() const
{
    const GameFlowObject_Table* table = EventContext::RunningTable();
    return table ? table->playerMode() : -2;
}

Qe::PureUcs2 cPinballTableEventBase::GetTableName() const
{
    const GameFlowObject_Table* table = EventContext::RunningTable();
    return table ? Qe::PureUcs2(table->tableInfo().name) : Qe::PureUcs2();
}

bool cPinballTableEventBase::GetGameEnded() const
{
    const PlayTable* play = EventContext::RunningPlayTable();
    // No play table counts as ended, so false needs both a play table and a game in progress.
    return !play || !play->m_GameInProgress;
}

bool cPinballTableEventBase::GetHasCompetition() const
{
    const PlayTable* play = EventContext::RunningPlayTable();
    return play && play->competitionHandler().HasCompetition();
}

int cPinballTableEventBase::GetTableUID() const
{
    // The stamped id is looked up first, so the answer stays with the table the event was built
    // for; the table running now is only asked when the lookup gives -1.
    const int id = EventContext::PlatformTableId(m_ContextId);
    if (id != -1) return id;
    const GameFlowObject_Table* table = EventContext::RunningTable();
    return table ? table->tableInfo().platformTableId : -1;
}

int cPinballTableEventBase::GetPlayerNum() const
{
    const GameFlowObject_Table* table = EventContext::RunningTable();
    if (!table) return -1;
    // Mode 0 becomes 1 and any other mode is returned unchanged, so mode 3 gives 3.
    return table->playerMode() == 0 ? 1 : table->playerMode();
}

// Narrows the range from start to end over the original characters, so the result is a view that
// lives only as long as the path's text. For "a/b|Foo.x/" the last slash is dropped, start lands
// after the '|', and the dot cuts the result to "Foo". A null, empty or all-separator path gives
// an empty view.
Qe::PureString cPinballTableEventBase::EncodedNameOf(Qe::PureString path)
{
    const char* text = path.data();
    int end = text ? path.length() : 0;
    // A separator that ends the path does not count.
    auto isSeparator = [](char c) { return c == '/' || c == '\\' || c == '|'; };
    while (end > 0 && isSeparator(text[end - 1])) --end;
    int start = end;
    while (start > 0 && !isSeparator(text[start - 1])) --start;
    // Searches backwards, so "Foo.v2.x" keeps "Foo.v2". Stopping above start leaves a name whose
    // only dot comes first, such as ".cfg", whole.
    for (int i = end - 1; i > start; --i)
        if (text[i] == '.') {
            end = i;
            break;
        }
    return Qe::PureString(text ? text + start : text, end - start);
}

Qe::PureString cPinballTableEventBase::GetTableEncodedName() const
{
    const GameFlowObject_Table* table = EventContext::RunningTable();
    return table ? EncodedNameOf(table->dataPath()) : Qe::PureString();
}

Qe::String cPinballTableEventBase::GetUsedResourceOwners() const
{
    LogicTable* logic = EventContext::RunningLogicTable();
    return logic ? logic->GetResourceOwnerUsageReport() : Qe::String();
}

// Asks the logic table on each call, unlike cPinballContentProgressEvent, which keeps the checksum
// it read when built.
u32 cPinballTableEventBase::GetTSCRC() const
{
    const LogicTable* logic = EventContext::RunningLogicTable();
    return logic ? logic->GetResourceOwnerCRC() : 0u;
}

// ---- session start and resume ---------------------------------------------------------

void cPinballStartSessionEvent::Trigger()
{
    // Each concrete event needs its own Trigger that hides this static one; otherwise the call
    // would return here and recurse without end.
    const GameFlowObject_Table* table = EventContext::RunningTable();
    if (!table) return;
    if (tableEventIsHotSeat(table->playerMode()))
        cPinballLocalHSGameSessionStartEvent().Trigger();
    else if (table->playerMode() == 0)
        cPinballSingleGameSessionStartEvent().Trigger();
}

// Uses the same mode choice as the session start, so a mode added to one usually belongs in the
// other.
void cPinballResumeGameEvent::Trigger()
{
    const GameFlowObject_Table* table = EventContext::RunningTable();
    if (!table) return;
    if (tableEventIsHotSeat(table->playerMode()))
        cPinballResumeLocalHSGameEvent().Trigger();
    else if (table->playerMode() == 0)
        cPinballResumeSingleGameEvent().Trigger();
}

// ---- the others ----------------------------------------------------------------------

cPinballSingleGameEndEvent::cPinballSingleGameEndEvent(long long score, long long time, long long scoreSpeed,
                                                       long long bestOneMinuteScore, int legalState)
    : m_Score(score), m_Time(time), m_ScoreSpeed(scoreSpeed), m_BestOneMinuteScore(bestOneMinuteScore),
      m_LegalState(legalState < 0 ? 0 : legalState)
{
}

cPinballContentProgressEvent::cPinballContentProgressEvent()
{
    // Checksum and report are taken together, so they describe the same moment even if play goes
    // on; without a logic table they stay 0 and empty.
    if (LogicTable* logic = EventContext::RunningLogicTable()) {
        m_ResourceOwnerCRC = logic->GetResourceOwnerCRC();
        m_ResourceOwnerUsageReport = logic->GetResourceOwnerUsageReport();
    }
}

cRateUsEvent::cRateUsEvent(long long score, long long referenceScore)
    : m_ReferenceScore(referenceScore), m_Score(score), m_RateUsCounter(userProfile.rateUsCounter())
{
}

float cRateUsEvent::GetScorePercentage() const
{
    // Also keeps the division away from zero. A score of 1500 against a reference of 1000 gives
    // 150, so the result is not capped at 100.
    if (m_ReferenceScore < 1) return 100.0f;
    return static_cast<float>(m_Score) * 100.0f / static_cast<float>(m_ReferenceScore);
}

// Builds a new event carrying the given id and raises that through its parameterless Trigger, so
// listeners never receive this object.
void cPinballAchievementEventBase::Trigger(long long achievementId)
{
    if (!EventContext::RunningTable()) return;
    const PlayTable* play = EventContext::RunningPlayTable();
    // With a table running but no play table, the table event is raised.
    if (play && play->m_GameOver)
        cPinballAchievementGameEvent(achievementId).Trigger();
    else
        cPinballAchievementTableEvent(achievementId).Trigger();
}

// Unlike the table events, this follows the active table and not a stamped context id.
int cPinballAchievementEventBase::GetTableUID() const { return EventContext::ActiveTableUID(); }
