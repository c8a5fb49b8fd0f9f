// The table collection on a 64-entry catalogue. A catalogue change (the
// entries chosen, the layout created, 64 icons placed) beside placing the
// same 64 icon models with bare offset and world-matrix updates (goal:
// within 3x and under 1 ms, so a finished download never stalls a frame).
// One frame of the grid with its 64 icons beside the bare Process of the
// screen movie without them (goal: under 0.2 ms).
#include "support/InTurns.h"
#include "wob/WOB_GUI/rig/CollectionMovies.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GraphicsLib.h"
#include "WOB_GUI/Components/TableCollectionComponent.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Scene.h"
#include "shell/Globals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The grid of 64 installed tables on an 8 x 8 listed layout, in a movie of
// its own.
struct Collection {
    Collection()
    {
        MenuRig::GuiPackages packages = MenuRig::ComponentPackages();
        MenuRig::AddCollectionContent(packages);
        packages.config["grid.cfg"] = "Root = { Class = cGUIQEModelNode File = grid.qem\n"
                                      "  Matrix = { Class = cGUIQEModelNode File = grid.qem\n"
                                      "    IconArea = { Class = cGUIQERectangleAreaNode Rectangle = wide } } }\n";
        rig.Mount(packages);
        for (int id = 1; id <= 64; ++id) {
            Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(id);
            entry->m_State = cTableInfoBase::TTL_Downloadable;
            for (int i = 0; i < TableInfo::kAchievements; ++i) entry->m_TableInfo.achievementIds[i] = -1;
        }
        creator.m_UseDynamicMatrix = false;
        creator.m_Landscape.add(cCollectionLayoutCreator::sLayoutInfo{8, 8});
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        cWOBGUIParamHolder& holder = MenuRig::Rig::Holder();
        movie = Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie());
        movie->Initialize(Qe::PureString("grid.cfg"), holder.GetLoadRepository(), &lib, &scene);
        grid = new cTableCollectionComponent(&group, movie, Qe::PureString("Root.Matrix"), &creator, 14);
        grid->Initialize();
        grid->CreateIconComponents(holder.GetLoadRepository(), &lib, &scene, 64);
        lib.Initialize(false);
        movie->PostInitialize();
        grid->PostInitialize();
        movie->Show();
        group.Activate();
    }
    ~Collection()
    {
        group.Deactivated();
        if (movie->IsShown()) movie->Hide();
        gTableInfoHolder.Reset();
    }

    MenuRig::Rig rig;
    Qe::Fp::Scene scene;
    cCollectionLayoutCreator creator;
    GUI::cGUIComponentGroup group;
    cTableCollectionComponent* grid = nullptr;
    Qe::SharedPointer<cGUIQEMovie> movie;
};

void BM_Menu_CollectionChange64(benchmark::State& state)
{
    Collection c;
    if (c.grid->GetShownEntries() != 64) {
        state.SkipWithError("the grid does not show 64 icons");
        return;
    }
    std::vector<cGUIQEModelNode*> models;
    std::vector<Qe::Matrix_float> matrices;
    for (int i = 0; i < 64; ++i) {
        models.push_back(static_cast<cGUIQEModelNode*>(c.grid->GetIcon(i)->GetNodeOwner().GetNode()));
        matrices.push_back(c.grid->GetMatrix(i));
    }
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state,
        [&] {
            c.grid->CreateMatrix();
            return c.grid->GetMatrixCount() == 64;
        },
        [&] {
            for (int i = 0; i < 64; ++i) {
                models[i]->SetOffsetMatrix(matrices[i]);
                models[i]->ValidateWorldMatrix();
            }
            benchmark::DoNotOptimize(models.data());
            return true;
        },
        ours, bare, "the grid lost its icons");
    QeBench::reportPairedRatio(state, ours, bare);
}
BENCHMARK(BM_Menu_CollectionChange64)->Unit(benchmark::kMicrosecond);

void BM_Menu_CollectionFrame64(benchmark::State& state)
{
    Collection c;
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state,
        [&] {
            c.group.Update(1.0f / 60);
            c.movie->Process(1.0f / 60);
            return c.grid->GetShownEntries() == 64;
        },
        [&] {
            c.movie->Process(1.0f / 60);
            return true;
        },
        ours, bare, "the grid lost its icons");
    QeBench::reportPairedRatio(state, ours, bare);
}
BENCHMARK(BM_Menu_CollectionFrame64)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
