// The operator-menu testers on a running menu: the sound tester on OpenAL
// Soft's null backend, the animation tester on the rig's movies, the flasher
// and lamp testers on a model of lamp spaces; their pages dot for dot, what
// they emit, and the testers with nothing to offer.
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/OperatorMenu/GUIMenu.h"
#include "CTessel/RGX/OperatorMenu/GUITesters.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/RGXLight.h"
#include "LampRig.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixMovie.h"
#include "rig/MenuRig.h"
#include "rig/SoundFolder.h"
#include "rig/TableCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;

constexpr u32 kEnter = 0x1;
constexpr u32 kBack = 0x2;
constexpr u32 kLeft = 0x40;
constexpr u32 kRight = 0x20;

// "top" (tag T) with four entries, then `tester` (EntryName "tester") as its
// fifth child, so the tester's tag is "04"; the rig's menu sounds are kept
// out of the sound test.
std::string underMenu(const std::string& type, const std::string& more = "") {
    std::string d = "top = GUIMenu()\ntop.tag = \"T\"\nconnect(om.Childs, top.parent)\n"
                    "rep = ReplicatorFocus()\nconnect(top.Childs, rep.input)\n";
    for (int i = 1; i <= 4; ++i) {
        const std::string e = "e" + std::to_string(i);
        d += e + " = GUIEntry()\nconnect(rep.Signal" + std::to_string(i) + ", " + e + ".parent)\n";
    }
    d += "t = " + type + "()\nt.EntryName = \"tester\"\nconnect(rep.Signal5, t.parent)\n";
    for (const char* sound : {"s_enter", "s_back", "s_left", "s_right", "s_failed"})
        d += std::string(sound) + ".skipTest = True\n";
    return d + more;
}

// Opens the menu and enters the tester.
void enterTester(MenuRig& rig) {
    rig.Open();
    rig.Get<GUIMenu>("top")->m_Act = 4;
    rig.Press(kEnter);
    ASSERT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("t"));
    MenuSoundProbe::Journal().clear();
}

Lines takeSounds() {
    Lines lines = MenuSoundProbe::Journal();
    MenuSoundProbe::Journal().clear();
    return lines;
}

// Where the page's lines go: the name centred at the top, the tag line at
// (0, 12), the item after it.
int centred(MenuRig& rig, const std::u16string& text) { return int((126.0f - float(rig.Width(text))) / 2.0f + 0.5f); }
int rightAligned(MenuRig& rig, const std::u16string& text) { return 126 - rig.Width(text); }

// The page of the animation, flasher and lamp testers with an item.
std::vector<MenuRig::Draw> page(MenuRig& rig, const std::u16string& item, const MenuRig::Draw& line4) {
    const int x1 = rig.Width(u"T04") + 3;
    return {{u"tester", centred(rig, u"tester"), 0}, {u"T04", 0, 12}, {item, x1, 12}, line4};
}

// ---- vocabulary --------------------------------------------------------------------------------

