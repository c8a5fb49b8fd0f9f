#pragma once
// The shell calls code of subsystems that are built after it (metrics, the
// GUI, skins, the catalogue, events) at fixed moments of start-up and of
// every frame. Those subsystems register their functions into named slots
// here; the shell calls a slot's hooks in its own order, given by each
// hook's rank, whatever the order in which they registered. An empty slot is
// skipped, so the shell runs before anything is registered.
//
//   shellHooks.onLoadGameData.add(HookRank::TableInfo, &initializeTableInfo);
#include "qe/Array.h"
#include "qe/Delegate.h"
#include "qe/String.h"

#include <type_traits>

namespace Qe::Fp {
class Model;
}

class GameFlowObject;

// Ranks of the hooks whose order the shell fixes. Within one rank the
// earlier registration runs first.
namespace HookRank {
// onInitGame
constexpr int MetricInit = 10;
constexpr int MetricSessionStart = 20;
// onLoadGameData
constexpr int GuiParamHolder = 10;
constexpr int GuiInitialize = 20;
constexpr int GuiSfx = 30;
constexpr int GuiSkins = 40;
constexpr int PtsHandlerInit = 50;
constexpr int TableInfo = 60;
constexpr int FsTableInfo = 70;
constexpr int TableInfoHolderInit = 80;
// onAfterSubSteps
constexpr int PtsHandlerUpdate = 10;
constexpr int TableInfoHolderUpdate = 20;
constexpr int EnumerateTables = 30;
// Anything without a fixed place.
constexpr int Default = 100;
// onStartupFinished: the event goes after everything start-up's end creates.
constexpr int StartupFinishedEvent = 1000;
} // namespace HookRank

template <class Signature>
class HookSlot;

template <class R, class... Args>
class HookSlot<R(Args...)> {
public:
    using Function = R (*)(Args...);
    using Method = Qe::Delegate<R(Args...)>;

    void add(int rank, Function function) { insert_(Entry{rank, function, Method()}); }
    void add(int rank, Method method) { insert_(Entry{rank, nullptr, method}); }
    // Removes every registration of the function (or delegate).
    void remove(Function function) {
        removeIf_([&](const Entry& e) { return e.function == function; });
    }
    void remove(Method method) {
        removeIf_([&](const Entry& e) { return !e.function && e.method == method; });
    }
    void clear() { m_entries.destroy(); }
    bool isEmpty() const { return m_entries.count == 0; }
    int count() const { return m_entries.count; }

    // Every hook in rank order (results dropped).
    void operator()(Args... args) const {
        for (int i = 0; i < m_entries.count; ++i) invoke_(m_entries[i], args...);
    }
    // The result of the first hook in rank order; `fallback` for an empty slot.
    template <class Result = R>
        requires(!std::is_void_v<Result>)
    Result callFirst(Result fallback, Args... args) const {
        if (m_entries.count == 0) return fallback;
        return invoke_(m_entries[0], args...);
    }

private:
    struct Entry {
        int rank;
        Function function;
        Method method;
    };

    static R invoke_(const Entry& e, Args... args) {
        if (e.function) return e.function(args...);
        return e.method(args...);
    }
    void insert_(const Entry& entry) {
        int at = m_entries.count;
        while (at > 0 && m_entries[at - 1].rank > entry.rank) --at;
        m_entries.addAt(at, entry);
    }
    template <class Test>
    void removeIf_(Test test) {
        int kept = 0;
        for (int i = 0; i < m_entries.count; ++i)
            if (!test(m_entries[i])) m_entries[kept++] = m_entries[i];
        m_entries.count = kept;
    }

    Qe::DynamicArray<Entry> m_entries;
};

struct ShellHooks {
    // Engine start, before anything else: the telemetry catalogue.
    HookSlot<void()> onInitializeFirst;
    // The table logic's host interface.
    HookSlot<void()> createHostInterface;
    // Boot step InitGame, after the game configuration: metrics.
    HookSlot<void()> onInitGame;
    // Boot step ApplyLanguageSettings: the language code in use.
    HookSlot<void(Qe::PureString)> onLanguageApplied;
    // Boot step LoadGameData: GUI, sounds, skins, catalogue, table list.
    HookSlot<void()> onLoadGameData;
    // cWOBGame::OnGameDataLoaded.
    HookSlot<void()> onGameDataLoaded;
    // The flow object the boot hands over to (the GUI starter).
    HookSlot<GameFlowObject*()> makeStarterFlowObject;
    // Qe::step: before anything of the frame, each sub-step, after them.
    HookSlot<void(float)> onFrameBegin;
    HookSlot<void(float)> onSubStep;
    HookSlot<void(float)> onAfterSubSteps;
    // Session events and the platform game-service view.
    HookSlot<void()> onSessionBegin;
    HookSlot<void()> onSessionEnd;
    HookSlot<void(bool)> onGameCenterPopUp;
    HookSlot<void(int)> onWatchTrailer;
    // After onWatchTrailer: opens the table's trailer, or tells there is none.
    HookSlot<void(int)> showTrailer;
    HookSlot<void()> onProfileLoaded;
    // A profile load was applied or a profile save finished.
    HookSlot<void()> onProfileChanged;
    HookSlot<void(int, Qe::PureString)> onPush;
    // Telemetry hears that the game exits (GameFlow::quit, after onSessionEnd).
    HookSlot<void()> onTelemetryGameExit;
    // cApplet::Init: the presence handler; SetPresence forwards here.
    HookSlot<void()> onAppletInit;
    HookSlot<void(Qe::PureString)> setPresence;
    // cWOBGame::Init and OnStartupFinished.
    HookSlot<void()> onGameInit;
    HookSlot<void()> onStartupFinished;
    // PingURL's HTTP GET, handed a checked link (not awaited).
    HookSlot<void(const char*)> sendPing;
    // The GUI skin handler's forwards.
    HookSlot<void(int)> activateGuiSkin;
    HookSlot<void(int)> activateGuiSkinByIndex;
    HookSlot<void(int)> refreshGuiSkin;
    HookSlot<void()> guiSkinInitialize;
    HookSlot<void(float)> guiSkinProcess;
    HookSlot<void(Qe::Fp::Model*)> guiSkinUpdateMaterials;
    HookSlot<bool()> isGuiSkinChangePrepared;
    // Net::ForceSignInIfNeeded with internet and no player: the sign-in
    // process, handed the caller's delegate.
    HookSlot<void(Qe::Delegate<void(bool)>)> startSignIn;
    // A notice box: a text key and one button key (the shell does not link
    // the message boxes; the menus fill this).
    HookSlot<void(Qe::PureString text, Qe::PureString button)> showMessageBox;
    // The game service's player signed in: telemetry "SYSID" member and
    // value; the achievement handler resets from the unlocked list.
    HookSlot<void(int, Qe::PureString)> setTelemetrySysId;
    HookSlot<void()> onAchievementsLoaded;
    // The game service asks the player to authenticate.
    HookSlot<void()> requestAuthentication;
    // The engine shuts down: the game flow has ended its objects, the GL
    // context is still current. What lives as long as the process (the
    // GUI's shared layers, its models and texts) is let go here, before the
    // program's static objects go in no fixed order.
    HookSlot<void()> onShutdown;
};

extern ShellHooks shellHooks;
