/*
 * Receives table settings and score events as slots of logic objects and passes them on to the
 * table, its ball manager, its dot matrix, the engine or the user profile. The settings type looks
 * its table up once in Initialize, and the handlers that need the table do nothing without it. A
 * high score arrives in pieces: score and initials are held in members, in either order, until the
 * add slot files them together. Language queries are answered with a signal rather than a return
 * value. The nudge type stores two amounts and applies them when its nudge slot fires.
 */
#include "CTessel/RGX/TableSettingsInterface.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/TSTable.h"
#include "shell/UserProfile.h"
#include "table/PlayTable.h"

namespace {
// The order must match the Language enum: the index of a matching text is emitted as the signal
// number, and Describe registers the signals in this same order. The texts themselves are compared
// with what the table returns as its language, so they are more than labels.
const char* const kLanguageSignals[TableSettingsInterface::kLanguageCount] = {
    "lang_ENG", "lang_FR", "lang_IT", "lang_GER", "lang_SPA", "lang_JAP",
};

} // namespace

// ---- TableSettingsInterface ------------------------------------------------------------------

TSTargetDesc* TableSettingsInterface::GetDescStatic() {
    return TSDescribeClassOnce<TableSettingsInterface>(TSTarget::GetDescStatic(), "TableSettingsInterface");
}

void TableSettingsInterface::Describe(TSTargetDesc& desc) {
    using T = TableSettingsInterface;
    desc.AddSlot("setDotmatrixColorPreset", TSBindSlot<&T::OnsetDotmatrixColorPreset>(), "Qe::s64");
    desc.AddSlot("setDetailedScoreFeedback", TSBindSlot<&T::OnsetDetailedScoreFeedback>(), "bool");
    desc.AddSlot("setDotmatrixSubtitles", TSBindSlot<&T::OnsetDotmatrixSubtitles>(), "bool");
    desc.AddSlot("setDotmatrixLocalisation", TSBindSlot<&T::OnsetDotmatrixLocalisation>(), "bool");
    desc.AddSlot("registerHighscore", TSBindSlot<&T::OnregisterHighscore>(), "Qe::s64");
    desc.AddSlot("registerInitial", TSBindSlot<&T::OnregisterInitial>(), "TSUcs2");
    // Slots declared "void" still bind handlers with an s64 parameter, which the handlers leave
    // unnamed and unused.
    desc.AddSlot("AddLocalHighScore", TSBindSlot<&T::OnAddLocalHighScore>(), "void");
    desc.AddSlot("resetLocalHighScores", TSBindSlot<&T::OnresetLocalHighScores>(), "void");
    desc.AddSlot("getSystemLanguage", TSBindSlot<&T::OngetSystemLanguage>(), "void");
    desc.AddSlot("getDotmatrixLanguage", TSBindSlot<&T::OngetDotmatrixLanguage>(), "void");
    desc.AddSlot("setBallCollisionNudgeLimit", TSBindSlot<&T::OnsetBallCollisionNudgeLimit>(), "float");
    for (const char* name : kLanguageSignals) desc.AddSignal(name, "void");
}

void TableSettingsInterface::Initialize() { m_Table = TSTable::Of(m_Engine); }

void TableSettingsInterface::OnsetDotmatrixColorPreset(const s64& preset) {
    // Hot-seat play fixes a colour per player and clears the default flag.
    if (!m_Table || !m_Table->m_DefaultDmdColour || !m_Table->m_DotMatrix) return;
    m_Table->m_DotMatrix->SetDMDPalette(s32(preset));
}

void TableSettingsInterface::OnsetDetailedScoreFeedback(const bool& on) {
    if (m_Table && m_Table->m_BallManager) m_Table->m_BallManager->SetDetailedScoreFeedback(on);
}

void TableSettingsInterface::OnsetDotmatrixSubtitles(const bool& on) {
    if (m_Table && m_Table->m_DotMatrix) m_Table->m_DotMatrix->SetSubtitles(on);
}

// Goes to the engine instead of the table, so unlike its neighbours it does not depend on m_Table.
void TableSettingsInterface::OnsetDotmatrixLocalisation(const bool& on) { m_Engine->SetDotmatrixLocalisation(on); }

