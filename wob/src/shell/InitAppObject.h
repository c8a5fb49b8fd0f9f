#pragma once
// The boot: one step per frame, in this order, then the starter flow object
// (the GUI starter, through shellHooks.makeStarterFlowObject) is made
// current. Steps that reach later subsystems go through the shell hooks.
//
//   1 PreInit              the file-system roots in the log
//   2 ObtainGameDataPath   the applet's and the file system's data folder
//   3 ApplyPatchData       nothing: the application patches no files
//   4 InitGame             the game configuration, then onInitGame (metrics)
//   5 ApplyLanguageSettings  language, "game_cfg.qep|strings" tables,
//                          onLanguageApplied
//   6 InitPlatform         network state, game service, applet, game object
//   7 LoadGameData         onLoadGameData, the user profile, game data loaded
//   8 PreChangeGameFlow    waits until the profile's load has been applied
//   9 ChangeGameFlow       the starter flow object
//
// A game configuration that cannot be read stops the boot: the reason,
// naming the path, is logged and kept, and the game flow quits.
#include "qe/String.h"
#include "shell/GameFlow.h"

class InitAppObject : public GameFlowObject {
public:
    enum Step : int {
        PreInit,
        ObtainGameDataPath,
        ApplyPatchData,
        InitGame,
        ApplyLanguageSettings,
        InitPlatform,
        LoadGameData,
        PreChangeGameFlow,
        ChangeGameFlow,
        Done,
    };

    void process(float dt) override;

    Step step() const { return m_Step; }
    static const char* stepName(int step);

    // Why the boot stopped; empty while it has not.
    static Qe::PureString bootError();
    static bool bootFailed() { return !bootError().isEmpty(); }
    static void clearBootError();

private:
    bool run_(Step step);

    Step m_Step = PreInit;
};
