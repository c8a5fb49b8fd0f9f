/*
 * Keeps the game configuration block current by stepping through a small state machine in OnWork.
 * Load starts a job that reads the user's cache file or the default package, AwaitLoad takes its
 * result, and Idle compares the announced URL and the current user with what is in hand. A
 * difference leads to Download, Evaluate and Store, or back to Load for another user. SetData is
 * the one place that replaces the block, together with its user, source and hash, and it raises
 * configurationChanged for a block that is not null.
 */
#include "Process/PlatformLib/GameServerConfig.h"

#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/GameServer.h"
#include "Process/PlatformLib/GameServerTelemetry.h"
#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/System.h"
#include "qe/FileSystem.h"
#include "qe/Print.h"

namespace PlatformLib {

namespace {

// Without a telemetry object the result is empty, which Idle reads as "nothing announced" and
// Download as a reason to go back to Load.
Qe::String ReadUrlParameter() {
    GameServerTelemetry* telemetry = GameServerTelemetry::Find();
    return telemetry ? telemetry->GetStrParameterValue("Game_config_url", "") : Qe::String();
}

// Exists is asked before Get because the GameServer constructor itself asks for this service. No
// server or no connection counts as user 0, which has a cache file name like any other user.
u64 ReadConnectionUser() {
    GameServer* server = Singleton<GameServer>::Exists() ? GameServer::Get() : nullptr;
    return server && server->GetConnection() ? server->GetConnection()->GetUserID() : 0;
}

GameServerConfig::UrlSource s_UrlSource = &ReadUrlParameter;
GameServerConfig::UserSource s_UserSource = &ReadConnectionUser;
Qe::String s_DefaultPackagePath("DefaultGameConfig.qep");

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds ASCII letters and no others, which is enough for URL schemes and hex digits: "AB12" equals
// "ab12".
bool EqualIgnoringCase(Qe::PureString a, Qe::PureString b) {
    if (a.length() != b.length()) return false;
    for (int i = 0; i < a.length(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The length test comes first so that sub is not asked for more characters than the text has.
bool StartsWithIgnoringCase(Qe::PureString text, const char* prefix) {
    const Qe::PureString p(prefix);
    return text.length() >= p.length() && EqualIgnoringCase(text.sub(0, p.length()), p);
}

} // namespace

// A level-1 file holds a marker byte and the hash before the data.
constexpr s64 kMaxStoredBytes = static_cast<s64>(kMaxDownloadBytes) + 1 + Hash::kSize;

// The result goes into the job's own fields. The service's block changes later, when AwaitLoad
// passes those fields to SetData.
void GSLoadCachedConfig::OnRun() { m_Owner->LoadData(m_Data, m_Source); }

// Null puts the built-in source back, so OnWork can call the pointer without a test. The same
// holds for the user source, and an empty path restores the default package name.
void GameServerConfig::SetUrlSource(UrlSource source) { s_UrlSource = source ? source : &ReadUrlParameter; }
void GameServerConfig::SetUserSource(UserSource source) { s_UserSource = source ? source : &ReadConnectionUser; }
void GameServerConfig::SetDefaultPackagePath(Qe::PureString path) {
    s_DefaultPackagePath = path.isEmpty() ? Qe::String("DefaultGameConfig.qep") : Qe::String(path);
}

GameServerConfig::GameServerConfig() : Service("GameServerConfig", true) {}

GameServerConfig::~GameServerConfig() = default;

Qe::String GameServerConfig::CacheFileName(u64 user) {
    Qe::String name;
    name.format("GameConfigCache_%n.dat", user);
    return name;
}

bool GameServerConfig::UrlHash(Qe::PureString url, Qe::PureString& hash) {
    int underscore = -1;
    int dot = -1;
    for (int i = 0; i < url.length(); ++i) {
        if (url[i] == '_') underscore = i;
        if (url[i] == '.') dot = i;
    }
    // A '.' before the '_' (a dotted host and a plain file name) names no
    // hash; taking the text between them would give a negative length.
    if (underscore < 0 || dot < 0 || dot < underscore) return false;
    hash = url.sub(underscore + 1, dot - underscore - 1);
    return true;
}

void GameServerConfig::SetData(RCOReference<DataBuffer> data, eGSConfigSource source) {
    SetData(data, source, data ? data->GetMD5Hash() : Qe::String());
}

void GameServerConfig::SetData(RCOReference<DataBuffer> data, eGSConfigSource source, const Qe::String& hash) {
    {
        // User, block, source and hash change together under the lock. The user is read again here
        // because it names the cache file in LoadData and Store, and Idle compares it with the
        // current one.
        PLockScope scope(m_Lock);
        m_UserID = s_UserSource();
        m_Data = data;
        m_Source = source;
        m_HashLength = 0;
        if (m_Data) {
            const Qe::PureString text(hash);
            // The text is clipped to the fixed array and gets no terminator, so m_HashLength has
            // to go with it. Null data leaves the length at 0.
            m_HashLength = text.length() < kMaxHashLength ? text.length() : kMaxHashLength;
            for (int i = 0; i < m_HashLength; ++i) m_Hash[i] = text[i];
        }
    }
    // Raised after the lock is released, so handlers do not run while it is held. Clearing the
    // block with null data raises nothing.
    if (data) configurationChanged(source, ReadBuffer(data));
}

// When neither file loads, `data` and `source` keep the caller's values; the load job starts them
// as null and GSConfigSource_None.
void GameServerConfig::LoadData(RCOReference<DataBuffer>& data, eGSConfigSource& source) {
    const Qe::String cache = System::Get()->GetExternalCacheFilePath(CacheFileName(m_UserID));
    RCOReference<DataBuffer> loaded = LoadFileJob::LoadData(cache, FileSecurity_Checksum, false, kMaxStoredBytes);
    if (loaded) {
        data = loaded;
        source = GSConfigSource_Cache;
        return;
    }
    // A plain file has no marker byte or hash in front, so its limit is the bare data size rather
    // than kMaxStoredBytes.
    loaded = LoadFileJob::LoadData(s_DefaultPackagePath, FileSecurity_Plain, false, kMaxDownloadBytes);
    if (loaded) {
        data = loaded;
        source = GSConfigSource_Default;
    }
}

// These names carry no user id, so LoadData does not read them.
void GameServerConfig::DeleteOldCache() {
    for (const char* name : {"GameConfigCache.dat", "GameConfigCache.qep"}) {
        Qe::File file(System::Get()->GetExternalCacheFilePath(name));
        file.remove();
    }
}

// With no block in hand the stored hash is empty, so a URL that names a hash counts as different
// and starts a download.
bool GameServerConfig::HashDiffers(Qe::PureString hash) const {
    return !EqualIgnoringCase(hash, Qe::PureString(m_Hash, m_HashLength));
}

// The block in hand is replaced after the last check has passed, so a failed download leaves it in
// use.
bool GameServerConfig::DownloadSucceeded() {
    IphoneHTTP* request = m_Request.Get();
    if (!request || request->HasError() || request->GetResponseCode() != 200) return false;
    RCOReference<DataBuffer> body = request->GetResponseBody();
    if (!body || body->GetLength() <= 0 || static_cast<u32>(body->GetLength()) > kMaxDownloadBytes) return false;
    // A body that is not the file its URL names would be stored, found
    // different at the next idle check and fetched again at once, forever.
    // The MD5 is computed once, while the body arrived: for this check and
    // as the data's hash.
    const Qe::String streamed = request->GetResponseBodyMD5();
    // When the request has no streamed hash, the body is hashed here instead.
    const Qe::String hash = streamed.isEmpty() ? body->GetMD5Hash() : streamed;
    if (!m_RequestHash.isEmpty() && !EqualIgnoringCase(hash, m_RequestHash)) {
        LogMessage(eLogLevel::Warning, "Game configuration: the download does not match its hash");
        return false;
    }
    SetData(body, GSConfigSource_Download, hash);
    return true;
}

// `continue` enters the next step within the same call, while `return false` ends the turn and
// leaves m_Step for the next one.
bool GameServerConfig::OnWork(double) {
    for (;;) {
        switch (m_Step) {
        case Load:
            // Clearing first drops the previous user's block and records the current user, whose
            // id the job then needs for the cache file name.
            SetData(RCOReference<DataBuffer>(), GSConfigSource_None);
            m_LoadJob = new GSLoadCachedConfig(this);
            m_LoadJob->Start();
            m_Step = AwaitLoad;
            return false;
        case AwaitLoad:
            if (m_LoadJob && !m_LoadJob->IsFinished()) return false;
            // A cancelled job changes nothing, so the empty block set in Load stays and Idle may
            // download.
            if (m_LoadJob && !m_LoadJob->IsCanceled()) SetData(m_LoadJob->m_Data, m_LoadJob->m_Source);
            m_LoadJob.Clear();
            m_Step = Idle;
            continue;
        case Idle: {
            const Qe::String url = s_UrlSource();
            const Qe::PureString text(url);
            if (!text.isEmpty()) {
                Qe::PureString hash;
                // A URL with a hash is compared with the block in hand. One without a hash cannot
                // be compared, so it is fetched just when there is no block or the default one; a
                // cached or downloaded block is kept.
                if (UrlHash(text, hash)) {
                    if (HashDiffers(hash)) m_Step = Download;
                } else if (m_Source == GSConfigSource_None || m_Source == GSConfigSource_Default) {
                    m_Step = Download;
                }
            }
            // Tested last so that a change of user overrides a Download chosen above: the new
            // user's cache may already hold the announced file.
            if (s_UserSource() != m_UserID) m_Step = Load;
            return false;
        }
        case Download: {
            // The URL is read again because it may have changed since Idle looked at it.
            const Qe::String url = s_UrlSource();
            const Qe::PureString text(url);
            if (text.isEmpty()) {
                m_Step = Load;
                return false;
            }
            Qe::PureString hash;
            const bool hashed = UrlHash(text, hash);
            const bool secure = StartsWithIgnoringCase(text, "https://");
            if (!(secure || (hashed && StartsWithIgnoringCase(text, "http://")))) {
                LogMessage(eLogLevel::Warning, "Game configuration: refused a URL that is not https, or http with a hash");
                // Idle would choose the same URL again, so the delay keeps the refusal from
                // repeating on each pass.
                Sleep(kRetryDelay);
                m_Step = Idle;
                return false;
            }
            // Kept as a string of its own because the local URL is gone by the time Evaluate
            // compares the hash.
            m_RequestHash = hashed ? Qe::String(hash) : Qe::String();
            m_Request = new IphoneHTTP(text, RCOReference<DataBuffer>());
            m_Request->SetMaxBodySize(kMaxDownloadBytes);
            m_Request->SetHashBody(true);
            WaitForProcess(RCOReference<Process>(m_Request.Get()), eSubProcessFinishTask::None,
                           eSubProcessFinishTask::None, eSubProcessFinishTask::Cancel, eProcessState::Finished);
            m_Step = Evaluate;
            return false;
        }
        case Evaluate: {
            if (m_Request && m_Request->GetState() != eProcessState::Finished) return false;
            const bool ok = DownloadSucceeded();
            m_Request.Clear();
            // The request's error came over with it; the service itself goes on.
            ClearError();
            if (!ok) {
                Sleep(kRetryDelay);
                m_Step = Idle;
                return false;
            }
            m_Step = Store;
            continue;
        }
        case Store:
            DeleteOldCache();
            // The block is in hand already: its checksummed, synced save runs
            // on the file worker, which never drops it, and a later load of
            // the cache waits for it.
            m_SaveJob = new SaveFileToCacheJob(CacheFileName(m_UserID), m_Data, FileSecurity_Checksum);
            m_SaveJob->StartQueued();
            m_SaveJob.Clear();
            m_Step = Idle;
            return false;
        case AwaitStore:
            if (m_SaveJob && !m_SaveJob->IsFinished()) return false;
            m_SaveJob.Clear();
            m_Step = Idle;
            return false;
        default:
            m_Step = Load;
            return false;
        }
    }
}

} // namespace PlatformLib
