// The book: chapters and pages found by the key scheme (and the search that
// ends after chapter 256), the reading direction, the about book's id line,
// turning pages by key, arrow and swipe with the page-turn sound (once a
// scroll, the plain dial only when fast), the rotation pass keeping the
// page, the one-page book, the table guide's page reports, the chapter
// picture window and the model dial's colours; the table guide over a
// running table (pages to the table, the saved game given back or the
// table restarted, the rotation pass, its viewport); and the book in a
// menu on llvmpipe, turned by a key and a finger through the input path.
#include "wob/WOB_GUI/rig/BookMovies.h"
#include "wob/WOB_GUI/rig/ComponentFixture.h"
#include "wob/WOB_GUI/rig/MenuDrawFixture.h"

#include "qe/graphics/GlTestSupport.h"

#include "GUI/Components/ScrollableTextComponent.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "Process/PlatformLib/System.h"
#include "Events/DownloadEvents.h"
#include "WOB_GUI/Screens/PSP2/BookPaneDialSwitch.h"
#include "WOB_GUI/Screens/PSP2/BookScreen.h"
#include "WOB_GUI/Screens/PSP2/TableGuideScreen.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "wob/WOB_GUI/rig/RunningTable.h"
#include "shell/Controller.h"
#include "qe/EffectMaterial.h"
#include "shell/StringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

// Text without data may give a null pointer, which std::string must not be built from, so it
// becomes an empty string here.
std::string Str(Qe::PureString s)
{
    return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.length()));
}

// Lists the keys in page order, so one comparison checks the number of pages, their keys and the
// reading direction together.
std::vector<std::string> PageKeys(const BookInfo& info)
{
    std::vector<std::string> keys;
    for (int i = 0; i < info.GetPageNum(); ++i) keys.push_back(Str(info.m_Pages[i].pageKey.Get()));
    return keys;
}

class BookInfoTest : public ::testing::Test {
protected:
    void Fill(const std::string& lst) { table.addText(Qe::PureString("book"), lst.data(), static_cast<int>(lst.size()), false); }
    MenuRig::Rig rig;
    StringTable table;
};

TEST_F(BookInfoTest, ChaptersAndPagesFollowTheKeySchemeInBothDirections)
{
    Fill(MenuRig::BookStrings());
    BookInfo info;
    info.Create("pics/", "B_TITLE", "B", &table, 2, 3);
    // Nothing comes from a chapter 02, yet chapter 03's two pages are found: a gap in the
    // numbering does not end the search.
    EXPECT_EQ(PageKeys(info), (std::vector<std::string>{"B_01_1", "B_03_1", "B_03_2"}));
    ASSERT_EQ(info.GetPageNum(), 3);
    EXPECT_EQ(Str(info.m_Pages[0].image.Get()), "b_01.qet");
    EXPECT_EQ(Str(info.m_Pages[1].image.Get()), "b_03.qet");
    EXPECT_EQ(Str(info.m_Pages[2].chapterKey.Get()), "B_03_HEAD");
    EXPECT_EQ(Str(info.m_ImageFolder.Get()), "pics/");
    EXPECT_EQ(info.m_HAlign, 2);
    EXPECT_EQ(info.m_CurrentPage, -1);

    // Hebrew reads right to left, so the same three pages come out reversed. Create runs on the
    // same object, and still three keys come back: it replaces the earlier pages and does not add
    // to them.
    rig.SetLanguage("heb");
    info.Create("pics/", "B_TITLE", "B", &table, 2, 3);
    EXPECT_EQ(PageKeys(info), (std::vector<std::string>{"B_03_2", "B_03_1", "B_01_1"}));

    // No table, no chapter 01, a prefix whose keys would not fit: no pages.
    for (const char* prefix : {"X", "B_0"}) {
        // The object still holds three pages from the last call, so a count of 0 also shows that
        // Create empties it. \"B_0\" is the beginning of real keys such as B_01_1, but a prefix
        // has to be followed by its own underscore and number to match.
        info.Create("", "", prefix, &table, 0, 0);
        EXPECT_EQ(info.GetPageNum(), 0) << prefix;
    }
    info.Create("", "", "B", nullptr, 0, 0);
    EXPECT_EQ(info.GetPageNum(), 0);
    info.Create("", "", std::string(60, 'P').c_str(), &table, 0, 0);
    EXPECT_EQ(info.GetPageNum(), 0);
}

TEST_F(BookInfoTest, TheChapterSearchEndsAfterChapter256)
{
    std::string lst;
    // One page for each chapter, so page index n belongs to chapter n + 1: index 99 is chapter 100
    // and index 255 is chapter 256. %02d pads to at least two digits, giving Q_01 and Q_99 but
    // also Q_100. Chapters 257 to 300 exist in the table and must still be left out.
    for (int n = 1; n <= 300; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "Q_%02d", n);
        lst += std::string(key) + "_HEAD=h\n" + key + "_1=p\n";
    }
    Fill(lst);
    BookInfo info;
    info.Create("", "", "Q", &table, 0, 0);
    ASSERT_EQ(info.GetPageNum(), 256);
    EXPECT_EQ(Str(info.m_Pages[99].pageKey.Get()), "Q_100_1") << "three digits past 99";
    EXPECT_EQ(Str(info.m_Pages[255].chapterKey.Get()), "Q_256_HEAD");
}

