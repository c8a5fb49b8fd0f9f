#pragma once
// Friends' avatar pictures: panes ask for a player's picture and receive a
// shared texture object at once; one avatar process per (player, size)
// keeps it and runs the platform request. The manager caches them with a
// small limit and reclaims the least recently used ones nobody else holds.
// The platform request only looks the player up: the textures stay empty.
#include "GUI/GUIQETexture.h"
#include "Process/PlatformLib/OnlineID.h"
#include "Process/PlatformLib/Process.h"
#include "qe/Array.h"
#include "qe/SharedPointer.h"

namespace Qe {
class GraphicsContext;
}
struct GameServiceAnswer;

// The platform look-up of one player ("G:<id number>").
class cAppleAvatarTextureProcess : public PlatformLib::Process {
public:
    static constexpr s32 PhaseNotAsked = 0;
    static constexpr s32 PhaseAsked = 1;
    static constexpr s32 PhaseAnswered = 4;

    cAppleAvatarTextureProcess(const PlatformLib::OnlineID& player, const Qe::SharedPointer<TextureObject>& texture);
    bool OnWork(double dt) override;
    void Cancel() override;
    s32 GetPhase() const { return m_Phase; }
    // The identifier asked for.
    const Qe::String& GetIdentifier() const { return m_Identifier; }

private:
    void OnPlayers(const GameServiceAnswer& answer);

    PlatformLib::OnlineID m_Player;
    s32 m_Phase = PhaseNotAsked;
    Qe::SharedPointer<TextureObject> m_Texture;
    Qe::String m_Identifier;
    double m_Waited = 0.0;
};

class AvatarTextureProcess : public PlatformLib::Process {
public:
    AvatarTextureProcess(const PlatformLib::OnlineID& player, int size,
                         const Qe::SharedPointer<TextureObject>& texture = Qe::SharedPointer<TextureObject>());
    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    void Destroy();

    const Qe::SharedPointer<TextureObject>& GetTexture() const { return m_Texture; }
    const PlatformLib::OnlineID& GetPlayer() const { return m_Player; }
    int GetSize() const { return m_Size; }
    float GetLastUse() const { return m_LastUse; }
    void SetLastUse(float t) { m_LastUse = t; }
    bool IsDestroyed() const { return m_Destroyed != 0; }
    bool IsProcessRegistered() const { return m_Registered != 0; }
    void MarkRegistered() { m_Registered = 1; }
    const PlatformLib::RCOReference<cAppleAvatarTextureProcess>& GetRequest() const { return m_Request; }

private:
    Qe::SharedPointer<TextureObject> m_Texture;
    PlatformLib::OnlineID m_Player;
    float m_LastUse = 0.0f;
    u8 m_Destroyed = 0;
    u8 m_Registered = 0;
    u8 m_StartStep = 0;
    s32 m_Size;
    PlatformLib::RCOReference<cAppleAvatarTextureProcess> m_Request;
};

class TextureManager : public PlatformLib::Service {
public:
    static constexpr s16 SoftLimit = 10;
    static constexpr s16 HardLimit = 15;

    TextureManager();
    ~TextureManager() override;

    static TextureManager* Get();
    static bool Exists();
    static void Destroy();

    Qe::SharedPointer<TextureObject> GetFriendAvatarTexture(const PlatformLib::OnlineID& player, int size);
    Qe::SharedPointer<TextureObject> GetAvatarIconTexture(const PlatformLib::OnlineID& player, int size);
    // True once no picture will arrive for the player any more: the look-up
    // has ended (answered, failed or timed out) or nothing asks for it.
    bool IsAvatarRequestOver(const PlatformLib::OnlineID& player, int size) const;
    void OnUpload(Qe::GraphicsContext&) {}
    void OnRemoveFrom(Qe::GraphicsContext&) {}

    // Registers the held processes with the process manager; from then on
    // every new avatar process is registered when it is made.
    void Enable();
    bool IsEnabled() const { return m_Enabled != 0; }
    int GetEntryCount() const { return m_Entries.count; }
    const PlatformLib::RCOReference<AvatarTextureProcess>& GetEntry(int i) const { return m_Entries[i]; }

    bool OnStart(double dt) override;
    bool OnWork(double) override { return false; }
    bool OnStop(double dt) override;

    // Seconds of uptime (the process manager's clock).
    static float Now();

private:
    bool CleanupBuffer();
    int FindOldestNonUsed() const;
    void Adopt(const PlatformLib::RCOReference<AvatarTextureProcess>& process);
    void OnNetworkTypeChanged(s32, s32);

    u8 m_Enabled = 0;
    Qe::DynamicArray<PlatformLib::RCOReference<AvatarTextureProcess>> m_Entries;
};
