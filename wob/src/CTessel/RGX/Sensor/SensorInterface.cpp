/*
 * Relays one sensor's ball traffic to a game mode and offers helpers for ball masks.
 * TSSensorInterface::Onset is the hub: it adds or removes the interface on the sensor's listener
 * list, after which the sensor drives EnteredCB and LeftCB. State says whether the interface is
 * switched on, SavedState what to return to when the owner runs again, so Pause and Continue work
 * through that pair. The queries read the sensor's live mask or its Bag, which is shared with the
 * sensor and its other users. Bits2Balls and BallSelector hold no state and answer within the slot
 * call.
 */
#include "CTessel/RGX/Sensor/SensorInterface.h"

#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/TSTable.h"
#include "physics/Ball.h"

#include <cfloat>

namespace {
// Keeps the shift within 0 to 31, as a shift by 32 or more is undefined. Indices wrap: 33 gives
// bit 1, -1 gives bit 31.
u32 ballBit(s64 ball) { return 1u << (u32(ball) & 31u); }
} // namespace

// ---- sensor interface ------------------------------------------------------------------------

unsigned TSSensorInterface::SignalballInside = 0;
unsigned TSSensorInterface::Signalentered = 0;
unsigned TSSensorInterface::SignalenteredList = 0;
unsigned TSSensorInterface::Signalleaved = 0;
unsigned TSSensorInterface::SignalleavedList = 0;
unsigned TSSensorInterface::Signalinside = 0;
unsigned TSSensorInterface::SignalinsideBits = 0;
unsigned TSSensorInterface::SignalnothingInside = 0;
unsigned TSSensorInterface::SignalinsideFirst = 0;
unsigned TSSensorInterface::Signalempty = 0;
unsigned TSSensorInterface::SignalbagBits = 0;

TSTargetDesc* TSSensorInterface::GetDescStatic() {
    return TSDescribeClassOnce<TSSensorInterface>(*TSSensorInterfaceBase::GetDescStatic(), "SensorInterface");
}

void TSSensorInterface::Describe(TSTargetDesc& desc) {
    static TSBoolPVP state, saved, onEntered, offLeaved;
    static TSObjectPVPTSSensor sensor;
    // Same default as the initialiser of m_OnEntered; keep the two equal.
    onEntered.SetDefaultValue(true);
    using I = TSSensorInterface;
    desc.AddProperty("State", TSBindSetter<&I::SetState>(), TSBindGetter<&I::m_State>(), &state, 3);
    desc.AddProperty("SavedState", TSBindSetter<&I::SetSavedState>(), TSBindGetter<&I::m_SavedState>(), &saved, 3);
    desc.AddProperty("OnEntered", TSBindSetter<&I::SetOnEntered>(), TSBindGetter<&I::m_OnEntered>(), &onEntered, 2);
    desc.AddProperty("OffLeaved", TSBindSetter<&I::SetOffLeaved>(), TSBindGetter<&I::m_OffLeaved>(), &offLeaved, 2);
    desc.AddProperty("sensor", TSBindSetter<&I::Setsensor>(), TSBindGetter<&I::m_Sensor>(), &sensor, 0);
    desc.AddSlot("setOn", TSBindSlot<&I::SlotSetOn>(), "void");
    desc.AddSlot("setOff", TSBindSlot<&I::SlotSetOff>(), "void");
    desc.AddSlot("set", TSBindSlot<&I::Onset>(), "bool");
    desc.AddSlot("getInside", TSBindSlot<&I::SlotGetInside>(), "void");
    desc.AddSlot("getInsideBits", TSBindSlot<&I::SlotGetInsideBits>(), "void");
    desc.AddSlot("getInsideFirst", TSBindSlot<&I::SlotGetInsideFirst>(), "void");
    desc.AddSlot("getSafeInsideFirst", TSBindSlot<&I::SlotGetSafeInsideFirst>(), "void");
    desc.AddSlot("getBagBits", TSBindSlot<&I::SlotGetBagBits>(), "void");
    desc.AddSlot("removeFromBag", TSBindSlot<&I::OnremoveFromBag>(), "Qe::s64");
    desc.AddSlot("insertToBag", TSBindSlot<&I::OninsertToBag>(), "Qe::s64");
    desc.AddSlot("isBallInside", TSBindSlot<&I::OnisBallInside>(), "Qe::s64");
    SignalballInside = unsigned(desc.AddSignal("ballInside", "bool"));
    Signalentered = unsigned(desc.AddSignal("entered", "void"));
    SignalenteredList = unsigned(desc.AddSignal("enteredList", "Qe::s64"));
    Signalleaved = unsigned(desc.AddSignal("leaved", "void"));
    SignalleavedList = unsigned(desc.AddSignal("leavedList", "Qe::s64"));
    Signalinside = unsigned(desc.AddSignal("inside", "void"));
    SignalinsideBits = unsigned(desc.AddSignal("insideBits", "Qe::s64"));
    SignalnothingInside = unsigned(desc.AddSignal("nothingInside", "void"));
    SignalinsideFirst = unsigned(desc.AddSignal("insideFirst", "Qe::s64"));
    Signalempty = unsigned(desc.AddSignal("empty", "void"));
    SignalbagBits = unsigned(desc.AddSignal("bagBits", "Qe::s64"));
}

