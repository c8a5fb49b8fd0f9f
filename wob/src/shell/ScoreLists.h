#pragma once
// The player's score list (leaderboard entries waiting to be reported, saved
// with the profile), the local score holder, the super score and the score
// counter the end-of-game process fills.
#include "Process/PlatformLib/DataBuffer.h"
#include "qe/Types.h"

class ScoreListHandler {
public:
    static constexpr unsigned FlagPending = 16;
    // The profile file holds at most this many entries.
    static constexpr int MaxEntries = 256;

    struct sScoreListEntry {
        int leaderboardId = 0;
        long long score = 0;
        PlatformLib::RCOReference<PlatformLib::DataBuffer> extra;
        int value = 0;
        unsigned flags = 0;
    };

    // An entry of that id takes a higher score (with the buffer, the value
    // and flag 16); a new id is appended with flag 16. A full list takes no
    // new id (false).
    bool AddEntry(int id, long long score, PlatformLib::RCOReference<PlatformLib::DataBuffer> extra, int value);
    int FindEntry(int id) const;
    // Nothing when the entry's score is above `score`; else the entry loses
    // the mask bits and goes when no flag is left.
    void RemoveEntrySafe(int id, long long score, unsigned mask);
    void Clear();
    void ResetToDefault() { Clear(); }

    int GetCount() const { return m_Entries.count; }
    const sScoreListEntry& GetEntry(int index) const { return m_Entries[index]; }
    bool IsChanged() const { return m_Changed; }
    void SetChanged(bool changed) { m_Changed = changed; }

    // The file's form (used by the profile's score-list section).
    void Append(const sScoreListEntry& entry) { m_Entries.add(entry); }

private:
    Qe::DynamicArray<sScoreListEntry> m_Entries;
    bool m_Changed = false;
};

// Forwards local scores to the friends' leaderboard holder (through a hook
// until it exists).
class cPinballLocalScoreHolder {
public:
    using UpdateNodeHook = void (*)(int id, long long score);
    static UpdateNodeHook updateNodeHook;

    void SetLocalScore(int id, long long score, PlatformLib::RCOReference<PlatformLib::DataBuffer> const& extra);
    long long GetLocalScore(int id) const;
};

extern cPinballLocalScoreHolder gLocalScores;

class cPinballSuperScore {
public:
    static constexpr long long Scale = 1000000;

    static cPinballSuperScore FromPublic(long long publicValue) {
        cPinballSuperScore s;
        s.m_Native = publicValue * Scale;
        return s;
    }
    static cPinballSuperScore FromNative(long long native) {
        cPinballSuperScore s;
        s.m_Native = native;
        return s;
    }
    long long GetNativeValue() const { return m_Native; }
    long long GetPublicValue() const { return m_Native / Scale; }
    long long GetScoreboardValue() const { return m_Native / Scale; }

private:
    long long m_Native = 0;
};

// The numbers of one finished game. Which tables count as played and their
// multiplier bytes come through hooks until the table list exists: by
// default the tables with a best score, each with multiplier 1.
class cPinballScoreCounter {
public:
    using MultiplierHook = int (*)(int contextId);
    using FriendsSuperScoresHook = bool (*)(long long& sum);
    static MultiplierHook multiplierHook;
    static FriendsSuperScoresHook friendsSuperScoresHook;

    void Init(int contextId, long long score, int legalState);
    void ValidateWizardScore();

    int m_ContextId = -1;
    long long m_PreviousBest = 0;
    long long m_Score = 0;
    long long m_NativeSuperScore = 0;
    long long m_PublicSuperScore = 0;
    long long m_PreviousPublicSuperScore = 0;
    long long m_OtherTablesPart = 0;
    s8 m_Multiplier = 0;
    long long m_FriendsSuperScores = 0;
    long long m_WizardScore = 0;
    bool m_HasWizardData = false;
    int m_RecordKind = 0;
    int m_LegalState = 0;
    bool m_Initialised = false;
    bool m_Validated = false;
};
