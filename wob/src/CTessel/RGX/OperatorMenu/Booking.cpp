/*
 * Turns counters kept by the settings handler into menu text, and slot calls from the table's
 * rules into changes of those counters. For display, Render asks GetValue, which fetches both
 * values through Get, picks one by the table's showAllTime flag and gives it to the virtual
 * Convert; averages and percents replace GetValue and compute from two other bookings through
 * Ratio. For changes, an interface object forwards to the handler of its booking. Describe must
 * have run before an interface emits, because it fills the static signal indexes.
 */
#include "CTessel/RGX/OperatorMenu/Booking.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/OperatorMenu/GUIDisplay.h"
#include "CTessel/RGX/OperatorMenu/Sec2Time.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/Print.h"

#include <cmath>

// Shared by all instances and filled in by Describe from what AddSignal returns; the 0 is only a
// start value, not a mark for "no signal".
unsigned BookingInterface_INT::SignalvalueActualIndex = 0;
unsigned BookingInterface_INT::SignalvalueAllTimeIndex = 0;
unsigned BookingInterface_String::SignalvalueActualIndex = 0;
unsigned BookingInterface_String::SignalvalueAllTimeIndex = 0;

namespace {
// Each %n takes the next argument, whose Qe wrapper carries its width and alignment. The buffer
// ends with this call, so the text is handed over with Set before returning.
TSUcs2 formatted(const char* format, auto... args) {
    u16 buffer[GUIDisplay::kMaxText];
    Qe::StaticUcs2 text(buffer, GUIDisplay::kMaxText);
    text.format(Qe::PureString(format), args...);
    TSUcs2 out;
    out.Set(text);
    return out;
}

TSUcs2 noValue() {
    TSUcs2 text;
    text.SetWidened(Qe::PureString("--"));
    return text;
}

// Only logs. The object stays in use, so the methods that need the missing link test it again
// themselves.
void reportMissing(const TSTarget& object, const char* what) {
    log_ts.write(Qe::WARNING, "\"%n\" has no %n; it does nothing", object.GetName().view(), Qe::PureString(what));
}
} // namespace

// ---- Booking -----------------------------------------------------------------------------------

TSTargetDesc* Booking::GetDescStatic() {
    return TSDescribeClassOnce<Booking>(*GUIFolderElement::GetDescStatic(), "Booking");
}

void Booking::Describe(TSTargetDesc& desc) {
    // AddProperty gets the addresses of these defaults, so they are static and outlive the call.
    // kNoRank is the lowest s64, which leaves 0 and ordinary negative numbers usable as ranks.
    static TSInt64PVP rank;
    static TSUcs2PVP measurement;
    rank.SetDefaultValue(kNoRank);
    measurement.SetDefaultValue("");
    desc.AddProperty("statRank", TSBindSetter<&Booking::SetstatRank>(), TSBindGetter<&Booking::m_StatRank>(), &rank,
                     0);
    desc.AddProperty("measurement", TSBindSetter<&Booking::Setmeasurement>(),
                     TSBindGetter<&Booking::m_Measurement>(), &measurement, 0);
}

void Booking::Initialize() {
    // The parent is kept: the menu may have attached this booking already.
    GUIElement::Initialize();
    // The measurement is a key that Render looks up through the same host. Without a host nothing
    // is registered and the lookup shows the key itself.
    if (TSInterface* host = TSInterface::m_Instance)
        if (m_Measurement.GetLength() > 0) host->RegisterStringU16(m_Measurement.view());
}

void Booking::PostInitialize() {
    if (!m_Handler) reportMissing(*this, "settings handler");
}

bool Booking::ShowAllTime() const {
    const TSTable* table = TSTable::Of(m_Engine);
    return table && table->showAllTime;
}

// The digits come from the parent's current selection, not from m_Index, so the tag fits this
// booking while it is the selected child. A parent tag "A" with selection 7 gives "A07".
TSUcs2 Booking::GetTag() {
    if (!m_Parent) return TSUcs2();
    return formatted("%n%n", Qe::fucs2(m_Parent->GetTag().view()), Qe::fs32(2, Qe::AlignZeroFill, m_Parent->GetAct()));
}

// Reports the key as handled even when the engine has no table and nothing was switched.
bool Booking::Enter() {
    if (TSTable* table = TSTable::Of(m_Engine)) table->showAllTime = !table->showAllTime;
    return true;
}

