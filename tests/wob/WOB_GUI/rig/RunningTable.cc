/*
 * Enters a table flow object with substitute logic and pause menu, so that menu code can run over
 * a table without a loader thread. The constructor hooks in two factories, puts its options into
 * file-level statics and then calls setMetaInfo, addTo and postInitialize on the flow object. The
 * statics are needed because the factories are plain function pointers and the load call has no
 * parameter for the options. The logic's AddToLoadRepository loads the model from memory straight
 * into the play table; UploadTo is a separate, later step for tests that draw. What the
 * substitutes are told is recorded in statics shared by all tables of the process, so one test's
 * records are still there for the next unless cleared.
 */
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "wob/GUI/support/MovieFiles.h"
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "CTessel/RGX/RGXInterface.h"
#include "GUI/GUITouchInputHandler.h"
#include "CTessel/RGX/TSTable.h"
#include "shell/Controller.h"

#include "qe/MaterialRepository.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qemodel/QemWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

namespace MenuRig {

namespace {

// Elements 12, 13 and 14 of the matrix are the translation. The y at 13 is left as it came, which
// keeps the keys in one row.
QeModel::Node PlacedKeyNode(QeModel::Node node, float x, float z)
{
    node.matrix[12] = x;
    node.matrix[14] = z;
    return node;
}

// Its only state is m_Up, set by postInitialize and cleared by destroy. The other answers are
// fixed: no pause, no active menu or notice, and the table is to be rendered.
class StandInPauseMenu : public TablePauseMenu {
public:
    void addTo(Qe::LoadRepository&, cHotSeatMetaGame*, LogicTable*, LogicTable*) override {}
    void initialize(Qe::UploadRepository&) override {}
    void upload() override {}
    void postInitialize() override { m_Up = true; }
    bool isPostInitialized() const override { return m_Up; }
    void removeFrom() override {}
    void destroy() override { m_Up = false; }
    void setPlayerMode(int) override {}
    bool IsActive() override { return false; }
    void process(float) override {}
    bool IsTablePaused() override { return false; }
    bool IsPauseMenuActive() override { return false; }
    void OnPause() override {}
    void ChangeToMainMenu() override {}
    bool RenderTable() override { return true; }
    int GetRenderTargetFlags() override { return 0; }
    void setRenderFlags(int) override {}
    void prerender() override {}
    void render() override {}
    void RenderGUIToPrimary(int) override {}
    void SetTableViewport(float& aspect, bool& custom) override
    {
        // The same aspect as the camera in ModelBytes and the one ScreenPoint reckons with; the
        // three have to change together.
        aspect = 16.0f / 9.0f;
        custom = false;
    }
    void PreRenderTableGUI() override {}
    bool IsNotifyCounterActive() override { return false; }
    void ResetNotify() override {}
    void OnResetTable() override {}
    void SetNotify(const Qe::PureUcs2&) override {}

private:
    bool m_Up = false;
};

// Carries Options::pauseIcon from the constructor to LoadRigModel; it is true only while a
// constructor that asked for the icon is running.
bool& PauseIcon()
{
    static bool pauseIcon = false;
    return pauseIcon;
}

// The model and camera a table under construction takes in place of the
// rig's own (empty: the rig's).
std::string& ModelOverride()
{
    static std::string model;
    return model;
}

// Unlike the other carried options this one is not cleared after construction; the next
// constructor overwrites it.
std::string& CameraName()
{
    static std::string camera;
    return camera;
}

// Loads the rig's model into a play table, loaded at once from memory: the rig runs no loader thread.
void LoadRigModel(PlayTable& play)
{
    Qe::TypeInfo::update();
    // A copy of its own in either case. The stream gets a pointer into it, so it has to live until
    // loadableLoad returns.
    const std::string bytes = ModelOverride().empty() ? RunningTable::ModelBytes(PauseIcon()) : ModelOverride();
    Qe::MemoryInputStream stream(reinterpret_cast<const u8*>(bytes.data()), static_cast<int>(bytes.size()));
    play.model().loadableLoad(Qe::PureString("opmenu/table.qem"), stream, nullptr);
    // The name has to be that of a camera space in the model just loaded; a caller that brings its
    // own model names it in Options::camera.
    play.setFixedCameraMode(Qe::PureString(CameraName().c_str()), true);
}

// Owns its play table from construction until Shutdown, and IsLoaded reports just that. Loading
// dereferences the play table, so it has to come before Shutdown. The statistics, stored state and
// guide calls live in RunningTable's statics, so two side-by-side tables share them.
class StandInLogicTable : public LogicTable {
public:
    explicit StandInLogicTable(const TableInfo& info) : m_Play(std::make_unique<PlayTable>(info))
    {
        m_Play->setLogicTable(this);
    }
    bool IsLoaded() const override { return m_Play != nullptr; }
    PlayTable* GetPlayTable() override { return m_Play.get(); }
    void AddToLoadRepository(Qe::LoadRepository&, Qe::PureString, Qe::PureString) override { LoadRigModel(*m_Play); }
    void Initialize() override {}
    void PreProcess(float) override {}
    void PostProcess(float, bool) override {}
    void Restart() override { ++RunningTable::Restarts(); }
    int GetStatsNum() override { return static_cast<int>(RunningTable::Stats().size()); }
    Qe::Ucs2 GetStatName(int index) override { return Text(Stat(index) ? Stat(index)->name : ""); }
    // Any allTime other than 0 picks the all-time value. With one statistic of 12 all-time and 3
    // since the reset, (0, 1) gives "12", (0, 0) gives "3" and (1, 0), past the end, gives an
    // empty text.
    Qe::Ucs2 GetStatValue(int index, int allTime) override
    {
        const RunningTable::Stat* stat = Stat(index);
        return Text(stat ? std::to_string(allTime ? stat->allTime : stat->sinceReset) : "");
    }
    void ResetBookings() override
    {
        ++RunningTable::Resets();
        for (RunningTable::Stat& stat : RunningTable::Stats()) stat.sinceReset = 0;
    }
    void Shutdown() override
    {
        // A second Shutdown finds no play table and does nothing.
        if (m_Play) m_Play->shutdown();
        m_Play.reset();
    }
    float GetSpeedFactor() const override { return 1.0f; }
    float GetLogicTime() const override { return 0.0f; }
    float GetGameStartTime() const override { return 0.0f; }
    void SetFactorySettings() override {}
    bool SetStoredState(const char* data, int length) override
    {
        // Taken by length, not up to a zero byte, so binary state arrives whole. It replaces the
        // state given before.
        RunningTable::LoadedState().assign(data, static_cast<size_t>(length));
        return true;
    }
    // The call is counted before anything can fail, so refused requests count too. A state of
    // exactly `capacity` bytes still fits; one of 5 bytes with capacity 4 returns false with
    // length 0 and leaves `data` untouched.
    bool GetStoredState(char* data, int capacity, int& length) override
    {
        ++RunningTable::StoreCalls();
        const std::string& state = RunningTable::StoredState();
        length = 0;
        if (state.empty() || static_cast<int>(state.size()) > capacity) return false;
        std::copy(state.begin(), state.end(), data);
        length = static_cast<int>(state.size());
        return true;
    }
    void HowToPlayStart() override { RunningTable::GuideCalls().push_back("start"); }
    void HowToPlayPage(int page) override { RunningTable::GuideCalls().push_back("page " + std::to_string(page)); }
    void HowToPlayFinish() override { RunningTable::GuideCalls().push_back("finish"); }

private:
    // Gives null outside the list, which the callers turn into an empty text. The pointer goes
    // into the vector, so it must not be kept while a test may add statistics.
    static RunningTable::Stat* Stat(int index)
    {
        std::vector<RunningTable::Stat>& stats = RunningTable::Stats();
        return index >= 0 && index < static_cast<int>(stats.size()) ? &stats[index] : nullptr;
    }
    static Qe::Ucs2 Text(const std::string& text)
    {
        Qe::Ucs2 out;
        out.set(text.c_str(), static_cast<int>(text.size()));
        return out;
    }

