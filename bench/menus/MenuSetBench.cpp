// A menu switch: the menu set laying out a ten-option menu whose scripted
// buttons each run an "IsActive" and an "OnRefresh" snippet (ActivateMenu:
// every component reset, the options asked, bound, placed on their dummies
// and brought in), beside running the same twenty snippets bare through
// cSQScript::Run with the same `this`. Goal: within 1.5 times and under
// 1 ms, so a menu switch never stalls a frame.
#include "support/InTurns.h"
#include "wob/WOB_GUI/rig/MenuSetRig.h"

#include "WOB_GUI/Screens/GUIMenuOption.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

const char* const kIsActive = "return this.Interface ~= nil";
const char* const kOnRefresh = "this.Button:SetAnimDelay(0.05)";

void BM_MenuSet_Switch(benchmark::State& state)
{
    MenuRig::Rig rig;
    MenuRig::GuiPackages packages = MenuRig::ComponentPackages();
    MenuRig::MenuPool pool(rig, packages, 10, 0, 0);
    MenuRig::TestMenu menu;
    std::string options;
    for (int i = 0; i < 10; ++i)
        options += std::string("{ Class = cScriptedGUIMenuButton Target = cMenuRigMenu Size = 1 IsActive = \"") + kIsActive +
                   "\" OnRefresh = \"" + kOnRefresh + "\" }\n";
    std::unique_ptr<cGUIMenuSet> set = MenuRig::BuildMenuSet(
        "FirstDummy = 1 DummyNum = 9 DummyNumP = 9 DummyNameFormat = dummy%n\n"
        "Menu = [ { Class = cGUIMenuList Options = [ " + options + " ] } ]");
    if (!set || set->GetMenu(0)->m_Options.count != 10) {
        state.SkipWithError("the menu did not build");
        return;
    }
    set->SetInterface(&menu);
    set->ActivateMenu(0, 0, pool.components);
    // The bare run: the same snippets with the same options as `this`.
    std::vector<cSQScript> scripts(20);
    std::vector<cSQRef> selves;
    for (int i = 0; i < 10; ++i) {
        auto* option = static_cast<cScriptedGUIMenuButton*>(set->GetMenu(0)->m_Options[i]);
        scripts[2 * i].Create(kIsActive);
        scripts[2 * i + 1].Create(kOnRefresh);
        selves.push_back(option->Self());
    }
    auto placed = [&] {
        int active = 0;
        for (int i = 0; i < pool.components.count; ++i) active += pool.components[i]->IsActive();
        return active == 10;
    };
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state,
        [&] {
            set->ActivateMenu(0, 0, pool.components);
            return placed();
        },
        [&] {
            bool all = true;
            for (int i = 0; i < 10; ++i) {
                bool active = false;
                all = scripts[2 * i].Run(selves[i], active) && active && all;
                all = scripts[2 * i + 1].Run(selves[i]) && all;
            }
            return all;
        },
        ours, bare, "the menu was not laid out, or a snippet failed");
    QeBench::reportPairedRatio(state, ours, bare);
}
BENCHMARK(BM_MenuSet_Switch)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
