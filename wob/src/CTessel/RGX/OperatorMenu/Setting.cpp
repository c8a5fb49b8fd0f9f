/*
 * Runs the operator adjustments: an edit state in m_EditState, the choice on show in m_Act, and
 * the signal that tells the rules the stored choice. Enter opens the edit and on a second press
 * stores through Set, Left and Right step m_Act alone, and Back drops an unsaved step by reading
 * the store again. The store is reached through the SettingsHandler that put itself and an index
 * into the setting; without it there is nothing to read back. FreeSetting ignores forced factory
 * values, and PreSetter passes a preset name on to the handler.
 */
#include "CTessel/RGX/OperatorMenu/Setting.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSInterface.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/OperatorMenu/GUIDisplay.h"
#include "CTessel/RGX/OperatorMenu/OperatorMenu.h"
#include "CTessel/RGX/OperatorMenu/SettingsHandler.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/Print.h"

unsigned Setting::SignalsettedIndex = 0;
unsigned Setting::SignalexitIndex = 0;

namespace {
// Indexed by ePreset, so the order must match the enum. The texts are also the property names by
// which PresetSetting looks a preset up.
const char* const kPresetNames[] = {"ExtraEasy", "Easy", "NormalFactory", "Hard", "ExtraHard"};
} // namespace

TSTargetDesc* Setting::GetDescStatic() {
    return TSDescribeClassOnce<Setting>(*GUIFolderElement::GetDescStatic(), "Setting");
}

void Setting::Describe(TSTargetDesc& desc) {
    static TSStringPVP text;
    static TSInt64PVP presets[5];
    desc.SetMultiSizes({kChoices});
    for (int n = 1; n < kChoices; ++n) desc.AddMultiSize(n);
    desc.AddPropertyRun("value_", 0, kChoices, TSBindSetter<&Setting::SetValue>(), TSBindGetter<&Setting::GetValue>(),
                        &text, 0);
    for (int i = 0; i < 5; ++i) {
        // A preset the logic leaves out stays kUndefined, for which IsPreset answers false.
        presets[i].SetDefaultValue(kUndefined);
        desc.AddProperty(kPresetNames[i], TSBindSetter<&Setting::SetPreset>(u16(i)),
                         TSBindGetter<&Setting::GetPreset>(u16(i)), &presets[i], 0);
    }
    SignalsettedIndex = unsigned(desc.AddSignal("setted", "Qe::s64"));
    SignalexitIndex = unsigned(desc.AddSignal("exit", "void"));
}

void Setting::Initialize() {
    // The parent is kept: the menu may have attached this setting already.
    GUIElement::Initialize();
    // An undefined preset has only zeros in its low 32 bits, so the narrowing turns it into choice
    // 0.
    m_Act = s32(m_Presets[NormalFactory]);
}

void Setting::PostInitialize() {
    m_EditState = 0;
    if (!m_Handler)
        log_ts.write(Qe::WARNING, "setting \"%n\": no settings handler registered it; it does nothing",
                     GetName().view());
    ReadBack();
}

const BookingValue* Setting::Stored() const { return m_Handler ? m_Handler->StoredSetting(m_Index) : nullptr; }

void Setting::ReadBack() {
    if (const BookingValue* stored = Stored()) m_Act = s32(stored->AsInt());
}

const TSStr& Setting::ValueText(s32 act) const {
    static const TSStr none;
    return act >= 0 && act < kChoices ? m_Values[act] : none;
}

void Setting::Set(int choice) {
    // The store comes first because Apply emits what it reads back from there; the other way round
    // the rules would get the old choice.
    if (m_Handler) m_Handler->StoreSetting(m_Index, choice);
    m_Act = choice;
    Apply();
}

void Setting::NextValue() {
    // With texts at 0, 1 and 3 the step from 1 finds 2 empty and stops at 3; from 9 the search
    // starts at 10 % 10 = 0. The tenth try is the present choice itself, so a lone text stays
    // chosen.
    const int from = m_Act >= 0 && m_Act < kChoices ? m_Act + 1 : 0;
    for (int i = 0; i < kChoices; ++i) {
        const int at = (from + i) % kChoices;
        if (m_Values[at].GetLength() > 0) {
            m_Act = at;
            return;
        }
    }
}

void Setting::PreviousValue() {
    // Adding kChoices keeps from - i at 0 or above, since % of a negative number would give a
    // negative index; from choice 0 the search runs from 9 down to 0.
    const int from = m_Act >= 0 && m_Act < kChoices ? m_Act - 1 + kChoices : kChoices - 1;
    for (int i = 0; i < kChoices; ++i) {
        const int at = (from - i) % kChoices;
        if (m_Values[at].GetLength() > 0) {
            m_Act = at;
            return;
        }
    }
}

void Setting::Apply() {
    const OperatorMenu* menu = Menu();
    // Forcing only changes what is emitted; the stored choice stays and goes out again with the
    // first Apply after the forcing ends.
    if (menu && menu->m_ForceFactory) {
        EmitInt(SignalsettedIndex, m_Presets[NormalFactory]);
        return;
    }
    if (const BookingValue* stored = Stored()) EmitInt(SignalsettedIndex, stored->AsInt());
}

bool Setting::IsPreset(ePreset preset) {
    if (preset < ExtraEasy || preset > ExtraHard) return false;
    const s64 value = m_Presets[preset];
    // The stored choice counts, not m_Act, so one merely stepped to in an edit does not match.
    const BookingValue* stored = Stored();
    if (!stored || value == kUndefined) return false;
    return stored->Equal(BookingValue(value));
}

void Setting::PresetSetting(const Qe::PureString& presetName) {
    TSStr name;
    name.Set(presetName);
    Set(int(s32(GetProperty<s64>(name, TSStr("s64")))));
}

