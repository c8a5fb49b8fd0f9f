#include "ResultRig.h"

#include "Catalogue/TableInfoHolder.h"
#include "Events/DownloadEvents.h"
#include "GUI/Components/GUIListBox.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/ResultScreens/LeaderboardData.h"
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"
#include "qe/Config.h"
#include "qe/FileSystem.h"
#include "qe/Qep.h"
#include "qe/Stream.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "shell/Net.h"
#include "shell/ShellHooks.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

// The interface callback receives an untyped pointer, read back as a cGUIComponent before the
// downcast to RigIndicator. The returned address is that of the m_Interface member, converted to
// cIndicatorInterface before it becomes void*. Skipping either intermediate cast could give a
// wrong address, since a void* carries no base-class adjustment.
tClassRTI<ResultRig::RigIndicator> ResultRig::RigIndicator::s_ClassRTI("cRigIndicator", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicGUIComponent>();
    rti.AddInterface(new cInterfaceDefinitionBase(&cIndicatorInterface::s_ClassRTI, [](cObjectPtr object) {
        auto* self = static_cast<RigIndicator*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
        return cObjectPtr(static_cast<void*>(static_cast<cIndicatorInterface*>(&self->m_Interface)),
                          &cIndicatorInterface::s_ClassRTI);
    }));
});

// Lets a screen reach the switch through cTableSwitchInterface. As with the indicator, the casts
// step through the exact base types, because the pointers travel as void* on both sides.
tClassRTI<ResultRig::RigTableSwitch> ResultRig::RigTableSwitch::s_ClassRTI("cRigTableSwitch", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicNavComponent>();
    rti.AddInterface(new cInterfaceDefinitionBase(&cTableSwitchInterface::s_ClassRTI, [](cObjectPtr object) {
        auto* self = static_cast<RigTableSwitch*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
        return cObjectPtr(static_cast<void*>(static_cast<cTableSwitchInterface*>(&self->m_Interface)),
                          &cTableSwitchInterface::s_ClassRTI);
    }));
});

// Ties configuration keys to members by offset: a block with "Items = 3" writes 3 into m_Items.
// The template argument has to match the member's type, so the three numbers stay s32 and NameKey,
// a Qe::String, takes the complex property kind.
tClassRTI<ResultRig::RigLeaderboardData> ResultRig::RigLeaderboardData::s_ClassRTI(
    "cRigLeaderboardData", [](tChildRTIClass& rti) {
        rti.AddParent<cBasicLeaderboardData>();
        using S = ResultRig::RigLeaderboardData;
        rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Items", RTI_OFFSET(S, m_Items)));
        rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Filters", RTI_OFFSET(S, m_Filters)));
        rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Visible", RTI_OFFSET(S, m_Visible)));
        rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("NameKey", RTI_OFFSET(S, m_NameKey)));
    });

