/*
 * Turns the fields of a stored table state into bytes, with the version number deciding which
 * fields appear, how they are packed and where they stand. Write builds the whole blob and takes
 * the block in its middle from WritePlayers; both append through Bytes, so the order of the
 * statements is the order of the layout.
 */
#include "rig/StoredStateWriter.h"

#include "CTessel/Common/TSEngine.h"

#include <cstring>

namespace {
struct Bytes {
    std::vector<u8>& out;
    void u8_(u8 v) { out.push_back(v); }
    void u32_(u32 v) {
        for (int i = 0; i < 4; ++i) out.push_back(u8(v >> (8 * i)));
    }
    void u64_(u64 v) {
        for (int i = 0; i < 8; ++i) out.push_back(u8(v >> (8 * i)));
    }
    void f32_(f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        u32_(bits);
    }
    void raw(const std::vector<u8>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
    void text(const std::string& s) {
        // The length goes ahead in a single byte, so a text can have at most 255 characters.
        u8_(u8(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
};
} // namespace

std::vector<u8> StoredStateBlob::WritePlayers(const StoredPlayers& p, u32 version) {
    std::vector<u8> block;
    Bytes b{block};
    if (version >= 2) b.u8_(p.players);
    b.u8_(p.current);
    if (version <= 14) b.u8_(0);
    for (int i = 0; i < 4; ++i) {
        if (version >= 2) b.u64_(p.scores[i]);
        b.u32_(u32(p.snapshots[i].size()));
        b.raw(p.snapshots[i]);
    }
    return block;
}

std::vector<u8> StoredStateBlob::Write() const {
    std::vector<u8> blob;
    Bytes b{blob};
    // The two oldest layouts are told by their hash alone.
    const bool hashOnly = withHash && version <= 3;
    if (withHash) {
        const TSHash hash = TSEngine::GetSaveGameHash(hashVersion ? hashVersion : version);
        blob.insert(blob.end(), hash.GetDigest(), hash.GetDigest() + TSHash::kSize);
    }
    if (!hashOnly) b.u32_(version);
    if (!hashOnly && version >= 9) b.u8_(gfxVersion);
    b.u32_(u32(physics.size()));
    b.raw(physics);
    // A negative oldFormat counts as unset and is derived: version 3 gives 1.0 + 2 / 10 = 1.2.
    if (version <= 3) b.f32_(oldFormat >= 0.0f ? oldFormat : 1.0f + f32(version - 1) / 10.0f);
    if (version >= 5) b.f32_(logicTime);
    b.raw(WritePlayers(players, version));
    // Versions 3 and 4 have the logic time behind the players, later ones ahead of them, and
    // versions 1 and 2 have none.
    if (version == 3 || version == 4) b.f32_(logicTime);
    if (version >= 2) {
        b.u8_(u8(multiplayKind));
        b.u8_(forcedPlayerCount);
    }
    int count = 5;
    if (version >= 17) {
        b.u8_(u8(buttonCount));
        count = buttonCount;
    }
    // Below version 6 the loop writes nothing; from there on, entries missing from the vector are
    // written as default buttons.
    for (int i = 0; i < count && version >= 6; ++i) {
        const StoredButton& button = i < int(buttons.size()) ? buttons[size_t(i)] : StoredButton();
        if (version == 6) {
            b.u8_(u8((button.position & 0x7F) | (button.visible ? 0x80 : 0)));
            continue;
        }
        // Position 3, enabled and visible, gives 0x03 | 0x40 | 0x80 = 0xC3.
        b.u8_(u8((button.position & 0x3F) | (button.enabled ? 0x40 : 0) | (button.visible ? 0x80 : 0)));
        b.text(button.texture);
        b.text(button.disabledTexture);
    }
    if (version >= 18) b.f32_(gameStartTime);
    return blob;
}