TEST(Testers, VocabularyAndDefaults) {
    MenuRig rig("snd = GUISoundTester()\nanim = GUIDotmatrixAnimTester()\nfl = GUIFlasherTester()\n"
                "lt = GUILightTester()\n");
    // The element's members, then each tester's own after them in each kind.
    const std::string element = "EntryName:TSStr:0 setFocus(void) parent(Focus) focused->void idle->void Childs->Focus ";
    struct Case {
        const char* id;
        std::string members;
        std::string defaults;
    } cases[] = {
        {"snd", element, "EntryName = None\n"},
        {"anim", element, "EntryName = None\n"},
        {"fl", "EntryName:TSStr:0 setFocus(void) parent(Focus) sortFlashers(void) focused->void idle->void "
               "Childs->Focus activatedFlasherIdx->Qe::s64 leave->void ",
         "EntryName = None\n"},
        {"lt", "EntryName:TSStr:0 flasher:bool:2 prg0:Flash:2 prg1:Flash:2 prg2:Flash:2 setFocus(void) "
               "parent(Focus) focused->void idle->void Childs->Focus leave->void apply_prg->Qe::s64 "
               "selected_light->Qe::s64 ",
         "EntryName = None\nflasher = False\nprg0 = None\nprg1 = None\nprg2 = None\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TSTarget* object = rig.Rig().Find(c.id);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Vocabulary(*object->GetDesc()), c.members);
        EXPECT_EQ(PropertiesText(*object), c.defaults);
    }
}

// ---- the sound tester --------------------------------------------------------------------------

TEST(SoundTester, StepsPlaysAndListsTheSamplesAnew) {
    SoundFolder folder;
    folder.Write("w.wav", 5 * 22050);
    MenuRig rig(underMenu("GUISoundTester",
                          "k1 = Sample(\"bank.kick\")\nk1.sample = \"w\"\nk2 = Sample(\"kick\")\nk2.sample = \"w\"\n"
                          "k3 = Sample(\"zed\")\nk3.sample = \"w\"\n"
                          "phys = Sample(\"rattle\")\nphys.sample = \"w\"\nphys.efx = False\n"
                          "quiet = Sample(\"quiet\")\nquiet.sample = \"w\"\nquiet.skipTest = True\n"));
    SoundFolder::Load(rig.Rig());
    enterTester(rig);
    auto* t = rig.Get<GUISoundTester>("t");
    ASSERT_EQ(t->Len(), 3) << "no physical sound, nothing marked skipTest";
    EXPECT_EQ(t->m_Samples[0], rig.Get<SampleBase>("k1"));

    // Wrapping both ways; every key but Back is refused.
    rig.Press(kLeft);
    EXPECT_EQ(t->m_Selected, 2);
    rig.Press(kRight);
    EXPECT_EQ(t->m_Selected, 0);
    EXPECT_EQ(takeSounds(), (Lines{"play s_failed", "play s_failed"}));

    // "bank.kick": "bank" after the index, "kick" right-aligned below;
    // "kick" alone: nothing after the index.
    const int x1 = rig.Width(u"T,04") + 3;
    const int x2 = x1 + rig.Width(u"  000") + 3;
    const std::u16string name = u"tester";
    EXPECT_EQ(rig.Dots(), rig.Expected({{name, centred(rig, name), 0},
                                        {u"T,04", 0, 12},
                                        {u"  000", x1, 12},
                                        {u"bank", x2, 12},
                                        {u"kick", rightAligned(rig, u"kick"), 20}}));
    rig.Press(kRight);
    EXPECT_EQ(rig.Dots(), rig.Expected({{name, centred(rig, name), 0},
                                        {u"T,04", 0, 12},
                                        {u"  001", x1, 12},
                                        {u"kick", rightAligned(rig, u"kick"), 20}}));

    // Enter starts the selected sample; the next Enter stops that voice.
    rig.Press(kEnter);
    EXPECT_EQ(takeSounds(), (Lines{"play s_failed", "play s_failed"}));  // Right, Enter
    const SfxInstance first = t->m_Voice;
    ASSERT_TRUE(first.isValid());
    EXPECT_TRUE(first.isPlaying());
    rig.Press(kEnter);
    EXPECT_EQ(takeSounds(), Lines{"play s_failed"});
    EXPECT_FALSE(first.isPlaying());
    ASSERT_TRUE(t->m_Voice.isValid());
    EXPECT_NE(t->m_Voice.voiceIndex(), first.voiceIndex());
    EXPECT_TRUE(t->m_Voice.isPlaying());

    // Back and in again: the list is made anew.
    rig.Get<SampleBase>("k2")->m_skipTest = true;
    rig.Press(kBack);
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("top"));
    EXPECT_EQ(takeSounds(), Lines{"play s_back"});
    rig.Press(kEnter);
    EXPECT_EQ(t->Len(), 2);
    EXPECT_EQ(t->m_Selected, 0);
    EXPECT_EQ(t->m_Samples[1], rig.Get<SampleBase>("k3"));
}

// ---- testers with nothing to offer -------------------------------------------------------------

