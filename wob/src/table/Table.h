#pragma once
// The 3D table: the table model and its scene, the physics scene, and the
// services the table logic binds by name. The logic creates every body,
// sensor and ball and hands it to `add` with the name of a model space; a
// name the model lacks is a programming error of the table (fatal), like
// every lookup by name here. The table lists what it was given and never
// deletes it, except the anchors it makes for the bound spaces.
//
// A frame (`process`): the processed objects in add order, the nudge
// wobble, the physics scene stepped over dt x time scale, the moving bodies'
// poses written to their nodes, the ball models placed, the rolling sounds,
// the ball attachments and the cameras. `postProcess` then advances what
// follows the physics (the dot-matrix device). While the pause switch is set
// nothing advances.
//
// The state block (`saveState`, alias `getState`; `loadState`) is
// big-endian: the physics scene's block ("PTS2"), each ball's spline
// attachment (spline name and parameter), then the animation players, lamp
// levels, light controllers and sprite gadgets, then the device's block. It is read through a bounded reader
// and every count is compared with the live table: on a mismatch, a short
// block or a number that is not finite the load fails and the caller
// restarts the table.
#include "dotmatrix_device/DotMatrixDevice.h"
#include "physics/PointMagnet.h"
#include "physics/Scene.h"
#include "qe/Camera.h"
#include "qe/Scene.h"
#include "qe/UploadRepository.h"
#include "table/AnimationPlayer.h"
#include "table/BallParticleSystem.h"
#include "table/Gadget.h"
#include "table/Lights.h"
#include "table/Processable.h"
#include "table/BallSpline.h"
#include "table/Competition.h"
#include "table/SpaceAnchor.h"
#include "table/TableHudLayout.h"
#include "table/TableModel.h"
#include "tablelist/TableInfo.h"

#include "shell/SoundManager.h"

#include <cmath>

namespace Qe {
class Graphics;
class GraphicsContext;
class LoadRepository;
} // namespace Qe

class cHotSeatMetaGame;

class Table {
public:
    // Time constant of the camera's ease from one view to the next.
    static constexpr f32 kCameraEaseTime = 0.25f;
    static constexpr int kMaxBallAttachments = 16;
    // The stored table state's room for this block.
    static constexpr size_t kStateBudget = 400048;
    // The nudge wobble: d(t) = A sin(2 pi f t) e^(-t / decay), for a while.
    static constexpr f32 kNudgeFrequency = 8.0f;
    static constexpr f32 kNudgeDecay = 0.08f;
    static constexpr f32 kNudgeDuration = 0.3f;
    // The playfield mirror of the reflection pass.
    static constexpr Qe::Plane kMirrorPlane{0.0f, -1.0f, 0.0f, 0.001f};

    enum CameraMode : s32 { Camera_None = 0, Camera_Fixed = 1, Camera_SingleBall = 2, Camera_Sixaxis = 3 };
    enum AttachmentKind : s32 {
        Attach_Position = 0,
        Attach_VelocityOrientation = 1,
        Attach_LookAt = 2,
        Attach_HorizontalLookAt = 3,
    };
    using OperatorMenuMode = s32;

    // The device gets the table folder + "dotmatrix/" as its prefix, a clear
    // buffer and three displays.
    explicit Table(const TableInfo& info);
    virtual ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // ---- Loading ----
    // Queues one more model of the table folder (ball models).
    void addModelRepository(const Qe::PureString& name);
    // The table model and the queued extra models; the animation players'
    // clip files into `others`.
    virtual void addToLoadRepository(Qe::LoadRepository& models, Qe::LoadRepository& others);
    // After the loads: builds the scenes from the models and hands their
    // resources to the upload repository (loader thread).
    virtual void initialize(Qe::UploadRepository& uploads);
    // The dot-matrix displays get their dot styles 1, 2 and 3.
    void upload();
    // The dot-matrix displays let go of their materials; the balls' own
    // particle emitters leave the contexts `render` put them on (the GL
    // context is current: the stage ends).
    void removeFrom();

    TableModel& model() { return m_Model; }
    // The extra model queued under that name; null when none was queued.
    TableModel* extraModel(const Qe::PureString& name) const;
    const TableInfo& info() const { return m_Info; }

