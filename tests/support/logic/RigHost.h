#pragma once
// A host for logic tests: English and current-language string tables in
// memory and a switch saying whether the current language is localised,
// answering lookups as the pinball host does:
//   - GetEngString: the English text, else the key (empty for an empty key);
//   - GetString(key, englishOnly): English only gives GetEngString; else
//     empty for an empty key, the current language's text, falling back to
//     GetEngString;
//   - GetStringU16: the key as UTF-8 (at most 1024 bytes), then GetString;
//   - RegisterString(U16): a lookup whose answer is dropped (counted here).
#include "CTessel/Common/TSInterface.h"

#include <map>
#include <string>

class RigHost : public TSInterface {
public:
    std::map<std::string, std::u16string> english;
    std::map<std::string, std::u16string> current;
    bool localised = true; // IsLocalizationEnabled
    int registered = 0;    // RegisterString calls

    bool IsLocalizationEnabled() override { return localised; }
    void RegisterString(const Qe::PureString& key) override;
    void RegisterStringU16(const Qe::PureUcs2& key) override;
    TSUcs2 GetString(const Qe::PureString& key, bool englishOnly) override;
    TSUcs2 GetStringU16(const Qe::PureUcs2& key, bool englishOnly) override;
    TSUcs2 GetEngString(const Qe::PureString& key) override;
    TSUcs2 GetEngStringU16(const Qe::PureUcs2& key) override;
};
