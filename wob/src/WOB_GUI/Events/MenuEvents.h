#pragma once
// The menus' events: what the player does in the menus, reported as event
// objects so the metric listeners turn them into analytics and telemetry
// without the menus knowing them. Each is built on the spot, triggered and
// dropped; its data are read-only properties of its class record ("ScreenName",
// "Param", "ActiveTableName", "ActiveTableNameUTF8").
#include "Events/EventEmitterRTIClass.h"
#include "Events/TableNameUTF8.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

// The player opens the platform game service's dashboard from a menu.
class cOpenDashboardMenuEvent {
    QE_EVENT_CLASS(cOpenDashboardMenuEvent)
public:
    virtual ~cOpenDashboardMenuEvent() = default;
};

// A full screen activates.
class cPinballOnEnterScreenEvent {
    QE_EVENT_CLASS(cPinballOnEnterScreenEvent)
public:
    explicit cPinballOnEnterScreenEvent(Qe::PureString screenName = Qe::PureString()) : m_ScreenName(screenName) {}
    virtual ~cPinballOnEnterScreenEvent() = default;
    Qe::PureString GetScreenName() const { return m_ScreenName; }

protected:
    Qe::String m_ScreenName;
};

// The loading, statistics, table-guide and table screens activate: with the
// table selected in the menus (none: the empty text, "" and uid -1).
class cPinballOnEnterScreenWithTableNameEvent : public cPinballOnEnterScreenEvent {
    QE_EVENT_CLASS(cPinballOnEnterScreenWithTableNameEvent)
public:
    explicit cPinballOnEnterScreenWithTableNameEvent(Qe::PureString screenName = Qe::PureString());
    // Read when asked: the selected entry's name, else the empty text.
    Qe::PureUcs2 GetActiveTableName() const;
    Qe::PureString GetActiveTableNameUTF8() const { return m_NameUTF8.Get(); }
    // The entry's platform table id; -1 without a selected table.
    int GetActiveTableUID() const;

private:
    cTableNameUTF8 m_NameUTF8;
};

// The book screen activates, with the name it holds as parameter.
class cPinballOnEnterScreenWithParamEvent : public cPinballOnEnterScreenEvent {
    QE_EVENT_CLASS(cPinballOnEnterScreenWithParamEvent)
public:
    cPinballOnEnterScreenWithParamEvent(Qe::PureString screenName = Qe::PureString(),
                                        Qe::PureString param = Qe::PureString())
        : cPinballOnEnterScreenEvent(screenName), m_Param(param)
    {
    }
    Qe::PureString GetParam() const { return m_Param; }

private:
    Qe::String m_Param;
};

// A pop-up screen activates.
class cPinballPopupScreenActivatedEvent {
    QE_EVENT_CLASS(cPinballPopupScreenActivatedEvent)
public:
    explicit cPinballPopupScreenActivatedEvent(Qe::PureString screenName = Qe::PureString())
        : m_ScreenName(screenName)
    {
    }
    virtual ~cPinballPopupScreenActivatedEvent() = default;
    Qe::PureString GetScreenName() const { return m_ScreenName; }

private:
    Qe::String m_ScreenName;
};

// The collection screen starts its activation, with its activation
// argument (255 for the pass around an orientation change).
class cWOBMainMenuRootScreenOpened {
    QE_EVENT_CLASS(cWOBMainMenuRootScreenOpened)
public:
    explicit cWOBMainMenuRootScreenOpened(int arg = 0) : m_Arg(arg) {}
    virtual ~cWOBMainMenuRootScreenOpened() = default;
    int GetArg() const { return m_Arg; }

private:
    int m_Arg;
};

// The collection screen deactivates, and again when that has completed,
// with the deactivation argument.
class cWOBMainMenuRootScreenClosed {
    QE_EVENT_CLASS(cWOBMainMenuRootScreenClosed)
public:
    explicit cWOBMainMenuRootScreenClosed(int arg = 0) : m_Arg(arg) {}
    virtual ~cWOBMainMenuRootScreenClosed() = default;
    int GetArg() const { return m_Arg; }

private:
    int m_Arg;
};

// The GUI root has turned every layer to a new orientation (0 to 3).
class cScreenOrientationChangedEvent {
    QE_EVENT_CLASS(cScreenOrientationChangedEvent)
public:
    explicit cScreenOrientationChangedEvent(int orientation = 0) : m_Orientation(orientation) {}
    virtual ~cScreenOrientationChangedEvent() = default;
    int GetOrientation() const { return m_Orientation; }

private:
    int m_Orientation;
};

// A full screen starts the operator menu of the running table.
class cPinballStartOPMenuEvent {
    QE_EVENT_CLASS(cPinballStartOPMenuEvent)
public:
    cPinballStartOPMenuEvent();
    virtual ~cPinballStartOPMenuEvent() = default;
    // The running table's name, else the empty text.
    Qe::PureUcs2 GetActiveTableName() const;
    Qe::PureString GetActiveTableNameUTF8() const { return m_NameUTF8.Get(); }
    // The catalogue entry's platform table id; when the catalogue has no
    // entry of the running table, the table flow object's own id; -1 when no
    // table runs.
    int GetTableUID() const;

private:
    cTableNameUTF8 m_NameUTF8;
};
