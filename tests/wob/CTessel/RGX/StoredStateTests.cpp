// The stored table state on the table rig: the layout written, the round
// trip into a fresh table, the refusals of outside blobs, and every older
// layout the reader takes (written by the fixture writer).
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/CallJournal.h"
#include "CTessel/RGX/Mechanics.h"
#include "CTessel/RGX/TSTable.h"
#include "LogCapture.h"
#include "physics/StateIO.h"
#include "rig/RecordingButtons.h"
#include "rig/StoredStateWriter.h"
#include "rig/TableCalls.h"
#include "rig/TableRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

using Bytes = std::vector<u8>;
using Lines = std::vector<std::string>;
constexpr f32 kFrame = 1.0f / 60;

// An arcade-effect object that keeps every flag set it is handed.
class ArcadeFXProbe : public ArcadeFX {
public:
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<ArcadeFXProbe>(*ArcadeFX::GetDescStatic(), "TestArcadeFXProbe");
    }
    static void Describe(TSTargetDesc&) {}
    void SetArcadeFXs(unsigned flags) override { calls.push_back(flags); }
    static std::vector<unsigned> calls;
};
std::vector<unsigned> ArcadeFXProbe::calls;
const bool arcadeProbeRegistered = TSTypeInitializer::Get().Add(&ArcadeFXProbe::GetDescStatic);

const std::string kDescription = TableRig::Minimal() + "fx = TestArcadeFXProbe()\n";

std::unique_ptr<TableRig> makeTable(int mode, u32 gfxVersion = 0) {
    TableRig::Options options;
    options.mode = mode;
    auto rig = std::make_unique<TableRig>(kDescription, options);
    const_cast<TableInfo*>(rig->Table().GetTableInfo())->gfxVersion = gfxVersion;
    rig->Start();
    return rig;
}

Bytes store(TSTable& table, bool withHash, int capacity = TSTable::kStoredStateCapacity) {
    Bytes bytes(static_cast<size_t>(capacity));
    DataBufferIOHandler out(bytes.data(), capacity);
    if (!table.GetStoredState(out, withHash)) return {};
    bytes.resize(size_t(out.GetPosition()));
    return bytes;
}

// Read from a copy of exactly the blob's size, so a read past its end is seen.
bool restore(TSTable& table, const Bytes& blob, bool withHash) {
    std::unique_ptr<u8[]> exact(new u8[std::max<size_t>(blob.size(), 1)]);
    std::copy(blob.begin(), blob.end(), exact.get());
    DataBufferIOHandler in(exact.get(), int(blob.size()));
    return table.SetStoredState(in, withHash);
}

Bytes physicsOf(TSTable& table) {
    Bytes bytes(static_cast<size_t>(Table::kStateBudget));
    Physics::StateWriter out(bytes.data(), bytes.size());
    EXPECT_TRUE(table.GetPlayTable()->saveState(out));
    bytes.resize(out.size());
    return bytes;
}

std::string text(const TSStr& s) { return std::string(s.GetData(), s.GetLength()); }

// The seven entries as "visible enabled position texture disabled".
Lines buttonsOf(TSTable& table) {
    Lines out;
    for (int i = 0; i < OSB_Count; ++i) {
        const OSBState& s = table.GetOSBState(i);
        out.push_back(std::to_string(s.visible) + " " + std::to_string(s.enabled) + " " + std::to_string(s.position) +
                      " " + text(s.texture) + " " + text(s.disabledTexture));
    }
    return out;
}

