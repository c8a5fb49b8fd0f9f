// Route tables and state resolvers of the mechanisms (Mechanics.h).
#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/Mechanics.h"
#include "table/AnimationPlayer.h"

// ---- RouteFinder --------------------------------------------------------------------------------

void RouteFinder::SetVertexNum(int n) {
    // A negative count becomes 0, which leaves both tables empty and makes AddRoute refuse each
    // pair. The tables are square, with the cell for a start and an end at start + end * m_N.
    m_N = n > 0 ? n : 0;
    const int cells = m_N * m_N;
    m_Distances.removeAll();
    m_Routes.removeAll();
    m_Distances.reserve(cells);
    m_Routes.reserve(cells);
    for (int i = 0; i < cells; ++i) {
        m_Distances.add(kNoEdge);
        m_Routes.add(-1);
    }
    // Staying put costs nothing, so the diagonal distance is 0. Its route stays -1 until a clip
    // that starts and ends in the same state is added; AddRoute then replaces the 0 with the
    // length of that clip.
    for (int i = 0; i < m_N; ++i) m_Distances[i + i * m_N] = 0.0f;
}

// Pairs outside the table are dropped without a report. With three vertices, start 1 and end 2
// land in cell 1 + 2 * 3 = 7.
void RouteFinder::AddRoute(int s, int e, f32 w, int clip) {
    if (s < 0 || e < 0 || s >= m_N || e >= m_N) return;
    const int at = s + e * m_N;
    // The first clip of a pair replaces the initial entry whatever its
    // length; a later one only when shorter (or the stored one is no number).
    if (m_Routes[at] == -1 || !(w >= m_Distances[at])) {
        m_Distances[at] = w;
        m_Routes[at] = clip;
    }
}

// Turns the direct clips into shortest routes between all pairs, by the Floyd-Warshall method. A
// cell keeps the first clip to play, not the whole path. If clip 4 goes 0 to 1 in 2.0 and clip 7
// goes 1 to 2 in 3.0, the cell for 0 to 2 becomes 5.0 with clip 4; once in state 1, a new lookup
// gives clip 7.
void RouteFinder::GetRouteMatrix() {
    const int n = m_N;
    f32* d = m_Distances.begin();
    s32* r = m_Routes.begin();
    // The vertex passed through has to be the outermost loop. After pass i a distance may use
    // vertices 0 to i on its way, and later passes build on that.
    for (int i = 0; i < n; ++i) {
        // Column i holds every start's distance to i, contiguous.
        const f32* toI = d + i * n;
        const s32* routeToI = r + i * n;
        for (int j = 0; j < n; ++j) {
            const f32 iToJ = d[i + j * n];
            f32* toJ = d + j * n;
            s32* routeToJ = r + j * n;
            for (int k = 0; k < n; ++k) {
                const f32 s = toI[k] + iToJ;
                // The strict comparison keeps the route found first when two are equally long.
                if (toJ[k] > s) {
                    toJ[k] = s;
                    // The way from k to j through i begins with the way from k to i, so the first
                    // clip is copied from there. A sum that is not below kNoEdge is no real path
                    // and leaves the clip alone.
                    if (s < kNoEdge) routeToJ[k] = routeToI[k];
                }
            }
        }
    }
}

// ---- Solution -----------------------------------------------------------------------------------

TSTargetDesc* Solution::GetDescStatic() {
    return TSDescribeClassOnce<Solution>(TSTarget::GetDescStatic(), "Solution");
}

void Solution::Describe(TSTargetDesc& desc) { desc.m_MinVersion = kFirstSaveVersion; }

