/*
 * Holds an animation's playback settings, opens its movie on the display's device and works out
 * how long it plays and where it loops. AddToLoadRepository has to come before PostInitialize,
 * which takes the frame count from the movie opened there. ReInit writes the loop settings into
 * the movie and drops a locked frame. The manual controller acts on one such animation through
 * slots: it restarts, stops or locks it, and answers queries by emitting signals.
 */
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/DotMatrixProviders.h"
#include "CTessel/RGX/Sound/SampleBase.h"
#include "CTessel/RGX/TSTable.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixMovie.h"

#include <cmath>

TSTargetDesc* DotmatrixAnimation::GetDescStatic() {
    return TSDescribeClassOnce<DotmatrixAnimation>(TSTarget::GetDescStatic(), "DotmatrixAnimation");
}

void DotmatrixAnimation::Describe(TSTargetDesc& desc) {
    using A = DotmatrixAnimation;
    static TSDotmatrixAnimationPVP filename;
    static TSIntPVP lockedFrame;
    static TSFloatPVP moreLength;
    static TSBoolPVP top;
    static TSInt64PVP loop;
    static TSFloatPVP fps;
    static TSFloatPVP platformFps;
    static TSObjectPVPSampleBase sound;
    static TSObjectPVPMessageBase subtitle;
    static TSInt64PVP soundDelay;
    // The lambda runs once, when this static is first initialized, so the defaults are in place
    // before the first property is added. The loop provider serves three properties and the
    // platform rate provider another three, so each group shares one default.
    static const bool defaults = [] {
        loop.SetDefaultValue(kUnsetLoop);
        fps.SetDefaultValue(15.0f);
        platformFps.SetDefaultValue(kUnsetFps);
        return true;
    }();
    (void)defaults;
    desc.AddProperty("filename", TSBindSetter<&A::Setfilename>(), TSBindGetter<&A::m_Filename>(), &filename, 0);
    desc.AddProperty("LockedFrame", TSBindSetter<&A::SetLockedFrame>(), TSBindGetter<&A::m_LockedFrame>(),
                     &lockedFrame, 3);
    desc.AddProperty("more_length", TSBindSetter<&A::Setmore_length>(), TSBindGetter<&A::m_MoreLength>(), &moreLength,
                     0);
    desc.AddProperty("top", TSBindSetter<&A::Settop>(), TSBindGetter<&A::m_Top>(), &top, 0);
    desc.AddProperty("loop_start", TSBindSetter<&A::Setloop_start>(), TSBindGetter<&A::m_LoopStart>(), &loop, 0);
    desc.AddProperty("loop_stop", TSBindSetter<&A::Setloop_stop>(), TSBindGetter<&A::m_LoopStop>(), &loop, 0);
    desc.AddProperty("loop_count", TSBindSetter<&A::Setloop_count>(), TSBindGetter<&A::m_LoopCount>(), &loop, 0);
    desc.AddProperty("fps", TSBindSetter<&A::Setfps>(), TSBindGetter<&A::m_Fps>(), &fps, 0);
    desc.AddProperty("ctr_fps", TSBindSetter<&A::Setctr_fps>(), TSBindGetter<&A::m_CtrFps>(), &platformFps, 0);
    desc.AddProperty("android_fps", TSBindSetter<&A::Setandroid_fps>(), TSBindGetter<&A::m_AndroidFps>(),
                     &platformFps, 0);
    desc.AddProperty("apple_fps", TSBindSetter<&A::Setapple_fps>(), TSBindGetter<&A::m_AppleFps>(), &platformFps, 0);
    desc.AddProperty("sound", TSBindSetter<&A::Setsound>(), TSBindGetter<&A::m_Sound>(), &sound, 0);
    desc.AddProperty("subtitle", TSBindSetter<&A::Setsubtitle>(), TSBindGetter<&A::m_Subtitle>(), &subtitle, 0);
    desc.AddProperty("sound_delay_idx", TSBindSetter<&A::Setsound_delay_idx>(), TSBindGetter<&A::m_SoundDelayIdx>(),
                     &soundDelay, 0);
}

