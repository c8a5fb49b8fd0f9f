// The players' logic snapshots and the ball manager's block of the stored
// table state: players (u8, from version 2), current player (u8), one
// ignored byte below version 15, then per player slot the score (u64, from
// version 2) and the snapshot (u32 length, the bytes of TSEngine::Save).
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/RGXController/TSController.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/TSTable.h"
#include "table/PlayTable.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr unsigned kFirstPlayersByte = 2;
constexpr unsigned kLastPaddedVersion = 14;
// The bytes of one entry besides its snapshot: score and length.
constexpr int kEntryHead = 12;

// A player count of at most the four slots (0 before a game), and a current
// player with a slot, within the count.
bool playersInRange(s32 players, s32 player) {
    return players >= 0 && players <= BallManager::kPlayerSlots && player >= 0 &&
           player < BallManager::kPlayerSlots && (players == 0 || player < players);
}

// What a player keeps of the ball manager under "HotseatSaveMode".
const char* const kPlayerProperties[] = {"Limit", "Reached", "ExtraPerBall", "BalloutAt",
                                         "ActualyCalculatedBallsLeftOnThePlayfiled", "ScoreDisplaySetup"};
} // namespace

Qe::String BallManager::Who() const {
    if (m_Table) return m_Table->Describe();
    Qe::String name;
    name.format("ball manager %n", GetName().view());
    return name;
}

bool BallManager::IsPropertySerializable(const TSPropertyDesc& desc) {
    if (!m_Table || !m_Table->m_HotseatSaveMode) return true;
    for (const char* name : kPlayerProperties)
        if (desc.name.view() == Qe::PureString(name)) return true;
    return false;
}

u64 BallManager::GetPlayerScore(unsigned player) {
    if (player >= unsigned(m_Players)) return 0;
    if (player == unsigned(m_Player)) return m_ScoreBoard ? u64(m_ScoreBoard->m_Score) : 0;
    return player < unsigned(kPlayerSlots) ? m_PlayerScores[player] : 0;
}

bool BallManager::StoreState(int player, bool hotSeat) {
    if (player < 0 || player >= kPlayerSlots || !m_Snapshots[player]) return false;
    if (!m_Scratch) m_Scratch = new u8[kSnapshotCapacity];
    DataBufferIOHandler cursor(m_Scratch, kSnapshotCapacity);
    if (m_Table && m_Table->m_Controller) m_Table->m_Controller->StopVibration();
    if (m_Table) m_Table->m_HotseatSaveMode = hotSeat;
    GetEngine()->Save(cursor, false);
    if (cursor.HasOverflowed()) {
        // A cut snapshot would load as another state: the slot keeps the
        // one it had.
        log_ts.write(Qe::ERROR, "%n: the logic state does not fit player %n's %n-byte snapshot; not stored",
                     Who(), player + 1, kSnapshotCapacity);
        return false;
    }
    // The filled scratch becomes the slot; the slot's old bytes the scratch.
    std::swap(m_Scratch, m_Snapshots[player]);
    m_SnapshotLengths[player] = u32(cursor.GetPosition());
    m_PlayerScores[player] = m_ScoreBoard ? u64(m_ScoreBoard->m_Score) : 0;
    return true;
}

bool BallManager::RestoreState(int player, bool hotSeat) {
    if (player < 0 || player >= kPlayerSlots || !m_Snapshots[player]) return false;
    if (m_SnapshotLengths[player] == 0) {
        GetEngine()->Reset();
        return true;
    }
    if (m_Table) m_Table->m_HotseatSaveMode = hotSeat;
    DataBufferIOHandler cursor(m_Snapshots[player], int(m_SnapshotLengths[player]));
    if (!GetEngine()->Load(cursor, false, false)) {
        log_ts.write(Qe::ERROR, "%n: player %n's snapshot does not load",
                     Who(), player + 1);
        return false;
    }
    if (m_Table) {
        if (m_Table->m_Controller) m_Table->m_Controller->StopVibration();
        if (PlayTable* play = m_Table->GetPlayTable()) {
            // A resumed hot-seat game shows the restored player's colour.
            play->setCurrentPlayer(player);
            m_Table->SetMultiDotmatrixColor(play->multiPlayerIndex(-1));
        }
    }
    if (m_DMI && m_ScoreDisplaySetup) SetupTXT();
    return true;
}

