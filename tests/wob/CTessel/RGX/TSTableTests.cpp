// The table root: finding and loading the description, the multiplayer
// modes, platform names and ids, the registries, the start-up order, the
// logic step and the game controls, on the table rig.
#include "CTessel/Common/TSCommonObjects2/DelayedCalls.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DebugKeys.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/PhysicsDescriptors.h"
#include "dotmatrix_device/DotMatrixPalette.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/RGXCamera/CameraManager.h"
#include "CTessel/RGX/OperatorMenu/Setting.h"
#include "CTessel/RGX/CallJournal.h"
#include "CTessel/RGX/TSTable.h"
#include "LogCapture.h"
#include "logic/SignalProbe.h"
#include "physics/Scene.h"
#include "rig/TableRig.h"
#include "shell/Controller.h"
#include "shell/Globals.h"
#include "shell/UserProfile.h"
#include "tslc/Tslc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace { namespace QE_TEST_FILE_SCOPE {

using Journal = std::vector<std::string>;

// Copies by data pointer and length, so the result does not depend on a terminating zero and an
// embedded one would be kept.
std::string str(const Qe::String& s) { return std::string(s.data(), size_t(s.length())); }

// A logic object of processing queue N that notes each run of its queue.
template <int N>
class QueueProbe : public TSProcessableTarget<N> {
public:
    // The type name for each queue number, indexed by N, so N has to stay within 0 to 8. A
    // description creates a probe by this name: QueueProbeFive() gives an object of queue 5.
    static const char* const kNames[9];
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<QueueProbe>(TSTarget::GetDescStatic(), kNames[N]);
    }
    static void Describe(TSTargetDesc& desc) {
        // Static locals of a class template's member exist once per instantiation, so each queue
        // number describes its processing through its own pair and no two probe types share one.
        static TSBoolPVP original, enabled;
        TSProcessableTarget<N>::DescribeProcessing(desc, original, enabled);
    }
    // Registers first and enables second, and the enabling depends on the property the description
    // sets. A probe declared without processEnabled = True is therefore registered but not enabled
    // here.
    void Initialize() override {
        this->RegisterProcessable();
        if (this->m_ProcessEnabled) this->EnableProcess();
    }
    // Each run leaves "queue N" in the journal, the prefix the queue-order test filters by. Queue
    // 3 also triggers the object called "later"; in a description without one, or with one of
    // another type, the cast gives null and nothing more happens.
    void Process(float) override {
        CallJournal::Record("queue " + std::to_string(N));
        // The delayed call queued here is emitted after the dot matrix.
        if (N == 3)
            if (auto* call = dynamic_cast<DelayedCallBase*>(this->GetEngine()->FindObjectByShortID(TSStr("later"))))
                call->HandleCall(nullptr);
    }
};
// Position in this list is the queue number, so a name moved to another place would put its probe
// in another queue.
template <int N>
const char* const QueueProbe<N>::kNames[9] = {"QueueProbeZero", "QueueProbeOne",  "QueueProbeTwo",
                                              "QueueProbeThree", "QueueProbeFour", "QueueProbeFive",
                                              "QueueProbeSix",   "QueueProbeSeven", "QueueProbeEight"};

// Runs during static initialization, before a test can build a rig, because a description naming
// an unregistered type is refused.
const bool queueProbesRegistered = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    // The chain stops at the first Add that returns false, and the probe types behind it would
    // then stay unregistered.
    return types.Add(&QueueProbe<0>::GetDescStatic) && types.Add(&QueueProbe<2>::GetDescStatic) &&
           types.Add(&QueueProbe<3>::GetDescStatic) && types.Add(&QueueProbe<4>::GetDescStatic) &&
           types.Add(&QueueProbe<5>::GetDescStatic) && types.Add(&QueueProbe<6>::GetDescStatic) &&
           types.Add(&QueueProbe<7>::GetDescStatic) && types.Add(&QueueProbe<1>::GetDescStatic) &&
           types.Add(&QueueProbe<8>::GetDescStatic);
}();

// A display channel that notes, as the stand-in root did, when the root
// links it and when the root's step reaches it (once a test switches it on).
class ChannelProbe : public DMInterfaceBase {
public:
    // Builds on the base channel's description, so an object declared as ChannelProbe() in a
    // description is also a DMInterfaceBase and can be fetched from the rig as one.
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<ChannelProbe>(*DMInterfaceBase::GetDescStatic(), "ChannelProbe");
    }
    static void Describe(TSTargetDesc&) {}
    // Replaces the base's linking, which is not called from here, so the root has to be stored by
    // this override itself. The channel's name goes into the journal entry: a channel declared as
    // "dmi" leaves "DotMatrix::LinkInterface dmi".
    void DMInit(DotMatrix* root) override {
        CallJournal::Record("DotMatrix::LinkInterface " + std::string(GetName().GetData(), GetName().GetLength()));
        m_Root = root;
    }
    void ProcessDMI() override { CallJournal::Record("DotMatrix::Process"); }
};

const bool channelProbeRegistered = TSTypeInitializer::Get().Add(&ChannelProbe::GetDescStatic);

