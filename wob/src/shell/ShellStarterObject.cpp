/*
 * Draws a small moving playfield using nothing but scissored colour clears, so it needs no
 * shaders, textures or vertex data. process advances the clock and keeps the state of pad node 0's
 * flipper buttons; render turns these into rectangles. Later boxes overwrite earlier ones, so the
 * order of the calls decides what lies on top.
 */
#include "shell/ShellStarterObject.h"

#include "qe/Gl.h"
#include "shell/Controller.h"
#include "shell/DisplayManager.h"

#include <cmath>

void ShellStarterObject::process(float dt) {
    m_Time += dt;
    // Without node 0 the clock has still advanced, so the ball goes on moving while the flippers
    // keep their last state.
    const Controller::Node* node = controller.getNode(0);
    if (!node) return;
    m_LeftUp = (node->heldButtons & PadBits::LeftFlipper) != 0;
    m_RightUp = (node->heldButtons & PadBits::RightFlipper) != 0;
    if (node->pressedButtons & PadBits::Back) gameFlow.quit();
}

namespace {

// A filled rectangle in fractions of the surface (y from the bottom).
void box(int width, int height, float x, float y, float w, float h, float r, float g, float b) {
    // The casts cut fractions off and the extra pixel makes up for it, so thin boxes stay visible:
    // at width 250, w 0.01 is 2.5, cut to 2, plus 1 is 3.
    Qe::gl.scissor(static_cast<GLint>(x * width), static_cast<GLint>(y * height),
                   static_cast<GLsizei>(w * width) + 1, static_cast<GLsizei>(h * height) + 1);
    Qe::gl.clearColor(r, g, b, 1.0f);
    Qe::gl.clear(GL_COLOR_BUFFER_BIT);
}

} // namespace

void ShellStarterObject::render() {
    if (!displayManager.m_Context) return;
    displayManager.setMainFrameBuffer();
    const int width = displayManager.m_Width;
    const int height = displayManager.m_Height;
    Qe::gl.viewport(0, 0, width, height);
    // The scissor test limits clears too, so it must be off for the background to cover the whole
    // surface.
    Qe::gl.disable(GL_SCISSOR_TEST);
    Qe::gl.clearColor(0.05f, 0.05f, 0.12f, 1.0f);
    Qe::gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Qe::gl.enable(GL_SCISSOR_TEST);
    // Playfield, walls, plunger lane.
    box(width, height, 0.08f, 0.04f, 0.84f, 0.92f, 0.10f, 0.35f, 0.18f);
    box(width, height, 0.08f, 0.04f, 0.02f, 0.92f, 0.75f, 0.75f, 0.80f);
    box(width, height, 0.90f, 0.04f, 0.02f, 0.92f, 0.75f, 0.75f, 0.80f);
    box(width, height, 0.08f, 0.94f, 0.84f, 0.02f, 0.75f, 0.75f, 0.80f);
    box(width, height, 0.82f, 0.04f, 0.01f, 0.70f, 0.75f, 0.75f, 0.80f);
    // Three bumpers.
    box(width, height, 0.30f, 0.70f, 0.08f, 0.05f, 0.90f, 0.20f, 0.20f);
    box(width, height, 0.55f, 0.70f, 0.08f, 0.05f, 0.90f, 0.20f, 0.20f);
    box(width, height, 0.43f, 0.60f, 0.08f, 0.05f, 0.20f, 0.40f, 0.95f);
    // Flippers: raised while their button is held.
    box(width, height, 0.26f, m_LeftUp ? 0.16f : 0.12f, 0.18f, 0.02f, 0.95f, 0.85f, 0.20f);
    box(width, height, 0.52f, m_RightUp ? 0.16f : 0.12f, 0.18f, 0.02f, 0.95f, 0.85f, 0.20f);
    // The ball circles the upper playfield.
    const float bx = 0.45f + 0.25f * std::cos(m_Time * 1.3f);
    const float by = 0.45f + 0.20f * std::sin(m_Time * 1.3f);
    box(width, height, bx, by, 0.035f, 0.035f * width / (height > 0 ? height : 1), 0.85f, 0.85f, 0.90f);
    Qe::gl.disable(GL_SCISSOR_TEST);
}
