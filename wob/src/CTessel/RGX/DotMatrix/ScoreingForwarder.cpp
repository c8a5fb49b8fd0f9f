/*
 * Turns an arriving record into points and a display event. The configured space name is resolved
 * once, when the geometry is initialised, and the pointer found is reused for each record that
 * scores. The score board is credited first, then the same amount goes to the record's channel as
 * text.
 */
#include "CTessel/RGX/DotMatrix/ScoreingForwarder.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/DotMatrix/DMIEventEntry.h"
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/TSTable.h"

TSTargetDesc* ScoreingForwarder::GetDescStatic() {
    return TSDescribeClassOnce<ScoreingForwarder>(TSTarget::GetDescStatic(), "ScoreingForwarder");
}

void ScoreingForwarder::Describe(TSTargetDesc& desc) {
    using F = ScoreingForwarder;
    static TSObjectPVPEvent event;
    static TSInt64PVP score;
    static TSGeometryPVPTable scoreGeometry;
    static const bool defaults = [] {
        score.SetDefaultValue(100);
        return true;
    }();
    (void)defaults;
    desc.AddProperty("event", TSBindSetter<&F::Setevent>(), TSBindGetter<&F::m_Event>(), &event, 2);
    desc.AddProperty("score", TSBindSetter<&F::Setscore>(), TSBindGetter<&F::m_Score>(), &score, 2);
    desc.AddProperty("scoreGeometry", TSBindSetter<&F::SetscoreGeometry>(), TSBindGetter<&F::m_ScoreGeometry>(),
                     &scoreGeometry, 2);
    desc.AddSlot("emit_on_this", TSBindSlot<&F::Onemit_on_this>(), "DMI_AND_Data_Ref");
}

void ScoreingForwarder::InitializeGeometry() {
    // Cleared first so that a second run with another name cannot keep the old space. An empty
    // name or a score of 0 stops here, with no lookup and no report.
    m_ScoreSpace = nullptr;
    if (m_ScoreGeometry.IsEmpty() || m_Score == 0) return;
    const Qe::PureString name = m_ScoreGeometry.view();
    if (IsBallScoreSpace(name)) return;
    TSTable* table = TSTable::Of(m_Engine);
    if (!table) return;
    m_ScoreSpace = table->FindSpaceByName(name);
    if (!m_ScoreSpace) table->ReportMissingSpace(this, name);
}

void ScoreingForwarder::Onemit_on_this(const DMI_AND_Data_Ref& record) {
    DMInterface* channel = record.m_DMI;
    if (!channel || !m_Event) return;
    // Without an engine or a score board no points are added, but the event is still shown below.
    if (auto* board = m_Engine ? static_cast<ScoreBoard*>(m_Engine->GetSingleton("ScoreBoard", false)) : nullptr)
        board->AddScore(m_Score, m_ScoreSpace, true);
    const TSUcs2 text = Point2Str(m_Engine, (unsigned long long)m_Score, true);
    // One animation or one message is enough to count as busy. An idle channel is given the
    // event's name, not the event object.
    if (channel->GetAnimCount() > 0 || channel->GetMessageCount() > 0)
        channel->ForwardEvent(m_Event, text);
    else
        channel->CallEvent(m_Event->GetName().view(), text);
}

namespace {
const bool registeredScoreingForwarder = TSTypeInitializer::Get().Add(&ScoreingForwarder::GetDescStatic);
}
