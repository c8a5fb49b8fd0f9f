#pragma once
// The table's high-score road and its standing for rankings: questions
// about the local high-score list and the end-of-game ranking
// ("HighScoreInterface"), ten description texts ("DefaultHighScoreTable"),
// one achievement unlocked only while the game counts
// ("AchievementAndTrophyBox"), whether a multiplay game counts
// ("LegalStateChecker"), and the table guide's signals
// ("HowToPlayInterface").
#include "CTessel/Common/TSTarget.h"

class TSTable;

// Whether the running game counts: factory operator settings, a clean
// fair-play state, the multiplayer condition of the asking class, and no
// tilt.
bool TSIsGameAvailable(TSTable& table, bool multiplay);

class HighScoreInterface : public TSTarget {
public:
    // The capacity of the profile's list: a shorter list takes any score.
    static constexpr int kListCapacity = 10;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

private:
    void OngetNumOfHighScores(const s64&);
    // The object's logic reset, which changes nothing anyone reads.
    void Onreset(const s64&) { Reset(); }
    void OngetScore(const s64& index);
    void OngetInitial(const s64& index);
    void OnevaluateHighScore(const s64& player);
};

class DefaultHighScoreTable : public TSTarget {
public:
    static constexpr int kEntries = 10;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void SetEntry(u16 number, const TSUcs2& v) {
        if (number < kEntries) m_Entries[number].Set(v.view());
    }
    TSUcs2& GetEntry(u16 number) { return m_Entries[number < kEntries ? number : 0]; }

    TSUcs2 m_Entries[kEntries];
};

class AchievementAndTrophyBox : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    void Initialize() override {}

    void Setindex(const s64& v) { m_Index = v; }
    s64 m_Index = 0;

private:
    // Unlocks only while the game counts, and only for an index the box was
    // given: an unset or negative index names no achievement.
    void Onearned(const s64&);
    void OngetAvailabilityStatus(const s64&);
};

class LegalStateChecker : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

private:
    void OngetAvailabilityStatus(const s64&);
};

// Emits "start", "page" and "finish" when the table guide calls the table's
// HowToPlayStart, HowToPlayPage and HowToPlayFinish.
class HowToPlayInterface : public TSTarget {
public:
    enum Signal : unsigned { kStart = 0, kPage = 1, kFinish = 2 };

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
};
