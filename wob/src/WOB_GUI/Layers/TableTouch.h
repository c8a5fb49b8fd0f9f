#pragma once
// Layers over a running table take their touches through the table's
// camera: the event gets the world ray of its screen point. Without a
// running table or a display the event is left as it came.
#include "GUI/GUITouchInputHandler.h"

void ConvertTouchToRunningTable(GUI::sTouchEventData& event);
void ConvertTouchToRunningTable(GUI::sGestureData& gesture);
