/*
 * Holds the player's settings, scores and table states as sections, and moves them to and from one
 * checksummed file. init starts the load and process, called with the elapsed time, picks up its
 * result, starts delayed saves and collects their outcome. write only arms a save; forceWrite and
 * flush bring it forward. The file is an 8-byte header with the payload's length and CRC, followed
 * by sections that each carry an id, a size and a version. Damage anywhere puts the whole profile
 * back to defaults.
 */
#include "shell/UserProfile.h"

#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/Checksum.h"
#include "qe/Log.h"
#include "shell/PlatformHelpers.h"
#include "shell/ShellHooks.h"
#include "shell/SoundManager.h"

UserProfile userProfile;
UserProfile::DefaultHighscoresHook UserProfile::defaultHighscoresHook = nullptr;
UserProfile::KeyHook UserProfile::lastPushKeyHook = nullptr;
UserProfile::KeyHook UserProfile::startTipKeyHook = nullptr;

namespace {
Qe::Log log_profile(Qe::log, "profile", Qe::INFO);

constexpr int HeaderBytes = 8;

// Reduces the device ID to one number, which write_ stores and deserialize compares to notice a
// profile from another device.
u32 deviceHash() {
    const Qe::String uid = getDeviceUID();
    return Qe::crc32(uid.data(), uid.length());
}
} // namespace

// This order is the order of the sections in the file. Loading finds them by id, so it does not
// depend on it.
UserProfile::UserProfile()
    : m_Sections{&m_Tables, &m_GameServer, &m_ScoreList, &m_ArcadeFX, &m_Sfx,
                 &m_Misc,   &m_TablesAlt,  &m_Hud,       &m_Control} {}

UserProfileSection* UserProfile::section_(u16 id) {
    for (UserProfileSection* s : m_Sections)
        if (s->id() == id) return s;
    return nullptr;
}

void UserProfile::setDefaults() {
    for (UserProfileSection* s : m_Sections) s->reset();
    m_Corrupt = false;
    m_Copied = false;
}

Qe::String UserProfile::getProfileName() {
    Qe::String path = getDocumentPath();
    // Drops a trailing slash so that the path gets exactly one: "/data/" gives
    // "/data/profile.dat".
    if (path.length() > 0 && path.data()[path.length() - 1] == '/') path.set(path.data(), path.length() - 1);
    path += Qe::PureString("/profile.dat");
    return path;
}

void UserProfile::init() {
    m_LoadProcess = cPinballLoadProfileProcess::Create();
    m_LoadPending = true;
}

void UserProfile::process(float dt) {
    if (m_LoadPending && m_LoadProcess && m_LoadProcess->IsFinished()) {
        m_LoadPending = false;
        // Defaults come first, so a failed load or an empty buffer leaves a usable profile that is
        // not marked corrupt.
        setDefaults();
        const PlatformLib::RCOReference<PlatformLib::DataBuffer>& loaded = m_LoadProcess->GetBuffer();
        if (!m_LoadProcess->HasError() && loaded && loaded->GetLength() > 0)
            deserialize(reinterpret_cast<const u8*>(loaded->GetData()), loaded->GetLength());
        // The sound plays at the player's volumes from the start, not only
        // once the sound settings have been opened again.
        sfxManager.setVolume(SfxManager::Type_Sfx, sfxVolume());
        sfxManager.setVolume(SfxManager::Type_Physical, physicalSfxVolume());
        sfxManager.setVolume(SfxManager::Type_Music, musicVolume());
        // Released only here because loaded refers to the process's own buffer.
        m_LoadProcess = nullptr;
        shellHooks.onProfileLoaded();
        shellHooks.onProfileChanged();
    }
    if (m_Saving && m_Saving->IsDone()) applySaveOutcome_();
    if (m_SaveArmed) {
        m_SaveTimer += dt;
        if (m_SaveTimer >= SaveDelay) saveNow_();
    }
}

// Further requests do not restart the timer, so a steady run of changes is still saved SaveDelay
// after the first. m_WriteRequests counts the requests, m_FileWrites the saves they led to.
void UserProfile::write() {
    ++m_WriteRequests;
    if (!m_SaveArmed) {
        m_SaveArmed = true;
        m_SaveTimer = 0.0f;
    }
}

// Both marks are dropped whatever the argument. As write_ then stores copied as false with this
// device's hash, the next load here takes the profile as its own.
void UserProfile::forceWrite(bool clearMarks) {
    (void)clearMarks;
    m_Corrupt = false;
    m_Copied = false;
    saveNow_();
}

