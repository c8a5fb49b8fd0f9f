// The demo package this build made, read as the game reads it: through the
// engine's file system, members addressed as "demo.qep|member".
#include "qcontent/Build.h"
#include "qcontent/Logic.h"
#include "qcontent/TableLayout.h"
#include "qe/Animation.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "qe/MaterialRepository.h"
#include "qe/Qep.h"
#include "qe/TypeInfo.h"
#include "shell/StringTable.h"
#include "table/TableModel.h"
#include "tablelist/TableList.h"

#include "support/LogCapture.h"
#include "wob/WOB_GUI/rig/ComponentFixture.h"
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "GUI/GUI.h"
#include "WOB_GUI/Components/SimpleButtons.h"
#include "WOB_GUI/Layers/OpMenuModeLayer.h"
#include "WOB_GUI/MenusInstall.h"
#include "qe/Camera.h"
#include "shell/Controller.h"
#include "table/PlayTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace { namespace QE_TEST_FILE_SCOPE {

std::string builtPackage()
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    return std::string(built ? built : "data") + "/demo.qep";
}

class DemoPackage : public testing::Test {
protected:
    void SetUp() override
    {
        Qe::TypeInfo::update();
        // Packages open through the package manager, whichever test runs first.
        Qe::qepManager.setSize(16);
        fs.setNMaxOpenedFiles(4);
        previous = Qe::fileSystem;
        Qe::fileSystem = &fs;  // existence checks open packages through the global one
    }
    void TearDown() override
    {
        Qe::fileSystem = previous;
        fs.destroy();
        Qe::qepManager.setSize(16);
        Qe::materialRepository.shutdown();
    }
    // The member's bytes, or false.
    bool read(std::string const& member, std::string& out)
    {
        std::string const path = builtPackage() + "|" + member;
        if (fs.eexists(Qe::PureString(path.c_str())) != 0)
            return false;
        Qe::FileSystem::FileContent content;
        if (!fs.readFileContent(Qe::PureString(path.c_str()), content))
            return false;
        out.assign(reinterpret_cast<char const*>(content.data), static_cast<size_t>(content.byteCount));
        return true;
    }

    Qe::FileSystem_General fs;
    Qe::FileSystem* previous = nullptr;
};

TEST_F(DemoPackage, ListsItsMembersInNameOrder)
{
    std::ifstream in(builtPackage(), std::ios::binary);
    ASSERT_TRUE(in) << builtPackage();
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<QContent::PackageMember> members;
    ASSERT_TRUE(QContent::readPackage(QContent::Bytes(bytes.begin(), bytes.end()), members));
    std::vector<std::string> names;
    for (QContent::PackageMember const& m : members)
        names.push_back(m.name);
    // The rules go in compiled, never as their text.
    EXPECT_EQ(names, (std::vector<std::string>{"HTP_eng.lst", "ball.qem", "bumper_1.qea", "bumper_2.qea",
                                               "bumper_3.qea", "dotmatrix/big.dmf", "dotmatrix/selector.dmm",
                                               "dotmatrix/small.dmf", "game/TS/skeleton.bts", "meta/icon.qet",
                                               "meta/loading.qet", "meta/table.cfg", "plunger.qea", "score.qem",
                                               "sfx/ball_saved.wav", "sfx/bumper.wav", "sfx/drain.wav",
                                               "sfx/extra_ball.wav", "sfx/flipper_down.wav", "sfx/flipper_up.wav",
                                               "sfx/game_over.wav", "sfx/hit_metal.wav", "sfx/hit_rubber.wav",
                                               "sfx/lock.wav", "sfx/multiball.wav", "sfx/music.wav", "sfx/ramp.wav",
                                               "sfx/roll_LOOP.wav", "sfx/sling.wav", "sfx/spinner.wav",
                                               "sfx/target.wav", "sfx/tilt.wav", "sfx/tilt_warning.wav",
                                               "strings_eng.lst", "table.qem", "tex/apron.qet",
                                               "tex/bumper_cap.qet", "tex/digits.qet", "tex/display_off.qet",
                                               "tex/env.qet", "tex/insert.qet", "tex/occlusion.qet",
                                               "tex/opmenu_cancel.qet", "tex/opmenu_left.qet", "tex/opmenu_ok.qet",
                                               "tex/opmenu_right.qet", "tex/opmenu_select.qet", "tex/plastics.qet",
                                               "tex/playfield.qet", "tex/translite.qet"}));

}