// A substring search over each captured line: one match anywhere is enough, and neither the number
// of matches nor their order counts.
bool logged(const QeTest::LogCapture& log, const std::string& part) {
    return std::any_of(log.lines.begin(), log.lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// ---- loading ----------------------------------------------------------------------------

TEST(TSTableLoading, TheVariantFolderWinsAndAnEmptyOneIsSkipped) {
    // The extra object "two" marks this description. Finding it in a loaded table tells which of
    // several files was read.
    const std::string twoObjects = TableRig::Minimal() + "two = Score()\n";
    {
        TableRig::Options options;
        options.logicVariant = 2;
        options.folder = "game/TS/2";
        // The plain folder gets a description that is valid but lacks "two". Falling back to it
        // would still load the table, so the lookup of "two" is what tells the folders apart.
        options.extraFiles = {{"game/TS/skeleton_00.py", TableRig::Minimal()}};
        TableRig rig(twoObjects, options);
        ASSERT_TRUE(rig.Table().IsLoaded());
        EXPECT_NE(rig.Table().FindObjectByShortID(TSStr("two")), nullptr);
        EXPECT_EQ(str(rig.Table().GetTSDir()), rig.Folder() + "game/TS/2");
    }
    {
        // An empty variant folder is passed over.
        TableRig::Options options;
        options.logicVariant = 2;
        // A path ending in a slash with no content stands for a bare folder. The description
        // itself goes to the rig's default place, game/TS, where the search has to end up.
        options.extraFiles = {{"game/TS/2/", ""}};
        TableRig rig(twoObjects, options);
        EXPECT_EQ(str(rig.Table().GetTSDir()), rig.Folder() + "game/TS");
        EXPECT_TRUE(rig.Table().IsLoaded());
    }
    {
        // Variant -1 takes the table's version; version 0 looks only in TS.
        TableRig::Options options;
        // With -1 the variant comes from the version: version 3 makes m_LogicVariant 3, and the
        // only description lies in game/TS/3.
        options.logicVariant = -1;
        options.version = 3;
        options.folder = "game/TS/3";
        TableRig rig(twoObjects, options);
        EXPECT_EQ(rig.Table().m_LogicVariant, 3);
        EXPECT_TRUE(rig.Table().IsLoaded());
        options.version = 0;
        options.folder = "game/TS";
        // This text could not be parsed, so if version 0 led the search into game/TS/0 the table
        // would not load. IsLoaded below therefore shows that the folder was not used.
        options.extraFiles = {{"game/TS/0/skeleton_00.py", "broken"}};
        TableRig plain(twoObjects, options);
        EXPECT_EQ(plain.Table().m_LogicVariant, 0);
        EXPECT_TRUE(plain.Table().IsLoaded());
    }
}

TEST(TSTableLoading, TheCompiledDescriptionWinsOverTheText) {
    const std::string text = TableRig::Minimal() + "compiled = Score()\n";
    // A throwaway folder serves only the compiler. Its output is read into memory and then written
    // again by the rig under game/TS, next to the text form.
    const std::string folder = TableRig::MakeFolder({{"skeleton_00.py", text}});
    std::string messages;
    ASSERT_EQ(Tslc::CompileFile(folder + "skeleton_00.py", folder + "compiled.bts", false, messages), 0) << messages;
    // Opened in binary mode so the compiled bytes reach the rig unchanged, with no line-end
    // translation on any platform.
    std::ifstream in(folder + "compiled.bts", std::ios::binary);
    const std::string binary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TableRig::RemoveFolder(folder);

    TableRig::Options options;
    options.extraFiles = {{"game/TS/skeleton.bts", binary}};
    // The text form beside it would declare nothing more: "compiled" comes
    // from the binary.
    TableRig rig(TableRig::Minimal(), options);
    ASSERT_TRUE(rig.Table().IsLoaded());
    EXPECT_NE(rig.Table().FindObjectByShortID(TSStr("compiled")), nullptr);
    // The file name confirms the choice a second time: with skeleton_00.py and skeleton.bts side
    // by side, the table reports the .bts form as its source.
    EXPECT_EQ(str(rig.Table().GetTSFileName()), rig.Folder() + "game/TS/skeleton.bts");
    // Every table has its dot matrix and saves at version 18.
    EXPECT_NE(rig.Table().m_DotMatrix, nullptr);
    EXPECT_EQ(rig.Table().GetSaveVersion(), 18u);
}

// Covers a missing file, a text the parser refuses, and texts that parse but lack a required
// object. All end the same way: an unloaded table and a report naming both the reason and the
// folder.
TEST(TSTableLoading, AnUnusableDescriptionLeavesTheTableUnloadedWithAReport) {
    struct Case {
        const char* what;
        std::string description;
        bool write;
        const char* report;
    };
    // The last two descriptions differ in one object: the first leaves out the ScoreBoard, the
    // second the TablePyhicsDescriptor. Each report can thus be tied to the one object that is
    // absent.
    const Case cases[] = {
        {"no description", "", false, "no logic description"},
        {"refused by the parser", TableRig::Minimal() + "x = NoSuchType()\n", true, "is refused"},
        {"no score board", "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
                           "om = OperatorMenu()\nsh = SettingsHandler()\nphys = TablePyhicsDescriptor()\n",
         true, "declares no \"ScoreBoard\""},
        {"no physics descriptor", "sb = StickBarrier()\nbm = BallManager()\ncm = CameraManager()\nnm = NudgeManager()\n"
                                  "om = OperatorMenu()\nsh = SettingsHandler()\nboard = ScoreBoard()\n",
         true, "declares no \"TablePyhicsDescriptor\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QeTest::LogCapture log;
        TableRig::Options options;
        // With false no description file is written, so the first case fails at the search and not
        // at an empty text.
        options.writeDescription = c.write;
        TableRig rig(c.description, options);
        EXPECT_FALSE(rig.Table().IsLoaded());
        EXPECT_TRUE(logged(log, c.report));
        EXPECT_TRUE(logged(log, rig.Folder()));
        // Nothing of the table runs.
        rig.Start();
        // Start and Frame are called on the unloaded table on purpose: both have to return without
        // reaching a manager, which would leave an entry in the journal.
        rig.Frame(0.1f);
        EXPECT_TRUE(CallJournal::Calls().empty());
    }
}

TEST(TSTableLoading, ModesPlatformsAndIds) {
    struct Mode {
        int mode, kind, forced;
    };
    // The mode splits into a kind and a forced player count. -1 gives kind -1 and forces nobody, 0
    // and 1 give their own number as the kind with one player, and 3 gives kind 0 with three
    // players.
    for (const Mode m : {Mode{-1, -1, 0}, Mode{0, 0, 1}, Mode{1, 1, 1}, Mode{3, 0, 3}}) {
        TableRig::Options options;
        options.mode = m.mode;
        TableRig rig(TableRig::Minimal(), options);
        EXPECT_EQ(rig.Table().m_MultiplayKind, m.kind) << m.mode;
        EXPECT_EQ(rig.Table().m_ForcedPlayerCount, m.forced) << m.mode;
    }
    // applePlatform is global, so its value is kept here and put back further down. The checks in
    // between are EXPECTs, which do not leave the test; an ASSERT that failed there would skip the
    // restore and change the platform for later tests.
    const int phone = applePlatform;
    struct Platform {
        int phone, appVersion;
        const char* name;
    };
    // The two halves of the name vary independently: the phone flag picks iphone or ipad, and the
    // app version picks the ending, _kp at 39 and _vp from 40 on. The pairs 39 and 40 pin the
    // boundary.
    for (const Platform p : {Platform{0, 39, "ipad_kp"}, Platform{0, 40, "ipad_vp"}, Platform{1, 40, "iphone_vp"},
                             Platform{1, 39, "iphone_kp"}}) {
        applePlatform = p.phone;
        TableRig::Options options;
        options.appVersion = p.appVersion;
        TableRig rig(TableRig::Minimal(), options);
        const TSStr name = rig.Table().GetPlatformName();
        EXPECT_EQ(std::string(name.GetData(), name.GetLength()), p.name);
        // The numeric platform follows the phone flag alone: 6 for a phone and 7 otherwise,
        // whatever the app version.
        EXPECT_EQ(rig.Table().GetPlatform(), p.phone ? 6 : 7);
    }
    applePlatform = 1;
    TableRig::Options options;
    options.appVersion = 50;
    // The description's own ID is the first part of the table's ID. "T1" on a phone at app version
    // 50 gives T1 plus the platform name in capitals, T1_IPHONE_VP.
    TableRig rig("ID = \"T1\"\n" + TableRig::Minimal(), options);
    // Asks the table anew at each call, so the second check sees the suffix that god mode adds
    // after construction.
    auto id = [&] {
        const TSStr text = rig.Table().GetID();
        return std::string(text.GetData(), text.GetLength());
    };
    EXPECT_EQ(id(), "T1_IPHONE_VP");
    rig.Table().m_GodMode = true;
    EXPECT_EQ(id(), "T1_IPHONE_VP_GOD");
    // User flags are matched with their case: the same word in small letters is not found.
    EXPECT_TRUE(rig.Table().CheckUserFlag(TSStr("GodMode")));
    EXPECT_FALSE(rig.Table().CheckUserFlag(TSStr("godmode")));
    applePlatform = phone;

    // Compares two tables built one after the other and not fixed numbers, because the tables made
    // earlier in the same process have already used up ids.
    TableRig next(TableRig::Minimal());
    TableRig after(TableRig::Minimal());
    EXPECT_EQ(after.Table().GetInstanceID(), next.Table().GetInstanceID() + 1);
}

// Runs a complete description from the data folder. IsLoaded is checked again after Start because
// the start itself can still unload a table, for instance when its balls do not work out.
TEST(TSTableLoading, TheRootFixtureStartsAndRuns) {
    const std::string text = TableRig::DataFile("logic/table_root.py");
    ASSERT_FALSE(text.empty());
    TableRig::Options options;
    options.sampleModels = true;
    TableRig rig(text, options);
    ASSERT_TRUE(rig.Table().IsLoaded());
    rig.Start();
    ASSERT_TRUE(rig.Table().IsLoaded()) << "its balls have their physics balls";
    for (int i = 0; i < 3; ++i) rig.Frame(1.0f / 60);
    EXPECT_EQ(rig.Table().m_FrameCounter, 3);
    // The table's own list and the physics must agree on two balls, and the dot-matrix position is
    // set once over the whole start and three frames.
    ASSERT_EQ(rig.Table().m_Balls.count, 2);
    EXPECT_EQ(rig.Play().physics().ballCount(), 2);
    EXPECT_EQ(rig.Play().Calls("setDMPosition"), Journal{"setDMPosition(2)"});
}

// ---- registries ---------------------------------------------------------------------------

TEST(TSTableRegistries, BallsTakeTheLowestFreeIndexAndTheirLimit) {
    // Their indices as the table hands them out; the gap and the index past
    // the limit then stop the table's start.
    TableRig rig(TableRig::Minimal() + "a = Ball()\nb = Ball()\nc = Ball()\nfar = Ball()\nfar.index = 5\n"
                                       "wild = Ball()\nwild.index = 32\n");
    // Captures from here on, so the report about index 32 has to come from the start and not from
    // the rig's construction.
    QeTest::LogCapture log;
    rig.Start();
    TSTable& t = rig.Table();
    // The count is the highest index used plus one, not the number of balls: "far" sits at 5, so
    // the list has 6 places. a, b and c fill 0 to 2, while 3 and 4 stay null. "wild" is reported
    // and gets no place, so code walking this list has to expect null entries.
    ASSERT_EQ(t.m_Balls.count, 6);
    EXPECT_EQ(t.m_Balls[0], rig.Find("a"));
    EXPECT_EQ(t.m_Balls[1], rig.Find("b"));
    EXPECT_EQ(t.m_Balls[2], rig.Find("c"));
    EXPECT_EQ(t.m_Balls[3], nullptr);
    EXPECT_EQ(t.m_Balls[5], rig.Find("far"));
    EXPECT_TRUE(logged(log, "\"wild\" has index 32"));
    EXPECT_FALSE(t.IsLoaded());

    // One ball at index 5 with nothing below it: the list still grows to 6, and the five places in
    // front have to be null rather than uninitialized.
    TableRig empty(TableRig::Minimal() + "five = Ball()\nfive.index = 5\n");
    empty.Start();
    ASSERT_EQ(empty.Table().m_Balls.count, 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(empty.Table().m_Balls[i], nullptr);
}

TEST(TSTableRegistries, ChannelsSoundQueueEventsAndDebugKeys) {
    TableRig rig(TableRig::Minimal() + "low = DMInterfaceBase()\nhigh = DMInterfaceBase()\n");
    TSTable& t = rig.Table();
    auto* low = rig.Get<DMInterfaceBase>("low");
    auto* high = rig.Get<DMInterfaceBase>("high");
    // Priorities are set before registering because registration places a channel by its priority,
    // the highest first. "low" is registered first here and still ends up behind "high".
    low->SetPriority(10);
    high->SetPriority(20);
    t.RegisterDMI(low);
    t.RegisterDMI(high);
    EXPECT_EQ(t.m_DMIs[0], high);
    // A priority changed after registering takes effect in the list through SortDMIs: with 30
    // against 20, "low" moves to the front.
    low->SetPriority(30);
    t.SortDMIs();
    EXPECT_EQ(t.m_DMIs[0], low);
    t.UnRegisterDMI(low);
    // Removing a channel that is no longer listed must do nothing. The count of 1 shows that
    // "high" was not taken in its place.
    t.UnRegisterDMI(low);
    ASSERT_EQ(t.m_DMIs.GetCount(), 1);

    // An empty queue hands out an entry of zeros instead of failing, so a caller can recognise
    // "nothing waiting" by the null sound.
    const DPSEntry none = t.GetNextDPS();
    EXPECT_EQ(none.sound, nullptr);
    EXPECT_EQ(none.time, 0.0f);
    EXPECT_EQ(none.value, 0);
    EXPECT_EQ(t.GetDPSStackSize(), 0);
    // Entries come out in the order they were pushed, first in first out, although the size is
    // asked for with GetDPSStackSize.
    t.PushDPS({nullptr, 1.0f, 1});
    t.PushDPS({nullptr, 2.0f, 2});
    EXPECT_EQ(t.GetNextDPS().value, 1);
    EXPECT_EQ(t.GetNextDPS().value, 2);

    EXPECT_EQ(t.GetEvent(Qe::PureString("missing")), nullptr);

    // The soft-reset key was bound at construction; a reported key presses
    // its object, one outside the list presses nothing.
    struct Key : DebugKeysBase {
        int presses = 0;
        void Press() override { ++presses; }
    } key;
    t.CreateDebugKey(&key, TSStr("X"));
    // An empty key name must not reach the play table: the list below holds the soft-reset key and
    // "X" and no third registration.
    t.CreateDebugKey(&key, TSStr());
    EXPECT_EQ(rig.Play().Calls("registerDebugKey"), (Journal{"registerDebugKey(LRBYUD)", "registerDebugKey(X)"}));
    rig.Start();
    // Reported keys are indices in registration order. The soft-reset key took 0 at construction,
    // so "X" is 1; index 7 lies past the list and must be ignored, which leaves one press after
    // both frames.
    rig.Play().m_PressedDebugKey = 1;
    rig.Frame(0.01f);
    rig.Play().m_PressedDebugKey = 7;
    rig.Frame(0.01f);
    EXPECT_EQ(key.presses, 1);
}

TEST(TSTableRegistries, TheDumpListsQueuesThenRunningGameModesThenTheOthersLastFirst) {
    TableRig rig(TableRig::Minimal() + "first = ResourceOwner()\nsecond = ResourceOwner()\nthird = ResourceOwner()\n"
                                       "first.priority = 1\nsecond.priority = 2\nthird.priority = 3\n");
    rig.Start();
    // Brings the three objects into three different states: "second" runs, "third" is activated
    // and then paused, and "first" is never activated.
    rig.Get<TSResourceOwner>("second")->Activate();
    rig.Get<TSResourceOwner>("third")->Activate();
    rig.Get<TSResourceOwner>("third")->Pause(false);
    QeTest::LogCapture log(Qe::INFO);
    rig.Table().Dump();
    std::vector<std::string> modes;
    // firstMode starts past the last line so that min() can pull it down to the first game-mode
    // line; lastQueue keeps moving to the latest queue line. All queue lines precede all mode
    // lines exactly when lastQueue is the smaller.
    size_t lastQueue = 0, firstMode = log.lines.size();
    for (size_t i = 0; i < log.lines.size(); ++i) {
        const std::string& line = log.lines[i];
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        if (line.rfind("queue ", 0) == 0) lastQueue = i;
        if (line.rfind("game mode ", 0) != 0) continue;
        firstMode = std::min(firstMode, i);
        // Cuts out the text between the first two quotation marks. With the opening mark at 10 and
        // the closing one at 17, six characters from 11 on are taken, as in "second".
        const size_t open = line.find('"');
        modes.push_back(line.substr(open + 1, line.find('"', open + 1) - open - 1));
    }
    EXPECT_LT(lastQueue, firstMode) << "the processing queues come first";
    // Keeps the three objects declared here, so game modes that the minimal description brings
    // along cannot disturb the comparison.
    std::vector<std::string> ours;
    for (const std::string& m : modes)
        if (m == "first" || m == "second" || m == "third") ours.push_back(m);
    EXPECT_EQ(ours, (std::vector<std::string>{"second", "third", "first"}))
        << "the running one, then the paused and the inactive from the last";
}

// ---- start-up and frames -------------------------------------------------------------------

TEST(TSTableStartUp, InitializeRunsInItsOrder) {
    // Two rigs are used: this one declares a HowToPlayInterface, which the start has to find,
    // while the second has none and must end with a null m_HowToPlay. The second also swaps the
    // channel for the probe, so its linking shows in the journal.
    TableRig rig(TableRig::Minimal() + "v5 = Vacuum()\nv5.priority = 5\nv1 = Vacuum()\nv1.priority = 1\n"
                                       "dmi = DMInterfaceBase()\nhow = HowToPlayInterface()\n");
    // The table finds its guide's interface at start.
    ASSERT_TRUE(rig.Table().IsLoaded());
    rig.Start();
    EXPECT_EQ(rig.Table().m_HowToPlay, rig.Find("how"));

    TableRig ok(TableRig::Minimal() + "v5 = Vacuum()\nv5.priority = 5\nv1 = Vacuum()\nv1.priority = 1\n"
                                      "dmi = ChannelProbe()\n");
    ASSERT_TRUE(ok.Table().IsLoaded());
    // Drops what construction recorded, so the exact comparison below covers the start alone.
    CallJournal::Clear();
    ok.Start();
    TSTable& t = ok.Table();
    EXPECT_EQ(t.m_HowToPlay, nullptr);
    EXPECT_NE(t.m_ScoreBoard, nullptr);
    EXPECT_EQ(t.m_PhysicsDescriptor, ok.Find("phys"));
    // The channel is linked before the controller is initialized and reset, and the ball manager's
    // initial reset comes last. The whole list is compared, so an additional journalled call fails
    // the test as well.
    const Journal expected = {"DotMatrix::LinkInterface dmi",
                              "TSController::Initialize",
                              "TSController::Reset",
                              "BallManager::InitialReset"};
    EXPECT_EQ(CallJournal::Calls(), expected);
    // The physics parameters before the passes, the reset after them.
    const Journal& calls = ok.Play().calls;
    // Gives the position of a call's first occurrence. A call that was never made yields the
    // list's size, behind every real position, so a missing left-hand call fails its comparison.
    const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    EXPECT_LT(at("setFixedCameraMode(camera, true)"), at("setTimeSlice(0.0012)"));
    EXPECT_LT(at("initialize(false)"), at("setFixedCameraMode(camera, true)"));
    EXPECT_LT(at("setIterations(3, 3, 3)"), at("preReset(true)"));
    EXPECT_LT(at("preReset(true)"), at("reset(false)"));
    // This description sets no gravity of its own in the test, and the start has to leave the
    // physics' gravity alone.
    EXPECT_EQ(ok.Play().Calls("setGravity"), Journal{});
}

TEST(TSTableFrames, TheLogicStepRunsInItsOrder) {
    TableRig rig(TableRig::Minimal() + "chan = ChannelProbe()\nmain = GUIMenu()\nconnect(om.Childs, main.parent)\n");
    rig.Start();
    rig.Get<DMInterfaceBase>("chan")->On();  // the table's reset emptied the channel list
    // Cleared after the channel is switched on, so the journal starts with the frame's own calls.
    CallJournal::Clear();
    rig.Frame(0.5f);
    // The two Start calls lead because this is the first frame after the start. The dot matrix is
    // processed after the camera and before the ball manager.
    const Journal first = {"BallManager::Start", "CameraManager::Start",
                           "TSController::Process",
                           "CameraManager::Process",
                           "CameraManager::ProcessBallMoving",
                           "DotMatrix::Process",
                           "BallManager::Process"};
    EXPECT_EQ(CallJournal::Calls(), first);
    EXPECT_FLOAT_EQ(rig.Table().GetLogicTime(), 0.5f);
    EXPECT_EQ(rig.Table().m_FrameCounter, 1);

    // With the operator menu up its Process replaces queue 5 and the dot
    // matrix rests.
    rig.Table().StartOpMenu();
    ASSERT_TRUE(rig.Table().IsOperatorMenuActive());
    // The journal is cleared again so the search for DotMatrix::Process covers only the frame run
    // with the menu open; the first frame's entry would otherwise be found.
    CallJournal::Clear();
    rig.Frame(0.5f);
    const Journal& menu = CallJournal::Calls();
    // At 60 ticks a second the thirtieth falls on 0.5 s itself. It would need the time to be past
    // that point, so 29 are counted.
    EXPECT_EQ(rig.Table().m_OperatorMenu->m_Ticks, 29);  // 0.5 s of ticks, strictly past each 1/60 s
    EXPECT_EQ(std::find(menu.begin(), menu.end(), "DotMatrix::Process"), menu.end());
}

// Every queue number from 0 to 8 gets an enabled probe, yet seven run: 1 and 8 must not appear in
// the table's step. The delayed call triggered during queue 3 must arrive after the dot matrix,
// not at once.
TEST(TSTableFrames, TheQueuesRunInTheTablesOrderAndOnlyThose) {
    std::string description = TableRig::Minimal() + "later = DelayedCallVOID()\n";
    // Declared from 8 down to 0, an order that differs from the expected 5, 7, 6, 4, 0, 2, 3, so
    // declaration order cannot produce the right result by accident.
    for (const char* type : {"QueueProbeEight", "QueueProbeSeven", "QueueProbeSix", "QueueProbeFive", "QueueProbeFour",
                             "QueueProbeThree", "QueueProbeTwo", "QueueProbeOne", "QueueProbeZero"}) {
        // The object's name is the type name with a "p" in front, such as pQueueProbeSix, which
        // keeps the nine names distinct.
        const std::string sid = std::string("p") + type;
        description += sid + " = " + type + "()\n" + sid + ".processEnabled = True\n";
    }
    description += "note = SignalProbe()\nconnect(later.delayedCall, note.void)\nchan = ChannelProbe()\n";
    TableRig rig(description);
    ASSERT_TRUE(rig.Table().IsLoaded());
    rig.Start();
    rig.Get<DMInterfaceBase>("chan")->On();
    // Writes the signal's delivery into the same journal as the queues and the dot matrix, so
    // their order can be compared in one list.
    rig.Get<SignalProbe>("note")->onDelivery = [](const ProbeEntry&) { CallJournal::Record("delayed call"); };
    rig.Frame(0.1f);
    Journal step;
    for (const std::string& call : CallJournal::Calls())
        if (call.rfind("queue", 0) == 0 || call == "DotMatrix::Process" || call == "delayed call")
            step.push_back(call);
    EXPECT_EQ(step, (Journal{"queue 5", "queue 7", "queue 6", "queue 4", "queue 0", "queue 2", "queue 3",
                             "DotMatrix::Process", "delayed call"}));
    // This journal belongs to the class and outlives the rig, so it is emptied to keep this test's
    // deliveries out of the next one.
    SignalProbe::Journal().clear();
}

TEST(TSTableStartUp, TheTableRegistersItsTextKeys) {
    TableRig rig(TableRig::Minimal());
    rig.Start();
    // The keys are compared in registration order with repeats kept: "adjustment value" is
    // registered twice and has to appear twice.
    EXPECT_EQ(rig.Host().registered,
              (Journal{"day", "Million", "Million_s", "fps", "snd", "wire", "LAST RESET", "pLayer", "ALL-TIME",
                       "Preforming factory", "adjustment value", "Saving new", "adjustment value", "(FAC.SETTING)"}));
}

TEST(TSTableFrames, FramesWithoutPhysicsKeepTheTimeAndWriteTheSettingsOnce) {
    TableRig::Options options;
    // The context id chooses the profile node that receives the settings; the lookup at the end
    // uses the same 100.
    options.contextId = 100;
    TableRig rig(TableRig::Minimal(), options);
    rig.Start();
    rig.Frame(0.25f, true);
    rig.Frame(0.25f, true);
    const f32 time = rig.Table().GetLogicTime();
    // The profile is shared by the whole process, so the count is taken as a starting value and
    // only the growth is checked. The first frame without physics adds one request and the next
    // adds none, so a long pause does not write on every frame.
    const int writes = userProfile.writeRequestCount();
    rig.Frame(0.25f, false);
    EXPECT_EQ(userProfile.writeRequestCount(), writes + 1);
    rig.Frame(0.25f, false);
    EXPECT_EQ(userProfile.writeRequestCount(), writes + 1);
    EXPECT_EQ(rig.Table().GetLogicTime(), time);
    // The settings went to the table's alternative node at version 18.
    sTableNodeAlt* node = userProfile.tableNodeAlt(100);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->settingsWritten);
    ASSERT_TRUE(node->settings);
}

// Slow motion drops the speed at once and marks the game, but speed returns gradually after the
// button is released. With more than one player forced it has neither effect.
TEST(TSTableFrames, SlowMotionInASingleGameOnly) {
    {
        TableRig rig(TableRig::Minimal());
        rig.Start();
        controller.m_SlowMotion = true;
        rig.Frame(0.1f);
        EXPECT_EQ(rig.Table().GetLegalState(), 1);
        EXPECT_FLOAT_EQ(rig.Table().m_SpeedFactor, 0.1f);
        EXPECT_EQ(rig.Play().Calls("invalidateGame"), Journal{"invalidateGame(1)"});
        controller.m_SlowMotion = false;
        rig.Frame(0.1f);
        // After release the factor grows by 0.02 with each of these 0.1 s frames: 0.1, 0.12, 0.14.
        // The frame without physics further down leaves it at 0.14.
        EXPECT_FLOAT_EQ(rig.Table().m_SpeedFactor, 0.12f);
        rig.Frame(0.1f);
        EXPECT_FLOAT_EQ(rig.Table().m_SpeedFactor, 0.14f);
        rig.Frame(0.1f, false);
        EXPECT_FLOAT_EQ(rig.Table().m_SpeedFactor, 0.14f);
        // From 0.14 the remaining 0.86 takes 43 such steps, so 60 frames are more than enough. The
        // exact comparison with 1.0 shows that the factor stops there and does not grow past it.
        for (int i = 0; i < 60; ++i) rig.Frame(0.1f);
        EXPECT_EQ(rig.Table().m_SpeedFactor, 1.0f);
    }
    TableRig::Options hotseat;
    // Mode 2 forces two players. The same switch leaves the speed at 1 and the legal state at 0.
    hotseat.mode = 2;
    TableRig rig(TableRig::Minimal(), hotseat);
    rig.Start();
    controller.m_SlowMotion = true;
    rig.Frame(0.1f);
    EXPECT_EQ(rig.Table().GetLegalState(), 0);
    EXPECT_EQ(rig.Table().m_SpeedFactor, 1.0f);
}

TEST(TSTableGameControl, NudgeAndLegalState) {
    TableRig rig(TableRig::Minimal());
    rig.Start();
    TSTable& t = rig.Table();
    CallJournal::Clear();
    rig.Play().calls.clear();
    // Both parts are tiny but not zero: a nudge this small must neither shake the controller nor
    // reach the physics.
    t.Nudge(5e-7f, 5e-7f);
    EXPECT_TRUE(CallJournal::Calls().empty());
    EXPECT_TRUE(rig.Play().calls.empty());
    t.Nudge(0.01f, 0.0f);
    EXPECT_EQ(CallJournal::Calls(), Journal{"TSController::SetLeftVibration(0.1, 1)"});
    EXPECT_EQ(rig.Play().calls, Journal{"nudge(0.01, 0)"});

    rig.Play().calls.clear();
    t.SetLegalState(2);
    // ModifyLegalState does not lower the state: 1 against a stored 2 changes nothing and sends no
    // invalidateGame. SetLegalState overwrites, so it can go back from 2 to 1 and reports that.
    t.ModifyLegalState(1);
    EXPECT_EQ(t.GetLegalState(), 2);
    t.SetLegalState(1);
    EXPECT_EQ(t.GetLegalState(), 1);
    EXPECT_EQ(rig.Play().calls, (Journal{"invalidateGame(2)", "invalidateGame(1)"}));
}

// A setting whose factory choice is 1; Set(0) changes the table's settings.
const char* const kChangedSetting = "adj = Setting()\nadj.value_0 = \"a\"\nadj.value_1 = \"b\"\nadj.NormalFactory = 1\n";

// The last argument of gameEnd carries the changed-settings mark. The table is told 0; in mode 0
// the changed setting turns it into 2, while in mode 1 it stays 0.
TEST(TSTableGameControl, OperatorSettingsAtGameEndAndTheMenu) {
    for (int mode : {0, 1}) {
        TableRig::Options options;
        options.mode = mode;
        TableRig rig(TableRig::Minimal() + kChangedSetting, options);
        rig.Start();
        // Choice 0 differs from the factory choice 1, which is what makes the operator settings
        // count as changed.
        rig.Get<Setting>("adj")->Set(0);
        rig.Play().calls.clear();
        rig.Table().GameEnd(100, 50, 2, 0);
        // Factory settings forced (multiplay): the changed settings do not count.
        EXPECT_EQ(rig.Play().Calls("gameEnd"), Journal{mode == 0 ? "gameEnd(100, 50, 2, 2)" : "gameEnd(100, 50, 2, 0)"});
    }
    TableRig rig(TableRig::Minimal() + "main = GUIMenu()\nconnect(om.Childs, main.parent)\n");
    rig.Start();
    CallJournal::Clear();
    rig.Play().calls.clear();
    rig.Table().OpenOperatorMenu();
    EXPECT_TRUE(rig.Table().m_BallManager->m_Run);
    const Journal& calls = rig.Play().calls;
    // Only the last three calls are compared, since opening the menu resets the table first and
    // that adds calls of its own in front.
    const Journal tail(calls.end() - 3, calls.end());
    EXPECT_EQ(tail, (Journal{"setOperatorMenuMode(1, 0)", "setMenuSize(3)", "setMenuPosition(-1)"}));
    EXPECT_TRUE(rig.Table().IsOperatorMenuActive());
    EXPECT_EQ(rig.Table().m_OperatorMenu->m_FocusedElement, rig.Find("main"));
    // While the menu is up the table does not count as active, although the ball manager was found
    // running above.
    EXPECT_FALSE(rig.Table().IsActive());
}

// A restart and the operator menu reset the table: the game in progress is
// given up (no result), so nothing asks about it or waits for its end.
TEST(TSTableGameControl, ARestartOrTheOperatorMenuGivesUpTheGameInProgress) {
    TableRig rig(TableRig::Minimal() + "main = GUIMenu()\nconnect(om.Childs, main.parent)\n");
    rig.Start();
    // Both ways run on the same rig, so the second pass also shows that a new game can begin after
    // the restart.
    for (bool opMenu : {false, true}) {
        rig.Table().GameBegin();
        ASSERT_TRUE(rig.Play().m_GameInProgress);
        // Cleared after GameBegin, so an empty gameEnd list means that giving up the game reported
        // no result.
        rig.Play().calls.clear();
        if (opMenu)
            rig.Table().OpenOperatorMenu();
        else
            rig.Table().Restart();
        EXPECT_FALSE(rig.Play().m_GameInProgress) << (opMenu ? "operator menu" : "restart");
        EXPECT_TRUE(rig.Play().Calls("gameEnd").empty());
        EXPECT_FALSE(rig.Play().m_GameOver);
    }
}

// Two separate matters share one rig: the display colours per player, and the debug key bound
// first at construction.
TEST(TSTableGameControl, HotSeatColoursAndTheSoftResetKey) {
    TableRig rig(TableRig::Minimal() + "launch = LauncherBase()\n");
    rig.Start();
    TSTable& t = rig.Table();
    // The dot-matrix root fills the device's palette with the player's preset.
    t.m_DotMatrix->SetDMD(&t.GetPlayTable()->dotMatrixDevice());
    const DotMatrixPalette* palette = t.m_DotMatrix->GetPalette();
    // Reads the colours through the pointer at each call, so it sees a preset written into the
    // same palette later.
    const auto holds = [&](int preset) {
        return std::memcmp(palette->m_Colors, DotMatrixColors[preset], sizeof palette->m_Colors) == 0;
    };
    // Players do not map to presets in sequence: 0 to 3 take 7, 6, 2 and 0.
    for (const auto& [player, preset] : std::vector<std::pair<int, int>>{{0, 7}, {1, 6}, {2, 2}, {3, 0}}) {
        t.SetMultiDotmatrixColor(player);
        EXPECT_TRUE(holds(preset)) << player;
    }
    // Puts the palette at a known preset first. The call with player 4 then has to leave preset 7
    // in place, not select another one or read past the player table.
    t.SetMultiDotmatrixColor(0);
    t.SetMultiDotmatrixColor(4);
    EXPECT_TRUE(holds(7));  // no fifth player: unchanged

    // "LRBYUD" asks for a ball only when none is on the playfield.
    auto* launcher = rig.Get<LauncherBase>("launch");
    // One ball counted on the playfield for this step, then none.
    t.m_BallManager->m_CachedBallsLeft = 1;
    // Index 0 is the soft-reset key, the first one registered. It is set once for both frames, so
    // the ball count is the condition that changes between them.
    rig.Play().m_PressedDebugKey = 0;
    rig.Frame(0.01f);
    EXPECT_EQ(launcher->m_LaunchRequests, 0);
    rig.Frame(0.01f);
    EXPECT_EQ(launcher->m_LaunchRequests, 1);
    // The key asks for one launch and must not switch the launcher to launching by itself.
    EXPECT_FALSE(launcher->m_AutoLaunch);
}

} }  // namespace QE_TEST_FILE_SCOPE
