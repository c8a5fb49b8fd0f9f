// The ball manager stand-in's part of the stored table state.
#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/BallManager.h"

namespace {
constexpr unsigned kFirstPlayersByte = 2;
constexpr unsigned kLastPaddedVersion = 14;
} // namespace

u64 BallManager::GetPlayerScore(unsigned player) {
    return player < m_Players && player < unsigned(kPlayerSlots) ? m_PlayerScores[player] : 0;
}

bool BallManager::GetStoredState(DataBufferIOHandler& out) {
    out.WriteU8(m_Players);
    out.WriteU8(m_CurrentPlayer);
    for (int i = 0; i < kPlayerSlots; ++i) {
        out.se_write<u64>(m_PlayerScores[i]);
        if (i != m_CurrentPlayer) {
            out.se_write<u32>(u32(m_Snapshots[i].size()));
            out.WriteRaw(m_Snapshots[i].data(), int(m_Snapshots[i].size()));
            continue;
        }
        // The current player's snapshot is taken now, in place behind its
        // length, and kept as that player's.
        const int lengthAt = out.GetPosition();
        if (!out.se_write<u32>(0)) return false;
        const int room = out.GetRoom() < kSnapshotCapacity ? out.GetRoom() : kSnapshotCapacity;
        u8* at = out.GetData() + out.GetPosition();
        DataBufferIOHandler snapshot(at, room);
        m_Engine->Save(snapshot, false);
        if (snapshot.HasOverflowed()) return false;
        const int length = snapshot.GetPosition();
        m_Snapshots[i].assign(at, at + length);
        out.SetPosition(lengthAt);
        out.se_write<u32>(u32(length));
        out.Skip(length);
    }
    return !out.HasOverflowed();
}

bool BallManager::SetStoredState(DataBufferIOHandler& in, unsigned version) {
    const u8 players = version >= kFirstPlayersByte ? in.ReadU8() : 1;
    const u8 current = in.ReadU8();
    if (version <= kLastPaddedVersion) in.ReadU8();
    if (players > kPlayerSlots || current >= kPlayerSlots) return false;
    u64 scores[kPlayerSlots];
    std::vector<u8> snapshots[kPlayerSlots];
    for (int i = 0; i < kPlayerSlots; ++i) {
        scores[i] = in.se_read<u64>();
        const u32 length = in.se_read<u32>();
        if (length > u32(in.GetRemaining())) return false;
        snapshots[i].resize(length);
        in.ReadRaw(snapshots[i].data(), int(length));
    }
    m_Players = players;
    m_CurrentPlayer = current;
    for (int i = 0; i < kPlayerSlots; ++i) {
        m_PlayerScores[i] = scores[i];
        m_Snapshots[i].swap(snapshots[i]);
    }
    std::vector<u8>& snapshot = m_Snapshots[m_CurrentPlayer];
    if (snapshot.empty()) return true;
    DataBufferIOHandler handler(snapshot.data(), int(snapshot.size()));
    return m_Engine->Load(handler, false, false);
}
