#pragma once
// The physics scene: balls, bodies, sensors and magnets, stepped in
// sub-steps of at most the time slice.
//
// A frame: reset(false) rolls the per-frame records, followed bodies take
// their node's motion as velocity, then n = ceil(frame / slice) sub-steps
// (at most 64) each run
//   1. responsive and processable bodies' process(h)
//   2. moving bodies advanced by their velocities
//   3. per active ball: magnets, gravity, speed limit, move, slow-down,
//      constraints, spline guidance
//   4. contacts, judged at the moment of first touch: pairs of balls that
//      met are put back to where they touched; each ball's touching
//      contacts are gathered, and a ball that went deeper than lying on a
//      surface explains, moved far, or was passed by a moving body is swept
//      (in each body's own frame) and put back to its first touch; edge
//      contacts in the plane of another fixed body's face are dropped. A
//      glancing touch of a still surface (the next face of a curve) is no
//      strike: the ball glides along it, turned, with its energy kept.
//      Then separation passes (with restitution), blunt passes (without),
//      and snapping passes that push balls out of what they penetrate
//   5. sensors and wire sensors
// and after the sub-steps wires show their swing, pending collision sounds
// play, and particle systems follow the balls' speeds.
#include "physics/Ball.h"
#include "physics/PointMagnet.h"
#include "physics/RigidBody.h"
#include "physics/Sensor.h"
#include "physics/StateIO.h"
#include "qe/Array.h"

namespace Physics {

class Scene {
public:
    static constexpr f32 kDefaultSlice = 0.0012f;
    static constexpr f32 kMinSlice = 1e-4f;
    static constexpr f32 kMaxSlice = 0.02f;
    static constexpr int kMaxSubSteps = 64;
    static constexpr int kMaxIterations = 64;
    // The block's magic tells its layout: "PTS2" adds the generators (the
    // scene's after the magic, an Arm's after its own state) to "PTS1".
    static constexpr u32 kStateMagic = 0x50545333u;    // "PTS3"
    static constexpr u32 kStateMagicV2 = 0x50545332u;  // "PTS2"
    static constexpr u32 kStateMagicV1 = 0x50545331u;  // "PTS1"

    // Plays one sound at a position (the sound manager's physical sounds).
    using SoundSink = void (*)(void* user, Sfx wave, f32 volume, const Qe::Point3_float& position);
    // An acceleration every active ball feels in the coming sub-step of
    // length h, before gravity (the table's nudge wobble). Called once per
    // sub-step, so the source may advance its own clock by h.
    using AccelerationSource = Qe::Vector3_float (*)(void* user, f32 h);

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The n-th ball added gets bit 1 << (n mod 32) and the next index.
    // False when the scene already holds 32 balls or the ball is in a scene.
    bool add(Ball& ball);
    void add(RigidBody& body) { addBody(body, m_Statics); }
    void add(ResponsiveRigidBody& body) { addBody(body, m_Responsive); }
    void add(ProcessableRigidBody& body) { addBody(body, m_Processable); }
    void add(Effector& body) { addBody(body, m_Effectors); }
    void add(PointMagnet& magnet);
    // Into the sphere or the mesh list by its shape; a sensor without a
    // shape is not added. Both masks start at 0.
    bool add(Sensor& sensor);
    void add(WireSensor& sensor);

    void remove(Ball& ball);
    void remove(RigidBodyBase& body);
    void remove(PointMagnet& magnet);
    void remove(Sensor& sensor);
    void remove(WireSensor& sensor);

    int ballCount() const { return m_Balls.count; }
    Ball& ball(int i) const { return *m_Balls[i]; }

    // Ball-pair sound lists; materials outside 0 to 3 or a full list are ignored.
    void addBallSfx(int a, int b, Sfx wave);
    void removeBallSfx(int a, int b, Sfx wave);
    BallPairRecord& ballPair(int a, int b) { return m_BallPairs[a & 3][b & 3]; }

