// The player's profile file: the whole file read (frame, checksum and every
// section), as given and with its checksum made right; a file that reads
// must read again after it is written back.
#include "FuzzTarget.h"

#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "Process/PlatformLib/_linux/Keychain.h"
#include "shell/UserProfile.h"
#include "shell/UserProfileSection.h"

#include "qe/Checksum.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The device key and documents live in a folder of the run's own, never
// the player's.
bool useScratchFolder() {
    char folder[] = "/tmp/qe_fuzz_profile_XXXXXX";
    if (!mkdtemp(folder))
        return false;
    const std::string base(folder);
    setDocumentPathOverride((base + "/docs").c_str());
    PlatformLib::Keychain::SetFileOverride((base + "/keychain").c_str());
    return true;
}

void readAndReadBack(const uint8_t* data, size_t size) {
    UserProfile p;
    if (!p.deserialize(data, static_cast<int>(size)))
        return;
    ProfileWriter out;
    p.serialize(out);
    UserProfile q;
    if (!q.deserialize(out.data(), out.size()))
        QeFuzz::fault("a profile that read does not read back after it is written");
}

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return;
    static const bool ready = useScratchFolder();
    if (!ready)
        return;
    readAndReadBack(data, size);
    // Again with the frame's checksum made right, so that mutated sections
    // get past it.
    if (size < 8)
        return;
    std::vector<u8> sealed(data, data + size);
    const u32 crc = Qe::crc32(sealed.data() + 8, static_cast<int>(size - 8));
    for (int i = 0; i < 4; ++i)
        sealed[4 + static_cast<size_t>(i)] = static_cast<u8>(crc >> (8 * i));
    readAndReadBack(sealed.data(), sealed.size());
}

void seeds(QeFuzz::Seeds& out) {
    if (!useScratchFolder())
        return;
    {
        UserProfile fresh;
        ProfileWriter w;
        fresh.serialize(w);
        out.add("fresh", QeFuzz::Bytes(w.data(), w.data() + w.size()));
    }
    UserProfile p;
    p.setSfxVolume(0.1f);
    p.setTableHudLayout(0x1234);
    p.setPopupScore(5000);
    p.setBallTrailEnabled(false);
    p.setControl_nudge(17);
    p.tableNode(3)->bestScore = 123456789012LL;
    p.tableNode(3)->flags = 1;
    for (int id = 0; id < 4; ++id)
        p.AddLocalHighScore(id, u"AB", 1000 + id);
    sTableNodeAlt* alt = p.tableNodeAlt(127);
    alt->flags = 2;
    alt->baseTableId = 9;
    alt->installedSkinCount = 2;
    alt->settings = PlatformLib::DataBuffer::Copy("opts", 4);
    p.scoreList().AddEntry(900001, 77, PlatformLib::DataBuffer::Copy("xx", 2), 5);
    p.gameServer().SetUserID(0x1122334455667788ull);
    p.checkStartTip(9, 3);
    ProfileWriter w;
    p.serialize(w);
    out.add("settings", QeFuzz::Bytes(w.data(), w.data() + w.size()));
}

} // namespace

QE_FUZZ_TARGET(profile, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
