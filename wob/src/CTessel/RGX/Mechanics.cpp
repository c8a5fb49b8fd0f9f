/*
 * Moves a mechanism between numbered states by playing clips on one animation player.
 * AddToLoadRepository obtains the player, and Initialize then builds the maps between states and
 * clips, so it has to run afterwards. EnterState only stores the wanted state and enables
 * processing; AnimFinished compares that state's clip with the one the player finished and calls
 * PlayClip until the two agree. GotoState, GotoBegin and SeekPercent set the player directly
 * instead. m_State therefore means the state wanted, which the player may not have reached yet.
 */
#include "CTessel/RGX/Mechanics.h"

#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/TSTable.h"
#include "table/AnimationPlayer.h"
#include "table/PlayTable.h"

#include <cmath>

void TSMechanicsReport(const TSTarget* object, const char* text) {
    log_ts.write(Qe::WARNING, "%n %n: %n", object->GetTypeName().view(), object->GetName().view(),
                 Qe::PureString(text));
}

AnimationPlayer* TSAddAnimationPlayer(TSTarget* object, const TSStr& animation, s64 ballIdx) {
    TSTable* table = TSTableOf(object);
    // An empty name gives null before the name check runs, so it is not reported here.
    if (!table || !table->m_PhysicsTable || animation.GetLength() == 0 ||
        !TSCheckDataName(object, "Animation", animation))
        return nullptr;
    // A ball index beyond the table's 32 balls names no ball.
    if (ballIdx < 0 || ballIdx >= 32) return table->AddAnimationPlayer(animation.view());
    // The ball follows the space named like the animation. The model is
    // there when the table was loaded before its logic; otherwise the
    // runtime reports a missing space when it binds the ball.
    const TableModel& model = table->m_PhysicsTable->model();
    if (model.spaces.count > 0 && !model.findSpaceByName(animation.view())) {
        TSMechanicsReport(object, "has no space named like its animation; its player carries no ball");
        return table->AddAnimationPlayer(animation.view());
    }
    // Only 0 to 31 gets this far, so the cast to int loses nothing. A model without any spaces
    // also ends here.
    return table->AddAnimationBallPlayer(animation.view(), int(ballIdx));
}

// ---- TSAnimation ------------------------------------------------------------------------------

TSTargetDesc* TSAnimation::GetDescStatic() {
    return TSDescribeClassOnce<TSAnimation>(TSTarget::GetDescStatic(), "Animation");
}

void TSAnimation::Describe(TSTargetDesc& desc) {
    static TSInt64PVP ball;
    // The default lies outside 0 to 31, so an animation without a ball index gets a plain player.
    ball.SetDefaultValue(INT64_MIN);
    static TSAnimationPVP animation;
    desc.AddProperty("ball_idx", TSBindSetter<&TSAnimation::SetBallIdx>(), TSBindGetter<&TSAnimation::m_BallIdx>(),
                     &ball, 2);
    desc.AddProperty("Animation", TSBindSetter<&TSAnimation::SetAnimation>(),
                     TSBindGetter<&TSAnimation::m_Animation>(), &animation, 2);
}

void TSAnimation::AddToLoadRepository(const Qe::PureString&, const Qe::PureString&) {
    m_Player = TSAddAnimationPlayer(this, m_Animation, m_BallIdx);
}

// ---- the mechanism ------------------------------------------------------------------------------

unsigned MechanicsBase::SignalEnteringState = 0;
unsigned MechanicsBase::SignalAnimFinished = 0;
unsigned MechanicsBase::SignalSpeedSetted = 0;
unsigned MechanicsBase::SignalDebugUnhandled = 0;

TSTargetDesc* MechanicsBaseBase::GetDescStatic() {
    return TSDescribeClassOnce<MechanicsBaseBase>(*StateHolder::GetDescStatic(), "MechanicsBaseBase");
}

TSTargetDesc* MechanicsBase::GetDescStatic() {
    // The logic name differs from the C++ name: "MechanicsBase" in a description means
    // MechanicsBase8, further down.
    return TSDescribeClassOnce<MechanicsBase>(*MechanicsBaseBase::GetDescStatic(), "MechanicsBaseX");
}

