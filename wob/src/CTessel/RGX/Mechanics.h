#pragma once
// Mechanisms: animated parts of the table (diverters, lifting ramps, drop
// target banks, toys) that move between numbered states along the clips of
// one animation player, and the logic objects that drive them.
//
//   MechanicsBase        state k is the rest pose at the end of clip k; one
//                        clip plays at a time, a state asked for meanwhile
//                        follows when the running clip ends.
//   Solution / SpecialSolution
//                        the shortest-route tables over a resolver's graph
//                        (states as vertices, clips as edges weighted by
//                        their length), built once at initialisation.
//   SemiAbstractResolver_
//                        gives a mechanism abstract states and requests the
//                        first clip of the quickest chain towards a goal,
//                        step after step.
//   MechanicsController  carries requests out only while its game mode runs,
//                        keeps one pending request, a stack of states, parks
//                        the mechanism while the mode is paused and reports
//                        arrivals.
//   ManualAnimationController
//                        poses or plays a mechanism by hand.
//   TSAnimation          a player of a named animation for other objects.
//
// Descriptions come from downloaded packages: every state used as an index
// is limited to the mechanism's range, clip names the animation lacks make
// their state clip-less, an animation name that would leave the table's
// folder leaves the object without a player (reported), and an object
// missing what it drives does nothing (reported once at initialisation).
#include "CTessel/Common/TSCommonObjects1/StateHolder.h"
#include "CTessel/Common/TSCommonObjects2/Arrays.h"
#include "CTessel/Common/TSResource.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"
#include "qe/Types.h"

#include <cfloat>
#include <cmath>

class AnimationPlayer;
class MechanicsBase;
class MechanicsController;
class SemiAbstractResolver_;

// What waits for an animation player to finish a clip: mechanisms (order
// 10), hit targets (20) and mechanism controllers (50) enter themselves in
// their table's finished-animation list under the player they listen to.
class AnimFinishedNotificationTarget {
public:
    virtual ~AnimFinishedNotificationTarget() = default;
    virtual bool NeedAnimNotification() = 0;
    virtual void AnimFinished(bool finished) = 0;
};

// The player of `animation` for `object` (a ball player for a ball index 0
// to 31 whose space the loaded table model holds; without that space a
// plain player, reported). None for an empty name or one that would leave
// the table's folder (reported).
AnimationPlayer* TSAddAnimationPlayer(TSTarget* object, const TSStr& animation, s64 ballIdx);
// One warning naming the object's type and name, then `text`.
void TSMechanicsReport(const TSTarget* object, const char* text);

// ---- animation resources ------------------------------------------------------------

// Logic type "Animation": properties "ball_idx" (the lowest 64-bit value:
// no ball) and "Animation" (the table animation's name).
class TSAnimation : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) override;
    AnimationPlayer* GetPlayer() const { return m_Player; }

    void SetBallIdx(const s64& v) { m_BallIdx = v; }
    void SetAnimation(const TSStr& v) { m_Animation = v; }

    s64 m_BallIdx = INT64_MIN;
    TSStr m_Animation;
    AnimationPlayer* m_Player = nullptr;
};

class TSObjectPVPTSAnimation : public TSObjectPVP<TSAnimation*> {
public:
    TSObjectPVPTSAnimation() : TSObjectPVP<TSAnimation*>("Animation") {}
};

// ---- the mechanism ----------------------------------------------------------------------

// Logic type "MechanicsBaseBase": the type references to a mechanism
// select. It declares nothing; a description may still make one, which
// then drives nothing.
class MechanicsBaseBase : public StateHolder {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    // The mechanism behind the reference, null for a plain base object.
    virtual MechanicsBase* AsMechanics() { return nullptr; }
};

class TSObjectPVPMechanicsBase : public TSObjectPVP<MechanicsBaseBase*> {
public:
    TSObjectPVPMechanicsBase() : TSObjectPVP<MechanicsBaseBase*>("MechanicsBaseBase") {}
};

