#pragma once
// The push-notification manager: queues the commands of push
// notifications and shows them one at a time as message boxes while the
// main menu's root screen is open, and keeps the notification data package
// "PushNotifData.qep" (version.txt; Config.cfg with a "Data" list of blocks
// with "ID" and "URL", the links open-link notifications open) current.
//
// States: 0 update the data, 1 apply it, 2 wait for the main menu, 3 idle
// and show (a notification 2 s after the last box, when no box is open
// anywhere), 4 a notification's box is open. Every queued notification
// sends the manager back to 0 first; idle with an empty queue it updates
// once an hour. A start tip shown less than 20 s ago keeps notifications
// with the same text key from showing.
#include "GUI/RTISystem/ClassRTI.h"
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "qe/Array.h"
#include "qe/String.h"

namespace Qe {
class FileSystem;
}
class cKPPushNotificationManager;
class cUpdatePushNotifDataProcess;

// Hands every key of "Config.cfg" to the manager.
class tPushNotificationManagerClassRTI : public tClassRTI<cKPPushNotificationManager> {
public:
    tPushNotificationManagerClassRTI();
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
};

class cKPPushNotificationManager : public PlatformLib::Process {
public:
    static constexpr float RecentStartTipSeconds = 20.0f;
    static constexpr float UpdateInterval = 3600.0f;

    struct sNotificationData {
        Qe::String id;
        int tableId = -1;
        Qe::String tableNames[4];
        Qe::String textKey;
        Qe::String uniqueId;
        Qe::String link;
        int dialogType = 0;
        int kind = -1;  // 0 table released, 1 open link, 2 inform, 3 tables released, 5 tournament game
    };
    struct sDataEntry {
        Qe::String id;
        Qe::String url;
    };

    static tPushNotificationManagerClassRTI s_ClassRTI;

    cKPPushNotificationManager();
    ~cKPPushNotificationManager() override;
    // The one manager, made (and registered) on first use.
    static cKPPushNotificationManager* Get();
    static bool Exists();
    // Ends the manager: unregistered and let go (tests, shutdown).
    static void Destroy();

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    bool OnStart(double dt) override;
    bool OnWork(double dt) override;

    void TableReleased(const Qe::String& id, int tableId, int dialogType, const Qe::String& textKey,
                       const Qe::String& uniqueId);
    void OpenURL(const Qe::String& id, const Qe::String& textKey, const Qe::String& uniqueId);
    void Inform(const Qe::String& id, const Qe::String& textKey);
    void MultiTableReleased(const Qe::String& id, const Qe::String& textKey,
                            const Qe::EmbeddedArray<Qe::String, 4>& tableNames);
    void StartSkillzGame(const Qe::String& id);
    void SetStartWithNotification(bool start) { m_StartWithNotification = start; }
    void SetLastStartTipInfo(const Qe::String& key);
    bool LastMessageKeyIsStartTipKey() const;

    bool LoadFromFile(Qe::PureString path, bool onlyNewer);
    void TryLoadCached();
    bool CreateFromFS(Qe::FileSystem& fileSystem, Qe::PureString prefix, bool onlyNewer);
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer);

    // The root screen's events.
    void OnRootScreenOpened(cObjectPtr event);
    void OnRootScreenClosed(cObjectPtr event);

    Qe::String m_RecentStartTipKey;
    Qe::String m_LastMessageKey;
    float m_RecentStartTipTimer = 0.0f;
    float m_Delay = 2.0f;
    float m_DelayReload = 2.0f;
    float m_NextUpdateTime = 0.0f;
    bool m_Enabled = false;
    bool m_StartWithNotification = false;
    bool m_Pending = false;
    int m_State = 0;
    PlatformLib::RCOReference<cGUIMsgBoxProcess> m_MessageBox;
    Qe::DynamicArray<sDataEntry> m_Data;
    int m_Version = 0;
    PlatformLib::RCOReference<cUpdatePushNotifDataProcess> m_UpdateProcess;
    Qe::DynamicArray<sNotificationData> m_Queue;

    // Uptime in seconds; tests replace it.
    static double (*s_Uptime)();

private:
    void Queue(const sNotificationData& notification);
    void ShowNotification();
    void DropHead();
    cGUIMsgBoxProcess* OpenBox(const Qe::String& textKey, cGUIMsgBoxProcess::Handler action);
    void OnInformDialogClosed(cGUIMsgBoxProcess* box);
    void OnURLDialogClosed(cGUIMsgBoxProcess* box);

    PlatformLib::RCOReference<cKPPushNotificationManager> m_Self;
};
