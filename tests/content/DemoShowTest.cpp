// The demo table's sounds, display and high scores, played headless from the
// package this build made: the sound log of a scripted game, the display
// compared with the device's own drawing of the same text, and the list a
// fresh profile starts with.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/Arm/TSArm.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "CTessel/RGX/TSTable.h"
#include "CTessel/RGX/OperatorMenu/Booking.h"
#include "CTessel/RGX/BallManager.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qcontent/Build.h"
#include "qcontent/TableRun.h"
#include "qe/Loadable.h"
#include "qe/Stream.h"
#include "qepack/PackageWriter.h"
#include "shell/UserProfile.h"
#include "table/PlayTable.h"

#include "DemoRunFiles.h"
#include "DisplayText.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using DemoRun::callSlot;
using DemoRun::contentDir;
using DemoRun::keyScript;

// A member of the built package.
QContent::Bytes member(std::string const& name)
{
    QContent::Bytes package;
    std::vector<QContent::PackageMember> members;
    if (!QePack::readFile(contentDir() + "/demo.qep", package) || !QContent::readPackage(package, members))
        return {};
    for (QContent::PackageMember const& m : members)
        if (m.name == name)
            return m.data;
    return {};
}

// The frames of a key script whose lines read "FRAME down KEY".
std::vector<int> pressFrames(std::string const& script, std::string const& key)
{
    std::vector<int> frames;
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        int frame = 0;
        std::string what, which;
        if (words >> frame >> what >> which && what == "down" && which == key)
            frames.push_back(frame);
    }
    return frames;
}

// A device of the test's own with the package's fonts: the display's
// texts are compared with what it draws.
struct Fonts {
    Fonts()
    {
        device->setLoadRepository(&repository);
        for (char const* name : {"small", "big"}) {
            QContent::Bytes const bytes = member(std::string("dotmatrix/") + name + ".dmf");
            DotMatrixFont* font = device->addFont(0,
                                                  name == std::string("small") ? 4 : 8, 0);
            Qe::MemoryInputStream stream(bytes.data(), int(bytes.size()));
            EXPECT_TRUE(font->loadableLoad(name, stream, nullptr)) << name;
            fonts[name] = font;
        }
    }
    ~Fonts()
    {
        device.reset();
        dotMatrixImageRepository.destroy();
    }
    // The dots of the text drawn alone with its inner top-left dot at (x, y).
    std::vector<u8> drawn(char const* font, std::u16string const& text, int x, int y)
    {
        DotMatrixText layout;
        fonts[font]->getText(layout, Qe::PureUcs2(reinterpret_cast<u16 const*>(text.c_str()), int(text.size())));
        device->clearPresentBuffer(0);
        device->drawText(layout, x, y, 0, 0, DotMatrixDevice::kWidth, DotMatrixDevice::kHeight);
        return std::vector<u8>(device->presentBuffer(), device->presentBuffer() + DotMatrixDevice::kDots);
    }
    int width(char const* font, std::u16string const& text)
    {
        DotMatrixText layout;
        fonts[font]->getText(layout, Qe::PureUcs2(reinterpret_cast<u16 const*>(text.c_str()), int(text.size())));
        return layout.m_Width;
    }

    Qe::LoadRepository repository;
    std::unique_ptr<DotMatrixDevice> device = std::make_unique<DotMatrixDevice>();
    std::map<std::string, DotMatrixFont*> fonts;
};

// A score as the display writes it: digits grouped by ",".
using DisplayText::grouped;

// The rows [top, bottom) of the capture, the rest unlit.
std::vector<u8> rows(QContent::DisplayCapture const& capture, int top, int bottom)
{
    std::vector<u8> out(size_t(DotMatrixDevice::kDots), 0);
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < DotMatrixDevice::kWidth; ++x)
            out[size_t(y * DotMatrixDevice::kWidth + x)] = capture.at(x, y);
    return out;
}

// Where the text, drawn alone and whole, gives exactly `dots`; false when
// nowhere.
bool findText(Fonts& fonts, char const* font, std::u16string const& text, std::vector<u8> const& dots, int& x,
              int& y)
{
    auto lit = [](std::vector<u8> const& d) {
        int n = 0;
        for (u8 v : d)
            n += v == 1 || v == 2;
        return n;
    };
    int const whole = lit(fonts.drawn(font, text, 1, 1));
    if (whole == 0 || lit(dots) != whole)
        return false;
    for (y = -1; y < DotMatrixDevice::kHeight; ++y)
        for (x = -1; x < DotMatrixDevice::kWidth; ++x)
            if (fonts.drawn(font, text, x, y) == dots)
                return true;
    return false;
}