TEST_F(DemoPackage, TheTableAndItsPlungerClipLoadWithEveryNameOfTheContract)
{
    std::string qem, qea;
    ASSERT_TRUE(read("table.qem", qem));
    ASSERT_TRUE(read("plunger.qea", qea));
    TableModel model;
    Qe::MemoryInputStream modelStream(qem.data(), static_cast<int>(qem.size()));
    ASSERT_TRUE(model.loadableLoad("demo.qep|table.qem", modelStream, nullptr));
    for (std::string const& name : QContent::contractNames())
        EXPECT_NE(model.findSpaceByName(Qe::PureString(name.c_str())), nullptr) << name;
    Qe::Fp::Animation clip;
    Qe::MemoryInputStream clipStream(qea.data(), static_cast<int>(qea.size()));
    ASSERT_TRUE(clip.loadableLoad("demo.qep|plunger.qea", clipStream, nullptr));
    EXPECT_GE(clip.clipIndexByName("pull"), 0);
    clip.loadableDestroy();
    model.loadableDestroy();
}

TEST_F(DemoPackage, TheTableDescriptionGivesTheTableListItsRecord)
{
    std::string text;
    ASSERT_TRUE(read("meta/table.cfg", text));
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    auto has = [&](std::string const& line) { return std::count(lines.begin(), lines.end(), line) == 1; };
    for (char const* line : {"name=Demo", "shortName=DEMO", "contextId=0", "version=0", "tesselVersion=7",
                             "appVersion=40", "gfxVersion=1"})
        EXPECT_TRUE(has(line)) << line;
    std::vector<long long> scores;
    for (std::string const& line : lines) {
        EXPECT_LE(line.size(), 1024u);
        if (line.rfind("highScore=", 0) == 0)
            scores.push_back(std::atoll(line.substr(line.find(':') + 1).c_str()));
    }
    ASSERT_EQ(scores.size(), 10u);
    EXPECT_EQ(scores.front(), 5000000000);
    EXPECT_EQ(scores.back(), 50000000);
    EXPECT_TRUE(std::is_sorted(scores.rbegin(), scores.rend())) << "from the best down";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](std::string const& l) { return l.rfind("plunger=Launcher:", 0) == 0; }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](std::string const& l) { return l.rfind("description_eng=", 0) == 0; }));
}

// The table list scanning the data folder finds the demo package by its
// meta/table.cfg, as the program's boot does: one entry with the
// description's values, the package's folders and its icon.
TEST_F(DemoPackage, TheTableListFindsTheDemoInTheDataFolder)
{
    char const* built = std::getenv("QE_CONTENT_DIR");
    if (!built) GTEST_SKIP() << "QE_CONTENT_DIR is not set";
    TableListRoots const saved = tableListRoots;
    tableListRoots.application = built;
    // No Library folders: only the data folder is scanned.
    std::string const none = std::string(built) + "/no_such_folder";
    tableListRoots.library = tableListRoots.libraryCaches = Qe::String(none.c_str());
    refreshFsTableInfo();
    int found = -1;
    for (int i = 0; i < tableInfo.count; ++i)
        if (std::string(tableInfo[i].dataPath.data(), size_t(tableInfo[i].dataPath.length())) == builtPackage() + "|")
            found = i;
    ASSERT_GE(found, 0) << tableInfo.count << " tables listed";
    TableInfo const& demo = tableInfo[found];
    EXPECT_EQ(demo.contextId, 0);
    EXPECT_EQ(demo.name, Qe::PureUcs2(u"Demo"));
    EXPECT_EQ(demo.nameWithLeadingGlyph, Qe::PureUcs2(u"\uF000 Demo"));
    EXPECT_EQ(std::string(demo.shortName.data(), size_t(demo.shortName.length())), "DEMO");
    EXPECT_EQ(std::string(demo.soundFolder.data(), size_t(demo.soundFolder.length())), builtPackage() + "|sfx/");
    EXPECT_EQ(demo.tesselVersion, 7u);
    EXPECT_EQ(demo.highScoreCount, 10);
    EXPECT_EQ(demo.plungerCount, 1);
    EXPECT_TRUE(demo.iconsLoaded);
    EXPECT_NE(demo.icon, nullptr) << "meta/icon.qet";
    // The icons go with the lists (the repository gives back what only it
    // still holds, as a refresh does).
    eraseTableInfo(fsTableInfo);
    tableInfo.destroy();
    Qe::bitmapRepository.cleanup();
    tableListRoots = saved;
}

