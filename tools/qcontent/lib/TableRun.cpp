#include "qcontent/TableRun.h"

#include "table/PlayTable.h"

namespace QContent {

void EventLog::add(int frame, std::string const& kind, std::string const& data)
{
    std::string line = std::to_string(frame) + " " + kind;
    if (!data.empty())
        line += " " + data;
    m_Lines.push_back(std::move(line));
}

void EventLog::observe(int frame, PlayTable const& table)
{
    // A game that began and ended between two looks still shows both.
    bool const began = table.m_GameInProgress && !m_InGame;
    bool const ended = table.m_GameOver && !m_Over;
    if (began || (ended && !m_InGame))
        add(frame, "game_begin");
    if (table.nBalls() != m_Balls) {
        m_Balls = table.nBalls();
        add(frame, "balls_left", std::to_string(m_Balls));
    }
    if (table.score() != m_Score) {
        m_Score = table.score();
        add(frame, "score", std::to_string(m_Score));
    }
    if (ended)
        add(frame, "game_end", std::to_string(table.score()));
    m_InGame = table.m_GameInProgress;
    m_Over = table.m_GameOver;
}

std::string EventLog::text() const
{
    std::string all;
    for (std::string const& line : m_Lines)
        all += line + "\n";
    return all;
}

} // namespace QContent
