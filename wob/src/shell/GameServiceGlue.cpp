/*
 * Provides sign-in, friends, achievements and leaderboards on the local machine. GameCenter holds
 * the one local player and passes its identity to the network layer and the shell hooks, while
 * LocalGameService keeps players, boards and unlocks in memory and in a file. The service works
 * out a request at once, but a process carries the answer to the asker on a later tick. Load must
 * run before Save has any effect, and before OnAuthenticated if unlocks from earlier runs are to
 * reach the player.
 */
#include "shell/GameServiceGlue.h"

#include "qe/Config.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/Ucs2.h"
#include "shell/Net.h"
#include "shell/ShellHooks.h"

#include <algorithm>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

cAppleRankingSystemHandler gRankingSystem;
cPinballAVCHandler gAVCHandler;

// A negative limit is a time: -180 puts 180 on the clock, while zero or more means no clock.
// During a running game only the limit changes here, and the time left stays as it is.
void cHotSeatMetaGame::SetLimit(s64 limit) {
    m_Limit = limit;
    if (!m_Running) m_TimeLeft = limit < 0 ? static_cast<float>(-limit) : 0.0f;
}

void cHotSeatMetaGame::OnGameStart() {
    m_TimeLeft = m_Limit < 0 ? static_cast<float>(-m_Limit) : 0.0f;
    m_Running = true;
}

void cHotSeatMetaGame::Update(float dt) {
    if (!m_Running || m_Limit >= 0 || dt <= 0.0f) return;
    m_TimeLeft -= dt;
    // Stops at zero: 0.01 left and a dt of 0.016 give 0, not -0.006.
    if (m_TimeLeft < 0.0f) m_TimeLeft = 0.0f;
}

namespace {

// One friends request: answers on its first tick and ends.
class FriendsRequest : public PlatformLib::Process {
public:
    FriendsRequest(GameCenter::FriendsHandler handler, PlatformLib::RCOReference<PlatformLib::ReferenceCountedObject> owner)
        : Process("GameCenterFriendsRequest", true), m_Handler(handler), m_Owner(owner) {}
    bool OnWork(double) override {
        // The list is read on the tick and not when the request was made, so friends added in
        // between are included.
        const Qe::DynamicArray<Qe::String> friends(GameCenter::LocalPlayer().friends);
        if (m_Handler.getObject()) m_Handler(friends);
        m_Owner.Clear();
        return true;
    }

private:
    GameCenter::FriendsHandler m_Handler;
    PlatformLib::RCOReference<PlatformLib::ReferenceCountedObject> m_Owner;
};

} // namespace

GameCenterLocalPlayer& GameCenter::LocalPlayer() {
    static GameCenterLocalPlayer player;
    return player;
}

const char* GameCenter::GetUserName() {
    // Static, so the text outlives the call; the next call rewrites it, and a caller that needs it
    // longer must copy it. The zero added below makes data() usable as a C string.
    static Qe::String name;
    name = LocalPlayer().alias;
    name += '\0';
    return Qe::PureString(name).data();
}

Qe::String GameCenter::GetUserIDFromLocalUser() { return LocalPlayer().playerID; }

// Fills in the player only. The network layer and the hooks hear of it through OnAuthenticated,
// which Start calls for a player already signed in.
void GameCenter::SignInDevicePlayer() {
    GameCenterLocalPlayer& player = LocalPlayer();
    player.authenticated = true;
    player.playerID = Qe::String("G:1");
    player.alias = Qe::String(DeviceAlias().c_str());
}

std::string GameCenter::DeviceAlias() {
    // getpwuid gives null when the user has no account entry; the alias then becomes "Player".
    const passwd* account = getpwuid(getuid());
    return account ? AccountAlias(account->pw_gecos, account->pw_name) : AccountAlias(nullptr, nullptr);
}