void MechanicsBase::Describe(TSTargetDesc& desc) {
    using M = MechanicsBase;
    desc.SetMultiSizes({2, 4, 8, 16, 32, 64, 128, 150});
    static TSBoolPVP original;
    static TSBoolPVP enabled;
    TSDescribeProcessing<M>(desc, original, enabled);
    TSResourceTarget::DeclareResource<M>(desc);
    // The animation player's saved part takes only finite speeds.
    static TSFloatPVP origSpeed;
    origSpeed.SetDefaultValue(1.0f);
    origSpeed.SetFiniteOnly();
    static TSFloatPVP speed;
    speed.SetDefaultValue(1.0f);
    speed.SetFiniteOnly();
    static TSInt64PVP ball;
    ball.SetDefaultValue(INT64_MIN);
    static TSAnimationPVP animation;
    static TSGeometryPVPTable geometry;
    static TSInt64PVP state;
    // An unset state is negative, which Limit turns into state 0.
    state.SetDefaultValue(INT64_MIN);
    static TSFloatPVP blendTime;
    static TSBoolPVP totalManual;
    static TSBoolPVP skipHotseat;
    static TSBoolPVP withAnim;
    static TSBoolPVP withBlend;
    static TSClipSelectorPVPAnimation clip;
    desc.AddProperty("OrigSpeed", TSBindSetter<&M::SetOrigSpeed>(), TSBindGetter<&M::m_OrigSpeed>(), &origSpeed, 2);
    desc.AddProperty("Speed", TSBindSetter<&M::SetSpeed>(), TSBindGetter<&M::m_Speed>(), &speed, 2);
    desc.AddProperty("ball_idx", TSBindSetter<&M::SetBallIdx>(), TSBindGetter<&M::m_BallIdx>(), &ball, 0);
    desc.AddProperty("Animation", TSBindSetter<&M::SetAnimation>(), TSBindGetter<&M::m_Animation>(), &animation, 0);
    desc.AddProperty("Geometry", TSBindSetter<&M::SetGeometry>(), TSBindGetter<&M::m_Geometry>(), &geometry, 0);
    desc.AddProperty("state", TSBindSetter<&M::SetState>(), TSBindGetter<&M::m_State>(), &state, 2);
    desc.AddProperty("blendTime", TSBindSetter<&M::SetBlendTime>(), TSBindGetter<&M::m_BlendTime>(), &blendTime, 0);
    desc.AddProperty("totalManual", TSBindSetter<&M::SetTotalManual>(), TSBindGetter<&M::m_TotalManual>(),
                     &totalManual, 0);
    desc.AddProperty("skipHotseat", TSBindSetter<&M::SetSkipHotseat>(), TSBindGetter<&M::m_SkipHotseat>(),
                     &skipHotseat, 0);
    desc.AddProperty("hotseatRestoreWithAnim", TSBindSetter<&M::SetHotseatRestoreWithAnim>(),
                     TSBindGetter<&M::m_HotseatRestoreWithAnim>(), &withAnim, 0);
    desc.AddProperty("hotseatRestoreWithBlend", TSBindSetter<&M::SetHotseatRestoreWithBlend>(),
                     TSBindGetter<&M::m_HotseatRestoreWithBlend>(), &withBlend, 0);
    // All 150 clip names can be set at every size; Initialize ignores those beyond the state
    // count. SetClip and GetClip do not check their index, so the length of this run must not
    // exceed kMaxStates.
    desc.AddPropertyRun("clip", 0, kMaxStates, TSBindSetter<&M::SetClip>(), TSBindGetter<&M::GetClip>(), &clip, 0);
    SignalEnteringState = unsigned(desc.AddSignal("enteringState", "Qe::s64"));
    SignalAnimFinished = unsigned(desc.AddSignal("AnimFinished", "Qe::s64"));
    SignalSpeedSetted = unsigned(desc.AddSignal("SpeedSetted", "float"));
    SignalDebugUnhandled = unsigned(desc.AddSignal("debug_unhandled", "void"));
}