// A little-endian cursor over a written blob.
struct Reader {
    const Bytes& b;
    size_t at = 0;
    u32 u8_() { return b.at(at++); }
    u32 u32_() {
        u32 v = 0;
        for (int i = 0; i < 4; ++i) v |= u32(b.at(at++)) << (8 * i);
        return v;
    }
    u64 u64_() {
        const u64 low = u32_();
        return low | (u64(u32_()) << 32);
    }
    f32 f32_() {
        const u32 bits = u32_();
        f32 v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    std::string str() {
        const u32 n = u8_();
        std::string s(b.begin() + long(at), b.begin() + long(at + n));
        at += n;
        return s;
    }
};

TEST(StoredTableState, TheCurrentLayoutInOrder) {
    auto rig = makeTable(3, 0x107);
    TSTable& table = rig->Table();
    rig->Frame(kFrame);
    rig->Frame(kFrame);
    table.SetOSBState(OSBComponent(3), true, false, 2, TSStr("tex"), TSStr("off"));
    table.m_GameStartTime = 0.25f;
    const Bytes blob = store(table, false);
    ASSERT_FALSE(blob.empty());
    Reader r{blob};
    EXPECT_EQ(r.u32_(), 18u);
    EXPECT_EQ(r.u8_(), 7u);
    const u32 physics = r.u32_();
    EXPECT_EQ(Bytes(blob.begin() + long(r.at), blob.begin() + long(r.at + physics)), physicsOf(table));
    r.at += physics;
    EXPECT_EQ(r.f32_(), table.GetLogicTime());
    // The ball manager's block: players (none before a game), current
    // player, four slots.
    EXPECT_EQ(r.u8_(), 0u);
    EXPECT_EQ(r.u8_(), 0u);
    for (int i = 0; i < 4; ++i) {
        r.u64_();
        const u32 snapshot = r.u32_();
        EXPECT_EQ(snapshot > 0, i == 0) << i;
        r.at += snapshot;
    }
    EXPECT_EQ(s8(r.u8_()), 0);
    EXPECT_EQ(r.u8_(), 3u);
    ASSERT_EQ(r.u8_(), 7u);
    for (int i = 0; i < 7; ++i) {
        const u32 packed = r.u8_();
        const std::string texture = r.str();
        const std::string disabled = r.str();
        if (i == 3) {
            EXPECT_EQ(packed, 130u);
            EXPECT_EQ(texture, "tex");
            EXPECT_EQ(disabled, "off");
        }
    }
    EXPECT_EQ(r.f32_(), 0.25f);
    EXPECT_EQ(r.at, blob.size());
    // With the hash: the save-game hash of 18, then the same blob.
    const Bytes hashed = store(table, true);
    const TSHash hash = TSEngine::GetSaveGameHash(18);
    ASSERT_EQ(hashed.size(), blob.size() + 32);
    EXPECT_TRUE(std::equal(hash.GetDigest(), hash.GetDigest() + 32, hashed.begin()));
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), hashed.begin() + 32));
}

TEST(StoredTableState, AFieldThatDoesNotFitFailsTheWholeBlob) {
    auto rig = makeTable(0);
    for (int capacity : {0, 40, int(store(rig->Table(), false).size()) - 1}) {
        EXPECT_TRUE(store(rig->Table(), false, capacity).empty()) << capacity;
        char data[64];
        int length = 7;
        EXPECT_FALSE(rig->Table().GetStoredState(data, std::min(capacity, 64), length));
        EXPECT_EQ(length, 0);
    }
}

TEST(StoredTableState, AFreshTableResumesTheStoredGame) {
    struct Case {
        int mode;
        int kind;
        int forced;
        int gameType;
    };
    for (const Case& c : {Case{3, 0, 3, 3}, Case{-1, -1, 0, -1}, Case{0, 0, 1, 0}, Case{1, 1, 1, 1}}) {
        auto from = makeTable(c.mode);
        from->Frame(kFrame);
        from->Table().SetOSBState(OSBComponent(3), true, false, 2, TSStr("tex"), TSStr("off"));
        from->Table().SetOSBState(OSBComponent(6), true, true, 4, TSStr(""), TSStr("d6"));
        from->Table().m_GameStartTime = 0.5f;
        const f32 time = from->Table().GetLogicTime();
        const Bytes blob = store(from->Table(), c.mode == 3);

        auto to = makeTable(0);
        to->Play().fxFlags = 5;
        to->Frame(kFrame);
        RecordingButtons host;
        ArcadeFXProbe::calls.clear();
        CallJournal::Clear();
        ASSERT_TRUE(restore(to->Table(), blob, c.mode == 3)) << c.mode;
        TSTable& table = to->Table();
        EXPECT_EQ(table.m_MultiplayKind, c.kind);
        EXPECT_EQ(table.m_ForcedPlayerCount, c.forced);
        EXPECT_EQ(to->Play().gameType(), c.gameType) << c.mode;
        EXPECT_EQ(table.GetLogicTime(), time);
        EXPECT_EQ(table.m_GameStartTime, 0.5f);
        EXPECT_TRUE(table.m_Started);
        EXPECT_EQ(host.Take(), (Lines{"0(0, 0, 0, , )", "1(0, 0, 0, , )", "2(0, 0, 0, , )", "3(1, 0, 2, tex, off)",
                                      "4(0, 0, 0, , )", "5(0, 0, 0, , )", "6(1, 1, 4, , d6)"}));
        // The flags applied last, once more.
        EXPECT_EQ(ArcadeFXProbe::calls, std::vector<unsigned>{5});
        // Started: the next frame does not start the ball manager again.
        to->Frame(kFrame);
        EXPECT_EQ(std::count(CallJournal::Calls().begin(), CallJournal::Calls().end(),
                             "BallManager::Start"),
                  0);
    }
}