std::string GameCenter::AccountAlias(const char* comment, const char* login) {
    // The account's full name (the first field of its comment), else its
    // login name: what the player knows the machine by.
    std::string name = comment ? comment : "";
    // Without a comma find gives npos and the whole comment is kept. "Player One,Room 5" becomes
    // "Player One".
    name = name.substr(0, name.find(','));
    if (name.empty() && login) name = login;
    // Cut on a character's first byte, never inside one.
    size_t end = std::min(name.size(), kMaxAlias);
    // name[end] is the first byte to be cut. In UTF-8 a byte of the form 10xxxxxx continues a
    // character, so end moves back to that character's first byte and the character is dropped
    // whole.
    if (end < name.size())
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
    return name.empty() ? "Player" : name;
}

void GameCenter::LoadFriends(FriendsHandler handler,
                             PlatformLib::RCOReference<PlatformLib::ReferenceCountedObject> owner) {
    PlatformLib::RCOReference<FriendsRequest> request(new FriendsRequest(handler, owner));
}

namespace {

Qe::Log log_service(Qe::log, "gameservice", Qe::INFO);

struct Mapping {
    Qe::DynamicArray<Qe::String> keys;
    Qe::DynamicArray<Qe::String> values;

    // The first of two equal keys wins. An absent key gives an empty text, so a key mapped to an
    // empty text also falls back to the default identifier.
    Qe::PureString find(Qe::PureString key) const {
        for (int i = 0; i < keys.count; ++i)
            if (keys[i] == key) return values[i];
        return Qe::PureString();
    }
};

Mapping& mapping() {
    static Mapping m;
    return m;
}

bool contains(const Qe::DynamicArray<Qe::String>& list, Qe::PureString item) {
    for (int i = 0; i < list.count; ++i)
        if (list[i] == item) return true;
    return false;
}

} // namespace

void GameCenter::ClearMapping() {
    mapping().keys.destroy();
    mapping().values.destroy();
}

void GameCenter::Start(Qe::FileSystem& fileSystem, Qe::ConstString mappingPath) {
    // Cleared first so that a second start does not add to the old mapping. A missing file is
    // accepted silently and an unreadable one is logged; either way the default identifiers apply.
    ClearMapping();
    if (fileSystem.exists(mappingPath)) {
        Qe::TextFileMessages messages(mappingPath);
        Qe::Config config;
        if (config.eloadFromFile(mappingPath, messages, &fileSystem)) {
            for (int i = 0; i < config.nodes.count; ++i) {
                const Qe::ConfigNode& node = config.nodes[i];
                if (!node.value.isText()) continue;
                mapping().keys.add(Qe::String(node.name));
                mapping().values.add(Qe::String(node.value.getString()));
            }
        } else {
            log_service.write(Qe::WARNING, "%n unreadable, the default identifiers are used: %n", mappingPath,
                              messages.text);
        }
    }
    if (LocalPlayer().authenticated) OnAuthenticated();
}

void GameCenter::OnAuthenticated() {
    GameCenterLocalPlayer& player = LocalPlayer();
    player.authenticated = true;
    // The service's record of the player: known to look-ups, and the
    // achievements unlocked in earlier runs.
    LocalGameService& service = LocalGameService::Get();
    if (!player.playerID.isEmpty()) {
        service.AddPlayer(player.playerID, player.alias);
        // Only adds to the player's list, so unlocks made before sign-in stay, and a repeated call
        // adds nothing twice.
        for (int i = 0; i < service.m_Unlocked.count; ++i)
            if (service.m_Unlocked[i].playerID == player.playerID &&
                !contains(player.unlocked, service.m_Unlocked[i].identifier))
                player.unlocked.add(service.m_Unlocked[i].identifier);
    }
    // The ID and the name are set before the events go out, so a listener that asks net already
    // finds the new player. The telemetry call below reads the ID back as well.
    net.SetUserOnlineID(Net::MakeOnlineID(player.playerID));
    Qe::Ucs2 name;
    // An alias that cannot be converted becomes an empty name, not a partly converted one.
    if (!name.set(player.alias.data(), player.alias.length())) name.clear();
    net.SetUserOnlineName(name);
    net.userEvent(Net::UserLoggedIn);
    net.userNameEvent(net.GetUserOnlineName());
    shellHooks.setTelemetrySysId(2, net.GetUserOnlineIDString());
    shellHooks.onAchievementsLoaded();
}