// A second score before the add slot fires replaces the first. The separate flag marks a score as
// pending, so a genuine score of 0 can be recorded too.
void TableSettingsInterface::OnregisterHighscore(const s64& score) {
    m_PendingScore = score;
    m_ScoreRegistered = true;
}

void TableSettingsInterface::OnregisterInitial(const TSUcs2& initials) { m_PendingInitials.Set(initials.view()); }

void TableSettingsInterface::OnAddLocalHighScore(const s64&) {
    if (!m_Table || !m_ScoreRegistered) return;
    // The entry is added and the profile written before the table's GetHighScores runs. The
    // pending values are cleared last, because the entry is built from them; clearing the flag
    // makes the next add wait for a new score.
    userProfile.AddLocalHighScore(m_Table->GetTableInfo()->contextId, m_PendingInitials.view(), m_PendingScore);
    userProfile.write();
    m_Table->GetHighScores();
    m_PendingInitials.Clear();
    m_PendingScore = 0;
    m_ScoreRegistered = false;
}

void TableSettingsInterface::OnresetLocalHighScores(const s64&) {
    if (!m_Table) return;
    // The play table may be absent; GetHighScores runs in either case.
    if (m_Table->GetPlayTable()) m_Table->GetPlayTable()->ResetLocalHighScore();
    m_Table->GetHighScores();
}

// The text "lang_GER" matches index 3 and emits kLangGER. Exactly one signal goes out per call, so
// a listener gets an answer even for a text that is not in the list.
void TableSettingsInterface::emitLanguage(const TSStr& text) {
    for (unsigned i = 0; i < kLanguageCount; ++i) {
        if (text == kLanguageSignals[i]) {
            EmitVoid(i);
            return;
        }
    }
    EmitVoid(kLangENG);
}

void TableSettingsInterface::OngetSystemLanguage(const s64&) {
    if (m_Table) emitLanguage(m_Table->GetLanguage());
}

void TableSettingsInterface::OngetDotmatrixLanguage(const s64&) {
    if (m_Table) emitLanguage(m_Table->GetDMLanguage());
}

void TableSettingsInterface::OnsetBallCollisionNudgeLimit(const f32& limit) {
    if (m_Table) m_Table->m_BallCollisionNudgeLimit = limit;
}

// ---- TableNudgeInterface -------------------------------------------------------------------

TSTargetDesc* TableNudgeInterface::GetDescStatic() {
    return TSDescribeClassOnce<TableNudgeInterface>(TSTarget::GetDescStatic(), "TableNudgeInterface");
}

void TableNudgeInterface::Describe(TSTargetDesc& desc) {
    // The property descriptions keep pointers to these providers, so they are static and outlive
    // this call. Their default of 0.5 matches the initial values of m_X and m_Y; change both
    // together.
    static TSFloatPVP x;
    static TSFloatPVP y;
    x.SetDefaultValue(0.5f);
    y.SetDefaultValue(0.5f);
    desc.AddProperty("X", TSBindSetter<&TableNudgeInterface::SetX>(), TSBindGetter<&TableNudgeInterface::m_X>(), &x, 2);
    desc.AddProperty("Y", TSBindSetter<&TableNudgeInterface::SetY>(), TSBindGetter<&TableNudgeInterface::m_Y>(), &y, 2);
    desc.AddSlot("setX", TSBindSlot<&TableNudgeInterface::OnsetX>(), "float");
    desc.AddSlot("setY", TSBindSlot<&TableNudgeInterface::OnsetY>(), "float");
    desc.AddSlot("nudge", TSBindSlot<&TableNudgeInterface::Onnudge>(), "void");
}

// The stored amounts are not cleared, so repeated nudges use the same X and Y until a setter or
// slot changes them. The table is looked up on each call, so this type needs no Initialize.
void TableNudgeInterface::Onnudge(const s64&) {
    if (TSTable* table = TSTable::Of(m_Engine)) table->Nudge(m_X, m_Y);
}

namespace {
// Runs during static initialisation and makes both types known to the type registry. The second
// Add is reached only when the first returns true.
const bool registeredTableSettingsInterface = TSTypeInitializer::Get().Add(&TableSettingsInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TableNudgeInterface::GetDescStatic);
}