// flippers.keys, seed 1: every sample finds its wave; "flipper_up" starts
// once per flipper raised by a press (both keys at once: twice a tap),
// "drain" once per lost ball, "game_over" once per game; the music starts
// with the table and, looped by its sampler chunk, still plays after twice
// its length.
TEST(DemoShow, TheSoundsOfAScriptedGame)
{
    std::string const keys = keyScript("flippers.keys");
    QContent::TableRun run(contentDir(), "demo.qep");
    std::string why;
    ASSERT_TRUE(run.start(keys, 1, true, why)) << why;
    // The music is 19.2 s long.
    int const end = 2 * 1152 + 120;
    bool samplesChecked = false;
    // The frames a flipper rose (its power from below 1 to 1).
    std::multiset<int> raised;
    std::map<TSArm*, float> power;
    while (run.frame() < end) {
        run.step();
        TSTable* t = run.table();
        if (!t || !t->IsLoaded())
            continue;
        for (int i = 0; i < t->GetObjectCount(); ++i)
            if (auto* arm = dynamic_cast<TSArm*>(t->GetObject(unsigned(i)))) {
                if (arm->GetPower() >= 1.0f && power[arm] < 1.0f)
                    raised.insert(run.frame());
                power[arm] = arm->GetPower();
            }
        if (!samplesChecked) {
            samplesChecked = true;
            int samples = 0;
            for (int i = 0; i < t->GetObjectCount(); ++i)
                if (auto* s = dynamic_cast<Sample*>(t->GetObject(unsigned(i)))) {
                    ++samples;
                    EXPECT_GE(s->GetSoundID(), 0)
                        << std::string(s->GetName().view().data(), size_t(s->GetName().view().length()));
                }
            EXPECT_EQ(samples, 18);
        }
    }
    EXPECT_TRUE(run.wavePlaying("music"));
    EXPECT_EQ(run.sounds().count("music"), 1) << run.sounds().text();
    ASSERT_FALSE(run.sounds().starts().empty());
    EXPECT_EQ(run.sounds().starts().front().name, "music");
    EXPECT_LT(run.sounds().starts().front().frame, 30);

    // The games of the run and their lost balls (drains while no saver
    // ran), from the event log.
    std::vector<std::pair<int, int>> games;
    int lost = 0, ends = 0;
    for (std::string const& line : run.events().lines()) {
        std::istringstream in(line);
        int frame = 0;
        std::string kind;
        in >> frame >> kind;
        if (kind == "game_begin")
            games.push_back({frame, end + 1});
        if (kind == "game_end") {
            games.back().second = frame;
            ++ends;
        }
        lost += kind == "drain" && !games.empty() && games.back().second > end;
    }
    ASSERT_FALSE(games.empty());
    std::set<int> taps;
    for (int f : pressFrames(keys, "lshift"))
        for (auto const& [begin, over] : games)
            if (f > begin && f < over && f <= end)
                taps.insert(f);
    // A flipper dead between two balls neither rises nor sounds; every rise
    // sounds once, in the frame of its press.
    std::multiset<int> ups;
    for (QContent::SoundLog::Start const& s : run.sounds().starts())
        if (s.name == "flipper_up")
            ups.insert(s.frame);
    EXPECT_EQ(ups, raised);
    EXPECT_GT(ups.size(), taps.size()) << "most taps raise both flippers";
    for (int f : ups)
        EXPECT_TRUE(taps.count(f)) << "flipper_up without a press at " << f;
    EXPECT_EQ(run.sounds().count("drain"), lost) << run.events().text();
    EXPECT_EQ(run.sounds().count("game_over"), ends);
}

