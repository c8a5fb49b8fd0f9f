#pragma once
// The movies of the GUI over a running table, on the components' models
// (shared by the in-game tests, the fuzz target and the benchmark):
// "ingame_gui.cfg" with the launch button "Root.SelectionButton" (the 2 x 1
// "area" at the origin, the clips "in" and "out" of 0.4 s), the notice
// window "Root.NotifyWindow", its text "Root.CompText", the counter
// "Root.NotifyText" and the plunger hint "Root.PlungerHelp";
// "meta_game_gui.cfg" with the two meta-game labels; the notice clips
// "tablegui_challenge.qea" (clip 0 opens, clip 1 closes, 0.4 s each).
#include "wob/WOB_GUI/rig/ComponentMovies.h"

#include <string>

namespace MenuRig {

// `leave` names a node of the notice window left out.
inline std::string InGameMovie(const std::string& leave = "")
{
    std::string text = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                       "  SelectionButton = { Class = cGUIQEModelNode File = button.qem\n"
                       "    Icon = { Class = cGUIQEPlaneNode Plane = plane }\n"
                       "    Selection = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
                       "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                       "    Anim = { Class = cGUIQEAnimNode File = button.qea } }\n";
    if (leave != "NotifyWindow") text += "  NotifyWindow = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n";
    if (leave != "CompText")
        text += "  CompText = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 }\n";
    text += "  NotifyText = { Class = cGUIQEDynamicTextNode Rectangle = clip Font = test.guifont FontSize = 20 }\n"
            "  PlungerHelp = { Class = cGUIQEModelNode File = ui.qem\n"
            "    Anim = { Class = cGUIQEAnimNode File = bare.qea }\n"
            "    Root = { Class = cGUIQESpaceOwnerNode SpaceName = dummy } }\n"
            "}\n";
    return text;
}

inline std::string MetaGameMovie()
{
    return "Root = { Class = cGUIQEModelNode File = ui.qem\n"
           "  MultiplayPenalty = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont FontSize = 20 }\n"
           "  MultiplayGoal = { Class = cGUIQEDynamicTextNode Rectangle = clip Font = test.guifont FontSize = 20 }\n"
           "}\n";
}

// The components' packages with the in-game movies and clips.
inline void AddInGameMovies(GuiPackages& packages)
{
    packages.config["ingame_gui.cfg"] = InGameMovie();
    packages.config["meta_game_gui.cfg"] = MetaGameMovie();
    packages.graphics["tablegui_challenge.qea"] = packages.graphics["bare.qea"];
}

} // namespace MenuRig
