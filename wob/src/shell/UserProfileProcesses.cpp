/*
 * Moves profile bytes between memory and disk in steps of the process manager. The local load
 * reads its file within one step, while the local save queues a worker job on construction and
 * then only polls it. The per-player handler runs one request at a time: a load checks the bytes,
 * reads them into copies of the sections and then replaces the live ones, and a save compares the
 * sections with the bytes remembered from the last load or save before it builds a file. A load
 * has to come first, since saving is refused until one has been tried.
 */
#include "shell/UserProfileProcesses.h"

#include "Process/PlatformLib/_linux/Device.h"
#include "qe/Checksum.h"
#include "qe/Log.h"
#include "shell/UserProfile.h"

#include <cstring>

namespace {
Qe::Log log_profileFiles(Qe::log, "profile_files", Qe::INFO);

// The largest profile file read: far above any real one, so a huge file
// named in its place cannot take the memory.
constexpr s64 kProfileProcessMaxBytes = 64ll << 20;
} // namespace

// ---- local profile ------------------------------------------------------------------

PlatformLib::RCOReference<cPinballLoadProfileProcess> cPinballLoadProfileProcess::Create()
{
    return PlatformLib::RCOReference<cPinballLoadProfileProcess>(new cDefaultLoadProfileProcess());
}

bool cDefaultLoadProfileProcess::OnWork(double)
{
    m_Buffer = PlatformLib::LoadFileJob::LoadData(UserProfile::getProfileName(), PlatformLib::FileSecurity_Plain,
                                                  false, kProfileProcessMaxBytes);
    // Missing and empty files end the same way, with a null buffer, so whoever applies the load
    // needs a single null test.
    if (!m_Buffer || m_Buffer->GetLength() < 1) {
        m_Buffer = nullptr;
        SetError(-1);
    }
    return true;
}

PlatformLib::RCOReference<cPinballSaveProfileProcess>
cPinballSaveProfileProcess::Create(PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer, bool)
{
    return PlatformLib::RCOReference<cPinballSaveProfileProcess>(new cDefaultSaveProfileProcess(buffer));
}

cPinballSaveProfileProcess::cPinballSaveProfileProcess(Qe::PureString name,
                                                       PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer)
    : Process(name, true), m_Buffer(buffer)
{
    // The job holds the bytes; the worker sees nothing else.
    m_Job = new PlatformLib::SaveFileJob(UserProfile::getProfileName(), m_Buffer, PlatformLib::FileSecurity_Plain);
    // Queued during construction, so the buffer must be complete before Create is called and must
    // not be changed afterwards.
    m_Job->StartQueued();
}

bool cDefaultSaveProfileProcess::OnWork(double)
{
    return m_Job->IsDone();
}

// ---- per-player profile -------------------------------------------------------------

cUserProfileHandler::cUserProfileHandler()
    : Service("UserProfileHandler", true), m_Sections{&m_Tables, &m_ArcadeFX, &m_Sfx, &m_Hud, &m_Control}
{
    // Takes the defaults as the baseline: a new player without a file who changes nothing causes
    // no write.
    snapshot(m_Saved);
}

void cUserProfileHandler::Bind(s64 playerId)
{
    m_PlayerId = playerId;
    // There is one request slot, so of several requests made before the next step only the last is
    // carried out.
    m_Request = Request_Load;
}

bool cUserProfileHandler::OnWork(double)
{
    if (m_Request == Request_Save) {
        // Cleared before the work, not after: a handler of the loaded event may call Save during
        // the load, and that request has to survive until the next step.
        m_Request = Request_None;
        SaveUserProfile();
    } else if (m_Request == Request_Load) {
        m_Request = Request_None;
        LoadUserProfile();
    }
    // False keeps the service running for later requests.
    return false;
}

Qe::String cUserProfileHandler::GetFileName() const
{
    Qe::String path;
    if (m_PlayerId == -1) return path;
    Qe::String folder = getDocumentPath();
    // Drops a trailing slash because the format adds its own: "/docs/" and player 7 give
    // "/docs/profile_7.dat".
    if (folder.length() > 0 && folder.data()[folder.length() - 1] == '/') folder.set(folder.data(), folder.length() - 1);
    path.format("%n/profile_%n.dat", folder, static_cast<u64>(m_PlayerId));
    return path;
}

void cUserProfileHandler::snapshot(Qe::DynamicArray<u8>* out) const
{
    for (int i = 0; i < SectionCount; ++i) {
        ProfileWriter bytes;
        m_Sections[i]->write(bytes);
        out[i].count = 0;
        for (int k = 0; k < bytes.size(); ++k) out[i].add(bytes.data()[k]);
    }
}

void cUserProfileHandler::BuildFile(ProfileWriter& out) const
{
    out.clear();
    // Room for the length and the checksum, which are known only once all sections are written.
    out.u32_(0);
    out.u32_(0);
    for (const UserProfileSection* s : m_Sections) {
        out.u16_(s->id());
        const int sizeAt = out.size();
        out.u32_(0);
        out.u8_(s->version());
        s->write(out);
        // The size counts the version byte and the data but not the id or the size field. The
        // sound section writes three floats, so out ends at sizeAt + 4 + 1 + 12 and the patched
        // size is 13.
        out.patchU32(sizeAt, static_cast<u32>(out.size() - sizeAt - 4));
    }
    const int length = out.size() - HeaderBytes;
    out.patchU32(0, static_cast<u32>(length));
    // Must come after every section size is patched, since the checksum covers those fields. The
    // eight header bytes are in neither the length nor the checksum.
    out.patchU32(4, Qe::crc32(out.data() + HeaderBytes, length));
}

