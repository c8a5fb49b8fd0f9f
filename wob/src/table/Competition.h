#pragma once
// Competitions against other players' scores while a table runs. No source
// of competitions exists yet: the handler never has a current one, and the
// counter stays inactive until something sets it.
#include "qe/Types.h"
#include "qe/Ucs2.h"

// The live counter the in-game layer shows while a competition runs.
class CompetitionScoreCounter {
public:
    // Inactive, value 0, no text.
    void Reset();

    bool m_Active = false;
    int m_Value = 0;
    Qe::Ucs2 m_Text;
};

class CompetitionHandler {
public:
    // Whether the current competition index names a competition.
    bool HasCompetition() const { return m_CurrentCompetition >= 0 && m_CurrentCompetition < m_CompetitionCount; }

    s32 m_CurrentCompetition = -1;
    s32 m_CompetitionCount = 0;
};
