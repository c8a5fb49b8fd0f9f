#pragma once
// The result screens' rig, over the menu rig: a screen of the result
// screens' library built from a configuration block (its data sources and
// entries made by the object builder) on a movie written in code, shown in
// a scene of its own; frames; synthetic buttons, keys and drags; the
// signed-in player and preloaded pages of the local game service; table
// catalogue entries with leaderboard ids; and recorders of menu sounds,
// component events, leaderboard-filter events and GUI-skin changes. The
// leaderboard screen's tests, fuzz seeds and benchmark use it; every later
// result screen, info pane and statistics screen extends it.
//
//   class MyTest : public ResultRig::ScreenFixture {};
//   auto& lb = MakeScreen<cLBScreen>("LBScreen", ResultRig::LBScreenBlock(...), "lb.cfg");
//   Activate(0); Frames(10); ...
#include "wob/WOB_GUI/rig/ComponentFixture.h"
#include "wob/WOB_GUI/rig/ComponentMovies.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUIScreen.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "shell/Net.h"
#include "WOB_GUI/Components/Indicators.h"
#include "WOB_GUI/Components/TableSwitchComponent.h"
#include "WOB_GUI/ResultScreens/LeaderboardData.h"
#include "qe/Array.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class cGUIListBox;

namespace ResultRig {

// ---- leaderboard movies ----------------------------------------------------------------------

// The model "lb.qem": the button model plus the row rectangles "rank"
// (1 x 0.3 at x -1.5), "name" (2 x 0.3), "score" (1 x 0.3 at x 1.5), the
// list's clip and scroll areas "lbclip" (6 x 8) and "lbscroll" (4 x 6) and
// the dummies "dummy_list" (origin), "dummy_list_left" (-3, 0),
// "dummy_list_right" (3, 0) and the rows' places "row_01".."row_10" (x 3,
// y 2.5 down in steps of 1). Each row shows the model's "plane" as its
// "BackgroundOn" and its white "button" quad as its "BackgroundOff".
QeModel::Model LBModel();

struct LBMovieOptions {
    int lists = 3;    // "Leaderboard01".."0n"
    int rows = 10;    // "Row01".. in each list
    bool chooser = true;
    bool filterButton = true;
    bool arrows = true;
    bool connect = false;  // a "FacebookOverlay.ConnectBtn" in each list
};

// The leaderboard screen's movie: "Root.Anim" (the button clips "in" and
// "out"), "Root.Dashboard", and "Root.Leaderboards" (the lb.qem model with
// the dummies) holding "LBScrollArea", "ClipArea", "CategoryNameClipArea",
// "Filter", "IndicatorLine", "Category" (a text group), "CategorySwitch"
// (its "Area" the 2 x 1 "area"), "FilterChooser", "FilterBtn", the arrows,
// "TableSwitch" and the lists, each with "Category", "Filter", "EmptyText",
// "FacebookOverlay", "RowScrollAnim" and its rows ("BackgroundOn",
// "BackgroundOff", "NamePlate.Rank", "NamePlate.Name", "Score.Number").
std::string LBMovie(const LBMovieOptions& options = {});

// A data-source block of the leaderboard screen: an online source, a rig
// source of `items` entries.
std::string OnlineSource(const std::string& name, const std::string& keys);
std::string RigSource(const std::string& name, int items, const std::string& keys = "");
// The "LBScreen" block: cLBScreen with "Indicator = cRigIndicator", no
// table switch unless `tableSwitch` names one, its movie `movie`, and the
// given child blocks and keys.
std::string LBScreenBlock(const std::string& children, const std::string& keys = "", const std::string& tableSwitch = "",
                          const std::string& movie = "lb.cfg");

// Adds "lb.qem" and the movie "lb.cfg" (default options) to the packages.
void AddLBFiles(MenuRig::GuiPackages& packages, const LBMovieOptions& options = {});

// The strings the leaderboard screens show.
const char* LBStrings();

// ---- hot-seat result movies --------------------------------------------------------------------

// The model "hs.qem": the menu-button model (its "satMat" has a "color")
// plus the dummies "dummy_pos01".."dummy_pos07" at x = 1..7 and the 8 x 8
// rectangle "hsclip".
QeModel::Model HSModel();
// The hot-seat result screen's movie: "Root.Anim", "Root.Buttons.Anim",
// the buttons "Root.Restart" and "Root.Home", "Root.Panel" (hs.qem with its
// "ContentClipArea") and "Root.Players.Player01".."04", each with "Anim"
// and a "Panel" (its own copy "hspanel<n>.qem" of the menu-button model)
// holding "RankIcon", "Name", "Score" and, with `material`, the "Material"
// node on "satMat".
std::string HSMovie(bool material = true);
// The "HSResultScreen" block on the movie "hs.cfg" with the given keys.
std::string HSScreenBlock(const std::string& keys = "");
// Adds "hs.qem", the panel models, "hs.cfg" and the three rank textures.
void AddHSFiles(MenuRig::GuiPackages& packages);

// ---- statistics movies ------------------------------------------------------------------------

// The statistics screen's movie: "Root.Anim" (the button clips) and
// "Root.Leaderboard" (lb.qem) with "ClipArea", "TouchScrollArea",
// "FilterText", "TableIcon", "ScrollBar", "FilterBtn", "ResetBtn",
// "FilterChooser" and the list "ListBox" with `rows` rows "Row1".. (each
// with "BackgroundOn", "BackgroundOff", "Name", "Value").
std::string StatsMovie(int rows = 6);
// The "StatisticsScreen" block on the movie "stats.cfg" with the keys.
std::string StatsScreenBlock(const std::string& keys = "");
// ---- single-game result screen ---------------------------------------------------------------

// The result screen's movie "result.cfg": "Root.Anim" (clips "in", "out"),
// the "Root.Panel" labels, "Root.Panel.Icon", the ranking list
// "Root.Panel.ListBox" (its "Title", "Divider" and six rows "Row1".."Row6"
// of "Rank", "Name", "Score", each on the 4 x 1 "box"),
// the buttons "Root.Restart", "Root.Leaderboards", "Root.Home",
// "Root.CrossPromotion" and, with `facebook`, "Root.Facebook", and the
// buttons' layout area "Root.Area" (on "box").
std::string ResultMovie(bool facebook = true);
// The "ResultScreen" block on that movie.
std::string ResultScreenBlock(const std::string& keys = "");
// Adds the movie and the publish screen's movie to the packages; the
// result screen's strings ("SR_SCORE=Score %n", ...).
void AddResultFiles(MenuRig::GuiPackages& packages, bool facebook = true);
const char* ResultStrings();

// ---- publish screen ---------------------------------------------------------------------------

// The publish screen's movie "publish.cfg": "Root.Anim", the labels
// "Root.Panel.MsgText" and "Root.Panel.StoryText", and the buttons
// "Root.Panel.Button00".."02".
std::string PublishMovie();
// The "PublishToFBScreen" block on that movie.
std::string PublishScreenBlock();
// The publish screen's captions and every kind's story templates
// ("GENERAL_SCORE_POST01=%n scored %n on %n", "BEST_SCORE_POST01=best1 ...").
const char* PublishStrings();

// ---- the shipped looks ------------------------------------------------------------------------

// The members of the package at `path` (a built package), read as the game
// reads them; false when it does not open or a member does not read.
bool ReadPackageMembers(const std::string& path, std::map<std::string, std::string>& members);

// Every member of the GUI packages the build made ("gui_cfg.qep" and
// "gui.qep" of `folder`, by default QE_CONTENT_DIR) added to the packages,
// but "preinit.cfg": the process's GUI keeps the rig's fonts and text
// material, so the shipped movies draw their panels and pictures and no
// text. False (the packages left as they were) when the build's packages
// are not there.
bool AddBuiltGuiFiles(MenuRig::GuiPackages& packages, const char* folder = nullptr);

// ---- recorders -----------------------------------------------------------------------------------

// A page indicator journalling its calls ("size 3", "selected 1",
// "position 3 6", ...). Registered as "cRigIndicator".
class RigIndicator : public cBasicGUIComponent {
public:
    static tClassRTI<RigIndicator> s_ClassRTI;

