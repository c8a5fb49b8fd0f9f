#pragma once
// The display manager (global displayManager): the display's size and font
// scale, the main graphics context (the one the game flow uploads to and
// the dot-matrix displays draw on) with its graphics front end, the stereo
// and glow switches, and what a resize does.
#include "qe/Types.h"

namespace Qe {
class Graphics;
class GraphicsContext;
} // namespace Qe

class GameFlow;

class DisplayManager {
public:
    // Not owned. The context joins the game flow's switcher.
    void setMainContext(Qe::GraphicsContext* context, Qe::Graphics* graphics, GameFlow& flow);
    // New display size: the switcher's contexts are the main context alone
    // again, then the current flow object hears of it.
    void onResize(int width, int height, GameFlow& flow);
    // The display's size. The controller's screen orientation follows its
    // shape, which is what the GUI picks its landscape or portrait forms
    // by: a display taller than wide is portrait (1, or 3 when it already
    // was), any other landscape (0, or 2 when it already was).
    void setSize(int width, int height);

    // Binds the view's own frame buffer of the main context.
    void setMainFrameBuffer();
    // Whether the glow post effect runs this frame.
    void calculatePostEffect();
    // Ends the frame's use of the display (before the flow renders).
    void releaseFrame() {}

    int m_Width = 0;
    int m_Height = 0;
    float m_FontScale = 1.0f;
    Qe::GraphicsContext* m_Context = nullptr;
    Qe::Graphics* m_Graphics = nullptr;
    bool m_Stereoscopic = false;
    float m_StereoFactor = 0.0f;
    bool m_GlowEnabled = false;
    u16 m_GlowStrength = 0;
    bool m_PostEffectActive = false;
};

extern DisplayManager displayManager;
