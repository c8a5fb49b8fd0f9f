/*
 * Describes the timer classes to the logic type system and answers the queries that rest on
 * outside state: the engine's logic time and whether a movie plays. The three concrete timers have
 * TimerBase's description as parent and are created from their own pools through m_Create. Whether
 * a timer has run out is worked out at each query, so nothing has to tick it.
 */
#include "CTessel/RGX/DotMatrix/Timers.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSMemory.h"
#include "dotmatrix_device/DotMatrixMovie.h"

namespace {

template <class T>
TSTargetDesc* describePooled(TSTargetDesc& desc, bool& done, const char* name) {
    // The flag is passed on by reference, so its old value is read before the call; m_Create is
    // then set with the first description alone.
    const bool first = !done;
    TSTargetDesc* d = TSDescribeClass<T>(desc, done, *TimerBase::GetDescStatic(), name, &T::Describe);
    if (first) d->m_Create = &T::CreatePooled;
    return d;
}

} // namespace

f32 TimerBase::LogicTime() const { return m_Engine ? m_Engine->GetLogicTime() : 0.0f; }

TSTargetDesc* TimerBase::GetDescStatic() {
    return TSDescribeClassOnce<TimerBase>(TSTarget::GetDescStatic(), "TimerBase");
}

TSTargetDesc* EndlessTimer::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return describePooled<EndlessTimer>(desc, done, "EndlessTimer");
}

void SimpleTimer::Describe(TSTargetDesc& desc) {
    // With Length 5 and Start 10, a save at logic time 12 stores Start as -2; a load at time 100
    // makes it 98, so the 3 seconds left are kept.
    static TSFloatPVP length;
    static TSFloatPVP start;
    desc.AddProperty("Length", TSBindSetter<&SimpleTimer::SetLength>(), TSBindGetter<&SimpleTimer::m_Length>(), &length,
                     TSPropertyDesc::kFlagSaved);
    desc.AddProperty("Start", TSBindSetter<&SimpleTimer::SetStart>(), TSBindGetter<&SimpleTimer::m_Start>(), &start,
                     TSPropertyDesc::kFlagSaved);
}

TSTargetDesc* SimpleTimer::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return describePooled<SimpleTimer>(desc, done, "SimpleTimer");
}

void VideoTimer::Describe(TSTargetDesc& desc) {
    static TSObjectPVPDotmatrixAnimation anim;
    desc.AddProperty("Anim", TSBindSetter<&VideoTimer::SetAnim>(), TSBindGetter<&VideoTimer::m_Anim>(), &anim,
                     TSPropertyDesc::kFlagSaved);
}

TSTargetDesc* VideoTimer::GetDescStatic() {
    static bool done = false;
    static TSTargetDesc desc;
    return describePooled<VideoTimer>(desc, done, "VideoTimer");
}

// A missing animation or movie counts as not playing, so such a timer has already run out.
bool VideoTimer::Playing() const { return m_Anim && m_Anim->m_Movie && m_Anim->m_Movie->isPlaying(); }

// Each class registers itself, with its pool's clean-up.
namespace {
const bool registeredTimers = [] {
    TSTypeInitializer& types = TSTypeInitializer::Get();
    TSGlobalMemoryHolderManager& cleanups = TSGlobalMemoryHolderManager::Get();
    // The chain stops at the first registration that fails; each pool's clean-up goes in before
    // its type.
    return types.Add(&TimerBase::GetDescStatic) &&
           cleanups.Register(&VideoTimer::CleanupGlobalMemory) && types.Add(&VideoTimer::GetDescStatic) &&
           cleanups.Register(&SimpleTimer::CleanupGlobalMemory) && types.Add(&SimpleTimer::GetDescStatic) &&
           cleanups.Register(&EndlessTimer::CleanupGlobalMemory) && types.Add(&EndlessTimer::GetDescStatic);
}();
} // namespace