    RigIndicator();
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override {}
    void Activate() override { m_State |= StateActive; }
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override { m_State &= ~StateActive; }

    void SetSize(int pages);
    void SetPosition(float position, float range);
    void SetLoading(bool) {}
    void SetSelected(s8 page) { selected = page; }
    void SetSizeLimit(float) {}
    int selected = -1;

    tIndicatorInterface<RigIndicator> m_Interface{this};
    int size = -1;
    float position = 0;
    float range = 0;
    std::vector<std::string> calls;
};

// A table switch that selects what the test tells it: its interface for
// the screen, the selection raised as component event 4 by Select.
// Registered as "cRigTableSwitch".
class RigTableSwitch : public cBasicNavComponent {
public:
    static tClassRTI<RigTableSwitch> s_ClassRTI;

    RigTableSwitch() = default;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override {}
    void Activate() override { m_State |= StateActive; }
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override { m_State &= ~StateActive; }
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData&) const override { return false; }
    GUI::cGUITouchInputHandler* GetTouchReceiver() override { return nullptr; }
    void AddTo(GUI::cGUITouchHandler*) override {}

    void Prev() {}
    void Next() {}
    void SetSelectedTable(int contextId) { asked = contextId; }
    int GetSelectedTable() const { return selected; }
    void RefreshList() {}
    void RefreshSelection() {}
    // Selects a table and reports the change to the screen.
    void Select(int contextId);

    tTableSwitchInterface<RigTableSwitch> m_Interface{this};
    int selected = -1;
    int asked = -2;
};

// A data source of `Items` entries ("P1" with score 1000, ...) that needs no
// game service: "Filters" (1) and "Visible" (1) answer HasFilters and
// IsVisible; "NameKey" names it. Registered as "cRigLeaderboardData".
class RigLeaderboardData : public cBasicLeaderboardData {
public:
    static tClassRTI<RigLeaderboardData> s_ClassRTI;

