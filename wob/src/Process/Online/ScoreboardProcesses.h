#pragma once
// Pages of leaderboard entries from the platform game service: the top
// entries among all players, the signed-in player's friends' entries, and
// the long-lived viewer the leaderboard screen points at a leaderboard and a
// filter. Pages are shared ScoreboardCache objects.
#include "Process/PlatformLib/GameServerProfile.h"
#include "Process/PlatformLib/OnlineID.h"
#include "Process/PlatformLib/Process.h"
#include "qe/Array.h"
#include "shell/GameServiceGlue.h"

// The record sent with the network layer's leaderboard-data event.
struct sLBDataInfo {
    s32 leaderboardId = -1;
    u8 kind = 0;  // 0 top entries, 2 friends
    u8 friendCount = 0;
    s32 one = 1;
    s32 total = 0;
    const Qe::DynamicArray<PlatformLib::OnlineID>* friends = nullptr;
    u8 reserved[8] = {};
    s32 zero = 0;
};

// A request the platform has not answered within this many seconds of
// process time ends with error -1.
constexpr double kOnlineRequestTimeout = 30.0;

class cGetHighScoresProcess : public PlatformLib::Process {
public:
    static constexpr u8 PhaseNotAsked = 0;
    static constexpr u8 PhaseWaiting = 1;
    static constexpr u8 PhaseAnswered = 2;

    // Null for id -1; else a registered request for ranks 1 .. count.
    static PlatformLib::RCOReference<cGetHighScoresProcess> Create(int id, int first, int count);

    int GetLeaderboardID() const { return m_ID; }
    int GetFirst() const { return m_First; }
    int GetCount() const { return m_Count; }
    u8 GetPhase() const { return m_Phase; }
    const PlatformLib::RCOReference<PlatformLib::ScoreboardCache>& GetResult() const { return m_Result; }

protected:
    cGetHighScoresProcess(int id, int first, int count);

    s32 m_ID;
    s32 m_First;
    u8 m_Phase = PhaseNotAsked;
    u8 m_Count;
    PlatformLib::RCOReference<PlatformLib::ScoreboardCache> m_Result;
};

class GetScoreOfFriendsProcess : public PlatformLib::Process {
public:
    static PlatformLib::RCOReference<GetScoreOfFriendsProcess> Create(int id);
    // Nobody calls it; a call is a programming error.
    virtual void GetFriendList();

    int GetLeaderboardID() const { return m_ID; }
    u8 GetPhase() const { return m_Phase; }
    const PlatformLib::RCOReference<PlatformLib::ScoreboardCache>& GetResult() const { return m_Result; }
    const Qe::DynamicArray<PlatformLib::OnlineID>& GetFriendIDs() const { return m_FriendIDs; }

protected:
    explicit GetScoreOfFriendsProcess(int id);

    s32 m_ID;
    u8 m_Phase = cGetHighScoresProcess::PhaseNotAsked;
    PlatformLib::RCOReference<PlatformLib::ScoreboardCache> m_Result;
    Qe::DynamicArray<PlatformLib::OnlineID> m_FriendIDs;
};

// The platform side of both page requests: scores, then their players,
// then the page. A failed answer ends the request with error -1; one that
// comes after a time-out or a cancel changes nothing.
template <class Base>
class tAppleScoresRequest : public Base {
public:
    using Base::Base;
    bool OnWork(double dt) override;

protected:
    // The page asked for: player scope, length; the log's name.
    virtual int Scope() const = 0;
    virtual int Length() const = 0;
    virtual const char* What() const = 0;
    virtual void StoreData(const GameServiceAnswer& players) = 0;
    virtual void StoreEmpty();

    Qe::DynamicArray<GameServiceScore> m_Scores;

private:
    void OnScores(const GameServiceAnswer& answer);
    void OnPlayers(const GameServiceAnswer& answer);
    bool IsLate() const;
    void Fail(const GameServiceAnswer& answer);

    double m_Waited = 0.0;
};