// Logic type "MechanicsBaseX" (sizes 2 to 150: the number of states).
class MechanicsBase : public MechanicsBaseBase,
                      public AnimFinishedNotificationTarget,
                      public TSProcessable<kProcessMechanisms>,
                      public TSResource {
public:
    static constexpr int kMaxStates = 150;
    static constexpr int kAnimFinishedOrder = 10;
    static constexpr u8 kPostLoadOrder = 100;
    // A blend that asks for the mechanism's own blendTime.
    static constexpr f32 kOwnBlend = -FLT_MAX;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    static MechanicsBase* From(MechanicsBaseBase* object) { return object ? object->AsMechanics() : nullptr; }

    MechanicsBase();
    MechanicsBase* AsMechanics() override { return this; }

    void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) override;
    void Initialize() override;
    void PostInitialize() override { GotoState(m_State); }
    void PreLoad() override;
    bool PostLoad() override;
    void PostPostLoad() override;
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    void Reset() override;
    void AutoDump() override { TSResource::AutoDump(); }

    s32 GetState() override { return s32(m_State); }
    f32 GetStateF() override { return f32(GetState()); }

    TSEngine* GetEngine() override { return TSTarget::GetEngine(); }
    bool& GetOriginalProcessEnabledRef() override { return m_OriginalProcessEnabled; }
    bool& GetProcessEnabledRef() override { return m_ProcessEnabled; }
    TSTarget* GetTSTarget() override { return this; }
    TSTarget* GetProcessableTarget() override { return this; }

    // Asks for state s without choosing how: false when the mechanism is in
    // s already or its player rests at the end of s's clip.
    virtual bool EnterState(int s);
    // Marks the mechanism moving; an idle player takes up the state asked for.
    void EnableProcess() override;
    void DisableProcess() override { DisableProcessInternal(); }
    bool NeedAnimNotification() override { return IsActive(); }
    // The end of a clip (the table calls it with true): reports the state
    // whose clip ended, then moves on towards `state` unless totalManual.
    void AnimFinished(bool notify) override;
    int GetStateNum() const;

    // Plays s's clip now: blend 0 at once, above 0 cross-faded over that
    // many seconds, below 0 over blendTime.
    void PlayClip(int s, f32 blend);
    // In s at once, without animation.
    void GotoState(int s);
    // Poses the player at the start of s's clip, or at fraction f of the
    // clip of the present state; neither moves nor changes processing.
    void GotoBegin(int s);
    void SeekPercent(f32 f);
    void SetSpeed(const f32& v);
    bool Changeing() const { return m_ProcessEnabled; }
    // Length in seconds of state k's clip; 0 without one.
    f32 ClipTimeByIndex(int k) const;
    // The state limited to 0 to N-1 (an unset state is 0).
    int Limit(s64 s) const;
    // The clip index of state s (limited), -1 without one.
    int ClipOf(s64 s) const { return m_StateToClip[Limit(s)]; }
    int GetInitialState() const { return m_InitialState; }
    AnimationPlayer* GetPlayer() const { return m_Player; }
    bool PlayerPlaying() const;

    void SetOriginalProcessEnabled(const bool& v) { m_OriginalProcessEnabled = v; }
    void SetProcessEnabled(const bool& v) { m_ProcessEnabled = v; }
    // A reset makes it the speed: finite only, as SetSpeed.
    void SetOrigSpeed(const f32& v) {
        if (std::isfinite(v)) m_OrigSpeed = v;
    }
    void SetBallIdx(const s64& v) { m_BallIdx = v; }
    void SetAnimation(const TSStr& v) { m_Animation = v; }
    void SetGeometry(const TSStr& v) { m_Geometry = v; }
    void SetState(const s64& v) { m_State = v; }
    void SetBlendTime(const f32& v) { m_BlendTime = v; }
    void SetTotalManual(const bool& v) { m_TotalManual = v; }
    void SetSkipHotseat(const bool& v) { m_SkipHotseat = v; }
    void SetHotseatRestoreWithAnim(const bool& v) { m_HotseatRestoreWithAnim = v; }
    void SetHotseatRestoreWithBlend(const bool& v) { m_HotseatRestoreWithBlend = v; }
    void SetClip(u16 k, const TSStr& v) { m_Clips[k] = v; }
    TSStr& GetClip(u16 k) { return m_Clips[k]; }

    bool m_OriginalProcessEnabled = false;
    bool m_ProcessEnabled = false;
    f32 m_OrigSpeed = 1.0f;
    // The most negative float until the default is applied through the
    // setter, so applying it counts as a change.
    f32 m_Speed = -FLT_MAX;
    s64 m_BallIdx = INT64_MIN;
    TSStr m_Animation;
    TSStr m_Geometry;
    s64 m_State = INT64_MIN;
    f32 m_BlendTime = 0.0f;
    bool m_TotalManual = false;
    bool m_SkipHotseat = false;
    bool m_HotseatRestoreWithAnim = false;
    bool m_HotseatRestoreWithBlend = false;
    TSStr m_Clips[kMaxStates];

    static unsigned SignalEnteringState, SignalAnimFinished, SignalSpeedSetted, SignalDebugUnhandled;

    void OnEnableProcess(const s64&) { EnableProcess(); }
    void OnDisableProcess(const s64&) { DisableProcess(); }

