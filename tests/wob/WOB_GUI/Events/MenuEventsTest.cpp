// The menu events: who hears a trigger and in which order, the table-name
// data of the enter-screen and operator-menu events (selected table, none,
// a name too long for analytics), and the properties listeners read.
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "Catalogue/OnlineServices.h"
#include "Catalogue/TableInfoHolder.h"
#include "Process/Online/PushNotificationManager.h"
#include "shell/ShellHooks.h"
#include "Events/EventEmitterRTIClass.h"
#include "GUI/GUI.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/MenusInstall.h"
#include "shell/Globals.h"
#include "table/GameFlowObject_Table.h"
#include "tablelist/TableInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Builds the string from pointer and length, so no terminating zero is needed; null data is
// replaced by an empty literal, which relies on the length being 0 then.
std::string Str(Qe::PureString s)
{
    return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.length()));
}

// The length counts 16-bit units, so a character outside the basic plane counts as two, as it does
// in std::u16string.
std::u16string Str(Qe::PureUcs2 s)
{
    return std::u16string(reinterpret_cast<const char16_t*>(s.data()), static_cast<size_t>(s.length()));
}

Qe::Ucs2 Text(const std::u16string& s)
{
    Qe::Ucs2 text;
    text.set(reinterpret_cast<const u16*>(s.data()), static_cast<int>(s.size()));
    return text;
}

// Records the events of one record it hears, by name.
struct Listener {
    // Several listeners can share one log, which is how a test sees the order between them; the
    // log must outlive them all.
    Listener(std::vector<std::string>* log, const char* tag) : log(log), tag(tag) {}
    void OnEvent(cObjectPtr event)
    {
        // The tag comes first, so an entry reads "second:cPinballOnEnterScreenWithTableNameEvent"
        // and tells both who heard and what was heard.
        log->push_back(tag + ":" + Str(event.GetClass()->GetClassName()));
        // The event lives only while its handlers run.
        if (auto* turned = event.Get<cScreenOrientationChangedEvent>()) orientation = turned->GetOrientation();
        // Overwritten by each event, so it speaks for the last one heard only.
        screenNameProperty = event.GetProperty("ScreenName") != nullptr;
    }
    std::vector<std::string>* log;
    std::string tag;
    // Stays -1 until an orientation event arrives; the orientations used below are 0 and 1, so -1
    // can't pass for either.
    int orientation = -1;
    bool screenNameProperty = false;
};

class MenuEventsTest : public testing::Test {
protected:
    // The catalogue, the selected table and the running-table pointer are globals, so each is put
    // back here or the next test would start with this one's data.
    void TearDown() override
    {
        gTableInfoHolder.Reset();
        gActiveTableID = m_SavedTable;
        // The operator-menu test stores the address of a local table; it must not stay behind for
        // later tests.
        GameFlowObject_Table::m_Instance.store(nullptr);
    }
    // An installed catalogue entry.
    void AddTable(int contextId, const std::u16string& name, int platformId)
    {
        TableInfo info;
        info.contextId = contextId;
        info.name = Text(name);
        // The two ids play different parts: gActiveTableID is matched against contextId, while the
        // events report platformTableId as the table's UID.
        info.platformTableId = platformId;
        gTableInfoHolder.AddDataSource(info);
    }

    MenuRig::Rig rig;
    // Read when the fixture is constructed, before the test body can change the selection.
    int m_SavedTable = gActiveTableID;
};

TEST_F(MenuEventsTest, HandlersRunInRegistrationOrderAndOnlyOnTheirOwnRecord)
{
    std::vector<std::string> log;
    Listener first(&log, "first"), second(&log, "second"), base(&log, "base");
    cClassRTIBase* record = cEventEmitter::FindRecord("cPinballOnEnterScreenWithTableNameEvent");
    ASSERT_EQ(record, &cPinballOnEnterScreenWithTableNameEvent::s_ClassRTI) << "found by class name";
    cEventEmitter::EventType* event = cEventEmitter::EventOf(record);
    ASSERT_NE(event, nullptr);
    // "second" is registered before "first" on purpose: the expected log then follows registration
    // and can't be mistaken for the order of declaration.
    event->Register<Listener, &Listener::OnEvent>(&second);
    event->Register<Listener, &Listener::OnEvent>(&first);
    cEventEmitter::EventOf(&cPinballOnEnterScreenEvent::s_ClassRTI)
        ->Register<Listener, &Listener::OnEvent>(&base);

    cPinballOnEnterScreenWithTableNameEvent("TableScreen").Trigger();
    // Compares the whole log, so it also proves that "base", registered on the other record, heard
    // nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"second:cPinballOnEnterScreenWithTableNameEvent",
                                             "first:cPinballOnEnterScreenWithTableNameEvent"}));
    cPinballOnEnterScreenEvent("CollectionScreen").Trigger();
    EXPECT_EQ(log.back(), "base:cPinballOnEnterScreenEvent");
    EXPECT_TRUE(base.screenNameProperty);
    // The records are static and outlive the test, while the listeners are locals; each must be
    // taken off before it goes out of scope.
    event->UnregisterEventHandler(&second);
    event->UnregisterEventHandler(&first);
    cEventEmitter::EventOf(&cPinballOnEnterScreenEvent::s_ClassRTI)
        ->UnregisterEventHandler(&base);
    // Emptied first, so that any entry found afterwards can only come from the last trigger.
    log.clear();
    cPinballOnEnterScreenWithTableNameEvent("TableScreen").Trigger();  // nobody listens: nothing happens
    EXPECT_TRUE(log.empty());
}