    // ---- Binding by name ----
    // Table models come in downloaded packages, so a name the model lacks is
    // outside data, never a stop: each binder then writes one error naming
    // the table, the object and the name, binds nothing and answers false;
    // the object stays inert (out of the physics scene, the lamp list or the
    // frame). True when bound.
    //
    // A free instance of the named extra model becomes the ball's; the ball
    // joins the scene (next index and bit), at rest and active. The
    // instance's particle emitters become the ball's particle systems, in
    // model order, each switched off (threshold 1000.0) until the logic
    // gives it a threshold; the collision slots are the logic's to fill. A
    // ball past the scene's limit, or already in a scene, is refused the same
    // way.
    virtual bool add(const Qe::PureString& modelName, Physics::Ball& ball);
    // Matrix from the space, velocities 0, the space's shape handed over; the
    // body follows the space. A space that cannot be placed (not a
    // transformable) counts as missing.
    virtual bool add(const Qe::PureString& space, Physics::RigidBody& body);
    // The same; the body's pose is written to the space after each step.
    virtual bool add(const Qe::PureString& space, Physics::ResponsiveRigidBody& body);
    virtual bool add(const Qe::PureString& space, Physics::ProcessableRigidBody& body);
    virtual bool add(const Qe::PureString& space, Physics::Effector& body);
    virtual bool add(const Qe::PureString& space, Physics::PointMagnet& magnet);
    // The space's shape becomes the volume, the space its position.
    virtual bool add(const Qe::PureString& space, Physics::Sensor& sensor);
    virtual bool add(const Qe::PureString& space, Physics::WireSensor& sensor);
    // Processed every frame before the physics, in add order.
    void addProcessable(Processable& object);
    // A lamp: the space's lamp material (its mesh cloned first, so the lamp
    // owns it), the space remembered, processed every frame.
    virtual bool add(const Qe::PureString& space, Light1& light);
    // A light controller: processed every frame and saved with the state,
    // in the order added.
    void add(SimpleLightController& controller);
    // Takes a lamp or a light controller out of the lists above (and out of
    // the saved state) before its owner deletes it; nothing for one the
    // table does not list.
    void remove(Light1& light);
    void remove(SimpleLightController& controller);
    // A sprite-gadget set: initialised with the table, advanced after the
    // physics, saved with the state.
    void add(Gadget& gadget);
    // Takes a set out of the list (its owner is about to delete it); one
    // not listed changes nothing.
    void remove(Gadget& gadget);
    int gadgetCount() const { return m_Gadgets.count; }
    // A player of the clip file data path + name + ".qea", which the table
    // queues with its other resources (addToLoadRepository); the table owns
    // it. The ball player
    // carries the ball of that index along the space named like the file.
    virtual AnimationPlayer* addAnimationPlayer(const Qe::PureString& name);
    virtual AnimationPlayer* addBallAnimationPlayer(const Qe::PureString& name, int ball);
    int animationPlayerCount() const { return m_Players.count; }
    AnimationPlayer& animationPlayer(int i) const { return m_Players[i]->player; }
    // The clip file of a player (loaded by the load repository).
    Qe::Fp::Animation& animationOf(int i) const { return m_Players[i]->animation; }
    // Players that finished a clip in the latest frame, each once.
    const Qe::DynamicArray<AnimationPlayer*>& finishedPlayers() const { return m_Finished; }

    // ---- Look-ups by name ----
    // The space of that name, or null when the model lacks it; as a
    // transformable, null also when the space cannot be placed. Silent: the
    // caller reports (reportMissing) and leaves its object inert.
    Qe::Fp::Space* findSpace(const Qe::PureString& name) const;
    Qe::Fp::Transformable* findTransformable(const Qe::PureString& name) const;
    // The physics anchor the table keeps for a placeable space (made on
    // first use, owned by the table), for physics objects the logic makes
    // itself (a pendulum's centre); null, silently, when the model has no
    // such space.
    Physics::Anchor* findAnchor(const Qe::PureString& name);
    // One error on the table log: this table, the object that asked (e.g.
    // "sensor", "camera") and the name the model lacks.
    void reportMissing(const char* object, const Qe::PureString& name) const;
    // The fatal forms, for names the calling code itself guarantees (a table
    // built in code): an absent name is a programming error there.
    Qe::Fp::Space& space(const Qe::PureString& name) const;
    Qe::Fp::Transformable& transformable(const Qe::PureString& name) const;