// In attract the display shows "PRESS START" centred; with 12,340 points
// in a game, the points in the big font centred at the top and "BALL 1" at
// the bottom right; a ramp's message shows for 1.5 s and gives the display
// back to the score.
TEST(DemoShow, TheDisplayShowsAttractTheScoreAndMessages)
{
    Fonts fonts;
    QContent::TableRun run(contentDir(), "demo.qep");
    std::string why;
    ASSERT_TRUE(run.start(keyScript("idle.keys"), 1, true, why)) << why;
    while (run.frame() < 50)
        run.step();
    QContent::DisplayCapture attract;
    ASSERT_TRUE(run.captureDisplay(attract));
    int x = 0, y = 0;
    ASSERT_GT(attract.lit(), 0);
    ASSERT_TRUE(findText(fonts, "small", u"PRESS START", attract.dots, x, y));
    int const w = fonts.width("small", u"PRESS START");
    EXPECT_NEAR(x, (DotMatrixDevice::kWidth - w) / 2, 1);

    // In the game (the start tap at 60), the score set on the board.
    while (run.frame() < 200)
        run.step();
    TSTable* table = run.table();
    ASSERT_TRUE(table && table->m_ScoreBoard);
    table->m_ScoreBoard->m_Score = 12340;
    run.step();
    run.step();
    QContent::DisplayCapture score;
    ASSERT_TRUE(run.captureDisplay(score));
    ASSERT_GT(score.lit(), 0);
    ASSERT_TRUE(findText(fonts, "big", u"12,340", rows(score, 0, 20), x, y));
    EXPECT_NEAR(x, (DotMatrixDevice::kWidth - fonts.width("big", u"12,340")) / 2, 1);
    int bx = 0, by = 0;
    ASSERT_TRUE(findText(fonts, "small", u"BALL 1", rows(score, 20, 32), bx, by));
    EXPECT_GE(bx + fonts.width("small", u"BALL 1"), DotMatrixDevice::kWidth - 3) << "at the right edge";

    // The ramp's message, then the score again.
    ASSERT_TRUE(callSlot(*table, "showRamp", "emit"));
    int shownFrom = -1, shownTo = -1;
    for (int i = 0; i < 150; ++i) {
        run.step();
        QContent::DisplayCapture now;
        run.captureDisplay(now);
        int rx = 0, ry = 0;
        bool const ramp = findText(fonts, "small", u"RAMP", now.dots, rx, ry);
        if (ramp && shownFrom < 0)
            shownFrom = run.frame();
        if (ramp)
            shownTo = run.frame();
        if (!ramp && shownFrom >= 0) {
            // The points again (the ball may have scored meanwhile).
            int px = 0, py = 0;
            EXPECT_TRUE(findText(fonts, "big", grouped(table->m_ScoreBoard->m_Score), rows(now, 0, 20), px, py))
                << "the score again";
            break;
        }
    }
    ASSERT_GE(shownFrom, 0);
    EXPECT_NEAR(shownTo - shownFrom + 1, 90, 1);
}

// Scores of nine and ten digits, as the millions-scale tables reach them:
// the display's points line shows every digit and comma of the big font
// inside the display, above "BALL 1", and an award of that size pops up
// with its whole text.
TEST(DemoShow, NineAndTenDigitScoresShowWholeOnTheDisplayAndInThePopUps)
{
    Fonts fonts;
    QContent::TableRun run(contentDir(), "demo.qep");
    std::string why;
    ASSERT_TRUE(run.start(keyScript("idle.keys"), 1, true, why)) << why;
    ASSERT_TRUE(run.readShots(DemoRun::dataDir() + "/tables/demo/layout.cfg", why)) << why;
    while (run.frame() < 200)
        run.step();
    TSTable* table = run.table();
    ASSERT_TRUE(table && table->m_ScoreBoard);
    auto* bumper = dynamic_cast<Score*>(table->FindObjectByShortID(TSStr("bumperScore")));
    ASSERT_TRUE(bumper);
    table->m_ScoreBoard->SetArcadeFXs(4);
    for (s64 score : {s64(987654321), s64(1234567890), s64(9999999999)}) {
        SCOPED_TRACE(score);
        table->m_ScoreBoard->m_Score = score;
        run.step();
        run.step();
        QContent::DisplayCapture shown;
        ASSERT_TRUE(run.captureDisplay(shown));
        std::u16string const text = grouped(score);
        int const w = fonts.width("big", text);
        EXPECT_LE(w, DotMatrixDevice::kWidth) << "wider than the display";
        int x = 0, y = 0;
        ASSERT_TRUE(findText(fonts, "big", text, rows(shown, 0, 20), x, y)) << "the points line is cut";
        EXPECT_GE(x, 0);
        EXPECT_LE(x + w, DotMatrixDevice::kWidth);
        int bx = 0, by = 0;
        EXPECT_TRUE(findText(fonts, "small", u"BALL 1", rows(shown, 20, 32), bx, by)) << "the ball line is overlapped";

        // The bumper worth that much, hit once: its pop-up's text.
        bumper->m_Score = score;
        PlayTable& play = *run.playTable();
        ASSERT_TRUE(run.injectShot("bumper"));
        std::string const whole(text.begin(), text.end());
        bool popped = false;
        for (int i = 0; i < 90 && !popped; ++i) {
            run.step();
            for (int p = 0; p < Table::kScorePopUps; ++p)
                popped = popped || (play.scorePopUp(p).active &&
                                    std::string(play.scorePopUp(p).text.data(), size_t(play.scorePopUp(p).text.length())) == whole);
        }
        EXPECT_TRUE(popped) << "no pop-up reads " << whole;
        for (int i = 0; i < 70; ++i)
            run.step();
    }
}

