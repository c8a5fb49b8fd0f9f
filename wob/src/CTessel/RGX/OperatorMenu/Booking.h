#pragma once
// The table's audit counters ("bookings"). A booking holds no value itself:
// the settings handler keeps its value since the last reset and its
// all-time value in the table's store. As a page of an audit folder it
// draws its name, its menu code and the value of the table's current view
// (since the reset or all-time, switched by Enter on any booking). The
// table's rules change the values through the BookingInterface_* objects.
#include "CTessel/RGX/OperatorMenu/GUIMenu.h"
#include "CTessel/RGX/OperatorMenu/SettingsHandler.h"

class TSTable;

// Logic type "Booking".
class Booking : public GUIFolderElement {
public:
    static constexpr s64 kNoRank = -0x7FFFFFFFFFFFFFFFLL - 1;
    // The lowest finite float: an average's or percent's "no value".
    static constexpr f32 kNoValue = -3.4028235e38f;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Registers the name and the measurement with the host.
    void Initialize() override;
    // Reports a booking no settings handler registered (it stays inert).
    void PostInitialize() override;
    // The parent's tag and its selected index in two digits.
    TSUcs2 GetTag() override;
    // Switches the table's view (every booking follows).
    bool Enter() override;
    void Render(GUIDisplay& display) override;

    // Both values; the defaults while no handler registered the booking.
    virtual BookingValuePair Get();
    virtual TSUcs2 Convert(const BookingValue& value);
    virtual BookingValue GetDefault() { return BookingValue(s64(0)); }
    // The value of the table's view as text.
    virtual TSUcs2 GetValue();

    void SetstatRank(const s64& v) { m_StatRank = v; }
    void Setmeasurement(const TSUcs2& v) { m_Measurement = v; }

    // The table's view switch; false on another engine.
    bool ShowAllTime() const;

    s64 m_StatRank = kNoRank;
    TSUcs2 m_Measurement;
    s32 m_Index = -1;
    SettingsHandler* m_Handler = nullptr;

protected:
    // "--" for a divisor of 0 or an operand without value, else `convert`
    // of the quotient times `scale`.
    TSUcs2 Ratio(Booking* top, Booking* bottom, f32 scale, Booking* convert);
};

// Logic type "BookingINT": an integer count.
class BookingINT : public Booking {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}
    TSUcs2 Convert(const BookingValue& value) override;
};

// Logic type "BookingString": a text.
class BookingString : public Booking {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}
    TSUcs2 Convert(const BookingValue& value) override { return value.AsStr(); }
    BookingValue GetDefault() override { return BookingValue(TSUcs2()); }
};

// Logic type "BookingTIME": seconds, shown as a time.
class BookingTIME : public Booking {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}
    TSUcs2 Convert(const BookingValue& value) override;
    BookingValue GetDefault() override { return BookingValue(0.0f); }
};

// Logic type "BookingAverage": `summed` over `count`, printed as the sum
// prints.
class BookingAverage : public Booking {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void PostInitialize() override;
    BookingValue GetDefault() override { return BookingValue(kNoValue); }
    TSUcs2 GetValue() override;

    void Setsummed(Booking* const& v) { m_Summed = v; }
    void Setcount(BookingINT* const& v) { m_Count = v; }

    Booking* m_Summed = nullptr;
    BookingINT* m_Count = nullptr;
};

// Logic type "BookingPercent": `part` times 100 over `total`.
class BookingPercent : public Booking {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void PostInitialize() override;
    // "05.2f" and a percent sign.
    TSUcs2 Convert(const BookingValue& value) override;
    BookingValue GetDefault() override { return BookingValue(kNoValue); }
    TSUcs2 GetValue() override;

    void Setpart(Booking* const& v) { m_Part = v; }
    void Settotal(BookingINT* const& v) { m_Total = v; }

    Booking* m_Part = nullptr;
    BookingINT* m_Total = nullptr;
};

// Logic type "BookingInterface_INT": the rules' hand on an integer booking.
class BookingInterface_INT : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    // Reports a missing booking (every slot then does nothing).
    void PostInitialize() override;

    void SetBooking(BookingINT* const& v) { m_Booking = v; }
    void Oninc(const s64&);
    void Onadd(const s64& v);
    void Onset(const s64& v);
    void OnsetMax(const s64& v);
    void Onget(const s64&);

    static unsigned SignalvalueActualIndex;
    static unsigned SignalvalueAllTimeIndex;

    BookingINT* m_Booking = nullptr;
};

// Logic type "BookingInterface_String".
class BookingInterface_String : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void PostInitialize() override;

    void SetBooking(BookingString* const& v) { m_Booking = v; }
    void Onset(const TSUcs2& v);
    void Onget(const s64&);

    static unsigned SignalvalueActualIndex;
    static unsigned SignalvalueAllTimeIndex;

    BookingString* m_Booking = nullptr;
};

// Logic type "BookingInterface_Time": adds seconds, or the time since its
// timer started.
class BookingInterface_Time : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Initialize() override { m_TimerStart = 0.0f; }
    void PostInitialize() override;

    void SetBooking(BookingTIME* const& v) { m_Booking = v; }
    void Onadd(const f32& seconds);
    void OnstartTimer(const s64&);
    void OnaddTimeAndRestartTimer(const s64&);

    BookingTIME* m_Booking = nullptr;
    f32 m_TimerStart = 0.0f;
};

struct TSObjectPVPBooking : TSObjectPVP<Booking*> {
    TSObjectPVPBooking() : TSObjectPVP<Booking*>("Booking") {}
};
struct TSObjectPVPBookingINT : TSObjectPVP<BookingINT*> {
    TSObjectPVPBookingINT() : TSObjectPVP<BookingINT*>("BookingINT") {}
};
struct TSObjectPVPBookingString : TSObjectPVP<BookingString*> {
    TSObjectPVPBookingString() : TSObjectPVP<BookingString*>("BookingString") {}
};
struct TSObjectPVPBookingTIME : TSObjectPVP<BookingTIME*> {
    TSObjectPVPBookingTIME() : TSObjectPVP<BookingTIME*>("BookingTIME") {}
};
