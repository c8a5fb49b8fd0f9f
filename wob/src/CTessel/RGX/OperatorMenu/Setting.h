#pragma once
// The table's operator adjustments. A setting offers up to ten named
// choices; the choice made is stored as its index in the store's group
// "settings" and told to the table's rules by the signal "setted". In the
// operator menu the operator enters a setting, steps through its choices and
// saves one. Five presets name a choice each; "NormalFactory" is the
// factory choice.
#include "CTessel/RGX/OperatorMenu/GUIMenu.h"

class SettingsHandler;
class BookingValue;

enum ePreset { ExtraEasy = 0, Easy = 1, NormalFactory = 2, Hard = 3, ExtraHard = 4 };

// Logic type "Setting" (counted: "SettingX3" has value_0 to value_2; a
// plain "Setting" ten).
class Setting : public GUIFolderElement {
public:
    static constexpr int kChoices = 10;
    static constexpr s64 kUndefined = -0x7FFFFFFFFFFFFFFFLL - 1;
    static constexpr s32 kNoAct = -0x7FFFFFFF - 1;
    // The saved message shows while editState counts down from here to 1.
    static constexpr s32 kSavedMessage = 100;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Registers the name; the factory choice is shown until the store loads.
    void Initialize() override;
    // The stored choice is shown; reports a setting without a handler.
    void PostInitialize() override;
    TSUcs2 GetTag() override { return m_Parent ? m_Parent->GetTag() : TSUcs2(); }
    bool Enter() override;
    bool Left() override;
    bool Right() override;
    bool Back() override;
    void Render(GUIDisplay& display) override;
    int GetAct() override { return m_Act; }

    virtual void PresetSetting(const Qe::PureString& presetName);
    // Emits "setted" with the stored choice, or the factory one while the
    // operator menu forces factory values.
    virtual void Apply();
    virtual bool IsFactorySetting() { return IsPreset(NormalFactory); }

    bool IsPreset(ePreset preset);
    // Stores `choice`, shows it and applies it.
    void Set(int choice);
    // To the next (previous) choice with a text, wrapping; from a choice
    // outside 0-9 the search starts at 0 (9). Without any text: unchanged.
    void NextValue();
    void PreviousValue();

    // The stored choice; null while no handler registered the setting.
    const BookingValue* Stored() const;
    // `act` from the stored choice (the factory one without a store).
    void ReadBack();
    // The display key of choice `act`; empty outside 0-9.
    const TSStr& ValueText(s32 act) const;
    s64 Preset(int preset) const { return m_Presets[preset]; }

    void SetValue(u16 number, const TSStr& v) { m_Values[number < kChoices ? number : 0] = v; }
    TSStr& GetValue(u16 number) { return m_Values[number < kChoices ? number : 0]; }
    void SetPreset(u16 number, const s64& v) { m_Presets[number < 5 ? number : 0] = v; }
    s64& GetPreset(u16 number) { return m_Presets[number < 5 ? number : 0]; }

    static unsigned SignalsettedIndex;
    static unsigned SignalexitIndex;

    TSStr m_Values[kChoices];
    s64 m_Presets[5] = {kUndefined, kUndefined, kUndefined, kUndefined, kUndefined};
    SettingsHandler* m_Handler = nullptr;
    s32 m_Index = -1;
    s32 m_Act = kNoAct;
    s32 m_EditState = 0;
    // A choice was stored in this edit and not changed since: Back then
    // leaves the setting at once, as from browsing.
    bool m_JustStored = false;
};

// Logic type "FreeSetting": outside the factory rules; always factory and
// never forced.
class FreeSetting : public Setting {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    void Initialize() override { Setting::Initialize(); }
    // An undefined preset keeps the choice and emits it again.
    void PresetSetting(const Qe::PureString& presetName) override;
    void Apply() override;
    bool IsFactorySetting() override { return true; }
    virtual bool IsPreset(ePreset) { return false; }
};

// Logic type "PreSetter": applies one preset to every setting.
class PreSetter : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void PostInitialize() override;
    void PresetSetting(const Qe::PureString& presetName);

private:
    void OnExtraEasy(const s64&) { PresetSetting(Qe::PureString("ExtraEasy")); }
    void OnEasy(const s64&) { PresetSetting(Qe::PureString("Easy")); }
    void OnFactory(const s64&) { PresetSetting(Qe::PureString("NormalFactory")); }
    void OnHard(const s64&) { PresetSetting(Qe::PureString("Hard")); }
    void OnExtraHard(const s64&) { PresetSetting(Qe::PureString("ExtraHard")); }
};
