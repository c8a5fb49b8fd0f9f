#pragma once
// The game configuration (global gGameConfig), read once at boot from
// "game_cfg.qep|Config.cfg". Every top-level text value is kept as text
// behind typed getters, so a new key needs no code. The file is required
// data: a missing or unreadable one stops the program.
#include "qe/Array.h"
#include "qe/String.h"

namespace Qe {
class FileSystem;
}

class cGameConfig {
public:
    static constexpr const char* DefaultPath = "game_cfg.qep|Config.cfg";

    // Replaces what was read before. Fatal, naming the path, when the file
    // cannot be read or parsed.
    void Load(Qe::FileSystem& fileSystem, Qe::ConstString path = DefaultPath);
    // The same without stopping: false, with the reason (naming the path) in
    // `error`, when the file cannot be read or parsed; nothing is kept then.
    bool Read(Qe::FileSystem& fileSystem, Qe::ConstString path, Qe::String& error);

    bool Has(Qe::PureString key) const { return find_(key) >= 0; }
    // Sets one key as if the file had it (tests and tools); an empty
    // `value` keeps the key with an empty text.
    void Set(Qe::PureString key, Qe::PureString value);
    // Takes one key out.
    void Remove(Qe::PureString key);
    // The text, empty when the key is absent.
    Qe::PureString GetString(Qe::PureString key) const;
    // The number; `fallback` when absent or not a number (logged).
    int GetInt(Qe::PureString key, int fallback = 0) const;
    // "1", "true", "yes" (any case) are true; `fallback` when absent.
    bool GetBool(Qe::PureString key, bool fallback = false) const;

    // The keys the catalogue handler copies as its defaults.
    Qe::PureString GetStrServerIP() const { return GetString("StrServerIP"); }
    int GetServerPort() const { return GetInt("ServerPort"); }
    bool IsCrossPromotionEnabled() const { return GetBool("CrossPromotionEnabled"); }
    Qe::PureString GetGameServerIP() const { return GetString("GameServerIP"); }
    Qe::PureString GetRegServerIP() const { return GetString("RegServerIP"); }
    Qe::PureString GetOldGameServerIP() const { return GetString("OldGameServerIP"); }
    int GetOldGameServerPort() const { return GetInt("OldGameServerPort"); }
    // The feedback recipient; may be empty.
    Qe::PureString GetFeedbackMail() const { return GetString("FeedbackMail"); }
    // The program's version number that table versions are checked against
    // (key "GameVersion", 0 when absent).
    int GetGameVersion() const { return GetInt("GameVersion"); }
    // The download endpoints of the catalogue and notification packages
    // (https links; empty: no update leaves the machine) and the cap of a
    // table package in MiB (256 when absent).
    Qe::PureString GetCatalogueURL() const { return GetString("CatalogueURL"); }
    Qe::PureString GetPushDataURL() const { return GetString("PushDataURL"); }
    int GetMaxTablePackageMB() const { return GetInt("MaxTablePackageMB", 256); }

    int GetKeyCount() const { return m_Keys.count; }

private:
    int find_(Qe::PureString key) const;

    Qe::DynamicArray<Qe::String> m_Keys;
    Qe::DynamicArray<Qe::String> m_Values;
};

extern cGameConfig gGameConfig;
