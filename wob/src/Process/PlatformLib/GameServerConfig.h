#pragma once
// The game configuration block of the signed-in game-server user. It is
// opaque here: loaded from the user's cache file, else from the default
// package shipped with the game, and replaced by a download whenever the
// server announces ("Game_config_url") a file whose name carries another MD5
// than the data in hand. Every new block is announced through an event with
// where it came from.
//
// The URL and the downloaded bytes are outside input: only http and https
// are fetched, a URL without a hash only over https (nothing else vouches
// for its body), a body must match the hash its URL names and may not exceed
// kMaxDownloadBytes, and a cache file larger than that loads as no data.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/HTTP.h"
#include "Process/PlatformLib/Job.h"
#include "Process/PlatformLib/Lock.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/Singleton.h"

namespace PlatformLib {

class SaveFileToCacheJob;

enum eGSConfigSource : s32 {
    GSConfigSource_None = 0,
    GSConfigSource_Default = 1,
    GSConfigSource_Cache = 2,
    GSConfigSource_Download = 3,
};

class GameServerConfig;

class GSLoadCachedConfig : public Job {
public:
    explicit GSLoadCachedConfig(GameServerConfig* owner) : Job("GSLoadCachedConfig"), m_Owner(owner) {}
    void OnRun() override;

    GameServerConfig* m_Owner; // not owning: the service waits for its job

    RCOReference<DataBuffer> m_Data;
    eGSConfigSource m_Source = GSConfigSource_None;
};

class GameServerConfig : public Service {
public:
    enum eStep : s32 { Load, AwaitLoad, Idle, Download, Evaluate, Store, AwaitStore };

    static constexpr double kRetryDelay = 10.0;
    static constexpr int kMaxHashLength = 100;

    // Where the URL and the current user come from; tests put in their own.
    using UrlSource = Qe::String (*)();
    using UserSource = u64 (*)();
    static void SetUrlSource(UrlSource source);
    static void SetUserSource(UserSource source);
    // The default package, read through the program's file system.
    static void SetDefaultPackagePath(Qe::PureString path);

    GameServerConfig();
    ~GameServerConfig() override;

    static GameServerConfig* Get() { return Singleton<GameServerConfig>::Get(); }

    bool OnWork(double dt) override;

    void SetData(RCOReference<DataBuffer> data, eGSConfigSource source);
    void LoadData(RCOReference<DataBuffer>& data, eGSConfigSource& source);
    void DeleteOldCache();

    // "GameConfigCache_<user>.dat".
    static Qe::String CacheFileName(u64 user);
    // The MD5 text a URL names: between its last '_' and its last '.'.
    // False when there is none (a character missing, or the '.' first).
    static bool UrlHash(Qe::PureString url, Qe::PureString& hash);

    int GetStep() const { return m_Step; }
    eGSConfigSource GetSource() const { return m_Source; }
    u64 GetUserID() const { return m_UserID; }
    RCOReference<DataBuffer> GetData() const { return m_Data; }
    Qe::PureString GetHash() const { return Qe::PureString(m_Hash, m_HashLength); }
    const RCOReference<IphoneHTTP>& GetRequest() const { return m_Request; }

    Event<void(eGSConfigSource, ReadBuffer)> configurationChanged;

private:
    // With the data's MD5 text already computed.
    void SetData(RCOReference<DataBuffer> data, eGSConfigSource source, const Qe::String& hash);
    bool HashDiffers(Qe::PureString hash) const;
    bool DownloadSucceeded();

    PLock m_Lock;
    s32 m_Step = Load;
    u64 m_UserID = 0;
    eGSConfigSource m_Source = GSConfigSource_None;
    RCOReference<GSLoadCachedConfig> m_LoadJob;
    RCOReference<SaveFileToCacheJob> m_SaveJob;
    RCOReference<IphoneHTTP> m_Request;
    Qe::String m_RequestHash; // the hash the requested URL names; empty: none
    RCOReference<DataBuffer> m_Data;
    s32 m_HashLength = 0;
    char m_Hash[kMaxHashLength] = {};
};

} // namespace PlatformLib
