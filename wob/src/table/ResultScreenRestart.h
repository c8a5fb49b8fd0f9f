#pragma once
// Where no menus show a result screen (headless table runs), a finished
// single game's request for "ResultScreen" restarts the table a few seconds
// later. The ball manager starts a table again only once its game-over flag
// is cleared, and only a restart clears it: without this answer a finished
// table would stay stopped for good. Such a run installs one and calls
// `process` after the table flow's frame; the program leaves it to the
// result screen.
#include "qe/String.h"

class GameFlowObject_Table;

class ResultScreenRestart {
public:
    static constexpr float kDelay = 3.0f;

    ResultScreenRestart() = default;
    ~ResultScreenRestart() { remove(); }
    ResultScreenRestart(const ResultScreenRestart&) = delete;
    ResultScreenRestart& operator=(const ResultScreenRestart&) = delete;

    // Answers tableGuiHooks.showScreen (other screens are left alone).
    void install();
    void remove();
    // Counts a pending restart down; when it is due the flow restarts.
    void process(float dt, GameFlowObject_Table& flow);
    bool isPending() const { return m_Wait >= 0.0f; }

private:
    void onShowScreen(Qe::PureString layer, Qe::PureString screen, int flags);

    bool m_Installed = false;
    float m_Wait = -1.0f;
};
