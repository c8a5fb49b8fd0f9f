/*
 * Plays packaged tables inside this process, frame by frame from a key script, and records events,
 * sounds, display and score bookkeeping. start() points process-wide hooks, folders and the engine
 * at the run, step() feeds due input, advances the engine by one fixed time step and then observes
 * the tables, and the destructor puts the changed settings back. The hooks are plain functions
 * that find the run's table through file-level pointers, so one run can be active at a time. The
 * logs work by difference: a look compares the table with what the last look stored.
 * runScriptedGame drives the whole sequence for one game.
 */
#include "qcontent/TableRun.h"

#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/RGXLight.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/Sensor/TSSensor.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "physics/Ball.h"
#include "physics/Sensor.h"
#include "qe/FileSystem.h"
#include "qe/BitmapRepository.h"
#include "qe/Gamepad.h"
#include "qe/MaterialRepository.h"
#include "qe/System.h"
#include "shell/Applet.h"
#include "shell/Controller.h"
#include "shell/Engine.h"
#include "shell/GameFlow.h"
#include "shell/InitAppObject.h"
#include "shell/ScriptedKeys.h"
#include "shell/ShellHooks.h"
#include "shell/SoundManager.h"
#include "shell/_linux/InputStandIn.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"
#include "table/ResultScreenRestart.h"
#include "table/TableGuiHooks.h"
#include "tablelist/TableList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace QContent {

// An event is one line of text, such as "120 score 5000"; with empty data the line ends after the
// kind, without a trailing space.
void EventLog::add(int frame, std::string const& kind, std::string const& data)
{
    std::string line = std::to_string(frame) + " " + kind;
    if (!data.empty())
        line += " " + data;
    m_Lines.push_back(std::move(line));
}

// Reduces a path to the bare name used in the logs: "table|sfx/ding.wav" becomes "ding". The '|'
// counts as a separator too, because it stands between a package and the path inside it.
std::string waveName(std::string path)
{
    size_t const cut = path.find_last_of("/|");
    if (cut != std::string::npos)
        path = path.substr(cut + 1);
    // A name must be longer than the suffix to lose it, so ".wav" alone stays as it is. The
    // suffixes are tried in turn: "a.xma.wav" loses both, "a.wav.xma" only the last.
    for (char const* suffix : {".wav", ".xma"})
        if (path.size() > 4 && path.compare(path.size() - 4, 4, suffix) == 0)
            path.resize(path.size() - 4);
    return path;
}

namespace {

// Passes the length along, so the engine string need not end in a zero byte.
std::string waveNameOf(Qe::PureString path) { return waveName(std::string(path.data(), size_t(path.length()))); }

} // namespace

// Logs what changed since the last look and then stores the new values, so a second look at an
// unchanged table adds nothing. The order of the checks is the order of the lines within a frame.
void EventLog::observe(int frame, PlayTable const& table)
{
    // A game that began and ended between two looks still shows both.
    bool const began = table.m_GameInProgress && !m_InGame;
    bool const ended = table.m_GameOver && !m_Over;
    if (began || (ended && !m_InGame))
        add(frame, "game_begin");
    if (table.nBalls() != m_Balls) {
        m_Balls = table.nBalls();
        add(frame, "balls_left", std::to_string(m_Balls));
    }
    if (table.score() != m_Score) {
        m_Score = table.score();
        add(frame, "score", std::to_string(m_Score));
    }
    // Comes after the score line, so the last change of score stands before the end of the game
    // that earned it.
    if (ended)
        add(frame, "game_end", std::to_string(table.score()));
    m_InGame = table.m_GameInProgress;
    m_Over = table.m_GameOver;
    // The view and the music as the table sets them up are no news; each
    // change after that is.
    if (table.cameraMode() != m_Camera) {
        // Indexed by the camera mode, so the order must follow the mode's values; a mode outside 0
        // to 3 is logged as "?".
        static char const* const kModes[] = {"none", "fixed", "ball", "sixaxis"};
        if (m_Camera != kUnseen)
            add(frame, "camera", table.cameraMode() >= 0 && table.cameraMode() < 4 ? kModes[table.cameraMode()] : "?");
        m_Camera = table.cameraMode();
    }
    // Compares the frame of the request, not the wave: asking for the same music again at a later
    // frame is logged as well. A negative request is written as "table".
    if (s64(table.musicRequestFrame()) != m_MusicFrame) {
        if (m_MusicFrame != kUnseen)
            add(frame, "music",
                table.requestedMusic() < 0 ? "table" : waveNameOf(sfxManager.wavePath(table.requestedMusic())));
        m_MusicFrame = s64(table.musicRequestFrame());
    }
}

std::string EventLog::text() const
{
    std::string all;
    for (std::string const& line : m_Lines)
        all += line + "\n";
    return all;
}

void SoundLog::add(int frame, std::string name) { m_Starts.push_back(Start{frame, std::move(name)}); }

// Compares whole names in the form waveName gives, so the count is for "ding", not "ding.wav".
int SoundLog::count(std::string const& name) const
{
    int n = 0;
    for (Start const& s : m_Starts)
        n += s.name == name;
    return n;
}

