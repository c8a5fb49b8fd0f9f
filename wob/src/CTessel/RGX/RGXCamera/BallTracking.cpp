/*
 * Lets a space of the table model follow a ball in position, in orientation or in both, and
 * supplies the matrix value type used to store the space's transform. Slots record the ball and
 * mode in the object's fields and pass the request to the physics table, if there is one.
 * Initialize captures the space's world transform and Reset puts it back. Restoring a saved game
 * needs PreLoad, Load and PostLoad in that order: detach, read the fields, then attach again from
 * what was read.
 */
#include "CTessel/RGX/RGXCamera/BallTracking.h"

#include "CTessel/Common/TSData.h"
#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/Space.h"
#include "table/PlayTable.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Only the first entry is made NaN, which is enough: the finite test fails on a single bad entry,
// and Compare looks at entry 0 first. The bits are copied so that no float conversion touches
// them.
Qe::Matrix_float ballTrackingInvalidMatrix() {
    Qe::Matrix_float m;
    const u32 quietNaN = 0x7FC00000u;
    std::memcpy(&m.m[0], &quietNaN, 4);
    return m;
}

// False as soon as one entry is NaN or infinite. Load and Reset rely on this to keep such a
// transform out of the model.
bool ballTrackingFinite(const Qe::Matrix_float& m) {
    for (float v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

// The 3D table's attach kind of an orientation mode (1 look-at, 2
// horizontal look-at, 3 velocity).
int ballTrackingKindOf(s32 mode) {
    switch (mode) {
    case BallTracking::kLookAt:
        return Table::Attach_LookAt;
    case BallTracking::kHorizontalLookAt:
        return Table::Attach_HorizontalLookAt;
    default:
        return Table::Attach_VelocityOrientation;
    }
}

// Null when the engine has no table or the table has no physics table, so callers test the result
// before using it.
PlayTable* ballTrackingTable(TSEngine* engine) {
    TSTable* table = TSTable::Of(engine);
    return table ? table->m_PhysicsTable : nullptr;
}

} // namespace

// ---- TSMatrixPVP -------------------------------------------------------------------------------

TSMatrixPVP::TSMatrixPVP() : TSPropertyValueProvider<Qe::Matrix_float>(Qe::Matrix_float::identity,
                                                                       ballTrackingInvalidMatrix()) {
    // The base has been given identity as the default and the NaN-marked matrix as the invalid
    // value, which LoadValue later compares against.
    m_Definition = TSStr("Matrix");
    m_Signature = TSStr("Matrix");
}

// Writes four brace groups inside an outer pair, as in "{{1, 0, 0, 0}, ...}". Entries go row by
// row, so row 2, column 1 is entry 9. ParseValueInternal skips the braces, commas and blanks and
// so reads the numbers back in the same order.
TSStr TSMatrixPVP::ToStringInternal(TSEngine* engine, const Qe::Matrix_float& value) {
    Qe::String text("{");
    for (int row = 0; row < 4; ++row) {
        text += Qe::PureString(row > 0 ? ", {" : "{");
        for (int column = 0; column < 4; ++column) {
            Qe::String number;
            number.format("%n", value.m[row * 4 + column]);
            if (column > 0) text += Qe::PureString(", ");
            text += number;
        }
        text += '}';
    }
    text += '}';
    return TSPropertyValueProviderBase::MakeText(engine, text);
}

Qe::Matrix_float TSMatrixPVP::ParseValueInternal(TSEngine* engine, const Qe::PureString& text) {
    (void)engine;
    // Each number, between braces, commas and blanks, goes to the next
    // entry; past the sixteenth there is no entry left and it is ignored. A
    // piece that is no number reads as 0.
    Qe::Matrix_float matrix;
    int next = 0;
    const char* p = text.data();
    // A null text counts as empty, so the loop does not run and the matrix is returned as
    // constructed.
    const int n = p ? text.length() : 0;
    for (int i = 0; i < n && next < 16;) {
        const char c = p[i];
        if (c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        int end = i;
        // Stops at the same characters that are skipped above, and the two lists must stay alike.
        // A character that only ended a piece would give an empty piece, which would use up an
        // entry with 0. For "{1, 2}", 1 goes to entry 0 and 2 to entry 1.
        while (end < n && p[end] != '{' && p[end] != '}' && p[end] != ',' && p[end] != ' ' && p[end] != '\t' &&
               p[end] != '\n' && p[end] != '\r')
            ++end;
        float value = 0.0f;
        // The value is set to 0 again on failure, so nothing the parser may have written is kept.
        if (!TSParseFloat(Qe::PureString(p + i, end - i), value)) value = 0.0f;
        matrix.m[next++] = value;
        i = end;
    }
    return matrix;
}

// Writes sixteen floats as their raw bits, lowest byte first, so the 64 bytes do not depend on the
// machine's byte order. 1.0f, with bits 0x3F800000, is written as 00 00 80 3F. A NaN passes
// through as bits, so the invalid matrix can be saved too.
void TSMatrixPVP::SaveValue(DataBufferIOHandler& handler, const Qe::Matrix_float& value, unsigned version) {
    (void)version;
    for (float v : value.m) {
        u32 bits = 0;
        std::memcpy(&bits, &v, 4);
        const u8 bytes[4] = {u8(bits), u8(bits >> 8), u8(bits >> 16), u8(bits >> 24)};
        handler.WriteRaw(bytes, 4);
    }
}

void TSMatrixPVP::LoadValue(TSEngine* engine, DataBufferIOHandler& handler, Qe::Matrix_float& value,
                            unsigned version) {
    (void)engine;
    (void)version;
    for (float& v : value.m) {
        u8 bytes[4] = {};
        // On short data the loop goes on instead of returning, so the remaining entries become 0
        // and the caller's matrix never keeps a mix of new and old numbers.
        if (handler.GetRemaining() < 4 || handler.ReadRaw(bytes, 4) != 4) {
            handler.Refuse();
            v = 0.0f;
            continue;
        }
        // Reverses the byte order of SaveValue. Each byte is widened to u32 first, as shifting a
        // promoted int by 24 could run into the sign bit.
        const u32 bits = u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
        std::memcpy(&v, &bits, 4);
    }
    // The invalid matrix ("None") is the one that may hold no numbers.
    if (!ballTrackingFinite(value) && Compare(value, m_Invalid) != 0) handler.Refuse();
}

// The first entry that differs decides, in storage order. The NaN test has to come before the
// comparisons, because both are false for NaN and it would otherwise count as equal to any number.
// Two NaN entries count as equal and the next entry is looked at.
int TSMatrixPVP::Compare(const Qe::Matrix_float& a, const Qe::Matrix_float& b) {
    for (int i = 0; i < 16; ++i) {
        // A NaN entry (the invalid value's) orders below every number, so
        // only the invalid value itself compares equal to it.
        const bool aNaN = std::isnan(a.m[i]), bNaN = std::isnan(b.m[i]);
        if (aNaN != bNaN) return aNaN ? -1 : 1;
        if (a.m[i] > b.m[i]) return 1;
        if (a.m[i] < b.m[i]) return -1;
    }
    return 0;
}

// ---- BallTracking ------------------------------------------------------------------------------

TSTargetDesc* BallTracking::GetDescStatic() {
    return TSDescribeClassOnce<BallTracking>(TSTarget::GetDescStatic(), "BallTracking");
}

void BallTracking::Describe(TSTargetDesc& desc) {
    using B = BallTracking;
    static TSInt64PVP position, positionMode, orientation, orientationMode;
    static TSFloatPVP originalOrientation, originalPosition, smoothOrientation, smoothPosition;
    static TSMatrixPVP matrix;
    static TSGeometryPVPTable dummy;
    static TSBoolPVP avoid;
    // Ball 0 is a valid ball, so a default of 0 would name one; the provider's invalid value is
    // used instead.
    for (TSInt64PVP* p : {&position, &positionMode, &orientation, &orientationMode})
        p->SetDefaultValue(p->GetInvalid());
    originalOrientation.SetDefaultValue(0.0f);
    originalPosition.SetDefaultValue(0.0f);
    smoothOrientation.SetDefaultValue(0.0f);
    smoothPosition.SetDefaultValue(0.0f);
    avoid.SetDefaultValue(true);
    desc.AddProperty("AttachedBallPosition", TSBindSetter<&B::SetAttachedBallPosition>(),
                     TSBindGetter<&B::m_AttachedBallPosition>(), &position, 3);
    desc.AddProperty("PositionAttachMode", TSBindSetter<&B::SetPositionAttachMode>(),
                     TSBindGetter<&B::m_PositionAttachMode>(), &positionMode, 3);
    desc.AddProperty("AttachedBallOrientation", TSBindSetter<&B::SetAttachedBallOrientation>(),
                     TSBindGetter<&B::m_AttachedBallOrientation>(), &orientation, 3);
    desc.AddProperty("OrientationAttachMode", TSBindSetter<&B::SetOrientationAttachMode>(),
                     TSBindGetter<&B::m_OrientationAttachMode>(), &orientationMode, 3);
    desc.AddProperty("original_smooth_orientation", TSBindSetter<&B::Setoriginal_smooth_orientation>(),
                     TSBindGetter<&B::m_OriginalSmoothOrientation>(), &originalOrientation, 3);
    desc.AddProperty("original_smooth_position", TSBindSetter<&B::Setoriginal_smooth_position>(),
                     TSBindGetter<&B::m_OriginalSmoothPosition>(), &originalPosition, 3);
    desc.AddProperty("Matrix", TSBindSetter<&B::SetMatrix>(), TSBindGetter<&B::m_Matrix>(), &matrix, 3, 4);
    desc.AddProperty("dummy", TSBindSetter<&B::Setdummy>(), TSBindGetter<&B::m_Dummy>(), &dummy, 2);
    desc.AddProperty("smooth_orientation", TSBindSetter<&B::Setsmooth_orientation>(),
                     TSBindGetter<&B::m_SmoothOrientation>(), &smoothOrientation, 2);
    desc.AddProperty("smooth_position", TSBindSetter<&B::Setsmooth_position>(), TSBindGetter<&B::m_SmoothPosition>(),
                     &smoothPosition, 2);
    desc.AddProperty("avoid_reattach", TSBindSetter<&B::Setavoid_reattach>(), TSBindGetter<&B::m_AvoidReattach>(),
                     &avoid, 2);
    desc.AddSlot("setSmoothPosition", TSBindSlot<&B::SlotHandlersetSmoothPosition>(), "float");
    desc.AddSlot("setSmoothOrientation", TSBindSlot<&B::SlotHandlersetSmoothOrientation>(), "float");
    desc.AddSlot("attachPositionToBall", TSBindSlot<&B::OnattachPositionToBall>(), "Qe::s64");
    desc.AddSlot("attachOrientationToBall_velocity", TSBindSlot<&B::OnattachOrientationToBall_velocity>(),
                 "Qe::s64");
    desc.AddSlot("attachOrientationToBall_lookAt", TSBindSlot<&B::OnattachOrientationToBall_lookAt>(), "Qe::s64");
    desc.AddSlot("attachOrientationToBall_horizontalLookAt",
                 TSBindSlot<&B::OnattachOrientationToBall_horizontalLookAt>(), "Qe::s64");
    desc.AddSlot("detach_position", TSBindSlot<&B::SlotHandlerdetach_position>(), "void");
    desc.AddSlot("detach_orientation", TSBindSlot<&B::SlotHandlerdetach_orientation>(), "void");
    desc.AddSlot("detach_all", TSBindSlot<&B::SlotHandlerdetach_all>(), "void");
}

// The smoothing values are captured before the table is looked up, so Reset can restore them even
// without a table. If the space is not found, it is reported and m_Matrix keeps its value.
void BallTracking::Initialize() {
    m_OriginalSmoothPosition = m_SmoothPosition;
    m_OriginalSmoothOrientation = m_SmoothOrientation;
    PlayTable* table = ballTrackingTable(GetEngine());
    if (!table) return;
    if (Qe::Fp::Transformable* space = table->findTransformable(m_Dummy.view()))
        m_Matrix = space->getWorldMatrix();
    else
        table->reportMissing("ball tracking", m_Dummy.view());
}

// Detaching comes first, so that no ball is still attached to the space when its held transform is
// written back. The smoothing values are then restored straight into the fields, as there is no
// attachment left to renew.
void BallTracking::Reset() {
    Ondetach_all();
    m_SmoothPosition = m_OriginalSmoothPosition;
    m_SmoothOrientation = m_OriginalSmoothOrientation;
    PlayTable* table = ballTrackingTable(GetEngine());
    Qe::Fp::Transformable* space = table ? table->findTransformable(m_Dummy.view()) : nullptr;
    // A transform that is not finite is not written, and the space stays where it is.
    if (space && ballTrackingFinite(m_Matrix)) space->setWorldMatrix(m_Matrix);
}

void BallTracking::Load(DataBufferIOHandler& handler, unsigned version) {
    // The base Load may overwrite m_Matrix, so the current one is kept as a fallback. LoadValue
    // accepts the invalid matrix, so this is where it is turned away.
    const Qe::Matrix_float held = m_Matrix;
    TSTarget::Load(handler, version);
    if (ballTrackingFinite(m_Matrix)) return;
    log_ts.write(Qe::WARNING, "ball tracking \"%n\": the saved transform is not finite; the one held stays",
                 GetName().view());
    m_Matrix = held;
}

// Detaches by space name from all balls, because loading may replace the ball fields, which would
// then no longer tell which ball the space was attached to. The fields themselves are left alone.
void BallTracking::PreLoad() {
    if (PlayTable* table = ballTrackingTable(GetEngine())) table->detachFromAllBall(m_Dummy.view());
}

bool BallTracking::PostLoad() {
    const s64 position = m_AttachedBallPosition;
    const s64 orientation = m_AttachedBallOrientation;
    // The loaded balls are now in locals, and the fields are made negative so that the attach
    // calls start from an unattached state. Had ball 2 stayed in the field, attaching to ball 2
    // would return early under avoid_reattach and the table would never be told.
    m_AttachedBallPosition = LLONG_MIN;
    m_AttachedBallOrientation = LLONG_MIN;
    if (m_PositionAttachMode == 1) OnattachPositionToBall(position);
    const s64 mode = m_OrientationAttachMode;
    // Only the three known modes attach again; with any other value the orientation stays
    // unattached.
    if (mode == kVelocity || mode == kHorizontalLookAt || mode == kLookAt) AttachOrientation(orientation, s32(mode));
    return false;
}

void BallTracking::OnattachPositionToBall(const s64& payload) {
    const s32 ball = s32(payload);
    // With avoid_reattach on, asking for the ball already held does nothing. With it off, the
    // space is detached and attached afresh.
    if (m_AttachedBallPosition == ball && m_AvoidReattach) return;
    PlayTable* table = ballTrackingTable(GetEngine());
    // Moving from ball 1 to ball 3 detaches from 1 before attaching to 3. The fields follow the
    // request even without a table.
    if (m_AttachedBallPosition >= 0) {
        if (table) table->detachFromBall(int(m_AttachedBallPosition), m_Dummy.view());
        m_AttachedBallPosition = m_PositionAttachMode = -1;
    }
    m_AttachedBallPosition = ball;
    m_PositionAttachMode = 1;
    // The smoothing is handed over at the moment of attaching, so changing m_SmoothPosition alone
    // does not reach an existing attachment.
    if (table) table->attachToBall(ball, m_Dummy.view(), Table::Attach_Position, m_SmoothPosition);
}

// Works like OnattachPositionToBall, with the mode choosing the table's attach kind. The early
// return compares the ball alone, so under avoid_reattach a different mode on the same ball takes
// effect only after a detach.
void BallTracking::AttachOrientation(s64 payload, s32 mode) {
    const s32 ball = s32(payload);
    if (m_AttachedBallOrientation == ball && m_AvoidReattach) return;
    PlayTable* table = ballTrackingTable(GetEngine());
    if (m_AttachedBallOrientation >= 0) {
        if (table) table->detachFromBall(int(m_AttachedBallOrientation), m_Dummy.view());
        m_AttachedBallOrientation = m_OrientationAttachMode = -1;
    }
    m_AttachedBallOrientation = ball;
    m_OrientationAttachMode = mode;
    if (table) table->attachToBall(ball, m_Dummy.view(), ballTrackingKindOf(mode), m_SmoothOrientation);
}

// An attached space is detached and attached again to pass the new smoothing to the table; an
// unattached one just keeps the value for its next attachment. The ball is copied first because
// detaching sets the field to -1, which in turn lets the attach get past the avoid_reattach test.
void BallTracking::OnsetSmoothPosition(const f32& value) {
    m_SmoothPosition = value;
    if (m_AttachedBallPosition < 0) return;
    const s64 ball = m_AttachedBallPosition;
    Ondetach_position();
    OnattachPositionToBall(ball);
}

void BallTracking::OnsetSmoothOrientation(const f32& value) {
    m_SmoothOrientation = value;
    if (m_AttachedBallOrientation < 0) return;
    const s64 ball = m_AttachedBallOrientation;
    // The mode is saved along with the ball, since detaching clears both.
    const s64 mode = m_OrientationAttachMode;
    Ondetach_orientation();
    // A mode the slots never write (set by a description directly) leaves
    // the orientation detached.
    if (mode == kVelocity || mode == kHorizontalLookAt || mode == kLookAt) AttachOrientation(ball, s32(mode));
}

// Does nothing when no ball is held, so repeated calls do no harm. The ball and mode are cleared
// together, even without a table, so they stay in step.
void BallTracking::Ondetach_position() {
    if (m_AttachedBallPosition < 0) return;
    if (PlayTable* table = ballTrackingTable(GetEngine()))
        table->detachFromBall(int(m_AttachedBallPosition), m_Dummy.view());
    m_AttachedBallPosition = m_PositionAttachMode = -1;
}

void BallTracking::Ondetach_orientation() {
    if (m_AttachedBallOrientation < 0) return;
    if (PlayTable* table = ballTrackingTable(GetEngine()))
        table->detachFromBall(int(m_AttachedBallOrientation), m_Dummy.view());
    m_AttachedBallOrientation = m_OrientationAttachMode = -1;
}

// Each half checks its own field, so this also works when only one of the two is attached.
void BallTracking::Ondetach_all() {
    Ondetach_position();
    Ondetach_orientation();
}
