/*
 * Keeps the main context, the display size and the game flow's list of contexts in step, and
 * derives the screen orientation from the size.
 */
#include "shell/DisplayManager.h"

#include "qe/GraphicsContext.h"
#include "shell/Controller.h"
#include "shell/GameFlow.h"

DisplayManager displayManager;

void DisplayManager::setMainContext(Qe::GraphicsContext* context, Qe::Graphics* graphics, GameFlow& flow) {
    m_Context = context;
    m_Graphics = graphics;
    Qe::FlowManager& switcher = flow.getFlowManager();
    switcher.removeAllGraphicsContexts();
    if (context) {
        switcher.addGraphicsContext(*context);
        // A context without a display keeps the size set earlier.
        if (context->display) {
            m_Width = context->display->width;
            m_Height = context->display->height;
        }
    }
}

void DisplayManager::setSize(int width, int height) {
    m_Width = width;
    m_Height = height;
    const bool portrait = height > width;
    int& orientation = controller.m_ScreenOrientation;
    // The low bit marks portrait, and the value changes only when that bit disagrees with the
    // shape: at 480x800, 3 stays 3 and 0 becomes 1.
    if (((orientation & 1) != 0) != portrait) orientation = portrait ? 1 : 0;
}

void DisplayManager::onResize(int width, int height, GameFlow& flow) {
    setSize(width, height);
    Qe::FlowManager& switcher = flow.getFlowManager();
    switcher.removeAllGraphicsContexts();
    if (m_Context) switcher.addGraphicsContext(*m_Context);
    // Comes last, so the flow object finds the new size and context list in place.
    flow.onResolutionChanged();
}

void DisplayManager::setMainFrameBuffer() {
    if (m_Context) m_Context->setBackFrameBuffer();
}

void DisplayManager::calculatePostEffect() { m_PostEffectActive = m_GlowEnabled && m_GlowStrength != 0; }