// A state taken during a game resumes a game in progress, so leaving or
// restarting it asks first; one taken after the game ended resumes none,
// whatever the table held before.
TEST(StoredTableState, AResumedGameIsInProgressAndOneThatEndedIsNot) {
    auto from = makeTable(0);
    from->Frame(kFrame);
    BallManager* manager = from->Table().m_BallManager;
    ASSERT_TRUE(CallInt(manager, "startGame", 1));
    const Bytes playing = store(from->Table(), false);
    // The rig's table takes the game's end without a game-over flag, so the
    // state is taken before a step would start the table again.
    ASSERT_TRUE(Call(manager, "gameOverPrepared"));
    ASSERT_FALSE(manager->m_Run);
    const Bytes ended = store(from->Table(), false);

    auto to = makeTable(0);
    to->Frame(kFrame);
    ASSERT_FALSE(to->Play().m_GameInProgress);
    ASSERT_TRUE(restore(to->Table(), playing, false));
    EXPECT_TRUE(to->Table().m_BallManager->m_Run);
    EXPECT_TRUE(to->Play().m_GameInProgress);
    ASSERT_TRUE(restore(to->Table(), ended, false));
    EXPECT_FALSE(to->Table().m_BallManager->m_Run);
    EXPECT_FALSE(to->Play().m_GameInProgress);
}

TEST(StoredTableState, TheFlowsFormsCarryNoHash) {
    auto from = makeTable(2);
    std::vector<char> buffer(TSTable::kStoredStateCapacity);
    int length = 0;
    LogicTable& logic = from->Table();
    ASSERT_TRUE(logic.GetStoredState(buffer.data(), int(buffer.size()), length));
    auto to = makeTable(0);
    LogicTable& resumed = to->Table();
    EXPECT_TRUE(resumed.SetStoredState(buffer.data(), length));
    EXPECT_EQ(to->Table().m_ForcedPlayerCount, 2);
    EXPECT_FALSE(resumed.SetStoredState(buffer.data(), 0));
}

// ---- refusals ---------------------------------------------------------------------------------

// A blob of the current layout for the rig's table, changed by a case.
StoredStateBlob currentBlob(TSTable& table) {
    StoredStateBlob blob;
    blob.physics = physicsOf(table);
    blob.logicTime = 3.0f;
    blob.players.snapshots[0] = {};
    blob.buttons[2] = {true, true, 1, "launch", ""};
    return blob;
}

// Player counts and current players the four slots cannot take (count,
// current): past the slots, and a current player past the count.
const std::pair<s32, s32> kPlayersOutOfRange[] = {{170, 0}, {-1, 0}, {0, 1 << 28}, {1, -1}, {2, 3}};

// A complete logic snapshot of a table whose ball manager holds `players`
// and `current`, which it saves with the rest of its state.
Bytes snapshotWithPlayers(s32 players, s32 current) {
    auto rig = makeTable(0);
    BallManager& manager = *rig->Table().m_BallManager;
    manager.m_Players = players;
    manager.m_Player = current;
    Bytes bytes(BallManager::kSnapshotCapacity);
    DataBufferIOHandler out(bytes.data(), int(bytes.size()));
    manager.GetEngine()->Save(out, false);
    bytes.resize(size_t(out.GetPosition()));
    return bytes;
}

