#pragma once
// Adds a fixed score and lets an event show it (logic type
// "ScoreingForwarder"): a record arriving at `emit_on_this` scores at the
// score space and has the record's channel show `event` with the score as
// its text, forwarded while that channel is busy.
#include "CTessel/RGX/DotMatrix/Event.h"

namespace Qe::Fp {
class Space;
}

class ScoreingForwarder : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // "BALL" (any case) means no space; a name the table model lacks is
    // reported once and the score goes where the score board puts it.
    void InitializeGeometry() override;
    // Without an event or a channel in the record: nothing, not even the score.
    void Onemit_on_this(const DMI_AND_Data_Ref& record);

    void Setevent(Event* const& v) { m_Event = v; }
    void Setscore(const s64& v) { m_Score = v; }
    void SetscoreGeometry(const TSStr& v) { m_ScoreGeometry = v; }

    Event* m_Event = nullptr;
    s64 m_Score = 100;
    TSStr m_ScoreGeometry;
    Qe::Fp::Space* m_ScoreSpace = nullptr;
};
