/*
 * Carries an award from a Score object to the running total and on to signals, text and 3D
 * pop-ups. Score::AddScore hands the points to ScoreBoard::AddScore, which multiplies them, adds
 * them to the total, logs them through UpdateScoreList and returns the text that Score then emits.
 * The two halves of the pop-up path share m_StepBestAward and m_StepBestAwardSpace on the TSTable:
 * AddScore raises them and LaunchScore shows and clears them, so an award stays pending until
 * LaunchScore runs. StartScoreLog sets the time from which GetScoreSpeed measures. TSSEPVP
 * converts log entries to and from text and saved data.
 */
#include "CTessel/RGX/RGXScoreboard/ScoreBoard.h"

#include "CTessel/Common/TSText.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/Space.h"
#include "qe/Utf8Util.h"
#include "shell/UserProfile.h"
#include "table/PlayTable.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A score text as UTF-8 (at most 1024 bytes) for the pop-ups.
Qe::String utf8Of(const TSUcs2& text) {
    char buffer[1024];
    int units = int(text.GetLength());
    // A negative result drops one unit from the end and tries again, so a text too long for the
    // buffer is cut short rather than lost.
    int written = Qe::Utf8Util::encode(text.GetData(), units, buffer, int(sizeof buffer));
    while (written < 0 && units > 0) written = Qe::Utf8Util::encode(text.GetData(), --units, buffer, int(sizeof buffer));
    return Qe::String(Qe::PureString(buffer, written > 0 ? written : 0));
}

} // namespace

// ---- TSSEPVP ---------------------------------------------------------------------------

TSSEPVP::TSSEPVP() : TSPropertyValueProvider<ScoreboardEntry>(ScoreboardEntry(), ScoreboardEntry()) {
    m_Definition = TSStr("{int,float}");
    m_Signature = TSStr("{int,float}");
}

TSStr TSSEPVP::ToString(TSEngine* engine, const ScoreboardEntry& value) {
    char text[96];
    // The longest case fits: 20 characters of points, 44 of time and 3 of punctuation make 67 of
    // the 96.
    const int n = std::snprintf(text, sizeof text, "{%lld:%.3f}", (long long)value.points, double(value.time));
    return MakeText(engine, Qe::PureString(text, n > 0 && n < int(sizeof text) ? n : 0));
}

ScoreboardEntry TSSEPVP::ParseValueInternal(TSEngine*, const Qe::PureString& text) {
    // "{points:time}"; anything else is an error of the description.
    ScoreboardEntry entry;
    const char* p = text.data();
    const int n = text.length() > 0 ? text.length() : 0;
    // Each mark counts only after the one before it. "{1500:12.250}" gives open 0, colon 5 and
    // close 12, so the points are the 4 characters from 1 and the time the 6 characters from 6.
    int open = -1, colon = -1, close = -1;
    for (int i = 0; i < n; ++i) {
        if (p[i] == '{' && open < 0) open = i;
        else if (p[i] == ':' && open >= 0 && colon < 0) colon = i;
        else if (p[i] == '}' && colon >= 0 && close < 0) close = i;
    }
    long long points = 0;
    float time = 0.0f;
    // The position tests come first so that no piece is cut out with an index of -1.
    if (open < 0 || colon < 0 || close < 0 ||
        !TSParseInteger(Qe::PureString(p + open + 1, colon - open - 1), LLONG_MIN, LLONG_MAX, points) ||
        !TSParseFloat(Qe::PureString(p + colon + 1, close - colon - 1), time)) {
        Qe::String why;
        why.format("Invalid score entry : %n", text);
        SetError(why);
        return m_Invalid;
    }
    entry.points = points;
    entry.time = time;
    return entry;
}

void TSSEPVP::SaveValue(DataBufferIOHandler& handler, const ScoreboardEntry& value, unsigned) {
    handler.se_write<long long>(value.points);
    handler.WriteF32(value.time);
}

// Reads in the order SaveValue writes, points and then time; a change to one needs the same change
// in the other.
void TSSEPVP::LoadValue(TSEngine*, DataBufferIOHandler& handler, ScoreboardEntry& value, unsigned) {
    value.points = handler.se_read<long long>();
    value.time = handler.ReadF32();
    // A NaN or +infinity time would never test as older than the window in UpdateScoreList, so its
    // points would count towards every later minute.
    if (!std::isfinite(value.time)) handler.Refuse();
}

// Compares instead of subtracting, since the difference of two 64-bit values can overflow. Entries
// with equal points are equal whatever their times.
int TSSEPVP::Compare(const ScoreboardEntry& a, const ScoreboardEntry& b) {
    return a.points < b.points ? -1 : a.points > b.points ? 1 : 0;
}

