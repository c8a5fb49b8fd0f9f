#include "WOB_GUI/Events/MenuEvents.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "qe/Utf8Util.h"
#include "shell/Globals.h"
#include "shell/StringTable.h"
#include "table/GameFlowObject_Table.h"

#include <string>

namespace {

// A read-only property of a 16-bit text: scripts read it as UTF-8;
// configuration cannot set it.
template <class C>
class tUcs2GetterProperty : public cRTIProperty {
public:
    using Getter = Qe::PureUcs2 (C::*)() const;

    tUcs2GetterProperty(const Qe::PureString& name, Getter getter)
        : cRTIProperty(name, 0, FlagAccessor), m_Getter(getter)
    {
    }
    void SerializeFrom(cObjectPtr, const Qe::ConfigNode&, cConfigSerializer* serializer) override
    {
        RTIValueError(serializer, m_Name, "read-only");
    }
    SQInteger PushToSQStack(SQVM* vm, cObjectPtr object) override
    {
        const Qe::PureUcs2 text = (static_cast<const C*>(object.m_Object)->*m_Getter)();
        const int size = Qe::Utf8Util::encodedSize(text.data(), text.length());
        std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
        if (size > 0) Qe::Utf8Util::encode(text.data(), text.length(), utf8.data(), size);
        return ::PushToSQStack(vm, Qe::PureString(utf8.data(), size));
    }

private:
    Getter m_Getter;
};

template <class C, class T>
cRTIProperty* ReadOnly(const char* name, T (C::*getter)() const)
{
    return new tManualRTIProperty<C, T>(name, nullptr, getter);
}

bool isHighSurrogate(u16 c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(u16 c) { return c >= 0xDC00 && c <= 0xDFFF; }

Qe::PureUcs2 emptyText()
{
    return StringTable::sInstance.getEmptyText();
}

} // namespace

QE_EVENT_RECORD(cOpenDashboardMenuEvent, nullptr);
QE_EVENT_RECORD(cPinballOnEnterScreenEvent, [](tChildRTIClass& rti) {
    rti.AddProperty(ReadOnly("ScreenName", &cPinballOnEnterScreenEvent::GetScreenName));
});
QE_EVENT_RECORD(cPinballOnEnterScreenWithTableNameEvent, [](tChildRTIClass& rti) {
    rti.AddParent<cPinballOnEnterScreenEvent>();
    rti.AddProperty(new tUcs2GetterProperty<cPinballOnEnterScreenWithTableNameEvent>(
        "ActiveTableName", &cPinballOnEnterScreenWithTableNameEvent::GetActiveTableName));
    rti.AddProperty(ReadOnly("ActiveTableNameUTF8", &cPinballOnEnterScreenWithTableNameEvent::GetActiveTableNameUTF8));
});
QE_EVENT_RECORD(cPinballOnEnterScreenWithParamEvent, [](tChildRTIClass& rti) {
    rti.AddParent<cPinballOnEnterScreenEvent>();
    rti.AddProperty(ReadOnly("Param", &cPinballOnEnterScreenWithParamEvent::GetParam));
});
QE_EVENT_RECORD(cPinballPopupScreenActivatedEvent, [](tChildRTIClass& rti) {
    rti.AddProperty(ReadOnly("ScreenName", &cPinballPopupScreenActivatedEvent::GetScreenName));
});
QE_EVENT_RECORD(cWOBMainMenuRootScreenOpened, nullptr);
QE_EVENT_RECORD(cWOBMainMenuRootScreenClosed, nullptr);
QE_EVENT_RECORD(cScreenOrientationChangedEvent, [](tChildRTIClass& rti) {
    rti.AddProperty(ReadOnly("Orientation", &cScreenOrientationChangedEvent::GetOrientation));
});
QE_EVENT_RECORD(cPinballStartOPMenuEvent, [](tChildRTIClass& rti) {
    rti.AddProperty(new tUcs2GetterProperty<cPinballStartOPMenuEvent>("ActiveTableName",
                                                                      &cPinballStartOPMenuEvent::GetActiveTableName));
    rti.AddProperty(ReadOnly("ActiveTableNameUTF8", &cPinballStartOPMenuEvent::GetActiveTableNameUTF8));
});

void cTableNameUTF8::Set(Qe::PureUcs2 name)
{
    m_Length = 0;
    const u16* text = name.data();
    const int length = text ? name.length() : 0;
    for (int i = 0; i < length;) {
        // A surrogate pair is one character: both units or neither.
        const int units = (isHighSurrogate(text[i]) && i + 1 < length && isLowSurrogate(text[i + 1])) ? 2 : 1;
        const int size = Qe::Utf8Util::encodedSize(text + i, units);
        if (m_Length + size > MaxBytes) break;
        m_Length += Qe::Utf8Util::encode(text + i, units, m_Bytes + m_Length, MaxBytes - m_Length);
        i += units;
    }
}

namespace {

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
    if (Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(table->GetPlayTableID()))
        return entry->GetPLTID();
    return table->GetPlayTableID();
}
