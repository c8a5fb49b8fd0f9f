/*
 * Boots the application as a state machine: each call of process runs the current step through
 * run_, and true moves on to the next step while false leaves the same one to run again. The order
 * matters, since the configuration and string tables are read through the file system whose base
 * folder ObtainGameDataPath sets. A configuration that cannot be read leaves an error text behind,
 * and process does nothing more while that text is set.
 */
#include "shell/InitAppObject.h"

#include "Process/PlatformLib/System.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "shell/Applet.h"
#include "shell/GameConfig.h"
#include "shell/GameServiceGlue.h"
#include "shell/Net.h"
#include "shell/PlatformHelpers.h"
#include "shell/ShellHooks.h"
#include "shell/ShellStarterObject.h"
#include "shell/StringTable.h"
#include "shell/UserProfile.h"

namespace {

Qe::Log log_boot(Qe::log, "boot", Qe::INFO);

// Built on first use and shared by every instance, so the static bootFailed can test it without an
// InitAppObject.
Qe::String& bootErrorText() {
    static Qe::String text;
    return text;
}

// Indexed by the Step value, so a step added to the enum needs its name at the same position here.
constexpr const char* stepNames[] = {
    "PreInit",      "ObtainGameDataPath", "ApplyPatchData",    "InitGame", "ApplyLanguageSettings",
    "InitPlatform", "LoadGameData",       "PreChangeGameFlow", "ChangeGameFlow", "Done",
};

} // namespace

const char* InitAppObject::stepName(int step) {
    return step >= 0 && step <= Done ? stepNames[step] : "?";
}

Qe::PureString InitAppObject::bootError() { return bootErrorText(); }
void InitAppObject::clearBootError() { bootErrorText() = Qe::String(); }

void InitAppObject::process(float) {
    if (m_Step == Done || bootFailed()) return;
    if (run_(m_Step)) m_Step = static_cast<Step>(m_Step + 1);
}

bool InitAppObject::run_(Step step) {
    switch (step) {
    case PreInit:
        log_boot.write(Qe::INFO, "documents %n, cache %n", getDocumentPath(), getCachePath());
        return true;
    case ObtainGameDataPath: {
        // The applet's folder (set from the command line) is the file
        // system's base: every relative name is found below it.
        Qe::String folder(gApplet.GetGameDataFolder());
        // A folder "data" becomes "data/"; an empty one stays empty, because a slash alone would
        // name the root directory.
        if (!folder.isEmpty() && folder.data()[folder.length() - 1] != '/') folder += '/';
        // Packages stay open under their relative names: those read from
        // another folder (an earlier boot's) must not answer for this one.
        if (Qe::fileSystem_default.m_baseFolder != Qe::PureString(folder)) Qe::fileSystem_default.closeCached();
        Qe::fileSystem_default.m_baseFolder = folder;
        PlatformLib::System::Get()->SetGameDataFolder(gApplet.GetGameDataFolder());
        log_boot.write(Qe::INFO, "game data in %n", folder.isEmpty() ? Qe::PureString("./") : Qe::PureString(folder));
        return true;
    }
    case ApplyPatchData:
        return true;
    case InitGame: {
        Qe::String error;
        if (!gGameConfig.Read(Qe::fileSystem_default, cGameConfig::DefaultPath, error)) {
            Qe::String text(error);
            text += " (in ";
            text += Qe::fileSystem_default.m_baseFolder.isEmpty() ? Qe::PureString("./")
                                                                  : Qe::PureString(Qe::fileSystem_default.m_baseFolder);
            text += ")";
            // The folder suffix keeps this text non-empty even when Read gives no reason; process
            // relies on that to stop rather than try InitGame again on its next call.
            bootErrorText() = text;
            log_boot.write(Qe::ERROR, "boot stopped: %n", text);
            gameFlow.quit();
            return false;
        }
        shellHooks.onInitGame();
        return true;
    }
    case ApplyLanguageSettings: {
        const Qe::String language = appleLanguage();
        gApplet.SetLanguage(language);
        StringTable::sInstance.clear();
        StringTable::sInstance.addFile(Qe::fileSystem_default, "game_cfg.qep|strings", false);
        shellHooks.onLanguageApplied(gApplet.GetLanguage());
        return true;
    }
    case InitPlatform:
        // The internet flag starts false, so it is refreshed before the game service starts.
        net.Update();
        // The game service's data first: signing in merges the player's
        // unlocked achievements from it.
        LocalGameService::Get().Load();
        GameCenter::Start(Qe::fileSystem_default);
        gApplet.Init();
        gApplet.GetGame().Init();
        return true;
    case LoadGameData:
        shellHooks.onLoadGameData();
        userProfile.init();
        gApplet.GetGame().OnGameDataLoaded();
        return true;
    case PreChangeGameFlow:
        // Returning false makes process ask again on its next call, so frames keep running during
        // the wait.
        return !userProfile.isLoadPending();
    case ChangeGameFlow: {
        // A null result selects the shell's own starter, so the boot can finish without a
        // registered hook.
        GameFlowObject* starter = shellHooks.makeStarterFlowObject.callFirst(static_cast<GameFlowObject*>(nullptr));
        if (!starter) {
            log_boot.write(Qe::INFO, "no starter registered: the shell's own starter runs");
            starter = new ShellStarterObject;
        }
        gameFlow.changeTo(starter);
        log_boot.write(Qe::INFO, "boot done");
        return true;
    }
    case Done:
        return true;
    }
    return true;
}
