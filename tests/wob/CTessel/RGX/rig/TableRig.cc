/*
 * Runs a real table on files written to a temporary folder, with a play table that journals the
 * calls made to it. The TableRig constructor writes the description and models, creates the host
 * interface, and builds the table while its play table factory is swapped for makePlay. Start then
 * initialises the table and Frame steps it. The RecordingPlayTable overrides note each call as a
 * line of text before passing most of them on to PlayTable. The rig changes global state
 * (controller, journal, string tables, user profile), which the destructor resets or restores
 * after shutting the table down.
 */
#include "rig/TableRig.h"

#include "CTessel/RGX/CallJournal.h"
#include "shell/Controller.h"
#include "CTessel/Common/TSDescription.h"
#include "qe/FileSystem.h"
#include "qe/Loadable.h"
#include "qe/TypeInfo.h"
#include "qe/UploadRepository.h"
#include "shell/StringTable.h"
#include "shell/UserProfile.h"
#include "table_sample/SampleTable.h"
#include "qemodel/QemWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// All arguments arrive as doubles, so patterns may use only floating-point conversions such as %g;
// a bool true prints as 1. Unused arguments are ignored, and text beyond 159 characters is cut
// off.
std::string format(const char* pattern, double a, double b = 0.0, double c = 0.0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// A null pointer or a length of zero or less gives an empty string instead of reaching the
// std::string constructor.
std::string str(const Qe::PureString& s) { return std::string(s.data() ? s.data() : "", size_t(s.length() > 0 ? s.length() : 0)); }

} // namespace

// ---- RecordingPlayTable ---------------------------------------------------------------------

std::vector<std::string> RecordingPlayTable::Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    // Matches by the start of the line and keeps the order of the calls: "setPip" finds both
    // setPipCamera and setPipOff lines, and an empty prefix finds them all.
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

// Does not run the base's physics: it answers with processAnswer, which a test can set.
// TableRig::Frame steps the physics itself when the options ask for it.
bool RecordingPlayTable::process(f32, f32) {
    record("process");
    return processAnswer;
}

// The line is recorded before the base runs, here as in the other overrides, so whatever the base
// call journals in turn follows its cause.
void RecordingPlayTable::shutdown() {
    record("shutdown");
    PlayTable::shutdown();
}

void RecordingPlayTable::initialize(bool multiplay) {
    record(multiplay ? "initialize(true)" : "initialize(false)");
    PlayTable::initialize(multiplay);
}

void RecordingPlayTable::reset(bool full) {
    record(full ? "reset(true)" : "reset(false)");
    PlayTable::reset(full);
}

void RecordingPlayTable::restart() {
    record("restart");
    PlayTable::restart();
}

void RecordingPlayTable::preReset(bool full) {
    record(full ? "preReset(true)" : "preReset(false)");
    PlayTable::preReset(full);
}

void RecordingPlayTable::setOperatorMenuMode(OperatorMenuMode mode, bool force) {
    record(format("setOperatorMenuMode(%g, %g)", mode, force));
    PlayTable::setOperatorMenuMode(mode, force);
}

void RecordingPlayTable::setMenuSize(int size) {
    record(format("setMenuSize(%g)", size));
    PlayTable::setMenuSize(size);
}

void RecordingPlayTable::setMenuPosition(int position) {
    record(format("setMenuPosition(%g)", position));
    PlayTable::setMenuPosition(position);
}

void RecordingPlayTable::setDMPosition(int position) {
    record(format("setDMPosition(%g)", position));
    PlayTable::setDMPosition(position);
}

void RecordingPlayTable::setDMSize(int size) {
    record(format("setDMSize(%g)", size));
    PlayTable::setDMSize(size);
}

void RecordingPlayTable::nudge(f32 x, f32 y) {
    record(format("nudge(%g, %g)", x, y));
    PlayTable::nudge(x, y);
}

void RecordingPlayTable::gameBegin_(bool flag) {
    record("gameBegin");
    PlayTable::gameBegin_(flag);
}

