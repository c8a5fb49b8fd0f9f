#pragma once
// A seeded scripted player for runs of the program's engine: each frame it
// is shown what the table shows (a `TableView`) and answers the key events
// to give before that frame's step. It starts a game when none runs,
// plunges a ball resting on the plunger with a hold drawn from 10 frames to
// 2 s (longer after a ball fell back into the lane), flips when a ball
// comes down onto a flipper and now and then at random, nudges once in a
// while, and takes the initials entry's first character three times. The
// same seed and the same views give the same keys.
//
// It knows nothing of the engine: the caller fills the view from the
// program's state and hands the events to the input stand-in.
#include "shell/ScriptedKeys.h"

#include <cstdint>
#include <vector>

namespace ScriptedPlay {

// What the player sees on a frame. Positions are the table's metres: x
// across (negative on the left), z towards the player.
struct TableView {
    struct Ball {
        float x, z, vx, vz;
    };
    struct Flipper {
        float x, z;  // the pivot
        bool left;   // pressed with the left key
    };
    // A game runs on the table (the start press is not wanted).
    bool gameRunning = false;
    // A ball lies still on the plunger.
    bool ballOnPlunger = false;
    // The initials entry asks for the player's initials.
    bool initials = false;
    // The balls moving on the playfield, and the flippers.
    std::vector<Ball> balls;
    std::vector<Flipper> flippers;
};

class ScriptedPlayer {
public:
    // The plunge holds drawn from, in frames (10 frames to 2 s).
    static constexpr int kHolds[] = {10, 20, 40, 70, 120};
    static constexpr int kHoldCount = int(sizeof(kHolds) / sizeof(kHolds[0]));
    // A newcomer's reaction: games of one to five minutes on the shipped
    // tables, the scale the score tests hold them to.
    static constexpr int kNewcomer = 12;

    // `reaction`: a ball coming down onto a flipper is flipped at in one
    // frame of that many (6 keeps most balls alive a while; more is a
    // slower player whose games are shorter).
    explicit ScriptedPlayer(uint32_t seed, int reaction = 6)
        : m_State(uint64_t(seed) * 0x9E3779B97F4A7C15ull + 1), m_Reaction(reaction < 1 ? 1 : reaction)
    {
    }

    // The key events for `frame` (each with that frame), from the view of
    // the table just before it.
    std::vector<ScriptedKeyEvent> act(int frame, TableView const& view)
    {
        std::vector<ScriptedKeyEvent> events;
        m_Frame = frame;
        releaseDue(events);
        if (view.initials)
            typeInitials(events);
        else if (!view.gameRunning)
            startGame(events);
        else {
            if (view.ballOnPlunger)
                plunge(events);
            play(view, events);
        }
        if (!view.ballOnPlunger)
            m_Waiting = -1;
        return events;
    }

    // Presses of the plunger so far, and the holds they had.
    int plunges() const { return m_Plunges; }
    int lastHold() const { return m_LastHold; }

private:
    enum Key { Enter, Left, Right, Nudge, Keys };

    // xorshift64*: the same numbers on every platform and library.
    uint32_t next()
    {
        m_State ^= m_State >> 12;
        m_State ^= m_State << 25;
        m_State ^= m_State >> 27;
        return uint32_t((m_State * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // 0 to n - 1.
    int below(int n) { return int(next() % uint32_t(n)); }
    bool chance(int inN) { return below(inN) == 0; }

    static ScriptedKey keyOf(int key)
    {
        switch (key) {
        case Left: return ScriptedKey::LeftShift;
        case Right: return ScriptedKey::RightShift;
        case Nudge: return ScriptedKey::Space;
        default: return ScriptedKey::Enter;
        }
    }
    bool held(int key) const { return m_UpAt[key] >= 0; }
    // The key down now and up `frames` later; a key held already stays.
    void hold(int key, int frames, std::vector<ScriptedKeyEvent>& events)
    {
        if (held(key) || m_Frame < m_FreeAt[key])
            return;
        events.push_back({m_Frame, keyOf(key), true});
        m_UpAt[key] = m_Frame + frames;
    }
    void releaseDue(std::vector<ScriptedKeyEvent>& events)
    {
        for (int key = 0; key < Keys; ++key)
            if (held(key) && m_Frame >= m_UpAt[key]) {
                events.push_back({m_Frame, keyOf(key), false});
                m_UpAt[key] = -1;
                // A key let go is not pressed again at once.
                m_FreeAt[key] = m_Frame + 4;
            }
    }

    void typeInitials(std::vector<ScriptedKeyEvent>& events)
    {
        if (m_Frame >= m_NextType) {
            hold(Enter, 3, events);
            m_NextType = m_Frame + 20;
        }
    }
    void startGame(std::vector<ScriptedKeyEvent>& events)
    {
        if (held(Enter))
            return;
        if (m_StartAt < 0)
            m_StartAt = m_Frame + 30 + below(60);
        if (m_Frame >= m_StartAt) {
            hold(Enter, 3 + below(8), events);
            m_StartAt = -1;
        }
    }
    // A ball on the plunger: a while to look, then a pull of a drawn hold;
    // a ball that fell back is pulled at least as long as the last time.
    void plunge(std::vector<ScriptedKeyEvent>& events)
    {
        if (held(Enter))
            return;
        if (m_Waiting < 0) {
            m_Waiting = m_Frame + 20 + below(40);
            m_FellBack = m_ShotFrom >= 0;
        }
        if (m_Frame < m_Waiting)
            return;
        int first = 0;
        if (m_FellBack)
            while (first + 1 < kHoldCount && kHolds[first] <= m_LastHold)
                ++first;
        m_LastHold = kHolds[first + below(kHoldCount - first)];
        hold(Enter, m_LastHold, events);
        ++m_Plunges;
        m_ShotFrom = m_Frame;
        m_Waiting = -1;
    }
    void play(TableView const& view, std::vector<ScriptedKeyEvent>& events)
    {
        // A ball out of the lane on the playfield: the next ball on the
        // plunger is a new one.
        if (!view.balls.empty() && !view.ballOnPlunger)
            m_ShotFrom = -1;
        for (TableView::Flipper const& flipper : view.flippers) {
            int const key = flipper.left ? Left : Right;
            // The bat reaches inwards from its pivot.
            float const reach = flipper.left ? 0.035f : -0.035f;
            for (TableView::Ball const& ball : view.balls) {
                bool const coming = ball.vz > 0.05f && ball.z > flipper.z - 0.07f && ball.z < flipper.z + 0.01f &&
                                    ball.x > flipper.x + reach - 0.05f && ball.x < flipper.x + reach + 0.05f;
                // Not always in time, and not every time.
                if (coming && chance(m_Reaction))
                    hold(key, 8 + below(12), events);
            }
            if (chance(400))
                hold(key, 4 + below(10), events);
        }
        if (!view.balls.empty() && chance(2400))
            hold(Nudge, 3, events);
    }

    uint64_t m_State;
    int m_Reaction;
    int m_Frame = 0;
    int m_UpAt[Keys] = {-1, -1, -1, -1};
    int m_FreeAt[Keys] = {};
    int m_StartAt = -1;
    int m_NextType = 0;
    int m_Waiting = -1;
    bool m_FellBack = false;
    int m_ShotFrom = -1;
    int m_LastHold = 0;
    int m_Plunges = 0;
};

} // namespace ScriptedPlay
