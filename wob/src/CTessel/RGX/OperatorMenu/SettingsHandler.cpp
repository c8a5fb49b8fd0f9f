/*
 * Keeps the settings' choices and the booking counters in three groups of the table's permanent
 * store, and carries the settings group through saved logic states. Initialize binds the groups,
 * gives each booking and setting this handler and an index, and writes the defaults; from then on
 * the index is the object's place in its group. Booking changes go through change, which alters
 * the value since the reset and the all-time value together and raises bookingChanged. Without a
 * table the group pointers stay null, so stored settings read as null and changes are dropped. The
 * property provider reads text and saved states straight into the store's own group.
 */
#include "CTessel/RGX/OperatorMenu/SettingsHandler.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/OperatorMenu/Booking.h"
#include "CTessel/RGX/OperatorMenu/GUIDisplay.h"
#include "CTessel/RGX/OperatorMenu/Setting.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/Print.h"

#include <utility>

namespace {
const TSStr kBookingGroup("booking");
const TSStr kPermBookingGroup("perm_booking");

bool isSettingsGroup(const Qe::PureString& name) { return name == TSPermanentStorageGroupPVP::kSettingsGroup; }

TSBookingValueArrayPVP& arrayProvider() {
    static TSBookingValueArrayPVP provider;
    return provider;
}

PermanentStorage* storeOf(TSEngine* engine) {
    TSTable* table = TSTable::Of(engine);
    return table ? &table->m_Storage : nullptr;
}

// The cast is unchecked, so T must fit the type name passed in `type`.
template <class T, class F>
void forEach(TSEngine* engine, const char* type, F&& f) {
    for (TSTypeManager::Iterator it = engine->GetIterator(TSStr(type));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        f(static_cast<T*>(object));
    }
}
} // namespace

int BookingCompare::operator()(const Booking* a, const Booking* b) const {
    // Ranks are compared, not subtracted, so values far apart cannot overflow. Equal ranks fall to
    // the index: rank 2 with index 5 comes before rank 2 with index 7.
    const s32 ra = s32(a->m_StatRank);
    const s32 rb = s32(b->m_StatRank);
    if (ra != rb) return ra < rb ? -1 : 1;
    return int(a->GetIndex()) - int(b->GetIndex());
}

// ---- TSPermanentStorageGroupPVP ----------------------------------------------------------------

TSPermanentStorageGroupPVP::TSPermanentStorageGroupPVP()
    : TSPropertyValueProvider<PermanentStorageGroup*>(nullptr, nullptr) {
    m_Definition = TSStr("PermanentStorageGroup()");
    m_Signature = TSStr("PermanentStorageGroup");
}

TSStr TSPermanentStorageGroupPVP::ToString(TSEngine* engine, PermanentStorageGroup* const& value) {
    if (!value) return TSStr("None");
    Qe::String text;
    text.format("[%n]%n", value->GetName().view(), arrayProvider().ToString(engine, value->GetValues()).view());
    return MakeText(engine, text);
}

// In "[settings]{1, 2.5, abc}" the "]" is at 9, so the name is the 8 characters from 1, and the
// first three values become the integer 1, the float 2.5 and what the element provider makes of
// "abc". They are written straight into the store's group. "None", another group's name or a
// missing table gives null and writes nothing.
PermanentStorageGroup* TSPermanentStorageGroupPVP::ParseValue(TSEngine* engine, const Qe::PureString& text) {
    if (text == "None") return nullptr;
    const int close = text.firstIndexOf(Qe::PureString("]"));
    if (text.length() < 2 || close < 1) return nullptr;
    const Qe::PureString name = text.sub(1, close - 1);
    PermanentStorage* store = storeOf(engine);
    if (!store || !isSettingsGroup(name)) return nullptr;
    PermanentStorageGroup& group = store->GetSettings(TSStr(kSettingsGroup));
    // The values between the braces, separated by ",": integers and
    // floats as numbers, anything else as text.
    Qe::PureString rest = text.sub(close + 1, text.length() - close - 1);
    const int open = rest.firstIndexOf(Qe::PureString("{"));
    if (open >= 0) rest = rest.sub(open + 1, rest.length() - open - 1);
    const int end = rest.firstIndexOf(Qe::PureString("}"));
    if (end >= 0) rest = rest.sub(0, end);
    // A list shorter than the group leaves the remaining values as they were; surplus values are
    // ignored.
    for (int i = 0; i < group.GetCount() && !rest.isEmpty(); ++i) {
        const int comma = rest.firstIndexOf(Qe::PureString(","));
        Qe::PureString token = comma >= 0 ? rest.sub(0, comma) : rest;
        rest = comma >= 0 ? rest.sub(comma + 1, rest.length() - comma - 1) : Qe::PureString();
        while (!token.isEmpty() && token[0] == ' ') token = token.sub(1, token.length() - 1);
        while (!token.isEmpty() && token[token.length() - 1] == ' ') token = token.sub(0, token.length() - 1);
        if (token.isS64())
            group.Get(i) = BookingValue(token.asS64());
        else if (token.isFloat())
            group.Get(i) = BookingValue(token.asFloat());
        else
            group.Get(i) = arrayProvider().GetElementProvider().ParseValue(engine, token);
    }
    return &group;
}

