#pragma once
// Every point the table awards goes through its score board: the multiplier
// is applied, the running score kept, each award logged with its logic time
// for the best 60 seconds and the scoring speed, and the largest award of
// the logic step launched as a 3D pop-up once per step. `Score` objects are
// the description's score emitters.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "CTessel/RGX/BallManager.h"

namespace Qe::Fp {
class Space;
}
class TSTable;

// One award of the log: its points and the logic time it came.
struct ScoreboardEntry {
    s64 points = 0;
    f32 time = 0.0f;
};

// "{int,float}": text "{points:time}" (time with three decimals); saved as
// the points (64-bit) and the raw time; entries compare by points.
class TSSEPVP : public TSPropertyValueProvider<ScoreboardEntry> {
public:
    TS_PROVIDER_OVERLOADS(TSPropertyValueProvider<ScoreboardEntry>);
    TSSEPVP();
    TSStr ToString(TSEngine* engine, const ScoreboardEntry& value) override;
    ScoreboardEntry ParseValueInternal(TSEngine* engine, const Qe::PureString& text) override;
    void SaveValue(DataBufferIOHandler& handler, const ScoreboardEntry& value, unsigned version) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, ScoreboardEntry& value, unsigned version) override;
    int Compare(const ScoreboardEntry& a, const ScoreboardEntry& b) override;
};

// Logic type "ScoreBoard", one per table.
class ScoreBoard : public ArcadeFX {
public:
    // Awards older than this (seconds of logic time) leave the best minute.
    static constexpr f32 kWindow = 60.0f;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    void Reset() override;
    // Bit 2 (value 4) switches the pop-ups.
    void SetArcadeFXs(unsigned flags) override { m_PopUps = (flags & 4u) != 0; }

    // The text of the awarded points; empty when nothing was awarded.
    TSUcs2 AddScore(long long points, Qe::Fp::Space* space, bool convertMillion);
    void StartScoreLog();
    // Points per second of logic time since the log started.
    f32 GetScoreSpeed();
    void UpdateScoreList(long long points);
    // The step's largest award, launched as pop-ups; 0 when below 1.
    s64 LaunchScore(TSTable* table);
    // The points after the multiplier.
    s64 ApplyMultiplier(s64 points) const;

    void SetEnabled(const bool& v) { m_Enabled = v; }
    void SetBestOneMinute(const s64& v) { m_BestOneMinute = v; }
    void SetScore(const s64& v) { m_Score = v; }
    void SetTime(const f32& v) { m_Time = v; }
    void SetScoreMultiplyer(const f32& v) { m_ScoreMultiplyer = v; }
    void SetScoreList(const Qe::DynamicArray<ScoreboardEntry>& v) { m_ScoreList = v; }

    static unsigned SignalscoreIndex;
    static unsigned SignalscoreAddedIndex;

    bool m_Enabled = true;
    s64 m_BestOneMinute = 0;
    s64 m_Score = 0;
    f32 m_Time = 0.0f;
    f32 m_ScoreMultiplyer = 1.0f;
    Qe::DynamicArray<ScoreboardEntry> m_ScoreList;
    TSTable* m_Table = nullptr;
    bool m_PopUps = false;

private:
    void OnReset(const s64&) { Reset(); }
    void OnSetMultiplyer(const f32& v) { m_ScoreMultiplyer = v; }
    void OnResetMultiplyer(const s64&) { m_ScoreMultiplyer = 1.0f; }
};

// Logic type "Score": awards its points through the table's score board on
// "point" (or the given points on "addScore") and emits the text.
class Score : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void InitializeGeometry() override;
    void Initialize() override;
    void Reset() override;
    void AddScore(s64 points);

    void SetScore(const s64& v) { m_Score = v; }
    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void SetconvertMillion(const bool& v) { m_ConvertMillion = v; }
    void SetupperCase(const bool& v) { m_UpperCase = v; }

    static unsigned SignaladdedScoreIndex;
    static unsigned SignalnoScoreIndex;

    s64 m_Score = 1000;
    TSStr m_Geometry;
    bool m_ConvertMillion = true;
    bool m_UpperCase = false;
    Qe::Fp::Space* m_Space = nullptr;
    s64 m_InitialScore = 1000;
    // What the object was asked to award and what the score board took,
    // since the table started (not saved): a scripted run's score ledger
    // reads them.
    struct Tally {
        s64 calls = 0;    // awards asked for (each signal reaching it)
        s64 refused = 0;  // of them, refused by a disabled score board (a tilt)
        s64 awarded = 0;  // the points the score board added
    };
    Tally m_Tally;

private:
    void OnSetScore(const s64& v) { m_Score = v; }
    void OnAddScore(const s64& v) { AddScore(v); }
    void OnPoint(const s64&) { AddScore(m_Score); }
};