// The demo's rules compile cleanly and every name they bind is in the
// package; a copy that binds a bumper the table lacks is refused naming the
// object, the property and the name.
TEST_F(DemoPackage, TheRulesBindOnlyNamesThePackageHolds)
{
    char const* data = std::getenv("QE_TEST_DATA");
    std::ifstream in(std::string(data ? data : "data") + "/tables/demo/logic/skeleton_00.py", std::ios::binary);
    std::string const rules((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(rules.empty());
    std::ifstream packageIn(builtPackage(), std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(packageIn)), std::istreambuf_iterator<char>());
    std::vector<QContent::PackageMember> members;
    ASSERT_TRUE(QContent::readPackage(QContent::Bytes(bytes.begin(), bytes.end()), members));
    QContent::PackageContents contents;
    for (QContent::PackageMember const& m : members)
        contents.members.emplace_back(m.name, &m.data);
    for (bool lacking : {false, true}) {
        std::string const text = rules + (lacking ? "bump9 = Bumper()\nbump9.geometry = \"col_bumper_9\"\n" : "");
        QContent::Bytes compiled;
        QContent::Diagnostics diagnostics;
        ASSERT_TRUE(QContent::compileLogic("skeleton_00.py", QContent::Bytes(text.begin(), text.end()), compiled,
                                           diagnostics))
            << diagnostics.text();
        std::vector<QContent::BoundName> names;
        std::string why;
        ASSERT_TRUE(QContent::collectBoundNames(compiled, names, why)) << why;
        bool const ok = QContent::checkBoundNames("skeleton_00.py", names, contents, diagnostics);
        EXPECT_EQ(ok, !lacking) << diagnostics.text();
        if (lacking) {
            EXPECT_NE(diagnostics.text().find("object \"bump9\", property geometry: no space \"col_bumper_9\""),
                      std::string::npos)
                << diagnostics.text();
        }
    }
}

// The rule sheet read as the table guide reads it: from the prefix "HTP_"
// and the table's short name, chapter heads 01, 02, ... each with pages 1,
// 2, ... until a key is missing. Every entry of the sheet is reached that
// way (a key out of the sequence would never be shown).
TEST_F(DemoPackage, TheTableGuideReachesEveryPageOfTheRuleSheet)
{
    std::string cfg;
    ASSERT_TRUE(read("meta/table.cfg", cfg));
    TableInfo info;
    parseTableCfg(cfg.data(), static_cast<int>(cfg.size()), info, Qe::PureString("meta/table.cfg"));
    std::string prefix = "HTP_" + std::string(info.shortName.data(), static_cast<size_t>(info.shortName.length()));
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::toupper(c); });
    StringTable sheet;
    ASSERT_TRUE(sheet.addFile(fs, Qe::PureString((builtPackage() + "|HTP").c_str()), false));
    EXPECT_EQ(sheet.getRejectedLineCount(), 0);
    std::set<std::string> reached;
    int chapters = 0, pages = 0;
    for (int chapter = 1; chapter < 100; ++chapter) {
        char head[64];
        std::snprintf(head, sizeof head, "%s_%02d_HEAD", prefix.c_str(), chapter);
        if (sheet.getIndex(Qe::PureString(head)) < 0)
            break;
        ++chapters;
        reached.insert(head);
        for (int page = 1;; ++page) {
            std::string const key = std::string(head, std::strlen(head) - 5) + "_" + std::to_string(page);
            int const index = sheet.getIndex(Qe::PureString(key.c_str()));
            if (index < 0)
                break;
            EXPECT_GT(sheet.getData(index).length(), 20) << key;
            reached.insert(key);
            ++pages;
        }
    }
    EXPECT_GE(chapters, 4);
    EXPECT_GE(pages, 8);
    for (int i = 0; i < sheet.getCount(); ++i) {
        Qe::PureString const key = sheet.getKey(i);
        EXPECT_TRUE(reached.count(std::string(key.data(), static_cast<size_t>(key.length()))))
            << std::string(key.data(), static_cast<size_t>(key.length())) << " is never shown";
    }
}

