#pragma once
// The file work around the user profile, as processes of the platform
// library's process manager:
//
// - cPinballLoadProfileProcess reads "profile.dat" in one step (the load
//   waits for the saves of the file still in flight, so it reads what was
//   last saved); UserProfile::init starts it and UserProfile::process
//   applies its buffer once it has finished.
// - cPinballSaveProfileProcess takes the finished bytes of one save
//   (UserProfile::write_ builds them on the main thread) and hands them to
//   a SaveFileJob on the file worker of the JobManager; the process
//   finishes when the job reports. The worker touches no profile object.
//
// cUserProfileHandler keeps a second copy of five sections (table records,
// arcade effects, sounds, table HUD, controls) in a per-player file
// "<documents>/profile_<player id>.dat":
//
//   u32 L, u32 CRC-32 of the L bytes that follow, then per section
//   u16 id, u32 size, size bytes (the section's version byte, then its
//   data); little-endian.
//
// The game never binds the handler to a player (IsValid answers false, so
// the settings accessors read the local profile); tests and the fuzz
// target do, through Bind.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/FileJob.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/Singleton.h"
#include "shell/UserProfileSections.h"

class cPinballLoadProfileProcess : public PlatformLib::Process {
public:
    // A registered load of the local profile file (cDefaultLoadProfileProcess).
    static PlatformLib::RCOReference<cPinballLoadProfileProcess> Create();

    // The file's bytes once finished; null with error -1 when the file is
    // missing, empty or unreadable.
    const PlatformLib::RCOReference<PlatformLib::DataBuffer>& GetBuffer() const { return m_Buffer; }
    bool IsFinished() const { return GetState() == PlatformLib::eProcessState::Finished; }

protected:
    explicit cPinballLoadProfileProcess(Qe::PureString name) : Process(name, true) {}

    PlatformLib::RCOReference<PlatformLib::DataBuffer> m_Buffer;
    s32 m_Value = 0;
};

class cDefaultLoadProfileProcess : public cPinballLoadProfileProcess {
public:
    cDefaultLoadProfileProcess() : cPinballLoadProfileProcess("cPinballLoadProfileProcess") {}
    bool OnWork(double dt) override;
};

class cPinballSaveProfileProcess : public PlatformLib::Process {
public:
    // A registered save of `buffer` to the local profile file
    // (cDefaultSaveProfileProcess); the flag is not used. The bytes go to
    // the file worker at once.
    static PlatformLib::RCOReference<cPinballSaveProfileProcess>
    Create(PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer, bool unused);

    // The save on the worker (Wait and the outcome go through it).
    const PlatformLib::RCOReference<PlatformLib::SaveFileJob>& GetJob() const { return m_Job; }
    bool IsFinished() const { return GetState() == PlatformLib::eProcessState::Finished; }

protected:
    cPinballSaveProfileProcess(Qe::PureString name, PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer);

    PlatformLib::RCOReference<PlatformLib::DataBuffer> m_Buffer;
    s32 m_Value = 0;
    PlatformLib::RCOReference<PlatformLib::SaveFileJob> m_Job;
};

class cDefaultSaveProfileProcess : public cPinballSaveProfileProcess {
public:
    explicit cDefaultSaveProfileProcess(PlatformLib::RCOReference<PlatformLib::DataBuffer> buffer)
        : cPinballSaveProfileProcess("cPinballSaveProfileProcess", buffer)
    {
    }
    // Finished once the job reports; a failed save is the profile's to log.
    bool OnWork(double dt) override;
};

class cUserProfileHandler : public PlatformLib::Service {
public:
    enum eRequest : s32 { Request_None = 0, Request_Load = 1, Request_Save = 2 };
    static constexpr int SectionCount = 5;
    static constexpr int HeaderBytes = 8;

    static cUserProfileHandler* Get() { return PlatformLib::Singleton<cUserProfileHandler>::Get(); }

    cUserProfileHandler();

    // Never valid: the game has no per-player profile on this platform.
    bool IsValid() const { return false; }
    // The next step saves.
    void Save() { m_Request = Request_Save; }
    // Binds the handler to a player and asks for a load (the game never
    // does; tests and the fuzz target).
    void Bind(s64 playerId);

    // Every step: a save or load request, then nothing until the next.
    bool OnWork(double dt) override;

    // The per-player file of the bound player; empty when none is bound.
    Qe::String GetFileName() const;
    // Writes the sections when bound, loaded and one of them changed since
    // the last load or save; false when nothing was handed to the file
    // worker.
    bool SaveUserProfile();
    // Reads the per-player file; the loaded event fires when the file was
    // read whole. A missing file leaves the sections as they are.
    void LoadUserProfile();
    // The load of a file's bytes (the fuzz target's entry): false when the
    // length, the checksum or a section is damaged, then no section changes.
    bool ReadFile(const u8* data, int size);
    // The file's bytes for the current sections.
    void BuildFile(ProfileWriter& out) const;

    PlatformLib::Event<void()> loaded;

    s64 GetPlayerId() const { return m_PlayerId; }
    s32 GetRequest() const { return m_Request; }
    bool IsLoaded() const { return m_Loaded != 0; }
    // The pending save, if any (tests wait for it).
    const PlatformLib::RCOReference<PlatformLib::SaveFileJob>& GetSaveJob() const { return m_SaveJob; }

    UserProfileTablesSection& tables() { return m_Tables; }
    UserProfileArcadeFXSection& arcadeFX() { return m_ArcadeFX; }
    UserProfileSFXSection& sfx() { return m_Sfx; }
    UserProfileTableHUDSection& tableHud() { return m_Hud; }
    UserProfileControlSection& control() { return m_Control; }
    UserProfileSection* section(int index) { return m_Sections[index]; }

private:
    // Each section's bytes, to tell which changed since the last load or save.
    void snapshot(Qe::DynamicArray<u8>* out) const;

    s64 m_PlayerId = -1;
    s32 m_Request = Request_None;
    UserProfileTablesSection m_Tables;
    UserProfileArcadeFXSection m_ArcadeFX;
    UserProfileSFXSection m_Sfx;
    UserProfileTableHUDSection m_Hud;
    UserProfileControlSection m_Control;
    UserProfileSection* m_Sections[SectionCount];
    Qe::DynamicArray<u8> m_Saved[SectionCount];
    u8 m_Loaded = 0;
    PlatformLib::RCOReference<PlatformLib::SaveFileJob> m_SaveJob;
};