    // ---- Physics settings ----
    // Gravity 9.81 along the space's -Y axis.
    virtual void setGravity(const Qe::PureString& spaceName);
    virtual void setTimeSlice(f32 seconds) { m_Physics.setTimeSlice(seconds); }
    virtual void setIterations(int snapping, int blunt, int separation) {
        m_Physics.setIterations(snapping, blunt, separation);
    }
    virtual Physics::MaterialProperties& material(int slot) { return m_Physics.material(slot); }
    Physics::Scene& physics() { return m_Physics; }
    const Physics::Scene& physics() const { return m_Physics; }

    // ---- Services of the logic ----
    // Starts a wobble with these amplitudes (table X and Z) unless one runs.
    virtual void nudge(f32 x, f32 y);
    bool isNudging() const { return m_Nudge.running; }
    // The wobble's offset now (the camera shows it).
    Qe::Vector3_float nudgeOffset() const;
    // Bits 0 and 1: ball trails; bit 2: score pop-ups; bit 3: full effects.
    virtual u32 arcadeFxFlags() const;
    // The colour index 0 to 3 of a hot-seat player (-1: the current one);
    // -1 outside hot-seat play.
    virtual int multiPlayerIndex(int player) const;
    void setMetaGame(cHotSeatMetaGame* metaGame, int currentPlayer) {
        m_MetaGame = metaGame;
        m_CurrentPlayer = currentPlayer;
    }
    // The hot-seat player whose turn it is (the ball manager's choice).
    void setCurrentPlayer(int player) { m_CurrentPlayer = player; }
    // The player's picture-in-picture setting (HUD layout bits 12-13).
    int pipMode() const;
    // Records the wave and the frame; -1 asks for the table's own music.
    void changeMusic(Sfx wave);
    Sfx requestedMusic() const { return m_MusicRequest; }
    u32 musicRequestFrame() const { return m_MusicRequestFrame; }

    // The ball is guided by spline 0 of the spline node of that name from
    // now on; a name without such a spline (reported, as every name the
    // model lacks) or a ball index outside the ball list (logged) changes
    // nothing.
    void attachBallToSpline(int ball, const Qe::PureString& name);
    void detachBallFromSpline(int ball);

    // Ball attachments: at most 16; a ball index outside the ball list is
    // ignored, a space the model lacks reported and not attached.
    virtual void attachToBall(int ball, const Qe::PureString& space, int kind, f32 smoothing);
    virtual void detachFromBall(int ball, const Qe::PureString& space);
    virtual void detachFromAllBall(const Qe::PureString& space);
    int attachmentCount() const { return m_AttachmentCount; }

    // ---- Cameras ----
    // A space the model lacks is reported and the camera stays as it was.
    virtual void setFixedCameraMode(const Qe::PureString& name, bool immediately);
    virtual void setSingleBallCameraMode(int ball, const Qe::PureString& centre, const Qe::PureString& bottomLimit,
                                 const Qe::PureString& topLimit, const Qe::PureString& bottomCamera,
                                 const Qe::PureString& topCamera, bool immediately);
    virtual void setSixaxisCameraMode(const Qe::PureString& centre, const Qe::PureString& bottomLimit,
                              const Qe::PureString& topLimit, const Qe::PureString& bottomCamera,
                              const Qe::PureString& topCamera);
    virtual void setPipCamera(const Qe::PureString& name);
    virtual void setPipOff();
    // The device tilt that steers the six-axis camera, -1 (the bottom
    // camera) to 1 (the top camera); a value outside is clamped, one that is
    // not a number gives 0.
    void setDeviceTilt(f32 tilt) { m_DeviceTilt = std::isfinite(tilt) ? std::fmin(1.0f, std::fmax(-1.0f, tilt)) : 0.0f; }
    f32 deviceTilt() const { return m_DeviceTilt; }
    int cameraMode() const { return m_CameraMode; }
    // The view drawn: the eased camera.
    const Qe::Fp::PerspectiveCamera& camera() const { return m_Camera; }
    bool isPipOn() const { return m_PipSpace != nullptr; }
    const Qe::Fp::PerspectiveCamera& pipCamera() const { return m_PipCamera; }
    // Nodes of the model drawn in the playfield reflection.
    const Qe::Fp::Scene& reflectionScene() const { return m_ReflectionScene; }
    const Qe::Fp::Scene& scene() const { return m_Scene; }
    // The GUI layers over the table draw their movies into its scene.
    Qe::Fp::Scene& guiScene() { return m_Scene; }