TEST_F(MenuEventsTest, EnterScreenWithTableNameReadsTheSelectedTable)
{
    AddTable(7, u"Sample Table", 1007);
    struct Case {
        const char* what;
        int selected;
        std::u16string name;
        std::string utf8;
        // The expected UID is the platform id: selecting 7 gives 1007. Without a selection, or
        // with an id the catalogue lacks, it is -1 and both names are empty.
        int uid;
    } cases[] = {
        {"selected", 7, u"Sample Table", "Sample Table", 1007},
        {"none selected", -1, u"", "", -1},
        {"not in the catalogue", 99, u"", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the event is constructed, since the event takes its table data from the
        // current selection.
        gActiveTableID = c.selected;
        cPinballOnEnterScreenWithTableNameEvent event("TableScreen");
        EXPECT_EQ(Str(event.GetScreenName()), "TableScreen");
        EXPECT_EQ(Str(event.GetActiveTableName()), c.name);
        EXPECT_EQ(Str(event.GetActiveTableNameUTF8()), c.utf8);
        EXPECT_EQ(event.GetActiveTableUID(), c.uid);
    }
}

TEST_F(MenuEventsTest, LongNamesAreCutOnACharacterBoundaryWithin128Bytes)
{
    // 200 bytes of UTF-8: "a" then 66 three-byte characters and "b": a cut
    // at exactly 128 bytes would fall inside a character.
    std::u16string name = u"a";
    for (int i = 0; i < 66; ++i) name += u'\u20AC';
    name += u"b";
    struct Case {
        const char* what;
        std::u16string name;
        // The expected size is the longest run of whole characters within 128 bytes. "a" plus 42
        // three-byte characters makes 127, and a 43rd would end at 130. After 126 "x" the
        // four-byte pair would also end at 130, so it is dropped whole. The short name takes 2 + 1
        // + 2 = 5 bytes and is not cut.
        size_t bytes;
    } cases[] = {
        {"three-byte characters", name, 1 + 42 * 3},
        {"exactly 128 bytes", std::u16string(128, u'x'), 128},
        {"a surrogate pair at the edge", std::u16string(126, u'x') + u"\U0001F600", 126},
        {"short", u"\u00e9t\u00e9", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses context id 3, so the previous entry has to go before the next is
        // added.
        gTableInfoHolder.Reset();
        AddTable(3, c.name, 5);
        gActiveTableID = 3;
        cPinballOnEnterScreenWithTableNameEvent event("LoadingScreen");
        const std::string utf8 = Str(event.GetActiveTableNameUTF8());
        EXPECT_EQ(utf8.size(), c.bytes);
        // Whole characters only: the cut text decodes to a prefix of the name.
        Qe::Ucs2 decoded;
        ASSERT_TRUE(decoded.set(utf8.data(), static_cast<int>(utf8.size())));
        // The decoded length is in 16-bit units, matching the name's: the first case compares 43
        // of its 68 units.
        EXPECT_EQ(c.name.compare(0, static_cast<size_t>(decoded.length()), Str(Qe::PureUcs2(decoded))), 0);
        EXPECT_EQ(Str(event.GetActiveTableName()), c.name) << "the 16-bit name stays whole";
    }
}

TEST_F(MenuEventsTest, OperatorMenuEventNamesTheRunningTable)
{
    // Built while no table is stored as the running one: empty names and UID -1.
    cPinballStartOPMenuEvent none;
    EXPECT_EQ(Str(none.GetActiveTableName()), u"");
    EXPECT_EQ(Str(none.GetActiveTableNameUTF8()), "");
    EXPECT_EQ(none.GetTableUID(), -1);

    GameFlowObject_Table table;
    TableInfo info;
    info.contextId = 12;
    info.name = Text(u"Running");
    table.setMetaInfo(info, 0, "table.qem", "score.qem");
    // From here the event finds its table through this pointer; gActiveTableID is not set in this
    // test.
    GameFlowObject_Table::m_Instance.store(&table);
    {
        cPinballStartOPMenuEvent event;
        EXPECT_EQ(Str(event.GetActiveTableName()), u"Running");
        EXPECT_EQ(Str(event.GetActiveTableNameUTF8()), "Running");
        EXPECT_EQ(event.GetTableUID(), 12) << "not in the catalogue: the flow object's own id";
    }
    // The same id 12 now has a catalogue entry, and its platform id 4012 takes the place of the
    // flow object's own 12.
    AddTable(12, u"Running", 4012);
    EXPECT_EQ(cPinballStartOPMenuEvent().GetTableUID(), 4012);
}

TEST_F(MenuEventsTest, PropertiesAreReadOnlyDataOfTheirRecords)
{
    struct Case {
        cClassRTIBase* record;
        const char* property;
    } cases[] = {
        {&cPinballOnEnterScreenEvent::s_ClassRTI, "ScreenName"},
        {&cPinballOnEnterScreenWithTableNameEvent::s_ClassRTI, "ScreenName"},
        {&cPinballOnEnterScreenWithTableNameEvent::s_ClassRTI, "ActiveTableName"},
        {&cPinballOnEnterScreenWithTableNameEvent::s_ClassRTI, "ActiveTableNameUTF8"},
        {&cPinballOnEnterScreenWithParamEvent::s_ClassRTI, "Param"},
        {&cPinballPopupScreenActivatedEvent::s_ClassRTI, "ScreenName"},
        {&cPinballStartOPMenuEvent::s_ClassRTI, "ActiveTableName"},
        {&cPinballStartOPMenuEvent::s_ClassRTI, "ActiveTableNameUTF8"},
    };
    // Checks only that each record knows the property by name; the values are read through the
    // getters in the tests.
    for (const Case& c : cases)
        EXPECT_NE(c.record->GetProperty(c.property), nullptr) << Str(c.record->GetClassName()) << " " << c.property;
    // These names must be findable as strings, without reference to the class itself.
    for (const char* name : {"cOpenDashboardMenuEvent", "cWOBMainMenuRootScreenOpened", "cWOBMainMenuRootScreenClosed",
                             "cScreenOrientationChangedEvent", "cPinballPopupScreenActivatedEvent"})
        EXPECT_NE(cEventEmitter::FindRecord(name), nullptr) << name;

    cPinballOnEnterScreenWithParamEvent book("BookScreen", "RULES");
    EXPECT_EQ(Str(book.GetParam()), "RULES");
    EXPECT_EQ(Str(book.GetScreenName()), "BookScreen");
}

TEST_F(MenuEventsTest, TheRootRaisesTheOrientationEventOnceTurned)
{
    std::vector<std::string> log;
    Listener listener(&log, "turn");
    cEventEmitter::EventType* event = cEventEmitter::EventOf(&cScreenOrientationChangedEvent::s_ClassRTI);
    event->Register<Listener, &Listener::OnEvent>(&listener);
    installMenus();
    // Picks the orientation the GUI is not in, so the request is a real turn whatever state
    // earlier tests left.
    const int turned = GUI::gGUI.GetOrientation() == 1 ? 0 : 1;
    rig.SetOrientation(turned);
    GUI::gGUI.Process(0.1f);  // no layer to wait for: turned at once
    event->UnregisterEventHandler(&listener);
    removeMenus();
    // Exactly one entry: a missing event and a repeated one both fail here, before the orientation
    // is read.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(listener.orientation, turned);
    // Taking the menus down must leave no handler on the GUI root's orientation hook.
    EXPECT_TRUE(GUI::gGUI.onOrientationChanged.isEmpty());
}

} // namespace

// The online services tie the push-notification manager to the root
// screen's events at game start: notifications may show only while it is
// open.
TEST(RootScreenEvents, OpeningAndClosingTheRootScreenSwitchesPushNotifications)
{
    installOnlineServices();
    // The manager is expected only after this hook has run, and it starts disabled.
    shellHooks.onGameInit();
    ASSERT_TRUE(cKPPushNotificationManager::Exists());
    EXPECT_FALSE(cKPPushNotificationManager::Get()->m_Enabled);
    cWOBMainMenuRootScreenOpened().Trigger();
    EXPECT_TRUE(cKPPushNotificationManager::Get()->m_Enabled);
    cWOBMainMenuRootScreenClosed().Trigger();
    EXPECT_FALSE(cKPPushNotificationManager::Get()->m_Enabled);
    removeOnlineServices();
    releaseOnlineServices();
    EXPECT_FALSE(cKPPushNotificationManager::Exists());
    // The manager is gone by now, so this passes simply by returning: a handler left registered
    // would be called for a destroyed object.
    cWOBMainMenuRootScreenOpened().Trigger();  // nobody listens any more
}

} }  // namespace QE_TEST_FILE_SCOPE
