#pragma once
// The operator's checks of the table's hardware stand-ins: menu elements
// that step through the table's sounds, dot-matrix animations, flashers or
// lamps and play, show or fire the selected one. Each takes the focus when
// entered, draws its page every menu step and hands the focus back on Back,
// after putting every lamp back under normal control.
//
// A tester with nothing to offer (no sample, animation or light, or a lamp
// tester without a program) shows its name and tag lines and refuses every
// key but Back.
#include "CTessel/Common/TSContainers.h"
#include "CTessel/RGX/OperatorMenu/GUIParent.h"
#include "qe/Array.h"
#include "shell/SoundManager.h"

class DotmatrixAnimation;
class Flash;
class SampleBase;
class TSLight;

// Logic type "GUISoundTester": plays the selected sample.
class GUISoundTester : public GUIElement {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    // The parent's selected index in two digits.
    TSUcs2 GetTag() override;
    // Lists the samples anew: every "SampleBase" but the physical sounds and
    // those marked "skipTest".
    void TakeFocus() override;
    // Stops the voice held and starts the selected sample. Enter, Left and
    // Right all answer false.
    bool Enter() override;
    bool Left() override;
    bool Right() override;
    bool Back() override;
    void Render(GUIDisplay& display) override;

    virtual int Len() { return m_Samples.count; }

    s32 m_Selected = 0;
    SfxInstance m_Voice;
    Qe::DynamicArray<SampleBase*> m_Samples;
};

// The animation tester's order: by display name.
struct TSDMACompare {
    static int compare(DotmatrixAnimation* a, DotmatrixAnimation* b);
    int operator()(DotmatrixAnimation* a, DotmatrixAnimation* b) const { return compare(a, b); }
};

// Logic type "GUIDotmatrixAnimTester": shows the selected animation on the
// display and plays its sound cue.
class GUIDotmatrixAnimTester : public GUIElement {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    // Lists every animation of the table, once, ordered by display name.
    void Initialize() override;
    TSUcs2 GetTag() override;
    void TakeFocus() override;
    // Stops showing (true) or starts the selected animation (false).
    bool Enter() override;
    bool Left() override;
    bool Right() override;
    bool Back() override;
    // The page, or the playing animation (over the page when it is "top");
    // the sound cue once, in the first step showing its frame.
    void Render(GUIDisplay& display) override;

    void Play();
    void DrawTxt(GUIDisplay& display);
    // The last part of the object name, or the one before a last part
    // "Animation"; empty for a name without such a part.
    static TSStr GetAnimName(DotmatrixAnimation* animation);

    bool m_SoundPlayed = false;
    TSSortedArray<DotmatrixAnimation*, TSDMACompare> m_Animations;
    s32 m_Selected = 0;
    // 0 showing the page, 1 playing the animation.
    s32 m_State = 0;

private:
    DotmatrixAnimation* selected() const;
};

// Logic type "GUIFlasherTester": tells the table's rules which flasher the
// operator fires ("activatedFlasherIdx"); the rules switch it.
class GUIFlasherTester : public GUIElement {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    TSUcs2 GetTag() override;
    // Every lamp back to normal control; the flashers are collected the
    // first time.
    void TakeFocus() override;
    bool Enter() override;
    bool Left() override;
    bool Right() override;
    // Back to the parent, then "leave".
    bool Back() override;
    void Render(GUIDisplay& display) override;

    static unsigned SignalactivatedFlasherIdxIndex;
    static unsigned SignalleaveIndex;

    Qe::DynamicArray<TSLight*> m_Lights;
    s32 m_Selected = 0;

private:
    void SlotHandlersortFlashers(const s64&) {}
};

// Logic type "GUILightTester": runs one of up to three lamp programs on the
// selected lamp (or flasher).
class GUILightTester : public GUIElement {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Lists the lamps (or flashers) on offer, once.
    void PostInitialize() override;
    TSUcs2 GetTag() override;
    // The first lamp and program, run at once.
    void TakeFocus() override;
    // The next program.
    bool Enter() override;
    // The previous or next lamp.
    bool Left() override;
    bool Right() override;
    // Back to the parent, then "leave".
    bool Back() override;
    void Render(GUIDisplay& display) override;

    // Every lamp back to normal control, then the selected program on the
    // selected lamp.
    void Apply();

    void Setflasher(const bool& v) { m_Flasher = v; }
    void Setprg0(Flash* const& v) { m_Prg0 = v; }
    void Setprg1(Flash* const& v) { m_Prg1 = v; }
    void Setprg2(Flash* const& v) { m_Prg2 = v; }

    static unsigned SignalleaveIndex;
    static unsigned Signalapply_prgIndex;
    static unsigned Signalselected_lightIndex;

    bool m_Flasher = false;
    Flash* m_Prg0 = nullptr;
    Flash* m_Prg1 = nullptr;
    Flash* m_Prg2 = nullptr;
    Qe::DynamicArray<s32> m_Lights;
    Qe::DynamicArray<Flash*> m_Programs;
    s32 m_SelectedLight = 0;
    s32 m_SelectedProgram = 0;

private:
    bool offers() const { return m_Lights.count > 0 && m_Programs.count > 0; }
    TSLight* selectedLight() const;
};
