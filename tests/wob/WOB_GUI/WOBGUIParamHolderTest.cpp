// The GUI parameter holder: paths by language, the font scale's bounds,
// what it forwards to the shell's globals, the colour list of "colors.cfg";
// the configuration cache's counting, trimming and refusals; the default
// layers of "layers.cfg".
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "support/LogCapture.h"

#include "GUI/GUI.h"
#include "WOB_GUI/WOBGUIConfigLoader.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/FileSystem.h"
#include "qe/Loadable.h"
#include "shell/Applet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

std::string Str(Qe::PureString s)
{
    // A std::string must not be built from a null pointer, so a string without data becomes "".
    return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.length()));
}

std::u16string Str(Qe::PureUcs2 s)
{
    // Both types hold 16-bit units, so the data is reinterpreted and not converted, and the length
    // counts units and not bytes. The result can be compared with u"" literals.
    return std::u16string(reinterpret_cast<const char16_t*>(s.data()), static_cast<size_t>(s.length()));
}

class WOBGUIParamHolderTest : public testing::Test {
protected:
    MenuRig::Rig rig;
};

TEST_F(WOBGUIParamHolderTest, PathsFollowTheWritingDirectionOfTheLanguage)
{
    // `config` is the prefix for configuration files: the package, a bar, then the folder inside
    // it. For "ara" the initial file is therefore "gui_cfg.qep|mirrored/preinit.cfg", while the
    // font and movie paths stay the same for all three languages.
    struct Case {
        const char* language;
        const char* config;
        bool mirrored;
    } cases[] = {
        {"eng", "gui_cfg.qep|", false},
        {"ara", "gui_cfg.qep|mirrored/", true},
        {"heb", "gui_cfg.qep|mirrored/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        rig.SetLanguage(c.language);
        cWOBGUIParamHolder holder;
        EXPECT_EQ(Str(holder.GetConfigPath()), c.config);
        EXPECT_EQ(Str(holder.GetInitCfgName()), std::string(c.config) + "preinit.cfg");
        EXPECT_EQ(Str(holder.GetFontPath()), "gui.qep|");
        EXPECT_EQ(Str(holder.GetGFxPath()), "gui.qep|");
        EXPECT_EQ(holder.IsMirrored(), c.mirrored);
        // The letters are widened one by one, which works because each code here is three ASCII
        // characters long.
        EXPECT_EQ(Str(holder.GetLanguage()), std::u16string(c.language, c.language + 3));
    }
    EXPECT_EQ(gGUIConfigLoader, &MenuRig::Rig::Holder().GetConfigLoader())
        << "a holder gone names the loader it replaced again";
}

TEST_F(WOBGUIParamHolderTest, FontScaleIsClampedAndTheRestComesFromTheShell)
{
    // The scale is held between 0.5 and 2.0, both included: 3.0 becomes 2.0, 0.1 becomes 0.5, and
    // 1.25 passes unchanged.
    struct Case {
        float display;
        float expected;
    } cases[] = {{3.0f, 2.0f}, {0.1f, 0.5f}, {1.25f, 1.25f}, {2.0f, 2.0f}, {0.5f, 0.5f}};
    // One holder serves all rounds and is not rebuilt after SetDisplay, so the scale has to follow
    // the display at the time of the call. The setters further down rely on the same for size,
    // orientation and texts.
    cWOBGUIParamHolder& holder = MenuRig::Rig::Holder();
    for (const Case& c : cases) {
        rig.SetDisplay(800, 600, c.display);
        EXPECT_FLOAT_EQ(holder.GetFontScale(), c.expected) << c.display;
    }
    rig.SetDisplay(1024, 600);
    rig.SetOrientation(3);
    rig.SetXOSwitch(true);
    rig.SetStrings("HELLO=Hello\n");
    EXPECT_EQ(holder.GetDisplayWidth(), 1024);
    EXPECT_EQ(holder.GetDisplayHeight(), 600);
    EXPECT_EQ(holder.GetOrientation(), 3);
    EXPECT_TRUE(holder.IsXOSwitch());
    EXPECT_EQ(Str(holder.GetText("HELLO")), u"Hello");
    // An unknown key gives a visible placeholder and not an empty text.
    EXPECT_EQ(Str(holder.GetText("MISSING")), u"NOT_LOCALIZED_YET");
    EXPECT_EQ(Str(holder.GetEmptyText()), u"");
    EXPECT_TRUE(holder.OSRotateDisplay());
    EXPECT_EQ(GUI::gGUI.GetParamHolder(), &holder);
}

TEST_F(WOBGUIParamHolderTest, ColorsKeepFileOrderAndSkipWhatIsNoNumber)
{
    // 0xFFFFFFFF has the same 32 bits as -1 and is kept as that. In the last case "red", the block
    // and 99999999999, which does not fit 32 bits, are skipped and logged, leaving 1 and 2 in file
    // order. A file that does not parse gives no colours and no log line.
    struct Case {
        const char* what;
        const char* file;  // null: no "colors.cfg"
        std::vector<s32> colors;
        bool logged;
    } cases[] = {
        {"a single item", "Colors = 0xFF0000\n", {0xFF0000}, false},
        {"a list of three", "Colors = [ 3 -1 0x00FF00 ]\n", {3, -1, 0x00FF00}, false},
        {"an unsigned word", "Colors = [ 0xFFFFFFFF 16 ]\n", {-1, 16}, false},
        {"no Colors", "Other = 1\n", {}, false},
        {"no file", nullptr, {}, false},
        {"a file that does not parse", "Colors = [ 1 2\n", {}, false},
        {"entries that are no numbers", "Colors = [ 1 red 2 { a = 1 } 99999999999 ]\n", {1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRig::GuiPackages packages = MenuRig::GuiPackages::Standard();
        if (c.file) packages.config["colors.cfg"] = c.file;
        rig.Mount(packages);
        // The capture starts after the mount and before the holder is built, so messages from
        // mounting are not counted.
        QeTest::LogCapture log;
        cWOBGUIParamHolder holder;
        std::vector<s32> colors(holder.GetColors().begin(), holder.GetColors().end());
        EXPECT_EQ(colors, c.colors);
        EXPECT_EQ(!log.lines.empty(), c.logged);
    }
}

// The cache under test is separate from the one in the rig's holder, so its counts cover just what
// a test loads. As a member of the derived fixture it is destroyed before the rig.
class ConfigCacheTest : public WOBGUIParamHolderTest {
protected:
    void SetUp() override
    {
        MenuRig::GuiPackages packages = MenuRig::GuiPackages::Standard();
        // The two names differ in case alone, and their values 1 and 2 tell which file was read.
        // The last two files fail differently: a stray line is answered with 2, an unclosed list
        // with 1.
        packages.config["a.cfg"] = "Value = 1\n";
        packages.config["A.cfg"] = "Value = 2\n";
        packages.config["broken.cfg"] = "Value = 1\nStray\n";
        packages.config["unreadable.cfg"] = "Value = [ 1\n";
        rig.Mount(packages);
    }
    cWOBGUIConfigLoader cache;
};

TEST_F(ConfigCacheTest, ALoadedTreeIsSharedCountedAndFreedOnlyUnheld)
{
    Qe::Config* first = nullptr;
    Qe::Config* second = nullptr;
    ASSERT_EQ(cache.TryLoadConfig("gui_cfg.qep|a.cfg", first, nullptr), 0);
    ASSERT_EQ(cache.TryLoadConfig("gui_cfg.qep|a.cfg", second, nullptr), 0);
    EXPECT_EQ(first, second) << "read once, one tree";
    EXPECT_EQ(cache.GetRefCount("gui_cfg.qep|a.cfg"), 2);
    EXPECT_EQ(cache.GetCachedCount(), 1);

    // Releasing lowers the count and frees nothing; CloseCached(false) then drops the trees whose
    // count is 0. Here the count goes 2, 1 and the trim keeps the tree, then 0 and the tree still
    // stays until the next trim removes it.
    cache.ReleaseConfig(*first);
    cache.CloseCached(false);
    EXPECT_EQ(cache.FindCFG("gui_cfg.qep|a.cfg"), 0) << "still held once";
    cache.ReleaseConfig(*second);
    EXPECT_EQ(cache.GetRefCount("gui_cfg.qep|a.cfg"), 0);
    EXPECT_EQ(cache.FindCFG("gui_cfg.qep|a.cfg"), 0) << "unheld trees stay until trimmed";
    cache.CloseCached(false);
    EXPECT_EQ(cache.FindCFG("gui_cfg.qep|a.cfg"), -1);

    Qe::Config stranger;
    cache.ReleaseConfig(stranger);  // not the cache's: nothing happens
    EXPECT_EQ(cache.GetCachedCount(), 0);
}

TEST_F(ConfigCacheTest, NamesAreExactAndTrimmingKeepsTheOrderOfHeldTrees)
{
    Qe::Config* lower = nullptr;
    Qe::Config* upper = nullptr;
    Qe::Config* again = nullptr;
    ASSERT_EQ(cache.TryLoadConfig("gui_cfg.qep|a.cfg", lower, nullptr), 0);
    ASSERT_EQ(cache.TryLoadConfig("gui_cfg.qep|A.cfg", upper, nullptr), 0);
    ASSERT_EQ(cache.TryLoadConfig("gui_cfg.qep|preinit.cfg", again, nullptr), 0);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(cache.GetCachedCount(), 3);
    EXPECT_EQ((*upper)["Value"].getString(), "2");

    cache.ReleaseConfig(*lower);
    // The indices were 0, 1 and 2. Removing the first moves the others down to 0 and 1, so an
    // index from FindCFG does not hold across a trim.
    cache.CloseCached(false);
    EXPECT_EQ(cache.FindCFG("gui_cfg.qep|A.cfg"), 0);
    EXPECT_EQ(cache.FindCFG("gui_cfg.qep|preinit.cfg"), 1);
    // With true even held trees go, so `upper` and `again` must not be used or released after
    // this.
    cache.CloseCached(true);
    EXPECT_EQ(cache.GetCachedCount(), 0);
}

TEST_F(ConfigCacheTest, FilesThatDoNotLoadAreAnsweredAndNeverCached)
{
    struct Case {
        const char* path;
        int answer;
    } cases[] = {{"gui_cfg.qep|broken.cfg", 2}, {"gui_cfg.qep|unreadable.cfg", 1}, {"gui_cfg.qep|missing.cfg", 1}, {"nowhere.qep|a.cfg", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The second attempt shows that a failure leaves nothing behind: the answer is the same
        // and the cache stays empty.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The pointer starts as a non-null dummy that is not dereferenced. It proves that a
            // failed load sets the result to null and does not just leave it alone.
            Qe::Config* tree = reinterpret_cast<Qe::Config*>(&cache);
            EXPECT_EQ(cache.TryLoadConfig(c.path, tree, nullptr), c.answer);
            EXPECT_EQ(tree, nullptr);
            EXPECT_EQ(cache.LoadConfig(c.path, nullptr), nullptr);
        }
        EXPECT_EQ(cache.FindCFG(c.path), -1);
    }
    EXPECT_EQ(cache.GetCachedCount(), 0);
}

TEST_F(WOBGUIParamHolderTest, DefaultLayersComeFromLayersCfgWhenItExists)
{
    Qe::LoadRepository repository;
    cWOBDefaultLayersHolder none;
    none.addTo(repository);
    EXPECT_TRUE(none.GetLayers().count == 0) << "no layers.cfg: no layers, no error";
    // The later stage must also cope with having no layers. The holder counts as added from here
    // until destroy.
    none.postInitialize();
    EXPECT_TRUE(none.IsAdded());
    none.destroy();
    EXPECT_FALSE(none.IsAdded());
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