// A fresh profile starts with the ten high scores of meta/table.cfg; the
// list reset brings them back.
TEST(DemoShow, AFreshProfileStartsWithTheTablesHighScores)
{
    QContent::TableRun run(contentDir(), "demo.qep");
    std::string why;
    ASSERT_TRUE(run.start("", 1, true, why)) << why;
    while (run.frame() < 30)
        run.step();
    TSTable* table = run.table();
    ASSERT_TRUE(table);
    long long const expected[] = {5000000000, 3750000000, 2500000000, 1250000000, 500000000,
                                  375000000,  250000000,  125000000,  75000000,   50000000};
    auto check = [&](char const* when) {
        ASSERT_EQ(table->m_HighScores.count, 10) << when;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(table->m_HighScores[i].score, expected[i]) << when << " " << i;
        EXPECT_EQ(table->m_HighScores[0].name.view().length(), 3) << when;
    };
    check("fresh");
    sTableNodeBase* node = userProfile.tableNode(table->GetTableInfo()->contextId);
    ASSERT_TRUE(node);
    node->AddLocalHighScore(Qe::PureUcs2(u"ZZZ"), 9000000000);
    table->GetPlayTable()->ResetLocalHighScore();
    table->GetHighScores();
    check("after the reset");
}

// A game driven a ball at a time: each ball shot with the launch button,
// the saver switched off once it is launched, then drained.
struct Game {
    // `profile`: a folder the run's profile is kept in (empty: one of its
    // own that goes with the run).
    explicit Game(std::string const& profile = std::string())
    {
        if (!profile.empty())
            run.keepProfileIn(profile);
        std::string why;
        started = run.start("", 1, true, why);
        EXPECT_TRUE(started) << why;
        steps(30);
    }
    void steps(int n)
    {
        for (int i = 0; i < n && started; ++i)
            run.step();
    }
    bool keys(std::string const& script)
    {
        std::string why;
        bool const ok = run.queueKeys(script, why);
        EXPECT_TRUE(ok) << why;
        return ok;
    }
    // Steps until an event of that kind (false after `limit` frames).
    bool until(char const* kind, int limit) { return started && ::DemoRun::stepUntilEvent(run, kind, limit); }
    // A tap on the launch button when no game runs: it starts one and only
    // serves the ball onto the plunger.
    void start()
    {
        if (run.playTable()->m_GameInProgress)
            return;
        keys("1 down enter\n4 up enter\n");
        steps(20);
    }
    // Shoots the ball in the lane (a game started first) and drains it once
    // it is on the playfield; false when it was not launched or did not
    // drain.
    bool loseBall()
    {
        start();
        keys("1 down enter\n40 up enter\n");
        if (!until("launch", 300))
            return false;
        callSlot(*run.table(), "saver", "saveBallOff");
        steps(30);
        run.placeBallAt(0, -0.0235f, 0.0f, 0.50f, 0.0f, 0.0f, 0.2f);
        if (!until("drain", 60))
            return false;
        steps(150);
        return true;
    }
    TSTable& table() { return *run.table(); }
    // The operator menu opened through the harness, the keys pressed one
    // after the other ("enter right enter"), then closed by its "end".
    bool operatorMenu(std::string const& presses)
    {
        table().OpenOperatorMenu();
        return press(presses) && callSlot(table(), "om", "end");
    }
    // The keys pressed one after the other, 10 frames apart, and a second
    // more.
    bool press(std::string const& presses)
    {
        std::istringstream names(presses);
        std::string key, script;
        int frame = 1;
        for (; names >> key; frame += 10)
            script += std::to_string(frame) + " down " + key + "\n" + std::to_string(frame + 3) + " up " + key + "\n";
        if (!keys(script))
            return false;
        steps(frame + 60);
        return true;
    }
    // Steps until a ball enters the drain, given back or lost: "saved" or
    // "drain" (empty after `limit` frames).
    std::string untilDrained(int limit)
    {
        size_t seen = run.events().lines().size();
        for (int i = 0; i < limit && started; ++i) {
            run.step();
            for (; seen < run.events().lines().size(); ++seen)
                for (char const* kind : {"saved", "drain"})
                    if (run.events().lines()[seen].find(std::string(" ") + kind + " ") != std::string::npos)
                        return kind;
        }
        return {};
    }