std::string SoundLog::text() const
{
    std::string all;
    for (Start const& s : m_Starts)
        all += std::to_string(s.frame) + " " + s.name + "\n";
    return all;
}

// Counts the dots with value 1 or 2; 0 and values above 2 are not lit.
int DisplayCapture::lit() const
{
    int n = 0;
    for (u8 d : dots)
        n += d == 1 || d == 2;
    return n;
}

// The dots lie row by row, so x 3 in row 2 is at index 2 * kWidth + 3. A place off the display, or
// a capture without a full set of dots, reads as 0.
u8 DisplayCapture::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= DotMatrixDevice::kWidth || y >= DotMatrixDevice::kHeight ||
        dots.size() != size_t(DotMatrixDevice::kDots))
        return 0;
    return dots[size_t(y * DotMatrixDevice::kWidth + x)];
}

// ---- ScoreLedger ---------------------------------------------------------------------------

s64 ScoreLedgerGame::sum() const
{
    s64 total = 0;
    for (ScoreLedgerEntry const& e : entries)
        total += e.points;
    return total;
}

// Books the awards made since the last look to the running game. The Score objects carry running
// tallies, so the difference to the counts in m_Last is what is new: calls going from 5 to 7 and
// refused from 0 to 1, at an m_Score of 100, add 2 to the count, 1 to the refused and 100 points.
void ScoreLedger::observe(TSTable& table, bool gameBegins, bool inGame, bool gameEnds, u64 score)
{
    // Opened before the tallies are read, so awards from the game's first frame are booked to it.
    if (gameBegins)
        m_Games.emplace_back();
    // Just the last game can be open; a game marked over takes no more entries.
    ScoreLedgerGame* game = !m_Games.empty() && !m_Games.back().over ? &m_Games.back() : nullptr;
    size_t seen = 0;
    for (TSTypeManager::Iterator it = table.GetIterator(TSStr("Score"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object))
            break;
        // The cast is unchecked: it relies on the iterator having been asked for the type "Score".
        auto const* scoring = static_cast<Score const*>(object);
        // An object met for the first time starts from its present tally, so what it awarded
        // before is not counted.
        if (seen == m_Last.size())
            m_Last.push_back({scoring, scoring->m_Tally.calls, scoring->m_Tally.refused});
        Seen& last = m_Last[seen++];
        // Slots go by iteration order. If another object stands at this position, the stored
        // counts are not its own, and a difference against them would be false or even negative.
        if (last.object != scoring)
            last = {scoring, scoring->m_Tally.calls, scoring->m_Tally.refused};
        s64 const calls = scoring->m_Tally.calls - last.calls;
        s64 const refused = scoring->m_Tally.refused - last.refused;
        // Moved forward before the check for a running game; otherwise awards made between games
        // would turn up in the next game's first difference.
        last.calls = scoring->m_Tally.calls;
        last.refused = scoring->m_Tally.refused;
        // Awards between games count for none.
        if (!game || calls == 0)
            continue;
        std::string const name(object->GetName().view().data(), size_t(object->GetName().view().length()));
        // Entries are kept by name, so Score objects that share a name share one entry.
        auto entry = std::find_if(game->entries.begin(), game->entries.end(),
                                  [&](ScoreLedgerEntry const& e) { return e.name == name; });
        if (entry == game->entries.end()) {
            game->entries.push_back({name});
            entry = game->entries.end() - 1;
        }
        entry->count += calls;
        entry->refused += refused;
        // Keeps the latest award, while the points below add up at the value found at each look.
        // If m_Score changes during a game, count times award no longer gives the points.
        entry->award = scoring->m_Score;
        entry->points += (calls - refused) * scoring->m_Score;
    }
    // In the frame where a game ends inGame is false already, so gameEnds lets the final score in.
    if (game && (inGame || gameEnds))
        game->score = score;
    // Set last, since from the next look on the game is closed to further awards and scores.
    if (game && gameEnds)
        game->over = true;
}

// Writes a heading for each game and a line for each entry, such as "ramp 3 x 100 = 200 (1 while
// tilted)": the count includes the refused calls, the points do not.
std::string ScoreLedger::text() const
{
    std::ostringstream out;
    for (size_t g = 0; g < m_Games.size(); ++g) {
        ScoreLedgerGame const& game = m_Games[g];
        out << "game " << g + 1 << (game.over ? "" : " (running)") << ": score " << game.score << ", ledger "
            << game.sum() << "\n";
        for (ScoreLedgerEntry const& e : game.entries) {
            out << "  " << e.name << " " << e.count << " x " << e.award << " = " << e.points;
            if (e.refused)
                out << " (" << e.refused << " while tilted)";
            out << "\n";
        }
    }
    return out.str();
}

// Compares score and ledger for each game, a running one included, and stops at the first mismatch
// with the reason in why, counting games from 1. A ledger without games passes and why is left
// alone.
bool checkScoreLedger(ScoreLedger const& ledger, std::string& why)
{
    for (size_t g = 0; g < ledger.games().size(); ++g) {
        ScoreLedgerGame const& game = ledger.games()[g];
        if (s64(game.score) != game.sum()) {
            why = "game " + std::to_string(g + 1) + ": the score is " + std::to_string(game.score) +
                  ", the ledger's sum " + std::to_string(game.sum());
            return false;
        }
    }
    return true;
}

