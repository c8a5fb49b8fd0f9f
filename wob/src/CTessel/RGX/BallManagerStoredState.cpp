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
    if (m_CurrentPlayer < kPlayerSlots) {
        std::vector<u8>& snapshot = m_Snapshots[m_CurrentPlayer];
        snapshot.resize(kSnapshotCapacity);
        DataBufferIOHandler handler(snapshot.data(), kSnapshotCapacity);
        m_Engine->Save(handler, false);
        snapshot.resize(size_t(handler.GetPosition()));
    }
    bool ok = out.WriteU8(m_Players) && out.WriteU8(m_CurrentPlayer);
    for (int i = 0; ok && i < kPlayerSlots; ++i) {
        const std::vector<u8>& snapshot = m_Snapshots[i];
        ok = out.se_write<u64>(m_PlayerScores[i]) && out.se_write<u32>(u32(snapshot.size())) &&
             out.WriteRaw(snapshot.data(), int(snapshot.size()));
    }
    return ok;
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