    RigLeaderboardData() { m_RowClassName = "cBasicLeaderboardDataDefaultRow"; }
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    int GetDataSize() const override { return m_Items; }
    void SetupRow(GUI::cGUIComponentGroup& rows, int row, int item, bool selected) override;
    void OnTableChanged(int contextId, int) override { tables.push_back(contextId); }
    // New rows: the list repaints.
    void Touch() { ++m_ChangeCount; }
    bool IsVisible() const override { return m_Visible != 0; }
    bool HasFilters() const override { return m_Filters != 0; }
    void SetFilter(int filter) override { this->filter = filter; }
    void Enable() override { enabled = true; }
    void Disable() override { enabled = false; }
    Qe::PureUcs2 GetName() const override;
    Qe::PureUcs2 GetEmptyText() const override;

    s32 m_Items = 0;
    s32 m_Filters = 1;
    s32 m_Visible = 1;
    Qe::String m_NameKey;
    int filter = -1;
    bool enabled = false;
    std::vector<int> tables;
};

// Menu sounds asked for, by wave name ("pageturn02", "settings_onoff",
// "sr_clack1", ...):
// the sound list gets ids of its own for the waves while the recorder lasts.
class SoundRecorder {
public:
    SoundRecorder();
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    std::vector<std::string> Names() const;
    int Count(const std::string& name) const;
    void Clear() { m_Played.removeAll(); }

private:
    Qe::DynamicArray<int> m_Played;
    int m_Saved[9] = {};
};

// cLeaderboardFilterChangedEvent triggers: (context id, filter, view).
class FilterEvents {
public:
    FilterEvents();
    ~FilterEvents();
    FilterEvents(const FilterEvents&) = delete;
    FilterEvents& operator=(const FilterEvents&) = delete;

    struct Seen {
        int contextId, filter, view;
        bool operator==(const Seen& o) const { return contextId == o.contextId && filter == o.filter && view == o.view; }
    };
    std::vector<Seen> seen;
};

// GUI-skin activations through the shell: "index 3", "table 7".
class SkinRecorder {
public:
    SkinRecorder();
    ~SkinRecorder();
    SkinRecorder(const SkinRecorder&) = delete;
    SkinRecorder& operator=(const SkinRecorder&) = delete;
    static std::vector<std::string>& Calls();
};

// ---- building a screen -------------------------------------------------------------------------------

// The screen a configuration block describes: its "Handler" class made by
// name, its keys and child blocks read by the object builder, initialised on
// the movie its "Movie" key names in `scene`. Null (logged by the caller)
// when the block or the class is missing; `handler` is the screen's logic.
std::unique_ptr<GUI::cGUIScreen> BuildScreen(const std::string& name, const std::string& block, Qe::Fp::Scene& scene,
                                             GUI::cGUIScreenHandler*& handler);

// The rig outside a test (benchmarks): the components' packages with the
// leaderboard files and strings mounted, the GUI library's font and text
// material, the result screens' classes.
class ScreenKit {
public:
    ScreenKit();
    ~ScreenKit();
    ScreenKit(const ScreenKit&) = delete;
    ScreenKit& operator=(const ScreenKit&) = delete;

    MenuRig::Rig rig;
    MenuRig::GuiPackages packages;
    Qe::Fp::Scene scene;
};

// ---- the fixture -----------------------------------------------------------------------------------

class ScreenFixture : public MenuRig::ComponentFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The screen the block describes (its "Handler" class, its child blocks
    // read by the object builder), initialised on the movie it names.
    GUI::cGUIScreenHandler* BuildScreen(const std::string& name, const std::string& block);
    template <class T>
    T& MakeScreen(const std::string& name, const std::string& block)
    {
        return *static_cast<T*>(BuildScreen(name, block));
    }

    void Activate(int arg = 0);
    void Deactivate(int arg = 0);
    // One frame: the movie, the screen, the game service's processes.
    void Frame(float dt = 1.0f / 60.0f);
    void Frames(int n, float dt = 1.0f / 60.0f);
    // Frames until the screen is active (at most 200).
    void Settle();
    // Activates, settles and runs two frames more.
    void Enter(int arg = 0);
    // Deactivates and runs frames until the screen is inactive (at most 200).
    void Leave(int arg = 0);
    bool Button(int button, s16 type = 0);

    // The player signed in (with internet) to the local game service.
    void SignIn(const char* id, const char* alias);
    // A player with a score on a board; a friend of the signed-in player
    // when `isFriend`.
    static void Player(const std::string& id, const std::string& alias, int board, long long score, bool isFriend);
    // A catalogue entry with its all-time, weekly and multiplayer boards.
    static void Table(int contextId, int allTime, int weekly = -1, int multi = -1);
    // Runs the process manager `n` frames of 1/60 s.
    void Tick(int n = 1);

    std::unique_ptr<GUI::cGUIScreen> screen;
    GUI::cGUIScreenHandler* handler = nullptr;
    double now = 0;
    int savedActiveTable = -1;
};

// The texts of a leaderboard list's rows, rank and name per row ("1. P7").
std::vector<std::string> RowTexts(const cGUIListBox& list);
std::string Utf8(const std::u16string& text);

} // namespace ResultRig