    // ---- Debug keys, menus, dot matrix ----
    virtual int registerDebugKey(const Qe::PureString& name);
    int debugKeyCount() const { return m_DebugKeys.count; }
    const Qe::DynamicArray<Qe::String>& debugKeyNames() const { return m_DebugKeys; }
    virtual void setOperatorMenuMode(OperatorMenuMode mode, bool force);
    OperatorMenuMode operatorMenuMode() const { return m_OperatorMenuMode; }
    virtual void setMenuSize(int size) { m_MenuSize = size; }
    virtual void setMenuPosition(int position) { m_MenuPosition = position; }
    virtual void setDMPosition(int position) { m_DMPosition = position; }
    virtual void setDMSize(int size) { m_DMSize = size; }
    // The stored size class while the operator menu is up, else the HUD's.
    int GetDMSize() const;
    // The stored position while the menu is up and it is 0 or more, else
    // the HUD's.
    int GetDMPos() const;
    void HideTableGUI() { m_HideTableGUI = true; }
    void ShowTableGUI() { m_HideTableGUI = false; }
    bool isTableGUIHidden() const { return m_HideTableGUI; }
    DotMatrixDevice& dotMatrixDevice() { return m_DotMatrix; }

    // ---- Frame ----
    // A table reset: responsive bodies reset and restarted, contact lists
    // emptied, sensor masks cleared, balls released from their splines.
    virtual void preReset(bool full);
    // False (nothing advanced) while the pause switch is set.
    virtual bool process(f32 dt, f32 timeScale);
    void postProcess(bool physicsRan, f32 scaledDt);
    // The dot-matrix displays refreshed from the present buffer and bound to
    // "pf_dotmatrix_01/02/03" when the model has them, then the table drawn
    // with the current camera (and the reflection below it). Ball instances
    // made since the stage's uploads put their own particle emitters on the
    // context here, once per context.
    void render(Qe::Graphics& graphics);
    // The horizontal field a view of `viewFov` (the camera space's) is drawn
    // with in a picture of that shape (width / height): widened for an
    // upright picture wider than the phone's, so it shows the phone's
    // height.
    static f32 fieldFor(f32 viewFov, f32 aspect);
    static constexpr f32 kPhoneAspect = 480.0f / 800.0f;
    // Refreshes the three displays, uploading on the context when one is
    // given, and shows each on its material. Of the model's display faces
    // ("dotmatrix_01/02/03", one per dot style) only the one of
    // `displayStyle()` is shown; a model lacking that face keeps the faces
    // as it has them.
    void refreshDotMatrix(Qe::GraphicsContext* context = nullptr);
    // The dot style the settings choose for the backbox's face: the
    // profile's score-display size, small, medium or large, as style 1, 2
    // or 3.
    static int displayStyle();
    static constexpr int kDotMatrixFaces = 3;
    // Sub-steps the physics ran in the latest frame.
    int lastSubSteps() const { return m_LastSubSteps; }
    u32 frameNumber() const { return m_Frame; }

    // ---- Score pop-ups ----
    // A 3D score text rising from a place or following a ball for a second;
    // "major" is the larger style. The newest replaces the oldest of a full
    // pool. Kept with the frame, not with the saved state; drawn once the
    // GUI font exists.
    struct ScorePopUp {
        Qe::String text;
        bool major = false;
        Qe::Point3_float position;
        s32 ball = -1;
        f32 age = 0.0f;
        bool active = false;
    };
    static constexpr int kScorePopUps = 16;
    static constexpr f32 kScorePopUpLife = 1.0f;
    virtual void addScore3d(const Qe::PureString& text, bool major, const Qe::Matrix_float& where);
    virtual void addScore3d(const Qe::PureString& text, bool major, int ball);
    const ScorePopUp& scorePopUp(int i) const { return m_PopUps[i]; }
    int activeScorePopUps() const;

