// The achievement flip layer's queue of icons (trophy groups and catalogue
// entries), its hold on input while it runs, and the after-post-effect pass
// both overlay layers draw in.
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "Process/Online/AchievementHandler.h"
#include "WOB_GUI/Layers/GUIAchiFlipLayer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

// Queue and LoadTexture take a single id for both kinds of source. This one names a trophy group
// and must not also be a catalogue entry, because a test below relies on its lookup failing there.
constexpr int kTrophyGroup = 7001;
constexpr int kEntry = 880;

// The kit's model with "Anim" (the kit's clips: two seconds in all) and the
// textured "Icon" plane.
const char* const kAchiMovie = "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                               "  Anim = { Class = cGUIQEAnimNode File = ui.qea }\n"
                               "  Icon = { Class = cGUIQEPlaneNode Plane = plane } }\n";

// Builds both overlay layers on the same movie text, beside one trophy group and one catalogue
// entry, so that icons can come from either source.
class AchiFlipLayerTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // The configurations and the trophy picture go into the package set before it is mounted,
        // since the handler and the layers read them from there.
        packages.config["achi.cfg"] = kAchiMovie;
        packages.config["celebration.cfg"] = kAchiMovie;
        packages.config["achilayers.cfg"] = "AchiFlip = { Class = cGUIAchiFlipLayer Movie = achi.cfg }\n"
                                            "Celebration = { Class = cGUICelebrationLayer Movie = celebration.cfg }\n";
        packages.config["trophies.cfg"] =
            "Group = { Class = cPinballSocialTrophyGroup ID = " + std::to_string(kTrophyGroup) +
            "\n  Trophies = [ { SystemID = 1 Name = First Desc = d Texture = trophy.qet }\n"
            "                { SystemID = 2 Name = Sneaky Desc = d Texture = ../trophy.qet } ] }\n";
        packages.graphics["trophy.qet"] = MenuRig::GreyQet(0x60);
        rig.Mount(packages);
        // The table's package holds a picture for achievement 5 alone. Achievement 12 exists in
        // the entry but has no file, so it serves only for checking the path.
        rig.Files().add("achi_table.qep", MenuRig::PackageBytes({{"meta/achievement_05.qet", MenuRig::GreyQet(0x90)}}));
        Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(kEntry);
        entry->m_Installed = true;
        entry->m_TableInfo.dataPath = Qe::String("achi_table.qep|");
        // A slot with -1 has no achievement. After this loop only 5 and 12 are filled, which is
        // why index 3 yields no icon in the tests.
        for (int i = 0; i < TableInfo::kAchievements; ++i) entry->m_TableInfo.achievementIds[i] = -1;
        entry->m_TableInfo.achievementIds[5] = 505;
        entry->m_TableInfo.achievementIds[12] = 512;
        // The trophy groups are read here, so this has to follow the mounting of trophies.cfg.
        cPinballAchievementHandler::Get()->Init("gui_cfg.qep|trophies.cfg");

        GUI::cGUILayer::CreateLayersFrom("gui_cfg.qep|achilayers.cfg", layers);
        // If this fails, the test body is not run but TearDown still is. That is why TearDown
        // loops over the layers there are and does not use the two pointers.
        ASSERT_EQ(layers.count, 2);
        flip = static_cast<cGUIAchiFlipLayer*>(layers[0].get());
        celebration = static_cast<cGUICelebrationLayer*>(layers[1].get());
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        // Both layers queue their loads before the library's Initialize, and PostInitialize
        // follows for both. The three steps are kept apart, not run layer by layer.
        for (int i = 0; i < layers.count; ++i) layers[i]->Initialize(MenuRig::Rig::Holder().GetLoadRepository(), &lib);
        lib.Initialize(false);
        for (int i = 0; i < layers.count; ++i) layers[i]->PostInitialize();
    }
    void TearDown() override
    {
        for (int i = 0; i < layers.count; ++i) layers[i]->Destroy();
        layers.removeAll();
        // No groups again (the handler lives on: it is the process's).
        cPinballAchievementHandler::Get()->Init("gui_cfg.qep|no_such_trophies.cfg");
        // The catalogue is global, so the made-up entry has to go or later tests would find it.
        gTableInfoHolder.Reset();
        ComponentFixture::TearDown();
    }
    // Frames until the queue is down to `count` (the next icon starts in
    // the frame the previous one ends), at most three seconds.
    void RunUntilQueued(int count)
    {
        // Thirty steps of 0.1 seconds outlast the two-second clip. The bound turns a stuck queue
        // into a failed check and not an endless loop.
        for (int i = 0; i < 30 && flip->GetQueueCount() > count; ++i) flip->Process(0.1f);
    }
    cGameGUIQEAnim* Anim() { return flip->GetAnim().AsAnim(); }
    cGUIQEPlaneNode* Plane() { return flip->GetIcon().AsPlane(); }

    Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> layers;
    cGUIAchiFlipLayer* flip = nullptr;
    cGUICelebrationLayer* celebration = nullptr;
};

