// Ball tracking: which attachments the 3D table is asked for, what survives
// a save and load and a reset, and the matrix provider's text and bytes.
#include "CTessel/Common/TSData.h"
#include "CTessel/RGX/RGXCamera/BallTracking.h"
#include "RGXCamera/CameraTestRig.h"
#include "qe/Space.h"
#include "table/PlayTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Lines = std::vector<std::string>;
// Checks ball tracking by the attach and detach calls the play table records, and its saved state
// by writing it to a buffer and loading it back. TrackingTable filters the call log and remembers
// how far it has read, so each check sees only the calls since the one before; a test drains the
// log first when earlier calls would get in the way. The matrix provider is tested without a
// table, on text and buffers alone. kNone is the ball number held after loading a state saved
// before any attachment, unlike the -1 that detach_all leaves.
constexpr s64 kNone = std::numeric_limits<s64>::min();

struct TrackingTable : CameraTable {
    explicit TrackingTable(const std::string& more = "")
        : CameraTable("bt = BallTracking()\nbt.dummy = \"ball_light\"\n" + more, 3) {
        // Drops the attachment calls logged while the table was built, so a test's first check
        // starts from its own calls.
        Attachments();
    }
    BallTracking& Tracking() { return *rig.Get<BallTracking>("bt"); }
    // The attachment calls since the last call.
    Lines Attachments() {
        Lines out;
        for (size_t i = seenCalls; i < rig.Play().calls.size(); ++i) {
            const std::string& call = rig.Play().calls[i];
            // "tach" is common to attachToBall, detachFromBall and detachFromAllBall, so one
            // search catches them all.
            if (call.find("tach") != std::string::npos) out.push_back(call);
        }
        // Moves past every call, including those filtered out, so none is looked at twice.
        seenCalls = rig.Play().calls.size();
        return out;
    }
    std::vector<u8> Save(unsigned version = TSTable::kSaveVersion) {
        std::vector<u8> bytes(1 << 16);
        DataBufferIOHandler out(bytes.data(), int(bytes.size()));
        Tracking().Save(out, version);
        // Cuts the buffer to what was written, so the sizes of two saves can be compared.
        bytes.resize(size_t(out.GetPosition()));
        return bytes;
    }
    // Runs the three load steps in order. The bytes come by value because the handler is given a
    // pointer to writable data.
    void Load(std::vector<u8> bytes, unsigned version = TSTable::kSaveVersion) {
        DataBufferIOHandler in(bytes.data(), int(bytes.size()));
        Tracking().PreLoad();
        Tracking().Load(in, version);
        Tracking().PostLoad();
    }
    size_t seenCalls = 0;
};

TEST(BallTrackingAttach, EachPartFollowsOneBallAndANewSmoothingAttachesAgain) {
    TrackingTable t;
    BallTracking& bt = t.Tracking();
    // The second call names the ball already followed and logs nothing. Ball 2 logs a detach and
    // an attach, and the new smoothing another such pair, which makes five calls for the position.
    CallInt(&bt, "attachPositionToBall", 1);
    CallInt(&bt, "attachPositionToBall", 1);
    CallInt(&bt, "attachPositionToBall", 2);
    CallFloat(&bt, "setSmoothPosition", 0.3f);
    CallInt(&bt, "attachOrientationToBall_horizontalLookAt", 0);
    CallFloat(&bt, "setSmoothOrientation", 0.5f);
    // The third number is the attach mode, 0 for the position and 3 for the horizontal look-at;
    // the fourth is the smoothing.
    EXPECT_EQ(t.Attachments(), (Lines{"attachToBall(1, ball_light, 0, 0)", "detachFromBall(1, ball_light)",
                                      "attachToBall(2, ball_light, 0, 0)", "detachFromBall(2, ball_light)",
                                      "attachToBall(2, ball_light, 0, 0.3)", "attachToBall(0, ball_light, 3, 0)",
                                      "detachFromBall(0, ball_light)", "attachToBall(0, ball_light, 3, 0.5)"}));
    // One attachment for the position on ball 2 and one for the orientation on ball 0.
    EXPECT_EQ(t.rig.Play().attachmentCount(), 2);
    EXPECT_EQ(bt.m_OrientationAttachMode, BallTracking::kHorizontalLookAt);
    // Without avoid_reattach the same ball attaches again.
    bt.m_AvoidReattach = false;
    CallInt(&bt, "attachOrientationToBall_velocity", 0);
    CallInt(&bt, "attachOrientationToBall_lookAt", 0);
    EXPECT_EQ(t.Attachments(), (Lines{"detachFromBall(0, ball_light)", "attachToBall(0, ball_light, 1, 0.5)",
                                      "detachFromBall(0, ball_light)", "attachToBall(0, ball_light, 2, 0.5)"}));
    // Each part is detached from its own ball, the position first.
    Call(&bt, "detach_all");
    EXPECT_EQ(t.Attachments(), (Lines{"detachFromBall(2, ball_light)", "detachFromBall(0, ball_light)"}));
    EXPECT_EQ(bt.m_AttachedBallPosition, -1);
    EXPECT_EQ(bt.m_PositionAttachMode, -1);
    EXPECT_EQ(bt.m_AttachedBallOrientation, -1);
    EXPECT_EQ(t.rig.Play().attachmentCount(), 0);
    // A smoothing while detached is only kept.
    CallFloat(&bt, "setSmoothPosition", 0.7f);
    EXPECT_TRUE(t.Attachments().empty());
    EXPECT_FLOAT_EQ(bt.m_SmoothPosition, 0.7f);
}