    // ---- Sounds ----
    // A physical sound of the scene (contacts, ball pairs), at a position.
    virtual void playPhysicalSound(Sfx wave, f32 volume, const Qe::Point3_float& position);
    // The looping rolling voice of a ball and its volume (tests, HUD).
    const SfxInstance& rollingVoice(int ball) const { return m_Rolling[ball].voice; }
    f32 rollingVolume(int ball) const { return m_Rolling[ball].volume; }

    // ---- State ----
    bool saveState(Physics::StateWriter& out) const;
    bool getState(Physics::StateWriter& out) const { return saveState(out); }
    bool loadState(Physics::StateReader& in, int version);

    // The pause switch: the logic table writes it every frame.
    bool m_Pause = false;
    // Debug key pressed this frame (-1 none): the table flow writes it from
    // the player's keys (DebugKeyInput) as each frame begins, the logic's
    // post-processing presses it.
    s32 m_PressedDebugKey = -1;
    // Written by the operator menu.
    s32 m_MenuSize = 0;
    s32 m_MenuPosition = -1;
    s32 m_DMSize = 0;
    s32 m_DMPosition = -1;
    bool m_DMVisible = true;
    bool m_GameInProgress = false;
    // The live counter of a running competition (the in-game layer shows it).
    CompetitionScoreCounter m_CompetitionCounter;

protected:
    struct PlayerEntry {
        Qe::IString name;
        Qe::Fp::Animation animation;
        AnimationPlayer player;
        s32 ball = -1;
        bool initialized = false;
        bool ballBound = false;
    };
    // A copy of a ball model with particle emitters of its own (a ball's
    // `m_ModelInstance` is the model part).
    struct BallInstance : Qe::Fp::Model {
        Qe::DynamicArray<BallParticleSystem*> systems;
        // The contexts its emitters are on.
        Qe::GraphicsContext* contexts[Qe::UploadRepository::MaxContexts] = {};
        int contextCount = 0;
    };
    struct ExtraModel {
        Qe::IString name;
        TableModel model;
        Qe::DynamicArray<BallInstance*> instances;
    };
    struct Attachment {
        s32 ball = -1;
        Qe::Fp::Transformable* space = nullptr;
        s32 kind = 0;
        f32 smoothing = 0.0f;
        Qe::Vector3_float direction;
    };
    struct Nudge {
        bool running = false;
        f32 time = 0.0f;
        f32 amplitudeX = 0.0f;
        f32 amplitudeZ = 0.0f;
    };
    struct Rolling {
        SfxInstance voice;
        Sfx wave = -1;
        f32 volume = 0.0f;
        s32 framesLeft = 0;
    };
    struct View {
        Qe::Matrix_float world = Qe::Matrix_float::identity;
        Qe::Fp::PerspectiveFrustum frustum;
    };

