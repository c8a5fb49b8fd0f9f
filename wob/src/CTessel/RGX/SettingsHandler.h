#pragma once
// The table's operator settings and statistics: a stand-in with the members
// the table calls (recorded in StandInCalls) until its class is built.
#include "CTessel/Common/TSTarget.h"

// Logic type "SettingsHandler".
class SettingsHandler : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    virtual void ApplyAllSettings();
    // The audit counters cleared (the slot "resetBookings" and the operator
    // menu's ResetBookings).
    virtual void OnresetBookings();
    virtual int GetStatsNum() { return 0; }
    virtual TSUcs2 GetStatName(int index) {
        (void)index;
        return TSUcs2();
    }
    virtual u64 GetStatValue(int index, bool allTime) {
        (void)index;
        (void)allTime;
        return 0;
    }
};
