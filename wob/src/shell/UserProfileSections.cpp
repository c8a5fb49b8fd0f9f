/*
 * Turns the profile's values into little-endian bytes and back, and keeps the local high-score
 * lists in order. Each section's write and read must name the same fields in the same order,
 * because nothing in the bytes marks a field. All reads pass through one bounds check that stays
 * failed once it fails, so sections can read several fields and test the reader afterwards, but a
 * count or length is checked before it is used as an index or a size. Records equal to their
 * defaults are left out of the two table sections, so reading relies on the caller to start from
 * suitable values.
 */
#include "shell/UserProfileSections.h"

#include "shell/UserProfile.h"

#include <cstring>

// --- writer and reader -----------------------------------------------------

void ProfileWriter::u16_(u16 v) {
    // Low byte first whatever the machine's own order: 0x1234 is stored as 34 12.
    u8_(static_cast<u8>(v));
    u8_(static_cast<u8>(v >> 8));
}
void ProfileWriter::u32_(u32 v) {
    for (int i = 0; i < 4; ++i) u8_(static_cast<u8>(v >> (8 * i)));
}
void ProfileWriter::u64_(u64 v) {
    for (int i = 0; i < 8; ++i) u8_(static_cast<u8>(v >> (8 * i)));
}
void ProfileWriter::f32_(f32 v) {
    u32 bits;
    // Copies the bit pattern, so a float comes back exactly as it was written.
    std::memcpy(&bits, &v, 4);
    u32_(bits);
}
void ProfileWriter::bytes(const void* p, int n) {
    if (n > 0) m_Bytes.addArray(static_cast<const u8*>(p), n);
}
void ProfileWriter::text8(Qe::PureString s) {
    const int n = s.length() > 255 ? 255 : (s.length() < 0 ? 0 : s.length());
    u8_(static_cast<u8>(n));
    bytes(s.data(), n);
}
void ProfileWriter::patchU32(int at, u32 v) {
    // Writes over bytes already in the buffer and adds none, so the caller must have put a
    // four-byte placeholder at this position.
    for (int i = 0; i < 4; ++i) m_Bytes[at + i] = static_cast<u8>(v >> (8 * i));
}

