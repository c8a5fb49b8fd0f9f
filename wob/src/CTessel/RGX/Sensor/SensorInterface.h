#pragma once
// A game mode's view of one sensor (logic type "SensorInterface"): while it
// is switched on and its owner runs it re-emits the sensor's entries and
// exits, answers questions about the balls inside, and reads and edits the
// sensor's Bag. Beside it, two small objects over ball masks: "Bits2Balls"
// splits a mask into one signal per ball, "BallSelector" picks the ball
// that lies highest along Y or Z.
#include "CTessel/RGX/Sensor/TSSensor.h"

class TSSensorInterface : public TSSensorInterfaceBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Off, whatever the description set.
    void Initialize() override;
    void Reset() override;
    void EnteredCB(TSSensor* sensor, int mask) override;
    void LeftCB(TSSensor* sensor, int mask) override;
    // Never processed: the interface works through callbacks and slots.
    void EnableProcess() override {}
    void DisableProcess() override {}
    void Deallocate(TSResource* resource) override;
    void Pause(bool release) override;
    // Switches back to the state before the pause.
    void Continue() override;

    // "set", "setOn", "setOff".
    virtual void Onset(const bool& on);
    void OngetInside();
    void OngetInsideBits();
    void OngetInsideFirst();
    void OngetSafeInsideFirst();
    void OngetBagBits();
    // Sets the ball's bit: the ball is in the Bag afterwards.
    void OnremoveFromBag(const s64& ball);
    // Clears the ball's bit.
    void OninsertToBag(const s64& ball);
    void OnisBallInside(const s64& ball);

    void SetState(const bool& v) { m_State = v; }
    void SetSavedState(const bool& v) { m_SavedState = v; }
    void SetOnEntered(const bool& v) { m_OnEntered = v; }
    void SetOffLeaved(const bool& v) { m_OffLeaved = v; }
    void Setsensor(TSSensor* const& v) { m_Sensor = v; }

    static unsigned SignalballInside, Signalentered, SignalenteredList, Signalleaved, SignalleavedList, Signalinside,
        SignalinsideBits, SignalnothingInside, SignalinsideFirst, Signalempty, SignalbagBits;

    bool m_State = false;
    bool m_SavedState = false;
    bool m_OnEntered = true;
    bool m_OffLeaved = false;
    TSSensor* m_Sensor = nullptr;

private:
    void SlotSetOn(const s64&) { Onset(true); }
    void SlotSetOff(const s64&) { Onset(false); }
    void SlotGetInside(const s64&) { OngetInside(); }
    void SlotGetInsideBits(const s64&) { OngetInsideBits(); }
    void SlotGetInsideFirst(const s64&) { OngetInsideFirst(); }
    void SlotGetSafeInsideFirst(const s64&) { OngetSafeInsideFirst(); }
    void SlotGetBagBits(const s64&) { OngetBagBits(); }
};

class Bits2Balls : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // "balls" per set bit of the low 32 bits ("first" after the first one),
    // then "count", then "empty" for none.
    void Onbits(const s64& mask);

    static unsigned Signalballs, Signalfirst, Signalcount, Signalempty;
};

class BallSelector : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // "noBall" for 0; else "topBall" with the highest ball of the mask (ties
    // to the lower index; -1 when no set bit names a ball).
    void OngetTopBallfromBits(const s64& mask) { select(mask, 1); }
    void OngetTopBallfromBitsBy_Y(const s64& mask) { select(mask, 1); }
    void OngetTopBallfromBitsBy_Z(const s64& mask) { select(mask, 2); }

    static unsigned SignaltopBall, SignalnoBall;

private:
    void select(s64 mask, int axis);
};
