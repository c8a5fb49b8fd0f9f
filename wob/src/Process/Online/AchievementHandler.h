#pragma once
// The player's achievements on the platform game service: whether one is
// unlocked, unlocking one when a table earns it, a background check of the
// achievements asked about, and the social trophy groups of
// "game_cfg.qep|SocialTrophyList.cfg" that the trophy screen and the
// achievement pop-ups show.
#include "GUI/GUIQETexture.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/OnlineID.h"
#include "Process/PlatformLib/Process.h"
#include "qe/Array.h"
#include "qe/String.h"

namespace Qe {
class FileSystem;
}

class cPinballSocialTrophyGroupRTI;
class cPinballCheckAchiProcess;

// One group of trophies: an id, an icon and its trophies in file order.
class cPinballSocialTrophyGroup {
public:
    static constexpr int MaxText = 32;
    static constexpr int MaxPicture = 64;

    // The group reads its keys itself, so a bad value skips that key (or
    // trophy) instead of stopping the reader.
    static cPinballSocialTrophyGroupRTI s_ClassRTI;
    virtual cClassRTIBase* GetClass() const;
    virtual ~cPinballSocialTrophyGroup() = default;

    struct sTrophyEntry {
        int systemId = 0;
        // At most MaxText bytes each (MaxPicture for the picture), cut at a
        // character boundary.
        Qe::String name;
        Qe::String desc;
        // The "Desc" text when the file gives none.
        Qe::String unlockedDesc;
        Qe::String picture;
    };

    int GetID() const { return m_ID; }
    int GetTrophyCount() const { return m_Trophies.count; }
    const sTrophyEntry& GetTrophy(int index) const { return m_Trophies[index]; }
    // The icon's engine texture (null without an icon).
    Qe::Texture* GetTexture() const { return m_Icon.GetTexture(); }
    cGUIQETexture& GetIcon() { return m_Icon; }
    // The "TextureName" given (empty without one).
    const Qe::String& GetTextureName() const { return m_TextureName; }
    bool HasIcon() const { return !m_TextureName.isEmpty(); }

    // The configuration reader's entry points ("TextureName", "Trophies").
    void SetTextureName(const Qe::String& name);
    void ReadTrophies(const Qe::ConfigValue& list);

    int m_ID = -1;

private:
    cGUIQETexture m_Icon;
    Qe::String m_TextureName;
    Qe::DynamicArray<sTrophyEntry> m_Trophies;
};

class cPinballAchievementHandler : public PlatformLib::Service {
public:
    static constexpr const char* TrophyListPath = "game_cfg.qep|SocialTrophyList.cfg";

    struct sAchiInfo {
        int id = 0;
        bool unlocked = false;
    };

    cPinballAchievementHandler();
    ~cPinballAchievementHandler() override;

    // The one handler (created on first use).
    static cPinballAchievementHandler* Get();
    static bool Exists();
    // Shuts the handler down and deletes it (tests, program end).
    static void Destroy();

    // Reads the trophy groups (a missing or broken file leaves none) and
    // uploads their icons; background checks may start at once.
    void Init(Qe::PureString path = TrophyListPath, Qe::FileSystem* fs = nullptr);
    int InitFullGame(bool);
    bool AchievementsEnabled() const;
    bool IsAchivementUnlocked(int id);
    void SetUnlocked(int id);
    void SetUnlockedIfNot(int id);
    int FindSocialTrophyGrp(int id) const;
    void Reset();

    // The change counter: raised by every unlock request, reset and finished
    // check (screens refresh their trophy marks when it moves).
    int GetVersion() const { return m_Version; }
    int GetSocialTrophyGrpCount() const { return m_Groups.count; }
    cPinballSocialTrophyGroup* GetSocialTrophyGrp(int index) const { return m_Groups[index]; }
    int GetAchiInfoCount() const { return m_Infos.count; }
    const sAchiInfo& GetAchiInfo(int index) const { return m_Infos[index]; }
    bool IsFullGame() const { return m_FullGame; }
    float GetDelay() const { return m_Delay; }

    // Fired with the id when an achievement becomes unlocked.
    PlatformLib::Event<void(int)> unlockedEvent;

    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    bool OnStop(double dt) override;

private:
    void OnUserEvent(int code);
    void ClearGroups();
    int FindInfo(int id) const;

    int m_Version = 0;
    PlatformLib::OnlineID m_Player;
    PlatformLib::OnlineID m_ResetPlayer;
    float m_Delay = 0.0f;
    Qe::DynamicArray<sAchiInfo> m_Infos;
    int m_CheckIndex = 0;
    PlatformLib::RCOReference<cPinballCheckAchiProcess> m_Check;
    Qe::DynamicArray<cPinballSocialTrophyGroup*> m_Groups;
    bool m_FullGame = false;
    bool m_UserEventRegistered = false;
};

// Asks the platform whether one achievement is unlocked; the result byte
// holds the answer once finished.
class cPinballCheckAchiProcess : public PlatformLib::Process {
public:
    static PlatformLib::RCOReference<cPinballCheckAchiProcess> Create(int id);
    int GetID() const { return m_ID; }
    bool GetResult() const { return m_Result != 0; }

protected:
    explicit cPinballCheckAchiProcess(int id);
    int m_ID;
    u8 m_Result = 0;
};

class cAppleCheckAchiProcess : public cPinballCheckAchiProcess {
public:
    explicit cAppleCheckAchiProcess(int id) : cPinballCheckAchiProcess(id) {}
    bool OnWork(double dt) override;
};

// Reports one achievement to the platform (always, even when known).
class cPinballUnlockAchievement : public PlatformLib::Process {
public:
    static PlatformLib::RCOReference<cPinballUnlockAchievement> Create(int id);
    int GetID() const { return m_ID; }

protected:
    explicit cPinballUnlockAchievement(int id);
    int m_ID;
    u8 m_Phase = 0;
};

class cAppleUnlockAchievement : public cPinballUnlockAchievement {
public:
    explicit cAppleUnlockAchievement(int id) : cPinballUnlockAchievement(id) {}
    bool OnWork(double dt) override;
};

// A development aid that earns the running table's achievements one after
// another, every 5 s; created at game start and never switched on.
class cDebugAchievementUnlockerProcess : public PlatformLib::Process {
public:
    cDebugAchievementUnlockerProcess();
    ~cDebugAchievementUnlockerProcess() override;
    bool OnWork(double dt) override;
    bool IsActive() const { return m_Active; }
    void SetActive(bool active);

private:
    void OnTableLoaded(cObjectPtr event);

    bool m_Active = false;
    int m_Count = 0;
    float m_Timer = 0.0f;
};