void TSSensorInterface::Initialize() {
    m_State = false;
    m_SavedState = false;
}

void TSSensorInterface::Reset() {
    m_State = false;
    ResetProcess();
}

void TSSensorInterface::Onset(const bool& on) {
    if (!m_Sensor || !GetOwner()) return;
    // While the owner is stopped the request is just remembered, and Continue applies it. An
    // unchanged state also ends here, so a repeated "set" emits nothing and does not register
    // twice.
    if (!OwnerRuns() || on == m_State) {
        m_SavedState = on;
        return;
    }
    // Both flags change before any callback runs, so a handler that sends the same "set" again
    // returns at the check above.
    m_State = on;
    m_SavedState = on;
    const u32 inside = m_Sensor->Inside();
    if (on) {
        // Balls already inside are reported as if they had just entered, but not when AddListener
        // returns false because the interface was registered already.
        if (m_Sensor->AddListener(this) && m_OnEntered && inside) EnteredCB(m_Sensor, int(inside));
    } else {
        // Reports the balls still inside as having left. The sensor goes on counting them, so
        // LeftCB finds Inside() nonzero and adds no "empty".
        if (m_OffLeaved && inside) LeftCB(m_Sensor, int(inside));
        m_Sensor->RemoveListener(this);
    }
}

void TSSensorInterface::EnteredCB(TSSensor*, int mask) {
    if (!m_Sensor || !OwnerRuns()) return;
    // One "entered" per callback however many balls came in, then one "enteredList" per ball: mask
    // 5 gives "entered", then 0 and 2.
    EmitVoid(Signalentered);
    EmitBalls(this, SignalenteredList, u32(mask));
}

void TSSensorInterface::LeftCB(TSSensor*, int mask) {
    if (!m_Sensor || !OwnerRuns()) return;
    EmitVoid(Signalleaved);
    EmitBalls(this, SignalleavedList, u32(mask));
    // Asks the sensor, not the mask: one ball may leave while another stays. Here "empty" follows
    // the list, whereas the sensor's own "empty" comes before its list.
    if (m_Sensor->Inside() == 0) EmitVoid(Signalempty);
}

void TSSensorInterface::Deallocate(TSResource* resource) {
    // Leaves the listener list before the base class handles the release, so that the sensor keeps
    // no pointer to this interface. State drops with it, and a later Onset(true) counts as a
    // change and registers again.
    if (m_Sensor) m_Sensor->RemoveListener(this);
    m_State = false;
    TSSensorInterfaceBase::Deallocate(resource);
}

void TSSensorInterface::Pause(bool) {
    // State itself stays as it was; what is saved here is what Continue passes to Onset.
    m_SavedState = m_State;
    if (m_Sensor) m_Sensor->RemoveListener(this);
}

void TSSensorInterface::Continue() {
    // A pause that kept the resources left State on but unregistered: the
    // continue registers it again as after a release.
    if (m_Sensor && GetOwner()) m_State = false;
    // With OnEntered set, balls lying in the sensor are reported again on this switch-on. If the
    // owner still does not run, Onset merely keeps the saved value for the next Continue.
    Onset(m_SavedState);
}

void TSSensorInterface::OngetInside() {
    if (!m_State || !m_Sensor) return;
    EmitVoid(m_Sensor->Inside() ? Signalinside : SignalnothingInside);
}

void TSSensorInterface::OngetInsideBits() {
    if (!m_State || !m_Sensor) return;
    // Widened from an unsigned mask, so the value is not negative even with ball 31 inside.
    EmitInt(SignalinsideBits, s64(m_Sensor->Inside()));
}

void TSSensorInterface::OngetInsideFirst() {
    if (!m_State || !m_Sensor) return;
    const u32 inside = m_Sensor->Inside();
    if (inside)
        EmitInt(SignalinsideFirst, LowestBall(inside));
    else
        EmitVoid(SignalnothingInside);
}

void TSSensorInterface::OnisBallInside(const s64& ball) {
    if (!m_State || !m_Sensor) return;
    // The index wraps as in ballBit, so asking for ball 32 answers for ball 0.
    EmitBool(SignalballInside, (m_Sensor->Inside() & ballBit(ball)) != 0);
}