// Builds a book in a screen of its own, with no menu or layer around it, and steps it by hand.
// Make may be called several times in one test; each call drops the screen before.
class BookScreenTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        MenuRig::AddBookFiles(packages);
        rig.Mount(packages);
        rig.SetStrings(std::string(MenuRig::BookStrings()) + "hello=Hello\n");
    }
    void TearDown() override
    {
        StopSounds();
        Drop();
        ComponentFixture::TearDown();
    }
    // Ends the screen in the order a closing would: deactivate, hide the movie, destroy. The
    // screen owns its handler, so `book` is just cleared and never deleted here. Calling it twice
    // is harmless, which the derived fixture's TearDown relies on.
    void Drop()
    {
        if (screen) {
            if (screen->IsActive()) screen->Deactivated();
            if (screen->GetMovie()->IsShown()) screen->GetMovie()->Hide();
        }
        screen.reset();
        book = nullptr;
    }
    // `guide`: the table guide's book, which has no picture window.
    // `made`: the book to show (taken), a plain cBookScreen by default.
    cBookScreen& Make(const char* prefix = "B", bool qea = false, bool guide = false, cBookScreen* made = nullptr)
    {
        Drop();
        // Ownership goes to the screen created below; `book` stays a borrowed pointer that is
        // valid until Drop. The options are set before Initialize, because the dial and the
        // picture window are chosen while the screen is being set up.
        book = made ? made : new cBookScreen();
        book->m_UseAutoNav = false;
        book->m_NoImageHolder = guide;
        book->m_UseQEA = qea;
        if (qea) book->m_DialClass = "cBookPaneQEADialSwitch";
        screen = std::make_unique<GUI::cGUIScreen>(book, Qe::PureString(made ? "TableGuide" : "BookScreen"),
                                                   Qe::PureString("book.cfg"), nullptr);
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        screen->Initialize(MenuRig::Rig::Holder().GetLoadRepository(), &lib, &scene);
        lib.Initialize(false);
        screen->PostInitialize();
        // The pages are given once the screen is fully initialized. Tests that need other strings
        // change the table first and then call Make or SetInfo.
        book->SetInfo("", prefix, &StringTable::sInstance, "B_TITLE", 0, 0);
        return *book;
    }
    void Frame(float dt = 0.02f)
    {
        // The movie moves on before the screen updates, both by the same time step, so the screen
        // sees the animation's position for this frame.
        screen->GetMovie()->Process(dt);
        screen->Update(dt);
    }
    void Settle(int frames = 80)
    {
        // The default 80 frames of 0.02 s make 1.6 s of simulated time, which has to cover
        // opening, closing or a page turn with its picture fade.
        for (int i = 0; i < frames; ++i) Frame();
    }
    int Current() const { return book->GetInfo().m_CurrentPage; }
    // Button 5 turns to the next page and 6 to the one before. The result says whether the book
    // handled the button, not whether a page turned.
    bool Press(int button)
    {
        GUI::sButtonEventData event;
        event.button = button;
        return book->OnButtonEvent(event);
    }
    // A tap straight down at x on the book panel.
    void TapAt(float x)
    {
        // The ray starts at z = 10 and its direction goes 20 down, so it crosses z = 0 half-way.
        // Positive x hits the right side of the panel and negative x the left; the tests use 2.5
        // and -2.5 for the edges.
        GUI::sGestureData tap;
        tap.kind = 1;
        tap.flags = GUI::sGestureData::FlagRay;
        tap.rayOrigin[0] = x;
        tap.rayOrigin[2] = 10;
        tap.rayDirection[2] = -20;
        book->OnGestureEvent(tap);
    }

    // Two page-turn waves of their own, five seconds long and told apart by
    // their length, loaded at once; false where no sound output opens.
    bool StartPageTurnSounds()
    {
        packages.sounds["pageturn04.wav"] = QeTest::pcmWave(220500);
        packages.sounds["pageturn04r.wav"] = QeTest::pcmWave(220600);
        // SetUp mounted the packages before these two waves were added, so they are mounted again
        // to make the waves loadable.
        rig.Mount(packages);
        if (!StartSound()) return false;
        // The ids go into the global gGUISFX, so a test that calls this sets them back to -1 at
        // its end.
        gGUISFX.m_PageTurn4 = sfxManager.loadWave(Qe::ConstString("gui_sfx.qep|pageturn04.wav"), *Qe::fileSystem,
                                                  SfxManager::Style_Gui);
        gGUISFX.m_PageTurn4Back = sfxManager.loadWave(Qe::ConstString("gui_sfx.qep|pageturn04r.wav"),
                                                      *Qe::fileSystem, SfxManager::Style_Gui);
        return true;
    }

    // Borrowed from `screen`, which owns the handler.
    cBookScreen* book = nullptr;
    std::unique_ptr<GUI::cGUIScreen> screen;
};

// Walks the three pages 0, 1, 2, 1, 0 and round to 2, using a different input on the way. Page 0
// is in chapter 01 and pages 1 and 2 are in chapter 03, so the picture has to change on the first
// turn.
TEST_F(BookScreenTest, KeysArrowsAndEdgeTapsTurnPagesAndTheChapterPictureFollows)
{
    Make();
    screen->Activate(0);
    Settle();
    ASSERT_EQ(screen->GetState(), GUI::cGUIScreen::StateActive);
    EXPECT_EQ(Current(), 0);
    ASSERT_NE(book->GetImageHolder(), nullptr);
    EXPECT_EQ(Str(book->GetImageHolder()->GetPath()), "b_01.qet");
    EXPECT_EQ(book->GetActivePageCount(), 1) << "settled on one page";
    EXPECT_TRUE(book->m_LeftArrow->IsActive());
    EXPECT_TRUE(book->m_BGPages[0].GetNode()->IsVisibleFlag());

    EXPECT_TRUE(Press(5));
    Settle();
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(Str(book->GetImageHolder()->GetPath()), "b_03.qet");
    EXPECT_EQ(book->GetImageHolder()->GetImageState(), cBookImageHolder::Idle);
    EXPECT_TRUE(book->GetImageHolder()->GetShown().IsLoaded()) << "the new chapter's picture is shown";

    TapAt(2.5f);  // the right edge
    Settle();
    EXPECT_EQ(Current(), 2);
    book->OnComponentEvent(0, cBookScreen::LeftArrowId);
    Settle();
    EXPECT_EQ(Current(), 1);
    TapAt(-2.5f);
    Settle();
    EXPECT_EQ(Current(), 0);
    TapAt(-2.5f);  // the dial wraps round
    Settle();
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(book->GetActivePageCount(), 1);
    EXPECT_FALSE(book->m_Scrolling);
}