// ---- ScoreBoard -------------------------------------------------------------------------

unsigned ScoreBoard::SignalscoreIndex = TSTarget::kNotFound;
unsigned ScoreBoard::SignalscoreAddedIndex = TSTarget::kNotFound;

TSTargetDesc* ScoreBoard::GetDescStatic() {
    return TSDescribeClassOnce<ScoreBoard>(*ArcadeFX::GetDescStatic(), "ScoreBoard");
}

void ScoreBoard::Describe(TSTargetDesc& desc) {
    using S = ScoreBoard;
    // AddProperty receives the addresses of these providers; static storage keeps them alive after
    // Describe returns.
    static TSBoolPVP enabled;
    static TSInt64PVP best, score;
    static TSFloatPVP time, multiplier;
    static TSArrayPVP<ScoreboardEntry, TSSEPVP> list;
    // The defaults match the member initialisers in the header, so change both together.
    enabled.SetDefaultValue(true);
    best.SetDefaultValue(0);
    score.SetDefaultValue(0);
    time.SetDefaultValue(0.0f);
    multiplier.SetDefaultValue(1.0f);
    desc.AddProperty("Enabled", TSBindSetter<&S::SetEnabled>(), TSBindGetter<&S::m_Enabled>(), &enabled, 2);
    desc.AddProperty("BestOneMinute", TSBindSetter<&S::SetBestOneMinute>(), TSBindGetter<&S::m_BestOneMinute>(),
                     &best, 2);
    // SetScore writes the member directly: no multiplier, no log entry and no signal from the
    // setter itself.
    desc.AddProperty("Score", TSBindSetter<&S::SetScore>(), TSBindGetter<&S::m_Score>(), &score, 2);
    desc.AddProperty("Time", TSBindSetter<&S::SetTime>(), TSBindGetter<&S::m_Time>(), &time, 2);
    desc.AddProperty("ScoreMultiplyer", TSBindSetter<&S::SetScoreMultiplyer>(), TSBindGetter<&S::m_ScoreMultiplyer>(),
                     &multiplier, 2);
    desc.AddProperty("ScoreList", TSBindSetter<&S::SetScoreList>(), TSBindGetter<&S::m_ScoreList>(), &list, 2);
    desc.AddSlot("reset", TSBindSlot<&S::OnReset>(), "void");
    desc.AddSlot("setMultiplyer", TSBindSlot<&S::OnSetMultiplyer>(), "float");
    desc.AddSlot("resetMultiplyer", TSBindSlot<&S::OnResetMultiplyer>(), "void");
    SignalscoreIndex = unsigned(desc.AddSignal("score", "Qe::s64"));
    SignalscoreAddedIndex = unsigned(desc.AddSignal("scoreAdded", "Qe::s64"));
}

void ScoreBoard::Initialize() {
    Reset();
    m_Table = TSTable::Of(GetEngine());
    m_PopUps = true;
    m_Enabled = true;
    m_Time = 0.0f;
    m_BestOneMinute = 0;
}

// Leaves the log, its start time and the best minute alone; StartScoreLog is what restarts those.
void ScoreBoard::Reset() {
    m_Score = 0;
    m_ScoreMultiplyer = 1.0f;
    m_Enabled = true;
}

// Fractional multipliers go through double and round to the nearest point: 15 x 1.5 is 22.5, plus
// 0.5 is 23. Whole ones use integer arithmetic. A result of 0 makes AddScore treat the call as no
// award.
s64 ScoreBoard::ApplyMultiplier(s64 points) const {
    const double m = double(m_ScoreMultiplyer);
    if (!std::isfinite(m)) return 0;
    const double whole = std::trunc(m);
    if (m != whole) {
        // In double precision: single precision loses the last units of
        // scores past 2^24 (16777217 x 1.5 would give 25165824).
        const double scaled = std::trunc(double(points) * m + 0.5);
        // 9.2e18 lies just below 2^63, so a value that passes can be converted to s64 without
        // overflow.
        if (!(scaled < 9.2e18 && scaled > -9.2e18)) return 0;
        return s64(scaled);
    }
    // A whole multiplier is any float of the description: one that 64 bits
    // cannot hold, or a product that overflows, awards nothing, as an
    // out-of-range fractional product does.
    const double factor = std::trunc(m + 0.5);
    if (!(factor < 9.2e18 && factor > -9.2e18)) return 0;
    s64 awarded = 0;
    // Integer multiplication stays exact above 2^53, where a double would lose units.
    // 5,000,000,000 x 3,000,000,000 exceeds 64 bits and awards 0.
    if (__builtin_mul_overflow(points, s64(factor), &awarded)) return 0;
    return awarded;
}