TEST(StoredTableState, OutsideBlobsAreRefusedAndLeaveTheTableReset) {
    struct Case {
        const char* what;
        bool withHash;
        std::function<void(StoredStateBlob&)> change;
        // Applied to the written bytes.
        std::function<void(Bytes&)> cut = nullptr;
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const Case cases[] = {
        {"a newer version", false, [](StoredStateBlob& b) { b.version = 19; }},
        {"a hash of no layout", true, [](StoredStateBlob& b) { b.hashVersion = 0xDEAD; }},
        {"other table graphics", false, [](StoredStateBlob& b) { b.gfxVersion = 1; }},
        {"a physics part past the end", false, [](StoredStateBlob&) {},
         [](Bytes& bytes) {
             const u32 left = u32(bytes.size() - 9) + 1;
             std::memcpy(&bytes[5], &left, 4);
         }},
        {"a physics part past the budget", false,
         [](StoredStateBlob& b) { b.physics.resize(Table::kStateBudget + 1); }},
        {"a physics part of another table", false, [](StoredStateBlob& b) { b.physics = {1, 2, 3, 4}; }},
        {"a current player beyond the slots", false, [](StoredStateBlob& b) { b.players.current = 4; }},
        {"more players than slots", false, [](StoredStateBlob& b) { b.players.players = 5; }},
        {"an unknown multiplay kind", false, [](StoredStateBlob& b) { b.multiplayKind = 2; }},
        {"too many forced players", false, [](StoredStateBlob& b) { b.forcedPlayerCount = 5; }},
        {"eight buttons", false,
         [](StoredStateBlob& b) {
             b.buttonCount = 8;
             b.buttons.resize(8);
         }},
        {"a logic time that is no number", false, [nan](StoredStateBlob& b) { b.logicTime = nan; }},
        {"a start time that is no number", false, [nan](StoredStateBlob& b) { b.gameStartTime = nan; }},
        {"an old version float that is no number", true,
         [nan](StoredStateBlob& b) {
             b.version = 3;
             b.oldFormat = nan;
         }},
        {"an old version float past the newest", false,
         [](StoredStateBlob& b) {
             b.version = 3;
             b.oldFormat = 2.8f;
         }},
        {"an old blob ending before its version float", true,
         [](StoredStateBlob& b) { b.version = 3; },
         [](Bytes& bytes) { bytes.resize(32 + 4 + 4); }},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The current player's complete snapshot sets the players again: one out
    // of range would leave a game that cannot change turns or be stored.
    for (const auto& [players, current] : kPlayersOutOfRange) {
        const Bytes snapshot = snapshotWithPlayers(players, current);
        all.push_back({"a snapshot setting the players out of range", false,
                       [snapshot](StoredStateBlob& b) { b.players.snapshots[0] = snapshot; }});
    }
    for (const Case& c : all) {
        QeTest::LogCapture log(Qe::WARNING);
        auto rig = makeTable(0);
        StoredStateBlob spec = currentBlob(rig->Table());
        spec.players.scores[2] = 4321;
        c.change(spec);
        Bytes bytes = spec.Write();
        if (c.cut) c.cut(bytes);
        rig->Frame(kFrame);
        ASSERT_GT(rig->Table().GetLogicTime(), 0.0f);
        const BallManager& manager = *rig->Table().m_BallManager;
        const s32 players = manager.m_Players, current = manager.m_Player;
        EXPECT_FALSE(restore(rig->Table(), bytes, c.withHash)) << c.what;
        EXPECT_EQ(rig->Table().GetLogicTime(), 0.0f) << c.what;
        // No value of the refused blob stays behind, a snapshot's player
        // count (which no reset touches) among them.
        EXPECT_EQ(manager.m_Players, players) << c.what;
        EXPECT_EQ(manager.m_Player, current) << c.what;
        for (u32 length : manager.m_SnapshotLengths) EXPECT_EQ(length, 0u) << c.what;
        EXPECT_EQ(rig->Table().m_BallManager->GetPlayerScore(2), 0u) << c.what;
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                [](const std::string& line) { return line.find("stored state refused") != line.npos; }),
                  1)
            << c.what;
    }
}

// A table with a mechanism and a ranking: a float, a list and a value
// behind the list in the current player's snapshot, and a second player's.
std::unique_ptr<TableRig> makeMechanismTable() {
    TableRig::Options twoPlayers;
    twoPlayers.mode = 2;
    auto rig = std::make_unique<TableRig>(
        kDescription + "m = MechanicsBaseX4()\nm.Animation = \"arm\"\nrank = Ranking()\n", twoPlayers);
    rig->Start();
    return rig;
}

