#pragma once
// The menu components' movies, made with the writers: the model
// "button.qem" (the test model's spaces plus a 2 x 1 "area", a 1.8 x 0.8
// "caption" rectangle, the emitter space "gui_particle_menu_select" and a
// 4 x 0.5 "track"), the clip file "button.qea" (10 frames a second: "in"
// 0-4, "out" 4-8, "default" 8-10, "select" 10-12, "hit" 12-14, "on" 14-16,
// "off" 16-18; 30 frames in all) and "bare.qea" (the same length, no clips
// the buttons name: clip 0 "show", 1 "hide", 2 "third"). Buttons of a
// movie are model nodes of their own under the root.
#include "wob/GUI/support/MovieFiles.h"
#include "wob/WOB_GUI/rig/MenuRig.h"
#include "support/SoundFixtures.h"

#include "GUI/GUI.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GraphicsLib.h"
#include "WOB_GUI/GUISFX.h"
#include "qe/Scene.h"
#include "qe/FileSystem.h"
#include "shell/SoundManager.h"

#include <gtest/gtest.h>

#include <vector>

#include <string>

namespace MenuRig {

inline QeModel::Model ButtonModel()
{
    QeModel::Model model = GUITest::MovieModel();
    model.root.children.push_back(QeModel::QemWriter::rectangle("area", 2, 1));
    model.root.children.push_back(QeModel::QemWriter::rectangle("caption", 1.8f, 0.8f));
    model.root.children.push_back(QeModel::QemWriter::rectangle("track", 4, 0.5f));
    QeModel::Node particles;
    particles.name = "gui_particle_menu_select";
    model.root.children.push_back(particles);
    return model;
}

inline QeAnim::Animation ButtonClips(bool named = true)
{
    QeAnim::Animation animation = GUITest::MovieClips();
    animation.length = 30;
    if (named)
        animation.clips = {{"in", 0, 4},      {"out", 4, 8}, {"default", 8, 10}, {"select", 10, 12},
                           {"hit", 12, 14},   {"on", 14, 16}, {"off", 16, 18}};
    else
        animation.clips = {{"show", 0, 4}, {"hide", 4, 8}, {"third", 8, 12}};
    animation.nodes[0].channel.rows = {{0, 0, 2, 0}, {30, 3, 2, 0}};
    return animation;
}

// One button node named `name` with the given children (blocks of the
// movie notation).
inline std::string ButtonNode(const std::string& name, const std::string& children)
{
    return "  " + name + " = { Class = cGUIQEModelNode File = button.qem\n" + children + "  }\n";
}

// Every node a button-set button reads.
inline std::string FullButtonChildren(const std::string& clips = "button.qea")
{
    return "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
           "    Anim = { Class = cGUIQEAnimNode File = " + clips + " }\n"
           "    Selection = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
           "    Tooltip = { Class = cGUIQEModelNode File = ui.qem\n"
           "      Anim = { Class = cGUIQEAnimNode File = bare.qea } }\n"
           "    Data = { Class = cGUIQEDataNode Tooltip = hello }\n"
           "    Caption = { Class = cGUIQEDynamicTextNode Rectangle = caption Font = test.guifont FontSize = 20 }\n"
           "    Icon = { Class = cGUIQEPlaneNode Plane = plane }\n";
}

// The components' tests: the rig with the models, clips and a long
// "button_press" wave mounted, "hello" = "Hello" in the string table, and
// movies written by the test, shown in a scene of their own through the
// GUI root's graphics library.
class ComponentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        packages = GuiPackages::Standard();
        packages.graphics["button.qem"] = GUITest::ModelFile(ButtonModel());
        packages.graphics["button.qea"] = GUITest::ClipFile(ButtonClips());
        packages.graphics["bare.qea"] = GUITest::ClipFile(ButtonClips(false));
        // Ten seconds: it plays until a test stops it.
        packages.sounds["button_press.wav"] = QeTest::pcmWave(220500);
        rig.Mount(packages);
        rig.SetStrings("hello=Hello\n");
    }
    void TearDown() override
    {
        for (auto& movie : movies)
            if (movie->IsShown()) movie->Hide();
        movies.clear();
    }

    // A movie whose root holds `nodes`, loaded and shown.
    Qe::SharedPointer<cGUIQEMovie> Movie(const std::string& name, const std::string& nodes)
    {
        packages.config[name] = "Root = { Class = cGUIQEModelNode File = ui.qem\n" + nodes + "}\n";
        rig.Mount(packages);
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        Qe::SharedPointer<cGUIQEMovie> movie(new cGUIQEMovie());
        movie->Initialize(Qe::PureString(name.c_str()), Rig::Holder().GetLoadRepository(), &lib, &scene);
        lib.Initialize(false);
        lib.Upload();
        movie->PostInitialize();
        movie->Show();
        movies.push_back(movie);
        return movie;
    }

    // Opens the sound output and registers the menu sounds; false where no
    // output opens (the test then skips what needs sound).
    bool StartSound()
    {
        if (!rig.StartSound()) return false;
        // Loaded at once, outside the game flow's queue.
        gGUISFX.m_Press = sfxManager.loadWave(Qe::ConstString("gui_sfx.qep|button_press.wav"), *Qe::fileSystem,
                                              SfxManager::Style_Gui);
        return gGUISFX.m_Press != -1;
    }
    static bool PressPlaying() { return gGUISFX.IsSFXPlaying(gGUISFX.m_Press); }
    static void StopSounds() { gGUISFX.Release(); }

    Rig rig;
    GuiPackages packages;
    Qe::Fp::Scene scene;
    std::vector<Qe::SharedPointer<cGUIQEMovie>> movies;
};

} // namespace MenuRig
