/*
 * Gives the display a form that logs its calls to StandInCalls and keeps only the device and the
 * palette preset as state, painting nothing.
 */
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/StandInCalls.h"

TSTargetDesc* DMInterfaceBase::GetDescStatic() {
    return TSDescribeClassOnce<DMInterfaceBase>(TSTarget::GetDescStatic(), "DMInterfaceBase");
}

TSTargetDesc* DotMatrix::GetDescStatic() {
    return TSDescribeClassOnce<DotMatrix>(TSTarget::GetDescStatic(), "DotMatrix");
}

void DotMatrix::SetDMD(DotMatrixDevice* device) {
    StandInCalls::Record("DotMatrix::SetDMD");
    m_Device = device;
}

// The name is read only while recording, which spares building the string otherwise; the channel
// must then be non-null.
void DotMatrix::LinkInterface(DMInterfaceBase* channel) {
    if (StandInCalls::Recording())
        StandInCalls::Record("DotMatrix::LinkInterface " +
                             std::string(channel->GetName().GetData(), channel->GetName().GetLength()));
}

void DotMatrix::Process() { StandInCalls::Record("DotMatrix::Process"); }
void DotMatrix::Dump() { StandInCalls::Record("DotMatrix::Dump"); }

void DotMatrix::SetDMDPalette(int preset) {
    // The clamped value is what gets recorded: 9 is logged as 7, and -3 as 0.
    m_Palette = preset < 0 ? 0 : preset > 7 ? 7 : preset;
    if (StandInCalls::Recording()) StandInCalls::Record("DotMatrix::SetDMDPalette " + std::to_string(m_Palette));
}

namespace {
const bool registered = TSTypeInitializer::Get().Add(&DMInterfaceBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DotMatrix::GetDescStatic);
}