TEST(Testers, NothingToOfferShowsTheHeadAndRefusesAllButBack) {
    struct Case {
        const char* what;
        std::string description;
        bool lamps;
    } cases[] = {
        {"sound tester without samples", underMenu("GUISoundTester"), false},
        {"animation tester without animations", underMenu("GUIDotmatrixAnimTester"), false},
        {"flasher tester without flashers", underMenu("GUIFlasherTester", LampTest::LampOn("a", "lA")), true},
        {"lamp tester without programs", underMenu("GUILightTester", LampTest::LampOn("a", "lA")), true},
        {"flasher-lamp tester without flashers",
         underMenu("GUILightTester", LampTest::LampOn("a", "lA") + "p = Flash()\nt.prg0 = p\nt.flasher = True\n"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeJournal journal;
        MenuRig rig(c.description, true, c.lamps ? LampTest::Options(LampTest::Row()) : TableRig::Options());
        enterTester(rig);
        for (u32 key : {kEnter, kLeft, kRight, kEnter}) rig.Press(key);
        EXPECT_EQ(takeSounds(), Lines(4, "play s_failed"));
        const bool sound = c.description.find("GUISoundTester") != std::string::npos;
        const std::u16string tag = sound ? u"T,04" : u"T04";
        EXPECT_EQ(rig.Dots(), rig.Expected({{u"tester", centred(rig, u"tester"), 0}, {tag, 0, 12}}));
        rig.Press(kBack);
        EXPECT_EQ(takeSounds(), Lines{"play s_back"});
        EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("top"));
    }
}

// ---- the animation tester ----------------------------------------------------------------------

TEST(AnimTester, DisplayNames) {
    TableRig rig(TableRig::Minimal() +
                 "a = DotmatrixAnimation(\"dmd.jackpot\")\nb = DotmatrixAnimation(\"dmd.jackpot.Animation\")\n"
                 "c = DotmatrixAnimation(\"jackpot.Animation\")\nd = DotmatrixAnimation(\"jackpot\")\n"
                 "e = DotmatrixAnimation(\"a.b.Animation.x\")\nf = DotmatrixAnimation(\"Animation\")\n");
    ASSERT_TRUE(rig.Table().IsLoaded());
    const struct {
        const char* id;
        const char* name;
    } cases[] = {{"a", "jackpot"}, {"b", "jackpot"}, {"c", ""}, {"d", ""}, {"e", "x"}, {"f", ""}};
    for (const auto& c : cases) {
        const TSStr name = GUIDotmatrixAnimTester::GetAnimName(rig.Get<DotmatrixAnimation>(c.id));
        EXPECT_EQ(std::string(name.GetData(), name.GetLength()), c.name) << c.id;
    }
    EXPECT_EQ(GUIDotmatrixAnimTester::GetAnimName(nullptr).GetLength(), 0u);
}

const char* const kAnimations =
    "z = DotmatrixAnimation(\"dmd.zeta\")\nz.top = True\n"
    "a = DotmatrixAnimation(\"dmd.alpha.Animation\")\na.sound = cue\na.sound_delay_idx = 5\n"
    "m = DotmatrixAnimation(\"x.mid\")\ncue = MenuSoundProbe()\n";

TEST(AnimTester, PlaysTheSelectedAnimationAndItsCueOnce) {
    MenuRig rig(underMenu("GUIDotmatrixAnimTester", kAnimations));
    rig.Rig().SetStrings({{"fps", "rate"}, {"snd", "cue"}}, {{"fps", "rate"}, {"snd", "cue"}});
    DotmatrixAnimation* alpha = rig.Animation("a", 8);
    DotmatrixAnimation* zeta = rig.Animation("z", 4);
    auto* t = rig.Get<GUIDotmatrixAnimTester>("t");
    ASSERT_EQ(t->m_Animations.GetCount(), 3);
    EXPECT_EQ(t->m_Animations[0], alpha) << "ordered by display name";
    EXPECT_EQ(t->m_Animations[2], zeta);
    enterTester(rig);

    // The page: fps three wide, the movie's frames, the sound and its frame.
    const MenuRig::Draw withSound{u"rate: 15/  8 cue:cue d:5", 0, 24};
    EXPECT_EQ(rig.Dots(), rig.Expected(page(rig, u"  000 alpha", withSound)));

    // Enter starts it (refused sound), Enter again shows the page.
    DotMatrixMovie& movie = *alpha->m_Movie;
    rig.Press(kEnter);
    EXPECT_EQ(t->m_State, 1);
    EXPECT_TRUE(movie.isPlaying());
    EXPECT_EQ(takeSounds(), Lines{"play s_failed"});
    rig.Press(kEnter);
    EXPECT_EQ(t->m_State, 0);
    EXPECT_EQ(takeSounds(), Lines{"play s_enter"});

    // The cue plays once, in the first step that shows frame 5.
    rig.Press(kEnter);
    takeSounds();
    for (float at : {3.2f, 4.6f, 5.1f, 5.6f, 5.9f}) {
        movie.m_Position = at;
        rig.Idle(1);
    }
    EXPECT_EQ(takeSounds(), Lines{"play cue"});
    // Not "top": only the frame shows.
    DotMatrixDevice& device = rig.Device();
    const std::vector<u8> shown = rig.Dots();
    device.clearPresentBuffer(0);
    device.drawImage(movie.currentImage(), 0, 0, 0, 0, 128, 32);
    EXPECT_EQ(shown, rig.Dots());
    // The end of the movie is the end of showing it.
    movie.stop();
    rig.Idle(1);
    EXPECT_EQ(t->m_State, 0);

    // "top": the frame over the page; Left and Right go back to the page.
    rig.Press(kLeft);
    EXPECT_EQ(t->m_Selected, 2);
    EXPECT_EQ(takeSounds(), Lines{"play s_left"});
    rig.Press(kEnter);
    ASSERT_EQ(t->m_State, 1);
    zeta->m_Movie->m_Position = 1.5f;
    rig.Idle(1);
    const std::vector<u8> over = rig.Dots();
    std::vector<u8> expected = rig.Expected(page(rig, u"  002 zeta", {u"rate: 15/  4 cue:-", 0, 24}));
    std::copy(expected.begin(), expected.end(), device.presentBuffer());
    device.drawImage(zeta->m_Movie->currentImage(), 0, 0, 0, 0, 128, 32);
    EXPECT_EQ(over, rig.Dots());
    rig.Press(kRight);
    EXPECT_EQ(t->m_State, 0);
    EXPECT_EQ(t->m_Selected, 0);
    EXPECT_TRUE(zeta->m_Movie->isPlaying()) << "a playing movie is not stopped";
}

// The rate is a description's number: one no int holds shows the nearest
// end instead of converting out of range (the sanitizer's fault), one that
// is no number shows 0. (The rig's glyphs all look alike: the dots tell the
// length of the text, not its digits.)
TEST(AnimTester, ARateOutOfRangeShowsTheNearestEnd) {
    MenuRig rig(underMenu("GUIDotmatrixAnimTester", "m = DotmatrixAnimation(\"x.mid\")\n"));
    DotmatrixAnimation* mid = rig.Animation("m", 2);
    enterTester(rig);
    const struct {
        f32 fps;
        std::u16string shown;
    } cases[] = {{1e30f, u"2147483647"}, {-1e30f, u"-2147483648"}, {std::numeric_limits<f32>::quiet_NaN(), u"  0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        mid->m_Fps = c.fps;
        rig.Idle(1);
        EXPECT_EQ(rig.Dots(), rig.Expected(page(rig, u"  000 mid", {u"fps:" + c.shown + u"/  2 snd:-", 0, 24})));
    }
}

// ---- the flasher and lamp testers --------------------------------------------------------------

// Lamp spaces l0 ... l7 in a row.
std::vector<LampModel::Space> lampRow() {
    std::vector<LampModel::Space> spaces;
    for (int i = 0; i < 8; ++i) spaces.push_back({"l" + std::to_string(i), float(i), 0, 0});
    return spaces;
}

// Lamps a1, a2 (skipped), a3 and flashers f1, f2 (skipped), f3, f4, f5, in
// that order of the lamp table: a1 0, f1 1, a2 2, f2 3, a3 4, f3 5, f4 6, f5 7.
std::string lampsAndFlashers() {
    using LampTest::LampOn;
    return LampOn("a1", "l0") + LampOn("f1", "l1", "f1.isFlasher = True\n") +
           LampOn("a2", "l2", "a2.skipTest = True\n") +
           LampOn("f2", "l3", "f2.isFlasher = True\nf2.skipTest = True\n") + LampOn("a3", "l4") +
           LampOn("f3", "l5", "f3.isFlasher = True\n") + LampOn("f4", "l6", "f4.isFlasher = True\n") +
           LampOn("f5", "l7", "f5.isFlasher = True\nf5.nameForTheOpMenu = \"FIVE\"\n");
}

TEST(FlasherTester, OffersTheFlashersAndTellsWhichToFire) {
    ProbeJournal journal;
    MenuRig rig(underMenu("GUIFlasherTester", lampsAndFlashers() +
                                                  "fire = SignalProbe()\nconnect(t.activatedFlasherIdx, fire.int)\n"
                                                  "gone = SignalProbe()\nconnect(t.leave, gone.void)\n"),
                true, LampTest::Options(lampRow()));
    rig.Rig().SetStrings({{"wire", "w"}, {"FIVE", "big one"}}, {{"wire", "w"}, {"FIVE", "big one"}});
    enterTester(rig);
    auto* t = rig.Get<GUIFlasherTester>("t");
    ASSERT_EQ(t->m_Lights.count, 4);
    EXPECT_EQ(t->m_Lights[1], rig.Get<TSLight>("f3"));
    rig.Press(kLeft);
    EXPECT_EQ(t->m_Selected, 3);
    EXPECT_EQ(rig.Dots(), rig.Expected(page(rig, u"  003 big one", {u"w: l7", rightAligned(rig, u"w: l7"), 24})));
    rig.Press(kRight);
    EXPECT_EQ(t->m_Selected, 0);
    EXPECT_EQ(journal.Take(), Lines{}) << "stepping emits nothing";
    for (int i = 0; i < 3; ++i) rig.Press(kRight);
    rig.Press(kEnter);
    EXPECT_EQ(journal.Take(), Lines{"fire.int(3)"});
    EXPECT_EQ(takeSounds(),
              (Lines{"play s_left", "play s_right", "play s_right", "play s_right", "play s_right", "play s_enter"}));

    // Back: every lamp under normal control again, then "leave".
    AllLightController& all = rig.Table().m_LightController;
    all.SetPriority(kAllLampsTiltPriority);
    rig.Press(kBack);
    EXPECT_EQ(all.GetPriority(), kAllLampsPriority);
    EXPECT_EQ(journal.Take(), Lines{"gone.void"});
    EXPECT_EQ(rig.Menu().m_FocusedElement, rig.Rig().Find("top"));
    // The flashers are collected once.
    rig.Press(kEnter);
    EXPECT_EQ(t->m_Lights.count, 4);
}

TEST(LightTester, RunsTheSetProgramsOnTheSelectedLamp) {
    ProbeJournal journal;
    MenuRig rig(underMenu("GUILightTester", lampsAndFlashers() + "lit = Flash()\nlit.count = 0\n"
                                            "dark = Flash()\ndark.count = 0\ndark.isOnAtBegin = false\n"
                                            "t.prg0 = lit\nt.prg2 = dark\n"
                                            "prg = SignalProbe()\nconnect(t.apply_prg, prg.int)\n"
                                            "sel = SignalProbe()\nconnect(t.selected_light, sel.int)\n"
                                            "gone = SignalProbe()\nconnect(t.leave, gone.void)\n"
                                            "ft = GUILightTester()\nft.flasher = True\n"),
                true, LampTest::Options(lampRow()));
    auto* t = rig.Get<GUILightTester>("t");
    ASSERT_EQ(t->m_Lights.count, 2) << "lamps only, none marked skipTest";
    EXPECT_EQ(t->m_Lights[1], 4);
    auto* flashers = rig.Get<GUILightTester>("ft");
    ASSERT_EQ(flashers->m_Lights.count, 4);
    EXPECT_EQ(flashers->m_Lights[0], 1);

    // Lamps fade: a tenth of a second from one end to the other.
    auto level = [&](const char* id) {
        rig.Idle(8);
        return rig.Get<TSLight>(id)->GetLamp()->m_Level;
    };
    enterTester(rig);
    EXPECT_EQ(journal.Take(), (Lines{"sel.int(0)", "prg.int(0)"}));
    EXPECT_EQ(level("a1"), 1.0f) << "the first program on the first lamp";
    auto* lit = rig.Get<Flash>("lit");
    EXPECT_EQ(lit->m_Idx, 0);

    // Enter alternates between the set programs: positions, not numbers.
    rig.Press(kEnter);
    EXPECT_EQ(journal.Take(), Lines{"prg.int(1)"});
    EXPECT_EQ(level("a1"), 0.0f);
    rig.Press(kEnter);
    EXPECT_EQ(journal.Take(), Lines{"prg.int(0)"});
    EXPECT_EQ(level("a1"), 1.0f);

    // Left and Right: the new lamp, then the program on it; the lamp left
    // goes back to normal control.
    rig.Press(kRight);
    EXPECT_EQ(journal.Take(), (Lines{"sel.int(1)", "prg.int(0)"}));
    EXPECT_EQ(lit->m_Idx, 4);
    EXPECT_EQ(level("a3"), 1.0f);
    EXPECT_EQ(level("a1"), 0.0f);
    rig.Press(kLeft);
    rig.Press(kLeft);
    EXPECT_EQ(journal.Take(), (Lines{"sel.int(0)", "prg.int(0)", "sel.int(1)", "prg.int(0)"}));
    EXPECT_EQ(takeSounds(), (Lines{"play s_enter", "play s_enter", "play s_right", "play s_left", "play s_left"}));
    EXPECT_EQ(rig.Dots(), rig.Expected(page(rig, u"  001", {u"wire: l4", rightAligned(rig, u"wire: l4"), 24})));

    rig.Press(kBack);
    EXPECT_EQ(journal.Take(), Lines{"gone.void"});
    EXPECT_EQ(level("a3"), 0.0f) << "back under normal control";
}

} }  // namespace QE_TEST_FILE_SCOPE