// Page 1 is used because it differs from the start page 0; staying on page 0 would prove nothing.
// The pass value is given both when closing and when opening again, and an ordinary close and open
// with 0 then goes back to the first page.
TEST_F(BookScreenTest, TheRotationPassKeepsThePageAnyOtherActivationStartsAtTheFirst)
{
    Make();
    screen->Activate(0);
    Settle();
    Press(5);
    Settle();
    ASSERT_EQ(Current(), 1);
    screen->Deactivate(cDelayedActivationScreen::OrientationPass);
    Settle();
    screen->Activate(cDelayedActivationScreen::OrientationPass);
    Settle();
    EXPECT_EQ(Current(), 1);
    screen->Deactivate(0);
    Settle();
    screen->Activate(0);
    Settle();
    EXPECT_EQ(Current(), 0);
}

// With nothing to turn to, the buttons are still reported as handled while the dial must not move
// at all. A single page begins at position 0, so its centre is half the option's width.
TEST_F(BookScreenTest, AOnePageBookKeepsItsArrowsInactiveAndIgnoresTurns)
{
    rig.SetStrings("S_01_HEAD=Only\nS_01_1=The one page\n");
    Make("S");
    screen->Activate(0);
    Settle();
    EXPECT_EQ(Current(), 0);
    EXPECT_FALSE(book->m_LeftArrow->IsActive());
    EXPECT_FALSE(book->m_RightArrow->IsActive());
    EXPECT_FALSE(book->m_BGPages[0].GetNode()->IsVisibleFlag());
    const float centre = book->GetDial()->GetDialPosition();
    EXPECT_TRUE(Press(5)) << "handled, though nothing turns";
    EXPECT_TRUE(Press(6));
    TapAt(2.5f);
    Settle();
    EXPECT_EQ(Current(), 0);
    EXPECT_FLOAT_EQ(book->GetDial()->GetDialPosition(), centre);
    EXPECT_FLOAT_EQ(centre, book->GetDial()->GetOptionWidth() / 2) << "on the page's centre";
}

TEST_F(BookScreenTest, TheAboutBooksLastPageCarriesTheVersionAndIdLine)
{
    rig.SetStrings("A_01_HEAD=About\nA_01_ABOUT=unused\nA_01_1=First\nA_01_2=Last\n"
                   "USER_ID=Version %n, id %n%n\nNOT_AVAILABLE=none\n");
    Make("A");
    // The first page's key must hold "ABOUT": this book's does not.
    Qe::Ucs2 text;
    // The text is composed straight from the book's pages, so the screen need not be activated for
    // this test.
    book->ComposePageText(1, text);
    EXPECT_EQ(text, Qe::PureUcs2(u"Last"));

    rig.SetStrings("ABOUT_01_HEAD=About\nABOUT_01_1=First\nABOUT_01_2=Last\n"
                   "USER_ID=Version %n, id %n%n\nNOT_AVAILABLE=none\n");
    // SetInfo on the existing book replaces its pages; the key ABOUT_01_1 now holds \"ABOUT\", and
    // the line is added to the last page but not to the first.
    book->SetInfo("", "ABOUT", &StringTable::sInstance, "", 0, 0);
    book->ComposePageText(0, text);
    EXPECT_EQ(text, Qe::PureUcs2(u"First"));
    book->ComposePageText(1, text);
    const Qe::String& version = PlatformLib::System::Get()->GetGameVersionCode();
    // The last page's text is followed by an empty line and then USER_ID, whose %n places are
    // filled in order: the version, the id, and nothing for the third. The version is an 8-bit
    // string, so it is widened one character at a time to compare with the 16-bit text.
    std::u16string expected = u"Last\n\nVersion ";
    for (int i = 0; i < version.length(); ++i) expected += static_cast<char16_t>(version.data()[i]);
    expected += u", id none";  // signed out; the third place prints nothing
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.data()), static_cast<size_t>(text.length())),
              expected);
    book->ComposePageText(7, text);
    EXPECT_EQ(text.length(), 0) << "a page outside the book is empty";
}

