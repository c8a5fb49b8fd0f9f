#pragma once
// The logic's side of the on-screen buttons: objects that show, enable and
// dress one button type through the table (which keeps one entry per type
// and tells the host's OSBInterface), an event object that drives the
// launch button directly, and the challenge selection.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/OSBInterface.h"

class TSTable;

// Logic type "OnScreenButtons". Changes of State, Enabled, Texture and
// DisabledTexture reach the table once the object is initialised; Type and
// Position only take effect with the next State change.
class OnScreenButtons : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Remembers Enabled and the textures as the reset values.
    void Initialize() override;
    // Back to the reset values without a push, then hidden (pushed).
    void Reset() override;

    void SetState(const bool& v);
    void SetEnabled(const bool& v);
    void SetType(const long long& v) { m_Type = v; }
    void SetPosition(const long long& v) { m_Position = v; }
    void SetTexture(const TSStr& v);
    void SetDisabledTexture(const TSStr& v);

    bool m_State = false;
    bool m_Enabled = true;
    long long m_Type = OSB_Launch;
    long long m_Position = 0;
    TSStr m_Texture;
    TSStr m_DisabledTexture;

private:
    // The button type this object drives; false (reported once) when Type
    // holds no listed value: such an object never reaches the table.
    bool validType() const { return m_Type >= 0 && m_Type < OSB_Count; }
    // The table's entry of this type pushed with `change` applied.
    template <class Change>
    void pushFromStored(Change change);
    void pushOwn();

    void OnOn(const s64&) { SetState(true); }
    void OnOff(const s64&) { SetState(false); }
    void OnSet(const bool& v) { SetState(v); }
    void OnGet(const s64&);
    void OnEnable(const s64&) { SetEnabled(true); }
    void OnDisable(const s64&) { SetEnabled(false); }
    void OnSetEnabled(const bool& v) { SetEnabled(v); }
    void OnSetTexture(const TSStr& v) { SetTexture(v); }
    void OnSetDisabledTexture(const TSStr& v) { SetDisabledTexture(v); }

    bool m_ResetEnabled = true;
    TSStr m_ResetTexture;
    TSStr m_ResetDisabledTexture;
    bool m_ReportedType = false;
};

// Logic type "SysEvent": "launchbutton_start" and "launchbutton_stop" show
// and hide the launch button on the host directly; the table's entry of the
// launch button stays as it was.
class SysEvent : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    virtual void OnInitialize() {}

    void SetType(const TSStr& v) { m_Type.Set(v.view()); }
    TSStr m_Type;

private:
    void OnTrigger(const s64&);
};

// Logic type "ChallengeSelectorInterface": which challenge the table runs
// (-1, none, on this system).
class ChallengeSelectorInterface : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&);

private:
    void OnGet(const s64&);
};