    QContent::TableRun run{contentDir(), "demo.qep"};
    bool started = false;
};

// A game above the lowest of the ten ends with the initials console: the
// right flipper moves along the characters, the launch button takes one;
// "ABC" goes into the profile's list at its rank, ten entries kept. A game
// below the lowest ends without the console.
TEST(DemoShow, AGoodGameEndsWithTheInitialsEntry)
{
    for (long long score : {100000000LL, 2500000LL}) {
        Game g;
        ASSERT_TRUE(g.started);
        bool const good = score > 50000000;
        for (int ball = 0; ball < 3; ++ball) {
            ASSERT_TRUE(g.loseBall()) << "ball " << ball << "\n" << g.run.events().text();
            if (ball == 0)
                g.table().m_ScoreBoard->m_Score = score;
        }
        auto* channel = g.table().FindObjectByShortID(TSStr("initialsCh"));
        ASSERT_TRUE(channel);
        bool listed = false;
        for (int i = 0; i < g.table().m_DMIs.GetCount(); ++i)
            listed = listed || g.table().m_DMIs[i] == channel;
        EXPECT_EQ(listed, good) << score;
        if (!good) {
            g.steps(60);
            EXPECT_NE(g.run.events().text().find("game_end"), std::string::npos) << "no entry holds the end";
            continue;
        }
        EXPECT_FALSE(g.until("game_end", 60)) << "the entry holds the game's end";
        // A, right, B, right, C, then the complete initials saved.
        g.keys("1 down enter\n4 up enter\n10 down rshift\n13 up rshift\n20 down enter\n23 up enter\n"
               "30 down rshift\n33 up rshift\n40 down enter\n43 up enter\n50 down enter\n53 up enter\n");
        ASSERT_TRUE(g.until("game_end", 200)) << g.run.events().text();
        // The balls score on their way too: the game's own score is ranked.
        std::string const events = g.run.events().text();
        long long const final = std::atoll(events.c_str() + events.rfind("game_end ") + 9);
        ASSERT_GE(final, score);
        ASSERT_LT(final, 125000000);
        sTableNodeBase* node = userProfile.tableNode(g.table().GetTableInfo()->contextId);
        ASSERT_TRUE(node);
        ASSERT_EQ(node->highScoreCount, 10);
        EXPECT_EQ(node->highScores[8].score, final);
        Qe::PureUcs2 const initials = node->highScores[8].getInitials();
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(initials.data()), size_t(initials.length())),
                  u"ABC");
        EXPECT_EQ(node->highScores[9].score, 75000000) << "the lowest one left the list";
    }
}

// Through the harness's operator menu: "BALLS PER GAME" set to 5 gives the
// next game five balls; the audits count the games started.
TEST(DemoShow, TheOperatorMenuSetsTheBallsPerGameAndCountsGames)
{
    Game g;
    ASSERT_TRUE(g.started);
    g.table().OpenOperatorMenu();
    // ADJUSTMENTS, BALLS PER GAME, edit, the next choice, store.
    g.keys("1 down enter\n4 up enter\n10 down enter\n13 up enter\n20 down enter\n23 up enter\n"
           "30 down right\n33 up right\n40 down enter\n43 up enter\n");
    g.steps(60);
    ASSERT_TRUE(callSlot(g.table(), "om", "end"));
    g.steps(30);
    g.keys("1 down enter\n40 up enter\n");
    ASSERT_TRUE(g.until("balls_left", 200));
    std::string const events = g.run.events().text();
    EXPECT_NE(events.find("balls_left 5"), std::string::npos) << events;
    // Five balls: the game ends after the fifth lost ball.
    g.steps(60);
    for (int ball = 0; ball < 5; ++ball)
        ASSERT_TRUE(g.loseBall()) << "ball " << ball << "\n" << g.run.events().text();
    g.steps(200);
    std::string const played = g.run.events().text();
    EXPECT_NE(played.find("game_end"), std::string::npos) << played;
    EXPECT_NE(played.find("balls_left 1"), std::string::npos) << played;
    // The second game counts too (back in attract 3 s after the end).
    g.steps(60);
    g.keys("1 down enter\n20 up enter\n");
    ASSERT_TRUE(g.until("game_begin", 60)) << g.run.events().text();
    auto* games = dynamic_cast<BookingINT*>(g.table().FindObjectByShortID(TSStr("gamesStarted")));
    ASSERT_TRUE(games);
    EXPECT_EQ(games->Get().m_Actual.AsInt(), 2);
}