    std::unique_ptr<PlayTable> m_Play;
};

// The pinball table logic over a description, without its start and
// frames: its objects are as the description made them.
class RigPinballLogic : public TSTable {
public:
    RigPinballLogic(TableInfo* info, int mode) : TSTable(info, mode, 1, 0) {}
    using TSTable::AddToLoadRepository;
    // Replaces only this form. The using line above keeps TSTable's other forms of the name
    // callable, which this declaration would otherwise hide.
    void AddToLoadRepository(Qe::LoadRepository&, Qe::PureString, Qe::PureString) override
    {
        if (PlayTable* play = GetPlayTable()) LoadRigModel(*play);
    }
    void Initialize() override {}
    void PreProcess(float) override {}
    void PostProcess(float, bool) override {}
    void Restart() override { ++RunningTable::Restarts(); }
};

bool& PinballLogic()
{
    static bool pinball = false;
    return pinball;
}

// The hook passes no options, so PinballLogic, set by the constructor, picks the class. The new
// object goes to the hook's caller; no pointer to it is kept here.
LogicTable* MakeStandInLogic(TableInfo* info, int mode)
{
    if (PinballLogic()) return new RigPinballLogic(info, mode);
    return new StandInLogicTable(*info);
}

TablePauseMenu* MakeStandInPauseMenu()
{
    return new StandInPauseMenu();
}

} // namespace

std::string RunningTable::ModelBytes(bool pauseIcon)
{
    QeModel::Model model = GUITest::MovieModel();
    const char* keys[4] = {"left", "right", "ok", "cancel"};
    for (int i = 0; i < 4; ++i) {
        const std::string key = keys[i];
        // Each icon its own material: the keys show different textures.
        QeModel::EffectMaterialDesc material;
        material.name = "icon_" + key + "_mat";
        material.sourceBlock = 2;
        material.priority = 3;
        for (const char* v : {"alpha", "fadeHorizontal", "fadeVertical"}) material.vectors.push_back({v, {1, 1, 1, 1}});
        material.textures = {"textureSampler"};
        model.materials.push_back({QeModel::EffectMaterial, QeModel::QemWriter::effectMaterial(material)});
        QeModel::PrimitiveDesc quad;
        quad.shape = QeModel::PrimitiveDesc::Quad;
        // Read after the push_back, so size minus one is this key's own material: if the model
        // came with 3, the first key gets index 3 and the second 4.
        quad.material = static_cast<uint32_t>(model.materials.size() - 1);
        model.meshes.push_back(QeModel::QemWriter::primitiveMesh(quad));
        const uint32_t own = static_cast<uint32_t>(model.meshes.size() - 1);
        for (const std::string& name : {"icon_" + key, "icon_" + key + "_select"}) {
            QeModel::Node icon;
            icon.type = QeModel::Transformable_Mesh;
            icon.name = name;
            // The four "_select" icons share mesh 1, while a plain icon uses the mesh just made
            // for its key. The length test comes first because size() - 7 would wrap round on a
            // shorter name: "icon_ok_select" has 14 characters and matches from position 7, while
            // "icon_cancel" with 11 is already ruled out.
            icon.mesh = name.size() > 12 && name.compare(name.size() - 7, 7, "_select") == 0 ? 1 : own;
            icon.matrix[0] = icon.matrix[5] = 2;
            model.root.children.push_back(PlacedKeyNode(icon, KeyX[i], 0));
        }
        // The keys stand 4 apart and the rectangles are 3 wide, which leaves a gap of 1 between
        // neighbours: no point belongs to two keys. The small z puts the rectangle just in front
        // of the icon, towards the camera.
        model.root.children.push_back(
            PlacedKeyNode(QeModel::QemWriter::rectangle("rectangle_icon_" + key, 3, 3), KeyX[i], 0.05f));
    }
    if (pauseIcon) {
        QeModel::Node icon = QeModel::QemWriter::rectangle("icon_pause", 1, 1);
        icon.matrix[13] = 4;
        model.root.children.push_back(icon);
    }
    // ScreenPoint has this camera's distance and field built in as constants, so a change here
    // needs one there.
    model.root.children.push_back(PlacedKeyNode(
        QeModel::QemWriter::perspectiveCamera("opmenu_camera", 1.5707964f, 16.0f / 9.0f, 1.0f, 100.0f), 0, 10));
    return GUITest::ModelFile(model);
}

RunningTable::RunningTable() : RunningTable(Options()) {}

RunningTable::RunningTable(const Options& options)
    : m_PauseMenu(options.pauseMenu ? options.pauseMenu : &MakeStandInPauseMenu)
{
    // Both factories have to be hooked in before the flow object enters the table below. The
    // destructor removes them by the same pointers, which is why the pause menu's is kept in
    // m_PauseMenu.
    tableGuiHooks.createLogicTable.add(HookRank::Default, &MakeStandInLogic);
    tableGuiHooks.createPauseMenu.add(HookRank::Default, m_PauseMenu);
    m_Flow = std::make_unique<GameFlowObject_Table>();
    TableInfo info;
    info.contextId = 901;
    info.dataPath = Qe::String("opmenu/");
    if (!options.logic.empty()) {
        // The package manager may keep a package open: each table its own
        // name, and its bytes stay for the process (the entry goes with the
        // rig's file system).
        static int counter = 0;
        // The file system is given the address of each package's bytes. A deque does not move its
        // elements on push_back, so earlier addresses hold when a later table adds its package; a
        // vector could move them.
        static std::deque<std::string> kept;
        std::map<std::string, std::string> members = options.files;
        // The common objects come first, so the caller's description can use names such as `bm`
        // and `board`. An entry of this name in Options::files is overwritten.
        members["game/TS/skeleton_00.py"] =
            "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
            "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\nphys = TablePyhicsDescriptor()\n" +
            options.logic + "\n";
        kept.push_back(PackageBytes(members));
        m_Package = "runningtable_" + std::to_string(counter++) + ".qep";
        // Only the memory file system can take the entry; with any other kind in place the package
        // is not registered.
        if (auto* files = dynamic_cast<Qe::SimpleMemoryFileSystem*>(Qe::fileSystem))
            files->m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String(m_Package.c_str()), kept.back().data(),
                                                                static_cast<s32>(kept.back().size())});
        const std::string path = m_Package + "|";
        info.dataPath = Qe::String(Qe::PureString(path.data(), static_cast<int>(path.size())));
        // An interface that already exists is used and left alone. Only the table that created one
        // sets m_OwnHost and destroys it at its end.
        if (!TSInterface::m_Instance) {
            TSInterface::CreateInterface<RGXInterface>();
            m_OwnHost = true;
        }
    }
    for (const Options::Plunger& p : options.plungers) {
        if (info.plungerCount >= TableInfo::kMaxPlungers) break;
        TableInfo::Plunger& entry = info.plungers[info.plungerCount++];
        // A name longer than the array is cut to fit, and no closing zero is written, so
        // prefixLength alone tells where it ends. Plungers beyond kMaxPlungers are dropped by the
        // check above.
        entry.prefixLength = static_cast<u8>(std::min<size_t>(p.name.size(), sizeof entry.prefix));
        std::memcpy(entry.prefix, p.name.data(), entry.prefixLength);
        entry.values[0] = p.x;
        entry.values[1] = p.y;
        entry.values[2] = p.width;
        entry.values[3] = p.height;
    }
    // These have to be set before setMetaInfo and addTo, during which the logic is made and
    // loaded.
    PinballLogic() = !options.logic.empty();
    PauseIcon() = options.pauseIcon;
    ModelOverride() = options.model;
    CameraName() = options.camera;
    m_Flow->setMetaInfo(info, options.gameType, "table.qem", "score.qem");
    m_Flow->addTo(m_Repository);
    // Back to the defaults once the model is loaded, so that a logic made through the hook outside
    // this constructor does not inherit this table's options.
    PinballLogic() = false;
    PauseIcon() = false;
    ModelOverride().clear();
    m_Flow->postInitialize();
}