// Without a table the result is 7, which matches none of the platforms tested in
// AddToLoadRepository, so the general fps stays in force.
int DotmatrixAnimation::Platform(TSEngine* engine) {
    const TSTable* table = TSTable::Of(engine);
    return table ? table->GetPlatform() : 7;
}

void DotmatrixAnimation::AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) {
    (void)a;
    (void)b;
    // Once a movie is open, a repeated call changes nothing; otherwise m_BaseFps would be
    // overwritten with the platform's rate.
    if (m_Movie) return;
    // Saved before the platform rate may replace m_Fps, because CueFrame needs both. With fps 15
    // and android_fps 30 on platform 5, m_BaseFps is 15 and m_Fps becomes 30.
    m_BaseFps = m_Fps;
    const int platform = Platform(m_Engine);
    const f32 chosen = platform == 5 ? m_AndroidFps : platform == 6 ? m_AppleFps : platform == 8 ? m_CtrFps : 0.0f;
    if (chosen > 0.0f) m_Fps = chosen;
    m_DotMatrix = m_Engine ? static_cast<DotMatrix*>(m_Engine->GetSingleton("DotMatrix", false)) : nullptr;
    DotMatrixDevice* device = m_DotMatrix ? m_DotMatrix->GetDevice() : nullptr;
    // The device refuses names that are absolute or climb out of its folder.
    if (device) m_Movie = device->createMovie(Qe::ConstString(m_Filename.view()), m_Fps);
}

bool DotmatrixAnimation::HasLoopValues() const {
    return m_LoopStart != kUnsetLoop || m_LoopStop != kUnsetLoop || m_LoopCount != kUnsetLoop;
}

// Without loop values the length is frames divided by rate, plus a positive more_length: 30 frames
// at 15 fps with more_length 1.5 give 3.5 seconds. Loop values replace that result altogether, so
// more_length no longer counts.
void DotmatrixAnimation::PostInitialize() {
    const s32 frames = m_Movie ? m_Movie->frameCount() : 0;
    m_FrameCount = frames;
    // A frame rate of 0 (or not a number) plays nothing: no length.
    const bool rated = m_Fps > 0.0f && std::isfinite(m_Fps);
    m_PlayLength = rated ? f32(frames) / m_Fps : 0.0f;
    if (m_MoreLength > 0.0f) m_PlayLength += m_MoreLength;
    if (!HasLoopValues()) return;
    // A negative count gets a length so large that it serves as endless.
    if (m_LoopCount < 0) {
        m_PlayLength = 100000000.0f;
        return;
    }
    // The casts keep the low 32 bits and read them as signed; a negative result then stands for
    // the frame count.
    s64 start = s32(u32(u64(m_LoopStart)));
    s64 stop = s32(u32(u64(m_LoopStop)));
    if (start < 0) start = frames;
    if (stop < 0) stop = frames;
    const s64 count = s32(u32(u64(m_LoopCount)));
    // With 40 frames, start 10, stop 19 and count 3 this is 10 * 3 + 30 = 60 frames, or 4 seconds
    // at 15 fps. The operands come from 32-bit values, so the product fits in s64.
    const s64 played = (stop - start + 1) * count + (frames - start);
    m_PlayLength = rated ? f32(played) / m_Fps : 0.0f;
}