const u8* ProfileReader::bytes(int n) {
    // Compares n with what is left instead of adding it to the position, so a huge n cannot
    // overflow. With size 10 and position 8, a read of 4 fails because 4 > 2; the position stays
    // put and every later read fails too.
    if (!m_Ok || n < 0 || n > m_Size - m_Pos) {
        m_Ok = false;
        return nullptr;
    }
    const u8* p = m_Data + m_Pos;
    m_Pos += n;
    return p;
}
u8 ProfileReader::u8_() {
    const u8* p = bytes(1);
    return p ? p[0] : 0;
}
u16 ProfileReader::u16_() {
    const u8* p = bytes(2);
    return p ? static_cast<u16>(p[0] | (p[1] << 8)) : 0;
}
u32 ProfileReader::u32_() {
    const u8* p = bytes(4);
    if (!p) return 0;
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
u64 ProfileReader::u64_() {
    // Two statements fix the order, low half first; inside one expression the compiler could call
    // the two reads in either order.
    const u64 lo = u32_();
    const u64 hi = u32_();
    return lo | (hi << 32);
}
f32 ProfileReader::f32_() {
    const u32 bits = u32_();
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}
bool ProfileReader::text8(Qe::String& out, int max) {
    const int n = u8_();
    // Failing the reader makes the bytes call below answer null, so a text that is too long leaves
    // out untouched.
    if (n > max) fail();
    const u8* p = bytes(n);
    if (!p) return false;
    out.set(reinterpret_cast<const char*>(p), n);
    return true;
}

// --- high scores -------------------------------------------------------------

void sLocalHighScore::setInitials(const Qe::PureUcs2& text) {
    initialsLength = text.length() < 0 ? 0 : (text.length() > MaxInitials ? MaxInitials : text.length());
    // Clears the slots behind the text, so a shorter name leaves nothing of a longer one.
    for (int i = 0; i < MaxInitials; ++i) initials[i] = i < initialsLength ? text[i] : 0;
}

void sTableNodeBase::AddLocalHighScore(const Qe::PureUcs2& initials, long long score) {
    // In a full list a score has to beat the last entry; an equal one is dropped. This relies on
    // the list being sorted from high to low.
    if (highScoreCount >= MaxHighScores && score <= highScores[MaxHighScores - 1].score) return;
    int at = 0;
    while (at < highScoreCount && highScores[at].score >= score) ++at;
    // Index of the slot that the shift fills: the first free one, or the last one when full, whose
    // entry drops out. With 900, 700, 500 and room left, adding 700 gives at = 2 and last = 3: 500
    // moves to index 3 and the new 700 goes behind the older one.
    const int last = highScoreCount < MaxHighScores ? highScoreCount : MaxHighScores - 1;
    for (int i = last; i > at; --i) highScores[i] = highScores[i - 1];
    highScores[at].setInitials(initials);
    highScores[at].score = score;
    if (highScoreCount < MaxHighScores) ++highScoreCount;
}

void sTableNodeBase::SetDefaultLocalHighscores(int contextId) {
    if (highScoreCount > 0 || !UserProfile::defaultHighscoresHook) return;
    sLocalHighScore defaults[MaxHighScores];
    int n = UserProfile::defaultHighscoresHook(contextId, defaults, MaxHighScores);
    if (n > MaxHighScores) n = MaxHighScores;
    // Goes through the sorted insert, so the hook may deliver its entries in any order. A count of
    // zero or less adds nothing.
    for (int i = 0; i < n; ++i) AddLocalHighScore(defaults[i].getInitials(), defaults[i].score);
}

// --- sections ----------------------------------------------------------------

void UserProfileTablesSection::write(ProfileWriter& out) const {
    int used = 0;
    for (const sTableNodeBase& n : nodes) used += !n.isDefault();
    // The count precedes the records, so it has to come from the same isDefault test that the loop
    // below uses to skip tables.
    out.u16_(static_cast<u16>(used));
    for (int id = 0; id < MaxContextIds; ++id) {
        const sTableNodeBase& n = nodes[id];
        if (n.isDefault()) continue;
        out.u8_(static_cast<u8>(id));
        out.s64_(n.bestScore);
        out.u32_(n.flags);
        out.u8_(static_cast<u8>(n.highScoreCount));
        for (int i = 0; i < n.highScoreCount; ++i) {
            const sLocalHighScore& h = n.highScores[i];
            out.u8_(static_cast<u8>(h.initialsLength));
            for (int c = 0; c < h.initialsLength; ++c) out.u16_(h.initials[c]);
            out.s64_(h.score);
        }
    }
}

bool UserProfileTablesSection::read(ProfileReader& in, u8) {
    const int count = in.u16_();
    // More records than tables cannot come from write, which stores each id at most once.
    if (count > MaxContextIds) return false;
    for (int r = 0; r < count && in.ok(); ++r) {
        const int id = in.u8_();
        if (id >= MaxContextIds) return false;
        sTableNodeBase& n = nodes[id];
        // Starts the record from defaults, so an id that occurs twice ends with the later record
        // alone. Tables without a record keep what they held, and a failure further on leaves
        // earlier records applied, which is why ReadFile works on copies.
        n = sTableNodeBase();
        n.bestScore = in.s64_();
        n.flags = in.u32_();
        const int scores = in.u8_();
        if (scores > sTableNodeBase::MaxHighScores) return false;
        for (int i = 0; i < scores && in.ok(); ++i) {
            sLocalHighScore& h = n.highScores[i];
            const int length = in.u8_();
            // Checked before the loop below uses the length to index the fixed initials array.
            if (length > sLocalHighScore::MaxInitials) return false;
            h.initialsLength = length;
            for (int c = 0; c < length; ++c) h.initials[c] = in.u16_();
            h.score = in.s64_();
        }
        n.highScoreCount = scores;
    }
    return in.ok();
}

void UserProfileTablesSection::reset() {
    for (sTableNodeBase& n : nodes) n = sTableNodeBase();
}

void UserProfileScoreListSection::write(ProfileWriter& out) const {
    // Capped at the limit that read enforces; a larger count would make the whole section fail on
    // the next load.
    const int count = list.GetCount() < ScoreListHandler::MaxEntries ? list.GetCount() : ScoreListHandler::MaxEntries;
    out.u16_(static_cast<u16>(count));
    for (int i = 0; i < count; ++i) {
        const ScoreListHandler::sScoreListEntry& e = list.GetEntry(i);
        out.s32_(e.leaderboardId);
        out.s64_(e.score);
        out.s32_(e.value);
        out.u32_(e.flags);
        // An entry whose extra bytes exceed the limit is still saved, with length 0, so its score
        // survives and read accepts it.
        int n = e.extra ? e.extra->GetLength() : 0;
        if (n > MaxExtraBytes) n = 0;  // never written in part
        out.u32_(static_cast<u32>(n));
        if (n > 0) out.bytes(e.extra->GetData(), n);
    }
}

bool UserProfileScoreListSection::read(ProfileReader& in, u8) {
    list.Clear();
    const int count = in.u16_();
    if (count > ScoreListHandler::MaxEntries) return false;
    for (int i = 0; i < count && in.ok(); ++i) {
        ScoreListHandler::sScoreListEntry e;
        e.leaderboardId = in.s32_();
        e.score = in.s64_();
        e.value = in.s32_();
        e.flags = in.u32_();
        const u32 n = in.u32_();
        // Tested while still unsigned: 0xFFFFFFFF would turn into -1 as an int and pass a signed
        // comparison.
        if (n > static_cast<u32>(MaxExtraBytes)) return false;
        const u8* bytes = in.bytes(static_cast<int>(n));
        if (!in.ok()) return false;
        // Copied because bytes only points into the file's buffer. A length of zero leaves extra
        // null.
        if (n > 0) e.extra = PlatformLib::DataBuffer::Copy(reinterpret_cast<const char*>(bytes), static_cast<int>(n));
        list.Append(e);
    }
    // What was just read is already in the file, so the list begins with nothing to save.
    list.SetChanged(false);
    return in.ok();
}

void UserProfileArcadeFXSection::write(ProfileWriter& out) const {
    out.s32_(popupScore);
    out.s32_(majorPopupScore);
    out.u8_(ballTrail);
    out.u8_(competitionNotify);
}

bool UserProfileArcadeFXSection::read(ProfileReader& in, u8) {
    popupScore = in.s32_();
    majorPopupScore = in.s32_();
    // Any non-zero byte counts as true, here and in the other switches.
    ballTrail = in.u8_() != 0;
    competitionNotify = in.u8_() != 0;
    return in.ok();
}

void UserProfileArcadeFXSection::reset(bool alsoCompetition) {
    popupScore = DefaultPopupScore;
    majorPopupScore = NoMajorPopupScore;
    ballTrail = true;
    // With the flag false, the player's choice about competition notices outlives a reset of the
    // effects.
    if (alsoCompetition) competitionNotify = true;
}

void UserProfileSFXSection::write(ProfileWriter& out) const {
    out.f32_(sfx);
    out.f32_(physical);
    out.f32_(music);
}

namespace {
// A volume from the file: a number in [0, 1], else the default.
float volumeFrom(float v) { return v >= 0.0f && v <= 1.0f ? v : 0.5f; }
} // namespace

bool UserProfileSFXSection::read(ProfileReader& in, u8) {
    // An out-of-range volume is replaced, not clamped: 1.5 becomes 0.5, not 1.0. NaN fails both
    // comparisons and becomes 0.5 as well.
    sfx = volumeFrom(in.f32_());
    physical = volumeFrom(in.f32_());
    music = volumeFrom(in.f32_());
    return in.ok();
}

void UserProfileMiscSection::write(ProfileWriter& out) const {
    out.u8_(rateUsCounter);
    out.s32_(startTipStamp);
    out.s32_(startTipCount);
    out.u8_(screenOrientation);
    out.f32_(depth3D);
    out.u8_(copied);
    out.u32_(writerDevice);
}

bool UserProfileMiscSection::read(ProfileReader& in, u8) {
    rateUsCounter = in.u8_();
    startTipStamp = in.s32_();
    startTipCount = in.s32_();
    screenOrientation = in.u8_();
    depth3D = in.f32_();
    if (!(depth3D == depth3D)) depth3D = 0.0f;  // NaN from an edited file
    copied = in.u8_() != 0;
    writerDevice = in.u32_();
    return in.ok();
}

void UserProfileMiscSection::reset() { *this = UserProfileMiscSection(); }

void UserProfileTablesAltSection::write(ProfileWriter& out) const {
    int used = 0;
    for (const sTableNodeAlt& n : nodes) used += !n.isDefault();
    out.u16_(static_cast<u16>(used));
    for (int id = 0; id < MaxContextIds; ++id) {
        const sTableNodeAlt& n = nodes[id];
        if (n.isDefault()) continue;
        out.u8_(static_cast<u8>(id));
        out.u32_(n.flags);
        out.s8_(n.baseTableId);
        out.u8_(n.installedSkinCount);
        int length = n.settings ? n.settings->GetLength() : 0;
        // Oversized settings are left out whole, since a cut buffer would be of no use to its
        // reader and a longer one would be refused by read.
        if (length > MaxSettingsBytes) length = 0;
        // Flag and length are written even without settings, so every record has the same fixed
        // part.
        out.u8_(n.settings && length > 0 ? 1 : 0);
        out.u32_(static_cast<u32>(length));
        if (length > 0) out.bytes(n.settings->GetData(), length);
    }
}

bool UserProfileTablesAltSection::read(ProfileReader& in, u8) {
    const int count = in.u16_();
    if (count > MaxContextIds) return false;
    for (int r = 0; r < count && in.ok(); ++r) {
        const int id = in.u8_();
        if (id >= MaxContextIds) return false;
        sTableNodeAlt& n = nodes[id];
        n = sTableNodeAlt();
        n.flags = in.u32_();
        n.baseTableId = in.s8_();
        n.installedSkinCount = in.u8_();
        const bool hasSettings = in.u8_() != 0;
        const u32 length = in.u32_();
        if (length > static_cast<u32>(MaxSettingsBytes)) return false;
        // Consumed even when the flag is 0, so the next record starts at the right place.
        const u8* bytes = in.bytes(static_cast<int>(length));
        if (!in.ok()) return false;
        // A stored buffer is one the table wrote: the table reads it back
        // only when it is marked so.
        if (hasSettings && length > 0) {
            n.settings = PlatformLib::DataBuffer::Copy(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
            n.settingsWritten = true;
        }
    }
    return in.ok();
}

void UserProfileTablesAltSection::reset() {
    for (sTableNodeAlt& n : nodes) n = sTableNodeAlt();
}

void UserProfileTableHUDSection::write(ProfileWriter& out) const { out.u32_(layout & 0xFFFFu); }

bool UserProfileTableHUDSection::read(ProfileReader& in, u8) {
    // Keeps the low 16 bits, as write does: 0x12345 becomes 0x2345.
    layout = in.u32_() & 0xFFFFu;
    return in.ok();
}

void UserProfileControlSection::write(ProfileWriter& out) const {
    out.u8_(static_cast<u8>(nudgeType));
    out.f32_(nudgeSensitivity);
    out.u8_(vibration);
}

bool UserProfileControlSection::read(ProfileReader& in, u8 version) {
    // Version 1 data ends after the type and the sensitivity, five bytes in all; version 2 adds a
    // sixth. Reading that byte from a version 1 section would run past its end and reject the
    // file.
    nudgeType = in.u8_();
    nudgeSensitivity = in.f32_();
    // Written as a negated range so that NaN, which fails every comparison, also gets the default.
    if (!(nudgeSensitivity >= 0.0f && nudgeSensitivity <= 1.0f)) nudgeSensitivity = 0.6f;
    // Version 1 had no vibration switch.
    vibration = version >= 2 ? in.u8_() != 0 : true;
    return in.ok();
}

void UserProfileControlSection::reset() {
    // 18 is UserProfile::Nudge_MotionSensor. The sensitivity below matches the fallback in read,
    // so change both together.
    nudgeType = 18;
    nudgeSensitivity = 0.6f;
    vibration = true;
}