// Enters each clip twice: in the resolver's edge list, where its position is the clip number, and
// in the finder, where it becomes a route between two states. AddEdge appends, so the caller has
// to clear the list first.
void Solution::build(SemiAbstractResolver_* resolver, RouteFinder& finder, int vertexCount, int clipCount,
                     ArrayBase* weights) {
    MechanicsBase* mechanism = resolver->Mechanism();
    finder.SetVertexNum(vertexCount);
    const int items = weights ? weights->ItemsInUse() : 0;
    for (int k = 0; k < clipCount; ++k) {
        const s64 s = resolver->PossibilityStart(k);
        const s64 e = resolver->PossibilityEnd(k);
        // The edge list stays aligned with the clip numbers that index it:
        // a clip with an unset end is entered (its end reads back as -1)
        // but routes nowhere.
        if (s < 0 || e < 0) {
            resolver->AddEdge(s < 0 ? -1 : int(s), e < 0 ? -1 : int(e), 0.0f);
            continue;
        }
        // The default cost of a clip is its playing time, so the shortest route is the quickest
        // one. Without a mechanism each clip costs 0 unless a weight replaces that.
        f32 w = mechanism ? mechanism->ClipTimeByIndex(k) : 0.0f;
        if (weights && k < items) {
            const f32 item = weights->GetItemAsFloat(unsigned(k));
            // A weight at or below this bound, or one that is no number, leaves the clip time in
            // force. So do clips past the end of the weight array.
            if (item > -1073741824.0f) w = item;
        }
        resolver->AddEdge(int(s), int(e), w);
        // A clip whose state lies outside the table stays in the edge list but gets no route. With
        // starts 0, 1, 2 and ends 1, unset, 9, Initialize counts three clips but finds 2 as the
        // largest state, so clip 2 with its end 9 is listed only.
        if (s < vertexCount && e < vertexCount) finder.AddRoute(int(s), int(e), w, k);
    }
    // Has to follow the last AddRoute, because the direct entries are overwritten with combined
    // routes here.
    finder.GetRouteMatrix();
}

void Solution::SetupSolution(SemiAbstractResolver_* resolver, int vertexCount, int clipCount) {
    resolver->ClearEdges();
    build(resolver, m_Finder, vertexCount, clipCount, nullptr);
}

int Solution::GetSize() { return m_Finder.VertexNum(); }

// Gives one clip, the next to play on the way, and not the full path. The resolver asks again when
// that clip has ended.
int Solution::GetSolution(int from, int to) { return m_Finder.Route(from, to); }

// ---- SpecialSolution ------------------------------------------------------------------------------

TSTargetDesc* SpecialSolution::GetDescStatic() {
    return TSDescribeClassOnce<SpecialSolution>(*Solution::GetDescStatic(), "SpecialSolution");
}

void SpecialSolution::Describe(TSTargetDesc& desc) {
    desc.m_MinVersion = 0;
    desc.SetMultiSizes({1, 2, 4});
    static TSObjectPVPStateHolder selector;
    static TSObjectPVPArrayBase weights;
    desc.AddProperty("solutionSelector", TSBindSetter<&SpecialSolution::SetSolutionSelector>(),
                     TSBindGetter<&SpecialSolution::m_Selector>(), &selector, 2);
    desc.AddPropertyRun("weights_", 0, kMaxSets, TSBindSetter<&SpecialSolution::SetWeights>(),
                        TSBindGetter<&SpecialSolution::GetWeights>(), &weights, 2);
}

// The instance count is held between 1 and kMaxSets, so there is at least one set to answer from
// and m_Sets is not overrun.
int SpecialSolution::sets() const {
    const int n = int(GetInstanceCount());
    return n < 1 ? 1 : (n > kMaxSets ? kMaxSets : n);
}

// The selector is read at each call, so a change of its state switches the set without a rebuild.
// States out of range go to the nearest set: with three sets, -1 picks set 0 and 5 picks set 2.
const RouteFinder& SpecialSolution::current() {
    // Without a selector the first set answers.
    int i = m_Selector ? m_Selector->GetState() : 0;
    const int n = sets();
    if (i < 0) i = 0;
    if (i >= n) i = n - 1;
    return m_Sets[i];
}

void SpecialSolution::SetupSolution(SemiAbstractResolver_* resolver, int vertexCount, int clipCount) {
    for (int i = 0; i < sets(); ++i) {
        // Each pass enters the same clips again. Without the clear the list would grow by a full
        // copy per set; with it, the list ends up holding the clips once, whichever set was built
        // last.
        resolver->ClearEdges();
        build(resolver, m_Sets[i], vertexCount, clipCount, m_Weights[i]);
    }
}

// ---- SemiAbstractResolver_ --------------------------------------------------------------------------

unsigned SemiAbstractResolver_::SignalStateReady = 0;
unsigned SemiAbstractResolver_::SignalStateReached = 0;
unsigned SemiAbstractResolver_::SignalGoState = 0;
unsigned SemiAbstractResolver_::SignalRewindState = 0;
unsigned SemiAbstractResolver_::SignalRewindStateWithBlend = 0;
unsigned SemiAbstractResolver_::SignalClipPlayed = 0;
unsigned SemiAbstractResolver_::SignalNoWay = 0;

namespace {
// "prefix" + k + "suffix", kept for the life of the program.
TSStr possibilityName(const char* prefix, int k, const char* suffix) {
    Qe::String text;
    text.format("%n%n%n", Qe::PureString(prefix), k, Qe::PureString(suffix));
    return TSBlockAllocator::GetGlobalAllocator().Allocate(text);
}
}  // namespace

