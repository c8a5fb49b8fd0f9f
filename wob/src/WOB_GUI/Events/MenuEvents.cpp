/*
 * Registers the menu events' class records with their readable properties, and works out the table
 * data that some events carry. The enter-screen event with a table name goes by the menus'
 * selection in gActiveTableID, the operator-menu event by the running table's flow object. In
 * both, the constructor fills m_NameUTF8 once, while GetActiveTableName and the uid getters look
 * the table up again on each call. A change of table during an event's life therefore shows in
 * those getters but not in m_NameUTF8.
 */
#include "WOB_GUI/Events/MenuEvents.h"

#include "Catalogue/TableInfoHolder.h"
#include "Events/EventProperties.h"
#include "shell/Globals.h"
#include "shell/StringTable.h"
#include "table/GameFlowObject_Table.h"

namespace {

Qe::PureUcs2 emptyText()
{
    return StringTable::sInstance.getEmptyText();
}

} // namespace

QE_EVENT_RECORD(cOpenDashboardMenuEvent, nullptr);
QE_EVENT_RECORD(cPinballOnEnterScreenEvent, [](tChildRTIClass& rti) {
    rti.AddProperty(EventReadOnly("ScreenName", &cPinballOnEnterScreenEvent::GetScreenName));
});
QE_EVENT_RECORD(cPinballOnEnterScreenWithTableNameEvent, [](tChildRTIClass& rti) {
    // ScreenName is not added again here: this links the record to the parent's, which has it.
    rti.AddParent<cPinballOnEnterScreenEvent>();
    rti.AddProperty(EventUcs2ReadOnly(
        "ActiveTableName", &cPinballOnEnterScreenWithTableNameEvent::GetActiveTableName));
    rti.AddProperty(EventReadOnly("ActiveTableNameUTF8", &cPinballOnEnterScreenWithTableNameEvent::GetActiveTableNameUTF8));
});
QE_EVENT_RECORD(cPinballOnEnterScreenWithParamEvent, [](tChildRTIClass& rti) {
    rti.AddParent<cPinballOnEnterScreenEvent>();
    rti.AddProperty(EventReadOnly("Param", &cPinballOnEnterScreenWithParamEvent::GetParam));
});
QE_EVENT_RECORD(cPinballPopupScreenActivatedEvent, [](tChildRTIClass& rti) {
    rti.AddProperty(EventReadOnly("ScreenName", &cPinballPopupScreenActivatedEvent::GetScreenName));
});
QE_EVENT_RECORD(cWOBMainMenuRootScreenOpened, [](tChildRTIClass& rti) {
    rti.AddProperty(EventReadOnly("Arg", &cWOBMainMenuRootScreenOpened::GetArg));
});
QE_EVENT_RECORD(cWOBMainMenuRootScreenClosed, [](tChildRTIClass& rti) {
    rti.AddProperty(EventReadOnly("Arg", &cWOBMainMenuRootScreenClosed::GetArg));
});
QE_EVENT_RECORD(cScreenOrientationChangedEvent, [](tChildRTIClass& rti) {
    rti.AddProperty(EventReadOnly("Orientation", &cScreenOrientationChangedEvent::GetOrientation));
});
QE_EVENT_RECORD(cPinballStartOPMenuEvent, [](tChildRTIClass& rti) {
    rti.AddProperty(EventUcs2ReadOnly("ActiveTableName", &cPinballStartOPMenuEvent::GetActiveTableName));
    rti.AddProperty(EventReadOnly("ActiveTableNameUTF8", &cPinballStartOPMenuEvent::GetActiveTableNameUTF8));
});

namespace {

// A negative id means that no table is selected and skips the search. An id can also lack a
// catalogue entry, so callers must test the result before use.
Qe::SharedPointer<cTableInfoBase> selectedEntry()
{
    if (gActiveTableID < 0) return Qe::SharedPointer<cTableInfoBase>();
    return gTableInfoHolder.FindTableInfoPtrByContextID(gActiveTableID);
}

} // namespace

cPinballOnEnterScreenWithTableNameEvent::cPinballOnEnterScreenWithTableNameEvent(Qe::PureString screenName)
    : cPinballOnEnterScreenEvent(screenName)
{
    if (Qe::SharedPointer<cTableInfoBase> entry = selectedEntry()) m_NameUTF8.Set(entry->GetName());
}

Qe::PureUcs2 cPinballOnEnterScreenWithTableNameEvent::GetActiveTableName() const
{
    if (Qe::SharedPointer<cTableInfoBase> entry = selectedEntry()) return entry->GetName();
    return emptyText();
}

int cPinballOnEnterScreenWithTableNameEvent::GetActiveTableUID() const
{
    // Looked up afresh, so -1 stands both for no selection and for an id the catalogue does not
    // know.
    Qe::SharedPointer<cTableInfoBase> entry = selectedEntry();
    return entry ? entry->GetPLTID() : -1;
}

cPinballStartOPMenuEvent::cPinballStartOPMenuEvent()
{
    if (const GameFlowObject_Table* table = GameFlowObject_Table::instance()) m_NameUTF8.Set(table->tableInfo().name);
}

Qe::PureUcs2 cPinballStartOPMenuEvent::GetActiveTableName() const
{
    if (const GameFlowObject_Table* table = GameFlowObject_Table::instance()) return table->tableInfo().name;
    return emptyText();
}

int cPinballStartOPMenuEvent::GetTableUID() const
{
    const GameFlowObject_Table* table = GameFlowObject_Table::instance();
    if (!table) return -1;
    // The flow object's id serves as the context id to search for. With id 12 and an entry whose
    // platform id is 40 the result is 40; without an entry it is 12, so a caller can get either
    // kind of id.
    if (Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(table->GetPlayTableID()))
        return entry->GetPLTID();
    return table->GetPlayTableID();
}
