#pragma once
// A spring-driven part (a kicker, a plunger-like pusher) whose motion an
// animation shows: the spring's position is the time at which the bound
// player's channel of the spring's own space is shown. Raised above its
// position it jumps there and rests; set to a lower target it is released
// and travels back with constant acceleration. While it travels the contact
// solver meets its face moving as the animation moves it (the body's linear
// velocity), and every ball it touches leaves along its space's x axis at
// least as fast as strength x sqrt(acceleration) x the time it has
// travelled. It drives its own space, so it follows no node.
#include "physics/RigidBody.h"
#include "qe/Animation.h"

namespace Qe::Fp {
class Space;
}
class AnimationPlayer;

class AnimatedSpring : public Physics::ProcessableRigidBody {
public:
    AnimatedSpring() = default;

    void setSpace(Qe::Fp::Space& space) { m_Space = &space; }
    void setAnimationPlayer(AnimationPlayer& player) { m_Player = &player; }

    // Target, position, speed and travel cleared.
    void initialize() override;
    // Takes, from the bound player's animation, the channel that moves the
    // spring's own space; true when bound. A player that does not animate
    // that space (the clip and model come from a package), or a spring
    // without space or player (the binder found no such name), is logged
    // once and answers false: the spring shows no motion, its body stays
    // where its space is.
    bool postInitialize();
    void setTargetPosition(f32 p);
    void process(f32 dt) override;
    void onContact(Physics::Contact& contact, const Physics::ContactContext& context) override;
    // The rigid-body state, then target, position and speed (big-endian).
    // A short block or a number that is not finite fails the load.
    void saveState(Physics::StateWriter& out) const override;
    void loadState(Physics::StateReader& in) override;

    f32 position() const { return m_Position; }
    f32 target() const { return m_Target; }
    f32 speed() const { return m_Speed; }
    bool travelling() const { return m_Position > m_Target; }
    // The least speed a touched ball leaves with along the x axis now.
    f32 pushSpeed() const;

    f32 m_Strength = 0.0f;
    f32 m_Acceleration = 0.0f;

private:
    // The static response against the moving face, then the push.
    void push(Physics::Contact& contact, const Physics::ContactContext& context);
    void show();

    Qe::Fp::Space* m_Space = nullptr;
    AnimationPlayer* m_Player = nullptr;
    // The one channel of the player's animation that drives the space.
    Qe::Fp::AnimationInstance m_Instance;
    Qe::Fp::AnimationIterator m_Iterator;
    bool m_Bound = false;
    f32 m_Target = 0.0f;
    f32 m_Position = 0.0f;
    f32 m_Speed = 0.0f;
};