private:
    void pose(int clip, f32 fraction);

    AnimationPlayer* m_Player = nullptr;
    s32 m_StateToClip[kMaxStates];
    Qe::DynamicArray<s32> m_ClipToState;
    int m_InitialState = 0;
    s64 m_PreLoadState = 0;
};

// Logic type "MechanicsBase": the mechanism of 8 states.
class MechanicsBase8 : public MechanicsBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
};
// Logic type "MechanicsX" (sizes 2 to 150).
class MechanicsX : public MechanicsBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
};
// Logic type "Mechanics": 8 states.
class Mechanics : public MechanicsBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
};

// ---- route tables -------------------------------------------------------------------------

// All-pairs shortest routes over n states: the entry of (from a, to b) lies
// at a + b * n. A missing edge weighs kNoEdge, so no chain totalling that
// much or more becomes a route.
class RouteFinder {
public:
    static constexpr f32 kNoEdge = 99.0f;

    // n states, no edges: distance kNoEdge (0 on the diagonal), route -1.
    void SetVertexNum(int n);
    // Completes the matrices (Floyd-Warshall; ties keep what was found first).
    void GetRouteMatrix();
    // Enters a clip from s to e of length w unless a shorter one is in.
    void AddRoute(int s, int e, f32 w, int clip);

    int VertexNum() const { return m_N; }
    // The first clip towards `to`, -1 without a route or outside the graph.
    int Route(int from, int to) const {
        if (from < 0 || to < 0 || from >= m_N || to >= m_N) return -1;
        return m_Routes[from + to * m_N];
    }
    f32 Distance(int from, int to) const {
        if (from < 0 || to < 0 || from >= m_N || to >= m_N) return kNoEdge;
        return m_Distances[from + to * m_N];
    }
    const Qe::DynamicArray<f32>& Distances() const { return m_Distances; }
    const Qe::DynamicArray<s32>& Routes() const { return m_Routes; }

private:
    int m_N = 0;
    Qe::DynamicArray<f32> m_Distances;
    Qe::DynamicArray<s32> m_Routes;
};

// Logic type "Solution" (saved from logic-state version 7 on): the route
// table of one resolver, built once.
class Solution : public TSTarget {
public:
    static constexpr u32 kFirstSaveVersion = 7;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The graph of the resolver's first clipCount clips over vertexCount
    // states, its edge list refilled (one entry per clip).
    virtual void SetupSolution(SemiAbstractResolver_* resolver, int vertexCount, int clipCount);
    virtual int GetSize();
    // The first clip from `from` towards `to`; -1 when there is none.
    virtual int GetSolution(int from, int to);

    const RouteFinder& Finder() const { return m_Finder; }

protected:
    // The edges of the resolver into `finder`, weighted by `weights` (clip
    // lengths where it has no usable item).
    static void build(SemiAbstractResolver_* resolver, RouteFinder& finder, int vertexCount, int clipCount,
                      ArrayBase* weights);

    RouteFinder m_Finder;
};

class TSObjectPVPSolution : public TSObjectPVP<Solution*> {
public:
    TSObjectPVPSolution() : TSObjectPVP<Solution*>("Solution") {}
};