namespace ResultRig {

namespace {

// Elements 12 and 13 of the node matrix hold the x and y translation, so the rectangle keeps its
// size and moves by (x, y).
QeModel::Node Rect(const char* name, float w, float h, float x = 0, float y = 0)
{
    QeModel::Node node = QeModel::QemWriter::rectangle(name, w, h);
    node.matrix[12] = x;
    node.matrix[13] = y;
    return node;
}

// Anything passed in `more` should end with a space, as the callers here do, because the closing
// brace follows it directly and would otherwise run into the last value.
std::string Text(const char* name, const char* rect, const std::string& more = "")
{
    return std::string(name) + " = { Class = cGUIQEDynamicTextNode Rectangle = " + rect +
           " Font = test.guifont FontSize = 20 " + more + "}\n";
}

// Row 3 becomes "Row03" placed on the dummy "row_03". LBModel makes dummies for 1 to 10, so a
// higher number would name a place that model does not have. The closing braces at the end shut
// both the Score group and the row.
std::string Row(int n)
{
    char name[16];
    std::snprintf(name, sizeof name, "Row%02d", n);
    char dummy[16];
    std::snprintf(dummy, sizeof dummy, "row_%02d", n);
    return std::string("      ") + name + " = { Class = cGUIQEModelNode File = lb.qem PosDummy = " + dummy + "\n" +
           "        BackgroundOn = { Class = cGUIQESpaceOwnerNode SpaceName = plane }\n"
           "        BackgroundOff = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
           "        NamePlate = { Class = cGUIQEGroupNode\n"
           "          " + Text("Rank", "rank", "SelectionColor = 16711680 ") +
           "          " + Text("Name", "name", "SelectionColor = 16711680 ") + "        }\n"
           "        Score = { Class = cGUIQEGroupNode\n"
           "          " + Text("Number", "score", "SelectionColor = 16711680 ") + "        } }\n";
}

// The sound-list fields the recorder renumbers, and their wave names.
struct RecordedWave {
    // A pointer to member, so that one table serves to save, replace and restore the fields of the
    // global sound list.
    Sfx cGUISFX::*field;
    const char* name;
};
// The position in this table is the wave's identity: entry i gets the id kFirstRecordedId + i, and
// Names turns the id back into the entry. SoundRecorder::m_Saved has nine places, one for each
// entry, so a wave added here needs that array enlarged too.
constexpr RecordedWave kWaves[] = {
    {&cGUISFX::m_PageTurn, "pageturn02"},       {&cGUISFX::m_PageTurnBack, "pageturn02r"},
    {&cGUISFX::m_SettingsSwitch, "settings_onoff"}, {&cGUISFX::m_Press, "button_press"},
    {&cGUISFX::m_Step, "button_navigation"},   {&cGUISFX::m_Failed, "failed"},
    {&cGUISFX::m_ScoreCount, "sr_count"},      {&cGUISFX::m_ScoreHit1, "sr_clack1"},
    {&cGUISFX::m_ScoreHit2, "sr_clack2"},
};
constexpr int kWaveCount = static_cast<int>(sizeof kWaves / sizeof kWaves[0]);
// With nine waves the recorder's ids run from 70000 to 70008; 70003, for instance, is entry 3,
// "button_press".
constexpr int kFirstRecordedId = 70000;

// The shell hooks take the address of a plain function, which has no recorder object to write to,
// so the calls go to the static list in SkinRecorder.
void OnSkinIndex(int index)
{
    SkinRecorder::Calls().push_back("index " + std::to_string(index));
}
void OnSkinTable(int contextId)
{
    SkinRecorder::Calls().push_back("table " + std::to_string(contextId));
}

// Forwards events to whichever FilterEvents is its current owner. There is a single owner pointer,
// so two recorders alive together would not both collect: the later one takes over, and its
// destructor leaves no owner at all.
struct FilterListener {
    FilterEvents* owner = nullptr;
    void OnEvent(cObjectPtr event)
    {
        // Both checks are needed: Get may yield null, and the owner is null outside a recorder's
        // lifetime.
        auto* e = event.Get<cLeaderboardFilterChangedEvent>();
        if (e && owner) owner->seen.push_back({e->GetContextID(), e->GetFilter(), e->GetView()});
    }
};
// Static storage keeps the address given to the event's registration valid, however short-lived
// the recorders are.
FilterListener gFilterListener;

} // namespace

QeModel::Model LBModel()
{
    // Starts from the button model, so the nodes the rows and buttons rely on, such as "plane",
    // "button", "caption" and "area", do not have to be added again here.
    QeModel::Model model = MenuRig::ButtonModel();
    model.root.children.push_back(Rect("rank", 1, 0.3f, -1.5f));
    model.root.children.push_back(Rect("name", 2, 0.3f));
    model.root.children.push_back(Rect("score", 1, 0.3f, 1.5f));
    model.root.children.push_back(Rect("lbclip", 6, 8));
    model.root.children.push_back(Rect("lbscroll", 4, 6));
    // A dummy is a node with a name and a position and no geometry of its own; movies refer to it
    // by name to place things.
    auto dummy = [&](const char* name, float x) {
        QeModel::Node node;
        node.name = name;
        node.matrix[12] = x;
        model.root.children.push_back(node);
    };
    dummy("dummy_list", 0);
    dummy("dummy_list_left", -3);
    dummy("dummy_list_right", 3);
    // Where a list's rows sit: one unit apart down the right half.
    for (int i = 0; i < 10; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "row_%02d", i + 1);
        QeModel::Node node;
        node.name = name;
        node.matrix[12] = 3;
        // Row 1 sits at y 2.5 and row 10 at 2.5 - 9 = -6.5. The loop counts from 0 while the names
        // count from 1.
        node.matrix[13] = 2.5f - static_cast<float>(i);
        model.root.children.push_back(node);
    }
    return model;
}