TEST_F(BookScreenTest, ArrowTurnsPlayThePageTurnSoundInTheirDirection)
{
    if (!StartPageTurnSounds()) GTEST_SKIP() << "no sound output here";
    ASSERT_NE(gGUISFX.m_PageTurn4, -1);
    // If both directions had the same id, the checks below could not tell which wave was played.
    ASSERT_NE(gGUISFX.m_PageTurn4, gGUISFX.m_PageTurn4Back);
    Make();
    screen->Activate(0);
    Settle();
    EXPECT_FALSE(gGUISFX.IsSFXPlaying(gGUISFX.m_PageTurn4Back)) << "no sound for the first page";
    // Turning forward is expected to play m_PageTurn4Back, and turning back m_PageTurn4, so the
    // pairing is crossed against what the names suggest.
    Press(5);
    Settle();
    EXPECT_TRUE(gGUISFX.IsSFXPlaying(gGUISFX.m_PageTurn4Back));
    EXPECT_FALSE(gGUISFX.IsSFXPlaying(gGUISFX.m_PageTurn4));
    // The wave lasts five seconds, so without this stop the forward sound would still be playing
    // during the turn back.
    StopSounds();
    Press(6);
    Settle();
    EXPECT_TRUE(gGUISFX.IsSFXPlaying(gGUISFX.m_PageTurn4));
    // The ids are global and name waves loaded for this test, so they go back to -1, the value for
    // no wave, before the next test.
    gGUISFX.m_PageTurn4 = gGUISFX.m_PageTurn4Back = -1;
}

// Page-turn voices playing (either direction); the waves last five seconds,
// so every play of the test still sounds.
int PageTurnVoices()
{
    // Each comparison gives 0 or 1 and is added up, so two overlapping plays of the same wave
    // count as 2. That is how a second sound within one scroll would show.
    int n = 0;
    for (const SfxInstance& voice : gGUISFX.m_Voices)
        n += voice.isPlaying() && (voice.soundId() == gGUISFX.m_PageTurn4 || voice.soundId() == gGUISFX.m_PageTurn4Back);
    return n;
}

TEST_F(BookScreenTest, AScrollSoundsItsFirstPageChangeOnlyThePlainDialAboveSpeed15)
{
    if (!StartPageTurnSounds()) GTEST_SKIP() << "no sound output here";
    ASSERT_NE(gGUISFX.m_PageTurn4, -1);
    // The limit is strict and takes the size of the speed: 15.0 and -15.0 are silent, 15.1 and
    // -30.0 sound. The model dial sounds at any speed, even when standing still at 0.
    struct Case {
        bool qea;
        float speed;  // the dial's while a drag scrolls it
        bool sounds;
    } cases[] = {{false, 14.9f, false}, {false, 15.0f, false}, {false, -15.0f, false}, {false, 15.1f, true},
                 {false, -30.0f, true}, {true, 0.0f, true},    {true, -1.0f, true}};
    // One book serves all the cases of its dial, so the current page carries over from case to
    // case and each target is worked out from it.
    for (bool qea : {false, true}) {
        Make("B", qea);
        screen->Activate(0);
        Settle();
        cBookPaneDialSwitch& dial = *book->GetDial();
        // The dial centred on a page as a drag brings it there.
        auto centreOn = [&](int page) {
            cDialSwitchBaseComponent::sVisibleOption option;
            option.option = page;
            option.centre = dial.m_Options[page].centre;
            option.length = dial.m_Options[page].width;
            dial.m_DialPosition = option.centre;
            dial.UpdateVisibleOption(option, 0.0f, option.centre);
        };
        for (const Case& c : cases) {
            if (c.qea != qea) continue;
            SCOPED_TRACE(testing::Message() << "model dial " << qea << ", speed " << c.speed);
            // Voices of the case before would still sound for up to five seconds and be counted in
            // this one.
            StopSounds();
            // A new scroll may sound again, so each case needs its own start and finish. The speed
            // is written after the start, and no frame runs before the page change reads it.
            dial.OnScrollStarted();
            dial.m_Scroller.m_Velocity = c.speed;
            const int next = (Current() + 1) % 3;
            centreOn(next);
            ASSERT_EQ(Current(), next);
            EXPECT_EQ(PageTurnVoices(), c.sounds ? 1 : 0);
            // The same drag on to the page after: the scroll has had its sound.
            centreOn((next + 1) % 3);
            EXPECT_EQ(PageTurnVoices(), c.sounds ? 1 : 0) << "at most once per scroll";
            dial.OnScrollFinished();
        }
    }
    gGUISFX.m_PageTurn4 = gGUISFX.m_PageTurn4Back = -1;
}

// The table guide's book has no picture window; it reports every page it
// shows that differs from the one it reported last.
TEST_F(BookScreenTest, TheGuideBookReportsEachNewlyShownPage)
{
    // Notes the page numbers in the order they are reported. The cast holds because the handler is
    // registered for this one event class.
    struct Pages {
        void OnEvent(cObjectPtr event) { seen.push_back(static_cast<cTableGuidePageChangedEvent*>(event.GetObject())->GetPage()); }
        std::vector<int> seen;
    } pages;
    // Registered before the book opens, so that the report of the first page is caught too.
    cTableGuidePageChangedEvent::s_ClassRTI.m_Event.Register<Pages, &Pages::OnEvent>(&pages);
    Make("B", false, true);
    EXPECT_EQ(book->GetImageHolder(), nullptr);
    screen->Activate(0);
    Settle();
    Press(5);
    Settle();
    Press(6);
    Settle();
    // Has to come before the assertions: a failing ASSERT leaves the test at once, and the event
    // would keep a pointer to a local object that is gone.
    cTableGuidePageChangedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&pages);
    ASSERT_FALSE(pages.seen.empty());
    // The book goes from page 0 to 1 and back, so the shortest valid list is 0, 1, 0. The checks
    // fix both ends, ask for a 1 between them and forbid repeats, but leave the exact length open.
    EXPECT_EQ(pages.seen.front(), 0);
    EXPECT_EQ(pages.seen.back(), 0);
    for (size_t i = 1; i < pages.seen.size(); ++i) EXPECT_NE(pages.seen[i], pages.seen[i - 1]) << "no page twice in a row";
    EXPECT_NE(std::find(pages.seen.begin(), pages.seen.end(), 1), pages.seen.end());

    // A book with its picture window reports nothing.
    pages.seen.clear();
    cTableGuidePageChangedEvent::s_ClassRTI.m_Event.Register<Pages, &Pages::OnEvent>(&pages);
    Make();
    screen->Activate(0);
    Settle();
    cTableGuidePageChangedEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&pages);
    EXPECT_TRUE(pages.seen.empty());
}