bool cUserProfileHandler::SaveUserProfile()
{
    // Without the loaded test, a save made before the load would replace the player's file with
    // values that did not come from it.
    if (m_PlayerId == -1 || !m_Loaded) return false;
    Qe::DynamicArray<u8> now[SectionCount];
    snapshot(now);
    bool changed = false;
    // Compares the serialised bytes, so a value changed and then set back counts as unchanged. The
    // count test keeps memcmp away from an empty array's pointer.
    for (int i = 0; i < SectionCount && !changed; ++i)
        changed = now[i].count != m_Saved[i].count ||
                  (now[i].count > 0 && std::memcmp(now[i].items, m_Saved[i].items, now[i].count) != 0);
    if (!changed) return false;
    ProfileWriter out;
    BuildFile(out);
    PlatformLib::RCOReference<PlatformLib::DataBuffer> data =
        PlatformLib::DataBuffer::Copy(reinterpret_cast<const char*>(out.data()), out.size());
    // The write on the file worker keeps the old file whole when it fails.
    m_SaveJob = new PlatformLib::SaveFileJob(GetFileName(), data, PlatformLib::FileSecurity_Plain);
    m_SaveJob->StartQueued();
    for (int i = 0; i < SectionCount; ++i) {
        m_Saved[i].count = 0;
        for (int k = 0; k < now[i].count; ++k) m_Saved[i].add(now[i].items[k]);
    }
    return true;
}

void cUserProfileHandler::LoadUserProfile()
{
    const Qe::String path = GetFileName();
    PlatformLib::RCOReference<PlatformLib::DataBuffer> data;
    if (path.length() > 0)
        data = PlatformLib::LoadFileJob::LoadData(path, PlatformLib::FileSecurity_Plain, false, kProfileProcessMaxBytes);
    if (!data || data->GetLength() <= 0) {
        // A player without a file counts as loaded, so the first change can create the file. The
        // loaded event does not fire here.
        m_Loaded = 1;
        return;
    }
    ReadFile(reinterpret_cast<const u8*>(data->GetData()), data->GetLength());
}

bool cUserProfileHandler::ReadFile(const u8* data, int size)
{
    // Set before the checks, so that after a damaged file SaveUserProfile can still write a new
    // one.
    m_Loaded = 1;
    ProfileReader file(data, size);
    const u32 length = file.u32_();
    const u32 crc = file.u32_();
    // The length has to be bounded before the checksum runs over that many bytes. The bound also
    // makes the casts of length to int fit.
    bool ok = file.ok() && length <= static_cast<u32>(file.left());
    if (ok) ok = Qe::crc32(data + HeaderBytes, static_cast<int>(length)) == crc;
    if (!ok) {
        log_profileFiles.write(Qe::WARNING, "the per-player profile is damaged (length or checksum): not loaded");
        return false;
    }
    // Read into copies first: a damaged section leaves every section as it
    // was.
    UserProfileTablesSection tables = m_Tables;
    UserProfileArcadeFXSection arcadeFX = m_ArcadeFX;
    UserProfileSFXSection sfx = m_Sfx;
    UserProfileTableHUDSection hud = m_Hud;
    UserProfileControlSection control = m_Control;
    UserProfileSection* copies[SectionCount] = {&tables, &arcadeFX, &sfx, &hud, &control};
    // Only the L bytes count: what follows them is not read.
    ProfileReader area(data + HeaderBytes, static_cast<int>(length));
    while (ok && area.left() > 0) {
        const u16 id = area.u16_();
        const u32 sectionSize = area.u32_();
        if (!area.ok() || sectionSize > static_cast<u32>(area.left())) {
            ok = false;
            break;
        }
        // Moves past the whole section first, so the continue below skips an unknown one and lands
        // on the next id.
        const u8* bytes = area.bytes(static_cast<int>(sectionSize));
        UserProfileSection* section = nullptr;
        for (UserProfileSection* s : copies)
            if (s->id() == id) section = s;
        if (!section || sectionSize == 0 || bytes[0] == 0 || bytes[0] > section->version()) continue;
        // The reader sees this section's bytes alone, so a wrong count inside cannot run into the
        // next section. Bytes the section leaves unread are ignored.
        ProfileReader in(bytes + 1, static_cast<int>(sectionSize) - 1);
        ok = section->read(in, bytes[0]) && in.ok();
    }
    if (!ok) {
        log_profileFiles.write(Qe::WARNING, "a section of the per-player profile is damaged: not loaded");
        return false;
    }
    // Assigned in place, so the pointers in m_Sections stay valid.
    m_Tables = tables;
    m_ArcadeFX = arcadeFX;
    m_Sfx = sfx;
    m_Hud = hud;
    m_Control = control;
    // Taken before the event, so whatever a handler changes in the sections differs from the
    // baseline and is written by the next save.
    snapshot(m_Saved);
    loaded();
    return true;
}