// Every place of `pattern` in `bytes`.
std::vector<size_t> placesOf(const Bytes& bytes, const Bytes& pattern) {
    std::vector<size_t> at;
    for (size_t i = 0; i + pattern.size() <= bytes.size(); ++i)
        if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + long(i))) at.push_back(i);
    return at;
}

Bytes f32Bytes(f32 v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// A snapshot's values are checked before anything is taken: a float that
// is no number (or an infinite mechanism speed, which the mechanism's
// setter and the animation player's saved part refuse), or a list whose
// count its bytes cannot hold, refuses the whole blob with one report and
// leaves the table as it was; a sound blob loads whole and stores again.
TEST(StoredTableState, ASnapshotValueNoPropertyTakesRefusesTheWholeBlob) {
    Bytes blob;
    {
        auto rig = makeMechanismTable();
        TSTable& table = rig->Table();
        // The second player's hot-seat snapshot holds the speed 2.5, the
        // current player's 3.5.
        rig->Get<MechanicsBase>("m")->m_Speed = 2.5f;
        const s64 two = 2;
        TSTarget* manager = table.m_BallManager;
        TSConnector(manager, int(manager->FindSlot(TSStr("startGame"))))._Call(nullptr, &two);
        rig->Get<MechanicsBase>("m")->m_Speed = 3.5f;
        rig->Get<MechanicsBase>("m")->m_OrigSpeed = 4.25f;
        Ranking* rank = rig->Get<Ranking>("rank");
        rank->m_Players.add(7);
        rank->m_Players.add(8);
        rank->m_PlaceCounter = 77;
        blob = store(table, false);
        ASSERT_FALSE(blob.empty());
    }
    {
        // The unchanged blob loads whole, and what the table stores next
        // loads into a fresh table.
        auto fresh = makeMechanismTable();
        ASSERT_TRUE(restore(fresh->Table(), blob, false));
        EXPECT_EQ(fresh->Get<MechanicsBase>("m")->m_Speed, 3.5f);
        EXPECT_EQ(fresh->Get<Ranking>("rank")->m_PlaceCounter, 77);
        fresh->Frame(kFrame);
        const Bytes again = store(fresh->Table(), false);
        auto third = makeMechanismTable();
        EXPECT_TRUE(restore(third->Table(), again, false));
    }
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    // The list {7, 8}: its count and two 64-bit entries.
    Bytes list = {2, 0, 7, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* what;
        Bytes find;
        Bytes put;
    } cases[] = {
        {"the current player's mechanism speed no number", f32Bytes(3.5f), f32Bytes(nan)},
        {"the current player's mechanism speed infinite", f32Bytes(3.5f), f32Bytes(inf)},
        {"the current player's mechanism starting speed infinite", f32Bytes(4.25f), f32Bytes(-inf)},
        {"the second player's mechanism speed no number", f32Bytes(2.5f), f32Bytes(nan)},
        {"a list count past its bytes", list, {0xFF, 0x7F}},
        {"a list count negative", list, {0xFE, 0xFF}},
        {"a list count one short", list, {1, 0}},
    };
    for (const auto& c : cases) {
        Bytes forged = blob;
        const std::vector<size_t> at = placesOf(forged, c.find);
        ASSERT_EQ(at.size(), 1u) << c.what;
        std::copy(c.put.begin(), c.put.end(), forged.begin() + long(at[0]));
        QeTest::LogCapture log(Qe::WARNING);
        auto fresh = makeMechanismTable();
        EXPECT_FALSE(restore(fresh->Table(), forged, false)) << c.what;
        EXPECT_EQ(fresh->Get<MechanicsBase>("m")->m_Speed, 1.0f) << c.what;
        EXPECT_EQ(fresh->Get<Ranking>("rank")->m_PlaceCounter, 0) << c.what;
        EXPECT_EQ(fresh->Get<Ranking>("rank")->m_Players.count, 0) << c.what;
        EXPECT_EQ(fresh->Table().m_BallManager->m_Players, 0) << c.what;
        EXPECT_EQ(fresh->Table().m_BallManager->m_SnapshotLengths[1], 0u) << c.what;
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                [](const std::string& line) { return line.find("stored state refused") != line.npos; }),
                  1)
            << c.what;
    }
}