TEST_F(AchiFlipLayerTest, CatalogueIconsAreNamedByTheIndexAfterAFixedZero)
{
    // The zero before the index is fixed text and no padding to two digits: index 5 gives "05" and
    // index 12 gives "012". Each case without an achievement, or without an entry, must give an
    // empty path.
    struct Case {
        int id, index;
        const char* path;
    } cases[] = {
        {kEntry, 5, "achi_table.qep|meta/achievement_05.qet"},
        {kEntry, 12, "achi_table.qep|meta/achievement_012.qet"},
        {kEntry, 3, ""},    // no achievement there
        {kEntry, 15, ""},   // past the entry's list
        {kEntry, -1, ""},
        {4242, 5, ""},      // no entry
    };
    for (const Case& c : cases) {
        const Qe::String path = cGUIAchiFlipLayer::CatalogueIconPath(c.id, c.index);
        EXPECT_EQ(std::string(path.data(), static_cast<size_t>(path.length())), c.path) << c.id << "/" << c.index;
    }
}

TEST_F(AchiFlipLayerTest, QueuedIconsPlayOneAfterAnotherAndTheLayerThenGoesOff)
{
    ASSERT_TRUE(flip->GetAnim().IsValid());
    ASSERT_TRUE(flip->GetIcon().IsValid());
    flip->Queue(kTrophyGroup, 0);  // the trophy's own icon
    flip->Queue(kEntry, 5);         // the table's achievement file
    flip->Queue(kEntry, 3);         // no icon at all
    EXPECT_TRUE(flip->IsActive());
    EXPECT_TRUE(flip->GetMovie()->IsShown());
    // Queue switches the layer on but starts no icon by itself. All three entries wait until the
    // first Process call.
    EXPECT_EQ(flip->GetQueueCount(), 3);

    flip->Process(0.1f);
    // An entry leaves the queue when its icon starts, not when it ends, so the count tells how
    // many are still to come.
    EXPECT_EQ(flip->GetQueueCount(), 2);
    ASSERT_NE(flip->GetIconTexture().GetTexture(), nullptr);
    // The plane is given the layer's own texture object. Since that object is the same for each
    // icon, comparing it says nothing about which picture is shown.
    EXPECT_EQ(Plane()->GetCurrentTexture(), &flip->GetIconTexture());
    EXPECT_TRUE(flip->GetIcon().GetNode()->IsVisibleFlag());
    EXPECT_TRUE(Anim()->m_Playing);
    // The picture shown is told by the file it came from: the texture's
    // address may be reused once the first is released.
    auto shownName = [&] {
        const Qe::String& name = flip->GetIconTexture().GetName();
        return std::string(name.data(), static_cast<size_t>(name.length()));
    };
    const std::string first = shownName();
    EXPECT_FALSE(first.empty());
    flip->Process(1.0f);
    EXPECT_EQ(flip->GetQueueCount(), 2) << "the animation runs two seconds";

    RunUntilQueued(1);
    ASSERT_EQ(flip->GetQueueCount(), 1);
    ASSERT_NE(flip->GetIconTexture().GetTexture(), nullptr);
    const Qe::String path = cGUIAchiFlipLayer::CatalogueIconPath(kEntry, 5);
    EXPECT_NE(shownName(), first);
    EXPECT_EQ(shownName(), std::string(path.data(), static_cast<size_t>(path.length()))) << "the table's achievement file";
    EXPECT_TRUE(flip->GetIcon().GetNode()->IsVisibleFlag());
    // The clip is set back to its start in the frame that takes the next entry, so the second icon
    // gets its full two seconds.
    EXPECT_NEAR(Anim()->GetTime(), 0.0f, 1e-4f) << "rewound";

    RunUntilQueued(0);
    // The third entry has no picture, yet it is taken in its turn. It still uses up one run of the
    // animation, with the icon's node hidden.
    ASSERT_EQ(flip->GetQueueCount(), 0);
    EXPECT_FALSE(flip->GetIcon().GetNode()->IsVisibleFlag()) << "no icon: the node hides";
    EXPECT_TRUE(Anim()->m_Playing) << "and the animation still plays";
    EXPECT_TRUE(flip->IsActive());

    // With nothing queued, the layer stays on until the running clip ends. It then turns itself
    // off, hides its movie and lets go of the texture.
    for (int i = 0; i < 30 && flip->IsActive(); ++i) flip->Process(0.1f);
    EXPECT_FALSE(flip->IsActive());
    EXPECT_FALSE(flip->GetMovie()->IsShown());
    EXPECT_EQ(flip->GetIconTexture().GetTexture(), nullptr);
}