TEST_F(BookScreenTest, TheImageHolderIgnoresThePictureItShows)
{
    Make();
    screen->Activate(0);
    Settle();
    cBookImageHolder& holder = *book->GetImageHolder();
    ASSERT_EQ(holder.GetImageState(), cBookImageHolder::Idle);
    // The same folder and file as the picture on show, so no fade may begin; the other file below
    // starts one by fading the old picture out.
    holder.ChangeTexture("", "b_01.qet");
    EXPECT_EQ(holder.GetImageState(), cBookImageHolder::Idle) << "no new fade";
    holder.ChangeTexture("", "b_03.qet");
    EXPECT_EQ(holder.GetImageState(), cBookImageHolder::FadingOut);
    // A long folder is cut to the path's capacity, not written past it.
    holder.ChangeTexture(std::string(2000, 'f').c_str(), "b_01.qet");
    EXPECT_EQ(holder.GetPath().length(), cBookImageHolder::MaxPath);
}

TEST_F(BookScreenTest, TheModelDialColoursItsMaterialsFromTheColourList)
{
    Make("B", true);
    screen->Activate(0);
    Settle();
    auto* dial = dynamic_cast<cBookPaneQEADialSwitch*>(book->GetDial());
    ASSERT_NE(dial, nullptr);
    ASSERT_EQ(dial->m_ColorMaterials.count, 3);
    EXPECT_EQ(dial->m_PageSpaces.count, 3);
    // Gives -1 if the material is of another kind or has no \"color\" parameter. No colour channel
    // can have that value, so a failed lookup cannot pass as a colour.
    auto red = [&](int i) {
        auto* m = dynamic_cast<Qe::EffectMaterial*>(dial->m_ColorMaterials[i].AsMaterial(0));
        const int at = m ? m->findParameterIndexByName("color") : -1;
        return at >= 0 ? m->parameters[at].floatValue(0) : -1.0f;
    };
    cWOBGUIParamHolder& holder = MenuRig::Rig::Holder();
    // The holder is shared by the whole rig, so a copy of its list is kept and put back further
    // down.
    const Qe::DynamicArray<s32> saved = holder.GetColors();
    // Five colours, three pages: entries taken modulo 3.
    Qe::DynamicArray<s32>& colours = const_cast<Qe::DynamicArray<s32>&>(holder.GetColors());
    colours.removeAll();
    // Red sits in bits 16 to 23 of a colour, so the five entries differ in that channel alone: 0,
    // 51, 102, 153 and 204.
    for (int red255 : {0, 51, 102, 153, 204}) colours.add(red255 << 16);
    // Material i takes entry (2 + i) mod 3: entry 2 is 102, entry 0 is 0 and entry 1 is 51. Taken
    // modulo the five colours instead, material 1 would get entry 3, which is 153.
    dial->SetColors(2);
    EXPECT_FLOAT_EQ(red(0), 102 / 255.0f);
    EXPECT_FLOAT_EQ(red(1), 0.0f) << "(2 + 1) mod 3 = entry 0";
    EXPECT_FLOAT_EQ(red(2), 51 / 255.0f);
    // In C++ -1 % 3 is -1, which would index before the list; wrapped into range it is 2, so
    // material 0 gets 102 again.
    dial->SetColors(-1);
    EXPECT_FLOAT_EQ(red(0), 102 / 255.0f) << "negative pages wrap into range";
    // An empty list colours nothing.
    colours.removeAll();
    // With the list still filled, material 1 would now take entry 1, red 51. It keeps the 0 of the
    // call before, and no entry is read from the empty list.
    dial->SetColors(0);
    EXPECT_FLOAT_EQ(red(1), 0.0f);
    colours = saved;

    // The model dial turns pages as the plain one does.
    Press(5);
    Settle();
    EXPECT_EQ(Current(), 1);
}

// The spaces are taken away while the book is open, and the turn is looked at after five frames,
// 0.1 s in. The pages in use are hidden then, yet the turn itself still ends on page 1.
TEST_F(BookScreenTest, AModelDialWithoutPageSpacesHidesItsPages)
{
    Make("B", true);
    screen->Activate(0);
    Settle();
    auto* dial = dynamic_cast<cBookPaneQEADialSwitch*>(book->GetDial());
    ASSERT_NE(dial, nullptr);
    dial->m_PageSpaces.removeAll();
    Press(5);
    for (int i = 0; i < 5; ++i) Frame();
    for (int i = 0; i < book->GetActivePageCount(); ++i)
        EXPECT_FALSE(book->GetSlot(book->GetActivePage(i).slot).page.GetNode()->IsVisibleFlag());
    Settle();
    EXPECT_EQ(Current(), 1);
}