    // findSpace / findTransformable, reporting a missing name as `object`.
    Qe::Fp::Space* spaceOrReport(const Qe::PureString& name, const char* object) const;
    Qe::Fp::Transformable* transformableOrReport(const Qe::PureString& name, const char* object) const;
    // The five camera spaces by name, all or none: false (the first missing
    // one reported as `object`) leaves the current ones.
    bool findCameraSpaces(const Qe::PureString* const names[5], const char* object);
    // The body placed on the named space; null (reported as `object`) when
    // the model has no such placeable space.
    Qe::Fp::Space* bind(const Qe::PureString& name, Physics::RigidBodyBase& body, const char* object);
    SpaceAnchor& anchorOf(Qe::Fp::Transformable& space);
    // The view a camera space gives (its "3d_" child's frustum when it has one).
    View viewOf(Qe::Fp::Space& space) const;
    void computeCameras(f32 dt);
    void processAttachments(f32 dt);
    void processRolling(f32 dt);
    // The frame's rolling voices; a table stepped off the main thread plays
    // them later.
    virtual void processRollingSounds(f32 dt) { processRolling(dt); }
    void placeBallModels();
    // Every ball instance's emitters stepped by their elements.
    void processBallEffects(f32 step);
    void uploadBallEffects(Qe::GraphicsContext& context);
    void writeMovingPoses();
    // The table's guide along that spline; null when the model has no spline
    // node of that name with a spline 0.
    BallSpline* findSpline(const Qe::PureString& name);
    const BallSpline* splineOf(const Physics::Ball& ball) const;
    void processPlayers(f32 step);
    void initializePlayer(PlayerEntry& entry);
    void findDotMatrixMaterials();
    // The ball of that index in the scene; null outside the ball list.
    Physics::Ball* ballAt(int index) const;
    // An instance no ball of the scene uses (a new one when all are taken).
    BallInstance* freeInstance(ExtraModel& extra);
    static Qe::Vector3_float nudgeAcceleration(void* table, f32 h);
    static void soundSink(void* table, Sfx wave, f32 volume, const Qe::Point3_float& position);

    TableInfo m_Info;
    TableModel m_Model;
    Qe::DynamicArray<ExtraModel*> m_ExtraModels;
    Qe::Fp::Scene m_Scene;
    Qe::Fp::Scene m_ReflectionScene;
    Physics::Scene m_Physics;
    DotMatrixDevice m_DotMatrix;

    // The bound balls, bodies, sensors and magnets are the physics scene's
    // lists: the logic deletes them, and each leaves the scene as it goes,
    // so the table never holds a pointer to one that is gone.
    Qe::DynamicArray<SpaceAnchor*> m_Anchors;
    Qe::DynamicArray<BallSpline*> m_Splines;
    Qe::DynamicArray<Processable*> m_Processed;
    Qe::DynamicArray<Light1*> m_Lights;
    Qe::DynamicArray<SimpleLightController*> m_Controllers;
    Qe::DynamicArray<Gadget*> m_Gadgets;
    Qe::DynamicArray<PlayerEntry*> m_Players;
    Qe::DynamicArray<AnimationPlayer*> m_Finished;
    Qe::DynamicArray<Qe::String> m_DebugKeys;

    Attachment m_Attachments[kMaxBallAttachments];
    s32 m_AttachmentCount = 0;
    Nudge m_Nudge;
    ScorePopUp m_PopUps[kScorePopUps];
    s32 m_NextPopUp = 0;
    Rolling m_Rolling[Physics::kMaxBalls];

    s32 m_CameraMode = Camera_None;
    bool m_HasView = false;
    bool m_Easing = false;
    Qe::Fp::Space* m_FixedCamera = nullptr;
    s32 m_FollowBall = -1;
    Qe::Fp::Space* m_CameraSpaces[5] = {};  // centre, bottom limit, top limit, bottom and top camera
    f32 m_DeviceTilt = 0.0f;
    Qe::Fp::PerspectiveCamera m_Camera;
    // The current view's horizontal field as its camera spaces give it, before
    // a picture wider than the phone's widens it (fieldFor).
    f32 m_ViewFov = 1.0f;
    Qe::Fp::Space* m_PipSpace = nullptr;
    Qe::Fp::PerspectiveCamera m_PipCamera;
    Qe::Fp::Space* m_DisplayFaces[3] = {};  // the model's faces of dot styles 1 to 3
    s32 m_ShownDisplayStyle = 0;             // the face shown; 0 before the first refresh

    cHotSeatMetaGame* m_MetaGame = nullptr;
    s32 m_CurrentPlayer = 0;
    Sfx m_MusicRequest = -1;
    u32 m_MusicRequestFrame = 0;
    OperatorMenuMode m_OperatorMenuMode = 0;
    bool m_HideTableGUI = false;
    bool m_Initialized = false;
    // The materials the dot-matrix displays show on, found at initialise.
    Qe::Material* m_DotMatrixMaterials[kDotMatrixFaces] = {};
    s32 m_LastSubSteps = 0;
    u32 m_Frame = 0;
};
