#pragma once
// Logic types that carry the player's table settings into the running
// table ("TableSettingsInterface": dot-matrix colour, score feedback,
// subtitles and localisation, the ball-collision nudge limit, new local
// high scores, the language signals) and nudge the table by a stored
// amount ("TableNudgeInterface").
#include "CTessel/Common/TSTarget.h"

class TSTable;

class TableSettingsInterface : public TSTarget {
public:
    // Signal numbers of the languages, in registration order.
    enum Language : unsigned { kLangENG = 0, kLangFR, kLangIT, kLangGER, kLangSPA, kLangJAP, kLanguageCount };

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;

private:
    void OnsetDotmatrixColorPreset(const s64& preset);
    void OnsetDetailedScoreFeedback(const bool& on);
    void OnsetDotmatrixSubtitles(const bool& on);
    void OnsetDotmatrixLocalisation(const bool& on);
    void OnregisterHighscore(const s64& score);
    void OnregisterInitial(const TSUcs2& initials);
    // Records the pending score with the pending initials. Without a score
    // registered since the last record the call is ignored, so a repeated
    // trigger never files an empty entry with score 0.
    void OnAddLocalHighScore(const s64&);
    void OnresetLocalHighScores(const s64&);
    void OngetSystemLanguage(const s64&);
    void OngetDotmatrixLanguage(const s64&);
    void OnsetBallCollisionNudgeLimit(const f32& limit);
    // The signal named by the text; lang_ENG when none is.
    void emitLanguage(const TSStr& text);

    TSTable* m_Table = nullptr;
    TSUcs2 m_PendingInitials;
    s64 m_PendingScore = 0;
    bool m_ScoreRegistered = false;
};

class TableNudgeInterface : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void SetX(const f32& v) { m_X = v; }
    void SetY(const f32& v) { m_Y = v; }

    f32 m_X = 0.5f;
    f32 m_Y = 0.5f;

private:
    void OnsetX(const f32& v) { m_X = v; }
    void OnsetY(const f32& v) { m_Y = v; }
    void Onnudge(const s64&);
};
