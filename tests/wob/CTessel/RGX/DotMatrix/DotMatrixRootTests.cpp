// The dot-matrix root and the channel base: channel order and priorities,
// colour presets, the per-step walk over the channels and the composition.
#include "DotMatrixLogicFixture.h"

#include "CTessel/RGX/DotMatrix/DotMatrixClearer.h"
#include "dotmatrix_device/DotMatrixPalette.h"

#include <functional>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using DmlTest::LogicTest;

// A channel that records the root's calls in a shared log and draws its
// mark on dot (0, 0).
class RecordingChannel : public DMInterfaceBase {
public:
    bool Display(DotMatrix* root) override {
        *log += "D" + std::to_string(m_Priority) + " ";
        root->GetDevice()->presentBuffer()[0] = u8(mark);
        return m_StopProcess;
    }
    void ProcessDMI() override {
        *log += "P" + std::to_string(m_Priority) + " ";
        if (offInProcess) Off();
    }
    void Clear() override {
        *log += "C" + std::to_string(m_Priority) + " ";
        Off();
        if (onClear) onClear();
    }
    bool ClearIfNotVisible() override { return clearIfNotVisible; }

    std::string* log = nullptr;
    int mark = 1;
    bool offInProcess = false;
    bool clearIfNotVisible = false;
    // Runs after a clear (what its end signals set off).
    std::function<void()> onClear;
};

struct RootTest : LogicTest {
    RecordingChannel* channel(int priority, bool on = true) {
        TSTarget::m_Allocator = &engine;
        auto* c = ::new (TSTarget::AllocateMemory(sizeof(RecordingChannel), alignof(RecordingChannel)))
            RecordingChannel();
        TSTarget::InitTarget(&engine, c, DMInterfaceBase::GetDescStatic(), 0, "channel", true);
        c->log = &log;
        c->SetPriority(priority);
        if (on) c->On();
        return c;
    }
    std::string order() {
        std::string s;
        for (DMInterfaceBase* c : root->GetList()) s += std::to_string(c->GetPriority()) + " ";
        return s;
    }
    std::string log;
};

TEST_F(RootTest, ChannelsListHigherPriorityFirstAndFollowPriorityChanges) {
    RecordingChannel* a = channel(30);
    RecordingChannel* b = channel(25);
    EXPECT_EQ(order(), "30 25 ");
    b->OnsetPriority(40);  // on: moves first at once
    EXPECT_EQ(order(), "40 30 ");
    b->Off();
    b->OnsetPriority(10);  // off: the list is not touched
    EXPECT_EQ(order(), "30 ");
    EXPECT_EQ(b->GetPriority(), 10);
    b->OnsetPriority(4294967306LL);  // cut to 32 bits
    EXPECT_EQ(b->GetPriority(), 10);
    EXPECT_EQ(a->GetRoot(), root);
    EXPECT_EQ(a->GetPostLoadOrder(), 42);
}

TEST_F(RootTest, PostLoadListsTheChannelByItsLoadedRun) {
    RecordingChannel* c = channel(20, false);
    c->m_Run = true;
    EXPECT_FALSE(c->PostLoad());
    EXPECT_EQ(order(), "20 ");
    c->m_Run = false;
    c->PostLoad();
    EXPECT_EQ(order(), "");
}

TEST_F(RootTest, ColourPresetsAreClamped) {
    root->SetDMDPalette(3);
    const DotMatrixPalette* p = device->currentPalette();
    ASSERT_EQ(p, root->GetPalette());
    struct Entry {
        int index;
        u8 r, g, b, a;
    };
    for (const Entry& e : {Entry{8, 0, 255, 102, 255}, Entry{5, 0, 51, 17, 208}, Entry{10, 0, 51, 17, 200}}) {
        EXPECT_EQ(p->m_Colors[e.index][0], e.r) << e.index;
        EXPECT_EQ(p->m_Colors[e.index][1], e.g) << e.index;
        EXPECT_EQ(p->m_Colors[e.index][2], e.b) << e.index;
        EXPECT_EQ(p->m_Colors[e.index][3], e.a) << e.index;
    }
    for (auto [asked, preset] : {std::pair{12, 7}, std::pair{-5, 0}}) {
        root->SetDMDPalette(asked);
        for (int i = 0; i < 12; ++i)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(p->m_Colors[i][k], DotMatrixColors[preset][i][k]) << asked;
    }
}

TEST_F(RootTest, TheWalkDrawsUpToTheFirstStopThenTheDelayedOnes) {
    RecordingChannel* top = channel(40);
    top->m_DelayedPaint = true;
    top->mark = 2;
    RecordingChannel* middle = channel(25);
    channel(10);
    root->Process();
    EXPECT_EQ(log, "P40 P25 P10 D25 D40 ");
    EXPECT_EQ(root->GetShownInterface(), top);
    EXPECT_EQ(dot(0, 0), 2);  // 40 over 25
    (void)middle;
}