// ---- TableRun ------------------------------------------------------------------------------

namespace {

// The one run of the process: the starter hook and the pad writer are plain
// functions.
TableInfo* g_RunTable = nullptr;
// Stays null in a run of one table.
TableInfo* g_RunSecondTable = nullptr;
// The value -1 is the one with which start() takes a second table.
int g_RunGameType = 0;

// The table flow the run enters, as the program's starter does: a finished
// game's result screen restarts the table.
class TableRunStarter : public GameFlowObject_Table {
public:
    // Installed on construction, so the restart is in place before the first process() call.
    TableRunStarter() { m_ResultScreen.install(); }
    void process(float dt) override
    {
        // The table flow goes first, so the result screen acts on the state this frame has
        // produced.
        GameFlowObject_Table::process(dt);
        m_ResultScreen.process(dt, *this);
    }

private:
    ResultScreenRestart m_ResultScreen;
};

// Answers the starter hook with a new flow for the run's table, or with null while no run has set
// g_RunTable.
GameFlowObject* tableRunEnter()
{
    if (!g_RunTable)
        return nullptr;
    auto* table = new TableRunStarter();
    table->setMetaInfo(*g_RunTable, g_RunGameType, "table.qem", "score.qem");
    if (g_RunSecondTable)
        table->setSecondTableInfo(*g_RunSecondTable);
    return table;
}

void tableRunWritePad() { inputStandIn.writeAll(); }

// The game controllers of two-table play: the first seen takes the first
// pad slot, the second the second's, the right table's.
constexpr SDL_JoystickID kFirstPad = 1, kSecondPad = 2;

void tableRunPadA(SDL_JoystickID pad, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.which = pad;
    event.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    inputStandIn.handleEvent(event);
}

// A table's description from its package, as the table list reads it.
bool tableRunDescribe(std::string const& dataDir, std::string const& package, TableInfo& info, std::string& why)
{
    // The '|' ends the package name and the rest is a path inside it: "data" and "t.pak" give
    // "data/t.pak|meta/table.cfg".
    std::string const dataPath = package + "|";
    std::string const cfgPath = dataDir + "/" + dataPath + "meta/table.cfg";
    Qe::DynamicArray<char> cfg;
    if (!readWholeFile(*Qe::fileSystem, Qe::PureString(cfgPath.c_str()), cfg)) {
        why = cfgPath + " cannot be read";
        return false;
    }
    parseTableCfg(cfg.data(), cfg.count, info, Qe::PureString("meta/table.cfg"));
    // Unlike cfgPath these paths leave out dataDir, which start() sets as the applet's data
    // folder. They are filled in after the parse, so they hold whatever the configuration said.
    info.dataPath = Qe::String(dataPath.c_str());
    info.soundFolder = Qe::String((dataPath + "sfx/").c_str());
    return true;
}


// mkdtemp creates the folder and writes its final name over the X's in the pattern. An empty
// result means failure, which start() reports.
std::string tableRunTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qcontent_play_XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace

// The sensors and the saver one table's events come from, found once per
// logic table.
struct TableRun::Watch {
    // The table the pointers below were found in; when observe() meets another one, or this is
    // null, it searches again.
    TSTable* seen = nullptr;
    TSSensor* lane = nullptr;
    TSSensor* drain = nullptr;
    TSSensor* aura = nullptr;
    BallSaverBase* saver = nullptr;
    // As it stood after the last observed frame, which is the state the next frame starts from.
    bool saverWasOn = false;
    // Whether a game was running at the last look; a change against it tells the ledger that a
    // game began or ended.
    bool inGame = false;
};

// What the run changes of the process and puts back.
struct TableRun::Engine {
    // These initialisers copy the globals when the Engine is made, so it has to exist before
    // start() changes any of them.
    ShellHooks hooks = shellHooks;
    TableGuiHooks guiHooks = tableGuiHooks;
    Qe::String dataFolder = Qe::String(gApplet.GetGameDataFolder());
    // The earlier ALSOFT_DRIVERS value; hadDrivers tells a variable set to nothing from one not
    // set at all.
    std::string drivers;
    bool hadDrivers = false;
    // The folder that holds the run's documents and cache, removed at the end unless keepProfile
    // is set.
    std::string profile;
    bool keepProfile = false;
    TableInfo info;
    TableInfo secondInfo;
    // Must be in order of frame, because step() stops at the first event not yet due. The events
    // before nextKey have been sent.
    Qe::DynamicArray<ScriptedKeyEvent> keys;
    int nextKey = 0;
    bool started = false;
    Watch watch[2];
    // The second game controller's A: down and up before these frames.
    int padDown = -1, padUp = -1;
    // A shot to replay at the next frame.
    LayoutShot const* shot = nullptr;
    float nudgeX = 0.0f, nudgeY = 0.0f;
};

TableRun::TableRun(std::string dataDir, std::string package)
    : m_DataDir(std::move(dataDir)), m_Package(std::move(package))
{
}

// Undoes start() from whatever point it reached: without an Engine there is nothing to do, and the
// engine is shut down only if it was initialised. That comes first, while the hooks, folders and
// table pointers it may still use are in place.
TableRun::~TableRun()
{
    if (!m_Engine)
        return;
    Engine& e = *m_Engine;
    if (e.started) {
        Qe::shutdown();
        InitAppObject::clearBootError();
        // Without a GL context the table's textures were never uploaded:
        // the materials hold them until the repositories let them go.
        Qe::materialRepository.shutdown();
        Qe::bitmapRepository.cleanup();
    }
    // The observer's context is this run, so it must be taken off before the run is gone.
    sfxManager.setPlayObserver(nullptr, nullptr);
    inputStandIn.releaseAll();
    Qe::setPadWriter(nullptr);
    g_RunTable = nullptr;
    g_RunSecondTable = nullptr;
    shellHooks = e.hooks;
    tableGuiHooks = e.guiHooks;
    gApplet.SetGameDataFolder(e.dataFolder);
    setDocumentPathOverride("");
    setCachePathOverride("");
    gameFlow.setUploadBudgeted(true);
    if (e.hadDrivers)
        ::setenv("ALSOFT_DRIVERS", e.drivers.c_str(), 1);
    else
        ::unsetenv("ALSOFT_DRIVERS");
    // A destructor must not throw, so a failed removal goes into an error code and is passed over.
    std::error_code ignored;
    if (!e.profile.empty() && !e.keepProfile)
        std::filesystem::remove_all(e.profile, ignored);
}

// Has to be called before start(), which chooses the profile folder. An empty name means a
// temporary folder that is deleted with the run.
void TableRun::keepProfileIn(std::string folder)
{
    m_Keep = std::move(folder);
}

// Prepares the process, then boots the engine; paths, hooks and environment must be set before
// Qe::initialize. A failure after the Engine is made leaves it in place, so this object cannot be
// started again and its destructor undoes what was done. An empty key script is allowed.
bool TableRun::start(std::string const& keys, u32 seed, bool seeded, std::string& why)
{
    if (m_Engine) {
        why = "the run has started already";
        return false;
    }
    // The pointer stays set until the other run is destroyed, not just until its last frame.
    if (g_RunTable) {
        why = "another table run is going on in this process";
        return false;
    }
    m_Engine = std::make_unique<Engine>();
    Engine& e = *m_Engine;
    Qe::String error;
    if (!keys.empty() && !ScriptedKeys::read(keys.data(), int(keys.size()), e.keys, error)) {
        why = "the key script: " + std::string(error.data(), size_t(error.length()));
        return false;
    }
    // The program starts the system first (file pools, packages); it stays
    // started for the rest of the process.
    static bool const systemStarted = [] {
        // The system keeps the program's name for good.
        static char name[] = "qcontent";
        static char* argv[] = {name, nullptr};
        Qe::initializeSystem(1, argv);
        return true;
    }();
    (void)systemStarted;
    e.profile = m_Keep.empty() ? tableRunTempFolder() : m_Keep;
    e.keepProfile = !m_Keep.empty();
    // A folder the caller names is created with its parents. Failure clears the name, which leads
    // to the same error as a missing temporary folder.
    if (e.keepProfile) {
        std::error_code made;
        std::filesystem::create_directories(e.profile, made);
        if (made)
            e.profile.clear();
    }
    if (e.profile.empty()) {
        why = "no folder for the run's profile";
        return false;
    }
    setDocumentPathOverride(Qe::PureString((e.profile + "/docs").c_str()));
    setCachePathOverride(Qe::PureString((e.profile + "/cache").c_str()));
    // Kept for the destructor before the next statement selects OpenAL Soft's null output, which
    // needs no sound device. The library reads the variable when it starts up, so this comes
    // before the engine boots.
    if (char const* drivers = std::getenv("ALSOFT_DRIVERS")) {
        e.hadDrivers = true;
        e.drivers = drivers;
    }
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    gApplet.SetGameDataFolder(Qe::String(m_DataDir.c_str()));
    // The lambda captures nothing, so it can serve as a plain function, with the run as its
    // context. step() raises m_Frame before the engine runs, so a sound bears the number of the
    // frame that started it.
    sfxManager.setPlayObserver(
        [](void* context, Sfx, Qe::PureString path) {
            auto* run = static_cast<TableRun*>(context);
            run->m_Sounds.add(run->m_Frame, waveNameOf(path));
        },
        this);

    if (!tableRunDescribe(m_DataDir, m_Package, e.info, why))
        return false;
    // A second package counts only with game type -1; with any other type it is not read.
    bool const second = m_GameType == -1 && !m_SecondPackage.empty();
    if (second && !tableRunDescribe(m_DataDir, m_SecondPackage, e.secondInfo, why))
        return false;
    // These point into the Engine, whose address stays the same until the destructor has cleared
    // them.
    g_RunTable = &e.info;
    g_RunSecondTable = second ? &e.secondInfo : nullptr;
    g_RunGameType = m_GameType;

    installTableLogic();
    // Added before the engine boots, so the starter flow is the run's own table from the
    // beginning.
    shellHooks.makeStarterFlowObject.add(HookRank::Default, &tableRunEnter);
    Qe::setPadWriter(&tableRunWritePad);
    inputStandIn.releaseAll();
    if (m_GameType == -1)
        tableRunPadA(kFirstPad, false);
    // A frame number means the same state in every run.
    gameFlow.setUploadBudgeted(false);
    Qe::initialize(320, 480, nullptr);
    // Set before the boot is checked, because a failed boot needs the shutdown in the destructor
    // as well.
    e.started = true;
    // Seeded after initialisation, so numbers drawn during it do not shift the sequence that
    // follows.
    if (seeded)
        Qe::seedRandom(seed);
    if (InitAppObject::bootFailed()) {
        why = "the engine does not boot: " +
              std::string(InitAppObject::bootError().data(), size_t(InitAppObject::bootError().length()));
        return false;
    }
    return true;
}

// Runs one frame: input first, then the engine, then a look at each table. The frame number goes
// up at the start, so input, sounds and events of one step share it. Does nothing until the engine
// has been initialised.
void TableRun::step()
{
    if (!m_Engine || !m_Engine->started)
        return;
    Engine& e = *m_Engine;
    ++m_Frame;
    // Ahead of the key loop, because a flipper shot adds key events that can be due in this very
    // frame.
    if (e.shot)
        startShot(*e.shot);
    e.shot = nullptr;
    // An event whose frame has already passed is still sent now, not lost.
    while (e.nextKey < e.keys.count && e.keys[e.nextKey].frame <= m_Frame)
        inputStandIn.handleScriptedKey(e.keys[e.nextKey++]);
    if (m_Frame == e.padDown || m_Frame == e.padUp)
        tableRunPadA(kSecondPad, m_Frame == e.padDown);
    if (e.nudgeX != 0.0f || e.nudgeY != 0.0f) {
        controller.m_Nodes[0].guiNudgeX = e.nudgeX;
        controller.m_Nodes[0].guiNudgeY = e.nudgeY;
        e.nudgeX = e.nudgeY = 0.0f;
    }
    // Waits for pending loading, so the speed of the loader does not decide in which frame a table
    // appears.
    gameFlow.waitForLoader();
    Qe::step(kFrameTime);
    // Asked after the engine's step, since the flow and its tables may have come up during it.
    for (int i = 0; i < tableCount(); ++i)
        observe(i);
}

// Holds the button for the given number of frames from the next one on: called at frame 100 with
// 5, it goes down at 101 and up at 106. A later call replaces both frames.
void TableRun::pressSecondPad(int frames)
{
    if (!m_Engine)
        return;
    m_Engine->padDown = m_Frame + 1;
    m_Engine->padUp = m_Frame + 1 + frames;
}

// Gives 1 even while no table flow exists, so callers look at table 0 and have to cope with a null
// table there.
int TableRun::tableCount() const
{
    GameFlowObject_Table* flow = GameFlowObject_Table::instance();
    return flow && flow->tableCount() == 2 ? 2 : 1;
}

// Adds a script whose frames count from the present one: an event for frame 10 queued at frame 200
// is due at 210. A script that does not read leaves the queue unchanged.
bool TableRun::queueKeys(std::string const& keys, std::string& why)
{
    if (!m_Engine) {
        why = "the run has not started";
        return false;
    }
    Engine& e = *m_Engine;
    Qe::DynamicArray<ScriptedKeyEvent> more;
    Qe::String error;
    if (!ScriptedKeys::read(keys.data(), int(keys.size()), more, error)) {
        why = "the key script: " + std::string(error.data(), size_t(error.length()));
        return false;
    }
    // Takes over only the events not yet sent, before the list is emptied below.
    std::vector<ScriptedKeyEvent> pending(e.keys.data() + e.nextKey, e.keys.data() + e.keys.count);
    for (int i = 0; i < more.count; ++i) {
        ScriptedKeyEvent k = more[i];
        k.frame += m_Frame;
        pending.push_back(k);
    }
    // Stable, so events for the same frame keep their order, with those already waiting ahead of
    // the new ones.
    std::stable_sort(pending.begin(), pending.end(),
                     [](ScriptedKeyEvent const& a, ScriptedKeyEvent const& b) { return a.frame < b.frame; });
    e.keys.destroy();
    for (ScriptedKeyEvent const& k : pending)
        e.keys.add(k);
    // The sent events are no longer in the list, so its first entry is the next one due.
    e.nextKey = 0;
    return true;
}

// Looked up afresh at each call, because the engine can be restarted during a run; do not keep the
// pointer across that. Null while there is no flow or no logic table of this type.
TSTable* TableRun::table(int i) const
{
    GameFlowObject_Table* flow = GameFlowObject_Table::instance();
    return flow ? dynamic_cast<TSTable*>(flow->logicTable(i)) : nullptr;
}

PlayTable* TableRun::playTable(int i) const
{
    TSTable* t = table(i);
    return t ? t->GetPlayTable() : nullptr;
}

namespace {

// One bit for each ball that entered or left the sensor in the last frame. A sensor the table does
// not have gives 0 and so no events.
u32 tableRunMask(TSSensor const* sensor, bool entered)
{
    if (!sensor || !sensor->m_PhysicsSensor)
        return 0;
    return entered ? sensor->m_PhysicsSensor->entered() : sensor->m_PhysicsSensor->leaved();
}

} // namespace

// Turns one table's state after a frame into log lines: sensor events, then the changes EventLog
// finds, then the ledger. Returns early while the table is missing or still loading. Needs
// m_Engine, which step() has checked.
void TableRun::observe(int table)
{
    Watch& e = m_Engine->watch[table];
    EventLog& events = m_Events[table];
    TSTable* t = this->table(table);
    PlayTable* play = t ? t->GetPlayTable() : nullptr;
    if (!t || !play || !t->IsLoaded())
        return;
    if (t != e.seen) {
        e.seen = t;
        // Cleared first: the new table may lack any of these, and the old pointers belong to a
        // table that may be gone.
        e.lane = e.drain = e.aura = nullptr;
        e.saver = nullptr;
        for (int i = 0; i < t->GetObjectCount(); ++i) {
            TSTarget* object = t->GetObject(unsigned(i));
            // The first saver found is kept, while among sensors with the same geometry name the
            // last one wins.
            if (auto* saver = dynamic_cast<BallSaverBase*>(object); saver && !e.saver)
                e.saver = saver;
            auto* sensor = dynamic_cast<PolySensor*>(object);
            if (!sensor)
                continue;
            // Sensors are recognised by the name of their geometry, not by their object name.
            std::string const space(sensor->m_Geometry.view().data(), size_t(sensor->m_Geometry.view().length()));
            if (space == "sen_lane")
                e.lane = sensor;
            else if (space == "sen_drain")
                e.drain = sensor;
            else if (space == "sen_aura")
                e.aura = sensor;
        }
    }
    // Each kind once per ball and frame, balls in index order.
    auto each = [&](u32 mask, char const* kind) {
        // A mask of 5, with bits 0 and 2 set, gives one line for ball 0 and one for ball 2.
        for (int i = 0; i < 32; ++i)
            if (mask & (1u << i))
                events.add(m_Frame, kind, std::to_string(i));
    };
    each(tableRunMask(e.lane, false), "launch");
    // The saver answers a drain from its state before the frame.
    each(tableRunMask(e.drain, true), e.saverWasOn && play->m_GameInProgress ? "saved" : "drain");
    // A ball the rules hold still (out of the physics) is not sensed: it
    // has not left the playfield.
    u32 escaped = tableRunMask(e.aura, false);
    for (int i = 0; i < t->m_Balls.count && i < 32; ++i)
        if (t->m_Balls[i] && t->m_Balls[i]->m_Ball && !t->m_Balls[i]->m_Ball->m_Active)
            escaped &= ~(1u << i);
    each(escaped, "escaped");
    events.observe(m_Frame, *play);
    e.saverWasOn = e.saver && e.saver->BallSaverIsOn();
    bool const inGame = play->m_GameInProgress && !play->m_GameOver;
    m_Ledger[table].observe(*t, inGame && !e.inGame, inGame, e.inGame && !inGame, play->score());
    e.inGame = inGame;
}

// Reads all states before anything is shut down, so a state that cannot be read leaves the run
// going as it was.
bool TableRun::reloadStoredState(std::string& why)
{
    std::vector<std::vector<u8>> states(static_cast<size_t>(tableCount()));
    for (size_t i = 0; i < states.size(); ++i)
        if (!storedState(states[i], int(i))) {
            why = "table " + std::to_string(i + 1) + "'s stored state cannot be read";
            return false;
        }
    return resumeStoredStates(states, why);
}

// Restarts the engine within the same run and gives each fresh table its state, one per table in
// table order. The event and sound logs are kept, and a wrong number of states is refused before
// the shutdown.
bool TableRun::resumeStoredStates(std::vector<std::vector<u8>> const& states, std::string& why)
{
    if (!m_Engine) {
        why = "the run has not started";
        return false;
    }
    int const tables = tableCount();
    if (int(states.size()) != tables) {
        why = "the run holds " + std::to_string(tables) + " tables, not " + std::to_string(states.size());
        return false;
    }
    Engine& e = *m_Engine;
    Qe::shutdown();
    InitAppObject::clearBootError();
    Qe::materialRepository.shutdown();
    Qe::bitmapRepository.cleanup();
    // Keys held at this moment would otherwise stay down in the fresh engine.
    inputStandIn.releaseAll();
    Qe::initialize(320, 480, nullptr);
    for (int i = 0; i < 2; ++i) {
        // A fresh table may come to lie at the old one's address, so comparing pointers would not
        // be enough to trigger a new search.
        e.watch[i].seen = nullptr;
        m_Ledger[i].newTable();
    }
    // The fresh tables come in over the boot's frames and run their first
    // frame; then they take the states, as the table flow gives a resumed
    // game to its table.
    auto ready = [&] {
        for (int i = 0; i < tables; ++i)
            if (!(table(i) && table(i)->IsLoaded() && table(i)->GetLogicTime() > 0.0f))
                return false;
        return true;
    };
    // Steps the engine directly, not through step(): no keys are sent, nothing is observed and
    // m_Frame stands still. The frame numbers in the logs therefore run on without a gap. Gives up
    // after 120 frames.
    for (int i = 0; i < 120 && !ready(); ++i) {
        gameFlow.waitForLoader();
        Qe::step(kFrameTime);
    }
    if (InitAppObject::bootFailed() || !ready()) {
        why = "the fresh table does not start";
        return false;
    }
    for (int i = 0; i < tables; ++i) {
        // Lives to the end of the loop body, so it is in force while the table takes its state.
        GameFlowObject_Table::TableTexts const texts(*GameFlowObject_Table::instance(), i);
        if (!table(i)->SetStoredState(reinterpret_cast<char const*>(states[i].data()), int(states[i].size()))) {
            why = "fresh table " + std::to_string(i + 1) + " refuses the stored state";
            return false;
        }
    }
    // Play goes on: the first frame shows the game's score and balls.
    step();
    return true;
}

// Replaces the shots, flippers and ball radius only once the whole layout has been read. Do not
// call it between injectShot() and the next step(): the waiting shot points into m_Shots.
bool TableRun::readShots(std::string const& layoutPath, std::string& why)
{
    std::ifstream in(layoutPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    TableLayout layout;
    Diagnostics diagnostics;
    if (!in || !readLayout(layoutPath, text.str(), layout, diagnostics)) {
        why = layoutPath + " does not read: " + diagnostics.text();
        return false;
    }
    m_Shots = layout.shots;
    m_Flippers = layout.flippers;
    m_BallRadius = layout.ballRadius;
    return true;
}

// Only marks the shot; the next step() places the ball. Shots with a plunger value of 0 or more
// are not accepted, and false means that no shot by this name qualified.
bool TableRun::injectShot(std::string const& name)
{
    if (!m_Engine)
        return false;
    for (LayoutShot const& shot : m_Shots)
        if (shot.name == name && shot.plunger < 0.0f) {
            m_Engine->shot = &shot;
            return true;
        }
    return false;
}

// Places ball 0 in the first way the shot names: on a flipper, in a named space, or at given
// coordinates.
void TableRun::startShot(LayoutShot const& shot)
{
    f32 const r = m_BallRadius;
    if (!shot.flipper.empty()) {
        // At rest on the bat's upper side, `distance` from the pivot, as the
        // build replays it; the bat fired by its key `frame` frames later.
        for (LayoutFlipper const& f : m_Flippers) {
            if (f.name != shot.flipper)
                continue;
            f32 const a = f.restDegrees * 3.14159265f / 180.0f;
            // The bat lies in the plane of x and z, with y as height. `along` points from pivot to
            // tip and `up` away from the bat's upper side: for a left flipper at 0 degrees they
            // are (1, 0) and (0, -1). A right flipper mirrors x.
            f32 const along[2] = {f.left() ? std::cos(a) : -std::cos(a), std::sin(a)};
            f32 const up[2] = {f.left() ? std::sin(a) : -std::sin(a), -std::cos(a)};
            // The bat tapers evenly from base to tip: with radii 0.01 and 0.006, a ball half way
            // along finds a half thickness of 0.008. The clamp keeps this between the two radii
            // for a distance beyond either end.
            f32 const t = std::fmin(1.0f, std::fmax(0.0f, shot.distance / f.length));
            f32 const half = f.baseRadius + (f.tipRadius - f.baseRadius) * t;
            // The small extra keeps the ball just clear of the bat, so the two do not start in
            // contact.
            f32 const lift = half + r + 0.0005f;
            placeBallAt(0, f.pivot[0] + along[0] * shot.distance + up[0] * lift, r,
                        f.pivot[1] + along[1] * shot.distance + up[1] * lift, 0.0f, 0.0f, 0.0f);
            ScriptedKey const key = f.left() ? ScriptedKey::LeftShift : ScriptedKey::RightShift;
            Engine& e = *m_Engine;
            // With m_Frame 100 and a shot frame of 12 the key goes down at 112 and up at 142.
            e.keys.add(ScriptedKeyEvent{m_Frame + shot.frame, key, true});
            e.keys.add(ScriptedKeyEvent{m_Frame + shot.frame + 30, key, false});
            // Sorts only the unsent part: the new keys were appended behind events that may be due
            // later, and the sent ones must stay in front of nextKey.
            std::stable_sort(e.keys.items + e.nextKey, e.keys.items + e.keys.count,
                             [](ScriptedKeyEvent const& a, ScriptedKeyEvent const& b) { return a.frame < b.frame; });
        }
        // Also reached when no flipper has the name; the ball then stays where it is.
        return;
    }
    if (!shot.space.empty()) {
        placeBall(0, shot.space, shot.velocity[0], shot.velocity[1], shot.velocity[2]);
        return;
    }
    placeBallAt(0, shot.at[0], shot.at[1], shot.at[2], shot.velocity[0], shot.velocity[1], shot.velocity[2]);
}

// Takes effect in the next step() and once only. A second call before that replaces the first
// instead of adding to it.
void TableRun::nudge(float x, float y)
{
    if (!m_Engine)
        return;
    m_Engine->nudgeX = x;
    m_Engine->nudgeY = y;
}

// The first light on this geometry that has a lamp decides. The result -1 means that there is no
// table or no such light.
float TableRun::lampLevel(std::string const& space) const
{
    TSTable* t = table();
    if (!t)
        return -1.0f;
    for (TSTypeManager::Iterator it = t->GetIterator(TSStr("Light"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object))
            break;
        auto const* light = static_cast<TSLight const*>(object);
        if (light->m_Geometry == TSStr(space.c_str()) && light->GetLamp())
            return light->GetLamp()->m_Level;
    }
    return -1.0f;
}

// Several waves can share a bare name, so the search goes on past a match that is silent. Wave
// numbers from 0 to 4095 are tried, and those without a path are skipped.
bool TableRun::wavePlaying(std::string const& name) const
{
    for (Sfx wave = 0; wave < 4096; ++wave) {
        Qe::String const path = sfxManager.wavePath(wave);
        if (path.length() > 0 && waveNameOf(path) == name && sfxManager.isWavePlaying(wave))
            return true;
    }
    return false;
}

// The capture is reset and given its frame number even when there is no table to read and the
// result is false.
bool TableRun::captureDisplay(DisplayCapture& out) const
{
    out = DisplayCapture();
    out.frame = m_Frame;
    PlayTable* play = playTable();
    if (!play)
        return false;
    u8 const* dots = play->dotMatrixDevice().presentBuffer();
    // Copied, because the buffer is the device's own and later frames draw into it.
    out.dots.assign(dots, dots + DotMatrixDevice::kDots);
    if (DotMatrixPalette const* palette = play->dotMatrixDevice().currentPalette())
        std::copy(palette->m_Colors[4 * 2], palette->m_Colors[4 * 2] + 4, out.colour.begin());
    return true;
}

// Takes only the position from the space, elements 12 to 14 of its world matrix. The space's
// rotation is not applied, so the velocity is in world axes.
bool TableRun::placeBall(int ball, std::string const& space, float vx, float vy, float vz, int table)
{
    PlayTable* play = playTable(table);
    Qe::Fp::Space* at = play ? play->findSpace(Qe::PureString(space.c_str())) : nullptr;
    if (!at)
        return false;
    Qe::Matrix_float const& m = at->getWorldMatrix();
    return placeBallAt(ball, m.m[12], m.m[13], m.m[14], vx, vy, vz, table);
}

// Moves a ball the table already has and does not create one; an index out of range or a ball
// without a physics body gives false.
bool TableRun::placeBallAt(int ball, float x, float y, float z, float vx, float vy, float vz, int table)
{
    TSTable* t = this->table(table);
    if (!t || ball < 0 || ball >= t->m_Balls.count || !t->m_Balls[ball] || !t->m_Balls[ball]->m_Ball)
        return false;
    Physics::Ball& body = *t->m_Balls[ball]->m_Ball;
    // The centre is kept at least one radius above height 0: a ball of radius 0.0135 placed at y 0
    // is put at 0.0135.
    Qe::Point3_float const position{x, std::fmax(y, t->m_Balls[ball]->m_Radius), z};
    // The previous position is set too, so the jump does not look like a movement from the old
    // place to the new.
    body.m_Position = body.m_PreviousPosition = position;
    body.m_Velocity = Qe::Vector3_float{vx, vy, vz};
    body.m_AngularVelocity = Qe::Vector3_float{};
    // A ball put down by hand is off the wire or ramp spline it rode.
    body.m_Spline = nullptr;
    return true;
}

// Empties out first, so it holds nothing after a failure.
bool TableRun::storedState(std::vector<u8>& out, int i) const
{
    out.clear();
    TSTable* t = table(i);
    if (!t)
        return false;
    // Gives the table 4 MiB to write into; only the length it reports is copied out.
    std::vector<char> buffer(4 << 20);
    int length = 0;
    if (!t->GetStoredState(buffer.data(), int(buffer.size()), length) || length < 0)
        return false;
    out.assign(buffer.begin(), buffer.begin() + length);
    return true;
}

// Plays one game from a fresh start to the given number of frames and collects the logs. State and
// displays are taken after the step of their frame, so a frame beyond the end gives neither.
// Whether the table loaded is checked last, when the logs have been handed over.
bool runScriptedGame(ScriptedGame const& game, ScriptedGameResult& result, std::string& why)
{
    result = ScriptedGameResult();
    TableRun run(game.dataDir, game.package);
    if (!run.start(game.keys, game.seed, game.seeded, why))
        return false;
    while (run.frame() < game.frames) {
        run.step();
        if (run.frame() == game.stateFrame && !run.storedState(result.state)) {
            why = "the table's stored state cannot be read at frame " + std::to_string(run.frame());
            return false;
        }
        // Displays come in the order of play, not of the list, and a frame listed twice gives one.
        // The entry is kept even if the capture fails.
        if (std::find(game.displayFrames.begin(), game.displayFrames.end(), run.frame()) != game.displayFrames.end()) {
            result.displays.emplace_back();
            run.captureDisplay(result.displays.back());
        }
    }
    result.events = run.events();
    result.sounds = run.sounds();
    result.ledger = run.ledger();
    if (!run.table() || !run.table()->IsLoaded()) {
        why = "the table " + game.package + " did not load";
        return false;
    }
    return true;
}

} // namespace QContent
