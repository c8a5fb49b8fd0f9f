#pragma once
// The pinball game's host of the table logic: localised table texts from
// the table string tables (tableStringTable, the current language's, and
// tableStringTable_eng, English's), the control method, the free view and
// the localisation switch. A key missing from the current language falls
// back to English, then to the key itself; an empty key gives the empty
// text.
#include "CTessel/Common/TSInterface.h"

class RGXInterface : public TSInterface {
public:
    int GetControlMethod() override;
    // The current language is English, French, Italian, German or Spanish.
    bool IsLocalizationEnabled() override;
    bool IsFreeViewEnabled() override { return true; }
    // A lookup whose answer is dropped.
    void RegisterString(const Qe::PureString& key) override;
    void RegisterStringU16(const Qe::PureUcs2& key) override;
    TSUcs2 GetString(const Qe::PureString& key, bool english) override;
    // The key as UTF-8 (at most 1024 bytes), then GetString.
    TSUcs2 GetStringU16(const Qe::PureUcs2& key, bool english) override;
    TSUcs2 GetEngString(const Qe::PureString& key) override;
    TSUcs2 GetEngStringU16(const Qe::PureUcs2& key) override;
    void OnPlayerChange(int player) override { (void)player; }
};
