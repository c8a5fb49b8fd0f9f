#pragma once
// What happens to the player's game on a table: a session starts (single
// play or hot seat), a game ends, the player restarts, pauses, resumes or
// leaves, an achievement is unlocked, the player beats their own best, the
// content a game reached, and the rate-us prompt after a game.
//
// Most derive from cPinballTableEventBase, whose constructor stamps the
// game-server time and the running table (GameFlowObject_Table::instance()):
// its context id and its display name in UTF-8. "GameType", "TableName",
// "GameEnded" and "HasCompetition" read the running table when a listener
// reads them; everything else is fixed when the event is built.
#include "Events/EventEmitterRTIClass.h"
#include "Events/TableNameUTF8.h"

#include "qe/String.h"
#include "qe/Ucs2.h"

struct SingleGameEnd;

class cPinballTableEventBase {
public:
    // A plain record: the base can be made by name but is never listened to.
    static tClassRTI<cPinballTableEventBase> s_ClassRTI;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }

    cPinballTableEventBase();
    virtual ~cPinballTableEventBase() = default;

    // ---- Properties ----
    // Always "OWNED".
    const Qe::String& GetTableType() const { return m_TableType; }
    // The running table's player mode; -2 when no table runs.
    int GetGameType() const;
    // The running table's display name; empty when no table runs.
    Qe::PureUcs2 GetTableName() const;
    // The stamped name.
    Qe::PureString GetTableNameUTF8() const { return m_NameUTF8.Get(); }
    // False only while a game is in progress on the running table.
    bool GetGameEnded() const;
    // Whether the running table's competition handler has a competition.
    bool GetHasCompetition() const;

    // ---- Accessors ----
    s64 GetTimeStamp() const { return m_TimeStamp; }
    int GetContextID() const { return m_ContextId; }
    // The catalogue's platform table id of the stamped context id; else the
    // running table's own; else -1.
    int GetTableUID() const;
    // The running table's player mode, single play counting 1; -1 when no
    // table runs.
    int GetPlayerNum() const;
    // The last component of the running table's path without its
    // extension (a view into the table's description); empty when no table
    // runs.
    Qe::PureString GetTableEncodedName() const;
    // The running logic table's resource-owner usage report; empty without
    // one.
    Qe::String GetUsedResourceOwners() const;
    // The running logic table's resource-owner checksum; 0 without one.
    u32 GetTSCRC() const;

    // The last component of a table path: after the last '/', '\\' or '|'
    // (one that ends the path does not count), without the part from the
    // last '.' on.
    static Qe::PureString EncodedNameOf(Qe::PureString path);

protected:
    Qe::String m_TableType;
    s32 m_ContextId = -1;
    cTableNameUTF8 m_NameUTF8;
    s64 m_TimeStamp = 0;
};

// A table session begins: raised through the static Trigger, which picks
// the single-play or hot-seat class.
class cPinballStartSessionEvent : public cPinballTableEventBase {
public:
    static tAbstractClassRTI<cPinballStartSessionEvent> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // Hot seat (player mode 2 to 4) or single play (0); nothing in split or
    // online play or without a running table.
    static void Trigger();
};

class cPinballSingleGameSessionStartEvent : public cPinballStartSessionEvent {
    QE_EVENT_CLASS(cPinballSingleGameSessionStartEvent)
};

class cPinballLocalHSGameSessionStartEvent : public cPinballStartSessionEvent {
    QE_EVENT_CLASS(cPinballLocalHSGameSessionStartEvent)
};

// A single-play game ended.
class cPinballSingleGameEndEvent : public cPinballTableEventBase {
    QE_EVENT_CLASS(cPinballSingleGameEndEvent)
public:
    cPinballSingleGameEndEvent() = default;
    // A negative legal state is kept as 0.
    cPinballSingleGameEndEvent(long long score, long long time, long long scoreSpeed, long long bestOneMinuteScore,
                               int legalState);
    long long GetScore() const { return m_Score; }
    long long GetTime() const { return m_Time; }
    long long GetScoreSpeed() const { return m_ScoreSpeed; }
    long long GetBestOneMinuteScore() const { return m_BestOneMinuteScore; }
    int GetLegalState() const { return m_LegalState; }

private:
    long long m_Score = 0;
    long long m_Time = 0;
    long long m_ScoreSpeed = 0;
    long long m_BestOneMinuteScore = 0;
    s32 m_LegalState = 0;
};

class cPinballLocalHSGameEndEvent : public cPinballTableEventBase {
    QE_EVENT_CLASS(cPinballLocalHSGameEndEvent)
};

class cPinballRestartTableEvent : public cPinballTableEventBase {
    QE_EVENT_CLASS(cPinballRestartTableEvent)
};

