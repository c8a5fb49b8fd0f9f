/*
 * Drives game modes through activation, pause, continuation and deactivation and checks which
 * hooks and signals follow, and in what order. What happens is appended as text to one static
 * event list: the interface's hooks write lines such as "I:setOn" through Note, and the log
 * object's slots write the bare name of a signal. The fixture wires one mode, two elements, one
 * interface and the log together, and Start runs the engine's three initialisation phases. The
 * fixture's tests then act on the mode and compare what Take() drains from the list. Other tests
 * build their own engine to check the owner lookup, the priority checksum and the usage report.
 */
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSResource.h"
#include "qe/Checksum.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The list is built on the first call and outlives the single test, so what one test leaves behind
// would be seen by the next. SetUp therefore empties it before it builds anything.
std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}
void Note(const TSTarget* who, const std::string& what) {
    Events().push_back(std::string(who->GetName().GetData(), who->GetName().GetLength()) + ":" + what);
}

// An element game modes drive.
class TestElement : public TSResourceTarget {
public:
    // The flag and the description are static because both are handed on by reference and the
    // description must stay valid after this function has returned.
    static TSTargetDesc* GetDescStatic() {
        static bool done = false;
        static TSTargetDesc desc;
        auto describe = [](TSTargetDesc& d) {
            DeclareResource<TestElement>(d);
        };
        return TSDescribeClass<TestElement>(desc, done, *TSResourceTarget::GetDescStatic(), "TestElement", describe);
    }
};

struct ElementPVP : TSObjectPVP<TSTarget*> {
    ElementPVP() : TSObjectPVP<TSTarget*>("ResourceTarget") {}
};

// An interface naming two resources and a second owner property, that
// records every hook and its owner's state inside Pause.
class TestModeInterface : public TSResourceInterface {
public:
    static TSTargetDesc* GetDescStatic() {
        static bool done = false;
        static TSTargetDesc desc;
        auto describe = [](TSTargetDesc& d) {
            // AddProperty is given the addresses of these providers, so they must outlive the
            // lambda; as plain locals they would be gone when a property is next read or written.
            static ElementPVP first;
            static ElementPVP second;
            static TSObjectPVPTSResourceOwnerBase owner2;
            d.AddProperty("Resource", TSBindSetter<&TestModeInterface::SetFirst>(),
                          TSBindGetter<&TestModeInterface::m_First>(), &first, 0);
            d.AddProperty("Resource2", TSBindSetter<&TestModeInterface::SetSecond>(),
                          TSBindGetter<&TestModeInterface::m_Second>(), &second, 0);
            // The last-owner test fills this property beside the inherited owner. After
            // PreInitialize, GetOwner() gives the value set here, not the one passed to SetOwner.
            d.AddProperty("Owner2", TSBindSetter<&TestModeInterface::SetOwner2>(),
                          TSBindGetter<&TestModeInterface::m_Owner2>(), &owner2, 0);
            d.AddSlot("setOn", TSBindSlot<&TestModeInterface::OnSetOn>(), "void");
            d.AddSlot("setOff", TSBindSlot<&TestModeInterface::OnSetOff>(), "void");
        };
        return TSDescribeClass<TestModeInterface>(desc, done, *TSResourceInterface::GetDescStatic(),
                                                  "TestModeInterface", describe);
    }
    void SetFirst(TSTarget* const& v) { m_First = v; }
    void SetSecond(TSTarget* const& v) { m_Second = v; }
    void SetOwner2(TSResourceOwnerBase* const& v) { m_Owner2 = v; }
    void OnSetOn(const s64&) { Note(this, "setOn"); }
    void OnSetOff(const s64&) { Note(this, "setOff"); }

    // The resource may be null, because an entry can name an interface without any element. The
    // note then reads "allocate none".
    void Allocate(TSResource* r) override { Note(this, "allocate " + name(r)); }
    void Deallocate(TSResource* r) override { Note(this, "deallocate " + name(r)); }
    // Needs an owner, since its state is read right here. The tests expect "stopped": the mode has
    // already left the running state when it tells its interfaces to pause.
    void Pause(bool release) override {
        Note(this, std::string("pause ") + (release ? "release" : "keep") + (GetOwner()->IsRunning() ? " running" : " stopped"));
    }
    void Continue() override { Note(this, "continue"); }

    TSTarget* m_First = nullptr;
    TSTarget* m_Second = nullptr;
    TSResourceOwnerBase* m_Owner2 = nullptr;

private:
    // Goes from the resource to the target it belongs to, as the name is kept by the target. A
    // null resource gives "none".
    static std::string name(TSResource* r) {
        return r ? std::string(r->GetTSTarget()->GetName().GetData(), r->GetTSTarget()->GetName().GetLength()) : "none";
    }
};