void Booking::Render(GUIDisplay& display) {
    display.Clear();
    // Only the name is asked to blink. A name too wide for the display slides instead, and TextAt
    // then ignores the blink flag.
    display.TextAt("C", "4", TSLocalisedString(m_Engine, m_EntryName.view()), true);
    // TextAt returns where the tag ends plus a small gap, and the value on the same row uses that
    // as its leftmost start. With a tag 20 wide, x is 23; a value 110 wide would start at 126 -
    // 110 = 16, is moved to 23, and slides because it no longer fits.
    const int x = display.TextAt("L", "16", GetTag(), false);
    display.TextAt("L", "24", TSLocalisedString(m_Engine, Qe::PureString(ShowAllTime() ? "ALL-TIME" : "LAST RESET")),
                   false);
    const TSUcs2 measurement = GUIDisplay::LookupU16(m_Engine, m_Measurement.view());
    display.TextAt("R", "16", formatted("%n %n", Qe::fucs2(GetValue().view()), Qe::fucs2(measurement.view())), false,
                   float(x));
}

BookingValuePair Booking::Get() {
    if (m_Handler) return m_Handler->GetBooking(this);
    // GetDefault is virtual, so the fallback has the kind's own type, such as integer 0 or 0.0f
    // seconds. For an average or percent it is kNoValue, which Ratio turns into "--" if such a
    // booking is itself an operand.
    return BookingValuePair(GetDefault(), GetDefault());
}

TSUcs2 Booking::Convert(const BookingValue& value) { return value.AsStr(); }

TSUcs2 Booking::GetValue() {
    const BookingValuePair pair = Get();
    return Convert(ShowAllTime() ? pair.m_AllTime : pair.m_Actual);
}

// Both operands are read in the same view, so an all-time sum is not divided by a count since the
// reset. `convert` is not tested for null: callers pass either `this` or the same booking as
// `top`, which is tested first.
TSUcs2 Booking::Ratio(Booking* top, Booking* bottom, f32 scale, Booking* convert) {
    if (!top || !bottom) return noValue();
    const BookingValuePair a = top->Get();
    const BookingValuePair b = bottom->Get();
    const bool allTime = ShowAllTime();
    // Operands become 32-bit floats, so integer counts above 16,777,216 may be rounded.
    const f32 numerator = (allTime ? a.m_AllTime : a.m_Actual).AsFloat();
    const f32 divisor = (allTime ? b.m_AllTime : b.m_Actual).AsFloat();
    // Stored values are outside input: anything not finite has no value.
    if (divisor == 0.0f || numerator == kNoValue || divisor == kNoValue || !std::isfinite(numerator) ||
        !std::isfinite(divisor))
        return noValue();
    const f32 quotient = numerator * scale / divisor;
    // Finite operands can still overflow: 1e37 times 100 exceeds the float range, so the result is
    // tested again.
    if (!std::isfinite(quotient)) return noValue();
    // The quotient goes out as a float even when `convert` is a BookingINT, which then prints it
    // through AsInt as a whole number.
    return convert->Convert(BookingValue(quotient));
}

// ---- the kinds ---------------------------------------------------------------------------------

TSTargetDesc* BookingINT::GetDescStatic() {
    return TSDescribeClassOnce<BookingINT>(*Booking::GetDescStatic(), "BookingINT");
}

TSUcs2 BookingINT::Convert(const BookingValue& value) { return formatted("%n", Qe::fs64(value.AsInt())); }

TSTargetDesc* BookingString::GetDescStatic() {
    return TSDescribeClassOnce<BookingString>(*Booking::GetDescStatic(), "BookingString");
}

TSTargetDesc* BookingTIME::GetDescStatic() {
    return TSDescribeClassOnce<BookingTIME>(*Booking::GetDescStatic(), "BookingTIME");
}

TSUcs2 BookingTIME::Convert(const BookingValue& value) { return Sec2Time(m_Engine, value.AsFloat()); }

TSTargetDesc* BookingAverage::GetDescStatic() {
    return TSDescribeClassOnce<BookingAverage>(*Booking::GetDescStatic(), "BookingAverage");
}

void BookingAverage::Describe(TSTargetDesc& desc) {
    static TSObjectPVPBooking summed;
    static TSObjectPVPBookingINT count;
    // Any kind of booking can be summed, while the count must be a BookingINT.
    desc.AddProperty("summed", TSBindSetter<&BookingAverage::Setsummed>(), TSBindGetter<&BookingAverage::m_Summed>(),
                     &summed, 2);
    desc.AddProperty("count", TSBindSetter<&BookingAverage::Setcount>(), TSBindGetter<&BookingAverage::m_Count>(),
                     &count, 2);
}

void BookingAverage::PostInitialize() {
    // The base check is called explicitly so a missing handler is reported too, although the shown
    // value comes from the operands and not from this booking's own Get.
    Booking::PostInitialize();
    if (!m_Summed || !m_Count) reportMissing(*this, "\"summed\" or \"count\"");
}

