// A menu's UI movie of about 300 nodes: 30 models on a dummy of the root
// model, each with two texts, a rectangle area, a clip area, a space owner,
// a plane and a data node in a group, 20 of them with an animation (10
// looping). Built from its file beside the configuration parser reading the
// same text (a menu builds its movies while the player waits), and one frame
// of the shown movie (Process with its world matrices, ten animations
// playing) beside a bare loop over the same world-matrix products.
#include "support/InTurns.h"
#include "wob/GUI/support/GUITestHolder.h"
#include "wob/GUI/support/MovieFiles.h"

#include "GUI/GUI.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GraphicsLib.h"
#include "qe/Config.h"
#include "qe/Matrix.h"
#include "qe/Scene.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int ModelCount = 30;
constexpr int AnimationCount = 20;
constexpr int LoopingCount = 10;

std::string MovieText()
{
    std::string text = "Root = { Class = cGUIQEModelNode File = ui.qem\n";
    for (int i = 0; i < ModelCount; ++i) {
        const std::string n = std::to_string(i);
        text += "  Model" + n + " = { Class = cGUIQEModelNode File = ui.qem PosDummy = dummy\n";
        text += "    Title = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont Color = 0xFFFF00 }\n";
        text += "    Label = { Class = cGUIQEStaticTextNode Rectangle = box Font = test.guifont Text = label }\n";
        if (i < AnimationCount)
            text += std::string("    Anim = { Class = cGUIQEAnimNode File = ui.qea AutoLoop = ") +
                    (i < LoopingCount ? "1" : "0") + " }\n";
        text += "    Parts = { Class = cGUIQEGroupNode\n"
                "      Area = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                "      Clip = { Class = cGUIQEClipAreaNode Rectangle = clip }\n"
                "      Button = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
                "      Plane = { Class = cGUIQEPlaneNode Plane = plane }\n"
                "      Data = { Class = cGUIQEDataNode Action = open Target = " + n + " }\n"
                "    }\n  }\n";
    }
    return text + "}\n";
}

struct Menu {
    GUITest::MemoryFiles files;
    GUITest::TestParamHolder* holder = new GUITest::TestParamHolder();
    GUI::cGUI root;
    Qe::Fp::Scene scene;
    std::string text = MovieText();

    Menu()
    {
        cClassRTIRegistry::GetInstance().Initialize();
        files.add("gui/gfx/ui.qem", GUITest::MovieModelFile());
        files.add("gui/gfx/ui.qea", GUITest::MovieClipFile());
        files.add("gui/fonts/test.guifont", GUITest::MovieFont());
        files.add("gui/init.cfg", "MaterialLib = { File = ui.qem TextMaterial = text }\n"
                                  "Fonts = { Type = QE File = test.guifont }\n");
        files.add("gui/menu.cfg", text);
        holder->initCfgName = "gui/init.cfg";
        root.Initialize(holder);
    }

    Qe::SharedPointer<cGUIQEMovie> Build()
    {
        Qe::SharedPointer<cGUIQEMovie> movie(new cGUIQEMovie());
        movie->Initialize("menu.cfg", holder->loadRepository, &root.GetGraphicsLib(), &scene);
        return movie;
    }
};

void BM_GuiMovie_BuildFromFile(benchmark::State& state)
{
    Menu menu;
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state, [&] { return menu.Build()->GetRoot() != nullptr; },
        [&] {
            Qe::Config config;
            Qe::TextFileMessages messages;
            return config.load(Qe::ConstString(menu.text.data(), static_cast<s32>(menu.text.size())), messages);
        },
        ours, bare, "the movie did not build");
    QeBench::reportPairedRatio(state, ours, bare);
}
BENCHMARK(BM_GuiMovie_BuildFromFile)->Unit(benchmark::kMillisecond);

void BM_GuiMovie_Frame(benchmark::State& state)
{
    Menu menu;
    Qe::SharedPointer<cGUIQEMovie> movie = menu.Build();
    menu.root.GetGraphicsLib().Initialize(false);
    menu.root.GetGraphicsLib().Upload();
    movie->PostInitialize();
    movie->Show();

    // The same products bare: each animated model's root from its dummy and
    // offset, and its two texts from their rectangles.
    std::vector<Qe::Matrix_float> dummies(LoopingCount), offsets(LoopingCount), roots(LoopingCount),
        rectangles(2 * LoopingCount), texts(2 * LoopingCount);
    for (int i = 0; i < LoopingCount; ++i) {
        dummies[i] = offsets[i] = Qe::Matrix_float::identity;
        dummies[i][12] = static_cast<float>(i);
        offsets[i][13] = 0.5f;
        rectangles[2 * i] = rectangles[2 * i + 1] = Qe::Matrix_float::identity;
    }
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state,
        [&] {
            movie->Process(1.0f / 60);
            return movie->IsShown();
        },
        [&] {
            for (int i = 0; i < LoopingCount; ++i) {
                Qe::multiply(&roots[i], &dummies[i], &offsets[i]);
                for (int k = 0; k < 2; ++k) Qe::multiply(&texts[2 * i + k], &roots[i], &rectangles[2 * i + k]);
            }
            benchmark::DoNotOptimize(texts.data());
            return true;
        },
        ours, bare, "the movie is not shown");
    QeBench::reportPairedRatio(state, ours, bare);
    movie->Hide();
}
BENCHMARK(BM_GuiMovie_Frame)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