TSUcs2 ScoreBoard::AddScore(long long points, Qe::Fp::Space* space, bool convertMillion) {
    if (!m_Enabled) return TSUcs2();
    const s64 awarded = ApplyMultiplier(points);
    // Leaves before the log and the signals, so a zero award has no trace in either.
    if (awarded == 0) return TSUcs2();
    // An award the running score cannot take is refused whole, so the score
    // and the award the signals tell always agree.
    s64 total = 0;
    if (__builtin_add_overflow(m_Score, awarded, &total)) return TSUcs2();
    m_Score = total;
    // Emits "scoreAdded" with the award before "score" goes out with the total; m_Score is already
    // updated by then.
    UpdateScoreList(awarded);
    EmitInt(SignalscoreIndex, m_Score);
    // Award and space are replaced together, so the pop-up appears where its points were won. On a
    // tie the earlier award keeps its space.
    if (m_Table && awarded > m_Table->m_StepBestAward) {
        m_Table->m_StepBestAward = awarded;
        m_Table->m_StepBestAwardSpace = space;
    }
    return Point2Str(GetEngine(), (unsigned long long)awarded, convertMillion);
}

void ScoreBoard::StartScoreLog() {
    m_Time = GetEngine()->GetLogicTime();
    m_ScoreList.removeAll();
    m_BestOneMinute = 0;
}

f32 ScoreBoard::GetScoreSpeed() {
    const f32 elapsed = GetEngine()->GetLogicTime() - m_Time;
    // Also catches zero and negative elapsed time, which keeps the division defined.
    if (elapsed < 1e-6f) return 0.0f;
    return f32(double(m_Score) / double(elapsed));
}

void ScoreBoard::UpdateScoreList(long long points) {
    EmitInt(SignalscoreAddedIndex, points);
    const f32 now = GetEngine()->GetLogicTime();
    // Logged before the sum is taken, so the new award counts in its own minute.
    m_ScoreList.add(ScoreboardEntry{points, now});
    // With now at 100 the window starts at 40. Entries at 10, 30, 50 and 100 give old = 2 and a
    // sum over the last two; one removal then leaves 30, 50 and 100. An entry exactly 60 seconds
    // old still counts.
    const f32 from = now - kWindow;
    s64 sum = 0;
    int old = 0;
    for (int i = 0; i < m_ScoreList.count; ++i) {
        if (m_ScoreList[i].time < from) {
            // Counts only the unbroken run of old entries at the front, because the removal below
            // takes entries from the front alone.
            if (i == old) ++old;
            continue;
        }
        // Saturated: two huge awards in one minute must not wrap the sum.
        if (__builtin_add_overflow(sum, m_ScoreList[i].points, &sum))
            sum = m_ScoreList[i].points > 0 ? LLONG_MAX : LLONG_MIN;
    }
    if (sum > m_BestOneMinute) m_BestOneMinute = sum;
    // The newest of the old entries stays at the front.
    for (int i = 1; i < old; ++i) m_ScoreList.removeAt(0);
}

s64 ScoreBoard::LaunchScore(TSTable* table) {
    const s64 popup = userProfile.popupScore();
    const s64 major = userProfile.majorPopupScore();
    const s64 award = table->m_StepBestAward;
    if (award < 1) return 0;
    PlayTable* play = table->m_PhysicsTable;
    // This condition governs the display only; the award is cleared and returned either way.
    if (m_PopUps && play) {
        if (Qe::Fp::Space* space = table->m_StepBestAwardSpace) {
            if (award >= popup) {
                const Qe::String text = utf8Of(Point2Str(table, (unsigned long long)award, false));
                play->addScore3d(text, award >= major, space->getWorldMatrix());
            }
        } else {
            const u32 mask = table->m_BallManager ? table->m_BallManager->BallsInTable() : 0u;
            s64 balls = 0;
            // Each turn clears the lowest set bit, so mask 1011 takes three turns and gives three
            // balls.
            for (u32 m = mask; m; m &= m - 1) ++balls;
            if (balls >= 1 && award > balls) {
                // The threshold applies to the share, not the whole award. 10000 over three balls
                // shows 3333 at each, while the full 10000 is still returned.
                const s64 share = award / balls;
                if (share >= popup) {
                    const Qe::String text = utf8Of(Point2Str(table, (unsigned long long)share, false));
                    for (int ball = 0; ball < 32; ++ball)
                        if (mask & (1u << ball)) play->addScore3d(text, share >= major, ball);
                }
            }
        }
    }
    // Without this the same award would pop up again at the next launch, and smaller awards could
    // not replace it. The space may stay, since the next positive award overwrites it.
    table->m_StepBestAward = 0;
    return award;
}