void DotmatrixAnimation::ReInit() {
    m_LockedFrame = -1;
    if (!m_Movie) return;
    const int frames = m_Movie->frameCount();
    // The extra time is spent looping on the last frame alone: more_length 2 at 15 fps asks for 30
    // loops there.
    if (m_MoreLength != 0.0f) {
        const f32 loops = m_MoreLength * m_Fps;
        // Converting a float outside int's range is undefined, so such a value, an infinity or a
        // NaN becomes -1 instead.
        m_Movie->m_LoopsRemaining = std::isfinite(loops) && std::fabs(loops) < 2e9f ? int(loops) : -1;
        m_Movie->m_LoopStart = frames - 1;
        m_Movie->m_LoopEnd = frames - 1;
    }
    // Loop values go into the same three movie fields, so they override what more_length has just
    // written.
    if (!HasLoopValues()) return;
    m_Movie->m_LoopsRemaining = m_LoopCount == kUnsetLoop ? 0 : s32(u32(u64(m_LoopCount)));
    s64 start = m_LoopStart == kUnsetLoop ? 0 : s32(u32(u64(m_LoopStart)));
    if (start < 0) start = frames - start;
    if (start >= frames) start = frames - 1;
    s64 stop = 0;
    if (m_LoopStart != kUnsetLoop || m_LoopStop != kUnsetLoop) stop = m_LoopStop == kUnsetLoop ? 0 : s32(u32(u64(m_LoopStop)));
    if (stop < 0) stop = frames - stop;
    if (stop >= frames) stop = frames - 1;
    m_Movie->m_LoopStart = int(start);
    m_Movie->m_LoopEnd = int(stop);
}

// The position is cut down to a whole frame and held inside the movie: of 10 frames, 3.7 gives 3
// and 12 gives 9.
int DotmatrixAnimation::FrameIndex() const {
    if (!m_Movie) return 0;
    const f32 position = m_Movie->m_Position;
    // Written as a negation so that a NaN position also gives 0.
    if (!(position >= 1.0f)) return 0;
    const int last = m_Movie->frameCount() - 1;
    // A movie without frames makes last -1, and the test turns that into 0.
    if (position >= f32(last)) return last > 0 ? last : 0;
    return int(std::floor(position));
}

// Scales the sound delay index by the ratio of the configured rate to the one in use, rounding by
// the added half: 20 with both rates at 15 gives 20.5, hence 20. A zero m_Fps makes the quotient
// infinite or NaN, and the result is -1.
int DotmatrixAnimation::CueFrame() const {
    const f32 cue = f32(m_SoundDelayIdx) * m_BaseFps / m_Fps + 0.5f;
    return std::isfinite(cue) && std::fabs(cue) < 2e9f ? int(cue) : -1;
}

// Keeps each channel at most once, which lets RemoveDMI stop at its first match.
void DotmatrixAnimation::AddDMI(DMInterfaceBase* channel) {
    for (DMInterfaceBase* listed : m_Interfaces)
        if (listed == channel) return;
    m_Interfaces.add(channel);
}

void DotmatrixAnimation::RemoveDMI(DMInterfaceBase* channel) {
    for (int i = 0; i < m_Interfaces.count; ++i)
        if (m_Interfaces[i] == channel) {
            m_Interfaces.removeAt(i);
            return;
        }
}

// ---- manual controller ------------------------------------------------------------------------

unsigned DotmatrixAnimationManualController::SignalrollsIndex = 0;
unsigned DotmatrixAnimationManualController::SignalnumFramesIndex = 0;
unsigned DotmatrixAnimationManualController::SignalcurFrameIdxIndex = 0;

TSTargetDesc* DotmatrixAnimationManualController::GetDescStatic() {
    return TSDescribeClassOnce<DotmatrixAnimationManualController>(TSTarget::GetDescStatic(),
                                                                   "DotmatrixAnimationManualController");
}