MechanicsBase::MechanicsBase() {
    // -1 means no clip. It is set here so that a lookup made before Initialize finds no clip
    // rather than an undefined index.
    for (s32& c : m_StateToClip) c = -1;
}

void MechanicsBase::AddToLoadRepository(const Qe::PureString&, const Qe::PureString&) {
    m_Player = TSAddAnimationPlayer(this, m_Animation, m_BallIdx);
}

// The result lies between 1 and 150 whatever the instance count: 0 gives 1 and 200 gives 150.
// Limit relies on this for n - 1 being a valid index.
int MechanicsBase::GetStateNum() const {
    const int n = int(GetInstanceCount());
    return n < 1 ? 1 : (n > kMaxStates ? kMaxStates : n);
}

// With 8 states, -5 gives 0, 7 stays 7 and 8 gives 7. The comparison is made in 64 bits, so a huge
// value cannot wrap into the range.
int MechanicsBase::Limit(s64 s) const {
    if (s < 0) return 0;
    const int n = GetStateNum();
    return s >= n ? n - 1 : int(s);
}

bool MechanicsBase::PlayerPlaying() const { return m_Player && m_Player->m_Playing; }

void MechanicsBase::Initialize() {
    RegisterProcessable();
    m_PostLoadOrder = kPostLoadOrder;
    m_InitialState = Limit(m_State);
    // The starting speed replaces any described OrigSpeed and is what Reset returns to.
    m_OrigSpeed = m_Speed;
    const Qe::Fp::Animation* animation = m_Player ? m_Player->animation() : nullptr;
    const int clips = m_Player ? m_Player->clipCount() : 0;
    m_ClipToState.removeAll();
    m_ClipToState.reserve(clips);
    for (int c = 0; c < clips; ++c) m_ClipToState.add(-1);
    const int n = GetStateNum();
    // Runs over all 150 slots, not just the states in use, so that unused ones are set to -1 as
    // well.
    for (int k = 0; k < kMaxStates; ++k) {
        m_StateToClip[k] = -1;
        if (k >= n || m_Clips[k].GetLength() == 0 || !animation) continue;
        // A name the animation lacks leaves the state clip-less.
        const int c = animation->findClipIndexByName(m_Clips[k].view());
        // The upper bound protects m_ClipToState, which has exactly one entry per player clip.
        if (c < 0 || c >= clips) continue;
        m_StateToClip[k] = c;
        // When two states name the same clip, the later one wins here. If states 2 and 5 both use
        // clip 3, its end is reported as state 5, even when state 2 was asked for.
        m_ClipToState[c] = k;
    }
    if (m_Player) {
        // A speed set before the player existed could not reach it, so it is handed over here.
        m_Player->m_Speed = m_Speed;
        if (TSTable* table = TSTableOf(this)) table->AddAnimFinishedTarget(m_Player, kAnimFinishedOrder, this);
    } else {
        TSMechanicsReport(this, "has no animation player; it does not move");
    }
}

// Stores the request and leaves the start to AnimFinished. From rest in state 0, EnterState(3)
// enables processing, which finds the player idle and plays the clip of 3. If a clip is running,
// the request waits in m_State until that clip ends. With totalManual set, no clip is started.
bool MechanicsBase::EnterState(int s) {
    const int k = Limit(s);
    if (m_State == k) return false;
    m_State = k;
    const int c = m_StateToClip[k];
    // False does not mean the request was refused: m_State has already changed. Without a player,
    // a clip-less state compares -1 with -1 and also ends here.
    if (c == (m_Player ? m_Player->m_FinishedClip : -1)) return false;
    if (c < 0)
        DisableProcess();
    else
        EnableProcess();
    return true;
}

void MechanicsBase::EnableProcess() {
    EnableProcessInternal();
    // PlayClip calls back into this function; the nested call stops at this test once the player
    // is running.
    if (!PlayerPlaying()) AnimFinished(false);
}