// ---- Score ------------------------------------------------------------------------------

unsigned Score::SignaladdedScoreIndex = TSTarget::kNotFound;
unsigned Score::SignalnoScoreIndex = TSTarget::kNotFound;

TSTargetDesc* Score::GetDescStatic() { return TSDescribeClassOnce<Score>(TSTarget::GetDescStatic(), "Score"); }

void Score::Describe(TSTargetDesc& desc) {
    static TSInt64PVP score;
    static TSGeometryPVPTable geometry;
    static TSBoolPVP convertMillion, upperCase;
    score.SetDefaultValue(1000);
    convertMillion.SetDefaultValue(true);
    upperCase.SetDefaultValue(false);
    desc.AddProperty("Score", TSBindSetter<&Score::SetScore>(), TSBindGetter<&Score::m_Score>(), &score, 0);
    // Setgeometry stores only the name; the space is looked up in InitializeGeometry, so a later
    // change does not move the pop-up by itself.
    desc.AddProperty("geometry", TSBindSetter<&Score::Setgeometry>(), TSBindGetter<&Score::m_Geometry>(), &geometry, 0);
    desc.AddProperty("convertMillion", TSBindSetter<&Score::SetconvertMillion>(),
                     TSBindGetter<&Score::m_ConvertMillion>(), &convertMillion, 0);
    desc.AddProperty("upperCase", TSBindSetter<&Score::SetupperCase>(), TSBindGetter<&Score::m_UpperCase>(),
                     &upperCase, 0);
    desc.AddSlot("setScore", TSBindSlot<&Score::OnSetScore>(), "Qe::s64");
    desc.AddSlot("addScore", TSBindSlot<&Score::OnAddScore>(), "Qe::s64");
    desc.AddSlot("point", TSBindSlot<&Score::OnPoint>(), "void");
    SignaladdedScoreIndex = unsigned(desc.AddSignal("addedScore", "TSUcs2"));
    SignalnoScoreIndex = unsigned(desc.AddSignal("noScore", "void"));
}

void Score::InitializeGeometry() {
    m_InitialScore = m_Score;
    // Cleared first so that an empty or unknown name cannot leave a space from an earlier lookup.
    m_Space = nullptr;
    if (m_Geometry.IsEmpty()) return;
    if (TSTable* table = TSTable::Of(GetEngine())) {
        m_Space = table->FindSpaceByName(m_Geometry.view());
        // The pop-up then follows the balls: the award still counts.
        if (!m_Space) table->ReportMissingSpace(this, m_Geometry.view());
    }
}

void Score::Initialize() { m_InitialScore = m_Score; }

// Undoes "setScore": a value of 1000 at initialization, changed to 5000 by the slot, is 1000
// again.
void Score::Reset() { m_Score = m_InitialScore; }

void Score::AddScore(s64 points) {
    TSTable* table = TSTable::Of(GetEngine());
    ScoreBoard* board = table ? table->m_ScoreBoard : nullptr;
    ++m_Tally.calls;
    // A missing board counts as refused too; an award that the multiplier turns into zero does
    // not.
    if (!board || !board->m_Enabled) ++m_Tally.refused;
    // The tally takes the change in the running score, so it includes the multiplier: 1000 points
    // at 2x add 2000.
    const s64 before = board ? board->m_Score : 0;
    TSUcs2 text = board ? board->AddScore(points, m_Space, m_ConvertMillion) : TSUcs2();
    if (board) m_Tally.awarded += board->m_Score - before;
    // Only the letters a to z change; digits, separators and other characters pass through as they
    // are.
    if (m_UpperCase && !text.IsEmpty()) {
        Qe::DynamicArray<u16> units;
        for (unsigned i = 0; i < text.GetLength(); ++i) {
            const u16 c = text.GetData()[i];
            units.add(c >= 'a' && c <= 'z' ? u16(c - 'a' + 'A') : c);
        }
        text.Set(units.items, unsigned(units.count));
    }
    // One of the two signals goes out on each call. The text is empty when the board is missing or
    // disabled, the award is zero or the total would overflow.
    if (!text.IsEmpty())
        EmitText(SignaladdedScoreIndex, text);
    else
        EmitVoid(SignalnoScoreIndex);
}

namespace {
// Initializing this constant runs the registration during static initialization. Score is added
// only if adding ScoreBoard returned true.
const bool registeredScoreBoard = TSTypeInitializer::Get().Add(&ScoreBoard::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Score::GetDescStatic);
}
