#pragma once
// The sinus box: "sin" and "cos" emit "output" with
// f(x * input_scale + input_offset) * output_scale + output_offset in single
// precision. An infinite or NaN angle gives NaN, emitted like any value.
#include "CTessel/Common/TSTarget.h"
#include "qe/Types.h"

class SinusBox : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Onsin(const f32& x);
    void Oncos(const f32& x);

    void Setinput_scale(const f32& v) { m_InputScale = v; }
    void Setinput_offset(const f32& v) { m_InputOffset = v; }
    void Setoutput_scale(const f32& v) { m_OutputScale = v; }
    void Setoutput_offset(const f32& v) { m_OutputOffset = v; }

    static unsigned SignaloutputIndex;

    f32 m_InputScale = 1.0f;
    f32 m_InputOffset = 0.0f;
    f32 m_OutputScale = 1.0f;
    f32 m_OutputOffset = 0.0f;
};