// The writer refuses what the reader would: a game whose players are out
// of range is not stored, so no stored game is one a fresh table refuses.
TEST(StoredTableState, PlayersOutOfRangeAreNotStored) {
    for (const auto& [players, current] : kPlayersOutOfRange) {
        QeTest::LogCapture log;
        auto rig = makeTable(0);
        rig->Table().m_BallManager->m_Players = players;
        rig->Table().m_BallManager->m_Player = current;
        EXPECT_TRUE(store(rig->Table(), false).empty()) << players << " " << current;
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                [](const std::string& line) { return line.find("out of range") != line.npos; }),
                  1)
            << players << " " << current;
    }
}

TEST(StoredTableState, ASnapshotLongerThanTheBlobIsRefused) {
    auto rig = makeTable(0);
    StoredStateBlob spec = currentBlob(rig->Table());
    spec.players.snapshots[3] = Bytes(40, 0);
    Bytes bytes = spec.Write();
    // Cut inside the fourth snapshot.
    const size_t tail = 1 + 1 + 1 + 7 * 3 + 4 + 40;
    bytes.resize(bytes.size() - tail + 20);
    EXPECT_FALSE(restore(rig->Table(), bytes, false));
}

TEST(StoredTableState, MissingTailFieldsReadAsZero) {
    auto rig = makeTable(3);
    StoredStateBlob spec = currentBlob(rig->Table());
    spec.multiplayKind = 1;
    const Bytes whole = spec.Write();
    const size_t players = StoredStateBlob::WritePlayers(spec.players, 18).size();
    const size_t afterPlayers = 4 + 1 + 4 + spec.physics.size() + 4 + players;
    // Cut right after the ball manager's block.
    const Bytes cut(whole.begin(), whole.begin() + long(afterPlayers));
    ASSERT_TRUE(restore(rig->Table(), cut, false));
    EXPECT_EQ(rig->Table().m_MultiplayKind, 0);
    EXPECT_EQ(rig->Table().m_ForcedPlayerCount, 0);
    EXPECT_EQ(rig->Table().m_GameStartTime, 0.0f);
    EXPECT_EQ(buttonsOf(rig->Table()), Lines(7, "0 0 0  "));
    // A count of 0: every button hidden and disabled.
    spec.buttonCount = 0;
    ASSERT_TRUE(restore(rig->Table(), spec.Write(), false));
    EXPECT_EQ(buttonsOf(rig->Table()), Lines(7, "0 0 0  "));
}

TEST(StoredTableState, TheGraphicsVersionsLowestByteMustMatch) {
    auto rig = makeTable(0, 0x203);
    StoredStateBlob spec = currentBlob(rig->Table());
    spec.gfxVersion = 3;
    EXPECT_TRUE(restore(rig->Table(), spec.Write(), false));
    spec.gfxVersion = 2;
    EXPECT_FALSE(restore(rig->Table(), spec.Write(), false));
}

// ---- older layouts ----------------------------------------------------------------------------