// Ends the game by setting m_GameOver alone, without calling the base. The journal line uses %g
// with six significant digits, so a score of 1234567 reads 1.23457e+06; lastGameEnd holds the
// exact values for comparison.
void RecordingPlayTable::gameEnd(u64 score, u64 bestOneMinute, u64 scoreSpeed, int legalState, bool) {
    record(format("gameEnd(%g, %g, ", double(score), double(bestOneMinute)) +
           format("%g, %g)", double(scoreSpeed), legalState));
    const u64 report[4] = {score, bestOneMinute, scoreSpeed, u64(legalState)};
    std::copy(report, report + 4, lastGameEnd);
    m_GameOver = true;
}

// Like gameEnd this stops at the flag and skips the base, but std::to_string keeps all digits of
// the scores in the line.
void RecordingPlayTable::endHotseatGame(int playerCount, u64 score1, u64 score2, u64 score3, u64 score4) {
    record("endHotseatGame(" + std::to_string(playerCount) + ", " + std::to_string(score1) + ", " +
           std::to_string(score2) + ", " + std::to_string(score3) + ", " + std::to_string(score4) + ")");
    m_GameOver = true;
}

void RecordingPlayTable::invalidateGame(int reason) {
    record(format("invalidateGame(%g)", reason));
    PlayTable::invalidateGame(reason);
}

// Only recorded; the base is not called.
void RecordingPlayTable::ActivateFactorySettingsWarningWindow() { record("factorySettingsWarning"); }

// The matrix is not printed: the word "space" stands in its place and tells this overload's lines
// from those of the one that takes a ball.
void RecordingPlayTable::addScore3d(const Qe::PureString& text, bool major, const Qe::Matrix_float& where) {
    record("addScore3d(" + str(text) + (major ? ", major, space)" : ", space)"));
    PlayTable::addScore3d(text, major, where);
}

void RecordingPlayTable::addScore3d(const Qe::PureString& text, bool major, int ball) {
    record("addScore3d(" + str(text) + (major ? ", major, ball " : ", ball ") + std::to_string(ball) + ")");
    PlayTable::addScore3d(text, major, ball);
}

void RecordingPlayTable::setGravity(const Qe::PureString& space) {
    record("setGravity(" + str(space) + ")");
    PlayTable::setGravity(space);
}

void RecordingPlayTable::setTimeSlice(f32 seconds) {
    record(format("setTimeSlice(%g)", seconds));
    PlayTable::setTimeSlice(seconds);
}

void RecordingPlayTable::setIterations(int snapping, int blunt, int separation) {
    record(format("setIterations(%g, %g, %g)", snapping, blunt, separation));
    PlayTable::setIterations(snapping, blunt, separation);
}

// Journals the fetch alone. The reference is the base's own, so values written through it take
// effect there without leaving a line.
Physics::MaterialProperties& RecordingPlayTable::material(int slot) {
    record(format("material(%g)", slot));
    return PlayTable::material(slot);
}

int RecordingPlayTable::registerDebugKey(const Qe::PureString& name) {
    record("registerDebugKey(" + str(name) + ")");
    return PlayTable::registerDebugKey(name);
}

// The overloads differ in the body's type, so each type needs an override of its own. The line
// names just the space, which means that adding a ball and adding a sensor to the same space look
// alike in the journal.
#define RIG_RECORDED_ADD(Body)                                                   \
    bool RecordingPlayTable::add(const Qe::PureString& space, Body& body) {     \
        record("add(" + str(space) + ")");                                      \
        return PlayTable::add(space, body);                                     \
    }
RIG_RECORDED_ADD(Physics::Ball)
RIG_RECORDED_ADD(Physics::RigidBody)
RIG_RECORDED_ADD(Physics::ResponsiveRigidBody)
RIG_RECORDED_ADD(Physics::ProcessableRigidBody)
RIG_RECORDED_ADD(Physics::Effector)
RIG_RECORDED_ADD(Physics::PointMagnet)
RIG_RECORDED_ADD(Physics::Sensor)
RIG_RECORDED_ADD(Physics::WireSensor)
RIG_RECORDED_ADD(Light1)
#undef RIG_RECORDED_ADD