// The table guide over a running table (the rig's stand-in logic records
// the how-to-play calls and stores its game as a text).
class TableGuideTest : public BookScreenTest {
protected:
    void SetUp() override
    {
        BookScreenTest::SetUp();
        table = std::make_unique<MenuRig::RunningTable>();
        // These records are static and outlive the table, so entries from an earlier test, or from
        // setting up this one, are cleared here.
        MenuRig::RunningTable::GuideCalls().clear();
        MenuRig::RunningTable::StoredState().clear();
        MenuRig::RunningTable::LoadedState().clear();
        MenuRig::RunningTable::StoreCalls() = 0;
        // The input block is a counter; the tests compare it with this starting value, not with 0.
        block = controller.m_InputBlock;
    }
    void TearDown() override
    {
        // The guide is dropped while the table still exists, because closing it can call into the
        // table. The base class drops again later, which then does nothing. The counter is put
        // back in case a test ended with the guide still open.
        Drop();
        table.reset();
        controller.m_InputBlock = block;
        BookScreenTest::TearDown();
    }
    cTableGuideScreen& MakeGuide()
    {
        // The book is made by Make from this very object, which is why the static cast below is
        // valid.
        Make("B", false, true, new cTableGuideScreen());
        return *static_cast<cTableGuideScreen*>(book);
    }
    static std::vector<std::string>& Calls() { return MenuRig::RunningTable::GuideCalls(); }

    std::unique_ptr<MenuRig::RunningTable> table;
    u8 block = 0;
};

TEST_F(TableGuideTest, PagesChosenDuringTheOpeningReachTheTableOnlyAsTheLastOneThenEachNewPage)
{
    struct Enters {
        void On(cObjectPtr event) { names.push_back(Str(static_cast<cPinballOnEnterScreenEvent*>(event.GetObject())->GetScreenName())); }
        std::vector<std::string> names;
    } enters;
    // Counts how often the screen is announced as entered and under which name; Make names it
    // \"TableGuide\" when it is given a handler.
    cPinballOnEnterScreenEvent::s_ClassRTI.m_Event.Register<Enters, &Enters::On>(&enters);
    cTableGuideScreen& guide = MakeGuide();
    EXPECT_EQ(guide.GetImageHolder(), nullptr);
    screen->Activate(0);
    Frame();
    ASSERT_NE(screen->GetState(), GUI::cGUIScreen::StateActive) << "the window still opens";
    EXPECT_EQ(controller.m_InputBlock, block + 1);
    // Both pages are chosen before the guide has started. Page 2 is replaced by page 1, so after
    // the start the table hears of page 1 alone.
    guide.OnSetActivePage(2);
    guide.OnSetActivePage(1);
    EXPECT_TRUE(Calls().empty());
    Settle();
    ASSERT_EQ(screen->GetState(), GUI::cGUIScreen::StateActive);
    EXPECT_TRUE(guide.IsGuideRunning());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"start", "page 1"}));
    EXPECT_TRUE(guide.GetViewPanel().IsVisible());
    Calls().clear();
    // Page 1 has already been passed on, so this call adds nothing; 2 and 0 are new and are passed
    // on at once, without a frame.
    guide.OnSetActivePage(1);
    guide.OnSetActivePage(2);
    guide.OnSetActivePage(0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"page 2", "page 0"})) << "a page once, when it is new";
    // `enters` is a local object, so the event must let go of it before the test returns.
    cPinballOnEnterScreenEvent::s_ClassRTI.m_Event.UnregisterEventHandler(&enters);
    EXPECT_EQ(enters.names, std::vector<std::string>{"TableGuide"});
}