void MechanicsBase::AnimFinished(bool notify) {
    const int c = m_Player ? m_Player->m_FinishedClip : -1;
    const int t = c >= 0 && c < m_ClipToState.count ? m_ClipToState[c] : -1;
    // Reports the state of the clip that ended, which need not be the state now wanted. m_State is
    // read only after this, so a change made by a listener during the signal counts.
    if (c >= 0 && t >= 0 && notify) EmitInt(SignalAnimFinished, t);
    // In manual mode the end is reported, but nothing follows and processing stays as it was.
    if (m_TotalManual) return;
    const int wanted = ClipOf(m_State);
    const TSEngine* engine = TSTarget::GetEngine();
    // From logic version 2 on, a player with no finished clip is left alone while it plays. Older
    // logic falls through to the general test, which starts the wanted clip even then.
    if (engine && engine->GetLogicVersion() >= 2 && c == -1) {
        if (PlayerPlaying()) return;
        if (wanted >= 0) PlayClip(Limit(m_State), 0.0f);
        return;
    }
    // Either there is nothing to play or the player already rests at the wanted clip, so the
    // movement is over.
    if (wanted < 0 || wanted == c)
        DisableProcess();
    else
        PlayClip(Limit(m_State), 0.0f);
}

void MechanicsBase::PlayClip(int s, f32 blend) {
    const int k = Limit(s);
    const int c = m_StateToClip[k];
    if (c < 0 || !m_Player) {
        // The request is dropped with m_State unchanged, and the mechanism settles on the state it
        // already wanted. This cannot go round in circles: AnimFinished calls PlayClip only for a
        // state with a clip, and clips are mapped only when there is a player.
        AnimFinished(false);
        return;
    }
    m_State = k;
    // Sent before the player starts, so listeners hear of the state even if the clip is then
    // refused.
    EmitInt(SignalEnteringState, k);
    // Not-a-number asks for the own blend like any negative value.
    if (!(blend >= 0.0f)) blend = m_BlendTime;
    // A blendTime of 0 or less also ends in the plain start, so a cross-fade needs a positive
    // time.
    const bool started = blend > 0.0f ? m_Player->playClip(c, blend) : m_Player->playClip(c);
    // A clip the player refused would make the idle player ask again at once.
    if (!started) {
        DisableProcess();
        return;
    }
    EnableProcess();
}

// Emits neither enteringState nor AnimFinished itself. For a state without a clip the player
// simply stops where it is.
void MechanicsBase::GotoState(int s) {
    const int k = Limit(s);
    m_State = k;
    if (m_Player) {
        m_Player->m_Playing = false;
        const int c = m_StateToClip[k];
        if (c >= 0) m_Player->clipPlayed(c);
    }
    DisableProcess();
}

void MechanicsBase::pose(int clip, f32 fraction) {
    f32 start = 0.0f;
    f32 end = 0.0f;
    if (!m_Player || clip < 0 || !m_Player->clipTimes(clip, start, end)) return;
    if (!std::isfinite(fraction)) fraction = 0.0f;
    // For a clip from 2.0 to 4.0 seconds, a fraction of 0.25 sets the time to 2.5.
    m_Player->setTime(start + (end - start) * fraction);
    m_Player->m_CurrentClip = -1;
    // The player no longer rests at the end of a clip. If the old number stayed, AnimFinished
    // could take the wanted state as reached and never play its clip.
    m_Player->m_FinishedClip = -1;
    m_Player->m_Stamp = AnimationPlayer::gtimeStamp++;
}

// m_State keeps the number as given, and only one within range is posed. EnterState with the same
// state then returns false, so it takes EnableProcess or PlayClip to run the clip from here.
void MechanicsBase::GotoBegin(int s) {
    m_State = s;
    if (s >= 0 && s < GetStateNum()) pose(m_StateToClip[s], 0.0f);
}

void MechanicsBase::SeekPercent(f32 f) {
    // The test is made on the raw state, which may be unset or out of range. The argument is a
    // fraction: 0.5 is the middle of the clip.
    if (m_State >= 0 && m_State < GetStateNum()) pose(m_StateToClip[m_State], f);
}