bool Setting::Enter() {
    // Above 1 the saved message is showing; Enter then does nothing but still answers true.
    if (m_EditState == 0) {
        m_EditState = 1;
        m_JustStored = false;
    } else if (m_EditState == 1) {
        Set(m_Act);
        if (TSTable* table = TSTable::Of(m_Engine)) table->CommitPermanent();
        m_EditState = kSavedMessage;
        m_JustStored = true;
    }
    return true;
}

bool Setting::Back() {
    // After a store the operator is done with the setting: Back goes up a
    // level at once, as from browsing, not first to the browsing view.
    const bool leave = m_EditState == 0 || m_JustStored;
    m_JustStored = false;
    // An edit left without storing loses the choice stepped to: m_Act takes the stored one again
    // and the setting stays open for browsing.
    if (m_EditState != 0) {
        m_EditState = 0;
        ReadBack();
    }
    if (!leave) return true;
    if (m_Parent) m_Parent->FocusBack(this);
    EmitVoid(SignalexitIndex);
    return true;
}

bool Setting::Left() {
    if (m_EditState == 0) {
        if (m_Parent) m_Parent->Left();
    } else {
        PreviousValue();
        m_JustStored = false;
    }
    return true;
}

bool Setting::Right() {
    if (m_EditState == 0) {
        if (m_Parent) m_Parent->Right();
    } else if (m_EditState == 1) {
        NextValue();
        // A step after a store is a new unsaved change, so the next Back must drop it and return
        // to browsing instead of leaving.
        m_JustStored = false;
    }
    return true;
}

void Setting::Render(GUIDisplay& display) {
    display.Clear();
    const bool factory = s64(m_Act) == m_Presets[NormalFactory];
    auto text = [this](const char* key) { return TSLocalisedString(m_Engine, Qe::PureString(key)); };
    if (m_EditState > 1) {
        // Only the first drawing of the message sees the full count, so the sound starts once per
        // store.
        if (m_EditState == kSavedMessage)
            if (OperatorMenu* menu = Menu())
                if (SampleBase* sound = menu->m_SndSave) sound->Play();
        display.TextAt("C", "4", text(factory ? "Preforming factory" : "Saving new"), true);
        display.TextAt("C", "12", text(factory ? "adjustment value" : "adjustment value2"), true);
        // The time is counted in Render calls: from 100 the message is drawn 99 times, and at 1
        // the edit view returns.
        --m_EditState;
        return;
    }
    display.TextAt("C", "2", TSLocalisedString(m_Engine, m_EntryName.view()), m_EditState == 0);
    u16 buffer[GUIDisplay::kMaxText];
    Qe::StaticUcs2 line(buffer, GUIDisplay::kMaxText);
    line.format(Qe::PureString("%n%n"), Qe::fucs2(GetTag().view()), Qe::fs32(m_Parent ? m_Parent->GetAct() : 0));
    const int x = display.TextAt("L", "14", line, false);
    display.TextAt("R", "14", TSLocalisedString(m_Engine, ValueText(m_Act).view()), m_EditState == 1, float(x));
    if (factory) display.TextAt("R", "24", text("(FAC.SETTING)"), false);
}

// ---- FreeSetting -------------------------------------------------------------------------------

TSTargetDesc* FreeSetting::GetDescStatic() {
    return TSDescribeClassOnce<FreeSetting>(*Setting::GetDescStatic(), "FreeSetting");
}

void FreeSetting::PresetSetting(const Qe::PureString& presetName) {
    TSStr name;
    name.Set(presetName);
    const s64 value = GetProperty<s64>(name, TSStr("s64"));
    // Tested as s64 before the narrowing, which would turn kUndefined into choice 0 and store it.
    if (value < 0)
        Apply();
    else
        Set(int(s32(value)));
}

void FreeSetting::Apply() {
    if (const BookingValue* stored = Stored()) EmitInt(SignalsettedIndex, stored->AsInt());
}

// ---- PreSetter ---------------------------------------------------------------------------------

TSTargetDesc* PreSetter::GetDescStatic() {
    return TSDescribeClassOnce<PreSetter>(TSTarget::GetDescStatic(), "PreSetter");
}

void PreSetter::Describe(TSTargetDesc& desc) {
    desc.AddSlot("resetExtraEasySettings", TSBindSlot<&PreSetter::OnExtraEasy>(), "void");
    desc.AddSlot("resetEasySettings", TSBindSlot<&PreSetter::OnEasy>(), "void");
    desc.AddSlot("resetFactorySettings", TSBindSlot<&PreSetter::OnFactory>(), "void");
    desc.AddSlot("resetHardSettings", TSBindSlot<&PreSetter::OnHard>(), "void");
    desc.AddSlot("resetExtraHardSettings", TSBindSlot<&PreSetter::OnExtraHard>(), "void");
}

void PreSetter::PostInitialize() {
    if (!m_Engine->GetSingleton(TSStr("SettingsHandler"), false))
        log_ts.write(Qe::WARNING, "preset \"%n\": the table has no settings handler; it does nothing",
                     GetName().view());
}

void PreSetter::PresetSetting(const Qe::PureString& presetName) {
    if (auto* handler = static_cast<SettingsHandler*>(m_Engine->GetSingleton(TSStr("SettingsHandler"), false)))
        handler->PresetSetting(presetName);
}

namespace {
// The initialiser runs during static initialisation and exists for its side effect, the
// registration of the three types.
const bool registeredSetting = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    types.Add(&Setting::GetDescStatic);
    types.Add(&FreeSetting::GetDescStatic);
    types.Add(&PreSetter::GetDescStatic);
    return true;
}();
} // namespace