// ---- the operator menu's keys on the demo --------------------------------------------------

// The operator menu's GUI layer (cOpMenuModeLayer) over the demo's own
// model on the menu rig: the table's operator-menu mode 1 switches it on,
// it binds its four keys to the model's spaces and shows them; each key
// lies on the 480 x 800 phone screen and the 768 x 1024 tablet screen as
// the table camera sees it, and a tap on it gives the key's pad bit.
class DemoOpMenuKeys : public testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream in(builtPackage(), std::ios::binary);
        ASSERT_TRUE(in) << builtPackage();
        std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<QContent::PackageMember> members;
        ASSERT_TRUE(QContent::readPackage(QContent::Bytes(bytes.begin(), bytes.end()), members));
        for (QContent::PackageMember const& m : members)
            if (m.name == "table.qem")
                model.assign(m.data.begin(), m.data.end());
        ASSERT_FALSE(model.empty());
        char const* data = std::getenv("QE_TEST_DATA");
        std::ifstream text(std::string(data ? data : "data") + "/tables/demo/layout.cfg", std::ios::binary);
        std::stringstream layoutText;
        layoutText << text.rdbuf();
        QContent::TableLayout layout;
        QContent::Diagnostics diagnostics;
        ASSERT_TRUE(QContent::readLayout("layout.cfg", layoutText.str(), layout, diagnostics)) << diagnostics.text();
        keySize = layout.opMenuKeys.size;
        packages = MenuRig::ComponentPackages();
        packages.graphics["gui_icon_ok.qet"] = MenuRig::GreyQet(0x30);
        packages.graphics["gui_icon_cancel.qet"] = MenuRig::GreyQet(0xA0);
        packages.config["opmenu.cfg"] = "OpMenuLayer = { Class = cOpMenuModeLayer Priority = 40 }\n";
        rig.Mount(packages);
        rig.SetDisplay(480, 800);
        MenuRig::RunningTable::ResetController();
        MenuRig::RunningTable::Options options;
        options.model = model;
        options.camera = "camera";  // the demo's view while its operator menu runs
        table = std::make_unique<MenuRig::RunningTable>(options);
        layer = MenuRig::RunningTable::BuildOpMenuLayer(layers);
        ASSERT_NE(layer, nullptr);
        installMenus();
        GUI::gGUI.AddGUILayer(layer);
    }
    void TearDown() override
    {
        if (layer) {
            GUI::gGUI.RemoveGUILayer(layer);
            layer->Destroy();
        }
        removeMenus();
        layers.removeAll();
        table.reset();
        MenuRig::RunningTable::ResetController();
        Qe::materialRepository.shutdown();
    }
    // Where the world point lies on a width x height screen (pixels from
    // the top left) as `camera` sees it.
    static std::array<float, 2> OnScreen(Qe::Fp::Camera const& camera, Qe::Point3_float p, int width, int height)
    {
        Qe::Point3_float const q = camera.project(p);
        return {(q.x + 1.0f) * 0.5f * static_cast<float>(width), (1.0f - q.y) * 0.5f * static_cast<float>(height)};
    }
    // A tap at the screen point, as the GUI root gives it to the layer.
    void Tap(std::array<float, 2> at)
    {
        MenuRig::RunningTable::Tap(*layer, static_cast<int>(std::lround(at[0])), static_cast<int>(std::lround(at[1])));
        layer->Process(1.0f / 60);
    }

    std::string model;
    float keySize = 0.0f;
    MenuRig::GuiPackages packages;
    MenuRig::Rig rig;
    std::unique_ptr<MenuRig::RunningTable> table;
    Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> layers;
    cOpMenuModeLayer* layer = nullptr;
};