bool RecordingPlayTable::hasSpaces(std::initializer_list<const Qe::PureString*> names) const {
    // One unknown name is enough for false. The camera overrides and attachToBall record their
    // line first and then ask this, so a table without the named spaces still journals the call
    // but the base never gets a name it cannot find.
    for (const Qe::PureString* name : names)
        if (!findSpace(*name)) return false;
    return true;
}

void RecordingPlayTable::setFixedCameraMode(const Qe::PureString& name, bool immediately) {
    record("setFixedCameraMode(" + str(name) + (immediately ? ", true)" : ", false)"));
    if (hasSpaces({&name})) PlayTable::setFixedCameraMode(name, immediately);
}

void RecordingPlayTable::setSingleBallCameraMode(int ball, const Qe::PureString& centre,
                                                 const Qe::PureString& bottomLimit, const Qe::PureString& topLimit,
                                                 const Qe::PureString& bottomCamera, const Qe::PureString& topCamera,
                                                 bool immediately) {
    record("setSingleBallCameraMode(" + std::to_string(ball) + ", " + str(centre) + ", " + str(bottomLimit) + ", " +
           str(topLimit) + ", " + str(bottomCamera) + ", " + str(topCamera) + (immediately ? ", true)" : ", false)"));
    if (hasSpaces({&centre, &bottomLimit, &topLimit, &bottomCamera, &topCamera}))
        PlayTable::setSingleBallCameraMode(ball, centre, bottomLimit, topLimit, bottomCamera, topCamera, immediately);
}

void RecordingPlayTable::setSixaxisCameraMode(const Qe::PureString& centre, const Qe::PureString& bottomLimit,
                                              const Qe::PureString& topLimit, const Qe::PureString& bottomCamera,
                                              const Qe::PureString& topCamera) {
    record("setSixaxisCameraMode(" + str(centre) + ", " + str(bottomLimit) + ", " + str(topLimit) + ", " +
           str(bottomCamera) + ", " + str(topCamera) + ")");
    if (hasSpaces({&centre, &bottomLimit, &topLimit, &bottomCamera, &topCamera}))
        PlayTable::setSixaxisCameraMode(centre, bottomLimit, topLimit, bottomCamera, topCamera);
}

void RecordingPlayTable::setPipCamera(const Qe::PureString& name) {
    record("setPipCamera(" + str(name) + ")");
    if (hasSpaces({&name})) PlayTable::setPipCamera(name);
}

void RecordingPlayTable::setPipOff() {
    record("setPipOff");
    PlayTable::setPipOff();
}

void RecordingPlayTable::attachToBall(int ball, const Qe::PureString& space, int kind, f32 smoothing) {
    record("attachToBall(" + std::to_string(ball) + ", " + str(space) + format(", %g, %g)", kind, smoothing));
    if (hasSpaces({&space})) PlayTable::attachToBall(ball, space, kind, smoothing);
}

void RecordingPlayTable::detachFromBall(int ball, const Qe::PureString& space) {
    record("detachFromBall(" + std::to_string(ball) + ", " + str(space) + ")");
    // Goes to the base without the hasSpaces check that attachToBall makes.
    PlayTable::detachFromBall(ball, space);
}

void RecordingPlayTable::detachFromAllBall(const Qe::PureString& space) {
    record("detachFromAllBall(" + str(space) + ")");
    PlayTable::detachFromAllBall(space);
}

void RigRGXInterface::RegisterString(const Qe::PureString& key) {
    registered.push_back(str(key));
    RGXInterface::RegisterString(key);
}

// ---- TableRig ---------------------------------------------------------------------------------

std::string TableRig::Minimal() {
    // Descriptions are appended to this text, as the menu rig does, so it must end with a newline;
    // its short names, such as om, can be used by the lines that follow.
    return "sb = StickBarrier()\n"
           "bm = BallManager()\n"
           "cm = CameraManager()\n"
           "nm = NudgeManager()\n"
           "om = OperatorMenu()\n"
           "sh = SettingsHandler()\n"
           "board = ScoreBoard()\n"
           "phys = TablePyhicsDescriptor()\n";
}