void UserProfile::saveNow_() {
    // Disarmed first, so that a forced save also stands for the delayed one that was waiting.
    m_SaveArmed = false;
    m_SaveTimer = 0.0f;
    write_(false);
}

void UserProfile::serialize(ProfileWriter& out) const {
    out.clear();
    // Placeholders for length and checksum, patched at the end when the payload is known.
    out.u32_(0);
    out.u32_(0);
    for (const UserProfileSection* s : m_Sections) {
        out.u16_(s->id());
        const int sizeAt = out.size();
        out.u32_(0);
        out.u8_(s->version());
        s->write(out);
        // The size covers the version byte and the content but not the size field itself: 10 bytes
        // of content are stored as 11.
        out.patchU32(sizeAt, static_cast<u32>(out.size() - sizeAt - 4));
    }
    const int length = out.size() - HeaderBytes;
    out.patchU32(0, static_cast<u32>(length));
    out.patchU32(4, Qe::crc32(out.data() + HeaderBytes, length));
}

void UserProfile::write_(bool) {
    // These two fields belong to a section, so they must be set before serialize runs.
    m_Misc.writerDevice = deviceHash();
    m_Misc.copied = m_Copied;
    ProfileWriter out;
    serialize(out);
    PlatformLib::RCOReference<PlatformLib::DataBuffer> data =
        PlatformLib::DataBuffer::Copy(reinterpret_cast<const char*>(out.data()), out.size());
    // A save still in flight is overtaken by this one; its outcome is
    // applied first, so a failure of it still leaves its warning.
    if (m_Saving && m_Saving->IsDone()) applySaveOutcome_();
    m_SaveProcess = cPinballSaveProfileProcess::Create(data, false);
    m_Saving = m_SaveProcess->GetJob();
    // Keeps the mark of an overtaken save: if that one carried list changes and this one fails,
    // the list still has to be marked as changed again.
    m_SavingListChanged = m_SavingListChanged || m_ScoreList.list.IsChanged();
    // Cleared now: a change made while the save runs marks the list again.
    m_ScoreList.list.SetChanged(false);
    ++m_FileWrites;
}

// Needs m_Saving to be set; the callers test it. The error is read before the job is let go.
bool UserProfile::applySaveOutcome_() {
    const bool failed = m_Saving->HasError();
    m_Saving = nullptr;
    m_SaveProcess = nullptr;
    if (failed) {
        log_profile.write(Qe::WARNING, "the profile could not be saved; the previous file is kept");
        if (m_SavingListChanged) m_ScoreList.list.SetChanged(true);
    }
    m_SavingListChanged = false;
    shellHooks.onProfileChanged();
    return !failed;
}

// Blocks until the latest save is done. True also when no save is in flight.
bool UserProfile::finishSave() {
    if (!m_Saving) return true;
    m_Saving->WaitUntilDone();
    return applySaveOutcome_();
}

void UserProfile::flush() {
    // The armed save has to start before the waiting, or its changes would not be covered.
    // finishSave knows only the latest job, since write_ replaces m_Saving when it overtakes one.
    if (m_SaveArmed) saveNow_();
    finishSave();
    PlatformLib::SaveFileJob::WaitForAllSaves();
}

bool UserProfile::deserialize(const u8* data, int size) {
    setDefaults();
    ProfileReader file(data, size);
    const u32 length = file.u32_();
    const u32 crc = file.u32_();
    // The length is checked before the checksum runs over that many bytes, which keeps it inside
    // the buffer. Bytes after the payload are ignored.
    bool ok = file.ok() && length <= static_cast<u32>(file.left());
    if (ok) ok = Qe::crc32(data + HeaderBytes, static_cast<int>(length)) == crc;
    if (!ok) {
        log_profile.write(Qe::WARNING, "profile.dat is damaged (length or checksum): defaults in use");
        m_Corrupt = true;
        return false;
    }
    ProfileReader area(data + HeaderBytes, static_cast<int>(length));
    while (ok && area.left() > 0) {
        const u16 id = area.u16_();
        const u32 sectionSize = area.u32_();
        // A size of zero is damage, because at least the version byte read below must be there.
        if (!area.ok() || sectionSize > static_cast<u32>(area.left()) || sectionSize == 0) {
            ok = false;
            break;
        }
        const u8* bytes = area.bytes(static_cast<int>(sectionSize));
        UserProfileSection* section = section_(id);
        const u8 version = bytes[0];
        // An unknown section or one of a newer version is no damage: it keeps its defaults and the
        // rest is still read.
        if (!section || version > section->version() || version == 0) continue;  // skipped by its size
        ProfileReader in(bytes + 1, static_cast<int>(sectionSize) - 1);
        // An older version is passed on, so the section can read its earlier layout.
        ok = section->read(in, version) && in.ok();
    }
    if (!ok) {
        // Sections read before the damaged one are reset as well, so the profile is never half
        // loaded.
        setDefaults();
        m_Corrupt = true;
        log_profile.write(Qe::WARNING, "a section of profile.dat is damaged: defaults in use");
        return false;
    }
    // The mark sticks: after a save here the hash matches, but the stored copied flag keeps it set
    // until forceWrite. A writerDevice of 0 means no device was recorded and does not count as
    // foreign.
    m_Copied = m_Misc.copied || (m_Misc.writerDevice != 0 && m_Misc.writerDevice != deviceHash());
    return true;
}

