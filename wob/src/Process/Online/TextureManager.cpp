/*
 * Caches avatar textures and drives the look-ups behind them. GetAvatarIconTexture finds or makes
 * an entry and returns its texture at once; the entry's OnStart then creates a look-up process and
 * waits for it, after which the entry idles in OnWork until Destroy. The texture's reference count
 * decides what may be reclaimed, so the look-up has to let go of it when it ends. Entries made
 * before Enable are held without running, and Enable then registers or drops them.
 */
#include "Process/Online/TextureManager.h"

#include "Process/Online/ScoreboardProcesses.h"
#include "Process/PlatformLib/Online.h"
#include "Process/Online/OnlineService.h"
#include "qe/Fatal.h"
#include "qe/Log.h"
#include "shell/GameServiceGlue.h"

#include <cstdio>

namespace {

Qe::Log log_avatars(Qe::log, "avatars", Qe::INFO);

} // namespace

// ---- the platform look-up ----------------------------------------------------------------

cAppleAvatarTextureProcess::cAppleAvatarTextureProcess(const PlatformLib::OnlineID& player,
                                                       const Qe::SharedPointer<TextureObject>& texture)
    : Process("cAppleAvatarTextureProcess", true), m_Player(player), m_Texture(texture)
{
    char text[32];
    // Player 42 becomes "G:42". The longest 64-bit number takes 20 characters, so 23 bytes with
    // prefix and terminator fit in the 32.
    std::snprintf(text, sizeof text, "G:%lld", static_cast<long long>(player.id));
    m_Identifier = Qe::String(text);
}

bool cAppleAvatarTextureProcess::OnWork(double dt)
{
    // Done, the look-up lets the texture go: only its avatar process (and
    // the panes) hold it, so an unused entry can be reclaimed.
    if (m_Phase == PhaseAnswered) {
        m_Texture = Qe::SharedPointer<TextureObject>();
        return true;
    }
    if (m_Phase > PhaseAnswered) Qe::fatal("avatar look-up: unknown phase");
    // Phases 1 to 3 all count as waiting; only 4 is the answer, handled above.
    if (m_Phase >= PhaseAsked) {
        // A look-up that never answers ends instead of loading for ever.
        m_Waited += dt;
        if (m_Waited >= kOnlineRequestTimeout && !HasError()) {
            log_avatars.write(Qe::WARNING, "avatar of %n: no answer in time", m_Identifier);
            m_Texture = Qe::SharedPointer<TextureObject>();
            SetError(-1);
        }
        return HasError();
    }
    // Set before the request, since OnPlayers drops an answer that finds another phase.
    m_Phase = PhaseAsked;
    m_Waited = 0.0;
    Qe::DynamicArray<Qe::String> ids;
    ids.add(m_Identifier);
    LocalGameService::Get().LoadPlayers(
        ids, LocalGameService::Answer::create<cAppleAvatarTextureProcess, &cAppleAvatarTextureProcess::OnPlayers>(this),
        LocalGameService::Owner(this));
    return false;
}

void cAppleAvatarTextureProcess::OnPlayers(const GameServiceAnswer& answer)
{
    if (m_Phase != PhaseAsked || HasError() || GetState() >= PlatformLib::eProcessState::CancelPending) return;
    // An answer without a list leaves the phase alone, so the look-up runs on to the timeout and
    // ends with error -1.
    if (answer.hasList) m_Phase = PhaseAnswered;
}

void cAppleAvatarTextureProcess::Cancel()
{
    // Let go now, so the reference count falls without waiting for another OnWork.
    m_Texture = Qe::SharedPointer<TextureObject>();
    Process::Cancel();
}

// ---- one avatar ------------------------------------------------------------------------------

AvatarTextureProcess::AvatarTextureProcess(const PlatformLib::OnlineID& player, int size,
                                           const Qe::SharedPointer<TextureObject>& texture)
    : Process("AvatarTextureProcess", false), m_Texture(texture), m_Player(player), m_Size(size)
{
    // GetAvatarIconTexture passes the old texture when it replaces a failed entry; otherwise a new
    // one is made here, so GetTexture has an object before the look-up starts.
    if (!m_Texture) m_Texture = Qe::SharedPointer<TextureObject>(new TextureObject());
}

