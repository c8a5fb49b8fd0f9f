#pragma once
// Glue to the platform's game service: the hot-seat meta game and the local
// player. The hot-seat meta game:
// the rules of a hot-seat match (several players taking turns on one
// device), created when a game of type 2 or more starts.
#include "Process/PlatformLib/Process.h"
#include "qe/Array.h"
#include "qe/Delegate.h"
#include "qe/String.h"
#include "qe/Types.h"

#include <string>

class cHotSeatMetaGame {
public:
    // Not multiplayer-like, no limit, no penalty.
    cHotSeatMetaGame() = default;

    bool IsMultiplayLike() const { return m_MultiplayLike; }
    void SetMultiplayLike(bool like) { m_MultiplayLike = like; }
    // >= 0: a score limit; < 0: a time limit of -limit seconds.
    s64 GetLimit() const { return m_Limit; }
    void SetLimit(s64 limit);
    s64 GetPenalty() const { return m_Penalty; }
    void SetPenalty(s64 penalty) { m_Penalty = penalty; }

    // A game starts: the time left is set from a time limit.
    void OnGameStart();
    void OnGameEnd() { m_Running = false; }
    // Counts the time left down while a game runs (never below 0).
    void Update(float dt);
    // Seconds; 0 without a time limit.
    float GetTimeLeft() const { return m_TimeLeft; }
    bool IsRunning() const { return m_Running; }

private:
    bool m_MultiplayLike = false;
    s64 m_Limit = 0;
    s64 m_Penalty = 0;
    float m_TimeLeft = 0.0f;
    bool m_Running = false;
};

// The platform game service's local player, kept by our own glue: tests
// (and later the sign-in flow) set it; friends are delivered on a later
// tick, as the service answers.

struct GameCenterLocalPlayer {
    bool authenticated = false;
    Qe::String playerID;
    Qe::String alias;
    Qe::DynamicArray<Qe::String> friends;
    // Achievements the service holds as unlocked (read at sign-in).
    Qe::DynamicArray<Qe::String> unlocked;
    // A test makes the service refuse reports with this description.
    Qe::String reportError;
};

namespace Qe {
class FileSystem;
}
namespace PlatformLib {
class DataBuffer;
}

// The platform game service on this platform: a local service of our own
// that keeps players, leaderboards and unlocked achievements in one file of
// the documents folder, so reported scores and unlocked achievements outlive
// the program. Requests are answered on a later tick of the process manager,
// never inside the call; tests preload it and make requests fail, stay
// unanswered or answer short.
struct GameServiceScore {
    Qe::String playerID;  // the platform form, "G:<digits>"
    Qe::String category;  // the board, in reports
    long long value = 0;
    int rank = 0;
};

struct GameServicePlayer {
    Qe::String playerID;
    Qe::String alias;
};

struct GameServiceAnswer {
    // Empty on success; the error's description otherwise.
    Qe::String error;
    // False when the service gives no list (an error, or no scores at all).
    bool hasList = false;
    Qe::DynamicArray<GameServiceScore> scores;
    Qe::DynamicArray<GameServicePlayer> players;
};

class LocalGameService {
public:
    using Answer = Qe::Delegate<void(const GameServiceAnswer&)>;
    using Owner = PlatformLib::RCOReference<PlatformLib::ReferenceCountedObject>;

    static constexpr int PlayerScopeGlobal = 0;
    static constexpr int PlayerScopeFriends = 1;
    static constexpr u32 FileMagic = 0x57474653;  // "WGFS"
    static constexpr u32 FileVersion = 1;
    // The file's name in the documents folder.
    static constexpr const char* FileName = "/gameservice.dat";
    // A stored file larger than this is not read.
    static constexpr int MaxFileBytes = 4 * 1024 * 1024;

    struct Board {
        Qe::String category;
        // Best score per player, in the order of the first report.
        Qe::DynamicArray<GameServiceScore> entries;
    };
    struct Unlocked {
        Qe::String playerID;
        Qe::String identifier;
    };

    static LocalGameService& Get();

    // ---- requests (answered on a later tick; `owner` is kept until then) ----
    // A page of a leaderboard: scope 0 every player, 1 the local player and
    // friends; ranks `location` .. location + length - 1 of that scope.
    void LoadScores(Qe::PureString category, int playerScope, int timeScope, int location, int length,
                    Answer answer, Owner owner);
    void LoadPlayers(const Qe::DynamicArray<Qe::String>& identifiers, Answer answer, Owner owner);
    // The local player's scores (each kept when it is the player's best).
    // The single form
    // is the one systems below "7.0" have.
    void ReportScores(const Qe::DynamicArray<GameServiceScore>& scores, Answer answer, Owner owner);
    void ReportScore(const GameServiceScore& score, Answer answer, Owner owner);

    // ---- data ----
    void AddPlayer(Qe::PureString playerID, Qe::PureString alias);
    const GameServicePlayer* FindPlayer(Qe::PureString playerID) const;
    // Sets a player's best on a board (tests preload pages with it).
    void SetScore(Qe::PureString category, Qe::PureString playerID, long long value);
    const Board* FindBoard(Qe::PureString category) const;
    void AddUnlocked(Qe::PureString playerID, Qe::PureString identifier);
    bool IsUnlocked(Qe::PureString playerID, Qe::PureString identifier) const;
    // Forgets every player, board and achievement, and the test settings.
    void Clear();

