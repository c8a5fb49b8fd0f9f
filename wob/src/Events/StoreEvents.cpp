/*
 * Registers the store-page and advertising events with the event system and fills in the
 * store-page base. Its constructor stamps the context id, the time and the active table's name,
 * and the two table events inherit their properties by naming the base as parent. The context id
 * only affects GetTableUID, not either name.
 */
#include "Events/StoreEvents.h"

#include "Events/EventContext.h"
#include "Events/EventProperties.h"

namespace {

void storeEventBaseProperties(tChildRTIClass& rti)
{
    rti.AddProperty(EventUcs2ReadOnly("TableName", &cPinballPlayStoreEventsEventBase::GetTableName));
    rti.AddProperty(EventReadOnly("TableNameUTF8", &cPinballPlayStoreEventsEventBase::GetTableNameUTF8));
}

void storeEventChild(tChildRTIClass& rti) { rti.AddParent<cPinballPlayStoreEventsEventBase>(); }

} // namespace

QE_EVENT_RECORD(cPinballPlayStoreEventsEventBase, &storeEventBaseProperties);
QE_EVENT_RECORD(cPinballViewTableFeaturesEvent, &storeEventChild);
QE_EVENT_RECORD(cPinballWatchTrailerEvent, &storeEventChild);
QE_EVENT_RECORD(cBannerClickedEvent, [](tChildRTIClass& rti) {
    rti.AddProperty(EventReadOnly("URL", &cBannerClickedEvent::GetURL));
});
QE_EVENT_RECORD(cVideoAdFinishedEvent, nullptr);
QE_EVENT_RECORD(cOfferDisplayedEvent, nullptr);
QE_EVENT_RECORD(cAdSkippedEvent, nullptr);

cPinballPlayStoreEventsEventBase::cPinballPlayStoreEventsEventBase(int contextId)
    : m_ContextId(contextId), m_TimeStamp(EventContext::TimeStamp())
{
    // The name is the active table's, whatever table the event is about.
    m_NameUTF8.Set(EventContext::ActiveTableName());
}

// Read on each call, so after a new table is selected it can differ from the UTF-8 name stamped at
// construction.
Qe::PureUcs2 cPinballPlayStoreEventsEventBase::GetTableName() const { return EventContext::ActiveTableName(); }

int cPinballPlayStoreEventsEventBase::GetTableUID() const { return EventContext::PlatformTableId(m_ContextId); }
