#pragma once
// A running table for the menu layers that live over one: the table flow
// object entered as the switcher enters it (without its threads), with a
// stand-in logic table whose play table's model holds the operator-menu
// keys' twelve spaces ("icon_left", "icon_left_select",
// "rectangle_icon_left" and the same for right, ok and cancel) and the
// camera "opmenu_camera" the table looks through, and a stand-in pause menu
// that is up once the flow object has post-initialised (or the pause menu a
// given factory makes). The keys sit in a
// row at z = 0: left at x = -6, right at -2, ok at 2, cancel at 6, each a
// 2 x 2 textured quad over a 3 x 3 touch rectangle; the camera at
// (0, 0, 10) looks down -z with a horizontal field of 90 degrees and the
// aspect 16:9.
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"
#include "table/TableGuiHooks.h"
#include "GUI/GUILayer.h"
#include "WOB_GUI/Layers/OpMenuModeLayer.h"

#include "qe/Loadable.h"
#include "qe/UploadRepository.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MenuRig {

class RunningTable {
public:
    static constexpr float KeyX[4] = {-6, -2, 2, 6};  // left, right, ok, cancel

    using PauseMenuFactory = TablePauseMenu* (*)();

    struct Options {
        // A logic description (the objects every table declares are added):
        // the logic is then the pinball table logic over it, which starts
        // and steps nothing (tests drive its objects), on the same model.
        // Empty: the stand-in logic, which is no pinball table logic. With
        // a logic the table's folder is a package of the memory file system
        // (the data path "runningtable_<n>.qep|") holding the description
        // under "game/TS/" and `files`.
        std::string logic;
        std::map<std::string, std::string> files;
        // 0 one table, -1 two side by side (each with that logic).
        int gameType = 0;
        // The table description's "plunger=" entries.
        struct Plunger {
            std::string name;
            float x = 0, y = 0, width = 0, height = 0;
        };
        std::vector<Plunger> plungers;
        // The model also holds the space "icon_pause" (a 1 x 1 rectangle at
        // (0, 4, 0)) the in-game notices look for.
        bool pauseIcon = false;
        // A table model's bytes (a built table's "table.qem") in place of
        // the rig's own, seen through its fixed camera space `camera`.
        std::string model;
        std::string camera = "opmenu_camera";
        // The table's pause menu: the one the factory makes, else a
        // stand-in.
        PauseMenuFactory pauseMenu = nullptr;
    };

    // Enters the table; the flow object is the running instance until the
    // object goes.
    RunningTable();
    explicit RunningTable(const Options& options);
    ~RunningTable();
    RunningTable(const RunningTable&) = delete;
    RunningTable& operator=(const RunningTable&) = delete;

    // Puts the table's model on `context` as the switcher's upload stage
    // does, so the flow object draws it; taken off again when the object
    // goes (before the context).
    void UploadTo(Qe::GraphicsContext& context);

    PlayTable& Table() const;
    // How often a stand-in logic restarted, over the process.
    static int& Restarts();
    // The audit statistics every stand-in logic answers (none unless a
    // test sets them); clearing them zeroes the values since the reset and
    // counts in Resets.
    struct Stat {
        std::string name;
        long long allTime = 0;
        long long sinceReset = 0;
    };
    static std::vector<Stat>& Stats();
    static int& Resets();
    // The how-to-play calls every stand-in logic heard ("start", "page N",
    // "finish"), over the process until a test clears them.
    static std::vector<std::string>& GuideCalls();
    // What a stand-in logic stores of its game (empty: it cannot store it)
    // and how often it was asked; the last state given back to it.
    static std::string& StoredState();
    static int& StoreCalls();
    static std::string& LoadedState();
    GameFlowObject_Table& Flow() { return *m_Flow; }
    // The controller as no GUI touched it: nodes cleared, touches on,
    // nothing locked or kept out.
    static void ResetController();
    // The display point (in pixels of a width x height display) at which
    // the world point (x, y, 0) appears.
    static void ScreenPoint(float x, float y, int width, int height, float& px, float& py);
    // The layers "gui_cfg.qep|opmenu.cfg" names, built, initialised on the
    // rig's repository and post-initialised as the menus' start does; the
    // first as the operator menu's key layer (null unless it is one alone).
    static cOpMenuModeLayer* BuildOpMenuLayer(Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>>& layers);
    // A tap at the display point (whole pixels), as the GUI root gives it
    // to a layer: down, the tap gesture, up.
    static void Tap(GUI::cGUILayer& layer, int x, int y);
    // The model's bytes (the fuzz and draw tests load it on their own).
    static std::string ModelBytes(bool pauseIcon = false);

private:
    std::string m_Package;
    bool m_OwnHost = false;
    Qe::LoadRepository m_Repository;
    Qe::UploadRepository m_Uploads;
    std::unique_ptr<GameFlowObject_Table> m_Flow;
    PauseMenuFactory m_PauseMenu;
};

} // namespace MenuRig