// The sum's own Convert prints the result: 90 seconds over a count of 4 is 22.5 seconds, shown as
// a time.
TSUcs2 BookingAverage::GetValue() { return Ratio(m_Summed, m_Count, 1.0f, m_Summed); }

TSTargetDesc* BookingPercent::GetDescStatic() {
    return TSDescribeClassOnce<BookingPercent>(*Booking::GetDescStatic(), "BookingPercent");
}

void BookingPercent::Describe(TSTargetDesc& desc) {
    static TSObjectPVPBooking part;
    static TSObjectPVPBookingINT total;
    desc.AddProperty("part", TSBindSetter<&BookingPercent::Setpart>(), TSBindGetter<&BookingPercent::m_Part>(), &part,
                     2);
    desc.AddProperty("total", TSBindSetter<&BookingPercent::Settotal>(), TSBindGetter<&BookingPercent::m_Total>(),
                     &total, 2);
}

void BookingPercent::PostInitialize() {
    Booking::PostInitialize();
    if (!m_Part || !m_Total) reportMissing(*this, "\"part\" or \"total\"");
}

TSUcs2 BookingPercent::Convert(const BookingValue& value) {
    // The format pads with zeros to five characters before the percent sign: 7.5 becomes "07.50%",
    // 100 becomes "100.00%".
    return formatted("%n%%", Qe::ffloat(value.AsFloat(), "05.2f"));
}

// Passes itself as the converter, since the result is a percentage whatever `part` holds. Part 1
// of total 8 gives 1 * 100 / 8 = 12.5, shown as "12.50%".
TSUcs2 BookingPercent::GetValue() { return Ratio(m_Part, m_Total, 100.0f, this); }

// ---- the interfaces ------------------------------------------------------------------------------

TSTargetDesc* BookingInterface_INT::GetDescStatic() {
    return TSDescribeClassOnce<BookingInterface_INT>(TSTarget::GetDescStatic(), "BookingInterface_INT");
}

void BookingInterface_INT::Describe(TSTargetDesc& desc) {
    static TSObjectPVPBookingINT booking;
    desc.AddProperty("Booking", TSBindSetter<&BookingInterface_INT::SetBooking>(),
                     TSBindGetter<&BookingInterface_INT::m_Booking>(), &booking, 0);
    // The last argument names the payload type. Slots declared "void" still have handlers with an
    // s64 parameter, which they ignore.
    desc.AddSlot("inc", TSBindSlot<&BookingInterface_INT::Oninc>(), "void");
    desc.AddSlot("add", TSBindSlot<&BookingInterface_INT::Onadd>(), "Qe::s64");
    desc.AddSlot("set", TSBindSlot<&BookingInterface_INT::Onset>(), "Qe::s64");
    desc.AddSlot("setMax", TSBindSlot<&BookingInterface_INT::OnsetMax>(), "Qe::s64");
    desc.AddSlot("get", TSBindSlot<&BookingInterface_INT::Onget>(), "void");
    SignalvalueActualIndex = unsigned(desc.AddSignal("valueActual", "Qe::s64"));
    SignalvalueAllTimeIndex = unsigned(desc.AddSignal("valueAllTime", "Qe::s64"));
}

void BookingInterface_INT::PostInitialize() {
    if (!m_Booking) reportMissing(*this, "\"Booking\"");
}

namespace {
// Folds a missing booking and a missing handler into one null, so each writing slot needs a single
// test. It takes the base type and so serves all three interfaces.
SettingsHandler* handlerOf(Booking* booking) { return booking ? booking->m_Handler : nullptr; }
} // namespace

void BookingInterface_INT::Oninc(const s64&) {
    if (SettingsHandler* handler = handlerOf(m_Booking)) handler->IncBooking(m_Booking);
}
// Add, set and setMax only wrap the number; how it combines with the two stored values is decided
// in the handler's method.
void BookingInterface_INT::Onadd(const s64& v) {
    if (SettingsHandler* handler = handlerOf(m_Booking)) handler->AddBooking(m_Booking, BookingValue(v));
}
void BookingInterface_INT::Onset(const s64& v) {
    if (SettingsHandler* handler = handlerOf(m_Booking)) handler->SetBooking(m_Booking, BookingValue(v));
}
void BookingInterface_INT::OnsetMax(const s64& v) {
    if (SettingsHandler* handler = handlerOf(m_Booking)) handler->MaxBooking(m_Booking, BookingValue(v));
}
void BookingInterface_INT::Onget(const s64&) {
    if (!m_Booking) return;
    // Both values are fetched before the first signal goes out, so a receiver that changes the
    // booking in response to valueActual does not alter the valueAllTime that follows. A booking
    // without a handler still answers, with its defaults.
    const BookingValuePair pair = m_Booking->Get();
    EmitInt(SignalvalueActualIndex, pair.m_Actual.AsInt());
    EmitInt(SignalvalueAllTimeIndex, pair.m_AllTime.AsInt());
}

