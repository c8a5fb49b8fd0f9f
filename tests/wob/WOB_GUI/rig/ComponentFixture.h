#pragma once
// The fixture of the menu components' tests: the rig with the components'
// packages mounted, "hello" = "Hello" in the string table, and movies
// written by the test, shown in a scene of their own through the GUI
// root's graphics library.
#include "wob/WOB_GUI/rig/ComponentMovies.h"

#include "qe/Config.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace MenuRig {

// Records the component events a group's listener raises, in order.
struct ComponentEvents {
    void OnComponentEvent(int event, int id) { seen.emplace_back(event, id); }
    // Events of that kind, from that component (-1: from any).
    int Count(int event, int id = -1) const
    {
        int n = 0;
        for (const auto& e : seen) n += e.first == event && (id == -1 || e.second == id);
        return n;
    }
    std::vector<std::pair<int, int>> seen;
};

class ComponentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        packages = ComponentPackages();
        rig.Mount(packages);
        rig.SetStrings("hello=Hello\n");
        PrepareTexts(packages);
    }

public:
    // Tests that draw give the GUI library's models and fonts back: the
    // components' texts need the font and text material of the packages'
    // "preinit.cfg" again.
    static void PrepareTexts(GuiPackages& packages)
    {
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        if (lib.GetFontStorage().GetCount() != 0 && lib.GetTextMaterials().count != 0) return;
        Qe::Config config;
        Qe::TextFileMessages messages{Qe::PureString("preinit.cfg")};
        if (config.load(Qe::ConstString(packages.config["preinit.cfg"].c_str()), messages))
            lib.PreInit(Rig::Holder().GetGFxPath(), config);
        messages.destroy();
        lib.Initialize(false);
    }

protected:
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
