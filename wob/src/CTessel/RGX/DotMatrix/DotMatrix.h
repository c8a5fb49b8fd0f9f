#pragma once
// The table's dot-matrix display object (every table has one, added after
// its description): a stand-in with the members the table calls (recorded
// in StandInCalls) until its class is built.
#include "CTessel/Common/TSTarget.h"

class DMInterfaceBase;
class DotMatrixDevice;

// Logic type "DotMatrix".
class DotMatrix : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    virtual void SetDMD(DotMatrixDevice* device);
    virtual void LinkInterface(DMInterfaceBase* channel);
    virtual void Process();
    virtual void Dump();
    virtual void DisplayInterfaces() {}
    // Clamps the preset to 0..7.
    virtual void SetDMDPalette(int preset);
    void SetSubtitles(bool on) { m_Subtitles = on; }

    DotMatrixDevice* GetDMD() const { return m_Device; }

    DotMatrixDevice* m_Device = nullptr;
    s32 m_Palette = 0;
    bool m_Subtitles = false;
};
