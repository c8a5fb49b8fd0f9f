#pragma once
// The table's dot-matrix root (logic type "DotMatrix"): binds the table's
// dot-matrix device, owns its palette and fills it from a colour preset,
// links the display channels and, every logic step, lets the registered
// channels process and then composes them onto the 128 x 32 display.
// Also lays texts out in a font for whoever draws text (Text).
#include "CTessel/Common/TSContainers.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/DotMatrix/DMICompare.h"
#include "CTessel/RGX/DotMatrix/TSDotMatrixText.h"

class DMInterfaceBase;
class Event;
class DotMatrixDevice;
class DotMatrixPalette;
class TSFont;

using DMIList = TSSortedArray<DMInterfaceBase*, DMICompare>;

class DotMatrix : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    // Binds the device, makes the palette with preset 0; 128 x 32.
    void SetDMD(DotMatrixDevice* device);
    // Copies preset `preset` (clamped to 0 ... 7) into the palette and makes
    // it the device's current one.
    void SetDMDPalette(int preset);
    // The channel's start-up link.
    void LinkInterface(DMInterfaceBase* channel);

    // The channel list: the table's (TSTable::RegisterDMI ...), or the
    // root's own in an engine that is no table.
    DMIList& GetList();
    DMInterfaceBase* GetShownInterface() const { return m_Shown; }
    // Insert by priority, remove that very channel, re-sort.
    void RegisterDMI(DMInterfaceBase* channel);
    void UnRegisterDMI(DMInterfaceBase* channel);
    void SortDMIs();
    bool IsRegistered(DMInterfaceBase* channel);

    // The table's event map (the root's own in an engine that is no table):
    // a later event of the same name replaces the earlier.
    void RegisterEvent(const TSStr& name, Event* event);
    Event* GetEvent(const Qe::PureString& name);

    // The step: ProcessInterfaces then DisplayInterfaces on the bound list.
    void Process();
    void DisplayInterfaces() { DisplayInterfaces(GetList(), m_Shown); }
    // The table's subtitles switch: animations queue their subtitles while on.
    void SetSubtitles(bool on) { m_Subtitles = on; }
    bool GetSubtitles() const { return m_Subtitles; }
    // The table's debug dump: nothing to show.
    void Dump() {}
    // Empties the list and forgets the shown interface.
    void Reset() override;

    // One step over the channel list: every listed channel's ProcessDMI
    // (each channel listed when the walk starts exactly once, even when one
    // leaves the list during its own), then a cleared buffer and the
    // composition walk.
    void ProcessInterfaces(DMIList& list, DMInterfaceBase*& shown);
    // The composition walk: draws the channels in list order until one stops
    // the walk, then the delayed-paint ones met before it; the channel that
    // stopped it becomes `shown` (the one it replaces is cleared when it
    // asks for that). Nothing stops it: `shown` stays.
    void DisplayInterfaces(DMIList& list, DMInterfaceBase*& shown);

    // A text laid out in the font, from the shared pool; an empty layout
    // without a font.
    static TSDotMatrixTextRef Text(TSFont* font, const TSUcs2& text);

    DotMatrixDevice* GetDevice() const { return m_Device; }
    DotMatrixDevice* GetDMD() const { return m_Device; }
    DotMatrixPalette* GetPalette() const { return m_Palette; }
    // The preset last applied (clamped), also before a device is bound.
    int GetPreset() const { return m_Preset; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

private:
    DotMatrixDevice* m_Device = nullptr;
    DotMatrixPalette* m_Palette = nullptr;
    int m_Preset = 0;
    struct NamedEvent {
        TSStr name;
        Event* event;
    };
    Qe::DynamicArray<NamedEvent> m_OwnEvents;
    DMIList m_OwnList;
    DMInterfaceBase* m_Shown = nullptr;
    bool m_Subtitles = false;
    Qe::DynamicArray<DMInterfaceBase*> m_Delayed;
    Qe::DynamicArray<DMInterfaceBase*> m_Walk;
    int m_Width = 128;
    int m_Height = 32;
};