class cAppleGetHighScoresProcess : public tAppleScoresRequest<cGetHighScoresProcess> {
public:
    cAppleGetHighScoresProcess(int id, int first, int count) : tAppleScoresRequest(id, first, count) {}
    bool OnStop(double dt) override;

private:
    int Scope() const override { return 0; }
    int Length() const override { return m_Count; }
    const char* What() const override { return "top scores"; }
    void StoreData(const GameServiceAnswer& players) override;
};

class cAppleGetScoreOfFriendsProcess : public tAppleScoresRequest<GetScoreOfFriendsProcess> {
public:
    explicit cAppleGetScoreOfFriendsProcess(int id) : tAppleScoresRequest(id) {}
    bool OnCancel(double dt) override;
    bool OnStop(double dt) override;

private:
    int Scope() const override { return 1; }
    int Length() const override { return 100; }
    const char* What() const override { return "friends' scores"; }
    void StoreData(const GameServiceAnswer& players) override;
    void StoreEmpty() override;
};

class cPinballScoreboardViewerBase : public PlatformLib::Process {
public:
    // A registered viewer fetching `count` entries per page.
    static PlatformLib::RCOReference<cPinballScoreboardViewerBase> Create(int count);

    virtual bool SetScoreboardID(int id) = 0;
    virtual int GetScoreboardID() const = 0;
    virtual bool SetFilter(int filter) = 0;
    virtual int GetFilter() const = 0;
    virtual bool SetMyCountry(bool mine) = 0;
    virtual bool GetMyCountry() const = 0;
    virtual int GetScoreboardSize() const = 0;
    virtual int GetVersion() const = 0;
    virtual bool IsLoading() const = 0;
    virtual PlatformLib::ScoreboardEntry* GetEntry(int rank) = 0;
    virtual int GetUserRank() const = 0;
    virtual void Reset() = 0;
    virtual void Refresh() = 0;

protected:
    cPinballScoreboardViewerBase() : Process("cPinballScoreboardViewer", true) {}
};

class cPinballScoreboardViewer : public cPinballScoreboardViewerBase {
public:
    static constexpr u8 FilterAll = 0;
    static constexpr u8 FilterFriends = 2;
    static constexpr u8 FilterNone = 255;
    static constexpr u8 LoadingIdle = 0;
    static constexpr u8 LoadingTop = 4;
    static constexpr u8 LoadingFriends = 5;

    bool SetScoreboardID(int id) override;
    int GetScoreboardID() const override { return m_ID; }
    bool SetFilter(int filter) override;
    int GetFilter() const override { return m_Filter; }
    bool SetMyCountry(bool mine) override;
    bool GetMyCountry() const override { return m_MyCountry != 0; }
    int GetScoreboardSize() const override { return m_Size; }
    int GetVersion() const override { return m_Version; }
    bool IsLoading() const override { return m_Loading != LoadingIdle; }
    PlatformLib::ScoreboardEntry* GetEntry(int rank) override;
    int GetUserRank() const override { return m_UserRank; }
    void Reset() override;

    const PlatformLib::RCOReference<PlatformLib::ScoreboardCache>& GetResult() const { return m_Result; }

protected:
    explicit cPinballScoreboardViewer(int count) : m_FetchCount(count) {}

    s32 m_ID = -1;
    s32 m_UserRank = -1;
    s32 m_First = 1;
    s32 m_Size = 0;
    s32 m_FetchCount;
    s32 m_Version = 0;
    u8 m_Loading = LoadingIdle;
    u8 m_Filter = FilterAll;
    u8 m_MyCountry = 0;
    PlatformLib::RCOReference<PlatformLib::ScoreboardCache> m_Result;
};

class cMobileScoreboardViewer : public cPinballScoreboardViewer {
public:
    explicit cMobileScoreboardViewer(int count) : cPinballScoreboardViewer(count) {}
    ~cMobileScoreboardViewer() override;

    void Refresh() override;
    bool OnWork(double dt) override;
    void Cancel() override;
    bool IsRefreshRequested() const { return m_RefreshRequested != 0; }

private:
    void CancelQuery();
    void Update();
    void SetData(const PlatformLib::RCOReference<PlatformLib::ScoreboardCache>& cache);

    u8 m_RefreshRequested = 0;
    PlatformLib::RCOReference<PlatformLib::Process> m_Query;
};