    // Slot 0 to 20; others give slot 0.
    MaterialProperties& material(int slot) { return m_Materials[slot >= 0 && slot < kMaterialSlots ? slot : 0]; }
    const MaterialProperties& material(int slot) const {
        return m_Materials[slot >= 0 && slot < kMaterialSlots ? slot : 0];
    }

    // Clamped to [1e-4, 0.02] s; a value that is not a number gives the default.
    void setTimeSlice(f32 slice);
    f32 timeSlice() const { return m_Slice; }
    // Each clamped to [0, 64].
    void setIterations(int snapping, int blunt, int separation);
    int snappingIterations() const { return m_SnappingIterations; }
    int bluntIterations() const { return m_BluntIterations; }
    int separationIterations() const { return m_SeparationIterations; }

    // Always: clears the balls' ball contacts and largest contact speeds,
    // empties every active body's contact list, resets every active
    // effector, rolls sensor masks and returns wires to rest. Full: also
    // clears both sensor masks, gives every ball gravity factor 1.0, releases
    // it from its spline and resets its particle systems.
    void reset(bool full);
    // One physics frame; returns the number of sub-steps run (0 for a frame
    // step that is not a positive number).
    int step(f32 frameStep);
    // Number of sub-steps a frame of that length takes.
    int subStepCount(f32 frameStep) const;

    void setSoundSink(SoundSink sink, void* user) {
        m_SoundSink = sink;
        m_SoundUser = user;
    }
    void setAccelerationSource(AccelerationSource source, void* user) {
        m_AccelerationSource = source;
        m_AccelerationUser = user;
    }

    // The scene's part of the table state (big-endian): balls, moving
    // bodies, effectors' hit flags, sensors, wire sensors, magnets. Loading
    // checks every count against the live scene and fails on a mismatch or a
    // short or broken block, and on a state the scene could not hold: a
    // ball or moving body outside the reach of the fixed bodies, a body
    // pose that is not rigid. Ball speeds beyond the limit are limited as a
    // step limits them. On failure the caller restarts the table. The
    // generators' states are saved, so a loaded table runs on exactly as the
    // saved one would; an older block without them loads with fresh ones.
    bool saveState(StateWriter& out) const;
    bool loadState(StateReader& in);

    Qe::Vector3_float m_Gravity{0.0f, -9.81f, 0.0f};
    Random m_Random;

    const Qe::DynamicArray<RigidBodyBase*>& staticBodies() const { return m_Statics; }
    const Qe::DynamicArray<RigidBodyBase*>& responsiveBodies() const { return m_Responsive; }
    const Qe::DynamicArray<RigidBodyBase*>& processableBodies() const { return m_Processable; }
    const Qe::DynamicArray<RigidBodyBase*>& effectors() const { return m_Effectors; }
    const Qe::DynamicArray<PointMagnet*>& magnets() const { return m_Magnets; }
    const Qe::DynamicArray<Sensor*>& sphereSensors() const { return m_SphereSensors; }
    const Qe::DynamicArray<Sensor*>& meshSensors() const { return m_MeshSensors; }
    const Qe::DynamicArray<WireSensor*>& wireSensors() const { return m_WireSensors; }

private:
    // A touching contact found after the balls moved (world space).
    struct Candidate {
        RigidBodyBase* body;
        Qe::Point3_float point;
        Qe::Vector3_float normal;
        Qe::Point3_float ballPosition;  // where the ball was when it was found
        f32 depth;
        f32 distanceSquared;
        s32 material;
        bool onFace;  // inside a mesh face, not on an edge or corner
        bool glided;  // the ball glided along the body here (see isGlancing)
    };
    struct PairCandidate {
        s32 a, b;  // a < b
        Qe::Vector3_float normal;  // from a to b
        f32 depth;
    };

