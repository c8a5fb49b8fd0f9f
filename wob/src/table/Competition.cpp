/*
 * Puts the competition counter back to its inactive, empty state.
 */
#include "table/Competition.h"

void CompetitionScoreCounter::Reset() {
    m_Active = false;
    m_Value = 0;
    m_Text.clear();
}
