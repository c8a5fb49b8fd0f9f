#pragma once
// Writes stored table states of any layout version, field by field, so tests
// can feed the reader every version branch (the program itself only writes
// the current one). Numbers are little-endian as the handler writes them;
// the physics part and the players' snapshots are given as bytes.
#include "qe/Types.h"

#include <string>
#include <vector>

struct StoredButton {
    bool visible = false;
    bool enabled = false;
    int position = 0;
    std::string texture;
    std::string disabledTexture;
};

// The ball manager's block: players, current player, four player slots.
struct StoredPlayers {
    u8 players = 1;
    u8 current = 0;
    u64 scores[4] = {};
    std::vector<u8> snapshots[4];
};

struct StoredStateBlob {
    u32 version = 18;
    // Led by the save-game hash of `hashVersion` (the version when 0).
    bool withHash = false;
    u32 hashVersion = 0;
    u8 gfxVersion = 0;
    std::vector<u8> physics;
    // Read for versions 3 and below: 1.0 + (version - 1) / 10 unless set.
    f32 oldFormat = -1.0f;
    f32 logicTime = 0.0f;
    StoredPlayers players;
    s8 multiplayKind = 0;
    u8 forcedPlayerCount = 1;
    // Written from version 17 on; 5 entries before.
    int buttonCount = 7;
    std::vector<StoredButton> buttons = std::vector<StoredButton>(7);
    f32 gameStartTime = 0.0f;

    // The blob of this version: every field the reader of that version reads.
    std::vector<u8> Write() const;
    // The ball manager's block alone, at `version`.
    static std::vector<u8> WritePlayers(const StoredPlayers& players, u32 version);
};