bool AvatarTextureProcess::OnStart(double)
{
    switch (m_StartStep) {
    case 0:
        m_Request = PlatformLib::RCOReference<cAppleAvatarTextureProcess>(new cAppleAvatarTextureProcess(m_Player, m_Texture));
        m_StartStep = 1;
        return false;
    case 1:
        // Returning false keeps the process in its start, which is how IsAvatarRequestOver and
        // FindOldestNonUsed tell that a look-up is still running.
        if (m_Request->GetState() != PlatformLib::eProcessState::Finished) return false;
        // A look-up that failed ends this process with its error, so the
        // next request for the player replaces it.
        if (m_Request->HasError()) {
            SetError(m_Request->GetErrorCode());
            Stop();
        }
        return true;
    default: Qe::fatal("avatar process: unknown start step");
    }
}

// Does no work: the process stays alive only to keep its texture in the cache.
bool AvatarTextureProcess::OnWork(double) { return m_Destroyed != 0; }

void AvatarTextureProcess::Destroy()
{
    m_Destroyed = 1;
    m_Texture = Qe::SharedPointer<TextureObject>();
    // The request is null when Destroy comes before the first OnStart.
    if (!m_Request.IsNull() && m_Request->GetState() != PlatformLib::eProcessState::Finished) m_Request->Cancel();
    if (GetState() != PlatformLib::eProcessState::Finished) Cancel();
}

// ---- the manager -------------------------------------------------------------------------------

TextureManager::TextureManager() : Service("TextureManager", true) {}

TextureManager::~TextureManager()
{
    // The event would otherwise keep a pointer to a dead manager; Online may be gone first, hence
    // the test.
    if (PlatformLib::Singleton<PlatformLib::Online>::Exists())
        PlatformLib::Online::Get()->networkTypeChanged.UnregisterEventHandler(this);
}

TextureManager* TextureManager::Get() { return PlatformLib::Singleton<TextureManager>::Get(); }
bool TextureManager::Exists() { return PlatformLib::Singleton<TextureManager>::Exists(); }

void TextureManager::Destroy()
{
    if (!Exists()) return;
    TextureManager* manager = Get();
    // Stopped by hand so that the entries are destroyed before the service itself goes.
    manager->OnStop(0.0);
    destroyOnlineService<TextureManager>();
}

float TextureManager::Now() { return static_cast<float>(PlatformLib::gProcessManager.GetLastTime()); }

Qe::SharedPointer<TextureObject> TextureManager::GetFriendAvatarTexture(const PlatformLib::OnlineID& player, int size)
{
    return GetAvatarIconTexture(player, size);
}

void TextureManager::Adopt(const PlatformLib::RCOReference<AvatarTextureProcess>& process)
{
    // A process made while the manager is enabled runs at once.
    if (m_Enabled && !process->IsProcessRegistered()) {
        process->Register();
        process->MarkRegistered();
    }
}

Qe::SharedPointer<TextureObject> TextureManager::GetAvatarIconTexture(const PlatformLib::OnlineID& player, int size)
{
    for (int i = 0; i < m_Entries.count; ++i) {
        PlatformLib::RCOReference<AvatarTextureProcess> entry = m_Entries[i];
        if (entry->GetPlayer().id != player.id || entry->GetSize() != size) continue;
        if (entry->GetState() == PlatformLib::eProcessState::Finished && entry->HasError()) {
            PlatformLib::RCOReference<AvatarTextureProcess> fresh(
                new AvatarTextureProcess(player, size, entry->GetTexture()));
            // The new entry takes the same slot and the same texture, so panes that hold the
            // object stay attached to the retry.
            m_Entries[i] = fresh;
            entry = fresh;
            Adopt(entry);
        }
        entry->SetLastUse(Now());
        return entry->GetTexture();
    }
    // With the cache full the caller gets a loose texture: no entry, no look-up, and the next call
    // for the player tries again.
    if (!CleanupBuffer()) return Qe::SharedPointer<TextureObject>(new TextureObject());
    PlatformLib::RCOReference<AvatarTextureProcess> entry(new AvatarTextureProcess(player, size));
    m_Entries.add(entry);
    entry->SetLastUse(Now());
    Adopt(entry);
    return entry->GetTexture();
}