// Logic type "SpecialSolution" (sizes 1, 2, 4: the number of weight sets):
// the state of `solutionSelector`, limited to the sets, picks the set that
// answers each question; without a selector set 0 answers.
class SpecialSolution : public Solution {
public:
    static constexpr int kMaxSets = 4;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override {}
    void SetupSolution(SemiAbstractResolver_* resolver, int vertexCount, int clipCount) override;
    int GetSize() override { return current().VertexNum(); }
    int GetSolution(int from, int to) override { return current().Route(from, to); }

    const RouteFinder& Set(int i) const { return m_Sets[i]; }

    void SetSolutionSelector(StateHolder* const& v) { m_Selector = v; }
    void SetWeights(u16 i, ArrayBase* const& v) { m_Weights[i] = v; }
    ArrayBase*& GetWeights(u16 i) { return m_Weights[i]; }

    StateHolder* m_Selector = nullptr;
    ArrayBase* m_Weights[kMaxSets] = {};

private:
    int sets() const;
    const RouteFinder& current();

    RouteFinder m_Sets[kMaxSets];
};

// ---- state resolvers ------------------------------------------------------------------------

// Logic type "SemiAbstractResolver_" (sizes 2 to 150: possibilities). Clip
// k of the mechanism runs from possibility k's start state to its end
// state; goals are reached by chains of clips, one request at a time.
class SemiAbstractResolver_ : public StateHolder, public TSResourceInterfaceBase, public TSResource {
public:
    static constexpr int kMaxPossibilities = 150;
    // States above it would make the route tables too big to be sensible.
    static constexpr int kMaxStateNumber = 299;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    SemiAbstractResolver_();
    void Initialize() override;
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    void Reset() override;
    void AutoDump() override { TSResource::AutoDump(); }

    s32 GetState() override { return State(); }
    f32 GetStateF() override { return f32(State()); }
    TSEngine* GetEngine() override { return TSTarget::GetEngine(); }
    bool& GetOriginalProcessEnabledRef() override { return m_OriginalProcessEnabled; }
    bool& GetProcessEnabledRef() override { return m_ProcessEnabled; }
    TSTarget* GetTSTarget() override { return this; }
    TSTarget* GetProcessableTarget() override { return this; }
    void Continue() override { Check(); }
    bool IsExclusive() override { return false; }

    bool IsPlaying();
    // The end state of the clip the mechanism is in (rests at or moves
    // towards); -1 when that clip is not in the edge list.
    int State();
    int MechanicsState();
    f32 ClipLength(int k);
    // Decides what to request towards Goal (or the replay of Clip).
    void Check();

    // Appends the packed edge (start in the low 16 bits, end in the high;
    // a negative state is stored as 0xFFFF).
    void AddEdge(int start, int end, f32 weight);
    void ClearEdges() { m_Edges.removeAll(); }
    int EdgeCount() const { return m_Edges.count; }
    // Start read as unsigned 16 bits, end with its sign; -1 beyond the list.
    int EdgeStart(int k) const { return k >= 0 && k < m_Edges.count ? int(u16(m_Edges[k])) : -1; }
    int EdgeEnd(int k) const { return k >= 0 && k < m_Edges.count ? (m_Edges[k] >> 16) : -1; }
    s64 PossibilityStart(int k) const { return m_Start[k]; }
    s64 PossibilityEnd(int k) const { return m_End[k]; }
    MechanicsBase* Mechanism() { return MechanicsBase::From(m_Mechanics); }
    Solution* GetSolutionObject() const { return m_Solution; }
    bool IsInert() const { return m_Inert; }

    void OnenterState(const s64& g);
    void On_stateReached(const s64&);
    void OnplayClip(const s64& k);
    void Oninstant_playClip_withBlend(const s64& k);

    void SetOriginalProcessEnabled(const bool& v) { m_OriginalProcessEnabled = v; }
    void SetProcessEnabled(const bool& v) { m_ProcessEnabled = v; }
    void SetOwner(TSResourceOwnerBase* const& v) { m_OwnerProperty = v; }
    void SetGoal(const s32& v) { m_Goal = v; }
    void SetClip(const s32& v) { m_Clip = v; }
    void SetAutoOn(const bool& v) { m_AutoOn = v; }
    void SetAutoOff(const bool& v) { m_AutoOff = v; }
    void SetPauserOwner(TSResourceOwnerBase* const& v) { m_PauserOwner = v; }
    void SetMechanics(MechanicsBaseBase* const& v) { m_Mechanics = v; }
    void SetSpecialSolution(Solution* const& v) { m_Solution = v; }
    void SetStart(u16 k, const s64& v) { m_Start[k] = v; }
    void SetEnd(u16 k, const s64& v) { m_End[k] = v; }
    s64& GetStart(u16 k) { return m_Start[k]; }
    s64& GetEnd(u16 k) { return m_End[k]; }