// Records the void signals of game modes it is connected to.
class TestModeLog : public TSTarget {
public:
    // The position in this table is the number bound to the slot, and the text is used to look up
    // the mode's signal in SetUp. Spelling and capitals must therefore match the mode's signals
    // exactly, "stoped" included, or SetUp stops at its assertion.
    static constexpr const char* kNames[] = {"started", "delayedStart", "beforePause", "Paused", "continued", "beforeStopped", "stoped"};
    static TSTargetDesc* GetDescStatic() {
        static bool done = false;
        static TSTargetDesc desc;
        auto describe = [](TSTargetDesc& d) {
            // One handler serves seven slots. The bound number i comes back as the first argument
            // of OnSignal and picks the name there, so slot 2 records "beforePause".
            for (u16 i = 0; i < 7; ++i) d.AddSlot(kNames[i], -1, kNames[i], TSBindSlot<&TestModeLog::OnSignal>(i), "void");
        };
        return TSDescribeClass<TestModeLog>(desc, done, TSTarget::GetDescStatic(), "TestModeLog", describe);
    }
    // Writes the name without an object in front, which keeps signals apart from the interface's
    // "I:" lines. The payload is not used.
    void OnSignal(u16 which, const s64&) { Events().push_back(kNames[which]); }
};

// Evaluated while the program's statics are set up, so the three types are known to the
// initialiser before a test asks an engine for them by name. The chain stops at the first refused
// registration and then leaves the flag false.
const bool registered = TSTypeInitializer::Get().Add(&TestElement::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestModeInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TestModeLog::GetDescStatic);

using Strings = std::vector<std::string>;

// Game mode M holds elements R1 and R2 through interface I (AutoOn, AutoOff);
// every signal of M reaches the log.
class GameModeTest : public ::testing::Test {
protected:
    // The owner and the resources are set before Start, because PreInitialize is the step that
    // turns these properties into entries of the mode. An entry added by hand between SetUp and
    // Start comes ahead of those.
    void SetUp() override {
        Events().clear();
        r1 = Add<TestElement>("TestElement", "R1");
        r2 = Add<TestElement>("TestElement", "R2");
        mode = Add<TSResourceOwner>("ResourceOwner", "M");
        iface = Add<TestModeInterface>("TestModeInterface", "I");
        log = Add<TestModeLog>("TestModeLog", "L");
        iface->SetOwner(mode);
        iface->SetFirst(r1);
        iface->SetSecond(r2);
        iface->SetAutoOn(true);
        iface->SetAutoOff(true);
        for (unsigned i = 0; i < 7; ++i) {
            // A misspelt name gives kNotFound. Asserting here ends SetUp at once, instead of
            // letting later tests miss an event for no visible reason.
            const unsigned signal = mode->FindSignal(TSStr(TestModeLog::kNames[i]));
            ASSERT_NE(signal, TSTarget::kNotFound);
            ASSERT_TRUE(engine.Connect(mode, signal, log, log->FindSlot(TSStr(TestModeLog::kNames[i]))));
        }
    }
    // The phases run in this order, and the list is emptied afterwards so that a test sees just
    // what its own calls cause.
    void Start() {
        engine.PreInitialize();
        engine.Initialize();
        engine.PostInitialize();
        Events().clear();
    }
    // The cast is unchecked, so T must be the class registered under the type string. The same
    // text serves as both name arguments.
    template <class T>
    T* Add(const char* type, const char* name) {
        return static_cast<T*>(engine.AddObject(TSStr(type), TSStr(name), TSStr(name), false));
    }
    // Calls a slot by name, the way a connected signal would, but with no sender. The payload
    // points at a real 64-bit zero because handlers such as OnSetOn take a reference to one. The
    // name must be that of an existing slot, as the lookup is not checked here.
    void Call(TSTarget* target, const char* slot) {
        const s64 zero = 0;
        TSConnector(target, int(target->FindSlot(TSStr(slot))))._Call(nullptr, &zero);
    }
    // Copies the list before clearing it, so each comparison covers what happened since the last
    // Take or Start.
    Strings Take() {
        Strings events = Events();
        Events().clear();
        return events;
    }

    // The pointers below are borrowed from this engine; the fixture deletes none of the objects
    // itself.
    TSEngine engine{64, 1};
    TestElement* r1 = nullptr;
    TestElement* r2 = nullptr;
    TSResourceOwner* mode = nullptr;
    TestModeInterface* iface = nullptr;
    TestModeLog* log = nullptr;
};