TEST(BallTrackingState, LoadsMakeTheSavedAttachmentsAgainAndResetPutsTheSpaceBack) {
    TrackingTable t("bt.smooth_position = 0.25\n");
    BallTracking& bt = t.Tracking();
    Qe::Fp::Transformable& space = *t.rig.Play().findTransformable(Qe::PureString("ball_light"));
    const Qe::Matrix_float start = space.getWorldMatrix();
    EXPECT_EQ(std::memcmp(bt.m_Matrix.m, start.m, sizeof start.m), 0);
    EXPECT_FLOAT_EQ(bt.m_OriginalSmoothPosition, 0.25f);

    // Saved before any attachment, so loading it must clear the two made below.
    const std::vector<u8> detached = t.Save();
    CallInt(&bt, "attachPositionToBall", 1);
    CallInt(&bt, "attachOrientationToBall_velocity", 2);
    const std::vector<u8> attached = t.Save();
    // Drains the calls of the two attachments, so the next check sees only what the load does.
    t.Attachments();
    t.Load(detached);
    EXPECT_EQ(t.Attachments(), Lines{"detachFromAllBall(ball_light)"});
    EXPECT_EQ(bt.m_AttachedBallPosition, kNone);
    EXPECT_EQ(bt.m_AttachedBallOrientation, kNone);
    t.Load(attached);
    // The load first detaches the space from every ball, then attaches each saved part with its
    // own mode and smoothing: 0.25 from the settings for the position, 0 for the orientation.
    EXPECT_EQ(t.Attachments(), (Lines{"detachFromAllBall(ball_light)", "attachToBall(1, ball_light, 0, 0.25)",
                                      "attachToBall(2, ball_light, 1, 0)"}));

    // Play moves the space and the smoothing; a reset puts both back.
    Qe::Matrix_float moved = start;
    moved.m[12] += 0.3f;
    space.setWorldMatrix(moved);
    CallFloat(&bt, "setSmoothPosition", 0.9f);
    bt.Reset();
    // The attachments made by the last load were still in place, so the reset removed them as
    // well.
    EXPECT_EQ(t.rig.Play().attachmentCount(), 0);
    EXPECT_FLOAT_EQ(bt.m_SmoothPosition, 0.25f);
    EXPECT_NEAR(space.getWorldMatrix().m[12], start.m[12], 1e-6f);
}

TEST(BallTrackingState, AMatrixFromAnOlderOrABrokenStateLeavesTheHeldOne) {
    TrackingTable t;
    BallTracking& bt = t.Tracking();
    const Qe::Matrix_float held = bt.m_Matrix;
    Qe::Matrix_float other = Qe::Matrix_float::identity;
    other.m[13] = 5.0f;
    bt.m_Matrix = other;
    const std::vector<u8> version3 = t.Save(3);
    const std::vector<u8> version18 = t.Save();
    // The current version adds the matrix, 16 floats of 4 bytes; version 3 has none.
    EXPECT_EQ(version18.size(), version3.size() + 64);
    // Puts the held matrix back, so that a 5 in entry 13 can only come from the loaded bytes.
    bt.m_Matrix = held;
    t.Load(version3, 3);
    EXPECT_EQ(bt.m_Matrix.m[13], held.m[13]);
    t.Load(version18);
    EXPECT_EQ(bt.m_Matrix.m[13], 5.0f);
    // A saved matrix that is not finite is refused.
    QeTest::LogCapture log(Qe::WARNING);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        bt.m_Matrix = other;
        bt.m_Matrix.m[6] = bad;
        const std::vector<u8> broken = t.Save();
        // The bad matrix must leave the object before the load, or the comparison could not tell a
        // refused matrix from an accepted one.
        bt.m_Matrix = held;
        t.Load(broken);
        EXPECT_EQ(std::memcmp(bt.m_Matrix.m, held.m, sizeof held.m), 0);
    }
    EXPECT_TRUE(Mentions(log, "not finite"));
}