void TSPermanentStorageGroupPVP::SaveValue(DataBufferIOHandler& handler, PermanentStorageGroup* const& value,
                                           unsigned version) {
    (void)version;
    if (!value) {
        // This byte reads back as an empty name, which readSavedSettingsGroup takes as no group
        // without refusing the state.
        handler.WriteU8(0);
        return;
    }
    handler.Write_str(value->GetName().view());
    value->Save(handler);
}

namespace {

// The saved settings group: taken into the table's store (`take`), or read
// into a copy and dropped (the check before a state loads). A group of
// another name, or values that cannot be read, mark the handler refused.
PermanentStorageGroup* readSavedSettingsGroup(TSEngine* engine, DataBufferIOHandler& handler, bool take) {
    const Qe::String name = handler.Read_str();
    if (name.isEmpty()) return nullptr;
    PermanentStorage* store = storeOf(engine);
    PermanentStorageGroup* settings =
        store ? store->FindSettings(TSStr(TSPermanentStorageGroupPVP::kSettingsGroup)) : nullptr;
    PermanentStorageGroup copy{TSStr("")};
    // Given the size of the real group, so that checking a state and taking it load into groups of
    // equal length.
    copy.Grow(settings ? settings->GetCount() : 0);
    if (!isSettingsGroup(name) || !settings) {
        // Read past as the table's own would be, so the bytes behind stay
        // in step for the report.
        copy.Load(handler);
        log_ts.write(Qe::WARNING, "a saved state names the settings group \"%n\"; the state is refused", name);
        handler.Refuse();
        return nullptr;
    }
    // Both ways run the same Load and refuse on its failure; only `take` lets the values reach the
    // store, while the copy ends with this call.
    PermanentStorageGroup& into = take ? *settings : copy;
    if (into.Load(handler)) return take ? settings : nullptr;
    handler.Refuse();
    return nullptr;
}

} // namespace

void TSPermanentStorageGroupPVP::LoadValue(TSEngine* engine, DataBufferIOHandler& handler,
                                           PermanentStorageGroup*& value, unsigned version) {
    (void)version;
    value = readSavedSettingsGroup(engine, handler, true);
}

void TSPermanentStorageGroupPVP::SkimValue(TSEngine* engine, DataBufferIOHandler& handler, unsigned version) {
    (void)version;
    readSavedSettingsGroup(engine, handler, false);
}

