/*
 * Compares, prints, saves and loads the event requests. Events are compared by name, not by
 * address, so two objects of one name count as the same event. Saving and loading pass the event
 * and then the text through two shared providers, and both must keep that order to read back what
 * was written.
 */
#include "CTessel/RGX/DotMatrix/DMIEventEntry.h"

#include "qe/Utf8Util.h"

namespace {

TSObjectPVPEvent& eventProvider() {
    static TSObjectPVPEvent provider;
    return provider;
}

TSUcs2PVP& textProvider() {
    static TSUcs2PVP provider;
    return provider;
}

TSStr eventName(const Event* event) { return event ? event->GetName() : TSStr(); }

} // namespace

bool DMIEventEntry::operator==(const DMIEventEntry& other) const {
    // Checked before the names, because eventName gives an empty text for no event, which would
    // match an event whose name is empty.
    if ((m_Event == nullptr) != (other.m_Event == nullptr)) return false;
    if (m_Event && eventName(m_Event) != eventName(other.m_Event)) return false;
    return m_Text == other.m_Text;
}

TSDMIEventEntryPVP::TSDMIEventEntryPVP() : Base(DMIEventEntry(), DMIEventEntry()) {
    m_Definition = TSStr("DMIEventEntry");
    m_Signature = TSStr("DMIEventEntry");
}

TSStr TSDMIEventEntryPVP::ToString(TSEngine* engine, const DMIEventEntry& value) {
    if (value == m_Invalid) return TSStr("None");
    Qe::String text("{");
    text += eventName(value.m_Event).view();
    text += ',';
    const int units = int(value.m_Text.GetLength());
    const int bytes = Qe::Utf8Util::encodedSize(value.m_Text.GetData(), units);
    Qe::DynamicArray<char> utf8;
    // An empty text still gets one byte of buffer, while the appended length stays 0: event
    // "Bonus" without text prints as "{Bonus,}".
    utf8.resize_tight(bytes > 0 ? bytes : 1);
    Qe::Utf8Util::encode(value.m_Text.GetData(), units, utf8.items, bytes);
    text += Qe::PureString(utf8.items, bytes);
    text += '}';
    return MakeText(engine, text);
}

DMIEventEntry TSDMIEventEntryPVP::ParseValue(TSEngine* engine, const Qe::PureString& text) {
    (void)engine;
    (void)text;
    return DMIEventEntry();
}

void TSDMIEventEntryPVP::SaveValue(DataBufferIOHandler& handler, const DMIEventEntry& value, unsigned version) {
    eventProvider().SaveValue(handler, value.m_Event, version);
    textProvider().SaveValue(handler, value.m_Text, version);
}

void TSDMIEventEntryPVP::LoadValue(TSEngine* engine, DataBufferIOHandler& handler, DMIEventEntry& value,
                                   unsigned version) {
    eventProvider().LoadValue(engine, handler, value.m_Event, version);
    // The provider is shared by all entries, so an error from this load is dropped here and does
    // not linger into the next one.
    eventProvider().ClearError();
    textProvider().LoadValue(engine, handler, value.m_Text, version);
}

int TSDMIEventEntryPVP::Compare(const DMIEventEntry& a, const DMIEventEntry& b) {
    // Entries that differ only in text give 0 here although operator== tells them apart.
    return eventName(a.m_Event).Compare(eventName(b.m_Event));
}