TEST(MatrixProvider, TextAndBytes) {
    TSMatrixPVP pvp;
    TSEngine* engine = nullptr;
    const TSStr text = pvp.ToString(engine, Qe::Matrix_float::identity);
    EXPECT_EQ(std::string(text.GetData(), text.GetLength()), "{{1.000000, 0.000000, 0.000000, 0.000000}, {0.000000, 1.000000, 0.000000, 0.000000}, "
              "{0.000000, 0.000000, 1.000000, 0.000000}, {0.000000, 0.000000, 0.000000, 1.000000}}");
    // Parsing the printed text gives an equal matrix back, here with entries that six decimals
    // hold exactly.
    const Qe::Matrix_float back = pvp.ParseValue(engine, text.view());
    EXPECT_EQ(pvp.Compare(back, Qe::Matrix_float::identity), 0);
    EXPECT_EQ(std::string(pvp.ToString(engine, pvp.GetInvalid()).GetData(), 4), "None");
    // Only the invalid value prints "None": a matrix that differs from it
    // only in its first entry is a matrix.
    Qe::Matrix_float lone;
    // Only entry 0 is set; the others stay as the default constructor leaves them, the same as in
    // the invalid value.
    lone.m[0] = 5.0f;
    EXPECT_EQ(std::string(pvp.ToString(engine, lone).GetData(), 4), "{{5.");
    EXPECT_EQ(pvp.Compare(pvp.GetInvalid(), lone), -1);
    EXPECT_EQ(pvp.Compare(lone, pvp.GetInvalid()), 1);

    // Saved: what loads back and what refuses the state it is in (a matrix
    // that is not finite, other than None, or one cut short).
    auto saved = [&](const Qe::Matrix_float& m) {
        // 64 bytes hold exactly one matrix, so a load that reads it whole leaves nothing over.
        std::vector<u8> bytes(64);
        DataBufferIOHandler out(bytes.data(), 64);
        pvp.SaveValue(out, m, TSTable::kSaveVersion);
        return bytes;
    };
    Qe::Matrix_float notFinite = Qe::Matrix_float::identity;
    notFinite.m[6] = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::vector<u8> bytes;
        bool refused;
    } loads[] = {
        {"identity", saved(Qe::Matrix_float::identity), false},
        {"None", saved(pvp.GetInvalid()), false},
        {"an infinite entry", saved(notFinite), true},
        {"cut short", std::vector<u8>(60, 0), true},
    };
    for (const auto& c : loads) {
        std::vector<u8> bytes = c.bytes;
        DataBufferIOHandler in(bytes.data(), int(bytes.size()));
        Qe::Matrix_float back;
        pvp.LoadValue(engine, in, back, TSTable::kSaveVersion);
        EXPECT_EQ(in.HasRefused(), c.refused) << c.what;
        // Holds for refused input too: even the 60 bytes, one float short, are used up.
        EXPECT_EQ(in.GetRemaining(), 0) << c.what;
    }

    // Fewer than 16 numbers leave the rest 0; more are ignored.
    struct Case {
        const char* text;
        float first, sixteenth;
    };
    // Two numbers leave the sixteenth entry 0, twenty keep the 16 in its place and drop 17 to 20,
    // and a first entry that is no number reads as 0.
    const Case cases[] = {{"{{2, 3}}", 2.0f, 0.0f},
                          {"{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20}", 1.0f, 16.0f},
                          {"{x, 1}", 0.0f, 0.0f}};
    for (const Case& c : cases) {
        const Qe::Matrix_float m = pvp.ParseValue(engine, Qe::PureString(c.text));
        EXPECT_EQ(m.m[0], c.first) << c.text;
        EXPECT_EQ(m.m[15], c.sixteenth) << c.text;
    }

    // 16 little-endian floats; a value cut short reads 0 where bytes end.
    std::vector<u8> bytes(64);
    DataBufferIOHandler out(bytes.data(), 64);
    // Asks for the other byte order to show that the matrix ignores it: 1.0f is 0x3F800000 and
    // still comes out as 00 00 80 3F, lowest byte first.
    out.SetByteOrder(DataBufferIOHandler::kBigEndian);
    pvp.SaveValue(out, Qe::Matrix_float::identity, 18);
    ASSERT_EQ(out.GetPosition(), 64);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[3], 0x3F);
    EXPECT_EQ(bytes[2], 0x80);
    // 62 bytes hold 15 whole floats and half of the last, so entry 15 reads 0 instead of 1 and the
    // matrix compares as less than the identity.
    DataBufferIOHandler in(bytes.data(), 62);
    Qe::Matrix_float read;
    pvp.LoadValue(engine, in, read, 18);
    EXPECT_EQ(read.m[0], 1.0f);
    EXPECT_EQ(read.m[15], 0.0f);
    EXPECT_EQ(pvp.Compare(read, Qe::Matrix_float::identity), -1);
    EXPECT_EQ(pvp.Compare(Qe::Matrix_float::identity, read), 1);
}

} }  // namespace QE_TEST_FILE_SCOPE
