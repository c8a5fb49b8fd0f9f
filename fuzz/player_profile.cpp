// The per-player profile file ("profile_<player>.dat"), read from disk: the
// bytes through cUserProfileHandler's load, as given and with the checksum
// made right so mutated sections get past it. A file that loads must save
// and load again to the same sections.
#include "FuzzTarget.h"

#include "Process/PlatformLib/_linux/Device.h"
#include "Process/PlatformLib/_linux/Keychain.h"
#include "qe/Checksum.h"
#include "shell/UserProfileProcesses.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

bool useScratchFolder() {
    char folder[] = "/tmp/qe_fuzz_player_profile_XXXXXX";
    if (!mkdtemp(folder)) return false;
    const std::string base(folder);
    setDocumentPathOverride((base + "/docs").c_str());
    PlatformLib::Keychain::SetFileOverride((base + "/keychain").c_str());
    return true;
}

// A handler of the run's own, let go again (the game's is a singleton).
struct FuzzHandler {
    PlatformLib::RCOReference<cUserProfileHandler> h{new cUserProfileHandler()};
    ~FuzzHandler() {
        h->Unregister();
        h->Shutdown_AtExit();
    }
};

void loadAndLoadBack(const uint8_t* data, size_t size) {
    FuzzHandler first;
    if (!first.h->ReadFile(data, static_cast<int>(size))) return;
    ProfileWriter out;
    first.h->BuildFile(out);
    FuzzHandler second;
    if (!second.h->ReadFile(out.data(), out.size()))
        QeFuzz::fault("a per-player profile that loaded does not load after it is saved");
    ProfileWriter again;
    second.h->BuildFile(again);
    if (again.size() != out.size() || std::memcmp(again.data(), out.data(), static_cast<size_t>(out.size())) != 0)
        QeFuzz::fault("a per-player profile saved and loaded again holds other sections");
}

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return;
    static const bool ready = useScratchFolder();
    if (!ready) return;
    loadAndLoadBack(data, size);
    if (size < 8) return;
    std::vector<u8> sealed(data, data + size);
    u32 length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<u32>(sealed[static_cast<size_t>(i)]) << (8 * i);
    if (length > size - 8) length = static_cast<u32>(size - 8);
    const u32 crc = Qe::crc32(sealed.data() + 8, static_cast<int>(length));
    for (int i = 0; i < 4; ++i) {
        sealed[static_cast<size_t>(i)] = static_cast<u8>(length >> (8 * i));
        sealed[4 + static_cast<size_t>(i)] = static_cast<u8>(crc >> (8 * i));
    }
    loadAndLoadBack(sealed.data(), sealed.size());
}

void seeds(QeFuzz::Seeds& out) {
    if (!useScratchFolder()) return;
    out.add("empty_area", QeFuzz::Bytes{0, 0, 0, 0, 0, 0, 0, 0});
    {
        FuzzHandler fresh;
        ProfileWriter w;
        fresh.h->BuildFile(w);
        out.add("fresh", QeFuzz::Bytes(w.data(), w.data() + w.size()));
    }
    FuzzHandler set;
    set.h->sfx().music = 0.25f;
    set.h->tableHud().layout = 0x7E1F;
    set.h->arcadeFX().popupScore = 5000;
    set.h->arcadeFX().ballTrail = false;
    set.h->control().nudgeType = 17;
    set.h->tables().nodes[3].bestScore = 123456789012LL;
    set.h->tables().nodes[3].AddLocalHighScore(u"AB", 1000);
    ProfileWriter w;
    set.h->BuildFile(w);
    out.add("settings", QeFuzz::Bytes(w.data(), w.data() + w.size()));
}

} // namespace

QE_FUZZ_TARGET(player_profile, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
