#pragma once
// Configured menus without a screen: a recording menu interface whose own
// class ("cMenuRigMenu") offers script functions and properties of every
// signature the options and handlers call, a pool of menu buttons, choosers
// and a slider on a movie of their own (ids in that order, the movie's
// "Root.Menu0n", "Root.Chooser0n", "Root.Slider0n"), and the menu set of a
// configuration text. Shared by the menu set's tests, its fuzz target and
// the menus' benchmark.
#include "wob/WOB_GUI/rig/ComponentMovies.h"

#include "GUI/GUIComponent.h"
#include "WOB_GUI/Screens/GUIMenuSet.h"
#include "qe/Scene.h"

#include <memory>
#include <string>
#include <vector>

class cGUIChooserBase;

namespace MenuRig {

class TestMenu : public cGUIMenuInterface {
public:
    static tClassRTI<TestMenu> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void SetDefaultFocused(cBasicGUIComponent* component) override { focused.push_back(component); }
    bool CheckOnline(cGUIMenuOption*) override;
    bool CheckTable() override;
    void NavToScreen(const Qe::PureString& screen, int param) override;
    void NavBack(int param) override;
    void StartGame(int param) override;
    bool BindScreen(cObjectPtr) override { return false; }
    cObjectPtr GetScreenObject() const override { return cObjectPtr(); }

    // "Hit" and "Again" (int), "Slide" (float), "Pass" (object), "Caption"
    // (string -> text "From code"), "Disabled" and "Shown" (string -> bool,
    // the fields below), "Step" (the chooser step: index + 2 x step), and
    // the properties "Level" (int) and "Volume" (float).
    void Hit(int value);
    void Again(int value);
    void Slide(float value);
    void Pass(cObjectPtr object);
    Qe::PureUcs2 Caption(const Qe::PureString&);
    bool Disabled(const Qe::PureString& name);
    bool Shown(const Qe::PureString&) { return shown; }
    int Step(int index, int step, cGUIChooserBase*);
    int GetLevel() const { return level; }
    void SetLevel(int value);
    float GetVolume() const { return volume; }
    void SetVolume(float value);

    void Note(const std::string& what);
    int Count(const std::string& what) const;

    std::vector<std::string> calls;  // bounded: a fuzzed menu may call often
    std::vector<cBasicGUIComponent*> focused;
    bool online = true, table = true, disabled = false, shown = true;
    int level = 0;
    float volume = 0;
};

// The pool: `buttons` menu buttons, `choosers` choosers and `sliders`
// sliders in one group, initialised and active, on a shown movie in a scene
// of its own (the components' packages must be mounted).
class MenuPool {
public:
    MenuPool(Rig& rig, GuiPackages& packages, int buttons, int choosers, int sliders);
    ~MenuPool();
    MenuPool(const MenuPool&) = delete;
    MenuPool& operator=(const MenuPool&) = delete;

    // Updates the group and the movie's clips.
    void Frame(float dt);

    GUI::cGUIComponentGroup group;
    Qe::Fp::Scene scene;
    Qe::SharedPointer<cGUIQEMovie> movie;
    Qe::DynamicArray<cBasicGUIComponent*> components;
};

// The menu set of `keys` (the keys of a cGUIMenuSet block), or null;
// `errors` gets the builder's error count.
std::unique_ptr<cGUIMenuSet> BuildMenuSet(const std::string& keys, int* errors = nullptr);
// The same from a block's whole text (its "Class" included); null when the
// text does not parse or builds no cGUIMenuSet.
std::unique_ptr<cGUIMenuSet> BuildMenuSetBlock(const std::string& block, int* errors = nullptr);

} // namespace MenuRig