// Writes the two sample models to bytes and pairs them with their file names, in the form that
// MakeFolder takes; std::string serves here as a byte container.
std::vector<std::pair<std::string, std::string>> TableRig::SampleModels() {
    auto bytes = [](const QeModel::Model& model) {
        const QeModel::Bytes written = QeModel::QemWriter::write(model);
        return std::string(written.begin(), written.end());
    };
    return {{"table.qem", bytes(SampleTable::tableModel())}, {"ball.qem", bytes(SampleTable::ballModel())}};
}

std::string TableRig::MakeFolder(const std::vector<std::pair<std::string, std::string>>& files) {
    static int counter = 0;
    // The process id keeps test processes running side by side apart, and the counter keeps the
    // rigs of one process apart: process 1234 gets tablerig_1234_0, then tablerig_1234_1.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("tablerig_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Process ids come round again, so a folder left behind by an earlier run is emptied before
    // use.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    for (const auto& [path, content] : files) {
        const std::filesystem::path file = root / path;
        // A path ending in a slash asks for an empty directory; its content is ignored.
        if (!path.empty() && path.back() == '/') {
            std::filesystem::create_directories(file);
            continue;
        }
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    // The trailing slash is part of the result because the constructor uses it unchanged as the
    // table's data path.
    return root.string() + "/";
}