TEST_F(RootTest, NothingListedLeavesABlankBufferAndTheShownInterface) {
    RecordingChannel* c = channel(10);
    root->Process();
    ASSERT_EQ(root->GetShownInterface(), c);
    c->Off();
    device->presentBuffer()[77] = 2;
    root->Process();
    for (int i = 0; i < DotMatrixDevice::kDots; ++i) ASSERT_EQ(device->presentBuffer()[i], 0) << i;
    EXPECT_EQ(root->GetShownInterface(), c);
}

TEST_F(RootTest, ACoveredChannelIsClearedOnlyWhenItAsksForIt) {
    for (bool clearIt : {false, true}) {
        root->Reset();
        log.clear();
        RecordingChannel* low = channel(10);
        low->clearIfNotVisible = clearIt;
        root->Process();
        ASSERT_EQ(root->GetShownInterface(), low);
        RecordingChannel* high = channel(50);
        log.clear();
        root->Process();
        EXPECT_EQ(root->GetShownInterface(), high);
        EXPECT_EQ(log.find("C10") != std::string::npos, clearIt);
        EXPECT_EQ(low->GetRun(), !clearIt);
        // Once the cover runs empty, the kept channel shows again.
        high->Off();
        root->Process();
        EXPECT_EQ(root->GetShownInterface(), clearIt ? high : low);
    }
}

TEST_F(RootTest, AChannelLeavingInItsOwnStepDoesNotMakeTheRootSkipTheNext) {
    RecordingChannel* first = channel(30);
    first->offInProcess = true;
    channel(20);
    channel(10);
    root->Process();
    EXPECT_EQ(log.substr(0, 12), "P30 P20 P10 ");
    EXPECT_EQ(order(), "20 10 ");
}

TEST_F(RootTest, TheClearerClearsFromTheTopWhatMayBeCleared) {
    auto* clearer = static_cast<DotMatrixClearer*>(engine.AddObject("DotMatrixClearer", "clr", "clr", true));
    struct Case {
        bool firstAllows, firstStops, ignore;
        const char* cleared;
    };
    const Case cases[] = {
        {true, true, false, "C30 "},       // cleared, and it stops the walk
        {true, false, false, "C30 C20 "},  // cleared, the walk goes on
        {false, false, false, ""},         // may not be cleared: the walk ends
        {false, false, true, "C20 "},      // passed over
        {false, true, true, ""},           // passed over, but it stops the walk
    };
    for (const Case& c : cases) {
        root->Reset();
        log.clear();
        RecordingChannel* first = channel(30);
        first->m_UserClearAllowed = c.firstAllows;
        first->m_StopProcess = c.firstStops;
        RecordingChannel* second = channel(20);
        second->m_UserClearAllowed = true;
        clearer->m_IgnoreUnclearable = c.ignore;
        clearer->Onclear();
        EXPECT_EQ(log, c.cleared) << c.firstAllows << c.firstStops << c.ignore;
    }
    // Both arms up clear once; another arm-2 up without its down clears again.
    clearer->m_IgnoreUnclearable = false;
    int clears = 0;
    for (void (DotMatrixClearer::*slot)(const s64&) :
         {&DotMatrixClearer::SlotHandlerarm_1_up, &DotMatrixClearer::SlotHandlerarm_2_up,
          &DotMatrixClearer::SlotHandlerarm_2_up, &DotMatrixClearer::SlotHandlerarm_1_down,
          &DotMatrixClearer::SlotHandlerarm_2_up}) {
        root->Reset();
        log.clear();
        channel(10)->m_UserClearAllowed = true;
        (clearer->*slot)(0);
        clears += log.find("C10") != std::string::npos;
    }
    EXPECT_EQ(clears, 2);

    // A clear that lists another channel in front (an end signal firing an
    // event elsewhere) neither makes the walk clear the newcomer nor skip the
    // channel behind.
    root->Reset();
    log.clear();
    RecordingChannel* top = channel(30);
    RecordingChannel* behind = channel(20);
    RecordingChannel* newcomer = channel(40, false);
    for (RecordingChannel* c : {top, behind, newcomer}) {
        c->m_UserClearAllowed = true;
        c->m_StopProcess = false;
    }
    top->onClear = [&] { newcomer->On(); };
    clearer->Onclear();
    EXPECT_EQ(log, "C30 C20 ");
    EXPECT_TRUE(newcomer->GetRun());
    clearer->Reset();
    EXPECT_FALSE(clearer->m_State1 || clearer->m_State2);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
