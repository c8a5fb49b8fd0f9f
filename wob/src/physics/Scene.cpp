#include "physics/Scene.h"

#include <cmath>

namespace Physics {

using Qe::Aabb_float;
using Qe::Matrix3x4c_float;
using Qe::Point3_float;
using Qe::Vector3_float;

namespace {

// Contacts count from this far outside the surface, so a ball put exactly
// against a wall by the swept test is still stopped by it.
constexpr f32 kContactSlop = 1e-5f;
// A ball moving further than this part of its radius in a sub-step is swept.
constexpr f32 kSweepFraction = 0.5f;
// Contacts of one ball with one body kept per sub-step.
constexpr int kContactsPerBody = 4;
// A touching contact deeper than this (beyond what gravity explains) marks
// a ball that struck the surface within the sub-step.
constexpr f32 kDeepContact = 1e-5f;

template <class T>
void removeFrom(Qe::DynamicArray<T*>& list, T* item) {
    for (int i = 0; i < list.count; ++i)
        if (list[i] == item) {
            list.removeAt(i);
            return;
        }
}

Aabb_float transformedBounds(const Aabb_float& local, const Matrix3x4c_float& m) {
    Aabb_float out = Aabb_float::empty();
    for (int i = 0; i < 8; ++i) {
        const Point3_float p{(i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                             (i & 4) ? local.max.z : local.min.z};
        out.add(m.transformPoint(p));
    }
    return out;
}

// The axes of two rigid matrices are equal (the translations may differ).
bool sameAxes(const Matrix3x4c_float& a, const Matrix3x4c_float& b) {
    for (int i = 0; i < 9; ++i)
        if (a.m[i] != b.m[i]) return false;
    return true;
}

bool isFixed(const RigidBodyBase& body) { return body.kind() != BodyKind::Responsive; }

bool sameMatrix(const Matrix3x4c_float& a, const Matrix3x4c_float& b) {
    for (int i = 0; i < 12; ++i)
        if (a.m[i] != b.m[i]) return false;
    return true;
}

Aabb_float shapeBounds(const CollisionShape& shape, const Matrix3x4c_float& m) {
    if (shape.kind() == CollisionShape::Kind::Mesh && !shape.mesh()->bounds().isEmpty())
        return transformedBounds(shape.mesh()->bounds(), m);
    if (shape.kind() == CollisionShape::Kind::Sphere) return sphereBounds(m.getTranslation(), shape.radius());
    return Aabb_float::empty();
}

// Earliest t in [0, 1] at which p0 + t d comes within `reach` of the origin;
// false when it starts there already or never gets there.
bool firstTouch(const Vector3_float& p0, const Vector3_float& d, f32 reach, f32& t) {
    const f32 a = dot(d, d);
    const f32 b = dot(p0, d);
    const f32 c = dot(p0, p0) - reach * reach;
    if (c <= 0.0f || b >= 0.0f || !(a > 0.0f)) return false;
    const f32 disc = b * b - a * c;
    if (disc < 0.0f) return false;
    t = (-b - std::sqrt(disc)) / a;
    return t >= 0.0f && t <= 1.0f;
}

// Where and how fast a ball was at fraction t of the sub-step it just moved.
void putBack(Ball& b, const Point3_float& at, f32 t) {
    b.m_Position = at;
    b.m_Velocity = b.m_StepStartVelocity + (b.m_Velocity - b.m_StepStartVelocity) * t;
}

// A fraction a little short of t along a move of `length`, so the ball
// stops just outside the surface.
f32 justShort(f32 t, f32 length) {
    const f32 back = length > 0.0f ? 1e-6f / length : 0.0f;
    return t > back ? t - back : 0.0f;
}

} // namespace

Scene::Scene() = default;

Scene::~Scene() {
    for (Ball* b : m_Balls) b->m_Scene = nullptr;
    for (auto* list : {&m_Statics, &m_Responsive, &m_Processable, &m_Effectors})
        for (RigidBodyBase* body : *list) body->m_Scene = nullptr;
    for (PointMagnet* m : m_Magnets) m->m_Scene = nullptr;
    for (Sensor* s : m_SphereSensors) s->m_Scene = nullptr;
    for (Sensor* s : m_MeshSensors) s->m_Scene = nullptr;
    for (WireSensor* s : m_WireSensors) s->m_Scene = nullptr;
}

bool Scene::add(Ball& ball) {
    if (ball.m_Scene || m_Balls.count >= kMaxBalls) return false;
    ball.m_Index = m_Balls.count;
    ball.m_Bit = 1u << (m_BallsAdded % 32u);
    ++m_BallsAdded;
    ball.m_Scene = this;
    ball.m_PreviousPosition = ball.m_Position;
    m_Balls.add(&ball);
    return true;
}

void Scene::addBody(RigidBodyBase& body, Qe::DynamicArray<RigidBodyBase*>& list) {
    if (body.m_Scene) body.m_Scene->remove(body);
    body.m_Scene = this;
    body.m_LastNodeMatrix = body.m_Node ? body.m_Node->worldTransform() : body.m_Matrix;
    body.m_BoundsValid = false;
    list.add(&body);
}

void Scene::add(PointMagnet& magnet) {
    if (magnet.m_Scene) magnet.m_Scene->remove(magnet);
    magnet.m_Scene = this;
    m_Magnets.add(&magnet);
}

bool Scene::add(Sensor& sensor) {
    if (sensor.m_Shape.isEmpty()) return false;
    if (sensor.m_Scene) sensor.m_Scene->remove(sensor);
    sensor.m_Scene = this;
    sensor.m_Previous = sensor.m_Current = 0;
    if (sensor.m_Space) sensor.m_Matrix = sensor.m_Space->worldTransform();
    (sensor.m_Shape.kind() == CollisionShape::Kind::Sphere ? m_SphereSensors : m_MeshSensors).add(&sensor);
    return true;
}

void Scene::add(WireSensor& sensor) {
    if (sensor.m_Scene) sensor.m_Scene->remove(sensor);
    sensor.m_Scene = this;
    sensor.m_Previous = sensor.m_Current = 0;
    sensor.m_Step = 0;
    m_WireSensors.add(&sensor);
}

void Scene::remove(Ball& ball) {
    if (ball.m_Scene != this) return;
    removeFrom(m_Balls, &ball);
    for (int i = 0; i < m_Balls.count; ++i) m_Balls[i]->m_Index = i;
    // Other balls may still name it in this frame's ball contacts.
    for (Ball* b : m_Balls)
        for (int i = b->m_BallContacts.count - 1; i >= 0; --i)
            if (b->m_BallContacts[i].other == &ball) b->m_BallContacts.removeAt(i);
    ball.m_Scene = nullptr;
    ball.m_Index = -1;
}

void Scene::remove(RigidBodyBase& body) {
    if (body.m_Scene != this) return;
    for (auto* list : {&m_Statics, &m_Responsive, &m_Processable, &m_Effectors}) removeFrom(*list, &body);
    body.m_Scene = nullptr;
}

void Scene::remove(PointMagnet& magnet) {
    if (magnet.m_Scene != this) return;
    removeFrom(m_Magnets, &magnet);
    magnet.m_Scene = nullptr;
}

void Scene::remove(Sensor& sensor) {
    if (sensor.m_Scene != this) return;
    removeFrom(m_SphereSensors, &sensor);
    removeFrom(m_MeshSensors, &sensor);
    sensor.m_Scene = nullptr;
}

void Scene::remove(WireSensor& sensor) {
    if (sensor.m_Scene != this) return;
    removeFrom(m_WireSensors, &sensor);
    sensor.m_Scene = nullptr;
}

void Scene::addBallSfx(int a, int b, Sfx wave) {
    if (a < 0 || a >= kBallMaterials || b < 0 || b >= kBallMaterials) return;
    auto append = [wave](BallPairRecord& r) {
        if (r.soundCount < kMaxSfxPerList) r.sounds[r.soundCount++] = wave;
    };
    append(m_BallPairs[a][b]);
    if (a != b) append(m_BallPairs[b][a]);
}

void Scene::removeBallSfx(int a, int b, Sfx wave) {
    if (a < 0 || a >= kBallMaterials || b < 0 || b >= kBallMaterials) return;
    auto drop = [wave](BallPairRecord& r) {
        for (int i = 0; i < r.soundCount; ++i)
            if (r.sounds[i] == wave) {
                for (int k = i + 1; k < r.soundCount; ++k) r.sounds[k - 1] = r.sounds[k];
                --r.soundCount;
                return;
            }
    };
    drop(m_BallPairs[a][b]);
    if (a != b) drop(m_BallPairs[b][a]);
}

void Scene::setTimeSlice(f32 slice) {
    if (std::isnan(slice)) slice = kDefaultSlice;
    m_Slice = slice < kMinSlice ? kMinSlice : (slice > kMaxSlice ? kMaxSlice : slice);
}

void Scene::setIterations(int snapping, int blunt, int separation) {
    auto clamp = [](int n) { return n < 0 ? 0 : (n > kMaxIterations ? kMaxIterations : n); };
    m_SnappingIterations = clamp(snapping);
    m_BluntIterations = clamp(blunt);
    m_SeparationIterations = clamp(separation);
}

int Scene::subStepCount(f32 frameStep) const {
    if (!(frameStep > 0.0f) || !std::isfinite(frameStep)) return 0;
    // A tiny allowance keeps a frame that is an exact multiple of the slice
    // from taking one more sub-step through rounding.
    const f32 ratio = frameStep / m_Slice - 1e-4f;
    // Capped before the conversion: a float beyond int's range has no int.
    if (!(ratio < static_cast<f32>(kMaxSubSteps))) return kMaxSubSteps;
    const int n = static_cast<int>(std::ceil(ratio));
    return n < 1 ? 1 : n;
}

void Scene::reset(bool full) {
    for (Ball* b : m_Balls) {
        b->m_BallContacts.removeAll();
        b->m_MaxFixedContactSpeed = 0.0f;
        b->m_FloorContact = FloorContact();
        if (full) {
            b->m_GravityFactor = 1.0f;
            b->m_Spline = nullptr;
            b->m_PendingSound = PendingSound();
            b->m_CollisionParticleHits = 0;
            for (ParticleSlot& slot : b->m_Particles)
                if (slot.system) slot.system->reset();
            for (ParticleSlot& slot : b->m_CollisionParticles)
                if (slot.system) slot.system->reset();
        }
    }
    for (auto* list : {&m_Statics, &m_Responsive, &m_Processable, &m_Effectors})
        for (RigidBodyBase* body : *list)
            if (body->m_Active) body->m_Contacts.removeAll();
    for (RigidBodyBase* body : m_Effectors)
        if (body->m_Active) static_cast<Effector*>(body)->reset();
    for (auto* list : {&m_SphereSensors, &m_MeshSensors})
        for (Sensor* s : *list) {
            s->m_Previous = full ? 0 : s->m_Current;
            s->m_Current = 0;
        }
    for (WireSensor* s : m_WireSensors) {
        s->m_Previous = full ? 0 : s->m_Current;
        s->m_Current = 0;
        s->m_Step = 0;
    }
}

int Scene::step(f32 frameStep) {
    const int n = subStepCount(frameStep);
    if (n == 0) return 0;
    const f32 h = frameStep / static_cast<f32>(n);
    reset(false);
    followNodes(frameStep);
    for (auto* list : {&m_SphereSensors, &m_MeshSensors})
        for (Sensor* s : *list)
            if (s->m_Space) s->m_Matrix = s->m_Space->worldTransform();
    for (int i = 0; i < n; ++i) subStep(h);
    endFrame();
    return n;
}

void Scene::followNodes(f32 frameStep) {
    for (auto* list : {&m_Statics, &m_Processable, &m_Effectors})
        for (RigidBodyBase* body : *list) {
            if (!body->m_Follow || !body->m_Node) continue;
            const Matrix3x4c_float now = body->m_Node->worldTransform();
            const Matrix3x4c_float& before = body->m_LastNodeMatrix;
            // The body starts the frame where the node was and is carried to
            // where it is now by the velocities found here.
            body->m_Matrix = before;
            const Vector3_float move = now.getTranslation() - before.getTranslation();
            body->m_Translating = !(move == Vector3_float());
            body->m_LinearVelocity = move * (1.0f / frameStep);
            // Small-angle rotation vector of now * before^T.
            const Vector3_float w = (cross(before.getAxisX(), now.getAxisX()) +
                                     cross(before.getAxisY(), now.getAxisY()) +
                                     cross(before.getAxisZ(), now.getAxisZ())) *
                                    0.5f;
            body->m_Rotating = !sameAxes(now, before);
            body->m_AngularVelocity = body->m_Rotating ? w * (1.0f / frameStep) : Vector3_float();
            body->m_LastNodeMatrix = now;
        }
}

void Scene::subStep(f32 h) {
    m_SubStepLength = h;
    m_SubStepAcceleration = m_AccelerationSource ? m_AccelerationSource(m_AccelerationUser, h) : Vector3_float();
    for (auto* list : {&m_Statics, &m_Processable, &m_Effectors, &m_Responsive})
        for (RigidBodyBase* body : *list) body->m_SubStepStartMatrix = body->m_Matrix;
    for (RigidBodyBase* body : m_Responsive)
        if (body->m_Active) static_cast<ResponsiveRigidBody*>(body)->process(h);
    for (RigidBodyBase* body : m_Processable)
        if (body->m_Active) static_cast<ProcessableRigidBody*>(body)->process(h);
    moveBodies(h);
    for (auto* list : {&m_Statics, &m_Processable, &m_Effectors, &m_Responsive})
        for (RigidBodyBase* body : *list) noteMotion(*body);

    for (Ball* b : m_Balls)
        if (b->m_Active) moveBall(*b, h);
    sweepPairs();

    m_Candidates.removeAll();
    for (int i = 0; i < m_Balls.count; ++i) {
        m_CandidateStart[i] = m_Candidates.count;
        Ball& b = *m_Balls[i];
        if (!b.m_Active) continue;
        // Lying on a surface, gravity presses a ball this deep in a
        // sub-step; deeper, it struck something and is put back to the
        // moment it touched, so the contact is judged where it began.
        const f32 lying = m_Gravity.length() * std::fabs(b.m_GravityFactor) * h * h;
        const f32 deepest = gatherContacts(b);
        if (sweepBall(b, deepest > 2.0f * lying + kDeepContact)) {
            m_Candidates.resize(m_CandidateStart[i]);
            gatherContacts(b);
        }
        dropSeams(m_CandidateStart[i], b.m_Radius);
    }
    m_CandidateStart[m_Balls.count] = m_Candidates.count;
    gatherPairs();

    for (int i = 0; i < m_SeparationIterations; ++i) velocityPass(h, 1.0f, true);
    for (int i = 0; i < m_BluntIterations; ++i) velocityPass(h, 0.0f, false);
    for (int i = 0; i < m_SnappingIterations; ++i) snappingPass();

    for (Ball* b : m_Balls)
        if (b->m_Active) testSensors(*b);
}

void Scene::moveBodies(f32 h) {
    for (auto* list : {&m_Statics, &m_Processable, &m_Effectors, &m_Responsive})
        for (RigidBodyBase* body : *list) {
            if (!body->m_Active || !(body->m_Translating || body->m_Rotating)) continue;
            if (body->m_Translating)
                body->m_Matrix.setTranslation(body->m_Matrix.getTranslation() + body->m_LinearVelocity * h);
            if (body->m_Rotating) {
                const f32 angle = body->m_AngularVelocity.length() * h;
                if (angle > 0.0f) {
                    rotateAxes(body->m_Matrix, rotationAbout(normalizedOrZero(body->m_AngularVelocity), angle));
                    orthonormalizeAxes(body->m_Matrix);
                }
            }
        }
}

void Scene::moveBall(Ball& b, f32 h) {
    b.m_StepStartVelocity = b.m_Velocity;
    b.m_StruckBody = nullptr;
    for (PointMagnet* m : m_Magnets)
        if (m->m_Mask & b.m_Bit) m->pull(b, h);
    b.m_Velocity += m_SubStepAcceleration * h;
    b.m_Velocity += m_Gravity * (b.m_GravityFactor * h);
    b.m_PreviousPosition = b.m_Position;
    b.move(h, b.m_Velocity - b.m_StepStartVelocity);
    for (int i = 0; i < b.m_ConstraintCount; ++i) b.m_Constraints[i]->apply(b, h);
    if (b.m_Spline) b.m_Spline->guide(b, h);
}

const Aabb_float& Scene::worldBounds(RigidBodyBase& body) {
    // Bodies driven by their own process, the logic and tests write the
    // matrix directly: the bounds follow whatever it says now.
    if (!body.m_BoundsValid || !sameMatrix(body.m_Matrix, body.m_BoundsMatrix)) {
        body.m_WorldBounds = shapeBounds(body.m_Shape, body.m_Matrix);
        body.m_BoundsMatrix = body.m_Matrix;
        body.m_BoundsValid = true;
    }
    return body.m_WorldBounds;
}

void Scene::noteMotion(RigidBodyBase& body) {
    body.m_MovedInSubStep = !sameMatrix(body.m_Matrix, body.m_SubStepStartMatrix);
    if (!body.m_MovedInSubStep) {
        body.m_SweptBounds = worldBounds(body);
        return;
    }
    // Where the sub-step began is mostly where the bounds were last taken
    // (the sub-step before ended there): a moving body's bounds cost one
    // transform a sub-step, not two.
    const Aabb_float start = body.m_BoundsValid && sameMatrix(body.m_BoundsMatrix, body.m_SubStepStartMatrix)
                                 ? body.m_WorldBounds
                                 : shapeBounds(body.m_Shape, body.m_SubStepStartMatrix);
    body.m_SweptBounds = worldBounds(body);
    body.m_SweptBounds.add(start);
}

bool Scene::sweepBall(Ball& b, bool deep) {
    const Vector3_float move = b.m_Position - b.m_PreviousPosition;
    const f32 limit = kSweepFraction * b.m_Radius;
    const bool longMove = move.lengthSquared() > limit * limit;
    Aabb_float path = sphereBounds(b.m_PreviousPosition, b.m_Radius);
    path.add(sphereBounds(b.m_Position, b.m_Radius));
    f32 earliest = 2.0f;
    const RigidBodyBase* struck = nullptr;
    Point3_float from, to;  // the move in the struck body's frame
    for (auto* list : {&m_Statics, &m_Effectors, &m_Processable, &m_Responsive})
        for (RigidBodyBase* body : *list) {
            if (!body->m_Active || body->m_Shape.isEmpty()) continue;
            if (!longMove && !deep && !body->m_MovedInSubStep) continue;
            if (!body->m_SweptBounds.overlaps(path)) continue;
            // The ball's move as the body saw it: where it was against the
            // body's pose when the sub-step began, where it is against the
            // pose now. A body that swept past a resting ball shows up here.
            const Point3_float p0 = body->m_SubStepStartMatrix.inverseTransformPoint(b.m_PreviousPosition);
            const Point3_float p1 = body->m_Matrix.inverseTransformPoint(b.m_Position);
            if (!deep && (p1 - p0).lengthSquared() <= limit * limit) continue;
            f32 toi;
            Vector3_float normal;  // from the surface towards the ball, body space
            const CollisionShape& shape = body->m_Shape;
            if (shape.kind() == CollisionShape::Kind::Sphere) {
                if (!firstTouch(p0 - Point3_float(), p1 - p0, b.m_Radius + shape.radius(), toi)) continue;
                normal = normalizedOrZero(p0 + (p1 - p0) * toi - Point3_float());
            } else {
                if (!shape.mesh()->sweepSphere(p0, p1, b.m_Radius, toi, normal)) continue;
            }
            // Meeting a still surface at a glancing angle (the next face of a
            // curve the ball rolls along) is no strike: the touching
            // contacts turn the ball along it.
            const Vector3_float towards = body->m_Matrix.transformDirection(normal) * -1.0f;
            if (glancing(b, *body, b.m_Position + towards * b.m_Radius, towards,
                         body->m_Matrix.transformDirection(p1 - p0) * (1.0f / m_SubStepLength)))
                continue;
            if (toi < earliest) {
                earliest = toi;
                struck = body;
                from = p0;
                to = p1;
            }
        }
    if (!struck) return false;
    const f32 t = justShort(earliest, (to - from).length());
    putBack(b, struck->m_Matrix.transformPoint(from + (to - from) * t), t);
    b.m_StruckBody = struck;
    return true;
}

void Scene::sweepPairs() {
    for (int i = 0; i < m_Balls.count; ++i) {
        Ball& a = *m_Balls[i];
        if (!a.m_Active) continue;
        for (int j = i + 1; j < m_Balls.count; ++j) {
            Ball& b = *m_Balls[j];
            if (!b.m_Active) continue;
            const f32 reach = a.m_Radius + b.m_Radius;
            const Vector3_float d0 = b.m_PreviousPosition - a.m_PreviousPosition;
            const Vector3_float d1 = b.m_Position - a.m_Position;
            const f32 smaller = a.m_Radius < b.m_Radius ? a.m_Radius : b.m_Radius;
            const f32 limit = kSweepFraction * smaller;
            // Apart at the end and no long relative move: they never met.
            if (d1.lengthSquared() >= reach * reach && (d1 - d0).lengthSquared() <= limit * limit) continue;
            f32 t;
            if (!firstTouch(d0, d1 - d0, reach, t)) continue;
            t = justShort(t, (d1 - d0).length());
            const Point3_float pa = a.m_PreviousPosition + (a.m_Position - a.m_PreviousPosition) * t;
            const Point3_float pb = b.m_PreviousPosition + (b.m_Position - b.m_PreviousPosition) * t;
            putBack(a, pa, t);
            putBack(b, pb, t);
        }
    }
}

f32 Scene::gatherContacts(Ball& b) {
    const int first = m_Candidates.count;
    const Aabb_float reach = sphereBounds(b.m_Position, b.m_Radius + kContactSlop);
    for (auto* list : {&m_Statics, &m_Effectors, &m_Processable, &m_Responsive})
        for (RigidBodyBase* body : *list) {
            if (!body->m_Active || body->m_Shape.isEmpty()) continue;
            if (!worldBounds(*body).overlaps(reach)) continue;
            gatherBody(b, *body);
        }
    f32 deepest = 0.0f;
    for (int k = first; k < m_Candidates.count; ++k) {
        const Candidate& c = m_Candidates[k];
        if (c.depth > deepest && !glancing(b, *c.body, c.point, c.normal, b.m_Velocity)) deepest = c.depth;
    }
    return deepest;
}

bool Scene::standsStill(const RigidBodyBase& body, const Point3_float& point) const {
    return isFixed(body) && !body.m_MovedInSubStep && body.velocityAt(point) == Vector3_float();
}

bool Scene::glancing(const Ball& b, const RigidBodyBase& body, const Point3_float& point, const Vector3_float& normal,
                     const Vector3_float& velocity) const {
    if (!standsStill(body, point)) return false;
    const f32 approach = dot(velocity, normal);
    const f32 pressing = dot(m_Gravity, normal) * b.m_GravityFactor * m_SubStepLength;
    return isGlancing(approach, (velocity - normal * approach).length(), pressing);
}

void Scene::dropSeams(int first, f32 radius) {
    const int end = m_Candidates.count;
    int kept = first;
    for (int k = first; k < end; ++k) {
        const Candidate& c = m_Candidates[k];
        bool seam = false;
        if (!c.onFace && isFixed(*c.body) && c.body->m_Shape.kind() == CollisionShape::Kind::Mesh) {
            for (int f = first; f < end && !seam; ++f) {
                const Candidate& face = m_Candidates[f];
                if (!face.onFace || face.body == c.body || !isFixed(*face.body)) continue;
                // The face's plane lies this far from the centre along its
                // normal; an edge at least that far lies in it or behind it.
                const f32 planeDistance = dot(face.point - face.ballPosition, face.normal);
                seam = dot(c.point - c.ballPosition, face.normal) >= planeDistance - 1e-3f * radius;
            }
        }
        if (!seam) m_Candidates[kept++] = c;
    }
    m_Candidates.resize(kept);
}

void Scene::gatherBody(Ball& b, RigidBodyBase& body) {
    const CollisionShape& shape = body.m_Shape;
    const Matrix3x4c_float& m = body.m_Matrix;
    if (shape.kind() == CollisionShape::Kind::Sphere) {
        const Point3_float centre = m.getTranslation();
        const Vector3_float d = centre - b.m_Position;
        const f32 dist = d.length();
        const f32 reach = b.m_Radius + shape.radius();
        if (dist >= reach + kContactSlop || !(dist > 1e-9f)) return;
        Candidate& c = m_Candidates.add();
        c.body = &body;
        c.normal = d * (1.0f / dist);
        c.point = centre - c.normal * shape.radius();
        c.ballPosition = b.m_Position;
        c.depth = reach - dist;
        c.distanceSquared = (c.point - b.m_Position).lengthSquared();
        c.material = body.m_Material;
        c.onFace = false;
        c.glided = false;
        return;
    }
    MeshContact found[kContactsPerBody];
    const int n = shape.mesh()->sphereContacts(m.inverseTransformPoint(b.m_Position),
                                               body.m_SubStepStartMatrix.inverseTransformPoint(b.m_PreviousPosition),
                                               b.m_Radius,
                                               kContactSlop, found, kContactsPerBody);
    for (int i = 0; i < n; ++i) {
        Candidate& c = m_Candidates.add();
        c.body = &body;
        c.point = m.transformPoint(found[i].point);
        c.normal = m.transformDirection(found[i].normal);
        c.ballPosition = b.m_Position;
        c.depth = found[i].depth;
        c.distanceSquared = found[i].distanceSquared;
        c.onFace = found[i].onFace;
        c.glided = false;
        const s32 triMaterial = shape.mesh()->triangleMaterial(found[i].triangle);
        c.material = triMaterial >= 0 ? triMaterial : body.m_Material;
    }
}

void Scene::gatherPairs() {
    m_Pairs.removeAll();
    for (int i = 0; i < m_Balls.count; ++i) {
        const Ball& a = *m_Balls[i];
        if (!a.m_Active) continue;
        for (int j = i + 1; j < m_Balls.count; ++j) {
            const Ball& b = *m_Balls[j];
            if (!b.m_Active) continue;
            const Vector3_float d = b.m_Position - a.m_Position;
            const f32 reach = a.m_Radius + b.m_Radius;
            const f32 dist2 = d.lengthSquared();
            // The slop keeps a pair put back to its first touch in contact.
            const f32 touch = reach + kContactSlop;
            if (dist2 >= touch * touch || !(dist2 > 1e-18f)) continue;
            const f32 dist = std::sqrt(dist2);
            PairCandidate& p = m_Pairs.add();
            p.a = i;
            p.b = j;
            p.normal = d * (1.0f / dist);
            p.depth = reach - dist;
        }
    }
}

int Scene::bodyRunEnd(int first, int end) const {
    const RigidBodyBase* body = m_Candidates[first].body;
    int last = first + 1;
    while (last < end && m_Candidates[last].body == body) ++last;
    return last;
}

Sfx Scene::drawSound(const Sfx* waves, int count) {
    const int pick = static_cast<int>(m_Random.uniform() * static_cast<f32>(count));
    return waves[pick < count ? pick : count - 1];
}

void Scene::velocityPass(f32 h, f32 restitutionScale, bool sounds) {
    ContactContext context;
    context.scene = this;
    context.h = h;
    context.restitutionScale = restitutionScale;
    for (int i = 0; i < m_Balls.count; ++i) {
        Ball& b = *m_Balls[i];
        const int end = m_CandidateStart[i + 1];
        for (int first = m_CandidateStart[i]; first < end;) {
            // One group per body: resolve its deepest contact the ball still
            // moves into.
            RigidBodyBase* body = m_Candidates[first].body;
            const int last = bodyRunEnd(first, end);
            Candidate* best = nullptr;
            Vector3_float bestRelative;
            f32 bestSpeed = 0.0f;
            bool glidedBefore = false;  // in an earlier pass of this sub-step
            for (int k = first; k < last; ++k) {
                Candidate& c = m_Candidates[k];
                glidedBefore = glidedBefore || c.glided;
                const Vector3_float rel =
                    b.m_Velocity + cross(b.m_AngularVelocity, c.normal * b.m_Radius) - body->velocityAt(c.point);
                const f32 vn = dot(rel, c.normal);
                if (vn > 1e-6f && (!best || c.depth > best->depth)) {
                    best = &c;
                    bestRelative = rel;
                    bestSpeed = vn;
                }
            }
            first = last;
            if (!best) continue;
            Contact contact;
            contact.ball = &b;
            contact.body = body;
            contact.normal = best->normal;
            contact.relativeVelocity = bestRelative;
            contact.normalVelocity = bestSpeed;
            contact.distanceSquared = best->distanceSquared;
            contact.point = best->point;
            contact.material = best->material;
            contact.ballIndex = i;
            context.material = &material(best->material);
            // What gravity pressed the ball into the surface with during this
            // sub-step does not bounce (a resting ball would hop); a ball
            // that struck the surface in this sub-step bounces in full.
            const bool struck = b.m_StruckBody == body;
            context.restingSpeed =
                struck ? 0.0f : nonNegative(dot(m_Gravity, best->normal) * b.m_GravityFactor * h);
            context.glide = !struck && glancing(b, *body, best->point, best->normal, b.m_Velocity);
            // The lift out of the surface is paid once a sub-step, at the
            // glide, from the speed the glide turned: paid later, at the
            // snapping, it would come out of whatever speed another surface
            // (a wall beside the playfield) left, and could stop the ball.
            context.liftCost = context.glide && !glidedBefore ? liftCost(b, *best, bestSpeed) : 0.0f;
            if (context.glide) best->glided = true;
            // Whatever a body's state, a contact never leaves the ball with a
            // number that is not finite: such a response is dropped.
            const Vector3_float velocityBefore = b.m_Velocity;
            const Vector3_float spinBefore = b.m_AngularVelocity;
            body->onContact(contact, context);
            if (!isFinite(b.m_Velocity) || !isFinite(b.m_AngularVelocity)) {
                b.m_Velocity = velocityBefore;
                b.m_AngularVelocity = spinBefore;
            }
            if (contact.normalVelocity > body->m_ContactRegistrationVelocity) body->m_Contacts.add(contact);
            afterContact(b, contact, sounds);
        }
    }
    for (const PairCandidate& p : m_Pairs) resolvePair(p, restitutionScale, sounds);
}

f32 Scene::liftCost(const Ball& b, const Candidate& c, f32 approach) const {
    const f32 weight = b.m_GravityFactor * dot(m_Gravity, c.normal);
    f32 lift = nonNegative(c.depth + dot(b.m_Position - c.ballPosition, c.normal));
    if (weight < 0.0f) {
        // Dropped out of a surface above it, the ball gains speed only for
        // as deep as this sub-step's own motion took it in (it met the
        // surface at `approach` less what gravity added over the sub-step,
        // and gravity's share moved it half as far): more is an overlap it
        // was put into, which earns nothing.
        const f32 h = m_SubStepLength;
        lift = minOf(lift, nonNegative((approach - 0.5f * weight * h) * h));
    }
    return 2.0f * weight * lift;
}

void Scene::afterContact(Ball& b, const Contact& contact, bool sounds) {
    const f32 v = contact.normalVelocity;
    if (isFixed(*contact.body) && v > b.m_MaxFixedContactSpeed) b.m_MaxFixedContactSpeed = v;
    const int slot = contact.material;
    if (slot >= 0 && slot < Ball::kParticleSlots) {
        const ParticleSlot& p = b.m_CollisionParticles[slot];
        if (p.system && v > p.threshold) b.m_CollisionParticleHits |= 1u << slot;
    }
    const MaterialProperties& m = material(contact.material);
    if (contact.normal.y <= m.rollingContactNormalYMax) {
        b.m_FloorContact.material = contact.material;
        b.m_FloorContact.normal = contact.normal;
        // The centre's motion, not the contact point's: a ball rolling
        // without slipping has none at the point it touches.
        b.m_FloorContact.velocity = b.m_Velocity - contact.body->velocityAt(contact.point);
    }
    if (!sounds) return;
    if (m.contactSoundCount <= 0 || !(v > m.soundMinVelocity)) return;
    f32 volume = (v - m.soundMinVelocity) * m.inverseVelocityRange + m.soundMinVolume;
    if (volume > 1.0f) volume = 1.0f;
    if (volume <= b.m_PendingSound.volume) return;
    offerSound(b, drawSound(m.contactSounds, m.contactSoundCount), volume);
}

void Scene::offerSound(Ball& b, Sfx wave, f32 volume) {
    b.m_PendingSound.wave = wave;
    b.m_PendingSound.volume = volume;
    b.m_PendingSound.position = b.m_Position;
}

void Scene::resolvePair(const PairCandidate& p, f32 restitutionScale, bool sounds) {
    Ball& a = *m_Balls[p.a];
    Ball& b = *m_Balls[p.b];
    const f32 approach = dot(a.m_Velocity - b.m_Velocity, p.normal);
    if (!(approach > 1e-6f)) return;
    const f32 inv = a.m_InvMass + b.m_InvMass;
    if (!(inv > 0.0f)) return;
    const BallPairRecord& record = m_BallPairs[a.m_Material & 3][b.m_Material & 3];
    const f32 e = unitRange(record.restitution * restitutionScale);
    const f32 j = (1.0f + e) * approach / inv;
    a.m_Velocity -= p.normal * (j * a.m_InvMass);
    b.m_Velocity += p.normal * (j * b.m_InvMass);

    // Each ball keeps one record per other ball: the fastest approach.
    const f32 gap = a.m_Radius + b.m_Radius - p.depth - a.m_Radius;
    auto record_ = [&](Ball& self, Ball& other) {
        for (BallContact& c : self.m_BallContacts)
            if (c.other == &other) {
                if (approach > c.approachSpeed) {
                    c.normal = p.normal;
                    c.distanceSquared = gap * gap;
                    c.approachSpeed = approach;
                }
                return;
            }
        if (self.m_BallContacts.isFull()) return;
        BallContact& c = self.m_BallContacts.add();
        c.other = &other;
        c.normal = p.normal;
        c.distanceSquared = gap * gap;
        c.approachSpeed = approach;
    };
    record_(a, b);
    record_(b, a);

    if (!sounds) return;
    const f32 volume = ballPairVolume(record, approach);
    if (volume < 0.0f) return;
    // The quieter of the two takes it (the higher index on a tie), when the
    // new sound is louder than what it has pending.
    Ball& taker = a.m_PendingSound.volume < b.m_PendingSound.volume ? a : b;
    if (volume <= taker.m_PendingSound.volume) return;
    offerSound(taker, drawSound(record.sounds, record.soundCount), volume);
}

void Scene::snappingPass() {
    for (int i = 0; i < m_Balls.count; ++i) {
        Ball& b = *m_Balls[i];
        const int end = m_CandidateStart[i + 1];
        for (int first = m_CandidateStart[i]; first < end;) {
            const int last = bodyRunEnd(first, end);
            f32 deepest = 0.0f;
            const Candidate* best = nullptr;
            for (int k = first; k < last; ++k) {
                const Candidate& c = m_Candidates[k];
                // Penetration now: the depth found, less how far the ball has
                // been pushed back along the normal since.
                const f32 pen = c.depth + dot(b.m_Position - c.ballPosition, c.normal);
                if (pen > deepest) {
                    deepest = pen;
                    best = &c;
                }
            }
            first = last;
            if (!best) continue;
            b.m_Position -= best->normal * deepest;
        }
    }
    for (const PairCandidate& p : m_Pairs) {
        Ball& a = *m_Balls[p.a];
        Ball& b = *m_Balls[p.b];
        const Vector3_float d = b.m_Position - a.m_Position;
        const f32 pen = a.m_Radius + b.m_Radius - dot(d, p.normal);
        const f32 inv = a.m_InvMass + b.m_InvMass;
        if (!(pen > 0.0f) || !(inv > 0.0f)) continue;
        a.m_Position -= p.normal * (pen * a.m_InvMass / inv);
        b.m_Position += p.normal * (pen * b.m_InvMass / inv);
    }
}

void Scene::testSensors(Ball& b) {
    for (auto* list : {&m_SphereSensors, &m_MeshSensors})
        for (Sensor* s : *list)
            if (!(s->m_Current & b.m_Bit) && s->contains(b)) s->m_Current |= b.m_Bit;
    for (WireSensor* s : m_WireSensors)
        if (!(s->m_Current & b.m_Bit)) s->test(b);
}

void Scene::endFrame() {
    for (WireSensor* s : m_WireSensors) s->showPose();
    for (auto* list : {&m_Statics, &m_Processable, &m_Effectors})
        for (RigidBodyBase* body : *list)
            if (body->m_Follow && body->m_Node) {
                // Land exactly on the node's pose; the sub-steps only
                // approximate the rotation.
                body->m_Matrix = body->m_LastNodeMatrix;
            }
    for (Ball* b : m_Balls) {
        if (b->m_Active && b->m_PendingSound.wave >= 0 && m_SoundSink)
            m_SoundSink(m_SoundUser, b->m_PendingSound.wave, b->m_PendingSound.volume, b->m_PendingSound.position);
        b->m_PendingSound = PendingSound();
        const f32 speed = b->m_Velocity.length();
        for (ParticleSlot& slot : b->m_Particles)
            if (slot.system) slot.system->setRunning(b->m_Active && speed > slot.threshold);
        for (int m = 0; m < Ball::kParticleSlots && b->m_CollisionParticleHits; ++m)
            if (b->m_CollisionParticleHits & (1u << m)) {
                b->m_CollisionParticles[m].system->fire(b->m_Position);
                b->m_CollisionParticleHits &= ~(1u << m);
            }
    }
}

bool Scene::saveState(StateWriter& out) const {
    out.u32_(kStateMagic);
    out.u32_(m_Random.state);
    out.u32_(static_cast<u32>(m_Balls.count));
    for (const Ball* b : m_Balls) {
        out.tuple3(b->m_Position);
        out.tuple3(b->m_Velocity);
        out.quaternion(b->m_Orientation);
        out.tuple3(b->m_AngularVelocity);
        out.u8_(b->m_Active ? 1 : 0);
        out.f32_(b->m_GravityFactor);
    }
    out.u32_(static_cast<u32>(m_Responsive.count + m_Processable.count));
    for (const RigidBodyBase* body : m_Responsive) body->saveState(out);
    for (const RigidBodyBase* body : m_Processable) body->saveState(out);
    out.u32_(static_cast<u32>(m_Effectors.count));
    for (const RigidBodyBase* body : m_Effectors) out.u8_(static_cast<const Effector*>(body)->m_Hit ? 1 : 0);
    out.u32_(static_cast<u32>(m_SphereSensors.count + m_MeshSensors.count));
    for (auto* list : {&m_SphereSensors, &m_MeshSensors})
        for (const Sensor* s : *list) {
            out.u32_(s->m_Previous);
            out.u32_(s->m_Current);
        }
    out.u32_(static_cast<u32>(m_WireSensors.count));
    for (const WireSensor* s : m_WireSensors) {
        out.u32_(s->m_Previous);
        out.u32_(s->m_Current);
        out.u32_(static_cast<u32>(s->m_Step));
    }
    out.u32_(static_cast<u32>(m_Magnets.count));
    for (const PointMagnet* m : m_Magnets) {
        out.f32_(m->m_Strength);
        out.u32_(m->m_Mask);
    }
    return out.ok();
}

namespace {

// v at most `limit` long, computed without overflow for any finite v.
Vector3_float limitedTo(const Vector3_float& v, f32 limit) {
    const f32 big = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    // No component above limit / sqrt(3): the length is within the limit.
    // This also keeps 1 / big finite (a subnormal big would make it infinite).
    if (!(big > limit * 0.57735f)) return v;
    const Vector3_float unit = v * (1.0f / big);
    const f32 length = unit.length();
    if (big <= limit / length) return v;
    return unit * (limit / length);
}

} // namespace

Aabb_float Scene::stateBounds() {
    // Where anything of the scene may stand: the box of the bodies that do
    // not move, grown on every side by its own size (at least 1).
    Aabb_float box = Aabb_float::empty();
    for (auto* list : {&m_Statics, &m_Effectors})
        for (RigidBodyBase* body : *list) {
            const Aabb_float& b = worldBounds(*body);
            if (!b.isEmpty()) box.add(b);
        }
    if (box.isEmpty()) return box;
    const Vector3_float size = box.max - box.min;
    const f32 margin = std::fmax(1.0f, std::fmax(size.x, std::fmax(size.y, size.z)));
    box.min -= Vector3_float{margin, margin, margin};
    box.max += Vector3_float{margin, margin, margin};
    return box;
}

bool Scene::loadState(StateReader& in) {
    auto expect = [&in](int live) {
        if (in.u32_() != static_cast<u32>(live)) in.fail();
        return in.ok();
    };
    // A state is outside data: besides finite numbers it must describe a
    // scene that could run (positions within the table's reach, rigid
    // poses); speeds are limited as a step limits them.
    const Aabb_float bounds = stateBounds();
    auto within = [&bounds](const Point3_float& p) { return bounds.isEmpty() || bounds.contains(p); };
    const u32 magic = in.u32_();
    in.setVersion(magic == kStateMagic     ? kStateVersion
                  : magic == kStateMagicV2 ? 2
                  : magic == kStateMagicV1 ? 1
                                           : 0);
    if (in.version() == 0) in.fail();
    const u32 random = in.version() >= 2 ? in.u32_() : Random().state;
    if (!expect(m_Balls.count)) return false;
    for (Ball* b : m_Balls) {
        const Point3_float p = in.tuple3();
        const Vector3_float v = in.tuple3();
        const Qe::Quaternion_float q = in.quaternion();
        const Vector3_float w = in.tuple3();
        const u8 active = in.u8_();
        const f32 gravity = in.f32_();
        if (!in.ok()) return false;
        if (!isFinite(p) || !isFinite(v) || !isFinite(w) || !isFinite(q) || !std::isfinite(gravity) || active > 1 ||
            !std::isfinite(q.length()) || !within(p)) {
            in.fail();
            return false;
        }
        b->m_Position = b->m_PreviousPosition = p;
        b->m_Velocity = limitedTo(v, Ball::kSpeedLimit);
        b->m_Orientation = q;
        // A saved unit quaternion loads bit for bit; normalising it again
        // could change its last bits.
        if (std::fabs(q.lengthSquared() - 1.0f) > 1e-6f) b->m_Orientation.normalize();
        b->m_AngularVelocity = w;
        b->m_Active = active != 0;
        b->m_GravityFactor = gravity;
    }
    if (!expect(m_Responsive.count + m_Processable.count)) return false;
    for (auto* list : {&m_Responsive, &m_Processable})
        for (RigidBodyBase* body : *list) {
            body->loadState(in);
            if (in.ok() && !within(body->m_Matrix.getTranslation())) in.fail();
        }
    if (!in.ok() || !expect(m_Effectors.count)) return false;
    for (RigidBodyBase* body : m_Effectors) static_cast<Effector*>(body)->m_Hit = in.u8_() != 0;
    if (!expect(m_SphereSensors.count + m_MeshSensors.count)) return false;
    for (auto* list : {&m_SphereSensors, &m_MeshSensors})
        for (Sensor* s : *list) {
            s->m_Previous = in.u32_();
            s->m_Current = in.u32_();
        }
    if (!expect(m_WireSensors.count)) return false;
    for (WireSensor* s : m_WireSensors) {
        s->m_Previous = in.u32_();
        s->m_Current = in.u32_();
        const u32 stepValue = in.u32_();
        if (stepValue > static_cast<u32>(s->m_SwingSteps < 0 ? 0 : s->m_SwingSteps)) in.fail();
        s->m_Step = static_cast<s32>(stepValue);
    }
    if (!expect(m_Magnets.count)) return false;
    for (PointMagnet* m : m_Magnets) {
        const f32 strength = in.f32_();
        const BallMask mask = in.u32_();
        if (!std::isfinite(strength)) in.fail();
        if (!in.ok()) return false;
        m->m_Strength = strength;
        m->m_Mask = mask;
    }
    if (in.ok()) m_Random.state = random;
    return in.ok();
}

} // namespace Physics