void TableRig::RemoveFolder(const std::string& folder) {
    // The overload with an error code is used so that a folder which cannot be deleted does not
    // throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

PlayTable* TableRig::makePlay(const TableInfo& info) { return new RecordingPlayTable(info); }

TableRig::TableRig(const std::string& description) : TableRig(description, Options()) {}

TableRig::TableRig(const std::string& description, const Options& options) {
    // Saved before the table exists, since running the table may change it; the destructor puts it
    // back.
    m_SlowMotion = controller.m_SlowMotion;
    CallJournal::Clear();
    // Recording is on before the table is built, so calls made during its construction are
    // journalled too.
    CallJournal::Recording() = true;
    Qe::fileSystem->setNMaxOpenedFiles(16);  // as the engine's start does
    std::vector<std::pair<std::string, std::string>> files = options.extraFiles;
    // A non-empty options.tableModel replaces the content of table.qem only; ball.qem stays the
    // sample one.
    if (options.sampleModels)
        for (auto& model : SampleModels())
            files.push_back(model.first == "table.qem" && !options.tableModel.empty()
                                ? std::make_pair(model.first, options.tableModel)
                                : model);
    // Three cases: the compiled form goes to skeleton.bts, the plain text to skeleton_00.py, and
    // without a description a readme is written so that the folder exists but holds no logic.
    if (options.writeDescription && options.compiled)
        files.push_back({options.folder + "/skeleton.bts", Compile(description)});
    else if (options.writeDescription)
        files.push_back({options.folder + "/skeleton_00.py", description});
    else
        files.push_back({options.folder + "/readme.txt", "no logic here"});
    m_Folder = MakeFolder(files);
    m_RuntimeFrames = options.runtimeFrames;
    m_KeepProfile = options.keepProfile;
    m_Info.dataPath = Qe::String(Qe::PureString(m_Folder.data(), int(m_Folder.size())));
    m_Info.appVersion = options.appVersion;
    m_Info.version = options.version;
    m_Info.contextId = options.contextId;
    // The host interface is made before the table and destroyed after it, so it is there for the
    // table's whole life.
    m_Host = TSInterface::CreateInterface<RigRGXInterface>();
    // The factory is a static of TSTable, so it is swapped only around this one construction and
    // other tables keep the factory they had.
    TSTable::PlayTableFactory previous = TSTable::s_PlayTableFactory;
    TSTable::s_PlayTableFactory = &makePlay;
    m_Table = new TSTable(&m_Info, options.mode, options.engineParameter, options.logicVariant);
    TSTable::s_PlayTableFactory = previous;
    // The cast holds because makePlay, in force during the construction above, returns a
    // RecordingPlayTable.
    m_Play = static_cast<RecordingPlayTable*>(m_Table->GetPlayTable());
    if (options.sampleModels) {
        // As the table flow loads a table, without its threads.
        Qe::TypeInfo::update();
        // The repository lives only in this block: the models are registered and read on the
        // calling thread, and the play table is initialised from them afterwards. Turning those
        // steps round would initialise it before its models are read.
        Qe::LoadRepository repository;
        m_Table->AddToLoadRepository(repository, "table.qem", "score.qem");
        EXPECT_TRUE(repository.load_(nullptr, true)) << "the sample models do not load";
        Qe::UploadRepository uploads;
        m_Play->initialize(uploads);
    }
}

std::string TableRig::DataFile(const std::string& path) {
    // QE_TEST_DATA wins when set. Otherwise the path starts from this source file's folder and
    // climbs five levels, from rig over RGX, CTessel, wob and tests to the root, where data lies.
    // A file that cannot be opened gives an empty string.
    const char* root = std::getenv("QE_TEST_DATA");
    std::string here(__FILE__);
    here.resize(here.rfind('/'));
    std::ifstream in((root ? std::string(root) : here + "/../../../../../data") + "/" + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string TableRig::Compile(const std::string& description) {
    Qe::MemoryInputStream in(description.data(), int(description.size()));
    Qe::DynamicArray<u8> out;
    Qe::TextFileMessages messages("rig.py");
    // A description that does not compile adds a test failure but does not stop here; the caller
    // gets whatever was written to out.
    EXPECT_TRUE(TSDescriptionCompiler::Compile(in, out, false, &messages)) << "the description does not compile";
    messages.destroy();
    // The length is passed along because compiled bytes may include zeros, which would otherwise
    // end the string early.
    return std::string(reinterpret_cast<const char*>(out.items), size_t(out.count));
}

// The order matters: the table is shut down and deleted while the host interface still exists, and
// the journal is cleared after that so the lines of the shutdown do not reach the next test.
TableRig::~TableRig() {
    m_Table->Shutdown();
    delete m_Table;
    TSInterface::DestroyInterface();
    tableStringTable.clear();
    tableStringTable_eng.clear();
    CallJournal::Clear();
    CallJournal::Recording() = false;
    controller.m_SlowMotion = m_SlowMotion;
    // Unless the options keep the profile, the settings stored for this context id are dropped, so
    // a later rig with the same id starts without them. The profile may have no node for the id,
    // hence the test for null.
    sTableNodeAlt* node = m_KeepProfile ? nullptr : userProfile.tableNodeAlt(m_Info.contextId);
    if (node) {
        node->settings = PlatformLib::RCOReference<PlatformLib::DataBuffer>();
        node->settingsWritten = false;
    }
    RemoveFolder(m_Folder);
}

// Replaces the content of both global tables, english and current. Each entry becomes a line, so
// {"A", "x"} turns into "A=x"; a value containing a newline would be split in two.
void TableRig::SetStrings(const std::map<std::string, std::string>& english,
                          const std::map<std::string, std::string>& current) {
    auto fill = [](StringTable& table, const std::map<std::string, std::string>& entries) {
        std::string text;
        for (const auto& [key, value] : entries) text += key + "=" + value + "\n";
        table.clear();
        table.addText("rig.lst", text.data(), int(text.size()), false);
    };
    fill(tableStringTable_eng, english);
    fill(tableStringTable, current);
}

// Kept apart from the constructor so that a test can prepare objects in between, as the menu rig
// does with its font.
void TableRig::Start() { m_Table->Initialize(); }

// Tells the table that the physics ran whenever processAnswer is true, so both ways of asking
// agree.
void TableRig::Frame(float dt) { Frame(dt, m_Play->processAnswer); }

void TableRig::Frame(float dt, bool physicsRan) {
    m_Table->PreProcess(dt);
    // Naming Table:: calls that class's process directly and goes past the recording override, so
    // this step leaves no "process" line and ignores processAnswer. It has to lie between
    // PreProcess and PostProcess, so the logic prepares the step before it runs and handles its
    // results in the same frame.
    if (m_RuntimeFrames && physicsRan) m_Play->Table::process(dt, 1.0f);
    m_Table->PostProcess(dt, physicsRan);
}

TSTarget* TableRig::Find(const char* shortId) {
    // An unknown short id adds a test failure and still returns null, so a caller that goes on
    // must be ready for it.
    TSTarget* object = m_Table->FindObjectByShortID(TSStr(shortId));
    EXPECT_NE(object, nullptr) << "no object " << shortId;
    return object;
}