TSTargetDesc* SemiAbstractResolver_::GetDescStatic() {
    return TSDescribeClassOnce<SemiAbstractResolver_>(*StateHolder::GetDescStatic(), "SemiAbstractResolver_");
}

void SemiAbstractResolver_::Describe(TSTargetDesc& desc) {
    using R = SemiAbstractResolver_;
    desc.SetMultiSizes({2, 4, 8, 16, 24, 32, 64, 128, 150});
    TSResourceTarget::DeclareResource<R>(desc);
    static TSBoolPVP original;
    static TSBoolPVP enabled;
    static TSObjectPVPTSResourceOwnerBase owner;
    static TSIntPVP goal;
    static TSIntPVP clip;
    static TSBoolPVP autoOn;
    static TSBoolPVP autoOff;
    static TSObjectPVPTSResourceOwnerBase pauser;
    static TSObjectPVPMechanicsBase mechanics;
    static TSObjectPVPSolution solution;
    static TSInt64PVP possibility;
    // The default matches what the constructor stores. The code that reads the states takes any
    // negative value as unset, not just this one.
    possibility.SetDefaultValue(INT64_MIN);
    desc.AddProperty("originalProcessEnabled", TSBindSetter<&R::SetOriginalProcessEnabled>(),
                     TSBindGetter<&R::m_OriginalProcessEnabled>(), &original, 3);
    desc.AddProperty("processEnabled", TSBindSetter<&R::SetProcessEnabled>(), TSBindGetter<&R::m_ProcessEnabled>(),
                     &enabled, 2);
    desc.AddProperty("Owner", TSBindSetter<&R::SetOwner>(), TSBindGetter<&R::m_OwnerProperty>(), &owner, 2);
    desc.AddProperty("Goal", TSBindSetter<&R::SetGoal>(), TSBindGetter<&R::m_Goal>(), &goal, 2);
    desc.AddProperty("Clip", TSBindSetter<&R::SetClip>(), TSBindGetter<&R::m_Clip>(), &clip, 2);
    desc.AddProperty("AutoOn", TSBindSetter<&R::SetAutoOn>(), TSBindGetter<&R::m_AutoOn>(), &autoOn, 2);
    desc.AddProperty("AutoOff", TSBindSetter<&R::SetAutoOff>(), TSBindGetter<&R::m_AutoOff>(), &autoOff, 2);
    desc.AddProperty("PauserOwner", TSBindSetter<&R::SetPauserOwner>(), TSBindGetter<&R::m_PauserOwner>(), &pauser,
                     2);
    desc.AddProperty("mechanics", TSBindSetter<&R::SetMechanics>(), TSBindGetter<&R::m_Mechanics>(), &mechanics, 2);
    desc.AddProperty("specialSolution", TSBindSetter<&R::SetSpecialSolution>(), TSBindGetter<&R::m_Solution>(),
                     &solution, 0);
    for (int k = 0; k < kMaxPossibilities; ++k)
        desc.AddProperty("possibility_START_state", k, possibilityName("possibility_", k, "_START_state"),
                         TSBindSetter<&R::SetStart>(u16(k)), TSBindGetter<&R::GetStart>(u16(k)), &possibility, 0);
    for (int k = 0; k < kMaxPossibilities; ++k)
        desc.AddProperty("possibility_END_state", k, possibilityName("possibility_", k, "_END_state"),
                         TSBindSetter<&R::SetEnd>(u16(k)), TSBindGetter<&R::GetEnd>(u16(k)), &possibility, 0);
    desc.GroupProperties("possibility_START_state", "possibility_END_state");
    desc.AddSlot("enableProcess", TSBindSlot<&R::OnEnableProcess>(), "void");
    desc.AddSlot("disableProcess", TSBindSlot<&R::OnDisableProcess>(), "void");
    desc.AddSlot("enterState", TSBindSlot<&R::OnenterState>(), "Qe::s64");
    desc.AddSlot("_stateReached", TSBindSlot<&R::On_stateReached>(), "void");
    desc.AddSlot("playClip", TSBindSlot<&R::OnplayClip>(), "Qe::s64");
    desc.AddSlot("instant_playClip_withBlend", TSBindSlot<&R::Oninstant_playClip_withBlend>(), "Qe::s64");
    // The numbers for the signals exist only from here on, and the emitting methods use them, so
    // the class has to be described before a resolver emits.
    SignalStateReady = unsigned(desc.AddSignal("stateReady", "Qe::s64"));
    SignalStateReached = unsigned(desc.AddSignal("stateReached", "Qe::s64"));
    SignalGoState = unsigned(desc.AddSignal("goState", "Qe::s64"));
    SignalRewindState = unsigned(desc.AddSignal("rewindState", "Qe::s64"));
    SignalRewindStateWithBlend = unsigned(desc.AddSignal("rewindState_withBlend", "Qe::s64"));
    SignalClipPlayed = unsigned(desc.AddSignal("clipPlayed", "Qe::s64"));
    SignalNoWay = unsigned(desc.AddSignal("noWay", "void"));
}