// Two fixed boards bypass the mapping. Any other id is looked up by key: 12 asks for "LB_12" and,
// when that is absent or empty, becomes "VP_LB_12".
Qe::String GameCenter::convertLB(long long id) {
    if (id == 900001) return Qe::String("VP_LB_ProScore");
    if (id == 900002) return Qe::String("VP_LB_TeamScore");
    // A long long prints as at most 20 characters, so the longest text, "VP_LB_" with its end
    // zero, takes 27 of the 32 bytes.
    char key[32];
    std::snprintf(key, sizeof key, "LB_%lld", id);
    const Qe::PureString mapped = mapping().find(key);
    if (!mapped.isEmpty()) return Qe::String(mapped);
    char text[32];
    std::snprintf(text, sizeof text, "VP_LB_%lld", id);
    return Qe::String(text);
}

// Works as convertLB does, without fixed ids: 7 asks for "ACH_7" and falls back to "VP_ACH_7".
Qe::String GameCenter::convertAchievement(int id) {
    char key[32];
    std::snprintf(key, sizeof key, "ACH_%d", id);
    const Qe::PureString mapped = mapping().find(key);
    if (!mapped.isEmpty()) return Qe::String(mapped);
    char text[32];
    std::snprintf(text, sizeof text, "VP_ACH_%d", id);
    return Qe::String(text);
}

bool GameCenter::unlockAchievement(Qe::PureString identifier) {
    GameCenterLocalPlayer& player = LocalPlayer();
    // A set reportError refuses the unlock before either list is touched.
    if (!player.reportError.isEmpty()) {
        log_service.write(Qe::WARNING, "Error in reporting achievements: %n", player.reportError);
        return false;
    }
    if (!contains(player.unlocked, identifier)) player.unlocked.add(Qe::String(identifier));
    // The service keeps its own list. Without a player ID the unlock stays in the player's list
    // and is not saved; an unlock the service already has does not write the file again.
    if (!player.playerID.isEmpty() && !LocalGameService::Get().IsUnlocked(player.playerID, identifier)) {
        LocalGameService::Get().AddUnlocked(player.playerID, identifier);
        LocalGameService::Get().Save();
    }
    return true;
}

bool GameCenter::isAchievementUnlocked(Qe::PureString identifier) {
    // The sign-in request does not delay the answer, which comes from the list as it stands. It
    // can change from false to true once OnAuthenticated has merged the saved unlocks.
    if (net.IsInternet() && !LocalPlayer().authenticated) shellHooks.requestAuthentication();
    return contains(LocalPlayer().unlocked, identifier);
}

void cAppleRankingSystemHandler::OpenDashboard() {
    // Counts attempts, including those that end in a sign-in request.
    ++m_OpenCount;
    if (!GameCenter::IsAuthenticated()) {
        shellHooks.requestAuthentication();
        shellHooks.onGameCenterPopUp(false);
        return;
    }
    shellHooks.onGameCenterPopUp(true);
}

// ---- the local game service -----------------------------------------------------

#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/_linux/Device.h"