    void addBody(RigidBodyBase& body, Qe::DynamicArray<RigidBodyBase*>& list);
    void followNodes(f32 frameStep);
    void subStep(f32 h);
    void moveBodies(f32 h);
    void moveBall(Ball& ball, f32 h);
    // Puts a ball that struck a body in this sub-step back to its moment of
    // first touch; true when it did. `deep`: the touching contacts found
    // went deeper than lying on a surface explains.
    bool sweepBall(Ball& ball, bool deep);
    // Gathers the ball's touching contacts; answers the deepest depth of
    // those it does not glide along.
    f32 gatherContacts(Ball& ball);
    // Whether the ball, moving at `velocity`, glides along the body's
    // surface where it touches it (point, normal towards the body): the
    // surface stands still there and the approach is glancing.
    bool glancing(const Ball& ball, const RigidBodyBase& body, const Qe::Point3_float& point,
                  const Qe::Vector3_float& normal, const Qe::Vector3_float& velocity) const;
    bool standsStill(const RigidBodyBase& body, const Qe::Point3_float& point) const;
    // What pushing the ball back out of the surface of a contact it glides
    // along, met at `approach`, takes from its squared speed: gravity's
    // work over the depth this sub-step took it in (negative when gravity
    // pulls it away from the surface).
    f32 liftCost(const Ball& ball, const Candidate& contact, f32 approach) const;
    // Drops edge and corner contacts that lie in the plane of a face
    // contact on another fixed body: the seam between two bodies.
    void dropSeams(int first, f32 radius);
    // Puts pairs of balls that met in this sub-step back to first touch.
    void sweepPairs();
    void noteMotion(RigidBodyBase& body);
    void gatherBody(Ball& ball, RigidBodyBase& body);
    void gatherPairs();
    void velocityPass(f32 h, f32 restitutionScale, bool sounds);
    void snappingPass();
    void resolvePair(const PairCandidate& pair, f32 restitutionScale, bool sounds);
    void afterContact(Ball& ball, const Contact& contact, bool sounds);
    void offerSound(Ball& ball, Sfx wave, f32 volume);
    // A wave drawn uniformly from a non-empty list with the scene's generator.
    Sfx drawSound(const Sfx* waves, int count);
    // End of the run of candidates from `first` (before `end`) that belong to
    // the same body: the scene resolves one contact per ball and body.
    int bodyRunEnd(int first, int end) const;
    void testSensors(Ball& ball);
    void endFrame();
    const Qe::Aabb_float& worldBounds(RigidBodyBase& body);
    // The box a loaded state's balls and moving bodies must lie in (empty
    // when the scene has no fixed body to measure).
    Qe::Aabb_float stateBounds();

    Qe::DynamicArray<Ball*> m_Balls;
    Qe::DynamicArray<RigidBodyBase*> m_Statics;
    Qe::DynamicArray<RigidBodyBase*> m_Responsive;
    Qe::DynamicArray<RigidBodyBase*> m_Processable;
    Qe::DynamicArray<RigidBodyBase*> m_Effectors;
    Qe::DynamicArray<PointMagnet*> m_Magnets;
    Qe::DynamicArray<Sensor*> m_SphereSensors;
    Qe::DynamicArray<Sensor*> m_MeshSensors;
    Qe::DynamicArray<WireSensor*> m_WireSensors;

    MaterialProperties m_Materials[kMaterialSlots];
    BallPairRecord m_BallPairs[kBallMaterials][kBallMaterials];
    f32 m_Slice = kDefaultSlice;
    s32 m_SnappingIterations = 3;
    s32 m_BluntIterations = 3;
    s32 m_SeparationIterations = 3;
    u32 m_BallsAdded = 0;

    // Per sub-step scratch, kept to avoid allocating on every frame.
    Qe::DynamicArray<Candidate> m_Candidates;
    s32 m_CandidateStart[kMaxBalls + 1] = {};
    Qe::DynamicArray<PairCandidate> m_Pairs;

    SoundSink m_SoundSink = nullptr;
    void* m_SoundUser = nullptr;
    AccelerationSource m_AccelerationSource = nullptr;
    void* m_AccelerationUser = nullptr;
    Qe::Vector3_float m_SubStepAcceleration;
    f32 m_SubStepLength = 0.0f;
};

} // namespace Physics