bool BallManager::GetStoredState(DataBufferIOHandler& out) {
    // What the reader would refuse is not written.
    if (!playersInRange(m_Players, m_Player)) {
        log_ts.write(Qe::ERROR, "%n: players %n, current %n are out of range; the game is not stored", Who(),
                     m_Players, m_Player);
        return false;
    }
    if (!StoreState(m_Player, false)) return false;
    int size = 2;
    for (u32 length : m_SnapshotLengths) size += kEntryHead + int(length);
    if (out.GetRoom() < size) {
        log_ts.write(Qe::ERROR, "%n: the players' block needs %n bytes, %n are left; the game is not stored", Who(),
                     size, out.GetRoom());
        return false;
    }
    out.WriteU8(u8(m_Players));
    out.WriteU8(u8(m_Player));
    for (int i = 0; i < kPlayerSlots; ++i) {
        out.se_write<u64>(m_PlayerScores[i]);
        out.se_write<u32>(m_SnapshotLengths[i]);
        out.WriteRaw(m_Snapshots[i], int(m_SnapshotLengths[i]));
    }
    return !out.HasOverflowed();
}

bool BallManager::otherSnapshotLoads(const u8* data, int length) {
    if (length < TSHash::kSize) return false;
    DataBufferIOHandler cursor(const_cast<u8*>(data), length);
    cursor.Skip(TSHash::kSize);
    const bool hotSeat = m_Table && m_Table->m_HotseatSaveMode;
    if (m_Table) m_Table->m_HotseatSaveMode = true;
    const bool loads = GetEngine()->CheckState(cursor);
    if (m_Table) m_Table->m_HotseatSaveMode = hotSeat;
    return loads;
}

void BallManager::ForgetSnapshots() {
    for (int i = 0; i < kPlayerSlots; ++i) {
        m_SnapshotLengths[i] = 0;
        m_PlayerScores[i] = 0;
    }
}

bool BallManager::SetStoredState(DataBufferIOHandler& in, unsigned version) {
    const s32 players = version >= kFirstPlayersByte ? s32(in.ReadU8()) : m_Players;
    const s32 player = s32(s8(in.ReadU8()));
    if (version <= kLastPaddedVersion) in.ReadU8();
    if (!playersInRange(players, player)) {
        log_ts.write(Qe::ERROR, "%n: stored players %n, current %n are out of range", Who(), players, player);
        return false;
    }
    // Checked in full before anything is taken over.
    const int start = in.GetPosition();
    u64 scores[kPlayerSlots] = {};
    u32 lengths[kPlayerSlots] = {};
    for (int i = 0; i < kPlayerSlots; ++i) {
        if (version >= kFirstPlayersByte) scores[i] = in.se_read<u64>();
        const s32 length = in.se_read<s32>();
        if (length < 0 || length > kSnapshotCapacity || length > in.GetRemaining()) {
            log_ts.write(Qe::ERROR, "%n: player %n's stored snapshot claims %n bytes", Who(), i + 1, length);
            return false;
        }
        lengths[i] = u32(length);
        // The other players' snapshots load at their turns, as hot-seat
        // snapshots: one the engine would refuse refuses the block now, not
        // a turn later (the current one is loaded below).
        if (i != player && length > 0 && !otherSnapshotLoads(in.GetData() + in.GetPosition(), length)) {
            log_ts.write(Qe::ERROR, "%n: player %n's stored snapshot does not load", Who(), i + 1);
            return false;
        }
        in.Skip(length);
    }
    in.SetPosition(start);
    for (int i = 0; i < kPlayerSlots; ++i) {
        if (version >= kFirstPlayersByte) in.se_read<u64>();
        in.se_read<s32>();
        if (!m_Snapshots[i]) m_Snapshots[i] = new u8[kSnapshotCapacity];
        in.ReadRaw(m_Snapshots[i], int(lengths[i]));
        m_SnapshotLengths[i] = lengths[i];
        m_PlayerScores[i] = scores[i];
    }
    m_Players = players;
    m_Player = player;
    // The logic time is the stored state's own field, read before this
    // block: a reset for an empty slot keeps it.
    const f32 time = GetEngine()->GetLogicTime();
    const bool restored = RestoreState(m_Player, false);
    GetEngine()->SetLogicTime(time);
    if (!restored) return false;
    // The complete snapshot carries the manager's own "Players" and "Player"
    // and sets them again: a forged one must not leave a game that cannot
    // change turns or be stored again.
    if (!playersInRange(m_Players, m_Player)) {
        log_ts.write(Qe::ERROR, "%n: the current player's snapshot sets players %n, current %n, out of range", Who(),
                     m_Players, m_Player);
        return false;
    }
    return true;
}
