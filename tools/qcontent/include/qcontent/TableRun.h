#pragma once
// Headless table runs: what happened in a run, one line per event, so two
// runs of one script and seed can be compared line by line.
#include "qe/Types.h"

#include <string>
#include <vector>

class PlayTable;

namespace QContent {

// One line per event: "FRAME KIND DATA". From the play table's reports:
// `game_begin`, `balls_left` (the count the table is given, when it
// changes), `score` (when it changes) and `game_end` (the score); the
// harness adds its own kinds with `add`.
class EventLog {
public:
    void add(int frame, std::string const& kind, std::string const& data = std::string());
    // Reads the play table after a frame and adds what it reported since
    // the last call.
    void observe(int frame, PlayTable const& table);

    std::vector<std::string> const& lines() const { return m_Lines; }
    // Every line, each ending in a newline.
    std::string text() const;

private:
    std::vector<std::string> m_Lines;
    bool m_InGame = false;
    bool m_Over = false;
    int m_Balls = 0;
    u64 m_Score = 0;
};

} // namespace QContent
