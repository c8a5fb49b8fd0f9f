#include "qcontent/TableRun.h"

#include "CTessel/RGX/BallManager.h"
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
#include <unistd.h>

namespace QContent {

void EventLog::add(int frame, std::string const& kind, std::string const& data)
{
    std::string line = std::to_string(frame) + " " + kind;
    if (!data.empty())
        line += " " + data;
    m_Lines.push_back(std::move(line));
}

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
    if (ended)
        add(frame, "game_end", std::to_string(table.score()));
    m_InGame = table.m_GameInProgress;
    m_Over = table.m_GameOver;
}

std::string EventLog::text() const
{
    std::string all;
    for (std::string const& line : m_Lines)
        all += line + "\n";
    return all;
}

void SoundLog::add(int frame, std::string name) { m_Starts.push_back(Start{frame, std::move(name)}); }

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

int DisplayCapture::lit() const
{
    int n = 0;
    for (u8 d : dots)
        n += d == 1 || d == 2;
    return n;
}

u8 DisplayCapture::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= DotMatrixDevice::kWidth || y >= DotMatrixDevice::kHeight ||
        dots.size() != size_t(DotMatrixDevice::kDots))
        return 0;
    return dots[size_t(y * DotMatrixDevice::kWidth + x)];
}

// ---- TableRun ------------------------------------------------------------------------------

namespace {

// The one run of the process: the starter hook and the pad writer are plain
// functions.
TableInfo* g_RunTable = nullptr;

// The table flow the run enters, as the program's starter does: a finished
// game's result screen restarts the table.
class TableRunStarter : public GameFlowObject_Table {
public:
    TableRunStarter() { m_ResultScreen.install(); }
    void process(float dt) override
    {
        GameFlowObject_Table::process(dt);
        m_ResultScreen.process(dt, *this);
    }

private:
    ResultScreenRestart m_ResultScreen;
};

GameFlowObject* tableRunEnter()
{
    if (!g_RunTable)
        return nullptr;
    auto* table = new TableRunStarter();
    table->setMetaInfo(*g_RunTable, 0, "table.qem", "score.qem");
    return table;
}

void tableRunWritePad() { inputStandIn.write(Qe::gamepads[0]); }

// A wave's name in the sound log: its file name without folder and ".wav".
std::string waveName(Qe::PureString path)
{
    std::string name(path.data(), size_t(path.length()));
    size_t const cut = name.find_last_of("/|");
    if (cut != std::string::npos)
        name = name.substr(cut + 1);
    for (char const* suffix : {".wav", ".xma"})
        if (name.size() > 4 && name.compare(name.size() - 4, 4, suffix) == 0)
            name.resize(name.size() - 4);
    return name;
}

std::string tableRunTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qcontent_play_XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace

// What the run changes of the process and puts back.
struct TableRun::Engine {
    ShellHooks hooks = shellHooks;
    TableGuiHooks guiHooks = tableGuiHooks;
    Qe::String dataFolder = Qe::String(gApplet.GetGameDataFolder());
    std::string drivers;
    bool hadDrivers = false;
    std::string profile;
    TableInfo info;
    Qe::DynamicArray<ScriptedKeyEvent> keys;
    int nextKey = 0;
    bool started = false;
    // The sensors and the saver the events come from, found once per
    // logic table.
    TSTable* seen = nullptr;
    TSSensor* lane = nullptr;
    TSSensor* drain = nullptr;
    TSSensor* aura = nullptr;
    BallSaverBase* saver = nullptr;
    bool saverWasOn = false;
};

TableRun::TableRun(std::string dataDir, std::string package)
    : m_DataDir(std::move(dataDir)), m_Package(std::move(package))
{
}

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
    sfxManager.setPlayObserver(nullptr, nullptr);
    inputStandIn.releaseAll();
    Qe::setPadWriter(nullptr);
    g_RunTable = nullptr;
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
    std::error_code ignored;
    if (!e.profile.empty())
        std::filesystem::remove_all(e.profile, ignored);
}