void MechanicsBase::SetSpeed(const f32& v) {
    // A value that is no number would stop the player's clock for good, and
    // the player's saved part refuses an infinite one.
    if (v == m_Speed || !std::isfinite(v)) return;
    m_Speed = v;
    EmitFloat(SignalSpeedSetted, v);
    if (m_Player) m_Player->m_Speed = v;
}

f32 MechanicsBase::ClipTimeByIndex(int k) const {
    if (k < 0 || k >= GetStateNum() || !m_Player) return 0.0f;
    f32 start = 0.0f;
    f32 end = 0.0f;
    // This is the clip's own length, not scaled by the speed: a clip from 1.0 to 4.0 gives 3.0
    // even at speed 2.
    return m_Player->clipTimes(m_StateToClip[k], start, end) ? end - start : 0.0f;
}

void MechanicsBase::Reset() {
    m_State = m_InitialState;
    m_Speed = m_OrigSpeed;
    GotoState(Limit(m_State));
    // Comes last because GotoState ends by disabling processing.
    ResetProcess();
}

bool MechanicsBase::IsPropertySerializable(const TSPropertyDesc& desc) {
    return IsSavedOutsideSkippedHotseat(desc, m_SkipHotseat);
}

void MechanicsBase::PreLoad() {
    TSEngine* engine = TSTarget::GetEngine();
    // Loading overwrites m_State, so the old value is kept for PostPostLoad to compare with.
    if (engine && engine->IsHotseatSaveMode()) m_PreLoadState = m_State;
}

bool MechanicsBase::PostLoad() {
    // SetSpeed returns early for an unchanged value, so the player is given the speed again here.
    if (m_Player) m_Player->m_Speed = m_Speed;
    TSEngine* engine = TSTarget::GetEngine();
    return engine && engine->IsHotseatSaveMode() && !m_SkipHotseat;
}

void MechanicsBase::PostPostLoad() {
    if (!m_HotseatRestoreWithAnim) {
        GotoState(Limit(m_State));
        return;
    }
    // When the loaded state equals the one before loading, the player is left as it is. Otherwise,
    // going from 1 to 4 plays the clip of 4, cross-faded over blendTime if hotseatRestoreWithBlend
    // is set.
    if (m_State == m_PreLoadState) return;
    PlayClip(Limit(m_State), m_HotseatRestoreWithBlend ? kOwnBlend : 0.0f);
}

TSTargetDesc* MechanicsBase8::GetDescStatic() {
    return TSDescribeClassOnce<MechanicsBase8>(*MechanicsBase::GetDescStatic(), "MechanicsBase");
}
void MechanicsBase8::Describe(TSTargetDesc& desc) { desc.SetMultiSizes({8}); }

TSTargetDesc* MechanicsX::GetDescStatic() {
    return TSDescribeClassOnce<MechanicsX>(*MechanicsBase::GetDescStatic(), "MechanicsX");
}
void MechanicsX::Describe(TSTargetDesc& desc) { desc.SetMultiSizes({2, 4, 8, 16, 32, 64, 128, 150}); }

TSTargetDesc* Mechanics::GetDescStatic() {
    return TSDescribeClassOnce<Mechanics>(*MechanicsBase::GetDescStatic(), "Mechanics");
}
// Same behaviour and size as MechanicsBase8; only the logic name differs.
void Mechanics::Describe(TSTargetDesc& desc) { desc.SetMultiSizes({8}); }

namespace {
// A derived type's GetDescStatic fetches its base description itself, so the order here does not
// matter for that. A false result from Add would leave out the types after it.
const bool registeredMechanics = TSTypeInitializer::Get().Add(&TSAnimation::GetDescStatic) &&
                                 TSTypeInitializer::Get().Add(&MechanicsBaseBase::GetDescStatic) &&
                                 TSTypeInitializer::Get().Add(&MechanicsBase::GetDescStatic) &&
                                 TSTypeInitializer::Get().Add(&MechanicsBase8::GetDescStatic) &&
                                 TSTypeInitializer::Get().Add(&MechanicsX::GetDescStatic) &&
                                 TSTypeInitializer::Get().Add(&Mechanics::GetDescStatic);
}
