#pragma once
// The table's operator settings and audit counters in its permanent store:
// the group "settings" holds every setting's choice, "booking" and
// "perm_booking" every booking's value since the last reset and all-time.
// Each group's layout digest is the hash of its members' object names, so a
// table whose settings or bookings changed drops what was stored for the
// old layout instead of reading it into the wrong places.
#include "CTessel/Common/PermanentStorage.h"
#include "CTessel/Common/TSContainers.h"
#include "CTessel/Common/TSTarget.h"
#include "Process/PlatformLib/Event.h"
#include "qe/Array.h"

class Booking;
class Setting;

// The value since the last reset and the all-time value of one booking.
struct BookingValuePair {
    BookingValuePair(const BookingValue& actual, const BookingValue& allTime) : m_Actual(actual), m_AllTime(allTime) {}
    BookingValue m_Actual;
    BookingValue m_AllTime;
};

// Statistics order: the rank's low 32 bits, then the creation order.
struct BookingCompare {
    int operator()(const Booking* a, const Booking* b) const;
};

// The provider of the handler's "Settings" property: a group of the table's
// store. A value naming any group but "settings" is ignored, and a loaded or
// parsed one fills at most the values the group already has: a saved state
// must not add groups to the store (its digest would change and every stored
// value would be dropped at the next start).
class TSPermanentStorageGroupPVP : public TSPropertyValueProvider<PermanentStorageGroup*> {
public:
    TS_PROVIDER_OVERLOADS(TSPropertyValueProvider<PermanentStorageGroup*>);
    TSPermanentStorageGroupPVP();

    // "None", or "[name]{v, v, ...}".
    TSStr ToString(TSEngine* engine, PermanentStorageGroup* const& value) override;
    PermanentStorageGroup* ParseValue(TSEngine* engine, const Qe::PureString& text) override;
    // The name (length-prefixed), then the values as the store writes them;
    // no group: a single 0 byte.
    void SaveValue(DataBufferIOHandler& handler, PermanentStorageGroup* const& value, unsigned version) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, PermanentStorageGroup*& value,
                   unsigned version) override;
    void SkimValue(TSEngine* engine, DataBufferIOHandler& handler, unsigned version) override;
    // The same group: 0; none sorts after a group; else by name.
    int Compare(PermanentStorageGroup* const& a, PermanentStorageGroup* const& b) override;

    static constexpr const char* kSettingsGroup = "settings";
};

// Logic type "SettingsHandler": one per table.
class SettingsHandler : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Binds the groups, registers every booking and setting in creation
    // order with its default, and builds the statistics list.
    void Initialize() override;
    // A loaded logic state brought its choices back through "Settings": each
    // setting that is not being edited shows the loaded choice again. No
    // "setted" is emitted: the rules that took the choices came back with
    // the same state, and the next table reset applies them all anyway.
    // Answers false (nothing more to do).
    bool PostLoad() override;

    void InitBooking(Booking* booking);
    BookingValuePair GetBooking(Booking* booking);
    // Booking changes; none in multiplayer modes -1 and 1.
    void SetBooking(Booking* booking, const BookingValue& value);
    void MaxBooking(Booking* booking, const BookingValue& value);
    void AddBooking(Booking* booking, const BookingValue& value);
    void IncBooking(Booking* booking);

    // The slot "resetBookings": numeric bookings since the reset back to
    // their defaults, then the store is committed so a cleared audit stays
    // cleared even when the program ends before the next reset.
    virtual void OnresetBookings();
    // Every setting emits its choice (the table's Reset, which commits).
    virtual void ApplyAllSettings();
    // Every setting takes the preset, then the store is committed.
    void PresetSetting(const Qe::PureString& presetName);

    virtual int GetStatsNum() { return m_StatBookings.GetCount(); }
    // Past the last statistic: the empty text.
    virtual TSUcs2 GetStatName(int index);
    virtual TSUcs2 GetStatValue(int index, bool allTime);

    void SetSettings(PermanentStorageGroup* const& group);
    PermanentStorageGroup* GetSettings() const { return m_Settings; }

    // The chosen value of setting `index`; null without it.
    const BookingValue* StoredSetting(int index) const;
    // Stores a choice at `index`, growing the group.
    void StoreSetting(int index, s64 choice);

    // The table's logic may refuse changes (multiplayer modes -1 and 1).
    bool ChangesAllowed() const;

    PermanentStorageGroup* m_Settings = nullptr;
    PlatformLib::Event<void(const Qe::PureString&, const BookingValue&, const BookingValue&)> bookingChanged;
    s32 m_SettingCount = 0;
    Qe::DynamicArray<Booking*> m_Bookings;
    TSSortedArray<Booking*, BookingCompare> m_StatBookings;
    PermanentStorageGroup* m_BookingGroup = nullptr;
    PermanentStorageGroup* m_PermBookingGroup = nullptr;

private:
    // Both booking groups at `booking`'s index, grown; false when the
    // booking is not registered here.
    bool prepare(Booking* booking);
    template <class Change>
    void change(Booking* booking, Change&& how);
    void commit();
    void SlotresetBookings(const s64&) { OnresetBookings(); }
};
