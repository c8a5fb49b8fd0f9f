// The stored table state: the blob that suspends a running game and resumes
// it later (the table flow's save and load jobs, and the debug snapshot).
//
// Every blob is outside data: the debug snapshot lies in a folder the user
// can edit, and the flow's blob outlives the program's version. The reader
// is bounded everywhere (a missing byte reads as 0) and refuses, with one
// report, a blob whose physics part or player snapshots claim more bytes
// than are there, whose button count exceeds the seven button types, or
// whose numbers cannot be a table's (an unknown multiplayer kind, a time
// that is not finite). A refused blob leaves the table reset; the caller
// starts it afresh.
#include "CTessel/Common/TSCommonObjects2/DelayedCalls.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/MessageBase.h"
#include "CTessel/RGX/TSTable.h"
#include "physics/StateIO.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"
#include "tablelist/TableInfo.h"

#include <cmath>
#include <vector>

namespace {
// The oldest two layouts carry no version field: only their hash tells them.
constexpr unsigned kHashOnlyVersions[] = {3, 2};
constexpr unsigned kFirstGfxVersion = 9;
constexpr unsigned kFirstCountedButtons = 17;
constexpr int kOldButtonCount = 5;
constexpr u8 kVisibleBit = 0x80;
constexpr u8 kEnabledBit = 0x40;

} // namespace

bool TSTable::GetStoredState(DataBufferIOHandler& out, bool withHash) {
    if (!m_PhysicsTable || !m_BallManager) return false;
    DumpState();
    m_SaveVersion = kSaveVersion;
    // The handler drops what does not fit and remembers it: one check at the end.
    if (withHash) GetSaveGameHash(kSaveVersion).Write(out);
    out.se_write<u32>(kSaveVersion);
    out.WriteU8(u8(m_TableInfo ? m_TableInfo->gfxVersion : 0));

    // The physics table writes its part in place, behind its length.
    const int lengthAt = out.GetPosition();
    out.se_write<u32>(0);
    const int room = out.GetRoom() < int(Table::kStateBudget) ? out.GetRoom() : int(Table::kStateBudget);
    Physics::StateWriter physics(out.GetData() + out.GetPosition(), size_t(room));
    const bool physicsFits = !out.HasOverflowed() && m_PhysicsTable->saveState(physics) && physics.ok();
    if (physicsFits) {
        out.SetPosition(lengthAt);
        out.se_write<u32>(u32(physics.size()));
        out.Skip(int(physics.size()));
    }
    out.WriteF32(GetLogicTime());

    const bool playersFit = m_BallManager->GetStoredState(out);

    out.WriteU8(u8(s8(m_MultiplayKind)));
    out.WriteU8(u8(m_ForcedPlayerCount));
    out.WriteU8(u8(kOSBCount));
    for (const OSBState& b : m_OSBStates) {
        // Positions are 0 to 4; the packing keeps six bits of them.
        out.WriteU8(u8((b.position & 0x3F) | (b.enabled ? kEnabledBit : 0) | (b.visible ? kVisibleBit : 0)));
        out.Write_str(b.texture.view());
        out.Write_str(b.disabledTexture.view());
    }
    out.WriteF32(m_GameStartTime);
    const bool ok = physicsFits && playersFit && !out.HasOverflowed();
    if (!ok) Report(Qe::WARNING, Qe::PureString("stored state: the blob did not fit its buffer; none kept"));
    return ok;
}

bool TSTable::refuseStoredState(const char* why) {
    Qe::String text;
    text.format("%n: stored state refused: %n", Describe(), Qe::PureString(why));
    Report(Qe::WARNING, text);
    return false;
}

bool TSTable::SetStoredState(DataBufferIOHandler& in, bool withHash) {
    if (!m_PhysicsTable || !m_BallManager) return refuseStoredState("the table is not loaded");
    Qe::DynamicArray<u8> resetLogic;
    resetLogic.resize_tight(BallManager::kSnapshotCapacity);
    DataBufferIOHandler asReset(resetLogic.items, resetLogic.count);
    const u32 ownVersion = m_SaveVersion;
    if (readStoredState(in, withHash, asReset)) return true;
    // A blob refused half way may have restored the logic time, the
    // players' snapshots, the physics part or the current player's logic:
    // the logic goes back to what the reset left (a reset does not reach
    // every saved value, the ball manager's player count among them), and
    // the table is reset again, as the caller expects a refused blob to
    // leave it.
    if (asReset.GetPosition() > 0 && !asReset.HasOverflowed()) {
        m_HotseatSaveMode = false;
        m_SaveVersion = ownVersion;
        DataBufferIOHandler back(resetLogic.items, asReset.GetPosition());
        TSEngine::Load(back, false, false);
    }
    m_BallManager->ForgetSnapshots();
    Reset();
    DelayedCallBase::ResetDelayedCalls(this);
    return false;
}