bool TextureManager::IsAvatarRequestOver(const PlatformLib::OnlineID& player, int size) const
{
    for (const PlatformLib::RCOReference<AvatarTextureProcess>& entry : m_Entries) {
        if (entry->GetPlayer().id != player.id || entry->GetSize() != size) continue;
        // Working: the start (the look-up) is done; Finished: failed or gone.
        const PlatformLib::eProcessState state = entry->GetState();
        return state == PlatformLib::eProcessState::Working || state == PlatformLib::eProcessState::Finished ||
               entry->IsDestroyed();
    }
    return true;
}

bool TextureManager::CleanupBuffer()
{
    // Eleven or more entries are brought down to 10 if enough are unused. With 14 all in use one
    // more may still be added, making 15; at 15 the request is refused.
    while (m_Entries.count > SoftLimit) {
        const int oldest = FindOldestNonUsed();
        if (oldest < 0) break;
        // This local reference keeps the process alive after removeAt until Destroy has run.
        PlatformLib::RCOReference<AvatarTextureProcess> entry = m_Entries[oldest];
        m_Entries.removeAt(oldest);
        entry->Destroy();
    }
    return m_Entries.count < HardLimit;
}

int TextureManager::FindOldestNonUsed() const
{
    const float limit = Now() + 1.0f;
    int best = -1;
    for (int i = 0; i < m_Entries.count; ++i) {
        const AvatarTextureProcess& entry = *m_Entries[i];
        const PlatformLib::eProcessState state = entry.GetState();
        if (state != PlatformLib::eProcessState::Working && state != PlatformLib::eProcessState::Finished) continue;
        const Qe::SharedPointer<TextureObject>& texture = entry.GetTexture();
        // One reference is the entry's own; a second means something else, such as a pane, still
        // holds the texture.
        if (texture && texture->getReferenceCount() > 1) continue;
        if (!(entry.GetLastUse() < limit)) continue;
        // The strict comparison keeps the lower index when two times are equal; -1 is left when
        // nothing qualifies.
        if (best < 0 || entry.GetLastUse() < m_Entries[best]->GetLastUse()) best = i;
    }
    return best;
}

void TextureManager::Enable()
{
    if (m_Enabled) return;
    m_Enabled = 1;
    for (int i = 0; i < m_Entries.count;) {
        AvatarTextureProcess& entry = *m_Entries[i];
        const Qe::SharedPointer<TextureObject>& texture = entry.GetTexture();
        // These entries have not run yet, as Adopt registers only when enabled. One with an empty
        // texture that nobody else holds is no longer wanted, and it has no look-up to cancel.
        if (texture && (texture->texture || texture->getReferenceCount() > 1)) {
            if (!entry.IsProcessRegistered()) {
                entry.Register();
                entry.MarkRegistered();
            }
            ++i;
        } else {
            m_Entries.removeAt(i);
        }
    }
}

void TextureManager::OnNetworkTypeChanged(s32, s32)
{
    if (!m_Enabled) Enable();
}

bool TextureManager::OnStart(double)
{
    if (!m_Enabled) Enable();
    if (PlatformLib::Singleton<PlatformLib::Online>::Exists())
        PlatformLib::Online::Get()->networkTypeChanged.Register<TextureManager, &TextureManager::OnNetworkTypeChanged>(this);
    return true;
}

bool TextureManager::OnStop(double)
{
    if (PlatformLib::Singleton<PlatformLib::Online>::Exists())
        PlatformLib::Online::Get()->networkTypeChanged.UnregisterEventHandler(this);
    // Destroyed before the array is emptied, so running look-ups are cancelled; panes keep the
    // textures they hold.
    for (int i = 0; i < m_Entries.count; ++i) m_Entries[i]->Destroy();
    m_Entries.destroy();
    return true;
}