// "BALLS PER GAME" set to 5 in the menu holds in the next process on the
// same documents folder: the table's settings come back from the profile
// file (they were read but never taken, as not marked written).
TEST(DemoShow, TheBallsPerGameSetInTheMenuHoldInTheNextProcess)
{
    // Each fresh process runs the case again up to its own part: the
    // folder is cleared inside the first one.
    std::string const folder = ::testing::TempDir() + "/demo_balls_per_game";
    std::error_code ignored;
    QeTest::inFreshProcess([&] {
        std::filesystem::remove_all(folder, ignored);
        Game g(folder);
        ASSERT_TRUE(g.started);
        // ADJUSTMENTS, BALLS PER GAME, edit, the next choice, store.
        ASSERT_TRUE(g.operatorMenu("enter enter enter right enter"));
    });
    QeTest::inFreshProcess([&] {
        Game g(folder);
        ASSERT_TRUE(g.started);
        g.keys("1 down enter\n40 up enter\n");
        ASSERT_TRUE(g.until("balls_left", 200)) << g.run.events().text();
        EXPECT_NE(g.run.events().text().find("balls_left 5"), std::string::npos) << g.run.events().text();
    });
    std::filesystem::remove_all(folder, ignored);
}

// A ball drained 2 s after its launch is given back while the saver runs
// (8 s, the factory choice) and lost once the menu set "BALL SAVER" off.
TEST(DemoShow, TheBallSaverSetOffInTheMenuLetsAnEarlyDrainGo)
{
    for (bool const off : {false, true}) {
        SCOPED_TRACE(off ? "saver off" : "factory saver");
        Game g;
        ASSERT_TRUE(g.started);
        // ADJUSTMENTS, the next entry (BALL SAVER), edit, 8 s to 12 s to
        // off, store.
        if (off) {
            ASSERT_TRUE(g.operatorMenu("enter right enter enter right right enter"));
            g.steps(30);
        }
        g.start();
        g.keys("1 down enter\n40 up enter\n");
        ASSERT_TRUE(g.until("launch", 300)) << g.run.events().text();
        g.steps(120);
        ASSERT_TRUE(g.run.placeBallAt(0, -0.0235f, 0.0f, 0.50f, 0.0f, 0.0f, 0.2f));
        EXPECT_EQ(g.untilDrained(60), off ? "drain" : "saved") << g.run.events().text();
        // Lost, the next ball is served with one ball fewer left.
        EXPECT_EQ(g.until("balls_left", 300), off) << g.run.events().text();
        std::string const events = g.run.events().text();
        EXPECT_EQ(events.find("balls_left 2") != std::string::npos, off) << events;
    }
}

// "RESET HIGH SCORES" asks first: "NO" keeps the list, "YES" brings the
// table's ten defaults back.
TEST(DemoShow, ResetHighScoresInTheMenuAsksThenBringsTheDefaultsBack)
{
    Game g;
    ASSERT_TRUE(g.started);
    sTableNodeBase* node = userProfile.tableNode(g.table().GetTableInfo()->contextId);
    ASSERT_TRUE(node);
    node->AddLocalHighScore(Qe::PureUcs2(u"ZZZ"), 9000000000);
    g.table().OpenOperatorMenu();
    // Two entries on to the question, which opens on its "NO"; answered,
    // the menu shows the question's entry again.
    ASSERT_TRUE(g.press("right right enter enter"));
    EXPECT_EQ(node->highScores[0].score, 9000000000) << "kept";
    ASSERT_TRUE(g.press("enter right enter"));
    ASSERT_TRUE(callSlot(g.table(), "om", "end"));
    ASSERT_EQ(node->highScoreCount, 10);
    EXPECT_EQ(node->highScores[0].score, 5000000000);
    EXPECT_EQ(node->highScores[9].score, 50000000);
    EXPECT_EQ(g.table().m_HighScores[0].score, 5000000000) << "the table's own list read again";
}

} }  // namespace QE_TEST_FILE_SCOPE