// Play resumes: raised through the static Trigger like the session start.
class cPinballResumeGameEvent : public cPinballTableEventBase {
public:
    static tAbstractClassRTI<cPinballResumeGameEvent> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    static void Trigger();
};

class cPinballResumeSingleGameEvent : public cPinballResumeGameEvent {
    QE_EVENT_CLASS(cPinballResumeSingleGameEvent)
};

class cPinballResumeLocalHSGameEvent : public cPinballResumeGameEvent {
    QE_EVENT_CLASS(cPinballResumeLocalHSGameEvent)
};

class cPinballExitSessionEvent : public cPinballTableEventBase {
    QE_EVENT_CLASS(cPinballExitSessionEvent)
};

class cPinballPauseGameEvent : public cPinballTableEventBase {
    QE_EVENT_CLASS(cPinballPauseGameEvent)
};

// The game modes the running logic table has reached so far.
class cPinballContentProgressEvent : public cPinballTableEventBase {
    QE_EVENT_CLASS(cPinballContentProgressEvent)
public:
    cPinballContentProgressEvent();
    u32 GetResourceOwnerCRC() const { return m_ResourceOwnerCRC; }
    const Qe::String& GetResourceOwnerUsageReport() const { return m_ResourceOwnerUsageReport; }

private:
    u32 m_ResourceOwnerCRC = 0;
    Qe::String m_ResourceOwnerUsageReport;
};

// The rate-us prompt after a game and its answers. The base has no record.
class cRateUsEvent : public cPinballTableEventBase {
public:
    cRateUsEvent() = default;
    cRateUsEvent(long long score, long long referenceScore);
    // 100 when the reference is below 1, else score * 100 / reference.
    float GetScorePercentage() const;
    long long GetReferenceScore() const { return m_ReferenceScore; }
    long long GetScore() const { return m_Score; }
    int GetRateUsCounter() const { return m_RateUsCounter; }

protected:
    long long m_ReferenceScore = 0;
    long long m_Score = 0;
    s32 m_RateUsCounter = 0;
};

class cRateUsPopupEvent : public cRateUsEvent {
    QE_EVENT_CLASS(cRateUsPopupEvent)
public:
    cRateUsPopupEvent() = default;
    cRateUsPopupEvent(long long score, long long referenceScore) : cRateUsEvent(score, referenceScore) {}
};

class cRateUsCompletedEvent : public cRateUsEvent {
    QE_EVENT_CLASS(cRateUsCompletedEvent)
public:
    cRateUsCompletedEvent() = default;
    cRateUsCompletedEvent(long long score, long long referenceScore) : cRateUsEvent(score, referenceScore) {}
};

class cRateUsLaterEvent : public cRateUsEvent {
    QE_EVENT_CLASS(cRateUsLaterEvent)
public:
    cRateUsLaterEvent() = default;
    cRateUsLaterEvent(long long score, long long referenceScore) : cRateUsEvent(score, referenceScore) {}
};

class cRateUsNeverEvent : public cRateUsEvent {
    QE_EVENT_CLASS(cRateUsNeverEvent)
public:
    cRateUsNeverEvent() = default;
    cRateUsNeverEvent(long long score, long long referenceScore) : cRateUsEvent(score, referenceScore) {}
};

// During play the player beat their own best score.
class cBeatOwnHighscoreEvent {
    QE_EVENT_CLASS(cBeatOwnHighscoreEvent)
public:
    virtual ~cBeatOwnHighscoreEvent() = default;
};

// An achievement was unlocked: Trigger(id) raises the game event after a
// game ended, the table event otherwise, and nothing in the menus.
class cPinballAchievementEventBase {
    QE_EVENT_CLASS(cPinballAchievementEventBase)
public:
    cPinballAchievementEventBase() = default;
    explicit cPinballAchievementEventBase(long long achievementId) : m_AchievementId(achievementId) {}
    virtual ~cPinballAchievementEventBase() = default;
    // Raises the achievement event that fits the running table; this
    // object's own data is not used.
    void Trigger(long long achievementId);
    long long GetAchievementId() const { return m_AchievementId; }
    // The catalogue's platform table id of the table selected in the menus;
    // -1 when none.
    int GetTableUID() const;

protected:
    long long m_AchievementId = -1;
};

class cPinballAchievementGameEvent : public cPinballAchievementEventBase {
    QE_EVENT_CLASS(cPinballAchievementGameEvent)
public:
    cPinballAchievementGameEvent() = default;
    explicit cPinballAchievementGameEvent(long long achievementId) : cPinballAchievementEventBase(achievementId) {}
};

class cPinballAchievementTableEvent : public cPinballAchievementEventBase {
    QE_EVENT_CLASS(cPinballAchievementTableEvent)
public:
    cPinballAchievementTableEvent() = default;
    explicit cPinballAchievementTableEvent(long long achievementId) : cPinballAchievementEventBase(achievementId) {}
};
