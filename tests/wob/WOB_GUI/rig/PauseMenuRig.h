#pragma once
// The pause menu on the menu rig: a running table whose pause menu is a
// real cGUIPauseMenuObject over a "pause_menu.cfg" written here, with a
// stand-in in-game layer ("InGameGUI", class cRigInGameLayer: shown and
// hidden through the switchable-layer interface, journalling "InGameGUI:Show"
// and "InGameGUI:Hide" to MenuRig::Log()).
//
// The screens' movies: "pause_test.cfg" (the menu buttons "Root.Buttons.Resume",
// "Restart", "RuleSheet", "OpMenu", "Statistics", "Home" and the shortcuts
// "Root.Shortcuts.Options" and "Help"), "skin_test.cfg" ("Root.Panel.UpperTip" and
// "LowerTip" on the 4 x 1 "box"), "plain_test.cfg" (a bare screen) and
// "tablet_test.cfg" (the tablet handler's background).
#include "wob/WOB_GUI/rig/MenuRig.h"
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "WOB_GUI/GUIPauseMenuObject.h"

#include <memory>
#include <string>

namespace MenuRig {

class RigInGameLayer : public RigStages<cWOBGUILayer> {
public:
    static GUI::tGUILayerClassRTI<RigInGameLayer> s_ClassRTI;

    RigInGameLayer() { active = false; }
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetOwner(cWOBMenuObject*) override {}
    void Activate(unsigned)
    {
        active = true;
        Note("Show");
    }
    void Deactivate(unsigned)
    {
        active = false;
        Note("Hide");
    }

    tWOBActivatableLayerInterface<RigInGameLayer> m_Activatable{this};
};

// The component packages with the pause screens' movies.
GuiPackages PausePackages();

// The screen blocks of "Screens" besides the pause screens (the loading
// screen, "SkinOnlyScreen", "TableGuide" and bare stand-ins for the
// statistics and the shortcuts' screens).
std::string PauseSupportScreens();

// "pause_menu.cfg": `inGame` adds "InGameGUI", `screens` (screen blocks) a
// main screen layer "Screens" under the tablet handler, `extra` more layers.
std::string PauseMenuFile(bool inGame, const std::string& screens, const std::string& extra = "");

// The running table with its pause menu built from the mounted
// "pause_menu.cfg".
class PausedTable {
public:
    PausedTable();
    ~PausedTable();

    cGUIPauseMenuObject& Menu() const { return *static_cast<cGUIPauseMenuObject*>(m_Table->Flow().pauseMenu()); }
    RunningTable& Table() const { return *m_Table; }
    cWOBScreenLayer& Screens() const { return *Menu().GetMainScreenLayer(); }
    // The table flow's frames: process and pre-render (the pause menu's
    // among them).
    void Frames(int n);
    // The current screen's name ("" without one).
    std::string Current() const;

private:
    std::unique_ptr<RunningTable> m_Table;
};

} // namespace MenuRig