TEST_F(AchiFlipLayerTest, TheQueueHoldsTenAndATrophyIconThatIsNoPlainNameIsRefused)
{
    // The capture must be in place before the queue overflows, as it collects the lines logged
    // while it lives.
    QeTest::LogCapture log(Qe::WARNING);
    // Eleven entries with indices 0 to 10 meet room for ten. The newest one, index 10, is dropped,
    // so the last entry held has index 9. Indices without an achievement are queued all the same.
    for (int i = 0; i < 11; ++i) flip->Queue(kEntry, i);
    EXPECT_EQ(flip->GetQueueCount(), 10);
    EXPECT_EQ(flip->GetQueueEntry(9).index, 9);
    bool dropped = false;
    for (const std::string& line : log.lines) dropped = dropped || line.find("dropped") != std::string::npos;
    EXPECT_TRUE(dropped);

    EXPECT_FALSE(flip->LoadTexture(kTrophyGroup, 1)) << "\"../trophy.qet\"";
    // A good name loads right after a refused one, so the refusal leaves nothing behind that
    // blocks the next load.
    EXPECT_TRUE(flip->LoadTexture(kTrophyGroup, 0));
    EXPECT_FALSE(flip->LoadTexture(kTrophyGroup, 2)) << "the group has two trophies and 7001 is no entry";

    // Off: the queue goes with it; off again keeps what there is.
    flip->Deactivate();
    // One Deactivate both empties the queue and hides the movie. The second call finds the layer
    // off already and must change nothing.
    EXPECT_EQ(flip->GetQueueCount(), 0);
    EXPECT_FALSE(flip->GetMovie()->IsShown());
    flip->Deactivate();
    EXPECT_EQ(flip->GetQueueCount(), 0);
}

TEST_F(AchiFlipLayerTest, TheFlipTakesEveryInputWhileTheCelebrationTakesNone)
{
    // Queue is enough to turn the layer on, and from then on it holds the input.
    flip->Queue(kEntry, 5);
    GUI::sButtonEventData button;
    button.button = 0;
    GUI::sTouchEventData touch;
    GUI::sGestureData gesture;
    gesture.kind = 1;
    EXPECT_TRUE(flip->HandleInput());
    EXPECT_TRUE(flip->OnButtonEvent(button));
    EXPECT_TRUE(flip->OnTouchEvent(touch));
    flip->OnGestureEvent(gesture);
    // OnGestureEvent is not checked through a return value. The consumed flag in the event is the
    // sign that the layer took it.
    EXPECT_TRUE(gesture.flags & GUI::sGestureData::FlagConsumed);

    // The same event is used again, so the flag left by the flip layer must be cleared. Otherwise
    // the last check would see it and fail.
    gesture.flags = 0;
    EXPECT_FALSE(celebration->HandleInput());
    EXPECT_FALSE(celebration->OnButtonEvent(button));
    EXPECT_FALSE(celebration->OnTouchEvent(touch));
    celebration->OnGestureEvent(gesture);
    EXPECT_EQ(gesture.flags, 0);
}

TEST_F(AchiFlipLayerTest, BothOverlaysDrawThroughTheFlaggedInterfaceAndCelebrationsRunWhileOn)
{
    for (int i = 0; i < layers.count; ++i)
        EXPECT_NE(layers[i]->GetInterface<cWOBGUIFlaggedRenderableLayerInterface>(), nullptr) << i;
    EXPECT_FALSE(celebration->IsActive());
    celebration->Activate();
    EXPECT_TRUE(celebration->IsActive());
    EXPECT_TRUE(celebration->GetMovie()->IsShown());
    cGameGUIQEAnim* anim = celebration->GetAnim().AsAnim();
    ASSERT_NE(anim, nullptr);
    // Half a second lies well inside the two-second clip, so the clip's time must equal the time
    // passed, with no wrap or stop at the end.
    celebration->Process(0.5f);
    EXPECT_NEAR(anim->GetTime(), 0.5f, 1e-4f);
    celebration->Deactivate();
    // This step would bring the time to 1.0 if the layer still ran its movie.
    celebration->Process(0.5f);
    EXPECT_NEAR(anim->GetTime(), 0.5f, 1e-4f) << "off: the movie stands";
}

} }  // namespace QE_TEST_FILE_SCOPE
