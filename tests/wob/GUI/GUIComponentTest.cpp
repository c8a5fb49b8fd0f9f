// Components in groups: activation with the group, busy components keeping
// a deactivating group processing, ids, and events to the listener.
#include "GUI/GUIComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Records the calls that component groups make on their members, so that tests can compare both
// which calls happen and their order. Test components append "id:call" to this journal, shared by
// the whole file, and keep their own state bits up to date as the group expects. A test sets up a
// group, drives it through activation, updates and deactivation, and compares the journal. The
// fixture empties it around each test.
std::vector<std::string> journal;

class TestComponent : public GUI::cGUIComponent {
public:
    TestComponent() = default;
    TestComponent(GUI::cGUIComponentGroup* group, int id) : cGUIComponent(group, id) {}
    // The override sets the active bit itself; the checks that a second activation does nothing
    // build on it.
    void Activate() override
    {
        m_State |= StateActive;
        Note("Activate");
    }
    // Counts down only while updates remain, so the busy bit is cleared once and the counter never
    // goes below 0. Starting from 2, the first update leaves 1 and the component busy, the second
    // reaches 0 and frees it.
    void Update(float) override
    {
        Note("Update");
        if (busyUpdates > 0 && --busyUpdates == 0) m_State &= ~StateBusy;
    }
    // No longer active, but still busy if updates remain, which is what keeps the group
    // processing.
    void Deactivate() override
    {
        m_State &= ~StateActive;
        if (busyUpdates > 0) m_State |= StateBusy;
        Note("Deactivate");
    }
    // Ends things at once: both bits go, whatever the counter says. The bit for activating with
    // the group is kept.
    void Deactivated() override
    {
        m_State &= ~(StateActive | StateBusy);
        Note("Deactivated");
    }
    void Note(const char* call) { journal.push_back(std::to_string(m_Id) + ":" + call); }

    int busyUpdates = 0;  // updates it stays busy after deactivating
};

struct Listener {
    std::vector<std::pair<int, int>> events;
    void OnComponentEvent(int event, int id) { events.emplace_back(event, id); }
};

class GUIComponentTest : public testing::Test {
protected:
    void SetUp() override { journal.clear(); }
    void TearDown() override { journal.clear(); }
};

TEST_F(GUIComponentTest, GroupActivatesThoseMadeToActivateWithIt)
{
    GUI::cGUIComponentGroup group;
    auto* late = new TestComponent();  // id -1, state 2
    EXPECT_EQ(late->GetState(), GUI::cGUIComponent::StateActivateWithGroup);
    EXPECT_EQ(late->GetId(), -1);
    auto* alone = new TestComponent(&group, 2);
    // Clears the bit for activating with the group, so the group's activation passes over this one
    // until it is addressed by id.
    alone->SetState(0);
    group.AddComponent(late);
    EXPECT_EQ(late->GetGroup(), &group);
    group.Activate();
    group.Activate();  // once
    EXPECT_EQ(journal, std::vector<std::string>{"-1:Activate"});
    EXPECT_TRUE(group.IsActive());
    EXPECT_FALSE(alone->IsActive());
    group.ActivateComponent(2);
    group.ActivateComponent(2);  // already active
    group.ActivateComponent(77);  // no such id
    EXPECT_EQ(journal, (std::vector<std::string>{"-1:Activate", "2:Activate"}));
}

TEST_F(GUIComponentTest, BusyComponentKeepsADeactivatingGroupProcessing)
{
    GUI::cGUIComponentGroup group;
    auto* busy = new TestComponent(&group, 1);
    busy->busyUpdates = 2;
    auto* quiet = new TestComponent(&group, 2);
    auto* never = new TestComponent(&group, 3);
    never->SetState(0);
    group.Activate();
    group.Deactivate();
    EXPECT_FALSE(group.IsActive());
    EXPECT_TRUE(group.IsProcessing());
    // Drops the activation and deactivation entries so that the next check sees updates alone.
    journal.clear();
    group.Update(0.1f);  // only the busy one is updated
    EXPECT_EQ(journal, std::vector<std::string>{"1:Update"});
    EXPECT_TRUE(group.IsProcessing());
    // The counter goes from 1 to 0, the busy bit is cleared, and with nobody busy the group stops
    // processing in the same update.
    group.Update(0.1f);  // it finishes here
    EXPECT_FALSE(group.IsProcessing());
    journal.clear();
    group.Update(0.1f);
    EXPECT_TRUE(journal.empty());
    // Components are called in the order they were added, including the one that was never active.
    group.Deactivated();  // every component, active or not
    EXPECT_EQ(journal, (std::vector<std::string>{"1:Deactivated", "2:Deactivated", "3:Deactivated"}));
    EXPECT_EQ(group.GetFlags(), 0);
    (void)quiet;
}

TEST_F(GUIComponentTest, EqualIdsAddressTheFirstAndEventsGoToTheListener)
{
    GUI::cGUIComponentGroup group;
    auto* first = new TestComponent(&group, 5);
    auto* second = new TestComponent(&group, 5);
    // FindComponent gives a position in the group and GetComponent the object; both stop at the
    // first match. The second is reachable by index only.
    EXPECT_EQ(group.FindComponent(5), 0);
    EXPECT_EQ(group.GetComponent(5), first);
    EXPECT_EQ(group.GetComponentByIndex(1), second);
    EXPECT_EQ(group.FindComponent(6), -1);
    EXPECT_EQ(group.GetComponent(6), nullptr);
    group.ActivateComponent(5);
    // With true, Deactivated follows Deactivate immediately and does not wait for updates.
    group.DeactivateComponent(5, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"5:Activate", "5:Deactivate", "5:Deactivated"}));
    EXPECT_FALSE(second->IsActive());

    second->GenerateEvent(3);  // no listener yet: nothing
    Listener listener;
    group.SetListener(GUI::cGUIComponentGroup::Listener::create<Listener, &Listener::OnComponentEvent>(&listener));
    second->GenerateEvent(3);
    // The pair is event, then id. The id is the sender's, so components that share one cannot be
    // told apart here.
    EXPECT_EQ(listener.events, (std::vector<std::pair<int, int>>{{3, 5}}));
    TestComponent outside;  // in no group
    outside.GenerateEvent(1);
    EXPECT_EQ(listener.events.size(), 1u);
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