bool TableRun::start(std::string const& keys, u32 seed, bool seeded, std::string& why)
{
    if (m_Engine) {
        why = "the run has started already";
        return false;
    }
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
    e.profile = tableRunTempFolder();
    if (e.profile.empty()) {
        why = "no folder for the run's profile";
        return false;
    }
    setDocumentPathOverride(Qe::PureString((e.profile + "/docs").c_str()));
    setCachePathOverride(Qe::PureString((e.profile + "/cache").c_str()));
    if (char const* drivers = std::getenv("ALSOFT_DRIVERS")) {
        e.hadDrivers = true;
        e.drivers = drivers;
    }
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    gApplet.SetGameDataFolder(Qe::String(m_DataDir.c_str()));
    sfxManager.setPlayObserver(
        [](void* context, Sfx, Qe::PureString path) {
            auto* run = static_cast<TableRun*>(context);
            run->m_Sounds.add(run->m_Frame, waveName(path));
        },
        this);

    // The table's description from its package, as the table list reads it.
    std::string const dataPath = m_Package + "|";
    {
        std::string const cfgPath = m_DataDir + "/" + dataPath + "meta/table.cfg";
        Qe::DynamicArray<char> cfg;
        if (!readWholeFile(*Qe::fileSystem, Qe::PureString(cfgPath.c_str()), cfg)) {
            why = cfgPath + " cannot be read";
            return false;
        }
        parseTableCfg(cfg.data(), cfg.count, e.info, Qe::PureString("meta/table.cfg"));
    }
    e.info.dataPath = Qe::String(dataPath.c_str());
    e.info.soundFolder = Qe::String((dataPath + "sfx/").c_str());
    g_RunTable = &e.info;

    installTableLogic();
    shellHooks.makeStarterFlowObject.add(HookRank::Default, &tableRunEnter);
    Qe::setPadWriter(&tableRunWritePad);
    inputStandIn.releaseAll();
    // A frame number means the same state in every run.
    gameFlow.setUploadBudgeted(false);
    Qe::initialize(320, 480, nullptr);
    e.started = true;
    if (seeded)
        Qe::seedRandom(seed);
    if (InitAppObject::bootFailed()) {
        why = "the engine does not boot: " +
              std::string(InitAppObject::bootError().data(), size_t(InitAppObject::bootError().length()));
        return false;
    }
    return true;
}

void TableRun::step()
{
    if (!m_Engine || !m_Engine->started)
        return;
    Engine& e = *m_Engine;
    ++m_Frame;
    while (e.nextKey < e.keys.count && e.keys[e.nextKey].frame <= m_Frame)
        inputStandIn.handleScriptedKey(e.keys[e.nextKey++]);
    gameFlow.waitForLoader();
    Qe::step(kFrameTime);
    observe();
}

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
    std::vector<ScriptedKeyEvent> pending(e.keys.data() + e.nextKey, e.keys.data() + e.keys.count);
    for (int i = 0; i < more.count; ++i) {
        ScriptedKeyEvent k = more[i];
        k.frame += m_Frame;
        pending.push_back(k);
    }
    std::stable_sort(pending.begin(), pending.end(),
                     [](ScriptedKeyEvent const& a, ScriptedKeyEvent const& b) { return a.frame < b.frame; });
    e.keys.destroy();
    for (ScriptedKeyEvent const& k : pending)
        e.keys.add(k);
    e.nextKey = 0;
    return true;
}

TSTable* TableRun::table() const
{
    GameFlowObject_Table* flow = GameFlowObject_Table::instance();
    return flow ? dynamic_cast<TSTable*>(flow->logicTable(0)) : nullptr;
}

PlayTable* TableRun::playTable() const
{
    TSTable* t = table();
    return t ? t->GetPlayTable() : nullptr;
}

namespace {

u32 tableRunMask(TSSensor const* sensor, bool entered)
{
    if (!sensor || !sensor->m_PhysicsSensor)
        return 0;
    return entered ? sensor->m_PhysicsSensor->entered() : sensor->m_PhysicsSensor->leaved();
}

} // namespace

