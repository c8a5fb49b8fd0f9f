#pragma once
// Where typed text goes on Linux: while a text entry (the on-screen
// keyboard's stand-in) has set a sink, the event pump hands it SDL's text
// input and key-down events first; a sink answers true for the events it
// used (typed text, Backspace) and leaves the rest (Enter, Esc, arrows) to
// the pad, so a dialog is still answered with the pad's buttons.
#include <SDL.h>

using TextInputSink = bool (*)(const SDL_Event& event);

// Null removes the sink.
void setTextInputSink(TextInputSink sink);
TextInputSink textInputSink();
