/*
 * Plays the sample table: it serves one ball, turns controller input into flipper, plunger, nudge
 * and pause commands, and draws the serve count. Initialize sets up the display and the ball
 * before any frame runs. PreProcess then reads the input and redraws the display, and PostProcess
 * looks at the ball after the physics and serves it again once it is drained or lost. The frames
 * share the pause flag and the lane flag, which serve_ sets and PostProcess clears.
 */
#include "table_sample/SampleRulesTable.h"

#include "qe/Log.h"
#include "qe/Stream.h"
#include "shell/Controller.h"
#include "shell/GameFlow.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

Qe::Log log_rules(Qe::log, "sample_rules", Qe::INFO);

// Z grows towards the player, so a ball counts as out once it is above the top of the lane wall,
// even if it is still to the right of it.
bool inLane(const Physics::Ball& ball) {
    return ball.m_Position.x > SampleTable::kLaneWallX && ball.m_Position.z > SampleTable::kLaneTopZ;
}

// Off the playfield: through a gap, or thrown out by a numeric fault.
bool lost(const Physics::Ball& ball) {
    const Qe::Point3_float& p = ball.m_Position;
    // The finite tests are needed because any comparison with NaN is false, so the range tests
    // alone would let it pass. The sideways limits are full sizes measured from the centre, twice
    // as far out as the table's edges.
    return !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || p.y < -0.05f ||
           std::fabs(p.x) > SampleTable::kWidth || std::fabs(p.z) > SampleTable::kLength;
}

// The display's font: inner dots of "BAL" and the digits, 3 x 5 each
// ('#' lit, ' ' transparent), packed as a font file is.
struct SampleGlyph {
    char code;
    const char* rows[5];
};
constexpr SampleGlyph kGlyphs[] = {
    {'A', {" # ", "# #", "###", "# #", "# #"}}, {'B', {"## ", "# #", "## ", "# #", "## "}},
    {'L', {"#  ", "#  ", "#  ", "#  ", "###"}}, {'0', {"###", "# #", "# #", "# #", "###"}},
    {'1', {" # ", "## ", " # ", " # ", "###"}}, {'2', {"###", "  #", "###", "#  ", "###"}},
    {'3', {"###", "  #", " ##", "  #", "###"}}, {'4', {"# #", "# #", "###", "  #", "  #"}},
    {'5', {"###", "#  ", "###", "  #", "###"}}, {'6', {"###", "#  ", "###", "# #", "###"}},
    {'7', {"###", "  #", "  #", "  #", "  #"}}, {'8', {"###", "# #", "###", "# #", "###"}},
    {'9', {"###", "# #", "###", "  #", "###"}},
};

// Writes the glyph count, then for each glyph its code, advance, width and height as 16-bit
// values, low byte first, and four bytes of dots.
std::vector<u8> sampleFont() {
    std::vector<u8> bytes;
    auto u16 = [&](int v) {
        bytes.push_back(static_cast<u8>(v));
        bytes.push_back(static_cast<u8>(v >> 8));
    };
    u16(static_cast<int>(std::size(kGlyphs)));
    for (const SampleGlyph& g : kGlyphs) {
        u16(g.code);
        u16(4);  // advance
        u16(3);
        u16(5);
        // Two bits per dot, four dots per byte, lowest bits first. All ones is transparent and a
        // lit dot clears its low bit, turning 3 into 2. For 'A', dots 1 and 3 are lit among the
        // first four, so the first byte goes from 0xFF to 0xBB.
        u8 packed[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        for (int i = 0; i < 15; ++i)
            if (g.rows[i / 3][i % 3] == '#') packed[i / 4] = static_cast<u8>(packed[i / 4] & ~(1 << (2 * (i % 4))));
        bytes.insert(bytes.end(), packed, packed + 4);
    }
    return bytes;
}

} // namespace

LogicTable* SampleRulesTable::create(TableInfo* info, int mode) { return new SampleRulesTable(*info, mode); }

SampleRulesTable::SampleRulesTable(const TableInfo& info, int mode, std::unique_ptr<SamplePlayTable> play)
    : SampleLogicTable(info, mode, std::move(play)) {
    m_BallsAtStart = 0;
}

void SampleRulesTable::Initialize() {
    SampleLogicTable::Initialize();
    setUpDisplay_();
    Physics::Ball* ball = m_Sample->addBall(SampleTable::laneStart(), {0.0f, 0.0f, 0.0f});
    // addBall gives null when the table's ball slots are full; then nothing is served and the
    // count stays 0.
    if (!ball) return;
    showTrail(*ball);
    serve_();
}

