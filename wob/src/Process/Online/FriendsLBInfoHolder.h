#pragma once
// The signed-in player's friends' entries of every leaderboard somebody
// asked about, sorted, with the player's own best merged in, refreshed in
// the background one request at a time; and the king holder, which names
// the leader of the friends' super-score board.
#include "Process/Online/ScoreboardProcesses.h"
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/GameServerProfile.h"
#include "Process/PlatformLib/OnlineID.h"
#include "Process/PlatformLib/Process.h"
#include "qe/Array.h"
#include "qe/Ucs2.h"

// The friends list service. It supplies no friends on this platform; the
// platform's friends page names them.
class FriendsHandler : public PlatformLib::Service {
public:
    FriendsHandler() : Service("FriendsHandler", true) {}
    bool OnWork(double) override { return false; }
};

class FriendsLBInfoHolder : public PlatformLib::Service {
public:
    static constexpr int MaxEntries = 101;
    // The player's own entry is merged only while a page holds this many.
    static constexpr int MergeLimit = 100;
    static constexpr int PauseFrames = 300;
    static constexpr float RefreshAge = 300.0f;
    static constexpr int SuperScoreBoard = 900001;
    static constexpr int WizardScoreBoard = 900002;

    struct sFriendLBEntry {
        PlatformLib::OnlineID id;
        s64 score = 0;
        s32 rank = 0;  // the platform's; 0 for the player's merged entry
        Qe::EmbeddedUcs2<32> name;
        void GetName(Qe::EmbeddedUcs2<32>& out) const { out = name; }
    };

    // Higher score first; equal scores by lower rank.
    struct ByScore {
        bool operator()(const sFriendLBEntry& a, const sFriendLBEntry& b) const
        {
            if (a.score != b.score) return a.score > b.score;
            return a.rank < b.rank;
        }
    };

    class FriendLBData : public PlatformLib::ReferenceCountedObject {
    public:
        explicit FriendLBData(int id) : m_ID(id) {}

        // Fills the page from a platform page and merges the local best;
        // with `noSortIfUnmerged`, a page without a merge keeps its order.
        virtual void Update(const PlatformLib::RCOReference<PlatformLib::ScoreboardCache>& cache,
                            const PlatformLib::OnlineID& player, bool noSortIfUnmerged);
        // A page of only the player's local entry.
        virtual void Update(const PlatformLib::RCOReference<FriendsHandler>& friends,
                            const PlatformLib::OnlineID& player);
        // False when the player's entry already has a higher score.
        virtual bool UpdateUserScore(long long score, const PlatformLib::OnlineID& player, bool noSort);
        virtual const sFriendLBEntry* GetData(const PlatformLib::OnlineID&) const { return nullptr; }
        virtual const sFriendLBEntry* GetDataByIndex(int) const { return nullptr; }

        void ChangeUserName(const Qe::PureUcs2& name);
        int GetCount() const { return m_Count; }
        const sFriendLBEntry& GetEntry(int i) const { return m_Entries[i]; }
        int GetUserIndex() const { return m_UserIndex; }
        int GetLeaderboardID() const { return m_ID; }

    private:
        bool SetLocalScoreIfNeed(const PlatformLib::OnlineID& player);
        void UpdateProfileNode();
        void Sort(const PlatformLib::OnlineID& player);

        sFriendLBEntry m_Entries[MaxEntries];
        s32 m_Count = 0;
        s32 m_UserIndex = -1;
        s32 m_ID;
    };

    class FriendLBNode : public PlatformLib::ReferenceCountedObject {
    public:
        explicit FriendLBNode(int id) : m_ID(id) {}
        float m_LastUpdate = 0.0f;  // seconds of uptime; 0 never
        s32 m_ID;
        PlatformLib::RCOReference<FriendLBData> m_Data;
        bool HasData() const { return !m_Data.IsNull(); }
        // Somebody besides the holder holds it.
        bool IsInUse() const { return GetReferenceCount() > 1; }
    };

    FriendsLBInfoHolder();
    ~FriendsLBInfoHolder() override;

    static FriendsLBInfoHolder* Get();
    static bool Exists();
    static void Destroy();

