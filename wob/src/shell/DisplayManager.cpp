#include "shell/DisplayManager.h"

#include "qe/GraphicsContext.h"
#include "shell/GameFlow.h"

DisplayManager displayManager;

void DisplayManager::setMainContext(Qe::GraphicsContext* context, Qe::Graphics* graphics, GameFlow& flow) {
    m_Context = context;
    m_Graphics = graphics;
    Qe::FlowManager& switcher = flow.getFlowManager();
    switcher.removeAllGraphicsContexts();
    if (context) {
        switcher.addGraphicsContext(*context);
        if (context->display) {
            m_Width = context->display->width;
            m_Height = context->display->height;
        }
    }
}

void DisplayManager::onResize(int width, int height, GameFlow& flow) {
    m_Width = width;
    m_Height = height;
    Qe::FlowManager& switcher = flow.getFlowManager();
    switcher.removeAllGraphicsContexts();
    if (m_Context) switcher.addGraphicsContext(*m_Context);
    flow.onResolutionChanged();
}

void DisplayManager::setMainFrameBuffer() {
    if (m_Context) m_Context->setBackFrameBuffer();
}

void DisplayManager::calculatePostEffect() { m_PostEffectActive = m_GlowEnabled && m_GlowStrength != 0; }