    bool m_OriginalProcessEnabled = false;
    bool m_ProcessEnabled = false;
    TSResourceOwnerBase* m_OwnerProperty = nullptr;
    s32 m_Goal = 0;
    s32 m_Clip = 0;
    bool m_AutoOn = false;
    bool m_AutoOff = false;
    TSResourceOwnerBase* m_PauserOwner = nullptr;
    MechanicsBaseBase* m_Mechanics = nullptr;
    Solution* m_Solution = nullptr;
    s64 m_Start[kMaxPossibilities];
    s64 m_End[kMaxPossibilities];

    static unsigned SignalStateReady, SignalStateReached, SignalGoState, SignalRewindState,
        SignalRewindStateWithBlend, SignalClipPlayed, SignalNoWay;

    void OnEnableProcess(const s64&) { EnableProcess(); }
    void OnDisableProcess(const s64&) { DisableProcess(); }

private:
    // Without a mechanism, or with states too large, the slots do nothing.
    bool usable() { return !m_Inert && Mechanism() && m_Solution; }

    Qe::DynamicArray<s32> m_Edges;
    bool m_Inert = false;
};

// Logic type "AbstractResolver_": the same resolver under its own name.
class AbstractResolver_ : public SemiAbstractResolver_ {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
};

// ---- mechanism controllers --------------------------------------------------------------------

// Logic type "MechanicsControllerBase": the type references to a
// controller select; it adds nothing to the resource interface.
class MechanicsControllerBase : public TSResourceInterface, public AnimFinishedNotificationTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    bool NeedAnimNotification() override { return false; }
    void AnimFinished(bool) override {}
    virtual MechanicsController* AsController() { return nullptr; }
};

class TSObjectPVPMechanicsControllerBase : public TSObjectPVP<MechanicsControllerBase*> {
public:
    TSObjectPVPMechanicsControllerBase()
        : TSObjectPVP<MechanicsControllerBase*>("MechanicsControllerBase") {}
};

// Logic type "MechanicsControllerX" (sizes 2 to 150, unused: its 150
// numbered slots and signals exist at every size).
class MechanicsController : public MechanicsControllerBase {
public:
    static constexpr int kNumbered = 150;
    static constexpr int kStackSize = 10;
    static constexpr int kAnimFinishedOrder = 50;
    static constexpr u8 kPostLoadOrder = 110;
    static constexpr u32 kStackSaveVersion = 11;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    static MechanicsController* From(MechanicsControllerBase* object) {
        return object ? object->AsController() : nullptr;
    }

    MechanicsController* AsController() override { return this; }

    void Initialize() override;
    bool PostLoad() override;
    void PostPostLoad() override;
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    void Reset() override;

    void EnableProcess() override;
    void Allocate(TSResource* resource) override;
    void Pause(bool release) override;
    void Continue() override;
    bool NeedAnimNotification() override { return IsActive(); }
    void AnimFinished(bool finished) override;

    // The gate: no owner counts as running.
    bool OwnerRunning();
    MechanicsBase* Mechanism() { return MechanicsBase::From(m_Resource); }

    // Slots.
    void OnpushState(const s64&);
    void OnpopState(const s64&);
    void OnenterState(const s64& n);
    void Onrewind(const s64& n);
    void Onrewind_withBlend(const s64& n);
    void OnreportState(const s64&);
    void OngotoState(const s64& n);
    void OngetClipTime(const s64&);
    void OnsetSpeed(const f32& v);
    void OngetAnimationStatus(const s64&);
    void OnenterStateN(u16 n, const s64&) { OnenterState(n); }
    void OnrewindN(u16 n, const s64&) { Onrewind(n); }

    // The answers, also given by the interface object on its own signals.
    s64 ReportedState();
    f32 ClipTime();
    bool IsPlayingNow();

