#pragma once
// The starter flow object the boot falls back to while no starter is
// registered (the menus and the table runtime are not linked yet): it
// clears the screen and draws a simple playfield whose flippers follow the
// flipper buttons and whose ball moves, so a run shows that the loop, the
// input and the drawing work. Back (Escape) ends the game. It is
// temporary: the table runtime's starter replaces it through
// shellHooks.makeStarterFlowObject.
#include "shell/GameFlow.h"

class ShellStarterObject : public GameFlowObject {
public:
    void process(float dt) override;
    void render() override;

    float time() const { return m_Time; }
    bool leftFlipperUp() const { return m_LeftUp; }
    bool rightFlipperUp() const { return m_RightUp; }

private:
    float m_Time = 0;
    bool m_LeftUp = false;
    bool m_RightUp = false;
};
