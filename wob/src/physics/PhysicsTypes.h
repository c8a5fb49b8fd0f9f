#pragma once
// Small records shared by every part of the physics: ball masks, the contact
// record handed to the table logic, surface materials, ball-pair records and
// the scene's random generator.
#include "physics/MathHelpers.h"

namespace Physics {

class Ball;
class RigidBodyBase;

// Bit i stands for the ball of index i; a scene holds at most 32 balls.
using BallMask = u32;
constexpr int kMaxBalls = 32;

// A wave index of the sound manager; -1 is none.
using Sfx = s32;
constexpr int kMaxSfxPerList = 16;

// One contact between a ball and a body, recorded by the body's contact
// callback and read by the logic (payload type "Physics::Contact"). The ball
// stays the first field: the logic reaches it through the record's start.
struct Contact {
    Ball* ball = nullptr;
    RigidBodyBase* body = nullptr;
    Qe::Vector3_float normal;            // unit, from the ball's centre towards the body
    Qe::Vector3_float relativeVelocity;  // ball at the contact point minus body there
    f32 normalVelocity = 0.0f;   // towards the body; a contact exists only when >= 0
    f32 distanceSquared = 0.0f;  // ball centre to contact point
    Qe::Point3_float point;      // contact point, world space
    s32 material = 0;            // material slot of the surface touched
    s32 ballIndex = -1;
};

// How a surface behaves under the ball: bounce, friction and the contact and
// rolling sounds. Defaults are those of a material descriptor left unset.
struct MaterialProperties {
    f32 restitution = 0.15f;
    f32 staticFriction = 0.12f;
    f32 kineticFriction = 0.1f;
    f32 soundMinVelocity = 0.05f;
    f32 inverseVelocityRange = 1.0f / (2.0f - 0.05f);
    f32 soundMinVolume = 0.05f;
    f32 rollingVelocityDotNormalMax = 0.05f;
    f32 rollingMinVelocity = 0.2f;
    f32 rollingVolumeDelta = 1.0f;
    f32 rollingMaxVolume = 0.6f;
    f32 rollingPitchOffset = -0.4f;
    f32 rollingPitchMultiplier = 0.8f;
    f32 rollingContactNormalYMax = -0.5f;
    s32 rollingDecayCounter = 100;
    Sfx contactSounds[kMaxSfxPerList] = {};
    s32 contactSoundCount = 0;
    Sfx rollingSound = -1;
    f32 soundMaxVelocity = 2.0f;
};

// Slots 2 to 20 come from the table's physics descriptor; 0 is the generic
// playfield and 1 the ball.
constexpr int kMaterialSlots = 21;

// Ball-to-ball behaviour for one ordered pair of ball materials (0 to 3).
struct BallPairRecord {
    f32 restitution = 0.9f;
    f32 soundMinVelocity = 0.05f;
    f32 soundMaxVelocity = 2.0f;
    f32 soundMinVolume = 0.05f;
    Sfx sounds[kMaxSfxPerList] = {};
    s32 soundCount = 0;
};
constexpr int kBallMaterials = 4;

// Volume of a collision sound for approach speed v, or a negative value when
// the speed is too low or the list is empty. A range of zero width means full
// volume for every speed above its minimum.
inline f32 ballPairVolume(const BallPairRecord& r, f32 v) {
    if (r.soundCount <= 0 || !(v > r.soundMinVelocity)) return -1.0f;
    const f32 range = r.soundMaxVelocity - r.soundMinVelocity;
    if (!(range > 0.0f)) return 1.0f;
    const f32 volume = (v - r.soundMinVelocity) / range + r.soundMinVolume;
    return volume < 1.0f ? volume : 1.0f;
}

// The scene's generator: a 32-bit linear congruential sequence, so runs are
// reproducible and every draw can be predicted by a test.
class Random {
public:
    u32 state = 0;

    u32 next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    // Uniform in [0, 1), from the top 23 bits.
    f32 uniform() { return static_cast<f32>(next() >> 9) * (1.0f / 8388608.0f); }
};

} // namespace Physics