TEST_F(GameModeTest, InitialisationEntersInterfacesAndEntries) {
    Start();
    // Compares TSResource pointers on both sides, since a base part may lie at another address
    // than the element itself. The log is no resource, and the same lookup gives null for it.
    ASSERT_EQ(TSResource::From(r1), static_cast<TSResource*>(r1));
    EXPECT_EQ(TSResource::From(log), nullptr);
    ASSERT_EQ(r1->GetInterfaces().count, 1);
    EXPECT_EQ(r1->GetInterfaces()[0], static_cast<TSResourceInterfaceBase*>(iface));
    // The entries follow the order of the interface's two resource properties: R1 from "Resource",
    // then R2 from "Resource2".
    ASSERT_EQ(mode->GetEntries().count, 2);
    EXPECT_EQ(mode->GetEntries()[0].resource, static_cast<TSResource*>(r1));
    EXPECT_EQ(mode->GetEntries()[1].resource, static_cast<TSResource*>(r2));
    EXPECT_EQ(mode->GetEntries()[0].resourceInterface, static_cast<TSResourceInterfaceBase*>(iface));
    EXPECT_FALSE(iface->IsActive());
    EXPECT_FALSE(iface->m_ProcessEnabled);
}

TEST(GameModeOwner, TheLastOwnerPropertyWins) {
    TSEngine engine(16, 1);
    auto* first = static_cast<TSResourceOwner*>(engine.AddObject("ResourceOwner", "A", "A", false));
    auto* second = static_cast<TSResourceOwner*>(engine.AddObject("ResourceOwner", "B", "B", false));
    auto* element = engine.AddObject("TestElement", "R", "R", false);
    auto* iface = static_cast<TestModeInterface*>(engine.AddObject("TestModeInterface", "I", "I", false));
    auto* orphan = static_cast<TestModeInterface*>(engine.AddObject("TestModeInterface", "J", "J", false));
    iface->SetOwner(first);
    iface->SetOwner2(second);
    iface->SetFirst(element);
    orphan->SetFirst(element);
    // This first phase is enough: owners are resolved and entries made without Initialize or
    // PostInitialize.
    engine.PreInitialize();
    EXPECT_EQ(iface->GetOwner(), second);
    EXPECT_EQ(first->GetEntries().count, 0);
    EXPECT_EQ(second->GetEntries().count, 1);
    // Without an owner nothing is entered and nothing runs.
    EXPECT_EQ(orphan->GetOwner(), nullptr);
    EXPECT_EQ(TSResource::From(element)->GetInterfaces().count, 1);
    orphan->EnableProcess();
    EXPECT_FALSE(orphan->IsActive());
}

TEST_F(GameModeTest, ActivateAllocatesStartsAndSwitchesOn) {
    mode->AddEntry(nullptr, iface); // an entry only to be told, ahead of the interface's own
    Start();
    iface->EnableProcess();
    EXPECT_FALSE(iface->IsActive()) << "the owner is not running yet";

    Call(mode, "activate");
    // The entry without a resource was added before Start, so it is told first. Both elements are
    // allocated before "started" goes out, and setOn follows the signal.
    EXPECT_EQ(Take(), (Strings{"I:allocate none", "I:allocate R1", "I:allocate R2", "started", "I:setOn"}));
    EXPECT_TRUE(mode->IsRunning());
    EXPECT_TRUE(mode->WasUsed());
    ASSERT_EQ(r1->GetOwners().count, 1);
    EXPECT_EQ(r1->GetOwners()[0], static_cast<TSResourceOwnerBase*>(mode));
    // The same call left the interface inactive before the activation; now that the owner runs, it
    // takes effect.
    iface->EnableProcess();
    EXPECT_TRUE(iface->IsActive());

    // The second call must leave no trace: no resource is allocated twice and "started" is not
    // repeated.
    Call(mode, "activate"); // already activated
    EXPECT_TRUE(Take().empty());
}

TEST_F(GameModeTest, PauseContinueAndDeactivate) {
    Start();
    mode->Activate();
    iface->EnableProcess();
    Take();

    mode->Pause(true);
    // With true the resources are given back between the pause hook and "Paused", so listeners to
    // "beforePause" still find them allocated and listeners to "Paused" do not.
    EXPECT_EQ(Take(), (Strings{"beforePause", "I:pause release stopped", "I:deallocate R1", "I:deallocate R2", "Paused"}));
    EXPECT_FALSE(mode->IsRunning());
    EXPECT_FALSE(iface->IsActive());
    EXPECT_EQ(r1->GetOwners().count, 0);
    mode->Pause(true);
    EXPECT_TRUE(Take().empty());

    mode->Continue();
    // The elements were released, so they are allocated again before the continue hook. Neither
    // "started" nor setOn is repeated, as the activation itself never ended.
    EXPECT_EQ(Take(), (Strings{"I:allocate R1", "I:allocate R2", "I:continue", "continued"}));
    EXPECT_TRUE(mode->IsRunning());
    mode->Continue(); // not paused
    EXPECT_TRUE(Take().empty());

    Call(mode, "deactivate");
    // Mirrors the activation: the signal and setOff come while the elements are still held, then
    // they are released, and "stoped" closes the sequence.
    EXPECT_EQ(Take(), (Strings{"beforeStopped", "I:setOff", "I:deallocate R1", "I:deallocate R2", "stoped"}));
    EXPECT_FALSE(mode->IsActivated());
    Call(mode, "deactivate");
    EXPECT_TRUE(Take().empty());

    // A new activation starts again with "started".
    mode->Activate();
    EXPECT_EQ(Take(), (Strings{"I:allocate R1", "I:allocate R2", "started", "I:setOn"}));
}

