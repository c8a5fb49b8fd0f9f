#pragma once
// A small scripted player for the shipped tables (both have their lower
// flippers at the same places): it watches the balls, not the frames. It
// starts a game with a press of its own, plunges only a ball that rests on
// the plunger with a fresh one-second hold (so it plays alike whether the
// start press pulls the plunger or not), and flips the flipper a ball is
// coming down onto. Its misses come from a seeded generator, so one seed
// is one repeatable game and seeds spread a newcomer's games.
#include "CTessel/RGX/TSTable.h"
#include "physics/Ball.h"

#include <vector>

namespace FlipperPlay {

// A key the player presses and for how many frames it holds it.
enum class Key { Enter, Left, Right };
struct Press {
    Key key;
    int frames;
};

class Player {
public:
    // `miss`: the share, 0 to 1, of balls coming down that the player lets
    // pass without a flip.
    explicit Player(unsigned seed, float miss = 0.15f) : m_State(seed * 2654435761u + 1u), m_Miss(miss) {}

    // The presses that start this frame; `inGame`: a game runs (else the
    // player presses Enter to start one).
    std::vector<Press> decide(TSTable& table, bool inGame)
    {
        ++m_Frame;
        std::vector<Press> presses;
        if (int const enter = plunger(table, inGame))
            presses.push_back({Key::Enter, enter});
        bool left = false, right = false;
        for (int i = 0; i < table.m_Balls.count; ++i) {
            Physics::Ball const* ball = table.m_Balls[i] ? table.m_Balls[i]->m_Ball : nullptr;
            if (!ball || !ball->m_Active)
                continue;
            float const x = ball->m_Position.x, z = ball->m_Position.z, vz = ball->m_Velocity.z;
            // Over a flipper's bat, on its way down or lying on it.
            if (z < 0.335f || z > 0.43f || vz < -0.2f)
                continue;
            if (x > -0.135f && x < kMiddle)
                left = left || flip(m_Left);
            else if (x >= kMiddle && x < 0.09f)
                right = right || flip(m_Right);
        }
        if (left)
            presses.push_back({Key::Left, kFlip});
        if (right)
            presses.push_back({Key::Right, kFlip});
        return presses;
    }

    // A ball lies still on the plunger.
    static bool restsOnPlunger(TSTable& table)
    {
        for (int i = 0; i < table.m_Balls.count; ++i) {
            Physics::Ball const* ball = table.m_Balls[i] ? table.m_Balls[i]->m_Ball : nullptr;
            if (ball && ball->m_Active && ball->m_Position.x > 0.217f && ball->m_Position.z > 0.45f &&
                ball->m_Velocity.length() < 0.02f)
                return true;
        }
        return false;
    }

private:
    // Between the two flippers' tips.
    static constexpr float kMiddle = -0.0235f;
    struct Flipper {
        int ready = 0;  // may flip again from this frame
        int decided = -100;
        bool skip = false;
    };
    static constexpr int kFlip = 12;
    // True when the flipper goes up now.
    bool flip(Flipper& flipper)
    {
        if (m_Frame < flipper.ready)
            return false;
        // One decision per ball coming down: a miss lets it pass.
        if (m_Frame > flipper.decided + 30) {
            flipper.decided = m_Frame;
            flipper.skip = next() < m_Miss;
        }
        if (flipper.skip)
            return false;
        flipper.ready = m_Frame + 2 * kFlip;
        return true;
    }
    // Enter's press now, in frames (0: none): a short start press with no
    // game; a fresh hold of a second for a ball resting on the plunger,
    // each after a quarter second up.
    int plunger(TSTable& table, bool inGame)
    {
        if (m_Frame < m_EnterUntil + 15)
            return 0;
        int const frames = !inGame ? 6 : restsOnPlunger(table) ? 60 : 0;
        if (frames)
            m_EnterUntil = m_Frame + frames;
        return frames;
    }
    float next()
    {
        m_State = m_State * 1664525u + 1013904223u;
        return float(m_State >> 8) / float(1u << 24);
    }

    unsigned m_State;
    float m_Miss;
    int m_Frame = 0;
    int m_EnterUntil = -100;
    Flipper m_Left, m_Right;
};

} // namespace FlipperPlay