bool TSTable::readStoredState(DataBufferIOHandler& in, bool withHash, DataBufferIOHandler& asReset) {
    TSHash stored;
    if (withHash) stored.Read(in);
    Reset();
    DelayedCallBase::ResetDelayedCalls(this);
    m_HotseatSaveMode = false;
    TSEngine::Save(asReset, false);
    // The table's own music, unless a juke box of the loaded state plays.
    m_PhysicsTable->changeMusic(-1);

    u32 version = in.se_read<u32>();
    m_SaveVersion = version;
    bool hashOnly = false;
    if (withHash && !(stored == GetSaveGameHash(version))) {
        // One of the two oldest layouts: the four bytes were not a version.
        in.Skip(-4);
        hashOnly = true;
        version = 0;
        for (unsigned old : kHashOnlyVersions) {
            if (stored == GetSaveGameHash(old)) {
                version = old;
                break;
            }
        }
        if (version == 0) return refuseStoredState("its hash matches no layout of this table");
        m_SaveVersion = version;
    }
    // Refused before anything is read into the table.
    if (version > kSaveVersion) return refuseStoredState("a version newer than this program's");

    const u32 gfx = !hashOnly && version >= kFirstGfxVersion ? in.ReadU8() : 0;
    if (gfx != u32(u8(m_TableInfo ? m_TableInfo->gfxVersion : 0)))
        return refuseStoredState("written for other table graphics");

    const u32 physicsLength = in.se_read<u32>();
    if (physicsLength > u32(in.GetRemaining()) || physicsLength > Table::kStateBudget)
        return refuseStoredState("its physics part is longer than the blob");
    Physics::StateReader physics(in.GetData() + in.GetPosition(), physicsLength);
    const bool physicsLoaded = m_PhysicsTable->loadState(physics, int(version));
    in.Skip(int(physicsLength));
    if (!physicsLoaded) return refuseStoredState("its physics part does not fit this table");

    if (version <= 3) {
        // The old layouts name their logic version as a float after the
        // physics part: 1.0 is version 1, 1.1 version 2.
        if (in.GetRemaining() < 4) return refuseStoredState("it ends before its logic version");
        const f32 x = in.ReadF32();
        const f32 steps = (x - 1.0f) * 10.0f + 0.5f;
        if (!std::isfinite(steps) || steps < 0.0f || steps > 100.0f)
            return refuseStoredState("an unknown old logic version");
        version = u32(s32(steps)) + 1;
        if (version > kSaveVersion) return refuseStoredState("an unknown old logic version");
        m_SaveVersion = version;
        TSTypeInitializer::SetOldIndices(version);
    }

    auto readTime = [&in](f32& into) {
        const f32 t = in.ReadF32();
        if (!std::isfinite(t)) return false;
        into = t;
        return true;
    };
    f32 logicTime = GetLogicTime();
    if (version >= 5 && !readTime(logicTime)) return refuseStoredState("its logic time is not a number");
    SetLogicTime(logicTime);

    if (!m_BallManager->SetStoredState(in, version)) return refuseStoredState("its player snapshots are broken");

    if ((version == 3 || version == 4)) {
        if (!readTime(logicTime)) return refuseStoredState("its logic time is not a number");
        SetLogicTime(logicTime);
    }

    if (version >= 2) {
        const int kind = s8(in.ReadU8());
        const int forced = in.ReadU8();
        if (kind < -1 || kind > 1 || forced > 4) return refuseStoredState("an unknown multiplayer mode");
        m_MultiplayKind = kind;
        m_ForcedPlayerCount = forced;
    }

    int count = kOldButtonCount;
    if (version >= kFirstCountedButtons) {
        count = in.ReadU8();
        if (count > kOSBCount) return refuseStoredState("more on-screen buttons than there are");
    }
    for (int i = 0; i < count && version >= 6; ++i) {
        const u8 packed = in.ReadU8();
        const bool visible = (packed & kVisibleBit) != 0;
        if (version == 6) {
            SetOSBState(OSBComponent(i), visible, true, OSBPosition(packed & 0x7F), TSStr(), TSStr());
            continue;
        }
        TSStr texture;
        TSStr disabled;
        texture.Set(in.Read_str());
        disabled.Set(in.Read_str());
        SetOSBState(OSBComponent(i), visible, (packed & kEnabledBit) != 0, OSBPosition(packed & 0x3F), texture,
                    disabled);
    }
    if (version < 6)
        for (int i = 0; i < count; ++i) SetOSBState(OSBComponent(i), false, true, 0, TSStr(), TSStr());
    for (int i = count; i < kOSBCount; ++i) SetOSBState(OSBComponent(i), false, false, 0, TSStr(), TSStr());

    if (version >= 18 && !readTime(m_GameStartTime)) return refuseStoredState("its game start time is not a number");

    m_Started = true;
    // A game the state was taken in goes on, so leaving or restarting it
    // asks first, as it did before the state was taken.
    m_PhysicsTable->m_GameInProgress = m_BallManager->m_Run;
    OperatorMenuFactorySettingsWarning();
    if (m_DotMatrix) m_DotMatrix->DisplayInterfaces();
    SetArcadeFXs(m_ArcadeFXs);
    const int gameType = m_ForcedPlayerCount > 1 ? m_ForcedPlayerCount : m_MultiplayKind;
    if (GameFlowObject_Table* flow = GameFlowObject_Table::instance())
        flow->setGameType(gameType);
    else
        m_PhysicsTable->setGameType(gameType);
    return true;
}

bool TSTable::SetStoredState(const char* data, int length) {
    if (!data || length <= 0) return refuseStoredState("it is empty");
    // The handler only reads here.
    DataBufferIOHandler in(reinterpret_cast<unsigned char*>(const_cast<char*>(data)), length);
    return SetStoredState(in, false);
}

bool TSTable::GetStoredState(char* data, int capacity, int& length) {
    length = 0;
    if (!data || capacity <= 0) return false;
    DataBufferIOHandler out(reinterpret_cast<unsigned char*>(data), capacity);
    if (!GetStoredState(out, false)) return false;
    length = out.GetPosition();
    return true;
}

// The dot-matrix texts and the table settings must agree on the language,
// so both ask the one rule the message templates use.
TSStr TSTable::GetDMLanguage() { return DMLanguage(this); }
