// The publish screen: the story from its kind's templates, the preview
// with the player's message, editing it on the keyboard, the buttons, and
// the missing social-network processes.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"
#include "wob/WOB_GUI/MsgBox/support/MsgBoxTestLayer.h"

#include "Catalogue/PTSHandler.h"
#include "Process/Online/OSKDialogProcess.h"
#include "Process/Online/_linux/CustomKeyboardViewController.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxHandler.h"
#include "WOB_GUI/ResultScreens/PublishToFBScreen.h"
#include "WOB_GUI/ResultScreens/ResultEventHandler.h"
#include "qe/Random.h"
#include "shell/Net.h"
#include "tablelist/TableList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

using ResultRig::SoundRecorder;
using ResultRig::Utf8;

constexpr int kTable = 5;

struct Calls {
    int published = 0;
    void Published() { ++published; }
};

class PublishToFBScreenTest : public ResultRig::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        rig.SetStrings(std::string(ResultRig::ResultStrings()) + ResultRig::PublishStrings());
        savedTables = tableInfo;
        TableInfo entry;
        entry.contextId = kTable;
        entry.name.set("Castle", 6);
        tableInfo.add(entry);
        fb = &MakeScreen<cPublishToFBScreen>("PublishToFBScreen", ResultRig::PublishScreenBlock());
    }
    void TearDown() override
    {
        gPTSHandler.m_FacebookActor = Qe::String();
        tableInfo = savedTables;
        ScreenFixture::TearDown();
    }
    void Show(int kind, long long score = 1234567, int arg = 0)
    {
        fb->SetStory(kind, kTable, score, cPublishToFBScreen::Published::create<Calls, &Calls::Published>(&calls));
        Enter(arg);
    }
    std::string Label(int id)
    {
        cResultLabelComponent* label = fb->GetLabel(id);
        return label ? Utf8(label->GetShownText()) : "<none>";
    }
    static std::string Narrow(const Qe::PureUcs2& t)
    {
        return Utf8(t.data() ? std::u16string(reinterpret_cast<const char16_t*>(t.data()), size_t(t.length())) : u"");
    }

    cPublishToFBScreen* fb = nullptr;
    Qe::DynamicArray<TableInfo> savedTables;
    Calls calls;
};

// Without the social network's processes the screen is ready one update
// after it shows: the preview has the story and, with no message yet, the
// invitation to write one; PUBLISH and MBCANCEL show, the edit button not.
TEST_F(PublishToFBScreenTest, TheScreenShowsTheStoryAndInvitesAMessage)
{
    SoundRecorder sounds;
    fb->SetStory(0, kTable, 1234567, {});
    Activate(0);
    EXPECT_EQ(fb->GetState(), cPublishToFBScreen::Preparing);
    Frame();
    EXPECT_EQ(fb->GetState(), cPublishToFBScreen::Ready) << "no preparation process: ready at the next update";
    Settle();
    EXPECT_EQ(Label(cPublishToFBScreen::StoryId), "Me scored 1,234,567 on Castle");
    EXPECT_EQ(Label(cPublishToFBScreen::MessageId), "Tap to write");
    EXPECT_TRUE(fb->GetButton(0).IsShown());
    EXPECT_FALSE(fb->GetButton(1).IsShown());
    EXPECT_TRUE(fb->GetButton(2).IsShown());
    EXPECT_EQ(Utf8(u"") + std::string(fb->GetButton(0).GetKey().data(), size_t(fb->GetButton(0).GetKey().length())),
              "PUBLISH");

    // Buttons other than PUBLISH, MBCANCEL and edit do nothing.
    for (int button : {2, 4, 5, 6, 7}) {
        EXPECT_FALSE(Button(button)) << button;
        EXPECT_EQ(fb->GetState(), cPublishToFBScreen::Ready) << button;
    }
    EXPECT_TRUE(sounds.Names().empty());
}

TEST_F(PublishToFBScreenTest, EachKindUsesItsTemplates)
{
    struct Case {
        int kind;
        int usedKind;
        std::string prefix;
        bool tableName;
    };
    const Case cases[] = {
        {0, 0, "Me scored", true}, {1, 1, "best", true},  {2, 2, "first", true},
        {3, 3, "hero", false},     {4, 4, "ever", true},  {7, 0, "Me scored", true},  // unknown: general
        {-2, 0, "Me scored", true},
    };
    for (const Case& c : cases) {
        Show(c.kind);
        const std::string story = Narrow(fb->GetStory());
        EXPECT_EQ(fb->GetKind(), c.usedKind) << c.kind;
        EXPECT_EQ(story.rfind(c.prefix, 0), 0u) << c.kind << ": " << story;
        EXPECT_EQ(story.find("Castle") != std::string::npos, c.tableName) << c.kind << ": " << story;
        EXPECT_NE(story.find("1,234,567"), std::string::npos) << c.kind << ": " << story;
        Leave();
    }
}

