#pragma once
// Headless table runs: a table package played without drawing, in fixed
// 1/60 s frames, from a key script, and what happened in the run, one line
// per event, so two runs of one script and seed can be compared line by
// line.
#include "qcontent/TableLayout.h"
#include "qe/Types.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class PlayTable;
class TSTable;

namespace QContent {

// One line per event: "FRAME KIND DATA". From the play table's reports:
// `game_begin`, `balls_left` (the count the table is given, when it
// changes), `score` (when it changes) and `game_end` (the score); the run
// adds `launch` (a ball left the plunger lane), `drain` (a ball entered the
// drain and is lost or, in attract, parked), `saved` (a ball entered the
// drain while the ball saver was on) and `escaped` (a ball left the
// playfield's aura), each with the ball's index. After the first look,
// `camera` (the view's mode: fixed, ball, sixaxis, none) and `music` (the
// wave the table asked for, "table" for its own) when they change.
class EventLog {
public:
    void add(int frame, std::string const& kind, std::string const& data = std::string());
    // Reads the play table after a frame and adds what it reported since
    // the last call.
    void observe(int frame, PlayTable const& table);

    std::vector<std::string> const& lines() const { return m_Lines; }
    // Every line, each ending in a newline.
    std::string text() const;

private:
    std::vector<std::string> m_Lines;
    bool m_InGame = false;
    bool m_Over = false;
    int m_Balls = 0;
    u64 m_Score = 0;
    static constexpr s64 kUnseen = -1000;
    s64 m_Camera = kUnseen;
    s64 m_MusicFrame = kUnseen;
};

// A wave's name in the sound log: its file name without the folder or the
// package it is in (".../sfx.qep|bumper.wav" is "bumper") and without ".wav"
// or ".xma".
std::string waveName(std::string path);

// The waves a run started: one line "FRAME NAME" per play the table asked
// of the sound manager for a wave it holds, NAME the wave's file name
// without its folder and ".wav" ("flipper_up"). Logged before a voice is
// looked for: the null output plays in real time, faster or slower than
// the run, so which voices are free is no part of the game.
class SoundLog {
public:
    struct Start {
        int frame = 0;
        std::string name;
    };
    void add(int frame, std::string name);
    std::vector<Start> const& starts() const { return m_Starts; }
    // How often the wave started.
    int count(std::string const& name) const;
    // Every line, each ending in a newline.
    std::string text() const;

private:
    std::vector<Start> m_Starts;
};

// The table's dot-matrix display at one frame: its present buffer, 128 x
// 32 dots row-major, each 0 (unlit), 1 (half) or 2 (full), and the colour
// a full dot shows in (R, G, B, A of its centre; all 0 without a palette,
// when the dots show black).
struct DisplayCapture {
    int frame = 0;
    std::vector<u8> dots;
    std::array<u8, 4> colour{};
    // The dots lit (level 1 or 2).
    int lit() const;
    // The dot at (x, y); 0 outside the display.
    u8 at(int x, int y) const;
};
// The score ledger of a run: per scoring object (a `Score`) how often its
// signal reached it, its award, how many of those the score board refused
// (a tilt), and the points they are worth, game by game. Each finished
// game's score must be the sum of its ledger (`checkScoreLedger`).
struct ScoreLedgerEntry {
    std::string name;
    s64 count = 0;    // signals that reached it
    s64 award = 0;    // its award, as last seen
    s64 refused = 0;  // of the signals, those the disabled score board refused
    s64 points = 0;   // what the others are worth: award x count, refused ones 0
};
struct ScoreLedgerGame {
    std::vector<ScoreLedgerEntry> entries;
    u64 score = 0;  // the game's final score (the running score of a game not yet over)
    bool over = false;
    s64 sum() const;
};
class ScoreLedger {
public:
    // What each scoring object of the table did since the last look; a new
    // game starts its own entries.
    void observe(TSTable& table, bool gameBegins, bool inGame, bool gameEnds, u64 score);
    // The next look is at a table of its own (objects and counts anew).
    void newTable() { m_Last.clear(); }

    std::vector<ScoreLedgerGame> const& games() const { return m_Games; }
    // "game N: NAME COUNT x AWARD = POINTS ...", one line per entry.
    std::string text() const;

private:
    struct Seen {
        void const* object = nullptr;
        s64 calls = 0;
        s64 refused = 0;
    };
    std::vector<ScoreLedgerGame> m_Games;
    std::vector<Seen> m_Last;
};

// False, saying which game and by how much, when a game's score differs
// from its ledger's sum.
bool checkScoreLedger(ScoreLedger const& ledger, std::string& why);

// One headless run of a table package: the engine started without a GL
// context and with OpenAL's null output, the table entered as the program
// enters it (the table flow, the logic-table factory of tables with a
// logic description, a finished game restarted 3 s after its end), keys
// given through the same input stand-in as the program's --keys, the
// profile in a folder of its own that goes with the run. One run at a time
// in a process; every hook it installs is put back when it goes.
//
//   QContent::TableRun run("build/data", "demo.qep");
//   if (!run.start(keys, 1, true, why)) ...
//   while (run.frame() < 600) run.step();
//   run.events().text();
class TableRun {
public:
    static constexpr float kFrameTime = 1.0f / 60.0f;

    TableRun(std::string dataDir, std::string package);
    ~TableRun();
    TableRun(TableRun const&) = delete;
    TableRun& operator=(TableRun const&) = delete;