TEST_F(DemoOpMenuKeys, ModeOneBindsAndShowsTheFourKeysWhereThePlayerSeesAndTapsThem)
{
    PlayTable& play = table->Table();
    QeTest::LogCapture errors(Qe::ERROR);
    play.setOperatorMenuMode(1, false);
    ASSERT_TRUE(layer->IsActive());
    EXPECT_EQ(controller.m_TouchDisabled, 1) << "the table's own touch controls are off";
    for (std::string const& line : errors.lines)
        ADD_FAILURE() << line;  // "GUI: plane button ... lacks one of its three spaces"
    u32 const bits[4] = {0x40, 0x20, 0x1, 0x2};  // left, right, ok, cancel
    float left = -1.0f;
    for (int key = 0; key < 4; ++key) {
        SCOPED_TRACE(QContent::opMenuKeyNames()[key]);
        cGUIQEPlaneButton* button = layer->GetButton(key);
        ASSERT_TRUE(button->Bound());
        std::string const icon = std::string("icon_") + QContent::opMenuKeyNames()[key];
        EXPECT_EQ(button->m_IconSpace, play.findSpace(Qe::PureString(icon.c_str())));
        // The row lies over the flippers: drawn only once a touch says
        // touch is the input (the first tap, on the left key, does).
        EXPECT_EQ(button->m_IconSpace->visible, key == 0 ? 0 : 1) << "drawn from the first touch on";
        EXPECT_EQ(button->m_SelectedSpace->visible, 0) << "no finger on it";
        // On both screens, inside with room to spare, a finger wide, in a
        // row left to right.
        Qe::Matrix_float const& m = button->m_IconSpace->getWorldMatrix();
        Qe::Point3_float const at = m.getTranslation();
        for (auto const& size : {std::array<int, 2>{480, 800}, std::array<int, 2>{768, 1024}}) {
            Qe::Fp::PerspectiveCamera view;
            view.perspectiveFrustum = play.camera().perspectiveFrustum;
            view.setWorldMatrix(play.camera().getWorldMatrix());
            view.setAspectRatio_keepHorizontal(static_cast<float>(size[0]) / static_cast<float>(size[1]));
            std::array<float, 2> const centre = OnScreen(view, at, size[0], size[1]);
            std::array<float, 2> const rim = OnScreen(view, at + m.getAxisX() * (0.5f * keySize), size[0], size[1]);
            float const radius = rim[0] - centre[0];
            EXPECT_GE(radius, 0.035f * static_cast<float>(size[0])) << size[0] << ": a key of about a finger";
            EXPECT_GT(centre[0] - radius, 0.0f) << size[0];
            EXPECT_LT(centre[0] + radius, static_cast<float>(size[0])) << size[0];
            EXPECT_GT(centre[1] - radius, 0.5f * static_cast<float>(size[1])) << size[0] << ": in the lower half";
            EXPECT_LT(centre[1] + radius, static_cast<float>(size[1])) << size[0];
        }
        std::array<float, 2> const tapped = OnScreen(play.camera(), at, 480, 800);
        EXPECT_GT(tapped[0], left);
        left = tapped[0];
        controller.m_Nodes[0].guiPressedButtons = 0;
        Tap(tapped);
        EXPECT_EQ(controller.m_Nodes[0].guiPressedButtons, bits[key]);
    }
    play.setOperatorMenuMode(0, false);
    EXPECT_FALSE(layer->IsActive());
    for (int key = 0; key < 4; ++key)
        EXPECT_EQ(layer->GetButton(key)->m_IconSpace->visible, 0) << "hidden again when the menu ends";
}

} }  // namespace QE_TEST_FILE_SCOPE