std::string LBMovie(const LBMovieOptions& o)
{
    // The text is assembled in nesting order: Root and Leaderboards stay open through all the
    // optional parts below and are closed by the two braces of the final return. A part appended
    // in between therefore lands inside Leaderboards.
    std::string text = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                       "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n" +
                       MenuRig::ButtonNode("Dashboard", MenuRig::FullButtonChildren()) +
                       "  Leaderboards = { Class = cGUIQEModelNode File = lb.qem\n"
                       "    LBScrollArea = { Class = cGUIQERectangleAreaNode Rectangle = lbscroll }\n"
                       "    ClipArea = { Class = cGUIQERectangleAreaNode Rectangle = lbclip }\n"
                       "    CategoryNameClipArea = { Class = cGUIQERectangleAreaNode Rectangle = lbclip }\n"
                       "    " + Text("Filter", "caption") +
                       "    IndicatorLine = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
                       "    Category = { Class = cGUIQEGroupNode\n      " + Text("Text", "caption") + "    }\n"
                       "    CategorySwitch = { Class = cGUIQEGroupNode\n"
                       "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area } }\n"
                       "    TableSwitch = { Class = cGUIQEGroupNode\n"
                       "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area } }\n";
    if (o.chooser)
        text += "    FilterChooser = { Class = cGUIQEModelNode File = menubutton.qem\n" + MenuRig::ChooserChildren(false) +
                "    }\n";
    if (o.filterButton) text += "  " + MenuRig::ButtonNode("FilterBtn", MenuRig::MenuButtonChildren());
    if (o.arrows)
        for (const char* arrow : {"ArrowLeft", "ArrowRight"})
            text += "  " + MenuRig::ButtonNode(arrow, MenuRig::FullButtonChildren());
    // The name has a fixed "0" before the number, so the two-digit form holds for up to nine
    // lists. Each list reuses lb.qem, which gives it its own set of row dummies.
    for (int n = 1; n <= o.lists; ++n) {
        text += "    Leaderboard0" + std::to_string(n) + " = { Class = cGUIQEModelNode File = lb.qem\n"
                "      RowScrollAnim = { Class = cGUIQEAnimNode File = bare.qea }\n"
                "      " + Text("Category", "caption") + "      " + Text("Filter", "caption") +
                "      " + Text("EmptyText", "box") +
                "      FacebookOverlay = { Class = cGUIQEModelNode File = button.qem\n";
        // Has to come before the brace appended next, which closes FacebookOverlay; after it, the
        // button would belong to the list instead of the overlay.
        if (o.connect) text += "  " + MenuRig::ButtonNode("ConnectBtn", MenuRig::MenuButtonChildren());
        text += "      }\n";
        for (int r = 1; r <= o.rows; ++r) text += Row(r);
        text += "    }\n";
    }
    return text + "  } }\n";
}

std::string OnlineSource(const std::string& name, const std::string& keys)
{
    // `keys` is pasted in before the closing brace, so it may hold several "Key = value" pairs
    // separated by spaces.
    return "  " + name + " = { Class = cOnlineHighscoreData DataRow = cPSOnlineLBDataRow " + keys + " }\n";
}

std::string RigSource(const std::string& name, int items, const std::string& keys)
{
    // RigSource("A", 3, "Filters = 0") yields a block "A" of class cRigLeaderboardData with Items
    // = 3 and Filters = 0, which the properties registered above read into the object.
    return "  " + name + " = { Class = cRigLeaderboardData Items = " + std::to_string(items) + " " + keys + " }\n";
}

std::string LBScreenBlock(const std::string& children, const std::string& keys, const std::string& tableSwitch,
                          const std::string& movie)
{
    // The quotes around the table switch keep the line well formed when no switch is named. `keys`
    // and `children` both go inside the screen's braces, and `children` should end with a newline,
    // as the source helpers' output does.
    return "LBScreen = {\n  Handler = cLBScreen\n  Movie = " + movie + "\n  MovieP = " + movie +
           "\n  UseAutoNav = 0\n  Indicator = cRigIndicator\n  TableSwitch = \"" + tableSwitch + "\"\n" + keys + "\n" +
           children + "}\n";
}

void AddLBFiles(MenuRig::GuiPackages& packages, const LBMovieOptions& options)
{
    // LBMovie refers to "lb.qem" by name, so the model and the movie are added together. Entries
    // of the same name already in the packages are replaced.
    packages.graphics["lb.qem"] = GUITest::ModelFile(LBModel());
    packages.config["lb.cfg"] = LBMovie(options);
}

const char* LBStrings()
{
    // One "KEY=text" entry per line. LBNOTRANKEDYET is also the key that
    // RigLeaderboardData::GetEmptyText looks up.
    return "SCOREBOARD_OVERALL=Overall\nLBMYSELF=Myself\nLBFRIENDS=Friends\nMY_COUNTRY=My country\n"
           "LOADING=Loading\nSBNOFRIENDS=No friends yet\nLBNOTRANKEDYET=Not ranked yet\n"
           "LB_ALLTIME=All time\nLB_MULTI=Multiplayer\nLB_SUPER=Super score\nLB_WIZARD=Wizard score\n"
           "MILLION_SIGN=M\nHOT_SEAT_PLAYER=Player %n\nSTATISTICS_ALL_TIME=All time\n"
           "STATISTICS_LAST_RESET=Since reset\nAUDITS_AREYOUSURE=Sure?\nCLEAR_AUDITS=Clear\nMBCANCEL=Cancel\n";
}

// ---- hot-seat result movies ---------------------------------------------------------------------

QeModel::Model HSModel()
{
    // The menu-button model underneath brings the "satMat" material that the panels' Material
    // nodes name.
    QeModel::Model model = MenuRig::MenuButtonModel();
    model.root.children.push_back(Rect("hsclip", 8, 8));
    for (int n = 1; n <= 7; ++n) {
        QeModel::Node node;
        node.name = "dummy_pos0" + std::to_string(n);
        node.matrix[12] = static_cast<float>(n);
        model.root.children.push_back(node);
    }
    return model;
}