void TableRun::observe()
{
    Engine& e = *m_Engine;
    TSTable* t = table();
    PlayTable* play = t ? t->GetPlayTable() : nullptr;
    if (!t || !play || !t->IsLoaded())
        return;
    if (t != e.seen) {
        e.seen = t;
        e.lane = e.drain = e.aura = nullptr;
        e.saver = nullptr;
        for (int i = 0; i < t->GetObjectCount(); ++i) {
            TSTarget* object = t->GetObject(unsigned(i));
            if (auto* saver = dynamic_cast<BallSaverBase*>(object); saver && !e.saver)
                e.saver = saver;
            auto* sensor = dynamic_cast<PolySensor*>(object);
            if (!sensor)
                continue;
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
        for (int i = 0; i < 32; ++i)
            if (mask & (1u << i))
                m_Events.add(m_Frame, kind, std::to_string(i));
    };
    each(tableRunMask(e.lane, false), "launch");
    // The saver answers a drain from its state before the frame.
    each(tableRunMask(e.drain, true), e.saverWasOn && play->m_GameInProgress ? "saved" : "drain");
    each(tableRunMask(e.aura, false), "escaped");
    m_Events.observe(m_Frame, *play);
    e.saverWasOn = e.saver && e.saver->BallSaverIsOn();
}

bool TableRun::wavePlaying(std::string const& name) const
{
    for (Sfx wave = 0; wave < 4096; ++wave) {
        Qe::String const path = sfxManager.wavePath(wave);
        if (path.length() > 0 && waveName(path) == name && sfxManager.isWavePlaying(wave))
            return true;
    }
    return false;
}

bool TableRun::captureDisplay(DisplayCapture& out) const
{
    out = DisplayCapture();
    out.frame = m_Frame;
    PlayTable* play = playTable();
    if (!play)
        return false;
    u8 const* dots = play->dotMatrixDevice().presentBuffer();
    out.dots.assign(dots, dots + DotMatrixDevice::kDots);
    return true;
}

bool TableRun::placeBall(int ball, std::string const& space, float vx, float vy, float vz)
{
    PlayTable* play = playTable();
    Qe::Fp::Space* at = play ? play->findSpace(Qe::PureString(space.c_str())) : nullptr;
    if (!at)
        return false;
    Qe::Matrix_float const& m = at->getWorldMatrix();
    return placeBallAt(ball, m.m[12], m.m[13], m.m[14], vx, vy, vz);
}

bool TableRun::placeBallAt(int ball, float x, float y, float z, float vx, float vy, float vz)
{
    TSTable* t = table();
    if (!t || ball < 0 || ball >= t->m_Balls.count || !t->m_Balls[ball] || !t->m_Balls[ball]->m_Ball)
        return false;
    Physics::Ball& body = *t->m_Balls[ball]->m_Ball;
    Qe::Point3_float const position{x, std::fmax(y, t->m_Balls[ball]->m_Radius), z};
    body.m_Position = body.m_PreviousPosition = position;
    body.m_Velocity = Qe::Vector3_float{vx, vy, vz};
    body.m_AngularVelocity = Qe::Vector3_float{};
    return true;
}

bool TableRun::storedState(std::vector<u8>& out) const
{
    out.clear();
    TSTable* t = table();
    if (!t)
        return false;
    std::vector<char> buffer(4 << 20);
    int length = 0;
    if (!t->GetStoredState(buffer.data(), int(buffer.size()), length) || length < 0)
        return false;
    out.assign(buffer.begin(), buffer.begin() + length);
    return true;
}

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
        if (std::find(game.displayFrames.begin(), game.displayFrames.end(), run.frame()) != game.displayFrames.end()) {
            result.displays.emplace_back();
            run.captureDisplay(result.displays.back());
        }
    }
    result.events = run.events();
    result.sounds = run.sounds();
    if (!run.table() || !run.table()->IsLoaded()) {
        why = "the table " + game.package + " did not load";
        return false;
    }
    return true;
}

} // namespace QContent
