#pragma once
// What the player looks at on a table's page in the menus (its feature list,
// its trailer) and the advertising side of the game. The store-page events
// stamp the game-server time, a table's context id and the active table's
// display name (the table selected in the menus, whatever the given id).
#include "Events/EventEmitterRTIClass.h"
#include "Events/TableNameUTF8.h"

#include "qe/String.h"
#include "qe/Ucs2.h"

class cPinballPlayStoreEventsEventBase {
    QE_EVENT_CLASS(cPinballPlayStoreEventsEventBase)
public:
    cPinballPlayStoreEventsEventBase() : cPinballPlayStoreEventsEventBase(-1) {}
    explicit cPinballPlayStoreEventsEventBase(int contextId);
    virtual ~cPinballPlayStoreEventsEventBase() = default;
    // The active table's display name, read when asked.
    Qe::PureUcs2 GetTableName() const;
    Qe::PureString GetTableNameUTF8() const { return m_NameUTF8.Get(); }
    // The catalogue's platform table id of this event's context id.
    int GetTableUID() const;
    int GetContextID() const { return m_ContextId; }
    long long GetTimeStamp() const { return m_TimeStamp; }

protected:
    s32 m_ContextId = -1;
    cTableNameUTF8 m_NameUTF8;
    long long m_TimeStamp = 0;
};

class cPinballViewTableFeaturesEvent : public cPinballPlayStoreEventsEventBase {
    QE_EVENT_CLASS(cPinballViewTableFeaturesEvent)
public:
    cPinballViewTableFeaturesEvent() = default;
    explicit cPinballViewTableFeaturesEvent(int contextId) : cPinballPlayStoreEventsEventBase(contextId) {}
};

class cPinballWatchTrailerEvent : public cPinballPlayStoreEventsEventBase {
    QE_EVENT_CLASS(cPinballWatchTrailerEvent)
public:
    cPinballWatchTrailerEvent() = default;
    explicit cPinballWatchTrailerEvent(int contextId) : cPinballPlayStoreEventsEventBase(contextId) {}
};

// A cross-promotion entry was clicked (after its link was opened).
class cBannerClickedEvent {
    QE_EVENT_CLASS(cBannerClickedEvent)
public:
    cBannerClickedEvent() = default;
    explicit cBannerClickedEvent(const Qe::PureString& url) : m_URL(url) {}
    virtual ~cBannerClickedEvent() = default;
    const Qe::String& GetURL() const { return m_URL; }

private:
    Qe::String m_URL;
};

// The advertising events: nothing raises them; their records exist so that
// listeners can be configured for them.
class cVideoAdFinishedEvent {
    QE_EVENT_CLASS(cVideoAdFinishedEvent)
public:
    virtual ~cVideoAdFinishedEvent() = default;
    const Qe::String& GetText() const { return m_Text; }
    int GetValue1() const { return m_Value1; }
    bool GetFlag() const { return m_Flag; }
    int GetValue2() const { return m_Value2; }

private:
    Qe::String m_Text;
    s32 m_Value1 = 0;
    bool m_Flag = false;
    s32 m_Value2 = 0;
};

class cOfferDisplayedEvent {
    QE_EVENT_CLASS(cOfferDisplayedEvent)
public:
    virtual ~cOfferDisplayedEvent() = default;
    long long GetValue() const { return m_Value; }
    bool GetFlag() const { return m_Flag; }

private:
    long long m_Value = -1;
    bool m_Flag = false;
};

class cAdSkippedEvent {
    QE_EVENT_CLASS(cAdSkippedEvent)
public:
    virtual ~cAdSkippedEvent() = default;
    long long GetValue() const { return m_Value; }

private:
    long long m_Value = 0;
};