void DotmatrixAnimationManualController::Describe(TSTargetDesc& desc) {
    using M = DotmatrixAnimationManualController;
    static TSObjectPVPDotmatrixAnimation anim;
    desc.AddProperty("anim", TSBindSetter<&M::Setanim>(), TSBindGetter<&M::m_Anim>(), &anim, 2);
    desc.AddSlot("play", TSBindSlot<&M::SlotHandlerplay>(), "void");
    desc.AddSlot("stop", TSBindSlot<&M::SlotHandlerstop>(), "void");
    desc.AddSlot("isRolls", TSBindSlot<&M::SlotHandlerisRolls>(), "void");
    desc.AddSlot("getNumFrames", TSBindSlot<&M::SlotHandlergetNumFrames>(), "void");
    desc.AddSlot("getCurrFrameIdx", TSBindSlot<&M::SlotHandlergetCurrFrameIdx>(), "void");
    desc.AddSlot("playAt", TSBindSlot<&M::OnplayAt>(), "Qe::s64");
    desc.AddSlot("Reset", TSBindSlot<&M::SlotHandlerReset>(), "void");
    desc.AddSlot("lockCurrentFrame_onCurrentDMI", TSBindSlot<&M::SlotHandlerlockCurrentFrame_onCurrentDMI>(), "void");
    desc.AddSlot("lockFrame_onCurrentDMI", TSBindSlot<&M::OnlockFrame_onCurrentDMI>(), "Qe::s64");
    desc.AddSlot("unLockCurrentFrame_onCurrentDMI", TSBindSlot<&M::SlotHandlerunLockCurrentFrame_onCurrentDMI>(),
                 "void");
    // The indexes are static, shared by all controllers, and the slots emit through them, so the
    // class must be described before a slot runs.
    SignalrollsIndex = unsigned(desc.AddSignal("rolls", "bool"));
    SignalnumFramesIndex = unsigned(desc.AddSignal("numFrames", "Qe::s64"));
    SignalcurFrameIdxIndex = unsigned(desc.AddSignal("curFrameIdx", "Qe::s64"));
}

void DotmatrixAnimationManualController::SlotHandlerstop(const s64&) {
    DotMatrixMovie* movie = m_Anim ? m_Anim->m_Movie : nullptr;
    if (movie && movie->isPlaying()) movie->stop();
}

// With no animation nothing is emitted; an animation without a movie answers false.
void DotmatrixAnimationManualController::SlotHandlerisRolls(const s64&) {
    if (m_Anim) EmitBool(SignalrollsIndex, m_Anim->m_Movie && m_Anim->m_Movie->isPlaying());
}

// An animation whose movie is not open reports 0 frames.
void DotmatrixAnimationManualController::SlotHandlergetNumFrames(const s64&) {
    if (m_Anim) EmitInt(SignalnumFramesIndex, m_Anim->m_Movie ? m_Anim->m_Movie->frameCount() : 0);
}

void DotmatrixAnimationManualController::OngetCurrFrameIdx() {
    if (m_Anim) EmitInt(SignalcurFrameIdxIndex, m_Anim->FrameIndex());
}

// ReInit comes first, so the loop settings are restored and a locked frame is released before the
// movie is reset and played. The argument is cut to its low 32 bits: 4294967297 becomes 1.
void DotmatrixAnimationManualController::OnplayAt(const s64& n) {
    if (!m_Anim) return;
    m_Anim->ReInit();
    if (DotMatrixMovie* movie = m_Anim->m_Movie) {
        movie->reset();
        movie->playForward(s32(u32(u64(n))));
    }
}

// Does the same preparation as playAt but does not call playForward.
void DotmatrixAnimationManualController::SlotHandlerReset(const s64&) {
    if (!m_Anim) return;
    m_Anim->ReInit();
    if (DotMatrixMovie* movie = m_Anim->m_Movie) movie->reset();
}

// Stores the whole frame index of this moment, so later movement of the movie does not alter the
// lock; without a movie it is 0.
void DotmatrixAnimationManualController::SlotHandlerlockCurrentFrame_onCurrentDMI(const s64&) {
    if (m_Anim) m_Anim->m_LockedFrame = m_Anim->FrameIndex();
}

// Sending -1 leaves m_LockedFrame as ReInit does.
void DotmatrixAnimationManualController::OnlockFrame_onCurrentDMI(const s64& n) {
    if (m_Anim) m_Anim->m_LockedFrame = s32(u32(u64(n)));
}

namespace {
// The && means the controller's type is added only if adding the animation's returned true.
const bool registeredDotmatrixAnimation = TSTypeInitializer::Get().Add(&DotmatrixAnimation::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DotmatrixAnimationManualController::GetDescStatic);
}