namespace {

// One answer of the local service, delivered on a later tick. The owner (the
// asking request) is held until then, so the answer never reaches a freed
// request; a held answer waits while the service holds answers.
class LocalServiceAnswer : public PlatformLib::Process {
public:
    LocalServiceAnswer(GameServiceAnswer* answer, LocalGameService::Answer to, LocalGameService::Owner owner)
        : Process("LocalGameServiceAnswer", true), m_Answer(answer), m_To(to), m_Owner(owner) {}
    // The answer belongs to this process and goes with it, delivered or not. The receiver gets a
    // reference only and must copy what it wants to keep.
    ~LocalServiceAnswer() override { delete m_Answer; }
    bool OnWork(double) override {
        if (LocalGameService::Get().holdAnswers) return false;
        if (m_To.getObject()) m_To(*m_Answer);
        // Dropped only after the handler has returned, since this may be the last reference
        // keeping the receiver alive.
        m_Owner.Clear();
        return true;
    }

private:
    GameServiceAnswer* m_Answer;
    LocalGameService::Answer m_To;
    LocalGameService::Owner m_Owner;
};

bool serviceIsFriendOrSelf(Qe::PureString playerID) {
    const GameCenterLocalPlayer& local = GameCenter::LocalPlayer();
    if (playerID == local.playerID) return true;
    return contains(local.friends, playerID);
}

// A dotted version's next number (a missing or non-digit part is 0).
long serviceVersionPart(Qe::PureString text, int& at) {
    long v = 0;
    while (at < text.length() && text[at] >= '0' && text[at] <= '9') {
        // Further digits are skipped once v reaches 100000000, so v never exceeds 999999999 and
        // fits a 32-bit long.
        if (v < 100000000) v = v * 10 + (text[at] - '0');
        ++at;
    }
    while (at < text.length() && text[at] != '.') ++at;
    if (at < text.length()) ++at;
    return v;
}

} // namespace