std::string HSMovie(bool material)
{
    std::string text = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                       "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "  Buttons = { Class = cGUIQEModelNode File = button.qem\n"
                       "    Anim = { Class = cGUIQEAnimNode File = button.qea } }\n" +
                       MenuRig::ButtonNode("Restart", MenuRig::FullButtonChildren()) +
                       MenuRig::ButtonNode("Home", MenuRig::FullButtonChildren()) +
                       "  Panel = { Class = cGUIQEModelNode File = hs.qem\n"
                       "    ContentClipArea = { Class = cGUIQERectangleAreaNode Rectangle = hsclip } }\n"
                       "  Players = { Class = cGUIQEGroupNode\n";
    // Each player block opens two levels, the player and its Panel, and the pair of braces at the
    // end of the loop closes both. The panel's file number follows the player's, so Player02 shows
    // hspanel2.qem.
    for (int n = 1; n <= 4; ++n) {
        text += "    Player0" + std::to_string(n) + " = { Class = cGUIQEModelNode File = button.qem\n"
                "      Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                "      Panel = { Class = cGUIQEModelNode File = hspanel" + std::to_string(n) + ".qem\n"
                "        RankIcon = { Class = cGUIQEPlaneNode Plane = plane }\n"
                "        " + Text("Name", "caption") + "        " + Text("Score", "caption");
        // Appended while Panel is still open, so the node resolves against the panel's own model.
        if (material) text += "        Material = { Class = cGUIQEMaterialNode Material = satMat }\n";
        text += "      } }\n";
    }
    return text + "  } }\n";
}

std::string HSScreenBlock(const std::string& keys)
{
    // The movie name is fixed to "hs.cfg", so AddHSFiles has to have put that file in the
    // packages.
    return "HSResultScreen = {\n  Handler = cHSResultScreen\n  Movie = hs.cfg\n  MovieP = hs.cfg\n  UseAutoNav = 0\n" +
           keys + "\n}\n";
}

void AddHSFiles(MenuRig::GuiPackages& packages)
{
    // Also supplies the statistics movie "stats.cfg". That movie takes its list and rows from
    // "lb.qem", which comes from AddLBFiles, so a statistics screen needs both calls.
    packages.graphics["hs.qem"] = GUITest::ModelFile(HSModel());
    packages.config["hs.cfg"] = HSMovie();
    packages.config["stats.cfg"] = StatsMovie();
    // A model file of its own per panel: instances of one file share
    // their materials, and each panel has its own tint.
    for (int n = 1; n <= 4; ++n)
        packages.graphics["hspanel" + std::to_string(n) + ".qem"] = GUITest::ModelFile(MenuRig::MenuButtonModel());
    packages.graphics["gui_rank_gold.qet"] = MenuRig::GreyQet(0xF0);
    packages.graphics["gui_rank_silver.qet"] = MenuRig::GreyQet(0xA0);
    packages.graphics["gui_rank_bronze.qet"] = MenuRig::GreyQet(0x60);
}

// ---- statistics movies --------------------------------------------------------------------------

std::string StatsMovie(int rows)
{
    // Root, Leaderboard and ListBox are left open here and closed by the three braces of the
    // return, with the rows written in between. Both buttons and the chooser sit inside
    // Leaderboard, not directly under Root.
    std::string text = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                       "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "  Leaderboard = { Class = cGUIQEModelNode File = lb.qem\n"
                       "    ClipArea = { Class = cGUIQERectangleAreaNode Rectangle = lbclip }\n"
                       "    TouchScrollArea = { Class = cGUIQERectangleAreaNode Rectangle = lbscroll }\n"
                       "    " + Text("FilterText", "caption") +
                       "    TableIcon = { Class = cGUIQEPlaneNode Plane = plane }\n" +
                       "  " + MenuRig::ButtonNode("FilterBtn", MenuRig::MenuButtonChildren()) +
                       "  " + MenuRig::ButtonNode("ResetBtn", MenuRig::MenuButtonChildren()) +
                       "    FilterChooser = { Class = cGUIQEModelNode File = menubutton.qem\n" +
                       MenuRig::ChooserChildren(false) + "    }\n"
                       "    ListBox = { Class = cGUIQEModelNode File = lb.qem\n"
                       "      RowScrollAnim = { Class = cGUIQEAnimNode File = bare.qea }\n";
    // The row's name is not padded but its dummy is: row 1 is "Row1" placed on "row_01". LBModel's
    // dummies reach "row_10", which bounds `rows` at ten.
    for (int r = 1; r <= rows; ++r) {
        char dummy[16];
        std::snprintf(dummy, sizeof dummy, "row_%02d", r);
        text += "      Row" + std::to_string(r) + " = { Class = cGUIQEModelNode File = lb.qem PosDummy = " + dummy + "\n"
                "        BackgroundOn = { Class = cGUIQESpaceOwnerNode SpaceName = plane }\n"
                "        BackgroundOff = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
                "        " + Text("Name", "name", "SelectionColor = 16711680 ") +
                "        " + Text("Value", "score", "SelectionColor = 16711680 ") + "      }\n";
    }
    return text + "    } } }\n";
}

std::string StatsScreenBlock(const std::string& keys)
{
    // Unlike the leaderboard and hot-seat blocks, this one does not set UseAutoNav; a caller who
    // wants it off passes it in `keys`.
    return "StatisticsScreen = {\n  Handler = cStatisticsScreen\n  Movie = stats.cfg\n  MovieP = stats.cfg\n" + keys +
           "\n}\n";
}

// ---- single-game result screen -------------------------------------------------------------

std::string ResultMovie(bool facebook)
{
    // Each label becomes a text node directly under Root.Panel. They all share the "caption"
    // rectangle, so they are told apart by node name and not by where they are drawn.
    static const char* const labels[] = {
        "Score", "DisabledMsg", "TableName", "TableTopScore", "SumScore", "OtherTables", "OtherTablesScore",
        "SuperScore", "SuperScoreScore", "SuperScore2", "SuperScore2Score", "FriendsSuperScore",
        "FriendsSuperScoreScore", "OwnedTables", "OwnedTablesScore", "WizardScore", "WizardScoreScore",
        "DisabledWizardScore", "DisabledLB", "SuperScoreBoxText"};
    std::string text = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                       "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "  Panel = { Class = cGUIQEGroupNode\n"
                       "    Icon = { Class = cGUIQEPlaneNode Plane = plane }\n"
                       "    ListBox = { Class = cGUIQEGroupNode\n      " + Text("Title", "caption") +
                       "      Divider = { Class = cGUIQEPlaneNode Plane = plane }\n";
    for (int row = 1; row <= 6; ++row)
        text += "      Row" + std::to_string(row) + " = { Class = cGUIQEGroupNode\n        " + Text("Rank", "box") +
                "        " + Text("Name", "box") + "        " + Text("Score", "box") + "      }\n";
    // Closes ListBox, so that the labels that follow belong to Panel and not to the list.
    text += "    }\n";
    for (const char* label : labels) text += "    " + Text(label, "caption", "Color = 16777215 SelectionColor = 16711680 ");
    // Closes Panel, so the buttons and the layout area below become children of Root.
    text += "  }\n";
    for (const char* button : {"Restart", "Leaderboards", "Home"})
        text += MenuRig::ButtonNode(button, MenuRig::FullButtonChildren());
    // Without this node the movie simply has no "Facebook" button, which lets a screen be run on a
    // movie that lacks it.
    if (facebook) text += MenuRig::ButtonNode("Facebook", MenuRig::FullButtonChildren());
    text += MenuRig::ButtonNode("CrossPromotion", MenuRig::FullButtonChildren());
    text += "  Area = { Class = cGUIQERectangleAreaNode Rectangle = box }\n";
    return text + "}\n";
}

std::string ResultScreenBlock(const std::string& keys)
{
    // Names "result.cfg" for both movie keys; AddResultFiles supplies it, and its `facebook`
    // argument decides whether the movie has that button.
    return "ResultScreen = {\n  Handler = cSingleResultScreen\n  Movie = result.cfg\n  MovieP = result.cfg\n" + keys +
           "\n}\n";
}

void AddResultFiles(MenuRig::GuiPackages& packages, bool facebook)
{
    // Both movies go in together, so a result screen and a publish screen can be built from the
    // same packages.
    packages.config["result.cfg"] = ResultMovie(facebook);
    packages.config["publish.cfg"] = PublishMovie();
}

bool ReadPackageMembers(const std::string& path, std::map<std::string, std::string>& members)
{
    // Works in two steps: the raw bytes are parsed for the package's directory, then each member
    // listed there is read through the engine's file system as "package|member". On failure
    // `members` may already hold the entries read before it, so callers should discard the map.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened and one that is empty both end up here, and both count as
    // failure.
    if (bytes.empty()) return false;
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    Qe::QepHeader header;
    if (!header.read(stream)) return false;
    // Packages open through the engine's package table (as the program
    // sets it up at start, when nothing has yet).
    if (Qe::qepManager.size() == 0) Qe::qepManager.setSize(16);
    Qe::FileSystem_General files;
    files.setNMaxOpenedFiles(4);
    bool read = true;
    Qe::QepHeader::Entry entry;
    // entryAt reports through `next` where the following entry starts, and its false result ends
    // the walk. `read` stands first in the condition, so one failed member stops the loop before
    // the next entry is looked up.
    for (s32 at = 0, next = 0; read && header.entryAt(at, entry, next); at = next) {
        // The name is built with its explicit length instead of relying on a terminating zero.
        const std::string name(entry.name, static_cast<size_t>(entry.nameLength));
        const std::string member = path + "|" + name;
        Qe::FileSystem::FileContent content;
        read = files.readFileContent(Qe::PureString(member.c_str()), content);
        if (read) members[name].assign(reinterpret_cast<const char*>(content.data), static_cast<size_t>(content.byteCount));
    }
    // Reached after a failed read as well, because the loop ends by its condition and not by a
    // return. The file system and the cached packages are thus released on both outcomes.
    files.destroy();
    Qe::qepManager.closeCached(0x7FFFFFFF);
    return read;
}

bool AddBuiltGuiFiles(MenuRig::GuiPackages& packages, const char* folder)
{
    // An explicit folder wins over the environment variable; with neither, nothing is touched and
    // the result is false.
    const char* built = folder ? folder : std::getenv("QE_CONTENT_DIR");
    if (!built) return false;
    // Both packages are read into local maps first. If the second fails after the first succeeded,
    // `packages` has still not been changed.
    std::map<std::string, std::string> config, graphics;
    if (!ReadPackageMembers(std::string(built) + "/gui_cfg.qep", config) ||
        !ReadPackageMembers(std::string(built) + "/gui.qep", graphics))
        return false;
    config.erase("preinit.cfg");
    // Members replace files of the same name already present, so whichever is added last wins: a
    // rig file meant to override a built one has to be added after this call.
    for (auto& [name, bytes] : config) packages.config[name] = std::move(bytes);
    for (auto& [name, bytes] : graphics) packages.graphics[name] = std::move(bytes);
    return true;
}

std::string PublishMovie()
{
    std::string text = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                       "  Anim = { Class = cGUIQEAnimNode File = button.qea }\n"
                       "  Panel = { Class = cGUIQEGroupNode\n"
                       "    MsgText = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont FontSize = 20 }\n"
                       "    StoryText = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont FontSize = 20 }\n";
    // Added while Panel is open, which makes the paths Root.Panel.Button00 to Button02; the return
    // closes Panel and then Root.
    for (const char* button : {"Button00", "Button01", "Button02"})
        text += "  " + MenuRig::ButtonNode(button, MenuRig::FullButtonChildren());
    return text + "  }\n}\n";
}

std::string PublishScreenBlock()
{
    // Takes no keys, and expects "publish.cfg" from AddResultFiles.
    return "PublishToFBScreen = {\n  Handler = cPublishToFBScreen\n  Movie = publish.cfg\n  MovieP = publish.cfg\n}\n";
}

const char* PublishStrings()
{
    // The leading word shows which kind of story was chosen, and for the best-score kind the
    // number shows which of its six variants: "best4" means BEST_SCORE_POST04. The number of %n
    // places differs by kind, for example three for BEST_SCORE and two for VANTOR_HERO.
    return "PUBLISH=Publish\nEDIT_TEXT_MSG=Tap to write\nMBCANCEL=Cancel\nMBOK=OK\n"
           "GENERAL_SCORE_POST01=%n scored %n on %n\n"
           "BEST_SCORE_POST01=best1 %n %n %n\nBEST_SCORE_POST02=best2 %n %n %n\nBEST_SCORE_POST03=best3 %n %n %n\n"
           "BEST_SCORE_POST04=best4 %n %n %n\nBEST_SCORE_POST05=best5 %n %n %n\nBEST_SCORE_POST06=best6 %n %n %n\n"
           "FRIENDS_FIRST_POST01=first %n %n %n\nFRIENDS_FIRST_POST02=first %n %n %n\nFRIENDS_FIRST_POST03=first %n %n %n\n"
           "VANTOR_HERO_POST01=hero %n %n\nVANTOR_HERO_POST02=hero %n %n\nVANTOR_HERO_POST03=hero %n %n\n"
           "ALLTIME_POST01=ever %n %n %n\nALLTIME_POST02=ever %n %n %n\nALLTIME_POST03=ever %n %n %n\n";
}

const char* ResultStrings()
{
    // Entries with %n, such as SR_SCORE and SR_ALLTIMETITLE, are templates with one place to fill;
    // the others are shown as they stand.
    return "SR_SCORE=Score %n\nSR_OTHERTABLES=Other tables\nSR_YOURSUPERSCORE=Your super score\n"
           "SR_FRIENDSSUPERSCORE=Friends\nSR_MULTIPLIER=Multiplier\nYOURWIZARDSCORE=Wizard score\n"
           "GAMEOVER_NOT_DEFAULT=Not default\nGAMEOVER_SLOW_KEY=Slow motion\nGAMEOVER_ALLTIMERECORD=New record\n"
           "GAMEOVER_WEEKLYRECORD=Weekly record\nGAMEOVER_TOURNAMENTRECORD=Tournament record\n"
           "SR_OFFLINE_TEAMFORCE=Offline\nSR_SIGN_IN_TEAMFORCE=Sign in\nSR_ALLTIMETITLE=Best on %n\n"
           "SR_OFFLINE_SCOREBOARD=Offline board\nSR_SIGN_IN_SCOREBOARD=Sign in board\nLBMODEARCADE=Arcade\n"
           "RATEUS=Rate us\nMBOK=OK\nLATER=Later\nNEVER=Never\n";
}

// ---- recorders ----------------------------------------------------------------------------------

RigIndicator::RigIndicator() = default;

void RigTableSwitch::Select(int contextId)
{
    // Stored before the event is raised, so a listener that calls GetSelectedTable while handling
    // it already gets the new table. A request from the screen through SetSelectedTable is noted
    // in `asked` and leaves `selected` alone.
    selected = contextId;
    GenerateEvent(4);
}

void RigLeaderboardData::SetupRow(GUI::cGUIComponentGroup&, int row, int item, bool)
{
    // `row` is a place in the visible list and `item` an entry of the source, and they have
    // separate limits. A bad row, or one of another class, is left untouched, while a valid row
    // with no entry behind it is cleared.
    if (row < 0 || row >= m_Rows.count) return;
    auto* painted = dynamic_cast<cBasicLeaderboardDataDefaultRow*>(m_Rows[row]);
    if (!painted) return;
    // With Items = 3 the entries are 0 to 2, so item 3 or -1 empties the row. Without the
    // clearing, a row used earlier would keep its old text.
    if (item < 0 || item >= m_Items) {
        painted->SetEmpty();
        return;
    }
    const std::string name = "P" + std::to_string(item + 1);
    Qe::Ucs2 text;
    text.set(name.c_str(), static_cast<int>(name.size()));
    // Item 2 is painted as rank 3, name "P3", score 3000. The LL suffix makes the product 64-bit,
    // so a large item number does not overflow an int.
    painted->SetRowData(item + 1, text, 1000LL * (item + 1));
    // Rows are painted again for other entries, so the focus mark is reset each time. The
    // `selected` argument is ignored.
    painted->SetFocused(false);
}

Qe::PureUcs2 RigLeaderboardData::GetName() const
{
    // The name is a string key looked up at each call, so the matching entry must be in the
    // strings the rig was given.
    return WOBMenuText(Qe::PureString(m_NameKey));
}

Qe::PureUcs2 RigLeaderboardData::GetEmptyText() const
{
    return WOBMenuText(Qe::PureString("LBNOTRANKEDYET"));
}

void RigIndicator::SetSize(int pages)
{
    size = pages;
    // Repeated calls with the same size each add an entry, so the journal shows how often the
    // screen asked, while `size` holds the last value.
    calls.push_back("size " + std::to_string(pages));
}

void RigIndicator::SetPosition(float p, float r)
{
    // Keeps the latest pair and adds nothing to `calls`, so frequent scrolling does not fill the
    // journal.
    position = p;
    range = r;
}

SoundRecorder::SoundRecorder()
{
    // Gives each wave field an id of its own, so two sounds can be told apart in the journal even
    // if their usual ids were equal. The old id must be saved before it is overwritten, or the
    // destructor would have nothing to restore.
    for (int i = 0; i < kWaveCount; ++i) {
        m_Saved[i] = gGUISFX.*kWaves[i].field;
        gGUISFX.*kWaves[i].field = kFirstRecordedId + i;
    }
    // The sound list now holds a pointer to this object's own array, which is why the recorder
    // cannot be copied and must not overlap with another: the first to end would switch off the
    // journal of both.
    gGUISFX.m_Journal = &m_Played;
}

SoundRecorder::~SoundRecorder()
{
    // The journal is detached first, since m_Played is about to be destroyed. Release comes last,
    // when the fields hold their saved ids again.
    gGUISFX.m_Journal = nullptr;
    for (int i = 0; i < kWaveCount; ++i) gGUISFX.*kWaves[i].field = m_Saved[i];
    gGUISFX.Release();
}

std::vector<std::string> SoundRecorder::Names() const
{
    std::vector<std::string> names;
    for (int id : m_Played) {
        // Id 70001 gives index 1, "pageturn02r". An id outside the recorder's range is kept as "#"
        // and its number instead of being dropped, so the order and the total stay true.
        const int i = id - kFirstRecordedId;
        names.push_back(i >= 0 && i < kWaveCount ? kWaves[i].name : "#" + std::to_string(id));
    }
    return names;
}

int SoundRecorder::Count(const std::string& name) const
{
    int n = 0;
    // The comparison has to match the whole name, so counting "pageturn02" does not include
    // "pageturn02r". The name list is rebuilt for each call.
    for (const std::string& s : Names()) n += s == name;
    return n;
}

FilterEvents::FilterEvents()
{
    // The owner is set before the handler is registered, so even the first event finds somewhere
    // to go.
    gFilterListener.owner = this;
    cLeaderboardFilterChangedEvent::s_ClassRTI.m_Event.Register<FilterListener, &FilterListener::OnEvent>(
        &gFilterListener);
}

FilterEvents::~FilterEvents()
{
    // Undone in the reverse order: no more events arrive once the owner is cleared, and the
    // listener never points at a destroyed recorder.
    cLeaderboardFilterChangedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&gFilterListener);
    gFilterListener.owner = nullptr;
}

SkinRecorder::SkinRecorder()
{
    // The list is emptied when a recorder starts and not when it ends, so the calls can still be
    // read after the recorder is gone, until the next one is made.
    Calls().clear();
    shellHooks.activateGuiSkinByIndex.add(HookRank::Default, &OnSkinIndex);
    shellHooks.activateGuiSkin.add(HookRank::Default, &OnSkinTable);
}

SkinRecorder::~SkinRecorder()
{
    // Hooks are removed by function address, so these must be the same functions the constructor
    // added.
    shellHooks.activateGuiSkinByIndex.remove(&OnSkinIndex);
    shellHooks.activateGuiSkin.remove(&OnSkinTable);
}

std::vector<std::string>& SkinRecorder::Calls()
{
    // A local static is created on first use, so it is ready for a hook whatever the
    // initialisation order of other globals.
    static std::vector<std::string> calls;
    return calls;
}

// ---- the fixture ------------------------------------------------------------------------------------

std::unique_ptr<GUI::cGUIScreen> BuildScreen(const std::string& name, const std::string& block, Qe::Fp::Scene& scene,
                                             GUI::cGUIScreenHandler*& handler)
{
    // Cleared first, so each early return below leaves the caller with a null handler as well as a
    // null screen.
    handler = nullptr;
    Qe::Config config;
    Qe::TextFileMessages messages{Qe::PureString("screen.cfg")};
    const bool loaded = config.load(Qe::ConstString(block.c_str()), messages);
    // Destroyed before the result is tested, so the failure path releases the messages too.
    messages.destroy();
    if (!loaded) return nullptr;
    // Each lookup depends on the one before and passes a null along: a missing block, a missing
    // Handler key and an unknown class all end at the single check of `record`.
    const Qe::ConfigValue* value = config.findConfigValue(Qe::PureString(name.c_str()));
    const Qe::Config* screenBlock = value ? value->getConfig() : nullptr;
    const Qe::ConfigValue* handlerName = screenBlock ? screenBlock->findConfigValue("Handler") : nullptr;
    cClassRTIBase* record = handlerName ? cClassRTIRegistry::GetInstance().GetClass(handlerName->getString()) : nullptr;
    if (!record || !record->CanCreate()) return nullptr;
    // One object seen two ways: `object` is what the serializer fills in, and `handler` is the
    // same object as the screen's logic.
    cObjectPtr object = record->CreateObject();
    handler = object.Get<GUI::cGUIScreenHandler>();
    cConfigSerializer serializer;
    serializer.SetFileSystem(Qe::fileSystem);
    // The block is matched by name among the top-level nodes, and the serializer is handed the
    // existing object, so the keys and child blocks are read into the handler the screen will use.
    for (const Qe::ConfigNode& node : config.nodes)
        if (node.name == Qe::PureString(name.c_str())) serializer.CreateObject(node, object);
    // screenBlock cannot be null here, because a record was found and that needed a Handler key
    // inside the block. The Movie key may still be absent, in which case the screen gets an empty
    // movie name.
    const Qe::ConfigValue* movie = screenBlock->findConfigValue("Movie");
    auto screen = std::make_unique<GUI::cGUIScreen>(handler, Qe::PureString(name.c_str()),
                                                    movie ? movie->getString() : Qe::PureString(), nullptr);
    cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
    // The load repository comes from the menu rig's holder, so a rig with the movie's files
    // mounted has to be in place. PostInitialize runs last, after both the screen and the graphics
    // library have been initialised.
    screen->Initialize(MenuRig::Rig::Holder().GetLoadRepository(), &lib, &scene);
    lib.Initialize(false);
    screen->PostInitialize();
    return screen;
}

ScreenKit::ScreenKit()
{
    // BuildScreen finds handler classes by name in this registry, so it is set up before any block
    // is read. The leaderboard files join the packages ahead of Mount so that they are mounted
    // with the rest.
    cClassRTIRegistry::GetInstance().Initialize();
    installResultScreens();
    packages = MenuRig::ComponentPackages();
    AddLBFiles(packages);
    rig.Mount(packages);
    rig.SetStrings(LBStrings());
    MenuRig::PrepareGraphicsLib(packages);
}

ScreenKit::~ScreenKit() = default;

std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::vector<std::string> RowTexts(const cGUIListBox& list)
{
    std::vector<std::string> texts;
    const auto* data = dynamic_cast<const cBasicLeaderboardData*>(list.GetHandler().get());
    // A list whose handler is not a leaderboard source gives an empty result, the same as a list
    // without rows.
    if (!data) return texts;
    for (int i = 0; i < data->GetRowCount(); ++i) {
        const auto* row = dynamic_cast<const cBasicLeaderboardDataDefaultRow*>(data->GetRow(i));
        // Rows of another class are left out, so an index in the result equals the row number only
        // when all rows are of the default class.
        if (!row) continue;
        std::string t = Utf8(row->GetRankText());
        // The space is added only between two non-empty parts: "3." and "P3" give "3. P3", and a
        // name without a rank stands alone. A row with neither still adds an empty string, so
        // cleared rows keep their place.
        if (!row->GetNameText().empty()) t += (t.empty() ? "" : " ") + Utf8(row->GetNameText());
        texts.push_back(t);
    }
    return texts;
}

} // namespace ResultRig