void RunningTable::UploadTo(Qe::GraphicsContext& context)
{
    // This also marks the repository as used: the destructor looks at contextCount to know whether
    // there is anything to take off.
    m_Uploads.addGraphicsContext(context);
    Qe::materialRepository.updateMaterialManagers();
    m_Flow->initialize(m_Uploads);
    m_Flow->upload();
    // Repeats until upload returns true, so the model is on the context when UploadTo returns.
    while (!m_Uploads.upload(Qe::SmallTime(-1), false)) {
    }
}

RunningTable::~RunningTable()
{
    // Takes the model off first, while both the flow object and the context still exist; a test
    // therefore has to let this object go before its context. The hooks and the script interface
    // follow only after the flow object is gone.
    if (m_Uploads.contextCount > 0) m_Uploads.removeFrom(Qe::SmallTime(-1));
    m_Flow->destroy();
    m_Flow.reset();
    tableGuiHooks.createLogicTable.remove(&MakeStandInLogic);
    tableGuiHooks.createPauseMenu.remove(m_PauseMenu);
    if (m_OwnHost) TSInterface::DestroyInterface();
}

std::vector<std::string>& RunningTable::GuideCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

std::string& RunningTable::StoredState()
{
    static std::string state;
    return state;
}

int& RunningTable::StoreCalls()
{
    static int calls = 0;
    return calls;
}

