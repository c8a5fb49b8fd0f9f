// The score display: setups of messages and the ball manager's live score,
// player, ball, score-speed and best-one-minute texts.
#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "CTessel/RGX/DotMatrix/MessageBase.h"
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/Print.h"

#include <cmath>

// ---- ScoreDisplaySetup ---------------------------------------------------------------------

unsigned ScoreDisplaySetup::SignalsetupActivatingIndex = TSTarget::kNotFound;
// Both signal indices hold kNotFound until Describe runs and stores the positions that AddSignal
// returns, so a signal can only be sent usefully after that.
unsigned ScoreDisplaySetup::SignalsetupActivatedIndex = TSTarget::kNotFound;

namespace {
struct TSObjectPVPMessage : TSObjectPVP<Message*> {
    TSObjectPVPMessage() : TSObjectPVP<Message*>("Message") {}
};

constexpr int kTextUnits = 2048;

// The live message of a template, shown until it is replaced.
TSPtr<MsgBase> Live(Message* message) {
    if (!message) return TSPtr<MsgBase>();
    TSPtr<MsgBase> live = message->GetMsg(nullptr, nullptr, TSUcs2());
    if (live) live->SetTimer(TSPtr<TimerBase>());
    return live;
}

// An empty message pointer is skipped, so callers need not check whether the setup left that text
// out. An empty text blanks the message without taking it out of the display.
void SetText(const TSPtr<MsgBase>& message, Qe::PureUcs2 text) {
    if (!message) return;
    TSUcs2 value;
    value.Set(text);
    message->SetText(value);
}
} // namespace

TSTargetDesc* ScoreDisplaySetup::GetDescStatic() {
    return TSDescribeClassOnce<ScoreDisplaySetup>(TSTarget::GetDescStatic(), "ScoreDisplaySetup");
}

void ScoreDisplaySetup::Describe(TSTargetDesc& desc) {
    // Static because AddProperty is handed its address. All five message properties share this one
    // descriptor.
    static TSObjectPVPMessage message;
    desc.AddProperty("pointsMsg", TSBindSetter<&ScoreDisplaySetup::SetpointsMsg>(),
                     TSBindGetter<&ScoreDisplaySetup::m_PointsMsg>(), &message, 2);
    desc.AddProperty("playersMsg", TSBindSetter<&ScoreDisplaySetup::SetplayersMsg>(),
                     TSBindGetter<&ScoreDisplaySetup::m_PlayersMsg>(), &message, 2);
    desc.AddProperty("ScoreSpeedMessage", TSBindSetter<&ScoreDisplaySetup::SetScoreSpeedMessage>(),
                     TSBindGetter<&ScoreDisplaySetup::m_ScoreSpeedMessage>(), &message, 2);
    desc.AddProperty("BestOneMinute", TSBindSetter<&ScoreDisplaySetup::SetBestOneMinute>(),
                     TSBindGetter<&ScoreDisplaySetup::m_BestOneMinute>(), &message, 2);
    desc.AddProperty("ballsLeftMsg", TSBindSetter<&ScoreDisplaySetup::SetballsLeftMsg>(),
                     TSBindGetter<&ScoreDisplaySetup::m_BallsLeftMsg>(), &message, 2);
    desc.AddSlot("setActive", TSBindSlot<&ScoreDisplaySetup::SlotHandlersetActive>(), "void");
    SignalsetupActivatingIndex = unsigned(desc.AddSignal("setupActivating", "void"));
    SignalsetupActivatedIndex = unsigned(desc.AddSignal("setupActivated", "void"));
}

// Makes this setup the manager's current one. Without a table or manager nothing changes; without
// a display the setup is only remembered, and its messages are made by a later SetupTXT call.
void ScoreDisplaySetup::SlotHandlersetActive(const s64&) {
    const TSTable* table = TSTable::Of(GetEngine());
    BallManager* manager = table ? table->m_BallManager : nullptr;
    if (!manager) return;
    manager->m_ScoreDisplaySetup = this;
    if (manager->m_DMI) manager->SetupTXT();
}

// ---- BallManager: texts --------------------------------------------------------------------