    void SetStack(const Qe::DynamicArray<s32>& v) { m_Stack = v; }
    void SetNext(const s64& v) { m_Next = v; }
    void SetPaused_State(const s64& v) { m_PausedStateRemembered = v; }
    void SetpausedState(const s64& v) { m_PausedState = v; }
    void Setspeed(const f32& v) { m_Speed = v; }
    void SetpauseAutoCountinue(const bool& v) { m_PauseAutoContinue = v; }
    void SetallocateTimeAnimDetection(const bool& v) { m_AllocateTimeAnimDetection = v; }
    void SetResource(MechanicsBaseBase* const& v) { m_Resource = v; }
    void SetcustomBlend(ArrayBase* const& v) { m_CustomBlend = v; }

    Qe::DynamicArray<s32> m_Stack;
    s64 m_Next = INT64_MIN;
    s64 m_PausedStateRemembered = INT64_MIN;  // "Paused_State"
    s64 m_PausedState = INT64_MIN;            // "pausedState"
    f32 m_Speed = 1.0f;
    bool m_PauseAutoContinue = true;
    bool m_AllocateTimeAnimDetection = true;
    MechanicsBaseBase* m_Resource = nullptr;
    ArrayBase* m_CustomBlend = nullptr;

    static unsigned SignalStateReached, SignalStateReady, SignalReportedState, SignalClipTime, SignalIsPlaying,
        SignalIsStopped, SignalStateReachedFirst;

private:
    void enter(s64 n);
    void trimStack(int keep);

    f32 m_InitialSpeed = 1.0f;
};

// Logic type "MechanicsController": the controller of size 8.
class MechanicsController8 : public MechanicsController {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
};

// Logic type "MechanicsControllerInterface": forwards requests to one
// controller and answers its status on signals of its own. Without a
// controller it does nothing.
class MechanicsControllerInterface : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    MechanicsController* Controller() { return MechanicsController::From(m_Controller); }

    void OnenterState(const s64& n);
    void Onrewind(const s64& n);
    void Onrewind_withBlend(const s64& n);
    void OngotoState(const s64& n);
    void OngetAnimationStatus(const s64&);
    void OnreportState(const s64&);
    void OngetClipTime(const s64&);

    void Setcontroller(MechanicsControllerBase* const& v) { m_Controller = v; }

    MechanicsControllerBase* m_Controller = nullptr;

    static unsigned SignalReportedState, SignalClipTime, SignalIsPlaying, SignalIsStopped;
};

// ---- the manual controller ---------------------------------------------------------------------

// Logic type "ManualAnimationController" (sizes 2 to 64, unused). Its slots
// act only while the owner runs (no owner counts as running), except that
// setSpeed always stores the speed. Its own blendTime is kept and saved but
// not read: rewind_withBlend fades over the mechanism's blendTime.
class ManualAnimationController : public TSResourceInterface {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override;
    bool IsPropertySerializable(const TSPropertyDesc& desc) override;
    void Reset() override;
    void Pause(bool release) override;
    void Continue() override;

    bool OwnerRunning();
    MechanicsBase* Mechanism() { return MechanicsBase::From(m_Resource); }

    void Onplay(const s64&);
    void Onstop(const s64&);
    void OnplayClip(const s64& n);
    void Onseek(const f32& f);
    void OnsetSpeed(const f32& v);
    void OngotoState(const s64& n);
    void OngotoBegin(const s64& n);
    void Onrewind(const s64& n);
    void Onrewind_withBlend(const s64& n);

    void SetResource(MechanicsBaseBase* const& v) { m_Resource = v; }
    void SetSavedState(const s64& v) { m_SavedState = v; }
    void SetPos(const f32& v) { m_Pos = v; }
    void Setspeed(const f32& v) { m_Speed = v; }
    void SetblendTime(const f32& v) { m_BlendTime = v; }

    MechanicsBaseBase* m_Resource = nullptr;
    s64 m_SavedState = 0;
    f32 m_Pos = -FLT_MAX;
    f32 m_Speed = 1.0f;
    f32 m_BlendTime = 0.0f;

private:
    // The gate and the mechanism; null when the slot must do nothing.
    MechanicsBase* ready();
    void rewind(s64 n, f32 blend);

    f32 m_InitialSpeed = 1.0f;
};
