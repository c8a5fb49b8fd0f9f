/*
 * Maps a float through a linear input stage, a sine or cosine, and a linear output stage, and
 * emits the result at once from inside the slot call. The four coefficients are the only state an
 * object holds, so calls do not affect each other. Describe connects them as saved properties and
 * stores the number of "output" in SignaloutputIndex, which both slots emit through, so it has to
 * run before either slot is used.
 */
#include "CTessel/Common/TSCommonObjects1/SinusBox.h"

#include "CTessel/Common/TSValueProvider.h"

#include <cmath>

unsigned SinusBox::SignaloutputIndex = 0;

TSTargetDesc* SinusBox::GetDescStatic() { return TSDescribeClassOnce<SinusBox>(TSTarget::GetDescStatic(), "SinusBox"); }

// The providers are static because their addresses are handed to the description and must outlive
// this call. Their defaults repeat the member initialisers of the class, so change both together.
void SinusBox::Describe(TSTargetDesc& desc) {
    static TSFloatPVP inputScale, inputOffset, outputScale, outputOffset;
    inputScale.SetDefaultValue(1.0f);
    inputOffset.SetDefaultValue(0.0f);
    outputScale.SetDefaultValue(1.0f);
    outputOffset.SetDefaultValue(0.0f);
    desc.AddProperty("input_scale", TSBindSetter<&SinusBox::Setinput_scale>(), TSBindGetter<&SinusBox::m_InputScale>(),
                     &inputScale, TSPropertyDesc::kFlagSaved);
    desc.AddProperty("input_offset", TSBindSetter<&SinusBox::Setinput_offset>(),
                     TSBindGetter<&SinusBox::m_InputOffset>(), &inputOffset, TSPropertyDesc::kFlagSaved);
    desc.AddProperty("output_scale", TSBindSetter<&SinusBox::Setoutput_scale>(),
                     TSBindGetter<&SinusBox::m_OutputScale>(), &outputScale, TSPropertyDesc::kFlagSaved);
    desc.AddProperty("output_offset", TSBindSetter<&SinusBox::Setoutput_offset>(),
                     TSBindGetter<&SinusBox::m_OutputOffset>(), &outputOffset, TSPropertyDesc::kFlagSaved);
    desc.AddSlot("sin", TSBindSlot<&SinusBox::Onsin>(), "float");
    desc.AddSlot("cos", TSBindSlot<&SinusBox::Oncos>(), "float");
    SignaloutputIndex = unsigned(desc.AddSignal("output", "float"));
}

// With input_scale 2, input_offset 1, output_scale 10 and output_offset 5, an x of 0 gives sinf(1)
// * 10 + 5, about 13.41. The angle is in radians.
void SinusBox::Onsin(const f32& x) {
    EmitFloat(SignaloutputIndex, sinf(x * m_InputScale + m_InputOffset) * m_OutputScale + m_OutputOffset);
}

void SinusBox::Oncos(const f32& x) {
    EmitFloat(SignaloutputIndex, cosf(x * m_InputScale + m_InputOffset) * m_OutputScale + m_OutputOffset);
}

namespace {
const bool registeredSinusBox = TSTypeInitializer::Get().Add(&SinusBox::GetDescStatic);
}