std::string& RunningTable::LoadedState()
{
    static std::string state;
    return state;
}

// Nothing here sets the count back, so compare it before and after: 3 and then 4 means one
// restart.
int& RunningTable::Restarts()
{
    static int restarts = 0;
    return restarts;
}

int& RunningTable::Resets()
{
    static int resets = 0;
    return resets;
}

std::vector<RunningTable::Stat>& RunningTable::Stats()
{
    static std::vector<Stat> stats;
    return stats;
}

// With two tables side by side this is the first one. The reference holds only as long as the
// logic keeps its play table.
PlayTable& RunningTable::Table() const
{
    return *m_Flow->playTable(0);
}

// Blank areas are removed by the key of the first one until none is left, since the list shrinks
// during the loop and a rising index would skip entries.
void RunningTable::ResetController()
{
    for (Controller::Node& node : controller.m_Nodes) node = Controller::Node();
    controller.m_Active = &controller.m_Nodes[0];
    controller.m_TouchDisabled = 0;
    controller.m_AnyTouchLaunches = 0;
    controller.resetIgnorList();
    while (controller.blankAreas().count > 0) controller.removeTouchBlankArea(controller.blankAreas()[0].key);
}

// The result points into `layers`, so it is valid only while the caller keeps that array's layer.
// The null returns come before any initialising.
cOpMenuModeLayer* RunningTable::BuildOpMenuLayer(Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>>& layers)
{
    GUI::cGUILayer::CreateLayersFrom("gui_cfg.qep|opmenu.cfg", layers);
    if (layers.count != 1) return nullptr;
    auto* layer = dynamic_cast<cOpMenuModeLayer*>(layers[0].get());
    if (!layer) return nullptr;
    cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
    layer->Initialize(Rig::Holder().GetLoadRepository(), &lib);
    lib.Initialize(false);
    layer->PostInitialize();
    return layer;
}

