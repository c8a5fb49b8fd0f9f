#pragma once
// The engine's two entry points for the application: initialize once the
// window and its GL context exist, then step once per displayed frame.
//
//   Qe::initialize(width, height, context);   // boot object current
//   while (!gameFlow.hasQuit()) { Qe::step(dt); context->swap(); }
//   Qe::shutdown();                            // before the context goes
#include "qe/Types.h"

namespace Qe {
class GraphicsContext;
class Graphics;

// Telemetry catalogue first (onInitializeFirst), the applet, the log level,
// the display manager (the main context joins the game flow's switcher),
// one game-pad configuration with all seven flags, the logic host interface
// (createHostInterface), the script VM, the class registry (which needs the
// VM), the sound manager, both random generators, the game flow, and the
// boot object made current. `context` may be null (tests without GL).
// Initialised again after shutdown, the engine boots afresh: no boot error,
// quit or frame count of the earlier run is kept.
void initialize(int width, int height, GraphicsContext* context);

// One frame: frame hooks and statistics, one sub-step (two halves when dt
// exceeds 0.025 s) of controller, game flow, GUI skins, process manager and
// network, the after-sub-step hooks, then the sound flags, rendering, the
// profile's timed save and the sound manager.
void step(float dt);

// Seeds both shared generators (Qe::fastRandom, Qe::goodRandom) with one
// value, after initialize has seeded them from the clock: a scripted run
// with the same seed draws the same numbers.
void seedRandom(u32 seed);

// Ends the game flow's objects and the sound manager; the GL context must
// still be current.
void shutdown();

// Written by the platform's input stand-in into the pad after the pads are
// read each sub-step (the pad's state is cleared at every read).
using PadWriter = void (*)();
void setPadWriter(PadWriter writer);

// The application runs in the background (sounds and frames paused).
void setPaused(bool paused);
bool isPaused();

// Frames stepped since initialize, and the last frame's dt.
struct FrameStatistics {
    u64 frames = 0;
    float lastDt = 0;
};
const FrameStatistics& frameStatistics();

// Tests watch the order of a sub-step's work: the observer hears
// "controller", "gameflow", "skin", "processes", "net" for each sub-step.
using StepObserver = void (*)(const char* stage);
void setStepObserver(StepObserver observer);

} // namespace Qe