TSTargetDesc* BookingInterface_String::GetDescStatic() {
    return TSDescribeClassOnce<BookingInterface_String>(TSTarget::GetDescStatic(), "BookingInterface_String");
}

void BookingInterface_String::Describe(TSTargetDesc& desc) {
    static TSObjectPVPBookingString booking;
    desc.AddProperty("Booking", TSBindSetter<&BookingInterface_String::SetBooking>(),
                     TSBindGetter<&BookingInterface_String::m_Booking>(), &booking, 2);
    desc.AddSlot("set", TSBindSlot<&BookingInterface_String::Onset>(), "TSUcs2");
    desc.AddSlot("get", TSBindSlot<&BookingInterface_String::Onget>(), "void");
    SignalvalueActualIndex = unsigned(desc.AddSignal("valueActual", "TSUcs2"));
    SignalvalueAllTimeIndex = unsigned(desc.AddSignal("valueAllTime", "TSUcs2"));
}

void BookingInterface_String::PostInitialize() {
    if (!m_Booking) reportMissing(*this, "\"Booking\"");
}

void BookingInterface_String::Onset(const TSUcs2& v) {
    if (SettingsHandler* handler = handlerOf(m_Booking)) handler->SetBooking(m_Booking, BookingValue(v));
}
void BookingInterface_String::Onget(const s64&) {
    if (!m_Booking) return;
    // As with integers, one read serves both signals, and a missing handler yields the default
    // text for each.
    const BookingValuePair pair = m_Booking->Get();
    EmitText(SignalvalueActualIndex, pair.m_Actual.AsStr());
    EmitText(SignalvalueAllTimeIndex, pair.m_AllTime.AsStr());
}

TSTargetDesc* BookingInterface_Time::GetDescStatic() {
    return TSDescribeClassOnce<BookingInterface_Time>(TSTarget::GetDescStatic(), "BookingInterface_Time");
}

void BookingInterface_Time::Describe(TSTargetDesc& desc) {
    static TSObjectPVPBookingTIME booking;
    desc.AddProperty("Booking", TSBindSetter<&BookingInterface_Time::SetBooking>(),
                     TSBindGetter<&BookingInterface_Time::m_Booking>(), &booking, 2);
    // This interface declares no signals: time goes in through these slots but cannot be read back
    // here.
    desc.AddSlot("add", TSBindSlot<&BookingInterface_Time::Onadd>(), "float");
    desc.AddSlot("startTimer", TSBindSlot<&BookingInterface_Time::OnstartTimer>(), "void");
    desc.AddSlot("addTimeAndRestartTimer", TSBindSlot<&BookingInterface_Time::OnaddTimeAndRestartTimer>(), "void");
}

void BookingInterface_Time::PostInitialize() {
    if (!m_Booking) reportMissing(*this, "\"Booking\"");
}

void BookingInterface_Time::Onadd(const f32& seconds) {
    if (SettingsHandler* handler = handlerOf(m_Booking)) handler->AddBooking(m_Booking, BookingValue(seconds));
}
// Starting again discards the time run so far without adding it. If the timer was not started, the
// first interval counts from logic time 0, which Initialize sets.
void BookingInterface_Time::OnstartTimer(const s64&) { m_TimerStart = m_Engine->GetLogicTime(); }
void BookingInterface_Time::OnaddTimeAndRestartTimer(const s64&) {
    // The clock is read once and serves as the end of one interval and the start of the next, so
    // they join without a gap. Started at 10.0 and called at 12.5 and 14.0, it adds 2.5 and then
    // 1.5.
    const f32 now = m_Engine->GetLogicTime();
    const f32 elapsed = now - m_TimerStart;
    // An interval of zero, or a negative one after the clock went back, adds nothing, but the
    // start still moves to the present clock.
    if (elapsed > 0.0f) Onadd(elapsed);
    m_TimerStart = now;
}

namespace {
// Runs during static initialization; the bool exists only to carry the call. A new kind needs a
// line here, but its position is free with regard to its base, since each GetDescStatic fetches
// the base description itself.
const bool registeredBooking = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    types.Add(&Booking::GetDescStatic);
    types.Add(&BookingINT::GetDescStatic);
    types.Add(&BookingString::GetDescStatic);
    types.Add(&BookingTIME::GetDescStatic);
    types.Add(&BookingAverage::GetDescStatic);
    types.Add(&BookingPercent::GetDescStatic);
    types.Add(&BookingInterface_INT::GetDescStatic);
    types.Add(&BookingInterface_String::GetDescStatic);
    types.Add(&BookingInterface_Time::GetDescStatic);
    return true;
}();
} // namespace
