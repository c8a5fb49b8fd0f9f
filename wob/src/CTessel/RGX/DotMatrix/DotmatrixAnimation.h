#pragma once
// A dot-matrix animation of the table (logic type "DotmatrixAnimation"): a
// movie of the device with its frame rate (and per-platform overrides), an
// optional loop window and count, time to hold its last frame, whether it
// is drawn over messages, a sound cue and a subtitle. The device owns and
// advances the movie; the animation writes the loop values into it at each
// start and knows how long it plays.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"

class DMInterfaceBase;
class DotMatrix;
class DotMatrixMovie;
class MessageBase;
class SampleBase;

class DotmatrixAnimation : public TSTarget {
public:
    // The providers' invalid values: not given.
    static constexpr s64 kUnsetLoop = -0x7FFFFFFFFFFFFFFFLL - 1;
    static constexpr f32 kUnsetFps = -3.4028235e38f;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Chooses the frame rate for the platform and has the device make the movie.
    void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) override;
    // The frame count and play length, once the movie is loaded.
    void PostInitialize() override;

    // Releases a held frame and writes the loop values into the movie.
    void ReInit();
    // The frame shown: floor(position), 0 below 1, at most the last frame.
    int FrameIndex() const;
    // The sound's cue frame: sound_delay_idx x baseFps / fps + 0.5, truncated.
    int CueFrame() const;

    void AddDMI(DMInterfaceBase* channel);
    void RemoveDMI(DMInterfaceBase* channel);

    // The platform number the frame rate is chosen by: the table's, 7 in an
    // engine that is no table.
    static int Platform(TSEngine* engine);

    void Setfilename(const TSStr& v) { m_Filename = v; }
    void SetLockedFrame(const s32& v) { m_LockedFrame = v; }
    void Setmore_length(const f32& v) { m_MoreLength = v; }
    void Settop(const bool& v) { m_Top = v; }
    void Setloop_start(const s64& v) { m_LoopStart = v; }
    void Setloop_stop(const s64& v) { m_LoopStop = v; }
    void Setloop_count(const s64& v) { m_LoopCount = v; }
    void Setfps(const f32& v) { m_Fps = v; }
    void Setctr_fps(const f32& v) { m_CtrFps = v; }
    void Setandroid_fps(const f32& v) { m_AndroidFps = v; }
    void Setapple_fps(const f32& v) { m_AppleFps = v; }
    void Setsound(SampleBase* const& v) { m_Sound = v; }
    void Setsubtitle(MessageBase* const& v) { m_Subtitle = v; }
    void Setsound_delay_idx(const s64& v) { m_SoundDelayIdx = v; }

    TSStr m_Filename;
    s32 m_LockedFrame = 0;
    f32 m_MoreLength = 0.0f;
    bool m_Top = false;
    s64 m_LoopStart = kUnsetLoop;
    s64 m_LoopStop = kUnsetLoop;
    s64 m_LoopCount = kUnsetLoop;
    f32 m_Fps = 15.0f;
    f32 m_CtrFps = kUnsetFps;
    f32 m_AndroidFps = kUnsetFps;
    f32 m_AppleFps = kUnsetFps;
    SampleBase* m_Sound = nullptr;
    MessageBase* m_Subtitle = nullptr;
    s64 m_SoundDelayIdx = 0;

    DotMatrix* m_DotMatrix = nullptr;
    DotMatrixMovie* m_Movie = nullptr;
    Qe::DynamicArray<DMInterfaceBase*> m_Interfaces;
    f32 m_BaseFps = 15.0f;
    s32 m_FrameCount = 0;
    f32 m_PlayLength = 0.0f;

private:
    bool HasLoopValues() const;
};

struct TSObjectPVPDotmatrixAnimation : TSObjectPVP<DotmatrixAnimation*> {
    TSObjectPVPDotmatrixAnimation() : TSObjectPVP<DotmatrixAnimation*>("DotmatrixAnimation") {}
};

// Lets the rules step, hold and query an animation (logic type
// "DotmatrixAnimationManualController"). Without an animation its slots do
// nothing and emit nothing.
class DotmatrixAnimationManualController : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void Initialize() override {}

    // Emits curFrameIdx: 0 before the first frame, the last after the end.
    void OngetCurrFrameIdx();
    // Restarts the movie at frame n with fresh loop values.
    void OnplayAt(const s64& n);
    // Holds every channel's picture of the animation at frame n.
    void OnlockFrame_onCurrentDMI(const s64& n);

    void Setanim(DotmatrixAnimation* const& v) { m_Anim = v; }

    static unsigned SignalrollsIndex;
    static unsigned SignalnumFramesIndex;
    static unsigned SignalcurFrameIdxIndex;

    DotmatrixAnimation* m_Anim = nullptr;

private:
    void SlotHandlerplay(const s64&) {}
    void SlotHandlerstop(const s64&);
    void SlotHandlerisRolls(const s64&);
    void SlotHandlergetNumFrames(const s64&);
    void SlotHandlergetCurrFrameIdx(const s64&) { OngetCurrFrameIdx(); }
    void SlotHandlerReset(const s64&);
    void SlotHandlerlockCurrentFrame_onCurrentDMI(const s64&);
    void SlotHandlerunLockCurrentFrame_onCurrentDMI(const s64&) {
        if (m_Anim) m_Anim->m_LockedFrame = -1;
    }
};