// Compares number by number, not as text: "10.2" is below "10.10" because 2 < 10, and "10" equals
// "10.0" because a missing part reads as 0. Each unfinished text moves past a dot or to its end in
// every turn, so the loop ends.
int compareSystemVersions(Qe::PureString a, Qe::PureString b) {
    int i = 0, j = 0;
    while (i < a.length() || j < b.length()) {
        const long x = serviceVersionPart(a, i);
        const long y = serviceVersionPart(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

LocalGameService& LocalGameService::Get() {
    static LocalGameService service;
    return service;
}

bool LocalGameService::IsBelowSystemVersion(Qe::PureString version) const {
    return compareSystemVersions(systemVersion, version) < 0;
}

// Counts the request, then fails it if failures are still due: with failNext at 2, the next two
// requests carry failDescription and the third is served. Callers fill in the answer only when
// this returns false.
bool LocalGameService::TakeFailure(GameServiceAnswer& answer) {
    ++requestCount;
    if (failNext <= 0) return false;
    --failNext;
    answer.error = failDescription;
    return true;
}

void LocalGameService::Send(GameServiceAnswer* answer, Answer to, Owner owner) {
    PlatformLib::RCOReference<LocalServiceAnswer> process(new LocalServiceAnswer(answer, to, owner));
}

void LocalGameService::LoadScores(Qe::PureString category, int playerScope, int, int location, int length,
                                  Answer to, Owner owner) {
    // Noted before TakeFailure, so a request that fails is recorded too.
    lastCategory = Qe::String(category);
    lastScope = playerScope;
    lastLocation = location;
    lastLength = length;
    GameServiceAnswer* answer = new GameServiceAnswer;
    if (!TakeFailure(*answer)) {
        if (const Board* board = FindBoard(category)) {
            // Ranked by score, the earlier report first among equals.
            Qe::DynamicArray<GameServiceScore> ranked;
            for (int i = 0; i < board->entries.count; ++i) {
                const GameServiceScore& e = board->entries[i];
                // Filtered before ranking, so in the friends scope the ranks count friends and the
                // player only.
                if (playerScope == PlayerScopeFriends && !serviceIsFriendOrSelf(e.playerID)) continue;
                int at = ranked.count;
                while (at > 0 && ranked[at - 1].value < e.value) --at;
                ranked.addAt(at, e);
            }
            for (int i = 0; i < ranked.count; ++i) {
                const int rank = i + 1;
                // Location is a rank counted from 1: location 11 with length 10 keeps ranks 11 to
                // 20.
                if (rank < location || rank >= location + length) continue;
                GameServiceScore s = ranked[i];
                s.rank = rank;
                answer->scores.add(s);
            }
            // An unknown board or a window past the last rank gives no list and no error.
            answer->hasList = answer->scores.count > 0;
        }
    }
    Send(answer, to, owner);
}

void LocalGameService::LoadPlayers(const Qe::DynamicArray<Qe::String>& identifiers, Answer to, Owner owner) {
    GameServiceAnswer* answer = new GameServiceAnswer;
    if (!TakeFailure(*answer)) {
        // Unknown identifiers are left out, so the answer can be shorter than the request and its
        // indices need not match.
        for (int i = 0; i < identifiers.count; ++i)
            if (const GameServicePlayer* p = FindPlayer(identifiers[i])) answer->players.add(*p);
        // Drops players from the end to shorten the answer: with five found and shortPlayers at 2,
        // three remain.
        for (int i = 0; i < shortPlayers && answer->players.count > 0; ++i)
            answer->players.removeAt(answer->players.count - 1);
        // Set even when nobody was found, unlike in LoadScores.
        answer->hasList = true;
    }
    Send(answer, to, owner);
}

void LocalGameService::ReportScore(const GameServiceScore& score, Answer to, Owner owner) {
    Qe::DynamicArray<GameServiceScore> one;
    one.add(score);
    ReportScores(one, to, owner);
    // Must follow the call, because ReportScores sets the flag to true.
    lastReportWasList = false;
}

void LocalGameService::ReportScores(const Qe::DynamicArray<GameServiceScore>& scores, Answer to, Owner owner) {
    ++reportCount;
    lastReportWasList = true;
    lastReportSize = scores.count;
    GameServiceAnswer* answer = new GameServiceAnswer;
    const GameCenterLocalPlayer& local = GameCenter::LocalPlayer();
    if (!TakeFailure(*answer)) {
        // A failure due from TakeFailure comes first, then the player's reportError, then the
        // missing sign-in. In all three cases no score is stored and the answer carries the
        // reason.
        if (!local.reportError.isEmpty()) {
            answer->error = local.reportError;
        } else if (!local.authenticated || local.playerID.isEmpty()) {
            answer->error = Qe::String("The local player has not been authenticated");
        } else {
            // Registers the player along with the scores, so that LoadPlayers can resolve the ID
            // found on the boards.
            AddPlayer(local.playerID, local.alias);
            // Every score goes to the local player, whatever player ID it carries.
            for (int i = 0; i < scores.count; ++i) SetScore(scores[i].category, local.playerID, scores[i].value);
            answer->hasList = true;
            Save();
        }
    }
    Send(answer, to, owner);
}

// Keeps one record per ID: a known player only gets the new alias.
void LocalGameService::AddPlayer(Qe::PureString playerID, Qe::PureString alias) {
    for (int i = 0; i < m_Players.count; ++i)
        if (m_Players[i].playerID == playerID) {
            m_Players[i].alias = Qe::String(alias);
            return;
        }
    GameServicePlayer p;
    p.playerID = Qe::String(playerID);
    p.alias = Qe::String(alias);
    m_Players.add(p);
}

// The pointer leads into m_Players, so use it before players are added or cleared.
const GameServicePlayer* LocalGameService::FindPlayer(Qe::PureString playerID) const {
    for (int i = 0; i < m_Players.count; ++i)
        if (m_Players[i].playerID == playerID) return &m_Players[i];
    return nullptr;
}

// Adds the board when it is missing, as a report needs. Look-ups use FindBoard, so asking for an
// unknown category leaves no empty board behind to be saved.
LocalGameService::Board& LocalGameService::GetBoard(Qe::PureString category) {
    for (int i = 0; i < m_Boards.count; ++i)
        if (m_Boards[i].category == category) return m_Boards[i];
    Board& b = m_Boards.add();
    b.category = Qe::String(category);
    return b;
}

const LocalGameService::Board* LocalGameService::FindBoard(Qe::PureString category) const {
    for (int i = 0; i < m_Boards.count; ++i)
        if (m_Boards[i].category == category) return &m_Boards[i];
    return nullptr;
}

void LocalGameService::SetScore(Qe::PureString category, Qe::PureString playerID, long long value) {
    Board& board = GetBoard(category);
    for (int i = 0; i < board.entries.count; ++i)
        if (board.entries[i].playerID == playerID) {
            // Only a better score replaces the old one: 300 after 500 changes nothing. The entry
            // keeps its place in the array, and that place decides ties in LoadScores.
            if (value > board.entries[i].value) board.entries[i].value = value;
            return;
        }
    GameServiceScore s;
    s.playerID = Qe::String(playerID);
    s.value = value;
    board.entries.add(s);
}

void LocalGameService::AddUnlocked(Qe::PureString playerID, Qe::PureString identifier) {
    // Keeps each pair of player and achievement unique in the list and so in the file.
    if (IsUnlocked(playerID, identifier)) return;
    Unlocked u;
    u.playerID = Qe::String(playerID);
    u.identifier = Qe::String(identifier);
    m_Unlocked.add(u);
}

bool LocalGameService::IsUnlocked(Qe::PureString playerID, Qe::PureString identifier) const {
    for (int i = 0; i < m_Unlocked.count; ++i)
        if (m_Unlocked[i].playerID == playerID && m_Unlocked[i].identifier == identifier) return true;
    return false;
}

// Empties the data and resets the switches and counters, but not failDescription or m_Persistent.
// The file is not touched, though once Load has run the next Save writes the emptied lists over
// it.
void LocalGameService::Clear() {
    m_Players.destroy();
    m_Boards.destroy();
    m_Unlocked.destroy();
    systemVersion = Qe::String("10.2");
    failNext = 0;
    holdAnswers = false;
    shortPlayers = 0;
    requestCount = 0;
    lastScope = -1;
    lastLocation = lastLength = 0;
    lastCategory = Qe::String();
    reportCount = lastReportSize = 0;
    lastReportWasList = false;
}

// File: magic, version, then the players (id, alias), the boards (category,
// entries of id and score) and the unlocked achievements (player, id). Texts
// carry a 2-byte length; counts are 32-bit.
PlatformLib::RCOReference<PlatformLib::DataBuffer> LocalGameService::Serialize() const {
    PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer(new PlatformLib::DataBuffer(0, false));
    // Each write moves pos on, so the order of the calls is the file's layout. Deserialize must
    // read in the same order, and a change to one needs the same change in the other.
    int pos = 0;
    buffer->WriteUInt32(pos, FileMagic);
    buffer->WriteUInt32(pos, FileVersion);
    buffer->WriteInt32(pos, m_Players.count);
    for (int i = 0; i < m_Players.count; ++i) {
        buffer->WriteQeString2L(pos, m_Players[i].playerID);
        buffer->WriteQeString2L(pos, m_Players[i].alias);
    }
    buffer->WriteInt32(pos, m_Boards.count);
    for (int i = 0; i < m_Boards.count; ++i) {
        buffer->WriteQeString2L(pos, m_Boards[i].category);
        buffer->WriteInt32(pos, m_Boards[i].entries.count);
        for (int k = 0; k < m_Boards[i].entries.count; ++k) {
            buffer->WriteQeString2L(pos, m_Boards[i].entries[k].playerID);
            buffer->WriteInt64(pos, m_Boards[i].entries[k].value);
        }
    }
    buffer->WriteInt32(pos, m_Unlocked.count);
    for (int i = 0; i < m_Unlocked.count; ++i) {
        buffer->WriteQeString2L(pos, m_Unlocked[i].playerID);
        buffer->WriteQeString2L(pos, m_Unlocked[i].identifier);
    }
    return buffer;
}

namespace {

// A reader that fails on any byte missing.
struct ServiceFileReader {
    const PlatformLib::DataBuffer& buffer;
    int pos = 0;
    // Once false it stays false: later reads give 0 or an empty text without moving pos, and the
    // loading loops stop on it. One check at the end therefore covers all the reads.
    bool ok = true;

    bool has(int n) {
        if (ok && buffer.GetLength() - pos < n) ok = false;
        return ok;
    }
    u32 u32v() { return has(4) ? buffer.ReadUInt32(pos) : 0; }
    s64 s64v() { return has(8) ? buffer.ReadInt64(pos) : 0; }
    // A count that the remaining bytes can hold at `minBytes` each.
    int count(int minBytes) {
        const u32 n = u32v();
        // Stops a damaged count before anything is added for it: with 100 bytes left and 4 bytes
        // each, 25 passes and 26 fails. The product is formed in 64 bits so that it cannot
        // overflow.
        if (ok && (n > 0x7FFFFFFFu || static_cast<s64>(n) * minBytes > buffer.GetLength() - pos)) ok = false;
        return ok ? static_cast<int>(n) : 0;
    }
    Qe::String text() {
        if (!has(2)) return Qe::String();
        // Looks at the length without moving pos, because ReadQeString2L reads it again. The high
        // byte comes first, so 0x01 0x05 means 261; the casts to u8 keep bytes from 0x80 up from
        // turning negative.
        int at = pos;
        const int n = static_cast<int>((static_cast<u8>(buffer.GetData()[at]) << 8) | static_cast<u8>(buffer.GetData()[at + 1]));
        if (!has(2 + n)) return Qe::String();
        const Qe::PureString s = buffer.ReadQeString2L(pos);
        return Qe::String(s);
    }
};

} // namespace

bool LocalGameService::Deserialize(const char* bytes, int n) {
    // Emptied before any check, so every failure leaves an empty service. Load relies on this when
    // it passes null.
    m_Players.destroy();
    m_Boards.destroy();
    m_Unlocked.destroy();
    if (!bytes || n <= 0) return false;
    PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer =
        PlatformLib::DataBuffer::Copy(bytes, n);
    ServiceFileReader r{*buffer};
    if (r.u32v() != FileMagic || r.u32v() != FileVersion) r.ok = false;
    // Records are gathered in a separate service and taken over only when the whole file has
    // proved sound, so damaged data is never half loaded.
    LocalGameService loaded;
    // The smallest player is two empty texts of 2 bytes each, hence 4; the unlocks below have the
    // same shape.
    const int players = r.count(4);
    for (int i = 0; r.ok && i < players; ++i) {
        GameServicePlayer p;
        p.playerID = r.text();
        p.alias = r.text();
        loaded.m_Players.add(p);
    }
    // The smallest board is an empty category (2) and an entry count (4).
    const int boards = r.count(6);
    for (int i = 0; r.ok && i < boards; ++i) {
        Board& b = loaded.m_Boards.add();
        b.category = r.text();
        // The smallest entry is an empty player ID (2) and a 64-bit score (8).
        const int entries = r.count(10);
        for (int k = 0; r.ok && k < entries; ++k) {
            GameServiceScore s;
            s.playerID = r.text();
            s.value = r.s64v();
            b.entries.add(s);
        }
    }
    const int unlocked = r.count(4);
    for (int i = 0; r.ok && i < unlocked; ++i) {
        Unlocked u;
        u.playerID = r.text();
        u.identifier = r.text();
        loaded.m_Unlocked.add(u);
    }
    // Bytes left over after the last record count as damage too.
    if (!r.ok || r.pos != buffer->GetLength()) {
        log_service.write(Qe::WARNING, "game service data is damaged; the service starts empty");
        return false;
    }
    m_Players = loaded.m_Players;
    m_Boards = loaded.m_Boards;
    m_Unlocked = loaded.m_Unlocked;
    return true;
}

Qe::String LocalGameService::GetFilePath() const {
    Qe::String path = getDocumentPath();
    // Joined without a separator, so the document path has to end with one.
    path += FileName;
    return path;
}

bool LocalGameService::Load() {
    // Set before the read and kept when it fails, so a first run without a file can still save.
    m_Persistent = true;
    const Qe::String path = GetFilePath();
    PlatformLib::RCOReference<PlatformLib::DataBuffer> data =
        PlatformLib::LoadFileJob::LoadData(path, PlatformLib::FileSecurity_Checksum, false, MaxFileBytes);
    if (data.IsNull()) {
        Deserialize(nullptr, 0);
        return false;
    }
    return Deserialize(data->GetData(), data->GetLength());
}

void LocalGameService::Save() {
    if (!m_Persistent) return;
    PlatformLib::RCOReference<PlatformLib::SaveFileJob> job(
        new PlatformLib::SaveFileJob(GetFilePath(), Serialize(), PlatformLib::FileSecurity_Checksum));
    job->StartQueued();
}