// The handler's sections would answer when valid; on this platform it
// never is.
float UserProfile::physicalSfxVolume() const {
    cUserProfileHandler* handler = cUserProfileHandler::Get();
    return handler->IsValid() ? handler->sfx().physical : m_Sfx.physical;
}

unsigned short UserProfile::tableHudLayout() const {
    cUserProfileHandler* handler = cUserProfileHandler::Get();
    const u32 layout = handler->IsValid() ? handler->tableHud().layout : m_Hud.layout;
    // Only the low 16 bits are returned: 0x12345 becomes 0x2345.
    return static_cast<unsigned short>(layout & 0xFFFFu);
}

int UserProfile::popupScore() const {
    cUserProfileHandler* handler = cUserProfileHandler::Get();
    return handler->IsValid() ? handler->arcadeFX().popupScore : m_ArcadeFX.popupScore;
}

int UserProfile::majorPopupScore() const {
    cUserProfileHandler* handler = cUserProfileHandler::Get();
    return handler->IsValid() ? handler->arcadeFX().majorPopupScore : m_ArcadeFX.majorPopupScore;
}

bool UserProfile::ballTrailEnabled() const {
    cUserProfileHandler* handler = cUserProfileHandler::Get();
    return handler->IsValid() ? handler->arcadeFX().ballTrail : m_ArcadeFX.ballTrail;
}

bool UserProfile::competitionNotifyEnabled() const {
    cUserProfileHandler* handler = cUserProfileHandler::Get();
    return handler->IsValid() ? handler->arcadeFX().competitionNotify : m_ArcadeFX.competitionNotify;
}

// Null for an id outside 0 to MaxContextIds - 1, so callers have to test the result, as
// AddLocalHighScore does.
sTableNodeBase* UserProfile::tableNode(int contextId) {
    return contextId >= 0 && contextId < MaxContextIds ? &m_Tables.nodes[contextId] : nullptr;
}

sTableNodeAlt* UserProfile::tableNodeAlt(int contextId) {
    return contextId >= 0 && contextId < MaxContextIds ? &m_TablesAlt.nodes[contextId] : nullptr;
}

void UserProfile::AddLocalHighScore(int contextId, const Qe::PureUcs2& initials, long long score) {
    if (sTableNodeBase* node = tableNode(contextId)) node->AddLocalHighScore(initials, score);
}

void UserProfile::SetDefaultLocalHighscores() {
    for (int id = 0; id < MaxContextIds; ++id) m_Tables.nodes[id].SetDefaultLocalHighscores(id);
}

// Decides whether the start tip may show and counts it when it does. With limit 3, one stamp gives
// true three times and then false; a higher stamp starts again at 1, whatever the limit, and a
// lower one is refused. The counters change in m_Misc only; no save is requested here.
bool UserProfile::checkStartTip(int stamp, int limit) {
    // The key test needs both hooks. When the last key is the tip's own, the tip is refused
    // without being counted.
    if (lastPushKeyHook && startTipKeyHook) {
        const Qe::String last = lastPushKeyHook();
        const Qe::String tip = startTipKeyHook();
        if (last.length() > 0 && last == tip) return false;
    }
    if (stamp > m_Misc.startTipStamp) {
        m_Misc.startTipStamp = stamp;
        m_Misc.startTipCount = 1;
        return true;
    }
    if (stamp < m_Misc.startTipStamp) return false;
    if (limit == -1 || m_Misc.startTipCount < limit) {
        ++m_Misc.startTipCount;
        return true;
    }
    return false;
}