SemiAbstractResolver_::SemiAbstractResolver_() {
    for (int k = 0; k < kMaxPossibilities; ++k) m_Start[k] = m_End[k] = INT64_MIN;
}

// Packs both ends into one 32-bit entry, the start in the low half and the end in the high half:
// start 3 and end 5 give 3 + 5 * 65536 = 327683. An unset end is stored as 0xFFFF. The length is
// ignored, since only the finder needs it.
void SemiAbstractResolver_::AddEdge(int start, int end, f32) {
    const u32 s = start < 0 ? 0xFFFFu : u32(start) & 0xFFFFu;
    const u32 e = end < 0 ? 0xFFFFu : u32(end) & 0xFFFFu;
    m_Edges.add(s32(s | (e << 16)));
}

void SemiAbstractResolver_::Initialize() {
    // Cleared first, so a resolver that failed an earlier start gets another chance.
    m_Inert = false;
    m_Edges.removeAll();
    const int n = int(GetInstanceCount()) < kMaxPossibilities ? int(GetInstanceCount()) : kMaxPossibilities;
    // The counted clips: those before the first unset start. States from
    // the leading starts and, scanned on their own, the leading ends.
    int count = 0;
    s64 largest = 0;
    // An unset start ends the count even if later clips are filled in: starts 0, 1, unset, 4 give
    // two clips, and clip 3 is ignored.
    while (count < n && m_Start[count] >= 0) {
        if (m_Start[count] > largest) largest = m_Start[count];
        ++count;
    }
    for (int k = 0; k < n && m_End[k] >= 0; ++k)
        if (m_End[k] > largest) largest = m_End[k];
    bool tooLarge = largest > kMaxStateNumber;
    // The scan of the ends above stops at the first unset one. This pass looks at the ends of all
    // counted clips, so a large state behind a gap is caught as well. The limit also bounds the
    // route tables, which grow with the square of the state count: 300 states already take 90000
    // cells.
    for (int k = 0; k < count; ++k) tooLarge = tooLarge || m_End[k] > kMaxStateNumber;
    if (!Mechanism()) {
        TSMechanicsReport(this, "has no mechanism; it does nothing");
        m_Inert = true;
    } else if (tooLarge) {
        TSMechanicsReport(this, "names a state above 299; it does nothing");
        m_Inert = true;
    }
    if (!m_Inert) {
        // A resolver without a solution of its own gets a plain one, named after it. It is kept in
        // m_Solution, so a second start uses it again.
        if (!m_Solution) {
            Qe::String name;
            name.format("%n_Solution", GetName().view());
            const TSStr id = TSBlockAllocator::GetGlobalAllocator().Allocate(name);
            m_Solution = static_cast<Solution*>(GetEngine()->AddObject(TSStr("Solution"), id, id, true));
        }
        if (m_Solution) m_Solution->SetupSolution(this, int(largest) + 1, count);
    }
    // State() looks up the edge list, so this has to come after SetupSolution has filled it. Goal
    // and current state are then equal and no route is pending.
    m_Goal = State();
    m_Clip = -1;
    if (m_PauserOwner) m_PauserOwner->AddEntry(nullptr, this);
}

bool SemiAbstractResolver_::IsPropertySerializable(const TSPropertyDesc& desc) {
    MechanicsBase* mechanism = Mechanism();
    return IsSavedOutsideSkippedHotseat(desc, mechanism && mechanism->m_SkipHotseat);
}

void SemiAbstractResolver_::Reset() {
    MechanicsBase* mechanism = Mechanism();
    // The initial state of the mechanism is a clip number; the goal is the state in which that
    // clip ends.
    m_Goal = mechanism ? EdgeEnd(mechanism->GetInitialState()) : -1;
    m_Clip = -1;
    ResetProcess();
}

bool SemiAbstractResolver_::IsPlaying() {
    MechanicsBase* mechanism = Mechanism();
    return mechanism && mechanism->PlayerPlaying();
}

int SemiAbstractResolver_::MechanicsState() {
    MechanicsBase* mechanism = Mechanism();
    return mechanism ? mechanism->GetState() : -1;
}