    // ---- the file ----
    // The service's bytes (without the file's checksum block).
    PlatformLib::RCOReference<PlatformLib::DataBuffer> Serialize() const;
    // Replaces the data by the bytes' data; false (and the service empty)
    // when they are damaged.
    bool Deserialize(const char* bytes, int n);
    // The documents folder's file, read at start (a damaged or missing file
    // gives an empty service) and saved atomically after every change.
    Qe::String GetFilePath() const;
    bool Load();
    void Save();
    // Saves are off until the first Load (tests that never load write no
    // file).
    bool IsPersistent() const { return m_Persistent; }
    void SetPersistent(bool persistent) { m_Persistent = persistent; }

    // ---- settings ----
    // The device's system version, compared with "7.0" numerically.
    Qe::String systemVersion{"10.2"};
    // True when the system version is below "7.0" (the single-score report).
    bool IsBelowSystemVersion(Qe::PureString version) const;

    // ---- test controls ----
    // The next `failNext` requests answer this error.
    int failNext = 0;
    Qe::String failDescription{"The requested operation could not be completed"};
    // While set, answers wait (a request never answered).
    bool holdAnswers = false;
    // Player answers leave out this many of the players found.
    int shortPlayers = 0;
    // Requests made so far, and the last page asked for.
    int requestCount = 0;
    int lastScope = -1;
    int lastLocation = 0;
    int lastLength = 0;
    Qe::String lastCategory;
    // Report requests, and the number of scores of the last one.
    int reportCount = 0;
    int lastReportSize = 0;
    bool lastReportWasList = false;

    Qe::DynamicArray<GameServicePlayer> m_Players;
    Qe::DynamicArray<Board> m_Boards;
    Qe::DynamicArray<Unlocked> m_Unlocked;

private:
    bool TakeFailure(GameServiceAnswer& answer);
    void Send(GameServiceAnswer* answer, Answer to, Owner owner);
    Board& GetBoard(Qe::PureString category);

    bool m_Persistent = false;
};

// Numeric comparison of dotted versions ("6.1" < "7.0" < "10.2"): -1, 0, 1.
int compareSystemVersions(Qe::PureString a, Qe::PureString b);

class GameCenter {
public:
    using FriendsHandler = Qe::Delegate<void(const Qe::DynamicArray<Qe::String>&)>;

    static constexpr const char* MappingPath = "game_cfg.qep|GameService.cfg";

    // Boot (InitPlatform): reads the optional id mapping (MappingPath:
    // "LB_<id> = identifier" and "ACH_<id> = identifier" lines), then asks
    // for the local player: signed in already, OnAuthenticated runs.
    static void Start(Qe::FileSystem& fileSystem, Qe::ConstString mappingPath = MappingPath);
    // The local player signed in: the network's player id and name, the
    // player event, telemetry "SYSID" member 2 := the player id, and the
    // unlocked list read (the achievement handler resets from it).
    static void OnAuthenticated();
    static bool IsAuthenticated() { return LocalPlayer().authenticated; }

    // 900001 "VP_LB_ProScore", 900002 "VP_LB_TeamScore", an id of the
    // mapping its identifier, any other "VP_LB_<id>".
    static Qe::String convertLB(long long id);
    // The identifier of an achievement id: the mapping's, else "VP_ACH_<id>".
    static Qe::String convertAchievement(int id);
    // Reports the achievement complete (100 %); on success it joins the
    // unlocked list, on an error "Error in reporting achievements: " and the
    // description are logged. False on error.
    static bool unlockAchievement(Qe::PureString identifier);
    // Membership of the unlocked list; asks for authentication first when
    // the player should be signed in (internet) and is not.
    static bool isAchievementUnlocked(Qe::PureString identifier);
    // Drops the mapping (tests).
    static void ClearMapping();

    static GameCenterLocalPlayer& LocalPlayer();
    // The platform has its one local player signed in before the game
    // starts ("G:1", its alias the device's): Start finds it authenticated.
    static void SignInDevicePlayer();
    // The alias the lists show for the device's player: the system
    // account's full name, else its login name, else "Player"; at most
    // kMaxAlias bytes.
    static constexpr size_t kMaxAlias = 32;
    static std::string DeviceAlias();
    // That alias of an account of that comment (its first field the full
    // name) and login name, either of them null.
    static std::string AccountAlias(const char* comment, const char* login);
    // The player's alias, zero-terminated UTF-8.
    static const char* GetUserName();
    static Qe::String GetUserIDFromLocalUser();
    // Hands the player's friend ids to `handler` on a later tick of the
    // process manager; `owner` (the handler's object) is kept alive until
    // then.
    static void LoadFriends(FriendsHandler handler,
                            PlatformLib::RCOReference<PlatformLib::ReferenceCountedObject> owner);
};

// The game service's dashboard (global gRankingSystem).
class cAppleRankingSystemHandler {
public:
    // Shows the service's view: authenticated, the view (no view on this
    // platform) and the pop-up event with true; otherwise authentication is
    // asked for and the pop-up event comes with false.
    void OpenDashboard();
    // No effect on this platform.
    void SetDashboardOrientation(int) {}
    int GetOpenCount() const { return m_OpenCount; }

private:
    int m_OpenCount = 0;
};

extern cAppleRankingSystemHandler gRankingSystem;

// Hide requests for the service's banners (global gAVCHandler); nothing is
// drawn on this platform, the count is kept.
class cPinballAVCHandler {
public:
    void Init() { m_HideRequests = 0; }
    void DisableDisplay() { ++m_HideRequests; }
    void EnableDisplay() {
        if (m_HideRequests > 0) --m_HideRequests;
    }
    bool IsDisplayEnabled() const { return m_HideRequests == 0; }
    int GetHideRequests() const { return m_HideRequests; }

private:
    int m_HideRequests = 0;
};

extern cPinballAVCHandler gAVCHandler;
