#pragma once
// A space of the table model that follows a ball: its position moves with
// the ball, or it turns to look along the ball's path or at the ball. The 3D
// table's ball attachments do the motion; BallTracking chooses the ball, the
// kind and the smoothing, keeps them in saved properties so attachments
// survive a save and load, and puts the space back where it stood when the
// table resets.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Matrix.h"
#include "qe/Types.h"

// 4x4 float matrices: "{{a, b, c, d}, {...}, {...}, {...}}" in storage
// order, saved as 16 little-endian floats. Numbers after the sixteenth are
// ignored; a text or save with fewer leaves the rest 0. The invalid value
// (a quiet NaN first, the rest 0) prints and parses as "None".
class TSMatrixPVP : public TSPropertyValueProvider<Qe::Matrix_float> {
public:
    TS_PROVIDER_OVERLOADS(TSPropertyValueProvider<Qe::Matrix_float>);
    TSMatrixPVP();

    TSStr ToStringInternal(TSEngine* engine, const Qe::Matrix_float& value) override;
    Qe::Matrix_float ParseValueInternal(TSEngine* engine, const Qe::PureString& text) override;
    void SaveValue(DataBufferIOHandler& handler, const Qe::Matrix_float& value, unsigned version) override;
    void LoadValue(TSEngine* engine, DataBufferIOHandler& handler, Qe::Matrix_float& value, unsigned version) override;
    int Compare(const Qe::Matrix_float& a, const Qe::Matrix_float& b) override;
};

// Logic type "BallTracking".
class BallTracking : public TSTarget {
public:
    // `OrientationAttachMode` values.
    enum : s32 { kLookAt = 1, kHorizontalLookAt = 2, kVelocity = 3 };

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Keeps the smoothing values and the space's transform.
    void Initialize() override;
    // Detached, the kept smoothing, the space where it stood.
    void Reset() override;
    // No attachment of the running game survives into the loaded one.
    void PreLoad() override;
    // The attachments the loaded properties record are made again.
    bool PostLoad() override;
    // A Matrix that is not finite is refused: the one held stays.
    void Load(DataBufferIOHandler& handler, unsigned version) override;

    void OnsetSmoothPosition(const f32& value);
    void OnsetSmoothOrientation(const f32& value);
    void OnattachPositionToBall(const s64& ball);
    void OnattachOrientationToBall_velocity(const s64& ball) { AttachOrientation(ball, kVelocity); }
    void OnattachOrientationToBall_lookAt(const s64& ball) { AttachOrientation(ball, kLookAt); }
    void OnattachOrientationToBall_horizontalLookAt(const s64& ball) { AttachOrientation(ball, kHorizontalLookAt); }
    void Ondetach_position();
    void Ondetach_orientation();
    void Ondetach_all();

    void SetAttachedBallPosition(const s64& v) { m_AttachedBallPosition = v; }
    void SetPositionAttachMode(const s64& v) { m_PositionAttachMode = v; }
    void SetAttachedBallOrientation(const s64& v) { m_AttachedBallOrientation = v; }
    void SetOrientationAttachMode(const s64& v) { m_OrientationAttachMode = v; }
    void Setoriginal_smooth_orientation(const f32& v) { m_OriginalSmoothOrientation = v; }
    void Setoriginal_smooth_position(const f32& v) { m_OriginalSmoothPosition = v; }
    void SetMatrix(const Qe::Matrix_float& v) { m_Matrix = v; }
    void Setdummy(const TSStr& v) { m_Dummy = v; }
    void Setsmooth_orientation(const f32& v) { m_SmoothOrientation = v; }
    void Setsmooth_position(const f32& v) { m_SmoothPosition = v; }
    void Setavoid_reattach(const bool& v) { m_AvoidReattach = v; }

    s64 m_AttachedBallPosition = 0;
    s64 m_PositionAttachMode = 0;
    s64 m_AttachedBallOrientation = 0;
    s64 m_OrientationAttachMode = 0;
    f32 m_OriginalSmoothOrientation = 0.0f;
    f32 m_OriginalSmoothPosition = 0.0f;
    Qe::Matrix_float m_Matrix;
    TSStr m_Dummy;
    f32 m_SmoothOrientation = 0.0f;
    f32 m_SmoothPosition = 0.0f;
    bool m_AvoidReattach = true;

private:
    // The orientation follows the ball in that mode (1 look-at, 2
    // horizontal look-at, 3 velocity).
    void AttachOrientation(s64 ball, s32 mode);
    void SlotHandlersetSmoothPosition(const f32& v) { OnsetSmoothPosition(v); }
    void SlotHandlersetSmoothOrientation(const f32& v) { OnsetSmoothOrientation(v); }
    void SlotHandlerdetach_position(const s64&) { Ondetach_position(); }
    void SlotHandlerdetach_orientation(const s64&) { Ondetach_orientation(); }
    void SlotHandlerdetach_all(const s64&) { Ondetach_all(); }
};