void SampleRulesTable::serve_() {
    if (m_Sample->ballCount() < 1) return;
    Physics::Ball& ball = m_Sample->balls[0];
    ball.m_Position = SampleTable::laneStart();
    // The previous position moves too, so the jump to the lane does not look like travel.
    ball.m_PreviousPosition = ball.m_Position;
    ball.m_Velocity = {0.0f, 0.0f, 0.0f};
    m_InLane = true;
    ++m_Serves;
    log_rules.write(Qe::INFO, "ball served (%n)", m_Serves);
}

void SampleRulesTable::setUpDisplay_() {
    DotMatrixDevice& device = m_Sample->table.dotMatrixDevice();
    DotMatrixPalette* palette = device.createPalette();
    palette->setPreset(0);
    device.setCurrentPalette(palette);
    m_Font = device.addFont(1, 2, 0);
    const std::vector<u8> bytes = sampleFont();
    Qe::MemoryInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    m_Font->loadableLoad("sample font", in, nullptr);
}

void SampleRulesTable::drawDisplay_() {
    DotMatrixDevice& device = m_Sample->table.dotMatrixDevice();
    // Cleared before the font test, so without a font the display stays blank instead of keeping
    // old dots.
    device.clearPresentBuffer(0);
    if (!m_Font) return;
    char line[24];
    std::snprintf(line, sizeof line, "BALL %d", m_Serves);
    u16 text[24];
    int length = 0;
    for (const char* c = line; *c; ++c) text[length++] = static_cast<u8>(*c);
    m_Font->getText(m_Text, Qe::PureUcs2(text, length));
    const int x = (DotMatrixDevice::kWidth - m_Text.m_Width) / 2;
    const int y = (DotMatrixDevice::kHeight - m_Text.m_Height) / 2 + 1;
    device.drawText(m_Text, x, y, 0, 0, DotMatrixDevice::kWidth, DotMatrixDevice::kHeight);
}

void SampleRulesTable::readInput_() {
    Controller::Node* node = controller.getNode(0);
    if (!node) return;
    // The first press pauses and falls through to the paused branch, so Launch in the same frame
    // resumes at once.
    if (node->pressedButtons & (PadBits::Back | PadBits::Start)) {
        if (m_Paused) {
            log_rules.write(Qe::INFO, "quit");
            gameFlow.quit();
            return;
        }
        m_Paused = true;
        log_rules.write(Qe::INFO, "paused");
    }
    if (m_Paused) {
        // Launch resumes; the flippers and the plunger stay where they are.
        if (node->pressedButtons & PadBits::Launch) {
            m_Paused = false;
            log_rules.write(Qe::INFO, "resumed");
        }
        // Also taken on the frame that resumes, so that press of Launch reaches the plunger only
        // if it is still held on the next frame.
        return;
    }
    // Any pressure at all gives a full flipper stroke, while the plunger follows the pressure and
    // drops to 0 when the button is up.
    m_Sample->setFlippers(node->leftPressure > 0.0f, node->rightPressure > 0.0f);
    m_Sample->setPlunger(node->launchButton ? node->launchPressure : 0.0f);
    if (node->pressedButtons & PadBits::Nudge) m_Play->nudge(kNudgeX, kNudgeZ);
}

void SampleRulesTable::PreProcess(float dt) {
    SampleLogicTable::PreProcess(dt);
    readInput_();
    drawDisplay_();
    // Comes after the input, so a pause pressed in this frame is passed on in this frame.
    if (m_Paused && m_Play) m_Play->m_Pause = true;
}

void SampleRulesTable::PostProcess(float dt, bool physicsRan) {
    SampleLogicTable::PostProcess(dt, physicsRan);
    if (!physicsRan || !m_Sample || m_Sample->ballCount() < 1) return;
    if (!m_LeftMoved && std::fabs(m_Sample->leftFlipper.m_Angle) > 0.01f) {
        m_LeftMoved = true;
        log_rules.write(Qe::INFO, "left flipper moved");
    }
    if (!m_RightMoved && std::fabs(m_Sample->rightFlipper.m_Angle) > 0.01f) {
        m_RightMoved = true;
        log_rules.write(Qe::INFO, "right flipper moved");
    }
    const Physics::Ball& ball = m_Sample->balls[0];
    // A lost ball counts as a drain as well, so a numeric fault ends in a new serve.
    if (m_Sample->drain.inside() != 0 || lost(ball)) {
        ++m_Drains;
        log_rules.write(Qe::INFO, "ball drained (%n)", m_Drains);
        serve_();
        return;
    }
    // Logged once per serve: a ball that rolls back into the lane does not set the flag again.
    if (m_InLane && !inLane(ball)) {
        m_InLane = false;
        log_rules.write(Qe::INFO, "ball left the plunger lane");
    }
}

// The serve and drain counts and the flipper flags carry over, and the new serve adds one to the
// number shown.
void SampleRulesTable::Restart() {
    SampleLogicTable::Restart();
    m_Paused = false;
    serve_();
}