TEST_F(TableGuideTest, ClosingRestartsATableWithoutAGameAndGivesAGameInProgressBack)
{
    // The viewport check at the end of each round expects exactly this size.
    rig.SetDisplay(1280, 720);
    // With no game the table restarts; with a game that can be stored it is loaded back; and with
    // a game for which nothing could be stored the table restarts as well, as there is nothing to
    // give back.
    const struct {
        bool inProgress;
        const char* stored;  // what the logic can store ("" nothing)
        bool restarts;
    } cases[] = {{false, "", true}, {true, "game at ball 2", false}, {true, "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        cTableGuideScreen& guide = MakeGuide();
        // Set before the guide opens, because opening is when it decides whether there is a game
        // to save.
        table->Table().m_GameInProgress = c.inProgress;
        MenuRig::RunningTable::StoredState() = c.stored;
        MenuRig::RunningTable::LoadedState().clear();
        Calls().clear();
        // The counter keeps running over the rounds, so the difference is checked and not the
        // total.
        const int restarts = MenuRig::RunningTable::Restarts();
        screen->Activate(0);
        Settle();
        ASSERT_EQ(screen->GetState(), GUI::cGUIScreen::StateActive);
        EXPECT_EQ(table->Flow().hasStoredState(), !c.restarts) << "the flow holds the saved game meanwhile";
        screen->Deactivate(0);
        Settle();
        ASSERT_FALSE(screen->IsActive());
        EXPECT_EQ(Calls().back(), "finish");
        EXPECT_EQ(MenuRig::RunningTable::Restarts() - restarts, c.restarts ? 1 : 0);
        EXPECT_EQ(MenuRig::RunningTable::LoadedState(), c.restarts ? "" : c.stored);
        EXPECT_FALSE(table->Flow().hasStoredState());
        EXPECT_EQ(controller.m_InputBlock, block);
        EXPECT_FALSE(guide.IsCounted());
        EXPECT_EQ(guide.GetLastViewport(), (cTableGuideScreen::sViewport{0, 0, 1280, 720})) << "the whole display again";
    }
}

TEST_F(TableGuideTest, ARotationNeitherSavesAgainNorStopsTheGuide)
{
    cTableGuideScreen& guide = MakeGuide();
    screen->Activate(0);
    Settle();
    ASSERT_EQ(MenuRig::RunningTable::StoreCalls(), 0) << "no game: nothing to store";
    // A game that could be stored appears after the guide has opened. If the rotation saved again,
    // StoreCalls would rise and the close at the end would load that game in place of restarting.
    table->Table().m_GameInProgress = true;
    MenuRig::RunningTable::StoredState() = "state";
    const int restarts = MenuRig::RunningTable::Restarts();
    // 255 is the rotation pass, as opposed to 0 for an ordinary close. The window does close, but
    // the input block and the running guide stay until the close with 0 below.
    screen->Deactivate(255);
    Settle();
    ASSERT_FALSE(screen->IsActive());
    EXPECT_EQ(controller.m_InputBlock, block + 1);
    EXPECT_TRUE(guide.IsCounted());
    screen->Activate(255);
    Settle();
    ASSERT_EQ(screen->GetState(), GUI::cGUIScreen::StateActive);
    EXPECT_EQ(MenuRig::RunningTable::StoreCalls(), 0) << "not saved again";
    EXPECT_EQ(Calls(), (std::vector<std::string>{"start", "page 0"})) << "neither stopped nor started again";
    EXPECT_EQ(MenuRig::RunningTable::Restarts(), restarts);
    EXPECT_EQ(controller.m_InputBlock, block + 1);
    screen->Deactivate(0);
    Settle();
    EXPECT_EQ(Calls().back(), "finish");
    EXPECT_EQ(MenuRig::RunningTable::Restarts(), restarts + 1) << "no game was saved when the guide opened";
    EXPECT_EQ(controller.m_InputBlock, block);
}

TEST_F(TableGuideTest, PagingWhileARestoreRunsDoesNotReachTheTable)
{
    cTableGuideScreen& guide = MakeGuide();
    screen->Activate(0);
    Settle();
    Calls().clear();
    // A load job that has not run yet counts as a restore in progress, so the page is dropped.
    // Start finishes it, and the same page 2 is then passed on: a dropped page is not remembered
    // as already sent.
    guide.m_LoadJob = new LoadTableJob(PlatformLib::DataBuffer::Copy("state", 5));
    guide.OnSetActivePage(2);
    EXPECT_TRUE(Calls().empty());
    guide.m_LoadJob->Start();
    guide.OnSetActivePage(2);
    EXPECT_EQ(Calls(), std::vector<std::string>{"page 2"});
    // The job was put in by the test, so it is taken out again before the fixture closes the
    // guide.
    guide.m_LoadJob.Clear();
}

TEST_F(TableGuideTest, AGuideClosedBeforeItsStateIsSavedCancelsTheSaveAndNeverStarts)
{
    cTableGuideScreen& guide = MakeGuide();
    screen->Activate(0);
    // A single frame leaves the window still opening, so the guide has not started yet.
    Frame();
    // A save still running (a job not run yet stands in for it).
    PlatformLib::RCOReference<SaveTableJob> running(new SaveTableJob());
    // Held by both the test and the guide, so the job can still be asked whether it was cancelled
    // after the guide has let go of it.
    guide.m_SaveJob = running;
    const int restarts = MenuRig::RunningTable::Restarts();
    screen->Deactivate(0);
    EXPECT_TRUE(running->IsCanceled());
    EXPECT_EQ(guide.m_SaveJob.Get(), nullptr);
    Settle();
    ASSERT_FALSE(screen->IsActive());
    // Not even \"finish\" is called, since there was no \"start\" to match, and the table is not
    // restarted. The input block taken at the opening is still given back.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(MenuRig::RunningTable::Restarts(), restarts);
    EXPECT_EQ(controller.m_InputBlock, block);
}

// Corners run from -1 to 1 with y upwards, pixels from the top left. On 1280 x 720, x from -0.5 to
// 0.5 is 320 to 960 and y is 180 to 540; one pixel more on each side gives 319, 179, 642, 362. The
// left and top stop at 0 but the far sides are not cut: the whole display gives 1281 x 721. From x
// = -1.5 to 0 the left edge becomes 0 and the right 640 + 1, so the width is 641.
TEST(TableGuideViewport, TheWindowGetsOnePixelMoreOnEverySideOrGoesOffScreen)
{
    using V = cTableGuideScreen::sViewport;
    const struct {
        float x1, y1, x2, y2;
        V expected;
    } cases[] = {
        {-0.5f, 0.5f, 0.5f, -0.5f, V{319, 179, 642, 362}},
        {0.5f, -0.5f, -0.5f, 0.5f, V{319, 179, 642, 362}},   // corners either way round
        {-1.0f, 1.0f, 1.0f, -1.0f, V{0, 0, 1281, 721}},       // the whole display, never below 0
        {-3.0f, 0.5f, -2.0f, -0.5f, V{-2, -2, 1, 1}},         // wholly beyond the left edge
        {-0.5f, 3.0f, 0.5f, 2.0f, V{-2, -2, 1, 1}},           // wholly above the top
        {-1.5f, 0.5f, 0.0f, -0.5f, V{0, 179, 641, 362}},      // partly beyond the left edge
    };
    for (const auto& c : cases) {
        const V got = cTableGuideScreen::ViewportFromCorners(c.x1, c.y1, c.x2, c.y2, 1280, 720);
        EXPECT_EQ(got, c.expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " gave " << got.x << ","
                                   << got.y << " " << got.width << "x" << got.height;
    }
}

// The rig's three-page book in a menu drawn headless on llvmpipe, turned
// through the landed input path: keys into the input stand-in, a finger on
// the context's view.
class BookDrawTest : protected MenuRig::MenuDrawFixture, public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp here, but TearDown still runs, which is why it tests for the
        // context first.
        if (!LendContext()) GTEST_SKIP() << "no llvmpipe context";
        MenuRig::GuiPackages packages = MenuRig::ComponentPackages();
        MenuRig::AddBookFiles(packages);
        // Both orientations use the same movie, and the layer is drawn to the primary target, so
        // the picture window can be read from the drawn frame.
        packages.config["book_menu.cfg"] =
            "Screens = { Class = cWOBScreenLayer BackgroundMovie = bg_land.cfg RenderToPrimary = 1\n"
            "  Handler = { Class = cTabletScreenLayerHandler }\n"
            "  Rules = { Handler = { Class = cBookScreen UseAutoNav = 0 } Movie = book.cfg MovieP = book.cfg } }\n";
        rig.Mount(packages);
        rig.SetStrings(MenuRig::BookStrings());
        rig.SetDisplay(Width, Height);
        rig.SetOrientation(0);
        // The pages' texts need the font and text material the drawing
        // fixture gave back.
        Qe::Config config;
        Qe::TextFileMessages messages{Qe::PureString("preinit.cfg")};
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        // PreInit runs just when the config loads; the messages are destroyed in either case.
        if (config.load(Qe::ConstString(packages.config["preinit.cfg"].c_str()), messages))
            lib.PreInit(MenuRig::Rig::Holder().GetGFxPath(), config);
        messages.destroy();
        GUI::gGUI.Process(0);
    }
    void TearDown() override
    {
        if (!headless.context) return;
        // The menu is removed and destroyed while the context still exists, so that its graphics
        // objects can be released.
        menu.removeFrom();
        menu.destroy();
        GiveBackContext();
    }
    // The grey of the picture window's centre (the window's plane at
    // (-5, 2), seen by the background's camera).
    int WindowGrey()
    {
        // Reads a single pixel a quarter of the way across; Height - 1 - 29 counts row 29 from the
        // opposite edge. One channel is enough, as the test pictures are grey.
        const std::vector<unsigned char> p = DrawMenu(menu, Width / 4, Height - 1 - 29, 1, 1);
        return p[0];
    }
    // Frames as the program runs them: the input and the root's process,
    // then the pre-render that moves the screens' movies on.
    static void Frames(GUITest::FrameDriver& driver, int n)
    {
        for (int i = 0; i < n; ++i) {
            driver.Frame(0.02f);
            GUI::gGUI.PreRender();
        }
    }

    MenuRig::Rig rig;
    cWOBMenuObject menu;
    Qe::LoadRepository load;
    Qe::UploadRepository uploads;
};

