// The local game service's file (players, leaderboards and unlocked
// achievements), read back at start: what loads must save and load to the
// same data; anything damaged leaves an empty service.
#include "FuzzTarget.h"

#include "Process/PlatformLib/DataBuffer.h"
#include "shell/GameServiceGlue.h"

#include <cstring>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

bool sameBytes(const PlatformLib::DataBuffer& a, const PlatformLib::DataBuffer& b) {
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 || std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetLength())) == 0);
}

void run(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(LocalGameService::MaxFileBytes))
        return;
    LocalGameService service;
    if (!service.Deserialize(reinterpret_cast<const char*>(data), static_cast<int>(size))) {
        if (service.m_Players.count || service.m_Boards.count || service.m_Unlocked.count)
            QeFuzz::fault("a damaged game-service file left data behind");
        return;
    }
    const PlatformLib::RCOReference<PlatformLib::DataBuffer> saved = service.Serialize();
    LocalGameService again;
    if (!again.Deserialize(saved->GetData(), saved->GetLength()))
        QeFuzz::fault("a saved game-service file does not load");
    if (!sameBytes(*saved, *again.Serialize()))
        QeFuzz::fault("a game-service file changes across a save and a load");
}

void seeds(QeFuzz::Seeds& out) {
    LocalGameService service;
    out.add("empty.bin", QeFuzz::Bytes());
    const PlatformLib::RCOReference<PlatformLib::DataBuffer> none = service.Serialize();
    out.add("no_data.bin", QeFuzz::Bytes(none->GetData(), none->GetData() + none->GetLength()));
    service.AddPlayer("G:100", "Me");
    service.AddPlayer("G:2", "Ann \xE2\x80\xA6");
    service.SetScore("VP_LB_ProScore", "G:100", 12);
    service.SetScore("VP_LB_ProScore", "G:2", 40);
    service.SetScore("VP_LB_7001", "G:2", 123456789012LL);
    service.AddUnlocked("G:100", "VP_ACH_1001");
    const PlatformLib::RCOReference<PlatformLib::DataBuffer> full = service.Serialize();
    out.add("players_boards_achievements.bin", QeFuzz::Bytes(full->GetData(), full->GetData() + full->GetLength()));
}

} // namespace

QE_FUZZ_TARGET(game_service_store, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
