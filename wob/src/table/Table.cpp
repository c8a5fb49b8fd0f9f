/*
 * Joins a loaded table model to the physics scene, lamps, gadgets, animations, score displays and
 * cameras, and runs them frame by frame. Logic objects are bound to model nodes by name, and a
 * name the model lacks is logged and its object left out. In a frame, process runs animations and
 * lamps, then the physics, then copies the new poses to nodes, ball models, attachments and
 * cameras; render draws what these left behind. Bodies, sensors, lamps and gadgets are held by
 * pointer and not deleted here, while anchors, splines, ball model copies and animation players
 * belong to the table.
 */
#include "table/Table.h"

#include "qe/ArrayOutputStream.h"
#include "qe/Fatal.h"
#include "qe/Graphics.h"
#include "qe/EffectMaterial.h"
#include "qe/Loadable.h"
#include "qe/MaterialRepository.h"
#include "qe/Mesh.h"
#include "qe/Log.h"
#include "qe/Stream.h"
#include "qe/UploadRepository.h"
#include "shell/Applet.h"
#include "shell/GameServiceGlue.h"
#include "shell/UserProfile.h"

#include <cmath>
#include <string>

using Qe::Matrix3x4c_float;
using Qe::Matrix_float;
using Qe::Point3_float;
using Qe::PureString;
using Qe::Vector3_float;