// Hands out the balls of the Bag one per call, lowest first. A Bag of 6 yields ball 1 and becomes
// 4, the next call yields ball 2, the one after that "nothingInside".
void TSSensorInterface::OngetSafeInsideFirst() {
    if (!m_Sensor) return;
    const u32 bag = u32(m_Sensor->m_Bag);
    const int bit = bag ? LowestBall(bag) : -1;
    // Taken out before the signal, so a handler that asks again at once gets the next ball. This
    // happens with State off too, where no signal follows.
    if (bag) m_Sensor->m_Bag = s32(bag & ~(1u << bit));
    if (!m_State) return;
    if (bag)
        EmitInt(SignalinsideFirst, bit);
    else
        EmitVoid(SignalnothingInside);
}

void TSSensorInterface::OngetBagBits() {
    // Answers with State off as well. The Bag is signed: with ball 31 in it the value sent is
    // negative, but its low 32 bits are still the mask.
    if (m_Sensor) EmitInt(SignalbagBits, s64(m_Sensor->m_Bag));
}

void TSSensorInterface::OnremoveFromBag(const s64& ball) {
    if (m_Sensor) m_Sensor->m_Bag = s32(u32(m_Sensor->m_Bag) | ballBit(ball));
}

void TSSensorInterface::OninsertToBag(const s64& ball) {
    if (m_Sensor) m_Sensor->m_Bag = s32(u32(m_Sensor->m_Bag) & ~ballBit(ball));
}

// ---- Bits2Balls ------------------------------------------------------------------------------

unsigned Bits2Balls::Signalballs = 0;
unsigned Bits2Balls::Signalfirst = 0;
unsigned Bits2Balls::Signalcount = 0;
unsigned Bits2Balls::Signalempty = 0;

TSTargetDesc* Bits2Balls::GetDescStatic() {
    return TSDescribeClassOnce<Bits2Balls>(TSTarget::GetDescStatic(), "Bits2Balls");
}

void Bits2Balls::Describe(TSTargetDesc& desc) {
    desc.AddSlot("bits", TSBindSlot<&Bits2Balls::Onbits>(), "Qe::s64");
    Signalballs = unsigned(desc.AddSignal("balls", "Qe::s64"));
    Signalfirst = unsigned(desc.AddSignal("first", "Qe::s64"));
    Signalcount = unsigned(desc.AddSignal("count", "Qe::s64"));
    Signalempty = unsigned(desc.AddSignal("empty", "void"));
}

void Bits2Balls::Onbits(const s64& mask) {
    // Drops the upper half, so a negative value from "bagBits" splits into the right balls.
    const u32 bits = u32(mask);
    int count = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(bits & (1u << bit))) continue;
        EmitInt(Signalballs, bit);
        // A mask of 10 emits "balls" 1, "first" 1, "balls" 3, then "count" 2. A mask of 0 emits
        // "count" 0, then "empty".
        if (count++ == 0) EmitInt(Signalfirst, bit);
    }
    EmitInt(Signalcount, count);
    if (count == 0) EmitVoid(Signalempty);
}

// ---- BallSelector ----------------------------------------------------------------------------

unsigned BallSelector::SignaltopBall = 0;
unsigned BallSelector::SignalnoBall = 0;

TSTargetDesc* BallSelector::GetDescStatic() {
    return TSDescribeClassOnce<BallSelector>(TSTarget::GetDescStatic(), "BallSelector");
}

void BallSelector::Describe(TSTargetDesc& desc) {
    desc.AddSlot("getTopBallfromBits", TSBindSlot<&BallSelector::OngetTopBallfromBits>(), "Qe::s64");
    desc.AddSlot("getTopBallfromBitsBy_Y", TSBindSlot<&BallSelector::OngetTopBallfromBitsBy_Y>(), "Qe::s64");
    desc.AddSlot("getTopBallfromBitsBy_Z", TSBindSlot<&BallSelector::OngetTopBallfromBitsBy_Z>(), "Qe::s64");
    SignaltopBall = unsigned(desc.AddSignal("topBall", "Qe::s64"));
    SignalnoBall = unsigned(desc.AddSignal("noBall", "void"));
}

void BallSelector::select(s64 mask, int axis) {
    // Tests all 64 bits, while the loop looks at the low 32. A mask with high bits alone therefore
    // gives "topBall" -1, not "noBall".
    if (mask == 0) {
        EmitVoid(SignalnoBall);
        return;
    }
    TSTable* table = TSTable::Of(GetEngine());
    s64 chosen = -1;
    f32 best = -FLT_MAX;
    // Without a table the loop is skipped and -1 is sent.
    for (int bit = 0; table && bit < 32; ++bit) {
        if (!(u32(mask) & (1u << bit))) continue;
        // A bit whose slot holds no ball (or one without its physics ball)
        // names nothing.
        TSBall* ball = bit < table->m_Balls.count ? table->m_Balls[bit] : nullptr;
        if (!ball || !ball->m_Ball) continue;
        const Qe::Point3_float& at = ball->m_Ball->m_Position;
        const f32 height = axis == 2 ? at.z : at.y;
        // Strictly greater, so of two balls at equal height the lower index wins.
        if (height > best) {
            best = height;
            chosen = bit;
        }
    }
    EmitInt(SignaltopBall, chosen);
}
