#pragma once
// The timers that decide how long a live dot-matrix message stays: a timer
// that never runs out, one of a fixed length from a start time, and one
// that runs while an animation's movie plays. The short-lived timers come
// from pools of their own.
#include "CTessel/Common/Memory/ObjectPool.h"
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"

#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"

class TimerBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    // The timer has run out.
    virtual bool After() { return false; }
    // The timer is still running.
    virtual bool Before() { return false; }
    // Seconds.
    virtual f32 Length() { return 0.0f; }

protected:
    f32 LogicTime() const;
};

// Pooled timers: created from their class's pool, returned to it when the
// last reference goes.
template <class T>
class PooledTimer : public TimerBase {
public:
    static void* operator new(std::size_t n) { return PooledObject<T>::Allocate(n); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* p) noexcept { PooledObject<T>::Release(p); }

    static TSTarget* CreatePooled(TSEngine* engine, TSTargetDesc* desc, int count, const TSStr& name,
                                  bool initialize) {
        return InitTarget(engine, new T(), desc, count, name, initialize);
    }
    static void CleanupGlobalMemory() { PooledObject<T>::GetObjectPool().Shutdown(); }
};

class EndlessTimer : public PooledTimer<EndlessTimer> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    bool After() override { return false; }
    bool Before() override { return true; }
    f32 Length() override { return 100000000.0f; }
};

class SimpleTimer : public PooledTimer<SimpleTimer> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    bool After() override { return LogicTime() > m_Start + m_Length; }
    bool Before() override { return LogicTime() <= m_Start + m_Length; }
    f32 Length() override { return m_Length; }

    // The saved start is relative to the logic time of the save; after the
    // save it is absolute again, after a load absolute in the new time.
    void PreSave() override { m_Start -= LogicTime(); }
    void PostSave() override { m_Start += LogicTime(); }
    bool PostLoad() override {
        m_Start += LogicTime();
        return false;
    }

    void SetLength(const f32& v) { m_Length = v; }
    void SetStart(const f32& v) { m_Start = v; }

    f32 m_Length = 0.0f;
    f32 m_Start = 0.0f;
};

class VideoTimer : public PooledTimer<VideoTimer> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    bool After() override { return !Playing(); }
    bool Before() override { return Playing(); }
    f32 Length() override { return m_Anim ? m_Anim->m_PlayLength : 0.0f; }

    void SetAnim(DotmatrixAnimation* const& v) { m_Anim = v; }

    DotmatrixAnimation* m_Anim = nullptr;

private:
    bool Playing() const;
};

#include "CTessel/RGX/DotMatrix/TSDynObjectPVP.h"

struct TSDynObjectPVPTimerBase : TSDynObjectPVP<TimerBase> {
    TSDynObjectPVPTimerBase() : TSDynObjectPVP<TimerBase>("TimerBase") {}
};