namespace {

Qe::Log log_table(Qe::log, "table", Qe::INFO);

constexpr f32 kNudgeTwoPi = 6.28318530718f;
// A particle threshold no ball reaches (its speed is limited to 4).
constexpr f32 kParticlesOff = 1000.0f;

// Reads the user profile anew on each call, so a changed setting takes effect at the next query
// and there is no cached copy to keep in step.
TableHudLayout hudLayout() {
    TableHudLayout layout;
    layout.set(userProfile.tableHudLayout());
    return layout;
}

// The name is appended by pointer and length because a PureString can view characters without a
// closing zero, as the one loadState builds does. A null pointer is replaced by an empty text
// first.
[[noreturn]] void fatalName(const char* what, PureString name) {
    std::string message(what);
    message += " \"";
    message.append(name.data() ? name.data() : "", static_cast<size_t>(name.length()));
    message += "\"";
    Qe::fatal(message.c_str());
}

bool isFiniteTuple(const Qe::Tuple3_float& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

Table::Table(const TableInfo& info) : m_Info(info) {
    m_DotMatrix.m_Prefix = m_Info.dataPath;
    m_DotMatrix.m_Prefix += "dotmatrix/";
    m_DotMatrix.clearPresentBuffer(0);
    // One display for each dot matrix face: refreshDotMatrix pairs display and face material by
    // index.
    for (int i = 0; i < 3; ++i) m_DotMatrix.createDisplay();
    // Both callbacks get this table as their user pointer and cast it back, so the table must not
    // move in memory while the physics can call them.
    m_Physics.setSoundSink(&Table::soundSink, this);
    m_Physics.setAccelerationSource(&Table::nudgeAcceleration, this);
    // The 4:3 shape is just a start value; render replaces it with the viewport's own.
    m_Camera.perspectiveFrustum.set(1.0f, 4.0f / 3.0f, 0.01f, 10.0f);
    m_PipCamera.perspectiveFrustum = m_Camera.perspectiveFrustum;
}

Table::~Table() {
    // What the logic still holds outlives the table's anchors and models:
    // unhook it (the scene's own destructor lets go of it after this).
    for (int i = 0; i < m_Physics.ballCount(); ++i) {
        Physics::Ball& b = m_Physics.ball(i);
        b.m_ModelInstance = nullptr;
        // Its particle systems are the instance's, which go with the table.
        for (Physics::ParticleSlot& slot : b.m_Particles) slot.system = nullptr;
        for (Physics::ParticleSlot& slot : b.m_CollisionParticles) slot.system = nullptr;
    }
    // These lists hold objects of the table logic, which may be destroyed later than the table.
    // Their node pointers lead to anchors deleted below, so they are cleared first.
    for (const auto* list : {&m_Physics.staticBodies(), &m_Physics.responsiveBodies(), &m_Physics.processableBodies(),
                             &m_Physics.effectors()})
        for (Physics::RigidBodyBase* b : *list) b->m_Node = nullptr;
    for (Physics::PointMagnet* m : m_Physics.magnets()) m->m_Space = nullptr;
    for (const auto* list : {&m_Physics.sphereSensors(), &m_Physics.meshSensors()})
        for (Physics::Sensor* s : *list) s->m_Space = nullptr;
    for (Physics::WireSensor* s : m_Physics.wireSensors()) s->m_Node = nullptr;
    for (SpaceAnchor* a : m_Anchors) delete a;
    // Takes off just the splines that splineOf finds in m_Splines; a ball guided by some other
    // spline keeps it. This has to come before the splines are deleted, or such a ball would keep
    // a dangling pointer.
    for (int i = 0; i < m_Physics.ballCount(); ++i)
        if (splineOf(m_Physics.ball(i))) m_Physics.ball(i).m_Spline = nullptr;
    for (BallSpline* s : m_Splines) delete s;
    for (ExtraModel* e : m_ExtraModels) {
        for (BallInstance* instance : e->instances) {
            // A particle system refers to an emitter that is one of the instance's own spaces, so
            // it goes before the instance.
            for (BallParticleSystem* s : instance->systems) delete s;
            delete instance;
        }
        delete e;
    }
    for (PlayerEntry* e : m_Players) delete e;
}

// ---- Loading ----------------------------------------------------------------

void Table::addModelRepository(const PureString& name) {
    // Balls that ask for the same model share one entry, so the model is loaded once.
    if (extraModel(name)) return;
    auto* extra = new ExtraModel();
    extra->name = Qe::IString(name);
    m_ExtraModels.add(extra);
}

// Paths are made by plain joining, so the data path has to end in its separator: "x/" gives
// "x/table.qem". An extra model's name is appended as it stands, with no extension added here.
void Table::addToLoadRepository(Qe::LoadRepository& models, Qe::LoadRepository& others) {
    Qe::String path(m_Info.dataPath);
    path += "table.qem";
    models.add(path, m_Model);
    for (ExtraModel* e : m_ExtraModels) {
        Qe::String extra(m_Info.dataPath);
        extra += e->name.view();
        models.add(extra, e->model);
    }
    // Takes in the players registered so far, so a player's animation is queued here if the player
    // was added before this call.
    for (PlayerEntry* e : m_Players) others.add(e->animation);
    m_DotMatrix.setLoadRepository(&others);
}

void Table::initialize(Qe::UploadRepository& uploads) {
    m_Model.addTo(uploads);
    // Ball instances share their model's meshes and materials.
    for (ExtraModel* e : m_ExtraModels) e->model.addTo(uploads);
    m_Scene.add(m_Model);
    m_ReflectionScene.add_userFlagContains(m_Model, 1);
    static const char* const kFaces[3] = {"dotmatrix_01", "dotmatrix_02", "dotmatrix_03"};
    for (int i = 0; i < 3; ++i) m_DisplayFaces[i] = m_Model.findSpaceByName(Qe::PureString(kFaces[i]));
    for (const Qe::String& name : m_Info.hideForMirror) {
        Qe::Fp::Space* hidden = m_Model.findSpaceByName(name);
        // A listed name the model does not have is passed over without a log entry, unlike the
        // names that objects are bound to.
        if (!hidden) continue;
        // The space and everything below it stays out of the mirror.
        Qe::Fp::Space* s = hidden;
        // Depth-first walk without a stack: down to the first child, else up through the parents
        // until one has a next sibling. With H hidden, its children A and B, and A1 below A, the
        // order is H, A, A1, B; from B the climb reaches H and stops. The stop at the hidden space
        // keeps its own siblings in the mirror.
        while (s) {
            if (s->renderable) m_ReflectionScene.removeRenderable(*s);
            if (s->firstChild) {
                s = s->firstChild;
                continue;
            }
            while (s && s != hidden && !s->nextSibling) s = s->parent;
            if (!s || s == hidden) break;
            s = s->nextSibling;
        }
    }
    // Catches up on the players that were added before the model was loaded;
    // addBallAnimationPlayer could not initialize them then.
    for (PlayerEntry* e : m_Players)
        if (!e->initialized) initializePlayer(*e);
    for (Gadget* g : m_Gadgets) g->initialize_(uploads);
    findDotMatrixMaterials();
    // Set last, because from here on refreshDotMatrix reads the materials found just above and
    // addBallAnimationPlayer initializes new players at once.
    m_Initialized = true;
}

void Table::upload() {
    for (int i = 0; i < m_DotMatrix.displayCount(); ++i) m_DotMatrix.display(i).initialize(i + 1);
}

void Table::removeFrom() {
    for (int i = 0; i < m_DotMatrix.displayCount(); ++i) m_DotMatrix.display(i).removeFrom();
    for (ExtraModel* e : m_ExtraModels)
        for (BallInstance* instance : e->instances) {
            for (int c = 0; c < instance->contextCount; ++c)
                for (BallParticleSystem* s : instance->systems) s->emitter().removeFrom(*instance->contexts[c]);
            // Forgetting the contexts lets uploadBallEffects upload the emitters again when a
            // context draws the table the next time.
            instance->contextCount = 0;
        }
}

// The pointer leads into an entry allocated on its own and kept until the destructor, so it stays
// valid when further models are added.
TableModel* Table::extraModel(const PureString& name) const {
    for (ExtraModel* e : m_ExtraModels)
        if (e->name == name) return &e->model;
    return nullptr;
}

// ---- Binding ----------------------------------------------------------------

Qe::Fp::Space* Table::findSpace(const PureString& name) const { return m_Model.findSpaceByName(name); }

Qe::Fp::Transformable* Table::findTransformable(const PureString& name) const {
    Qe::Fp::Space* s = findSpace(name);
    // The cast below is valid only for this type. A space that exists but cannot be placed gives
    // null, just like an unknown name.
    if (!s || !s->typeInfo().isKindOf(Qe::Fp::Transformable::m_stypeInfo)) return nullptr;
    return static_cast<Qe::Fp::Transformable*>(s);
}

void Table::reportMissing(const char* object, const PureString& name) const {
    const Qe::String& table = m_Info.shortName.length() > 0 ? m_Info.shortName : m_Info.dataPath;
    log_table.write(Qe::ERROR, "table %n: %n \"%n\": the model has no such space; left inert", PureString(table),
                    object, name);
}

Qe::Fp::Space* Table::spaceOrReport(const PureString& name, const char* object) const {
    Qe::Fp::Space* s = findSpace(name);
    if (!s) reportMissing(object, name);
    return s;
}

Qe::Fp::Transformable* Table::transformableOrReport(const PureString& name, const char* object) const {
    Qe::Fp::Transformable* s = findTransformable(name);
    if (!s) reportMissing(object, name);
    return s;
}

// For callers that cannot go on without the node: a missing name ends in fatalName, which does not
// return, where spaceOrReport logs and gives null.
Qe::Fp::Space& Table::space(const PureString& name) const {
    Qe::Fp::Space* s = findSpace(name);
    if (!s) fatalName("Table: the model has no space", name);
    return *s;
}

Qe::Fp::Transformable& Table::transformable(const PureString& name) const {
    Qe::Fp::Transformable* s = findTransformable(name);
    if (!s) fatalName("Table: the model has no placeable space", name);
    return *s;
}

Physics::Anchor* Table::findAnchor(const PureString& name) {
    Qe::Fp::Transformable* space = findTransformable(name);
    return space ? &anchorOf(*space) : nullptr;
}

// Objects bound to the same node share one anchor, found by the node's address. Anchors are
// allocated one by one and live until the destructor, so the pointers handed to bodies and sensors
// survive the growth of the list.
SpaceAnchor& Table::anchorOf(Qe::Fp::Transformable& space) {
    for (SpaceAnchor* a : m_Anchors)
        if (&a->space() == &space) return *a;
    return *m_Anchors.add(new SpaceAnchor(space));
}

// Shared by the body overloads of add. It puts the body at the node's pose, at rest, and gives it
// the node's shape. With a missing name it returns null before it has touched the body, so the
// caller can leave the body out of the physics unchanged.
Qe::Fp::Space* Table::bind(const PureString& name, Physics::RigidBodyBase& body, const char* object) {
    Qe::Fp::Transformable* found = transformableOrReport(name, object);
    if (!found) return nullptr;
    Qe::Fp::Transformable& node = *found;
    SpaceAnchor& anchor = anchorOf(node);
    body.setMatrix(anchor.worldTransform());
    body.m_LinearVelocity = Vector3_float();
    body.m_AngularVelocity = Vector3_float();
    Physics::CollisionShape shape;
    s32 material = 0;
    // A node without a shape leaves the body with the shape and material it already has.
    if (m_Model.takeShape(node, shape, material)) {
        body.setShape(static_cast<Physics::CollisionShape&&>(shape));
        body.m_Material = material;
    }
    body.m_Node = &anchor;
    return &node;
}

bool Table::add(const PureString& modelName, Physics::Ball& ball) {
    ExtraModel* extra = nullptr;
    for (ExtraModel* e : m_ExtraModels)
        if (e->name == modelName) extra = e;
    if (!extra) {
        const Qe::String& table = m_Info.shortName.length() > 0 ? m_Info.shortName : m_Info.dataPath;
        log_table.write(Qe::ERROR, "table %n: the ball of model \"%n\" has no such ball model; it stays out of play",
                        PureString(table), modelName);
        return false;
    }
    // A ball is refused when the scene is full or when it already belongs to a scene; in both
    // cases it has not been changed yet.
    if (m_Physics.ballCount() >= Physics::kMaxBalls || ball.scene()) {
        log_table.write(Qe::ERROR, "table: a ball of model \"%n\" %n; it stays out of play", modelName,
                        ball.scene() ? "is already in play" : "is one more than the scene holds");
        return false;
    }
    // An instance counts as used once a ball in the scene points to it. The ball must therefore be
    // in the physics before freeInstance is asked again, or two balls would get the same model
    // copy.
    BallInstance* instance = freeInstance(*extra);
    // Converted to Model* before it is stored, since freeInstance and placeBallModels read the
    // field as exactly that type.
    ball.m_ModelInstance = static_cast<Qe::Fp::Model*>(instance);
    if (instance->systems.count > Physics::Ball::kParticleSlots)
        log_table.write(Qe::WARNING, "table: ball model %n has %n particle emitters; the ball takes the first %n",
                        modelName, instance->systems.count, Physics::Ball::kParticleSlots);
    // Slots beyond the model's emitters are cleared, so nothing stays from an earlier table: a
    // model with one emitter fills slot 0 and nulls the others. The threshold starts out of a
    // ball's reach, so effects wait until something sets a lower one.
    for (int k = 0; k < Physics::Ball::kParticleSlots; ++k) {
        ball.m_Particles[k].system = k < instance->systems.count ? instance->systems[k] : nullptr;
        ball.m_Particles[k].threshold = kParticlesOff;
    }
    m_Physics.add(ball);
    ball.m_Velocity = Vector3_float();
    ball.m_AngularVelocity = Vector3_float();
    ball.m_Active = true;
    return true;
}

// Looks for a copy that no ball in the scene points to and makes a new one only if there is none.
// Copies stay in the extra model's list, which is what the destructor, the effects and the uploads
// walk.
Table::BallInstance* Table::freeInstance(ExtraModel& extra) {
    for (BallInstance* instance : extra.instances) {
        bool used = false;
        for (int i = 0; i < m_Physics.ballCount() && !used; ++i)
            used = m_Physics.ball(i).m_ModelInstance == static_cast<Qe::Fp::Model*>(instance);
        if (!used) return instance;
    }
    auto* instance = new BallInstance();
    // Each ball's effects run apart: the copy gets emitters of its own (its
    // meshes and materials stay shared).
    extra.model.copyTo(*instance, Qe::Fp::CopyFlag_ShareName | Qe::Fp::CopyFlag_OwnEmitters, false);
    // Emitters are collected in the order of the copy's space list, and that order decides which
    // particle slot of the ball each one gets.
    for (Qe::Fp::Space* s : instance->spaces)
        if (s->typeInfo().isKindOf(Qe::Fp::EffectElement_ParticleEmitter::m_stypeInfo))
            instance->systems.add(new BallParticleSystem(*static_cast<Qe::Fp::EffectElement_ParticleEmitter*>(s)));
    extra.instances.add(instance);
    m_Scene.add(*instance);
    return instance;
}

// The common test for a ball index: negative and too large values both give null, and callers take
// null to mean that the ball does not exist.
Physics::Ball* Table::ballAt(int index) const {
    return index >= 0 && index < m_Physics.ballCount() ? &m_Physics.ball(index) : nullptr;
}

// Leaves m_Follow as the body has it, whereas the overloads for responsive and processable bodies
// switch it off.
bool Table::add(const PureString& name, Physics::RigidBody& body) {
    if (!bind(name, body, "body")) return false;
    m_Physics.add(body);
    return true;
}

bool Table::add(const PureString& name, Physics::ResponsiveRigidBody& body) {
    if (!bind(name, body, "moving body")) return false;
    // A responsive body moves by itself and shows its pose on the node.
    body.m_Follow = false;
    m_Physics.add(body);
    return true;
}

bool Table::add(const PureString& name, Physics::ProcessableRigidBody& body) {
    if (!bind(name, body, "driven body")) return false;
    // A processable body moves itself every sub-step (a spring drives its
    // own space): following the node would move it twice.
    body.m_Follow = false;
    m_Physics.add(body);
    return true;
}

bool Table::add(const PureString& name, Physics::Effector& body) {
    if (!bind(name, body, "effector")) return false;
    m_Physics.add(body);
    return true;
}

// Keeps just the anchor and copies no pose, unlike the sensors, which also store the node's matrix
// when they are added.
bool Table::add(const PureString& name, Physics::PointMagnet& magnet) {
    Qe::Fp::Transformable* node = transformableOrReport(name, "magnet");
    if (!node) return false;
    magnet.m_Space = &anchorOf(*node);
    m_Physics.add(magnet);
    return true;
}

bool Table::add(const PureString& name, Physics::Sensor& sensor) {
    Qe::Fp::Transformable* found = transformableOrReport(name, "sensor");
    if (!found) return false;
    Qe::Fp::Transformable& node = *found;
    SpaceAnchor& anchor = anchorOf(node);
    Physics::CollisionShape shape;
    s32 material = 0;
    // The result is not looked at: the sensor's shape is replaced in either case, while bind keeps
    // the old shape when the node has none.
    m_Model.takeShape(node, shape, material);
    sensor.setShape(static_cast<Physics::CollisionShape&&>(shape));
    sensor.m_Space = &anchor;
    sensor.m_Matrix = anchor.worldTransform();
    // Both values start equal at zero, so a sensor that was used before carries no old reading
    // into this table.
    sensor.m_Previous = sensor.m_Current = 0;
    m_Physics.add(sensor);
    return true;
}

bool Table::add(const PureString& name, Physics::WireSensor& sensor) {
    Qe::Fp::Transformable* node = transformableOrReport(name, "wire sensor");
    if (!node) return false;
    SpaceAnchor& anchor = anchorOf(*node);
    sensor.m_Matrix = anchor.worldTransform();
    sensor.m_Node = &anchor;
    sensor.m_Previous = sensor.m_Current = 0;
    sensor.m_Step = 0;
    m_Physics.add(sensor);
    return true;
}

// Objects run in the order they were added. The list holds plain pointers, so an object must live
// as long as process can be called.
void Table::addProcessable(Processable& object) { m_Processed.add(&object); }

bool Table::add(const PureString& name, Light1& light) {
    Qe::Fp::Space* found = spaceOrReport(name, "lamp");
    if (!found) return false;
    Qe::Fp::Space& node = *found;
    Qe::EffectMaterial* materials[2] = {nullptr, nullptr};
    // A node that is no mesh still becomes a lamp: it gets its space and two null materials.
    if (node.typeInfo().isKindOf(Qe::Fp::Transformable_Mesh::m_stypeInfo)) {
        auto& meshNode = static_cast<Qe::Fp::Transformable_Mesh&>(node);
        Qe::Fp::Mesh* mesh = meshNode.mesh();
        // The lamp writes its brightness into its material: a mesh other
        // nodes share is cloned first, with materials of its own.
        if (mesh && mesh->getReferenceCount() > 1) {
            Qe::Fp::Mesh* own = mesh->clone(true, false);
            meshNode.setMesh(own);
            mesh = own;
            for (int i = 0; i < mesh->nSurfaces(); ++i)
                if (Qe::Material* m = mesh->surface(i)->material()) Qe::materialRepository.add(*m, false);
        }
        int found = 0;
        // Takes the first two effect materials. With surfaces of the kinds effect, plain, effect,
        // effect, the first and third are used and the loop ends before the fourth. The inner
        // "found" is a counter and hides the node pointer of the same name.
        for (int i = 0; mesh && i < mesh->nSurfaces() && found < 2; ++i) {
            Qe::Material* m = mesh->surface(i)->material();
            if (m && m->typeInfo().isKindOf(Qe::EffectMaterial::m_stypeInfo))
                materials[found++] = static_cast<Qe::EffectMaterial*>(m);
        }
    }
    light.setMaterials(materials[0], materials[1]);
    light.setSpace(&node);
    // A lamp is on two lists: m_Lights fixes its place in the saved state and m_Processed gives it
    // its frame step. Removing it has to clear both.
    m_Lights.add(&light);
    m_Processed.add(&light);
    return true;
}

void Table::add(SimpleLightController& controller) {
    m_Controllers.add(&controller);
    m_Processed.add(&controller);
}

namespace {
template <class T>
void dropItem(Qe::DynamicArray<T*>& list, const void* item) {
    // Runs backwards so that removing an item does not shift one that is still to be looked at; an
    // item added twice is removed twice.
    for (int i = list.count - 1; i >= 0; --i)
        if (static_cast<const void*>(list[i]) == item) list.removeAt(i);
}
} // namespace

void Table::remove(Light1& light) {
    dropItem(m_Lights, &light);
    // dropItem compares bare addresses, and the Processable part of a lamp may lie at another
    // address than the lamp itself. Without the cast the entry could stay on the list and be
    // called after the lamp is gone.
    dropItem(m_Processed, static_cast<Processable*>(&light));
}

void Table::remove(SimpleLightController& controller) {
    dropItem(m_Controllers, &controller);
    dropItem(m_Processed, static_cast<Processable*>(&controller));
}

// The gadget gets the model here, but its initialize_ is called by Table::initialize for the
// gadgets on the list at that time, so gadgets are to be added before that.
void Table::add(Gadget& gadget) {
    gadget.setModel(m_Model, m_Info.dataPath);
    m_Gadgets.add(&gadget);
}

void Table::remove(Gadget& gadget) {
    for (int i = 0; i < m_Gadgets.count; ++i)
        if (m_Gadgets[i] == &gadget) {
            m_Gadgets.removeAt(i);
            return;
        }
}

// A ball index of -1 marks a player that drives model nodes and no ball.
AnimationPlayer* Table::addAnimationPlayer(const PureString& name) { return addBallAnimationPlayer(name, -1); }

// The animation file is the player's name in the data path: "x/" and "ramp" give "x/ramp.qea". The
// returned pointer leads into an entry that lives until the table is destroyed.
AnimationPlayer* Table::addBallAnimationPlayer(const PureString& name, int ball) {
    auto* entry = new PlayerEntry();
    entry->name = Qe::IString(name);
    entry->ball = ball;
    entry->player.m_BallIndex = ball;
    Qe::String path;
    path.format("%n%n.qea", Qe::PureString(m_Info.dataPath), name);
    entry->animation.name = Qe::IString(path);
    m_Players.add(entry);
    if (m_Initialized) initializePlayer(*entry);
    return &entry->player;
}

void Table::initializePlayer(PlayerEntry& entry) {
    entry.player.initialize(m_Model, entry.animation);
    entry.initialized = true;
}

void Table::processPlayers(f32 step) {
    // The list covers one frame: what finished in the last step is gone once the next step begins,
    // so it has to be read in between.
    m_Finished.removeAll();
    for (PlayerEntry* e : m_Players) {
        if (!e->initialized) continue;
        // A ball player takes its ball once the logic has put it in play.
        if (e->ball >= 0 && !e->ballBound) {
            if (Physics::Ball* b = ballAt(e->ball)) {
                // Tried once: a space the model lacks leaves the ball where
                // the physics puts it.
                if (Qe::Fp::Space* path = findSpace(e->name))
                    e->player.bindBall(*b, *path);
                else
                    reportMissing("ball animation", e->name);
                e->ballBound = true;
            }
        }
        // A player is reported as finished only when its flag drops during this very step. One
        // stopped from outside between two frames is already off here and is not reported.
        const bool wasPlaying = e->player.m_Playing;
        e->player.process(step);
        if (wasPlaying && !e->player.m_Playing) m_Finished.add(&e->player);
    }
}

// ---- Settings and services -------------------------------------------------------

void Table::setGravity(const PureString& spaceName) {
    Qe::Fp::Space* s = spaceOrReport(spaceName, "gravity");
    if (!s) return;
    const Matrix_float& m = s->getWorldMatrix();
    // Elements 4 to 6 are the space's Y axis, and gravity points against it. Only the direction
    // counts: an axis of (0, 2, 0) gives (0, -2, 0), which is normalized to (0, -1, 0) and yields
    // a gravity of (0, -9.81, 0).
    Vector3_float down(-m.m[4], -m.m[5], -m.m[6]);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(down.lengthSquared() > 1e-12f) || !isFiniteTuple(down)) {
        log_table.write(Qe::WARNING, "table: the gravity space \"%n\" has no Y axis; gravity stays", spaceName);
        return;
    }
    down.normalize();
    m_Physics.m_Gravity = down * 9.81f;
}

void Table::nudge(f32 x, f32 y) {
    // A nudge given while another runs is dropped, not added to it.
    if (m_Nudge.running) return;
    // A value that is not finite would reach the balls through the acceleration and spoil their
    // positions.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    m_Nudge.running = true;
    m_Nudge.time = 0.0f;
    m_Nudge.amplitudeX = x;
    // The second argument acts along the table's Z axis; the nudge has no vertical part.
    m_Nudge.amplitudeZ = y;
}

// The table's displacement as a damped sine, sin(2*pi*f*t) * exp(-t/decay), scaled for X and Z. It
// is zero at time zero, so the view does not jump when a nudge starts.
Vector3_float Table::nudgeOffset() const {
    if (!m_Nudge.running) return Vector3_float();
    const f32 t = m_Nudge.time;
    const f32 s = std::sin(kNudgeTwoPi * kNudgeFrequency * t) * std::exp(-t / kNudgeDecay);
    return Vector3_float(m_Nudge.amplitudeX * s, 0.0f, m_Nudge.amplitudeZ * s);
}

Vector3_float Table::nudgeAcceleration(void* user, f32 h) {
    Nudge& n = static_cast<Table*>(user)->m_Nudge;
    if (!n.running) return Vector3_float();
    // The balls feel the table's motion as the opposite acceleration, taken
    // at the middle of the sub-step.
    const f32 t = n.time + 0.5f * h;
    // The nudge's clock runs here and nowhere else in the frame, so the physics has to ask once
    // for each sub-step. nudgeOffset reads the same clock, which keeps the shaking view in time
    // with the push on the balls.
    n.time += h;
    // Past its duration the nudge ends, and nudge accepts a new one from then on.
    if (t >= kNudgeDuration) {
        n.running = false;
        return Vector3_float();
    }
    const f32 w = kNudgeTwoPi * kNudgeFrequency;
    const f32 k = 1.0f / kNudgeDecay;
    const f32 e = std::exp(-k * t);
    // Second time derivative of the curve in nudgeOffset. With f = exp(-k*t) * sin(w*t), the first
    // derivative is exp(-k*t) * (w*cos - k*sin), and deriving again gives this line. At t = 0 it
    // is -2*k*w, so the balls first feel +2*k*w times the amplitude. A change to the curve there
    // must be made here as well.
    const f32 second = e * ((k * k - w * w) * std::sin(w * t) - 2.0f * k * w * std::cos(w * t));
    return Vector3_float(-n.amplitudeX * second, 0.0f, -n.amplitudeZ * second);
}

// Each setting adds its own bits. With the trail on, pop-up scores off and a device that is not
// limited, the result is 0x3 | 0x8 = 0xB.
u32 Table::arcadeFxFlags() const {
    u32 flags = 0;
    if (userProfile.ballTrailEnabled()) flags |= 0x3;
    if (userProfile.popupScore() > 0) flags |= 0x4;
    if (!gApplet.IsLimitedDevice()) flags |= 0x8;
    return flags;
}

// A negative argument stands for the current player. With m_CurrentPlayer at 2, an argument of -1
// gives 2 and an argument of 4 gives -1; without a meta game the answer is -1 for any player.
int Table::multiPlayerIndex(int player) const {
    if (!m_MetaGame) return -1;
    const int p = player < 0 ? m_CurrentPlayer : player;
    return p >= 0 && p < 4 ? p : -1;
}

int Table::pipMode() const { return hudLayout().pipMode(); }

// Nothing is played here: the request is noted together with the frame it came in, and a later
// request replaces it.
void Table::changeMusic(Sfx wave) {
    m_MusicRequest = wave;
    m_MusicRequestFrame = m_Frame;
}

// The key's number is its place in the list, so the order of registration matters, and a name
// registered twice gets two numbers.
int Table::registerDebugKey(const PureString& name) {
    m_DebugKeys.add(Qe::String(name));
    return m_DebugKeys.count - 1;
}

void Table::setOperatorMenuMode(OperatorMenuMode mode, bool force) {
    // The force flag lets a caller set the current mode again without being turned away here.
    if (mode == m_OperatorMenuMode && !force) return;
    m_OperatorMenuMode = mode;
    // The menu layer itself is switched by the table's flow object once the
    // GUI exists.
}

int Table::GetDMSize() const {
    return m_OperatorMenuMode != 0 ? m_DMSize : hudLayout().dmSize();
}

// Outside the operator menu the user's layout decides. Inside it, a negative m_DMPosition means
// that no place was set, and the layout's is used again.
int Table::GetDMPos() const {
    return m_OperatorMenuMode != 0 && m_DMPosition >= 0 ? m_DMPosition : hudLayout().dmPos();
}

// ---- Ball splines ---------------------------------------------------------------

BallSpline* Table::findSpline(const PureString& name) {
    // Splines are made at first use and then kept, so balls that ask for the same name share one
    // object and splineOf can recognise it by address.
    for (BallSpline* s : m_Splines)
        if (s->name() == name) return s;
    Qe::Fp::Space* node = m_Model.findSpaceByName(name);
    // A copied model turns spline nodes into plain transformables: such a
    // node has no spline to guide a ball.
    if (!node || !node->typeInfo().isKindOf(Qe::Fp::Transformable_Spline3::m_stypeInfo)) return nullptr;
    auto* splineNode = static_cast<Qe::Fp::Transformable_Spline3*>(node);
    if (splineNode->splines.count < 1 || !splineNode->splines[0]) return nullptr;
    // The first spline of a node is the one used, whatever further ones the node has.
    return m_Splines.add(new BallSpline(*splineNode, *splineNode->splines[0]));
}

// Null means that the ball is free or follows a spline not made by this table; saveState then
// writes an empty name.
const BallSpline* Table::splineOf(const Physics::Ball& ball) const {
    for (const BallSpline* s : m_Splines)
        if (ball.m_Spline == s) return s;
    return nullptr;
}

void Table::attachBallToSpline(int ball, const PureString& name) {
    Physics::Ball* b = ballAt(ball);
    if (!b) {
        log_table.write(Qe::WARNING, "table: ball %n, which does not exist, cannot follow spline \"%n\"", ball, name);
        return;
    }
    BallSpline* spline = findSpline(name);
    if (!spline) {
        reportMissing("ball spline", name);
        return;
    }
    b->m_Spline = spline;
    // Starts from the spline point nearest to the ball, so the ball joins the spline from where it
    // is now.
    b->m_SplineParameter = spline->nearest(b->m_Position);
}

void Table::detachBallFromSpline(int ball) {
    Physics::Ball* b = ballAt(ball);
    if (!b) {
        log_table.write(Qe::WARNING, "table: ball %n, which does not exist, cannot leave its spline", ball);
        return;
    }
    b->m_Spline = nullptr;
}

// ---- Attachments ---------------------------------------------------------------

void Table::attachToBall(int ball, const PureString& spaceName, int kind, f32 smoothing) {
    if (!ballAt(ball)) {
        log_table.write(Qe::WARNING, "table: attachment of \"%n\" to ball %n, which does not exist", spaceName, ball);
        return;
    }
    // When the fixed array is full, a further attachment is ignored without a log entry.
    if (m_AttachmentCount >= kMaxBallAttachments) return;
    Qe::Fp::Transformable* found = transformableOrReport(spaceName, "ball attachment");
    if (!found) return;
    Qe::Fp::Transformable& node = *found;
    Attachment& a = m_Attachments[m_AttachmentCount++];
    a.ball = ball;
    a.space = &node;
    a.kind = kind;
    // A smoothing that is not finite becomes 0, which makes the node follow without lag.
    a.smoothing = std::isfinite(smoothing) ? smoothing : 0.0f;
    const Matrix_float& m = node.getWorldMatrix();
    // Spaces look along their -Z axis, as cameras do.
    Vector3_float forward(-m.m[8], -m.m[9], -m.m[10]);
    // The direction starts as the node's present view, so the first frames blend from there and do
    // not jump. An axis too short to normalize is replaced by the X axis.
    if (forward.length() < 1e-6f)
        forward = Vector3_float(1.0f, 0.0f, 0.0f);
    else
        forward.normalize();
    a.direction = forward;
}

// Packs the array in place. The write index does not pass the read index, so no unread entry is
// overwritten: with entries A, B, C and B matching, A and C remain and the count is 2.
void Table::detachFromBall(int ball, const PureString& spaceName) {
    int kept = 0;
    for (int i = 0; i < m_AttachmentCount; ++i) {
        const Attachment& a = m_Attachments[i];
        if (a.ball == ball && a.space->name == spaceName) continue;
        m_Attachments[kept++] = a;
    }
    m_AttachmentCount = kept;
}

// The same packing as in detachFromBall, matched by the space's name alone, whichever ball an
// entry belongs to.
void Table::detachFromAllBall(const PureString& spaceName) {
    int kept = 0;
    for (int i = 0; i < m_AttachmentCount; ++i)
        if (!(m_Attachments[i].space->name == spaceName)) m_Attachments[kept++] = m_Attachments[i];
    m_AttachmentCount = kept;
}

void Table::processAttachments(f32 dt) {
    for (int i = 0; i < m_AttachmentCount; ++i) {
        Attachment& a = m_Attachments[i];
        const Physics::Ball* found = ballAt(a.ball);
        if (!found) continue;
        const Physics::Ball& ball = *found;
        // The share of the old value that stays. With smoothing 0.5 a step of 0.05 s gives 0.5 and
        // a step of 0.1 s gives 0.25, the same as two steps of 0.05 s, so the lag does not depend
        // on the frame rate. Smoothing near 0 follows at once, even with dt at 0; otherwise a dt
        // of 0 keeps the old value.
        const f32 w = a.smoothing < 0.00001f ? 0.0f : dt > 0.0f ? std::pow(a.smoothing, 20.0f * dt) : 1.0f;
        Matrix_float m = a.space->getWorldMatrix();
        const Point3_float at = m.getTranslation();
        if (a.kind == Attach_Position) {
            m.setTranslation(at * w + ball.m_Position * (1.0f - w));
            a.space->setWorldMatrix(m);
            continue;
        }
        Vector3_float d = a.kind == Attach_VelocityOrientation ? ball.m_Velocity : Vector3_float(ball.m_Position - at);
        if (a.kind == Attach_HorizontalLookAt) d.y = 0.0f;
        // A ball at rest, or one right at the node, gives no usable direction, so the node keeps
        // its pose.
        if (d.lengthSquared() <= 1e-8f) continue;
        d.normalize();
        Vector3_float blend = a.direction * w + d * (1.0f - w);
        // Opposite directions can cancel out: at w = 0.5, (1, 0, 0) and (-1, 0, 0) blend to zero.
        // Clearing the stored direction gets out of this, because the next blend is (-0.5, 0, 0)
        // and normalizes to the new direction.
        if (blend.lengthSquared() <= 1e-8f) {
            a.direction = Vector3_float();
            continue;
        }
        blend.normalize();
        a.direction = blend;
        // Look along the direction with Y up: -Z is the direction.
        Matrix_float look;
        look.loadCamera(at, Vector3_float() - blend, Vector3_float(0.0f, 1.0f, 0.0f));
        a.space->setWorldMatrix(look);
    }
}

// ---- Frame ------------------------------------------------------------------

void Table::preReset(bool full) {
    for (Physics::RigidBodyBase* b : m_Physics.responsiveBodies()) {
        auto* moving = static_cast<Physics::ResponsiveRigidBody*>(b);
        moving->reset();
        moving->restart();
    }
    // Contacts belong to the poses before the reset, so they are dropped for all four kinds of
    // bodies.
    for (const auto* list : {&m_Physics.staticBodies(), &m_Physics.responsiveBodies(), &m_Physics.processableBodies(),
                             &m_Physics.effectors()})
        for (Physics::RigidBodyBase* b : *list) b->m_Contacts.removeAll();
    m_Physics.reset(true);
    // Shows the reset poses on the nodes at once, without waiting for the next frame.
    writeMovingPoses();
    // A partial reset lets the animations go on from where they are.
    if (full)
        for (PlayerEntry* e : m_Players) e->player.reset();
    m_Finished.removeAll();
}

bool Table::process(f32 dt, f32 timeScale) {
    // While paused nothing below runs and the frame number stands still as well.
    if (m_Pause) return false;
    ++m_Frame;
    // Animations, lamps, physics, effects and sounds run on scaled time. Attachments and cameras
    // get the plain dt, so they keep their pace in slow motion.
    const f32 step = dt * timeScale;
    // Animations come before the physics step so that bodies following a node meet the pose it has
    // in this frame.
    processPlayers(step);
    for (Processable* p : m_Processed) p->process(step);
    // The wobble runs inside the physics: the scene asks for its push every
    // sub-step.
    m_LastSubSteps = m_Physics.step(step);
    // The poses go out before the attachments and cameras are worked out, since those read node
    // matrices that may have just moved.
    writeMovingPoses();
    placeBallModels();
    processBallEffects(step);
    processRollingSounds(step);
    processAttachments(dt);
    computeCameras(dt);
    return true;
}

// Gadgets and score pop-ups stand still when the physics did not run, but the dot matrix goes on
// either way.
void Table::postProcess(bool physicsRan, f32 scaledDt) {
    if (physicsRan) {
        for (Gadget* g : m_Gadgets) g->process(scaledDt);
        for (ScorePopUp& p : m_PopUps) {
            if (!p.active) continue;
            p.age += scaledDt;
            if (p.age >= kScorePopUpLife) p.active = false;
        }
    }
    m_DotMatrix.process(scaledDt);
}

void Table::addScore3d(const Qe::PureString& text, bool major, const Qe::Matrix_float& where) {
    // The slots are used in turn, so when all are busy the new pop-up takes the place of the
    // oldest.
    ScorePopUp& p = m_PopUps[m_NextPopUp];
    m_NextPopUp = (m_NextPopUp + 1) % kScorePopUps;
    p.text = Qe::String(text);
    p.major = major;
    p.position = where.getTranslation();
    // No ball: the pop-up belongs to a place on the table. The other overload stores the ball's
    // index here.
    p.ball = -1;
    p.age = 0.0f;
    p.active = true;
}

void Table::addScore3d(const Qe::PureString& text, bool major, int ball) {
    // A ball the table does not have shows nothing.
    Physics::Ball* b = ballAt(ball);
    if (!b) return;
    ScorePopUp& p = m_PopUps[m_NextPopUp];
    m_NextPopUp = (m_NextPopUp + 1) % kScorePopUps;
    p.text = Qe::String(text);
    p.major = major;
    p.position = b->m_Position;
    p.ball = ball;
    p.age = 0.0f;
    p.active = true;
}

int Table::activeScorePopUps() const {
    int n = 0;
    for (const ScorePopUp& p : m_PopUps) n += p.active ? 1 : 0;
    return n;
}

// Covers the responsive bodies, whose pose comes out of the physics. A body without a node is
// passed over.
void Table::writeMovingPoses() {
    for (Physics::RigidBodyBase* b : m_Physics.responsiveBodies())
        if (b->m_Node) b->m_Node->setWorldTransform(b->m_Matrix);
}

void Table::placeBallModels() {
    for (int i = 0; i < m_Physics.ballCount(); ++i) {
        Physics::Ball* b = &m_Physics.ball(i);
        auto* instance = static_cast<Qe::Fp::Model*>(b->m_ModelInstance);
        if (!instance || !instance->root) continue;
        if (!instance->root->typeInfo().isKindOf(Qe::Fp::Transformable::m_stypeInfo)) continue;
        Matrix_float m = Matrix_float::identity;
        b->m_Orientation.setRotationTo(m);
        m.setTranslation(b->m_Position);
        static_cast<Qe::Fp::Transformable*>(instance->root)->setWorldMatrix(m);
        // An inactive ball is still placed but hidden, so its model is in the right spot when it
        // shows again.
        instance->root->setVisible(b->m_Active);
    }
}

// Steps the effects of every copy, including those that no ball uses at the moment.
void Table::processBallEffects(f32 step) {
    for (ExtraModel* e : m_ExtraModels)
        for (BallInstance* instance : e->instances)
            for (BallParticleSystem* s : instance->systems) s->element().process(step);
}

void Table::uploadBallEffects(Qe::GraphicsContext& context) {
    for (ExtraModel* e : m_ExtraModels)
        for (BallInstance* instance : e->instances) {
            bool done = false;
            for (int c = 0; c < instance->contextCount && !done; ++c) done = instance->contexts[c] == &context;
            // Copies can be made by freeInstance after the table's own upload, so their emitters
            // are uploaded at the first draw in each context. The noted contexts keep this to once
            // for each, and the check against MaxContexts keeps the array in bounds.
            if (done || instance->contextCount == Qe::UploadRepository::MaxContexts) continue;
            for (BallParticleSystem* s : instance->systems) s->emitter().upload(context, false);
            instance->contexts[instance->contextCount++] = &context;
        }
}

// ---- Sounds ------------------------------------------------------------------

void Table::soundSink(void* user, Sfx wave, f32 volume, const Point3_float& position) {
    static_cast<Table*>(user)->playPhysicalSound(wave, volume, position);
}

void Table::playPhysicalSound(Sfx wave, f32 volume, const Point3_float& position) {
    sfxManager.play(wave, volume, position, SfxManager::Type_Physical, false);
}

void Table::processRolling(f32 dt) {
    for (int i = 0; i < m_Physics.ballCount(); ++i) {
        const Physics::Ball& b = m_Physics.ball(i);
        Rolling& r = m_Rolling[i];
        const Physics::FloorContact& floor = b.m_FloorContact;
        const Physics::MaterialProperties& m = m_Physics.material(floor.material);
        const f32 speed = floor.velocity.length();
        // Rolling means an active ball on a floor whose material has a rolling sound, moving along
        // the surface and not into or off it, and fast enough. The dot product with the normal
        // tells a roll from a bounce.
        const bool rolling = b.m_Active && floor.material >= 0 && m.rollingSound >= 0 &&
                             std::fabs(Qe::dot(floor.velocity, floor.normal)) <= m.rollingVelocityDotNormalMax &&
                             speed >= m.rollingMinVelocity;
        if (rolling) {
            // A new voice is started when the floor's sound changes or the old voice has ended. It
            // begins at volume 0, so the change is a fade-in and not a click.
            if (r.wave != m.rollingSound || !r.voice) {
                r.voice.stop();
                r.voice.release();
                r.wave = m.rollingSound;
                r.volume = 0.0f;
                r.voice = sfxManager.play(r.wave, 0.0f, SfxManager::Type_Physical, false);
            }
            // Refilled in each rolling frame and counted down in the others, so a short hop does
            // not cut the sound. With a counter of 5 the voice lasts through four frames without
            // contact and stops in the fifth.
            r.framesLeft = m.rollingDecayCounter;
            // The speed itself serves as the volume, up to the material's limit.
            const f32 target = speed < m.rollingMaxVolume ? speed : m.rollingMaxVolume;
            const f32 delta = m.rollingVolumeDelta * dt;
            // Moves towards the target by a fixed amount without overshooting: from 0.2 to a
            // target of 0.5 in steps of 0.1 it goes 0.3, 0.4, 0.5 and stays.
            r.volume = r.volume < target ? std::fmin(target, r.volume + delta) : std::fmax(target, r.volume - delta);
            r.voice.setVolume(r.volume);
            continue;
        }
        // A negative wave marks a ball without a rolling voice, so there is nothing to fade out.
        if (r.wave < 0) continue;
        if (--r.framesLeft <= 0) {
            r.voice.stop();
            r.voice.release();
            r.wave = -1;
            r.volume = 0.0f;
        }
    }
}

// ---- Cameras -------------------------------------------------------------------

Table::View Table::viewOf(Qe::Fp::Space& space) const {
    View v;
    v.world = space.getWorldMatrix();
    v.frustum = m_Camera.perspectiveFrustum;
    // Starts from m_ViewFov and not from the camera's own field, because that one may already have
    // been widened by fieldFor.
    v.frustum.set(m_ViewFov, v.frustum.aspectRatio, v.frustum.nearPlane, v.frustum.farPlane);
    const Qe::Fp::Space* source = &space;
    if (!space.typeInfo().isKindOf(Qe::Fp::PerspectiveCamera::m_stypeInfo)) {
        // A space that is no camera still sets the pose, and its field of view comes from the
        // first direct child camera whose name starts with "3d_". Without such a child the current
        // field stays.
        source = nullptr;
        for (Qe::Fp::Space* c = space.firstChild; c && !source; c = c->nextSibling)
            if (c->name.startsWith("3d_") && c->typeInfo().isKindOf(Qe::Fp::PerspectiveCamera::m_stypeInfo))
                source = c;
    }
    if (source) {
        const auto& f = static_cast<const Qe::Fp::PerspectiveCamera*>(source)->perspectiveFrustum;
        const bool ownClip = space.name.startsWith("useOwnClipPlanes");
        // The field is taken over if it is positive, the clip planes only from a space named for
        // it. The aspect ratio is left alone, since it belongs to the viewport.
        v.frustum.set(f.horizontalFov > 0.0f ? f.horizontalFov : v.frustum.horizontalFov, v.frustum.aspectRatio,
                      ownClip ? f.nearPlane : v.frustum.nearPlane, ownClip ? f.farPlane : v.frustum.farPlane);
    }
    return v;
}

void Table::setFixedCameraMode(const PureString& name, bool immediately) {
    Qe::Fp::Space* camera = spaceOrReport(name, "fixed camera");
    if (!camera) return;
    m_FixedCamera = camera;
    m_CameraMode = Camera_Fixed;
    // Easing needs a view to start from, so the first camera is set at once even if the caller
    // asked for a smooth change.
    m_Easing = !immediately && m_HasView;
    if (!m_Easing) computeCameras(0.0f);
}

void Table::setSingleBallCameraMode(int ball, const PureString& centre, const PureString& bottomLimit,
                                    const PureString& topLimit, const PureString& bottomCamera,
                                    const PureString& topCamera, bool immediately) {
    const PureString* names[5] = {&centre, &bottomLimit, &topLimit, &bottomCamera, &topCamera};
    // If a space is missing the call ends here, and the mode, followed ball and spaces in use stay
    // as they were.
    if (!findCameraSpaces(names, "ball camera")) return;
    m_FollowBall = ball;
    m_CameraMode = Camera_SingleBall;
    m_Easing = !immediately && m_HasView;
    if (!m_Easing) computeCameras(0.0f);
}

void Table::setSixaxisCameraMode(const PureString& centre, const PureString& bottomLimit, const PureString& topLimit,
                                 const PureString& bottomCamera, const PureString& topCamera) {
    const PureString* names[5] = {&centre, &bottomLimit, &topLimit, &bottomCamera, &topCamera};
    if (!findCameraSpaces(names, "six-axis camera")) return;
    m_CameraMode = Camera_Sixaxis;
    m_Easing = m_HasView;
    if (!m_Easing) computeCameras(0.0f);
}

// Looks up all five spaces before it stores one, so a missing name cannot leave a running camera
// with a mix of old and new spaces. The array order is the one computeCameras relies on: 1 and 2
// are the limits, 3 and 4 the cameras.
bool Table::findCameraSpaces(const PureString* const names[5], const char* object) {
    Qe::Fp::Space* found[5];
    for (int i = 0; i < 5; ++i)
        if (!(found[i] = spaceOrReport(*names[i], object))) return false;
    for (int i = 0; i < 5; ++i) m_CameraSpaces[i] = found[i];
    return true;
}

void Table::setPipCamera(const PureString& name) {
    Qe::Fp::Space* pip = spaceOrReport(name, "picture-in-picture camera");
    if (!pip) return;
    m_PipSpace = pip;
    const View v = viewOf(*m_PipSpace);
    m_PipCamera.setWorldMatrix(v.world);
    // Takes the field of view from its own space but the shape and clip planes from the main
    // camera.
    m_PipCamera.perspectiveFrustum.set(v.frustum.horizontalFov, m_Camera.perspectiveFrustum.aspectRatio,
                                       m_Camera.perspectiveFrustum.nearPlane, m_Camera.perspectiveFrustum.farPlane);
}

void Table::setPipOff() { m_PipSpace = nullptr; }

f32 Table::fieldFor(f32 viewFov, f32 aspect) {
    // Up to the phone's shape a view keeps its horizontal field (the table's
    // width fills it); an upright one wider than that (the tablet, the table
    // guide's window) keeps the vertical field the phone's shape gives, so
    // the backbox's top and the flippers stay in it. A landscape picture
    // keeps the horizontal field: it is no phone's picture widened.
    if (!(aspect > kPhoneAspect) || aspect > 1.0f) return viewFov;
    // At a fixed height the tangent of half the field grows with the width. For a picture 1.2
    // times as wide as the phone's and a half-field tangent of 0.5, the new tangent is 0.6, and
    // the field goes from about 53 to about 62 degrees.
    return 2.0f * std::atan(std::tan(viewFov * 0.5f) * aspect / kPhoneAspect);
}

void Table::computeCameras(f32 dt) {
    View target;
    switch (m_CameraMode) {
    case Camera_Fixed:
        target = viewOf(*m_FixedCamera);
        break;
    case Camera_SingleBall:
    case Camera_Sixaxis: {
        const f32 bottom = m_CameraSpaces[1]->getWorldMatrix().getTranslation().z;
        const f32 top = m_CameraSpaces[2]->getWorldMatrix().getTranslation().z;
        f32 s = 0.5f;
        if (m_CameraMode == Camera_Sixaxis) {
            // Maps a tilt from -1 to 1 onto 0 to 1, so a level device gives the middle between the
            // two cameras.
            s = 0.5f + 0.5f * m_DeviceTilt;
        } else if (ballAt(m_FollowBall) && top != bottom) {
            // The ball's place between the limits as a fraction, whichever way Z runs. With the
            // bottom at 1, the top at -1 and the ball at 0.5 it is -0.5 / -2 = 0.25, a quarter of
            // the way to the top camera.
            s = (ballAt(m_FollowBall)->m_Position.z - bottom) / (top - bottom);
        }
        // A ball beyond a limit holds the view at that end camera, and a value that is not finite
        // gives the middle.
        s = std::isfinite(s) ? std::fmin(1.0f, std::fmax(0.0f, s)) : 0.5f;
        const View a = viewOf(*m_CameraSpaces[3]);
        const View b = viewOf(*m_CameraSpaces[4]);
        target.world.loadInterpolated_acute_noscale(a.world, b.world, s);
        // Only the field is blended; the clip planes are the bottom camera's.
        target.frustum = a.frustum;
        target.frustum.set(a.frustum.horizontalFov + (b.frustum.horizontalFov - a.frustum.horizontalFov) * s,
                           a.frustum.aspectRatio, a.frustum.nearPlane, a.frustum.farPlane);
        break;
    }
    default:
        return;
    }
    if (m_Easing && m_HasView && dt > 0.0f) {
        // Exponential approach: after one time constant the view has come
        // 1 - 1/e of the way, whatever the frame rate.
        const f32 k = 1.0f - std::exp(-dt / kCameraEaseTime);
        Matrix_float eased;
        // Each frame starts from the view last shown, and m_Easing is not cleared on arrival, so
        // later moves of the target, such as those of a followed ball, are smoothed too.
        eased.loadInterpolated_acute_noscale(m_Camera.getWorldMatrix(), target.world, k);
        target.frustum.set(m_ViewFov + (target.frustum.horizontalFov - m_ViewFov) * k,
                           target.frustum.aspectRatio, target.frustum.nearPlane, target.frustum.farPlane);
        target.world = eased;
    } else if (m_Easing && m_HasView) {
        // An easing camera with no time to pass keeps its view; going on would jump to the target.
        return;
    }
    const Vector3_float shake = nudgeOffset();
    (void)shake;
    m_Camera.setWorldMatrix(target.world);
    // Keeps the field before fieldFor widens it. If the widened value were stored, the next frame
    // would widen it again.
    m_ViewFov = target.frustum.horizontalFov;
    m_Camera.perspectiveFrustum.set(fieldFor(m_ViewFov, target.frustum.aspectRatio), target.frustum.aspectRatio,
                                    target.frustum.nearPlane, target.frustum.farPlane);
    m_HasView = true;
    if (m_PipSpace) m_PipCamera.setWorldMatrix(viewOf(*m_PipSpace).world);
}

// ---- Rendering -------------------------------------------------------------------

namespace {
const char* const kDotMatrixMaterials[Table::kDotMatrixFaces] = {"pf_dotmatrix_01", "pf_dotmatrix_02",
                                                                 "pf_dotmatrix_03"};
}

void Table::findDotMatrixMaterials() {
    for (int i = 0; i < kDotMatrixFaces; ++i) m_DotMatrixMaterials[i] = m_Model.findMaterialByName(kDotMatrixMaterials[i]);
}

void Table::refreshDotMatrix(Qe::GraphicsContext* context) {
    for (int i = 0; i < m_DotMatrix.displayCount() && i < kDotMatrixFaces; ++i) {
        DotMatrixDisplay& d = m_DotMatrix.display(i);
        d.refresh(m_DotMatrix.presentBuffer(), m_DotMatrix.currentPalette(), context);
        // A name look-up builds the model's whole table of parts (two
        // thirds of a play frame's CPU time when done here every frame):
        // the initialised table found its faces' materials once.
        Qe::Material* material =
            m_Initialized ? m_DotMatrixMaterials[i] : m_Model.findMaterialByName(kDotMatrixMaterials[i]);
        if (material) d.setOnMaterial(*material);
    }
    const int style = displayStyle();
    // Switches only when the wanted face exists in the model, so the face shown now does not
    // vanish without a replacement.
    if (style != m_ShownDisplayStyle && m_DisplayFaces[style - 1]) {
        for (int i = 0; i < 3; ++i)
            if (m_DisplayFaces[i]) m_DisplayFaces[i]->setVisible(i + 1 == style);
        m_ShownDisplayStyle = style;
    }
}

int Table::displayStyle() {
    const int size = hudLayout().dmSize();
    // Sizes 0 and 1 give styles 1 and 2, and anything from 2 up gives 3, so style - 1 stays a
    // valid face index for sizes from 0 up.
    return size < 2 ? size + 1 : 3;
}

void Table::render(Qe::Graphics& graphics) {
    // The displays and the emitters of new ball copies have to be up to date before the first
    // scene below is drawn.
    refreshDotMatrix(graphics.context);
    if (graphics.context) uploadBallEffects(*graphics.context);
    // The picture fills the viewport it is drawn into (the whole screen, or
    // half of it in split play): the cameras take its shape, so the table
    // is never stretched.
    if (graphics.viewport[2] > 0 && graphics.viewport[3] > 0) {
        const f32 aspect = static_cast<f32>(graphics.viewport[2]) / static_cast<f32>(graphics.viewport[3]);
        if (m_Camera.perspectiveFrustum.aspectRatio != aspect) {
            const auto& f = m_Camera.perspectiveFrustum;
            // Works from the unwidened m_ViewFov, so a change of shape back and forth returns to
            // the same field.
            m_Camera.perspectiveFrustum.set(fieldFor(m_ViewFov, aspect), aspect, f.nearPlane, f.farPlane);
        }
        if (m_PipCamera.perspectiveFrustum.aspectRatio != aspect) m_PipCamera.setAspectRatio_keepHorizontal(aspect);
    }
    Qe::RenderFlags flags;
    // The playfield reflection first, through the mirrored camera.
    Qe::Fp::ObliquePerspectiveCamera mirror;
    m_Camera.getMirrored(mirror, kMirrorPlane, 0.0f);
    m_ReflectionScene.explicitCamera = &mirror;
    m_ReflectionScene.render(graphics, flags);
    // The scene would otherwise keep a pointer to a local camera that ends with this method.
    m_ReflectionScene.explicitCamera = nullptr;
    // With a nudge running the view shakes with the table.
    Matrix_float placed = m_Camera.getWorldMatrix();
    const Vector3_float shake = nudgeOffset();
    Qe::Fp::PerspectiveCamera view;
    view.perspectiveFrustum = m_Camera.perspectiveFrustum;
    // The shake moves a copy of the camera pose. m_Camera stays unshaken, so the offset does not
    // build up or get into the easing.
    placed.setTranslation(placed.getTranslation() - shake);
    view.setWorldMatrix(placed);
    m_Scene.explicitCamera = &view;
    m_Scene.render(graphics, flags);
    m_Scene.explicitCamera = nullptr;
}

// ---- State ----------------------------------------------------------------------

bool Table::saveState(Physics::StateWriter& out) const {
    // The parts are written in a fixed order, physics, ball splines, players, lamps, controllers,
    // gadgets, display, and loadState has to read them in the same one. Counts go in front of the
    // lists so that a table built differently is noticed.
    if (!m_Physics.saveState(out)) return false;
    out.u32_(static_cast<u32>(m_Physics.ballCount()));
    for (int i = 0; i < m_Physics.ballCount(); ++i) {
        const Physics::Ball& b = m_Physics.ball(i);
        const BallSpline* spline = splineOf(b);
        const PureString name = spline ? spline->name().view() : PureString();
        // The length must fit into one byte, so a name of 256 characters or more is written as
        // empty.
        const int length = name.length() < 256 ? name.length() : 0;
        out.u8_(static_cast<u8>(length));
        for (int k = 0; k < length; ++k) out.u8_(static_cast<u8>(name.data()[k]));
        out.f32_(b.m_SplineParameter);
    }
    out.u32_(static_cast<u32>(m_Players.count));
    for (const PlayerEntry* e : m_Players) e->player.saveState(out);
    out.u32_(static_cast<u32>(m_Lights.count));
    for (const Light1* l : m_Lights) l->saveState(out);
    out.u32_(static_cast<u32>(m_Controllers.count));
    for (const SimpleLightController* c : m_Controllers) c->saveState(out);
    out.u32_(static_cast<u32>(m_Gadgets.count));
    for (const Gadget* g : m_Gadgets) g->saveState(out);
    // The display's state goes to memory first because its size has to stand in front of it.
    Qe::DynamicArray<char> device;
    Qe::ArrayOutputStream<Qe::StaticArrayBase<char>, char> stream(device);
    m_DotMatrix.saveState(stream);
    out.u32_(static_cast<u32>(device.count));
    for (char c : device) out.u8_(static_cast<u8>(c));
    return out.ok();
}

bool Table::loadState(Physics::StateReader& in, int version) {
    (void)version;
    // Each part is applied as it is read, so after a false return the table can hold some loaded
    // and some old state.
    if (!m_Physics.loadState(in)) return false;
    const u32 balls = in.u32_();
    if (!in.ok() || balls != static_cast<u32>(m_Physics.ballCount())) return false;
    for (int i = 0; i < m_Physics.ballCount(); ++i) {
        Physics::Ball* b = &m_Physics.ball(i);
        const u8 length = in.u8_();
        // The length is one byte, at most 255, so the name fits the buffer.
        char name[256];
        for (int k = 0; k < length; ++k) name[k] = static_cast<char>(in.u8_());
        const f32 parameter = in.f32_();
        if (!in.ok() || !std::isfinite(parameter)) return false;
        BallSpline* spline = nullptr;
        if (length) {
            spline = findSpline(PureString(name, length));
            if (!spline) return false;  // a spline this table does not have
        }
        b->m_Spline = spline;
        b->m_SplineParameter = parameter;
    }
    // Each part's count must be the live table's; each object refuses a
    // short or broken block of its own.
    if (in.u32_() != static_cast<u32>(m_Players.count) || !in.ok()) return false;
    // The saved blocks carry no names: they go to the objects by list position. Players, lamps,
    // controllers and gadgets therefore have to be added in the same order as in the run that
    // saved.
    for (PlayerEntry* e : m_Players)
        if (!e->player.loadState(in)) return false;
    if (in.u32_() != static_cast<u32>(m_Lights.count) || !in.ok()) return false;
    for (Light1* l : m_Lights)
        if (!l->loadState(in)) return false;
    if (in.u32_() != static_cast<u32>(m_Controllers.count) || !in.ok()) return false;
    for (SimpleLightController* c : m_Controllers)
        if (!c->loadState(in)) return false;
    if (in.u32_() != static_cast<u32>(m_Gadgets.count) || !in.ok()) return false;
    for (Gadget* g : m_Gadgets)
        if (!g->loadState(in)) return false;
    const u32 deviceLength = in.u32_();
    // Checked against what is left of the input before the buffer is sized, so a broken length
    // cannot ask for a huge one.
    if (!in.ok() || deviceLength > in.remaining()) return false;
    Qe::DynamicArray<u8> device;
    device.resize(static_cast<int>(deviceLength));
    for (u32 i = 0; i < deviceLength; ++i) device[static_cast<int>(i)] = in.u8_();
    Qe::MemoryInputStream stream(device.items, device.count);
    Qe::NullInputStreamErrorHandler quiet;
    stream.setErrorHandler(&quiet);
    // The display has to use up its block exactly; bytes left over mean another layout, and the
    // state is refused.
    if (!m_DotMatrix.loadState(stream) || stream.position() != static_cast<s64>(deviceLength)) return false;
    // The nodes take the loaded poses now, so a picture drawn before the next step already shows
    // them.
    writeMovingPoses();
    return in.ok();
}