TEST(StoredTableState, EveryOlderLayoutReadsItsOwnFields) {
    struct Case {
        u32 version;
        bool withHash;
        u32 hashVersion;
        f32 oldFormat;
        f32 time;       // the logic time expected
        int kind;       // expected
        int forced;     // expected
        Lines buttons;  // expected
        f32 startTime;  // expected
    };
    const std::string hidden = "0 0 0  ";
    const std::string hiddenEnabled = "0 1 0  ";
    // Written: button 0 visible, enabled, position 3, "a", "b"; button 1
    // visible, disabled, position 65 (kept by the one-byte form only); the
    // rest hidden.
    const Lines packed = {"1 1 3 a b", "1 0 1  ", hidden, hidden, hidden};
    const Lines oneByte = {"1 1 3  ", "1 1 65  ", hiddenEnabled, hiddenEnabled, hiddenEnabled};
    const Lines none(5, hiddenEnabled);
    auto with = [&](Lines first, int n) {
        Lines all = first;
        all.resize(size_t(n), hidden);
        all.resize(7, hidden);
        return all;
    };
    const Case cases[] = {
        {18, false, 0, -1, 2.5f, 1, 1, with(packed, 7), 0.75f},
        {17, false, 0, -1, 2.5f, 1, 1, with(packed, 7), 0.0f},
        {16, false, 0, -1, 2.5f, 1, 1, with(packed, 5), 0.0f},
        {9, true, 0, -1, 2.5f, 1, 1, with(packed, 5), 0.0f},
        {8, false, 0, -1, 2.5f, 1, 1, with(packed, 5), 0.0f},
        {7, false, 0, -1, 2.5f, 1, 1, with(packed, 5), 0.0f},
        {6, false, 0, -1, 2.5f, 1, 1, with(oneByte, 5), 0.0f},
        {5, false, 0, -1, 2.5f, 1, 1, with(none, 5), 0.0f},
        {4, true, 0, -1, 2.5f, 1, 1, with(none, 5), 0.0f},
        {3, true, 0, -1, 2.5f, 1, 1, with(none, 5), 0.0f},
        {3, false, 0, -1, 2.5f, 1, 1, with(none, 5), 0.0f},
        // Found by the hash of 3; the float 1.1 makes it version 2: no time.
        {2, true, 3, 1.1f, 0.0f, 1, 1, with(none, 5), 0.0f},
        {2, true, 2, -1, 0.0f, 1, 1, with(none, 5), 0.0f},
        // Version 1: no multiplay fields, the table keeps its own.
        {1, true, 3, 1.0f, 0.0f, 0, 1, with(none, 5), 0.0f},
    };
    for (const Case& c : cases) {
        auto rig = makeTable(0);
        StoredStateBlob spec;
        spec.version = c.version;
        spec.withHash = c.withHash;
        spec.hashVersion = c.hashVersion;
        spec.oldFormat = c.oldFormat;
        spec.physics = physicsOf(rig->Table());
        spec.logicTime = 2.5f;
        spec.multiplayKind = 1;
        spec.forcedPlayerCount = 1;
        spec.buttons[0] = {true, true, 3, "a", "b"};
        spec.buttons[1] = {true, false, 65, "", ""};
        spec.gameStartTime = 0.75f;
        rig->Frame(kFrame);
        ASSERT_TRUE(restore(rig->Table(), spec.Write(), c.withHash)) << "version " << c.version;
        TSTable& table = rig->Table();
        EXPECT_EQ(table.GetLogicTime(), c.time) << "version " << c.version;
        EXPECT_EQ(table.m_MultiplayKind, c.kind) << "version " << c.version;
        EXPECT_EQ(table.m_ForcedPlayerCount, c.forced) << "version " << c.version;
        EXPECT_EQ(buttonsOf(table), c.buttons) << "version " << c.version;
        EXPECT_EQ(table.m_GameStartTime, c.startTime) << "version " << c.version;
        EXPECT_EQ(table.GetSaveVersion(), c.version) << "version " << c.version;
    }
}

TEST(StoredTableState, OldBallManagerBlocksCarryTheirOwnBytes) {
    // Below version 2 no players byte; up to 14 one more byte.
    StoredPlayers players;
    players.players = 2;
    players.current = 0;
    players.scores[1] = 77;
    for (u32 version : {1u, 2u, 14u, 15u}) {
        auto rig = makeTable(0);
        // The current player's slot holds the logic state of a two-player
        // game (an empty one would reset the table, stored scores and all).
        rig->Table().m_BallManager->m_Players = 2;
        std::vector<u8> state(1 << 16);
        DataBufferIOHandler out(state.data(), int(state.size()));
        rig->Table().TSEngine::Save(out, false);
        state.resize(size_t(out.GetPosition()));
        players.snapshots[0] = state;
        StoredStateBlob spec;
        spec.version = version;
        spec.physics = physicsOf(rig->Table());
        spec.players = players;
        ASSERT_TRUE(restore(rig->Table(), spec.Write(), false)) << version;
        BallManager& bm = *rig->Table().m_BallManager;
        EXPECT_EQ(bm.m_Players, 2) << version;
        EXPECT_EQ(bm.m_Player, 0) << version;
        EXPECT_EQ(bm.GetPlayerScore(1), version >= 2 ? 77u : 0u) << version;
    }
}

} }  // namespace QE_TEST_FILE_SCOPE