    // The node of leaderboard `id` (created when missing), queued for a
    // refresh unless it is fresh enough; a negative maxAge never fetches.
    PlatformLib::RCOReference<FriendLBNode> GetLBData(int id, float maxAge);
    // A finished game's score reaches the node of `id` at once.
    void UpdateNode(int id, long long score);

    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    bool OnStop(double dt) override;

    // Inactive; every node loses its data; the queue and request go.
    void Reset();
    void CheckOnlineState();
    // Queues every leaderboard of the catalogue once per player.
    void UpdateProfile(int skip);
    void UpdateReferencedNodes(bool queue);

    u8 GetHolderState() const { return m_State; }
    u8 GetRequestPhase() const { return m_RequestPhase; }
    int GetPauseCounter() const { return m_PauseCounter; }
    const Qe::DynamicArray<s32>& GetUpdateList() const { return m_UpdateList; }
    int GetNodeCount() const { return m_Nodes.count; }
    const PlatformLib::RCOReference<FriendLBNode>& GetNode(int i) const { return m_Nodes[i]; }
    const PlatformLib::RCOReference<GetScoreOfFriendsProcess>& GetRequest() const { return m_Request; }
    int FindNode(int id) const;

    // Argument: the node's index, -1 when not found.
    PlatformLib::Event<void(int)> nodeUpdatedEvent;
    static bool m_ProfileUpdated;

    // Seconds of uptime (the process manager's clock).
    static float Now();

private:
    void OnUserEvent(int code);
    void OnNetworkEvent(int code);
    void OnUserNameChanged(const Qe::PureUcs2& name);
    void UpdateNodes();
    void StartRequest(int id);
    bool IsQueued(int id) const;

    u8 m_State = 0;
    u8 m_RequestPhase = 0;
    s32 m_PauseCounter = 0;
    PlatformLib::RCOReference<GetScoreOfFriendsProcess> m_Request;
    s32 m_RequestID = -1;
    PlatformLib::RCOReference<FriendsHandler> m_FriendsHandler;
    PlatformLib::OnlineID m_User;
    Qe::DynamicArray<PlatformLib::RCOReference<FriendLBNode>> m_Nodes;
    Qe::DynamicArray<s32> m_UpdateList;
};

class PinballKingInfoHolder : public PlatformLib::Service {
public:
    enum eKingState : s32 {
        KingNone = 0,
        KingLoading = 2,
        KingNoKing = 3,
        KingAlone = 4,
        KingFriend = 5,
        KingPlayer = 6,
    };
    static constexpr u8 PhaseIdle = 0;
    static constexpr u8 PhaseWaiting = 1;
    static constexpr u8 PhaseWatching = 2;
    static constexpr u8 PhaseRefresh = 255;

    PinballKingInfoHolder();
    ~PinballKingInfoHolder() override;

    static PinballKingInfoHolder* Get();
    static bool Exists();
    static void Destroy();

    void UpdateIfNeed(float maxAge);
    void CheckOnlineState();
    void Reset();

    bool OnStart(double dt) override;
    bool OnWork(double dt) override;

    s32 GetVersion() const { return m_Version; }
    u8 GetPhase() const { return m_Phase; }
    s32 GetKingState() const { return m_KingState; }
    u64 GetKingScore() const { return m_KingScore; }
    const Qe::EmbeddedUcs2<32>& GetKingName() const { return m_KingName; }
    const PlatformLib::OnlineID& GetKingID() const { return m_KingID; }
    const PlatformLib::OnlineID& GetPreviousKingID() const { return m_PreviousKingID; }
    const PlatformLib::OnlineID& GetPreviousPlayerID() const { return m_PreviousPlayerID; }

private:
    void OnUserEvent(int code);
    void OnNetworkEvent(int code);
    void Update();
    void SetKing(const PlatformLib::OnlineID& id, const Qe::EmbeddedUcs2<32>& name, s64 score);

    s32 m_Version = 0;
    u8 m_Phase = PhaseIdle;
    s32 m_KingState = KingNone;
    float m_LastSeen = 0.0f;
    u64 m_KingScore = 0;
    Qe::EmbeddedUcs2<32> m_KingName;
    PlatformLib::OnlineID m_KingID;
    PlatformLib::OnlineID m_PlayerID;
    PlatformLib::OnlineID m_PreviousKingID;
    PlatformLib::OnlineID m_PreviousPlayerID;
    PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> m_Node;
};