// The mechanism counts in clips, the resolver in the states between them. If clip 4 goes from 0 to
// 1, a mechanism in state 4 puts the resolver in state 1, even while the clip is still running.
int SemiAbstractResolver_::State() { return EdgeEnd(MechanicsState()); }

f32 SemiAbstractResolver_::ClipLength(int k) {
    MechanicsBase* mechanism = Mechanism();
    return mechanism ? mechanism->ClipTimeByIndex(k) : 0.0f;
}

// Decides the next single step and emits at most one signal for it. Longer routes come about
// because On_stateReached calls this again after each clip.
void SemiAbstractResolver_::Check() {
    if (!usable()) return;
    if (m_Clip >= 0) {
        // A clip the edge list lacks has no start to go to.
        if (m_Clip >= m_Edges.count) {
            EmitVoid(SignalNoWay);
            return;
        }
        // A requested clip can only be played from its start, so that state becomes the goal
        // first.
        m_Goal = EdgeStart(m_Clip);
    }
    const int cur = State();
    if (m_Goal == cur) {
        // At the goal with no clip wanted there is nothing to do. With one wanted but the player
        // busy, the call from On_stateReached starts it later.
        if (m_Clip < 0 || IsPlaying()) return;
        EmitInt(SignalRewindState, m_Clip);
        return;
    }
    const int r = m_Solution->GetSolution(cur, m_Goal);
    if (r >= 0)
        EmitInt(SignalGoState, r);
    else
        EmitVoid(SignalNoWay);
}

// A request for a state cancels a requested clip. If the mechanism is already heading for that
// state, stateReady waits until the running clip ends and On_stateReached sends it.
void SemiAbstractResolver_::OnenterState(const s64& g) {
    if (!usable()) return;
    m_Clip = -1;
    if (s64(State()) == g) {
        m_Goal = s32(g);
        if (!IsPlaying()) EmitInt(SignalStateReady, g);
        return;
    }
    const s32 old = m_Goal;
    m_Goal = s32(g);
    // A route under way: the end of the running clip takes the new goal up.
    if (old != State() && IsPlaying()) return;
    // Comes here when the player is idle, or when the running clip already ends in the old goal
    // and no later step of that route is to come.
    Check();
}

void SemiAbstractResolver_::OnplayClip(const s64& k) {
    if (!usable()) return;
    m_Clip = s32(k);
    Check();
}

// Skips the way to the clip's start: the goal is at once the clip's end, and the clip is started
// with a blend from wherever the mechanism stands.
void SemiAbstractResolver_::Oninstant_playClip_withBlend(const s64& k) {
    if (!usable()) return;
    m_Clip = s32(k);
    if (k < 0 || k >= m_Edges.count) {
        EmitVoid(SignalNoWay);
        return;
    }
    m_Goal = EdgeEnd(int(k));
    EmitInt(SignalRewindStateWithBlend, k);
}

void SemiAbstractResolver_::On_stateReached(const s64&) {
    if (!usable()) return;
    int played = -1;
    // The requested clip itself has just ended, not one on the way to its start. Its end becomes
    // the goal, replacing the start that Check had set.
    if (m_Clip >= 0 && m_Clip == MechanicsState()) {
        m_Goal = State();
        played = m_Clip;
    }
    const int cur = State();
    const bool arrived = cur == m_Goal;
    // Copied because Check may set m_Goal to the start of a waiting clip, while the signals below
    // report the state reached now.
    const s32 goal = m_Goal;
    // m_Clip still holds the clip just played. A Check here would make its start the goal again
    // and send the mechanism back to repeat it.
    if (!(played >= 0 && arrived)) Check();
    if (played >= 0) EmitInt(SignalClipPlayed, played);
    if (arrived && goal >= 0) {
        EmitInt(SignalStateReached, goal);
        EmitInt(SignalStateReady, goal);
    }
}

TSTargetDesc* AbstractResolver_::GetDescStatic() {
    return TSDescribeClassOnce<AbstractResolver_>(*SemiAbstractResolver_::GetDescStatic(), "AbstractResolver_");
}
void AbstractResolver_::Describe(TSTargetDesc&) {}

namespace {
const bool registeredRoutes = TSTypeInitializer::Get().Add(&Solution::GetDescStatic) &&
                              TSTypeInitializer::Get().Add(&SpecialSolution::GetDescStatic) &&
                              TSTypeInitializer::Get().Add(&SemiAbstractResolver_::GetDescStatic) &&
                              TSTypeInitializer::Get().Add(&AbstractResolver_::GetDescStatic);
}