void RunningTable::Tap(GUI::cGUILayer& layer, int x, int y)
{
    GUI::sTouchEventData down;
    down.touchId = 2;
    down.kind = GUI::sTouchEventData::Begin;
    down.x = x;
    down.y = y;
    layer.OnTouchEvent(down);
    GUI::sGestureData tap;
    tap.touchId = 2;
    tap.kind = 1;
    tap.x = x;
    tap.y = y;
    layer.OnGestureEvent(tap);
    // Copied from the press, so the touch id and place agree and the layer sees the same finger
    // lift that went down.
    GUI::sTouchEventData up = down;
    up.kind = GUI::sTouchEventData::End;
    layer.OnTouchEvent(up);
}

void RunningTable::ScreenPoint(float x, float y, int width, int height, float& px, float& py)
{
    // Field of 90 degrees across, the camera 10 in front: the row's plane
    // spans 20 across and 20 / aspect down.
    const float halfWidth = 10.0f;
    const float halfHeight = 10.0f * 9.0f / 16.0f;
    // On a 1600 x 900 display the ok key at (2, 0) gives (0.2 + 1) * 0.5 * 1600 = 960 across and
    // 450 down. World y points up and pixel rows count down, hence the 1 - y below: y 4 lands on
    // row 130. The display has to have the camera's 16:9 shape.
    px = (x / halfWidth + 1.0f) * 0.5f * static_cast<float>(width);
    py = (1.0f - y / halfHeight) * 0.5f * static_cast<float>(height);
}

} // namespace MenuRig