// A mode that is not activated takes the paused mark and drops it again without any hook or
// signal. The later Activate then runs as if no pause had happened.
TEST_F(GameModeTest, PauseBeforeActivationOnlyMarks) {
    Start();
    mode->Pause(false);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(mode->IsPaused());
    mode->Continue();
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(mode->IsPaused());
    mode->Activate();
    mode->Pause(false); // keeps the resources
    // The pause with false brings no deallocate lines, in contrast to the pause that releases.
    EXPECT_EQ(Take(), (Strings{"I:allocate R1", "I:allocate R2", "started", "I:setOn", "beforePause", "I:pause keep stopped", "Paused"}));
}

TEST(GameModeEngine, PriorityCrcAndUsageReport) {
    TSEngine engine(16, 1);
    EXPECT_EQ(engine.GetResourceOwnerCRC(), 0u);
    EXPECT_EQ(engine.GetResourceOwnerUsageReport().length(), 0);
    auto* five = static_cast<TSResourceOwner*>(engine.AddObject("ResourceOwner", "A", "A", false));
    engine.AddObject("FakeResourceOwner", "F", "F", false); // not a game mode
    auto* seven = static_cast<TSResourceOwner*>(engine.AddObject("ResourceOwner", "B", "B", false));
    five->SetPriority(5);
    seven->SetPriority(7);
    // Each mode adds its priority as eight bytes, lowest byte first, in the order of creation: 5
    // for A, then 7 for B. F adds nothing, although it was created between them.
    const u8 bytes[16] = {5, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(engine.GetResourceOwnerCRC(), Qe::crc32(bytes, 16));

    const Qe::String unused = engine.GetResourceOwnerUsageReport();
    ASSERT_EQ(unused.length(), 1);
    // Two modes fit into one byte, and with neither used it is zero.
    EXPECT_EQ(u8(unused.data()[0]), 0);
    seven->Activate();
    seven->Ondeactivate();
    const Qe::String report = engine.GetResourceOwnerUsageReport();
    ASSERT_EQ(report.length(), 1);
    // B is the second mode, so its mark is bit 1, which is 0x02. The mark stays after the
    // deactivation: it tells that a mode was used, not that it is running.
    EXPECT_EQ(u8(report.data()[0]), 0x02);
    engine.DumpResourceOwners();
}

TEST(GameModeEngine, ManyModesFillMoreBytes) {
    TSEngine engine(64, 1);
    TSResourceOwner* last = nullptr;
    for (int i = 0; i < 10; ++i) last = static_cast<TSResourceOwner*>(engine.AddObject("ResourceOwner", "", "M", false));
    last->Activate();
    const Qe::String report = engine.GetResourceOwnerUsageReport();
    // Ten modes at eight to a byte need two bytes. The last has index 9, which is bit 1 of the
    // second byte, hence 0x02 there and zero in the first.
    ASSERT_EQ(report.length(), 2);
    EXPECT_EQ(u8(report.data()[0]), 0);
    EXPECT_EQ(u8(report.data()[1]), 0x02);
}

TEST_F(GameModeTest, ModeStateTravelsWithTheSavedLogic) {
    Start();
    mode->Activate();
    mode->Pause(false);
    u8 buffer[4096] = {};
    DataBufferIOHandler out(buffer, sizeof buffer);
    engine.Save(out, true);
    // Both states are undone after saving, so the checks below can pass only if Load brings them
    // back.
    mode->Continue();
    mode->Ondeactivate();
    // The reader is limited to the bytes really written, not to the whole 4096 byte buffer.
    DataBufferIOHandler in(buffer, out.GetPosition());
    ASSERT_TRUE(engine.Load(in, true, false));
    EXPECT_TRUE(mode->IsActivated());
    EXPECT_TRUE(mode->IsPaused());
    // The mode was paused with false and kept its elements, so the allocated state must come back
    // together with the pause.
    EXPECT_TRUE(mode->m_Allocated);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