TEST_F(BookDrawTest, AKeyAndASwipeTurnPagesAndTheWindowShowsTheNewChaptersPicture)
{
    ASSERT_TRUE(LoadMenu(menu, "book_menu.cfg", load, uploads));
    auto& layer = *static_cast<cWOBScreenLayer*>(menu.GetLayers()[0].get());
    GUI::cGUIScreen* screen = layer.GetScreenByName("Rules");
    ASSERT_NE(screen, nullptr);
    auto* book = dynamic_cast<cBookScreen*>(screen->GetHandler());
    ASSERT_NE(book, nullptr);
    // The pages are set before the layer activates the screen, so the book opens on chapter 01
    // with its picture.
    book->SetInfo("", "B", &StringTable::sInstance, "B_TITLE", 0, 0);
    GUITest::FrameDriver driver(GUI::gGUI, headless.context->view);
    layer.Activate("Rules", 0);
    Frames(driver, 80);
    ASSERT_EQ(screen->GetState(), GUI::cGUIScreen::StateActive);
    ASSERT_EQ(book->GetInfo().m_CurrentPage, 0);
    EXPECT_NEAR(WindowGrey(), 0x20, 3) << "chapter 01's picture";

    driver.Key(true, SDLK_RIGHT);
    // One frame between press and release lets the program see the key held down; both in the same
    // frame might not be taken as a press.
    Frames(driver, 1);
    driver.Key(false, SDLK_RIGHT);
    Frames(driver, 80);
    EXPECT_EQ(book->GetInfo().m_CurrentPage, 1) << "Right turns one page";

    // A finger drawn a little more than half a page to the left across the
    // dial (its 2 x 1 area at the centre, 16 x 8 view points).
    const float y = Height / 2.0f;
    driver.Touch(1, Qe::TouchPhase::began, 86, y);
    Frames(driver, 1);
    // Four moves, at 83, 80, 77 and 74, each with a frame of its own, so the dial sees a steady
    // drag and not one jump. From 86 the finger covers 12 of the page's 16 points.
    for (float x = 83; x >= 74; x -= 3) {
        driver.Touch(1, Qe::TouchPhase::moved, x, y);
        Frames(driver, 1);
    }
    driver.Touch(1, Qe::TouchPhase::ended, 74, y);
    Frames(driver, 80);
    EXPECT_EQ(book->GetInfo().m_CurrentPage, 2) << "the swipe turns the next";
    // The window has to be idle before the pixel is read, since during a fade its grey is not that
    // of the finished picture.
    EXPECT_EQ(book->GetImageHolder()->GetImageState(), cBookImageHolder::Idle);
    EXPECT_NEAR(WindowGrey(), 0xE0, 3) << "chapter 03's picture after the fade";

    // Forty frames, 0.8 s, let the screen close before TearDown removes the menu.
    layer.Deactivate(0);
    Frames(driver, 40);
}

} }  // namespace QE_TEST_FILE_SCOPE
