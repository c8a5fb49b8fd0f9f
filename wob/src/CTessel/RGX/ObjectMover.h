#pragma once
// Object movers and showers: a mover puts a transformable of the table model
// at one of up to 32 prepared places (each another transformable) and shows
// or hides it there; a shower shows or hides one space. Each has a resource
// interface for game modes, which puts its element back where it was when
// the mode paused. Every change is immediate; nothing runs per frame.
#include "CTessel/Common/TSResource.h"

namespace Qe::Fp {
class Space;
class Transformable;
} // namespace Qe::Fp

// Logic type "ObjectMoverBase": the position index and the settings.
class ObjectMoverBase : public TSTarget {
public:
    static constexpr s64 kUnset = INT64_MIN;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    virtual void Move(int index) { (void)index; }

    void SetPos(const s32& v) { m_Pos = v; }
    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void Setdefault(const s64& v) { m_Default = v; }
    void SetskipHotseat(const bool& v) { m_SkipHotseat = v; }
    void SetmoveLocaly(const bool& v) { m_MoveLocaly = v; }

    s32 m_Pos = 0;
    TSStr m_Geometry;
    s64 m_Default = kUnset;
    bool m_SkipHotseat = false;
    bool m_MoveLocaly = true;
};

class TSObjectPVPObjectMoverBase : public TSObjectPVP<ObjectMoverBase*> {
public:
    TSObjectPVPObjectMoverBase() : TSObjectPVP<ObjectMoverBase*>("ObjectMoverBase") {}
};

// Logic type "ObjectMover" (reset order 129): its instance count, at most
// 32, is the number of its positions.
class ObjectMover : public ObjectMoverBase, public TSResource {
public:
    static constexpr int kMaxPositions = 32;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ObjectMover() { m_ResetOrder = 129; }

    // Looks the moved transformable and the positions up (a name the model
    // lacks is reported and leaves that place empty).
    void InitializeGeometry() override;
    bool PostLoad() override;
    bool IsPropertySerializable(const TSPropertyDesc& desc) override {
        return IsSavedOutsideSkippedHotseat(desc, m_SkipHotseat);
    }
    // To the default position (position 0 when unset).
    void Reset() override;
    void AutoDump() override { TSResource::AutoDump(); }
    TSTarget* GetTSTarget() override { return this; }
    // To position `index` when it has a place, and the visibility of that
    // index. An index outside the declared positions is ignored.
    void Move(int index) override;

    void Setposition(u16 index, const TSStr& v) { m_Position[index] = v; }
    void Setvisible(u16 index, const bool& v) { m_Visible[index] = v; }
    TSStr& Getposition(u16 index) { return m_Position[index]; }
    bool& Getvisible(u16 index) { return m_Visible[index]; }

    TSStr m_Position[kMaxPositions];
    bool m_Visible[kMaxPositions] = {};
    Qe::Fp::Transformable* m_Places[kMaxPositions] = {};
    s32 m_PositionCount = 0;
    Qe::Fp::Transformable* m_Moved = nullptr;
};

// Logic type "ObjectMoverInterface".
class ObjectMoverInterface : public TSResourceInterface {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    bool IsPropertySerializable(const TSPropertyDesc& desc) override {
        return IsSavedOutsideSkippedHotseat(desc, m_Resource && m_Resource->m_SkipHotseat);
    }
    void Reset() override;
    void Pause(bool release) override;
    void Continue() override;

    void SetResource(ObjectMoverBase* const& v) { m_Resource = v; }
    void Onmove(const s64& index);

    ObjectMoverBase* m_Resource = nullptr;
    s32 m_PausedPos = -1;
};

// Logic type "ObjectShower".
class ObjectShower : public TSResourceTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void InitializeGeometry() override;
    // Visible(State == 1): an unset State hides the space.
    bool PostLoad() override;
    bool IsPropertySerializable(const TSPropertyDesc& desc) override {
        return IsSavedOutsideSkippedHotseat(desc, m_SkipHotseat);
    }
    void Reset() override { Visible(m_DefaultVisible); }

    void Visible(bool shown);

    void SetState(const s64& v) { m_State = v; }
    void SetVisible(const bool& v) { m_Visible = v; }
    void Setgeometry(const TSStr& v) { m_Geometry = v; }
    void SetdefaultVisible(const bool& v) { m_DefaultVisible = v; }
    void SetskipHotseat(const bool& v) { m_SkipHotseat = v; }

    s64 m_State = ObjectMoverBase::kUnset;
    bool m_Visible = true;
    TSStr m_Geometry;
    bool m_DefaultVisible = true;
    bool m_SkipHotseat = false;
    Qe::Fp::Space* m_Space = nullptr;
};

class TSObjectPVPObjectShower : public TSObjectPVP<ObjectShower*> {
public:
    TSObjectPVPObjectShower() : TSObjectPVP<ObjectShower*>("ObjectShower") {}
};

// Logic type "ObjectShowerInterdace".
class ObjectShowerInterface : public TSResourceInterface {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    bool IsPropertySerializable(const TSPropertyDesc& desc) override {
        return IsSavedOutsideSkippedHotseat(desc, m_Resource && m_Resource->m_SkipHotseat);
    }
    void Reset() override;
    void Pause(bool release) override;
    void Continue() override;

    void SetResource(ObjectShower* const& v) { m_Resource = v; }

    ObjectShower* m_Resource = nullptr;
    s32 m_PausedVisible = -1;

private:
    bool runs() { return m_Resource && OwnerRuns(); }
    void Onshow(const s64&);
    void Onhide(const s64&);
    void Onvisible(const bool& shown);
};