int TSPermanentStorageGroupPVP::Compare(PermanentStorageGroup* const& a, PermanentStorageGroup* const& b) {
    if (a == b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    return a->GetName().Compare(b->GetName());
}

// ---- SettingsHandler ---------------------------------------------------------------------------

TSTargetDesc* SettingsHandler::GetDescStatic() {
    return TSDescribeClassOnce<SettingsHandler>(TSTarget::GetDescStatic(), "SettingsHandler");
}

void SettingsHandler::Describe(TSTargetDesc& desc) {
    static TSPermanentStorageGroupPVP settings;
    desc.AddProperty("Settings", TSBindSetter<&SettingsHandler::SetSettings>(),
                     TSBindGetter<&SettingsHandler::m_Settings>(), &settings, 3);
    desc.AddSlot("resetBookings", TSBindSlot<&SettingsHandler::SlotresetBookings>(), "void");
}

// A null group is ignored as well, so a state saved without one leaves the handler bound to the
// group it has.
void SettingsHandler::SetSettings(PermanentStorageGroup* const& group) {
    // Only the table's own group: anything else would point the settings
    // at a group no setting reads.
    if (group && isSettingsGroup(group->GetName().view())) m_Settings = group;
}

void SettingsHandler::Initialize() {
    PermanentStorage* store = storeOf(m_Engine);
    if (!store) {
        log_ts.write(Qe::WARNING, "settings handler \"%n\": not on a table; settings and audits do nothing",
                     GetName().view());
        return;
    }
    m_Settings = &store->GetSettings(TSStr(TSPermanentStorageGroupPVP::kSettingsGroup));
    m_BookingGroup = &store->GetSettings(kBookingGroup);
    m_PermBookingGroup = &store->GetSettings(kPermBookingGroup);

    TSHash bookingHash;
    forEach<Booking>(m_Engine, "Booking", [&](Booking* booking) {
        // prepare turns away a booking without this handler and an index, so both are set before
        // InitBooking. The index is the count before the add: the first booking gets 0, which is
        // also its place in m_Bookings.
        booking->m_Handler = this;
        booking->m_Index = m_Bookings.count;
        booking->CheckInitialized();
        InitBooking(booking);
        m_Bookings.add(booking);
        const Qe::PureString name = booking->GetName().view();
        bookingHash.Add(name.data(), unsigned(name.length()));
    });
    // Set after the loop, when every name is in the hash. Renaming a booking changes the digest of
    // both groups; a new default value does not.
    m_BookingGroup->SetDigest(bookingHash);
    m_PermBookingGroup->SetDigest(bookingHash);

    TSHash settingHash;
    bool needMenu = false;
    forEach<Setting>(m_Engine, "Setting", [&](Setting* setting) {
        setting->m_Handler = this;
        setting->m_Index = m_SettingCount++;
        // Setting::Initialize is what puts the factory choice into m_Act, so this must come before
        // GetAct is read; otherwise kNoAct would be stored as the default.
        setting->CheckInitialized();
        StoreSetting(setting->m_Index, setting->GetAct());
        const Qe::PureString name = setting->GetName().view();
        settingHash.Add(name.data(), unsigned(name.length()));
        // A FreeSetting emits its stored choice whatever the menu forces, so only the other
        // settings call for a menu.
        if (!setting->GetDesc()->IsA(TSStr("FreeSetting"))) needMenu = true;
    });
    m_Settings->SetDigest(settingHash);
    if (needMenu && !m_Engine->GetSingleton(TSStr("OperatorMenu"), false))
        log_ts.write(Qe::WARNING, "the table has settings but no operator menu; they are never forced to factory");

    // Inserted only now, when the indexes that decide between equal ranks are set. Ranks below 1
    // stay out of the statistics.
    for (Booking* booking : m_Bookings)
        if (booking->m_StatRank >= 1) m_StatBookings.Insert(booking);
}

bool SettingsHandler::PostLoad() {
    forEach<Setting>(m_Engine, "Setting", [this](Setting* setting) {
        // A setting in an edit keeps the choice on show; its Back reads the loaded one later,
        // unless Enter stores over it first.
        if (setting->m_Handler == this && setting->m_EditState == 0) setting->ReadBack();
    });
    return false;
}

void SettingsHandler::InitBooking(Booking* booking) {
    if (!prepare(booking)) return;
    const BookingValue value = booking->GetDefault();
    m_BookingGroup->Get(booking->m_Index) = value;
    m_PermBookingGroup->Get(booking->m_Index) = value;
}

bool SettingsHandler::prepare(Booking* booking) {
    if (!booking || booking->m_Handler != this || booking->m_Index < 0 || !m_BookingGroup) return false;
    // Index 4 needs five values, hence the + 1. Both groups grow here, before change takes its
    // references into them, so no growth comes between taking and using those.
    m_BookingGroup->Grow(booking->m_Index + 1);
    m_PermBookingGroup->Grow(booking->m_Index + 1);
    return true;
}

BookingValuePair SettingsHandler::GetBooking(Booking* booking) {
    if (!prepare(booking)) return BookingValuePair(booking->GetDefault(), booking->GetDefault());
    return BookingValuePair(m_BookingGroup->Get(booking->m_Index), m_PermBookingGroup->Get(booking->m_Index));
}

bool SettingsHandler::ChangesAllowed() const {
    const TSTable* table = TSTable::Of(m_Engine);
    return !table || (table->m_MultiplayKind != -1 && table->m_MultiplayKind != 1);
}

// Nothing is committed here: a change stays in the groups until a later commit, such as the one
// PresetSetting makes.
template <class Change>
void SettingsHandler::change(Booking* booking, Change&& how) {
    if (!ChangesAllowed() || !prepare(booking)) return;
    BookingValue& actual = m_BookingGroup->Get(booking->m_Index);
    BookingValue& allTime = m_PermBookingGroup->Get(booking->m_Index);
    // A copy, because `how` is about to overwrite what allTime refers to. Adding 2 to 3 since the
    // reset and 120 all-time leaves 5 and 122, and the event reports 120 and 122.
    const BookingValue previous = allTime;
    how(actual);
    how(allTime);
    bookingChanged(booking->GetEntryName().view(), previous, allTime);
}

void SettingsHandler::SetBooking(Booking* booking, const BookingValue& value) {
    change(booking, [&](BookingValue& v) { v = value; });
}

void SettingsHandler::MaxBooking(Booking* booking, const BookingValue& value) {
    // Each of the two values is tested on its own: with 200 since the reset and 500 all-time, 300
    // raises the first and leaves the second.
    change(booking, [&](BookingValue& v) {
        if (!value.Less(v)) v = value;
    });
}

void SettingsHandler::AddBooking(Booking* booking, const BookingValue& value) {
    change(booking, [&](BookingValue& v) { v += value; });
}

void SettingsHandler::IncBooking(Booking* booking) { AddBooking(booking, BookingValue(s64(1))); }

void SettingsHandler::OnresetBookings() {
    const BookingValue floor(-1.7014117e38f);
    for (Booking* booking : m_Bookings) {
        const BookingValue value = booking->GetDefault();
        // Bookings whose default does not lie above `floor` are passed over. The all-time group is
        // left alone, and bookingChanged is not raised.
        if (floor.Less(value) && prepare(booking)) m_BookingGroup->Get(booking->m_Index) = value;
    }
    commit();
}

void SettingsHandler::ApplyAllSettings() {
    forEach<Setting>(m_Engine, "Setting", [](Setting* setting) { setting->Apply(); });
}

void SettingsHandler::PresetSetting(const Qe::PureString& presetName) {
    // Each setting stores and emits in its turn without committing, so one commit after the loop
    // covers them all. While an early setting emits, later ones still hold their old choice.
    forEach<Setting>(m_Engine, "Setting", [&](Setting* setting) { setting->PresetSetting(presetName); });
    commit();
}

void SettingsHandler::commit() {
    if (TSTable* table = TSTable::Of(m_Engine)) table->CommitPermanent();
}

TSUcs2 SettingsHandler::GetStatName(int index) {
    if (index < 0 || index >= m_StatBookings.GetCount()) return TSUcs2();
    const Qe::PureString key = m_StatBookings[index]->GetEntryName().view();
    // Without a host there is nothing to translate the key, so the key itself becomes the text.
    if (TSInterface* host = TSInterface::m_Instance) return host->GetString(key, false);
    TSUcs2 text;
    text.SetWidened(key);
    return text;
}

TSUcs2 SettingsHandler::GetStatValue(int index, bool allTime) {
    if (index < 0 || index >= m_StatBookings.GetCount()) return TSUcs2();
    Booking* booking = m_StatBookings[index];
    TSTable* table = TSTable::Of(m_Engine);
    // GetValue takes no argument for the kind of value, so the table's flag is switched for the
    // call and put back at the end. A return added in between would have to restore it too.
    const bool saved = table && table->showAllTime;
    if (table) table->showAllTime = allTime;
    const TSUcs2 value = booking->GetValue();
    u16 buffer[GUIDisplay::kMaxText];
    Qe::StaticUcs2 text(buffer, GUIDisplay::kMaxText);
    if (booking->m_Measurement.GetLength() > 0) {
        TSUcs2 measurement;
        if (TSInterface* host = TSInterface::m_Instance)
            measurement = host->GetStringU16(booking->m_Measurement.view(), false);
        else
            measurement = booking->m_Measurement;
        text.format(Qe::PureString("%n %n"), Qe::fucs2(value.view()), Qe::fucs2(measurement.view()));
    } else {
        text.format(Qe::PureString("%n"), Qe::fucs2(value.view()));
    }
    if (table) table->showAllTime = saved;
    TSUcs2 out;
    out.Set(text);
    return out;
}

const BookingValue* SettingsHandler::StoredSetting(int index) const {
    if (!m_Settings || index < 0) return nullptr;
    // Growing first keeps the index in range. The pointer returned leads into the group, so it is
    // meant to be read at once, as Setting does, and not kept.
    m_Settings->Grow(index + 1);
    return &m_Settings->Get(index);
}

void SettingsHandler::StoreSetting(int index, s64 choice) {
    if (!m_Settings || index < 0) return;
    m_Settings->Grow(index + 1);
    m_Settings->Get(index) = BookingValue(choice);
}

namespace {
const bool registeredSettingsHandler = TSTypeInitializer::Get().Add(&SettingsHandler::GetDescStatic);
}