// The variant is drawn evenly: in 600 draws every one of kind 1's six comes
// up, and none is rare (the old draw gave the last one about once in 5,000).
TEST_F(PublishToFBScreenTest, EveryVariantIsDrawnAboutEqually)
{
    Show(1);
    Qe::fastRandom.m_state = 12345;
    int seen[7] = {};
    for (int i = 0; i < 600; ++i) {
        fb->CreateStoryText();
        ASSERT_GE(fb->GetVariant(), 1);
        ASSERT_LE(fb->GetVariant(), 6);
        ++seen[fb->GetVariant()];
    }
    for (int v = 1; v <= 6; ++v) EXPECT_GT(seen[v], 50) << "variant " << v;
    EXPECT_EQ(Narrow(fb->GetStory()).rfind("best" + std::to_string(fb->GetVariant()), 0), 0u);
}

TEST_F(PublishToFBScreenTest, TheCataloguesActorNamesOnlyThePublishedStory)
{
    gPTSHandler.m_FacebookActor = Qe::String("Pinball Club");
    Show(0);
    EXPECT_EQ(Narrow(fb->GetStory()), "Me scored 1,234,567 on Castle");
    EXPECT_EQ(Narrow(fb->GetPublishedStory()), "Pinball Club scored 1,234,567 on Castle");
    EXPECT_EQ(Label(cPublishToFBScreen::StoryId), "Me scored 1,234,567 on Castle");
    Leave();
    gPTSHandler.m_FacebookActor = Qe::String();
    Show(0);
    EXPECT_EQ(Narrow(fb->GetPublishedStory()), "Me scored 1,234,567 on Castle");
}

// GUI button 3 opens the keyboard with the message; what the player enters
// becomes the message (kept to 256 characters); a cancelled entry keeps it.
TEST_F(PublishToFBScreenTest, TheKeyboardEditsTheMessage)
{
    MsgBoxTest::ScopedMsgBoxService boxes([this] { Tick(); });
    SoundRecorder sounds;
    Show(0);
    ASSERT_TRUE(Button(3));
    EXPECT_EQ(fb->GetState(), cPublishToFBScreen::Editing);
    EXPECT_EQ(sounds.Names(), std::vector<std::string>{"button_press"});
    ASSERT_NE(fb->GetKeyboard(), nullptr);
    EXPECT_TRUE(Button(0)) << "taken, but no button acts while the keyboard is up";
    EXPECT_EQ(fb->GetState(), cPublishToFBScreen::Editing);
    Tick(3);
    CustomKeyboardViewController* keys = CustomKeyboardViewController::GetActive();
    ASSERT_NE(keys, nullptr);
    const std::string typed = "Great game! " + std::string(300, 'x');
    keys->TypeText(typed.data(), static_cast<int>(typed.size()));
    ASSERT_TRUE(boxes.layer->Press(0));
    for (int i = 0; i < 20 && fb->GetState() == cPublishToFBScreen::Editing; ++i) Frame();
    EXPECT_EQ(fb->GetState(), cPublishToFBScreen::Ready);
    EXPECT_EQ(fb->GetMessage().length(), cPublishToFBScreen::MaxMessage);
    EXPECT_EQ(Label(cPublishToFBScreen::MessageId).substr(0, 12), "Great game! ");

    // Cancelled: the message stays.
    ASSERT_TRUE(Button(3));
    Tick(3);
    ASSERT_NE(CustomKeyboardViewController::GetActive(), nullptr);
    CustomKeyboardViewController::GetActive()->TypeText("zzz", 3);
    ASSERT_TRUE(boxes.layer->Press(1));
    for (int i = 0; i < 20 && fb->GetState() == cPublishToFBScreen::Editing; ++i) Frame();
    EXPECT_EQ(fb->GetState(), cPublishToFBScreen::Ready);
    EXPECT_EQ(fb->GetMessage().length(), cPublishToFBScreen::MaxMessage);

    // A rotation keeps the message and the callback; a new showing clears
    // the message.
    Leave(cDelayedActivationScreen::OrientationPass);
    EXPECT_TRUE(fb->HasCallback());
    Enter(cDelayedActivationScreen::OrientationPass);
    EXPECT_EQ(fb->GetMessage().length(), cPublishToFBScreen::MaxMessage);
    Leave();
    EXPECT_FALSE(fb->HasCallback()) << "cleared when the screen is left";
    Show(0);
    EXPECT_EQ(Label(cPublishToFBScreen::MessageId), "Tap to write");
}

// The publish process does not exist here: PUBLISH returns to the ready
// state at the next update and never calls the callback.
TEST_F(PublishToFBScreenTest, PublishingWithoutTheProcessReturnsToReady)
{
    SoundRecorder sounds;
    Show(2);
    ASSERT_TRUE(Button(0));
    EXPECT_EQ(fb->GetState(), cPublishToFBScreen::Publishing);
    EXPECT_EQ(sounds.Count("button_press"), 1);
    Frame();
    EXPECT_EQ(fb->GetState(), cPublishToFBScreen::Ready);
    EXPECT_EQ(calls.published, 0);
    EXPECT_TRUE(screen->IsActive()) << "the screen stays";
}

} } // namespace QE_TEST_FILE_SCOPE