    // Before `start`: the run's documents and cache folders go under this
    // folder (made when missing) and stay there after the run, so a later
    // run, in this process or another, finds the profile this one saved.
    // Without it they live in a temporary folder that goes with the run.
    void keepProfileIn(std::string folder);
    // Before `start`: the table flow's game type, 0 a single game (the
    // default), 2 to 4 hot-seat play of that many players, -1 two tables
    // side by side: this package on the left, `secondPackage` (of the same
    // data folder) on the right, this one again when it is empty. The
    // keys play the left table; `pressSecondPad` the right one.
    void setGameType(int type, std::string secondPackage = std::string())
    {
        m_GameType = type;
        m_SecondPackage = std::move(secondPackage);
    }
    // Starts the engine and enters the table; `keys` is a key script (the
    // program's --keys format, empty for none), the seed goes to both
    // engine generators after start. False with the reason when the script
    // does not read, the engine does not boot or the table does not load.
    bool start(std::string const& keys, u32 seed, bool seeded, std::string& why);
    // One frame: the keys of the next frame, one engine step of 1/60 s,
    // then the events of the frame.
    void step();
    // More keys while the run goes on: a key script whose frames count
    // from the current one (1: the next step), merged with the keys still
    // to come. False with the reason when it does not read.
    bool queueKeys(std::string const& keys, std::string& why);
    // Frames stepped so far (the program's frame numbers: the first step is
    // frame 1).
    int frame() const { return m_Frame; }

    // The second game controller's A (the right table's launch and start)
    // held for `frames` frames from the next step.
    void pressSecondPad(int frames);

    // Table `i`'s events (the right table's in two-table play: 1).
    EventLog const& events(int i = 0) const { return m_Events[i == 1]; }
    SoundLog const& sounds() const { return m_Sounds; }
    // A voice plays the wave of that name (as in the sound log) now.
    bool wavePlaying(std::string const& name) const;
    // The table's display as the last frame left it; false when no table
    // is in.
    bool captureDisplay(DisplayCapture& out) const;
    // Table `i`'s logic and play table; null before the table is in.
    TSTable* table(int i = 0) const;
    PlayTable* playTable(int i = 0) const;

    // Puts ball `ball` at the space's place (at least its radius above the
    // playfield) with that velocity and no spin, off any spline it rode,
    // on table `table` (1: the right one of two). False when the table,
    // the ball or the space is missing.
    bool placeBall(int ball, std::string const& space, float vx, float vy, float vz, int table = 0);
    // The same at a point of the table (metres, y up from the playfield).
    bool placeBallAt(int ball, float x, float y, float z, float vx, float vy, float vz, int table = 0);
    // Table `i`'s stored state (what a suspend writes). False when there
    // is no table or it does not write.
    bool storedState(std::vector<u8>& out, int i = 0) const;
    // Each table's stored state into a fresh table of the same package (the
    // engine started again, the state given to the table as a resumed game
    // is): play goes on there. False with the reason when a state cannot
    // be read or a fresh table does not take it.
    bool reloadStoredState(std::string& why);
    // The same with stored states taken earlier, one per table of the run.
    bool resumeStoredStates(std::vector<std::vector<u8>> const& states, std::string& why);

    // The shots of the table's layout (`shots += { ... }` of its layout
    // file), for injectShot.
    bool readShots(std::string const& layoutPath, std::string& why);
    // Replays the layout shot inside the running game at the next frame:
    // ball 0 placed at its start with its velocity, a flipper shot fired by
    // the flipper's key. False when no shot has that name or it needs the
    // plunger (the game's own launch does that).
    bool injectShot(std::string const& name);
    // A deflection of the cabinet in the next frame, as the GUI's nudge
    // gives it (x across, y up the table, each -1 to 1).
    void nudge(float x, float y);

    // The level of the lamp bound to that space, 0 to 1; -1 when the table
    // has no such lamp.
    float lampLevel(std::string const& space) const;

    ScoreLedger const& ledger(int i = 0) const { return m_Ledger[i == 1]; }

private:
    struct Engine;
    struct Watch;
    int tableCount() const;
    void observe(int i);
    void startShot(LayoutShot const& shot);

    std::string m_DataDir;
    std::string m_Package;
    std::string m_SecondPackage;
    std::unique_ptr<Engine> m_Engine;
    std::string m_Keep;
    int m_GameType = 0;
    int m_Frame = 0;
    EventLog m_Events[2];
    SoundLog m_Sounds;
    ScoreLedger m_Ledger[2];
    std::vector<LayoutShot> m_Shots;
    std::vector<LayoutFlipper> m_Flippers;
    f32 m_BallRadius = 0.0135f;
};

// What the tests and `qcontent play` run: the package played for `frames`
// frames from the key script. The log is the run's events; false with the
// reason when the run could not start.
struct ScriptedGame {
    std::string dataDir;
    std::string package;
    std::string keys;
    int frames = 0;
    u32 seed = 0;
    bool seeded = false;
    // Read at this frame (0: not read) into `state`.
    int stateFrame = 0;
    // The display captured after each of these frames.
    std::vector<int> displayFrames;
};
struct ScriptedGameResult {
    EventLog events;
    SoundLog sounds;
    std::vector<u8> state;
    std::vector<DisplayCapture> displays;
    ScoreLedger ledger;
};
bool runScriptedGame(ScriptedGame const& game, ScriptedGameResult& result, std::string& why);

} // namespace QContent