void BallManager::SetupTXT() {
    ScoreDisplaySetup* setup = m_ScoreDisplaySetup;
    if (!setup || !m_DMI) return;
    // A setup without one of its three messages leaves that text out.
    m_ScoreMsg = Live(setup->m_PointsMsg);
    m_PlayerMsg = Live(setup->m_PlayersMsg);
    m_BallMsg = Live(setup->m_BallsLeftMsg);
    // The clearing has to come before the first AddMsg, or the new messages would go with the old
    // ones.
    m_DMI->Clear();
    // This signal goes out while no message of the new setup has been added yet; its partner at
    // the end follows once the texts are filled in.
    setup->EmitVoid(ScoreDisplaySetup::SignalsetupActivatingIndex);
    // The two extra texts need a table with m_MultiplayKind 0, exactly one player and m_Spec set.
    // Otherwise both pointers are emptied below, which makes UpdateScoreTexts skip them.
    const bool detailed = m_Table && m_Table->m_MultiplayKind == 0 && m_Players == 1 && m_Spec;
    if (detailed) {
        m_BestOneMinuteMsg = Live(setup->m_BestOneMinute);
        if (m_BestOneMinuteMsg) m_DMI->AddMsg(m_BestOneMinuteMsg);
        m_ScoreSpeedMsg = Live(setup->m_ScoreSpeedMessage);
        if (m_ScoreSpeedMsg) m_DMI->AddMsg(m_ScoreSpeedMsg);
    } else {
        m_BestOneMinuteMsg = TSPtr<MsgBase>();
        m_ScoreSpeedMsg = TSPtr<MsgBase>();
    }
    for (const TSPtr<MsgBase>* message : {&m_ScoreMsg, &m_BallMsg, &m_PlayerMsg})
        if (*message) m_DMI->AddMsg(*message);
    m_DMI->On();
    SetPlayerText();
    // The shown ball number rises while m_BallsLeft falls: with m_NoBalls 3, three balls left give
    // 3 + 1 - 3 = 1 and one ball left gives 3. With none left the text is blank.
    if (m_BallsLeft == 0)
        SetText(m_BallMsg, Qe::PureUcs2());
    else
        SetBallText(s64(s32(m_NoBalls)) + 1 - m_BallsLeft);
    // A score of zero, or a missing score board, gives a blank text here, whereas UpdateScoreTexts
    // formats the score whatever its value.
    const u64 score = m_ScoreBoard ? u64(m_ScoreBoard->m_Score) : 0;
    if (score == 0)
        SetText(m_ScoreMsg, Qe::PureUcs2());
    else
        SetText(m_ScoreMsg, Point2Str(GetEngine(), score, false));
    SetDetailedScoreFeedback(m_Spec);
    setup->EmitVoid(ScoreDisplaySetup::SignalsetupActivatedIndex);
}

// Switching on only sets the flag, because the two messages are made in SetupTXT, which reads it.
// Switching off blanks those that exist.
void BallManager::SetDetailedScoreFeedback(bool on) {
    m_Spec = on;
    if (on) return;
    SetText(m_ScoreSpeedMsg, Qe::PureUcs2());
    SetText(m_BestOneMinuteMsg, Qe::PureUcs2());
}

void BallManager::SetPlayerText() {
    if (!m_PlayerMsg) return;
    // A single player needs no name, so the text is blank. Otherwise the index, which counts from
    // 0, is shown one higher: m_Player 2 appears as 3 after the label.
    if (m_Players < 2) {
        SetText(m_PlayerMsg, Qe::PureUcs2());
        return;
    }
    u16 buffer[kTextUnits];
    Qe::StaticUcs2 text(buffer, kTextUnits);
    const TSUcs2 label = TSLocalisedString(GetEngine(), Qe::PureString("pLayer"));
    text.format(Qe::PureString("%n %n"), Qe::fucs2(label.view()), Qe::fs32(m_Player + 1));
    SetText(m_PlayerMsg, text);
}

void BallManager::SetBallText(s64 ball) {
    if (!m_BallMsg) return;
    u16 buffer[kTextUnits];
    Qe::StaticUcs2 text(buffer, kTextUnits);
    const TSUcs2 label = TSLocalisedString(GetEngine(), Qe::PureString("BALL"));
    text.format(Qe::PureString("%n %n"), Qe::fucs2(label.view()), Qe::fs64(ball));
    SetText(m_BallMsg, text);
}

void BallManager::UpdateScoreTexts() {
    // Without a score board the texts keep what they last showed.
    if (!m_ScoreBoard) return;
    if (m_ScoreMsg) SetText(m_ScoreMsg, Point2Str(GetEngine(), u64(m_ScoreBoard->m_Score), false));
    u16 buffer[kTextUnits];
    Qe::StaticUcs2 text(buffer, kTextUnits);
    if (m_ScoreSpeedMsg) {
        const f32 speed = m_ScoreBoard->GetScoreSpeed();
        // Converting NaN, infinity or a number outside the s32 range is undefined in C++, so such
        // speeds show as 0. The limit of 2.0e9 lies just below the s32 maximum of 2147483647. The
        // conversion drops the fraction: 1234.7 shows as 1234.
        const s32 shown = std::isfinite(speed) && std::fabs(speed) < 2.0e9f ? s32(speed) : 0;
        const TSUcs2 label = TSLocalisedString(GetEngine(), Qe::PureString("ScoreSpd"));
        text.format(Qe::PureString("%n: %n"), Qe::fucs2(label.view()), Qe::fs32(shown));
        SetText(m_ScoreSpeedMsg, text);
    }
    if (m_BestOneMinuteMsg) {
        const TSUcs2 label = TSLocalisedString(GetEngine(), Qe::PureString("Best1Min"));
        text.format(Qe::PureString("%n: %n"), Qe::fucs2(label.view()), Qe::fs64(m_ScoreBoard->m_BestOneMinute));
        SetText(m_BestOneMinuteMsg, text);
    }
}
