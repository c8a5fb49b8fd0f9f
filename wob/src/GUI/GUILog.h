#pragma once
// The GUI's logger.
#include "qe/Log.h"

namespace GUI {
extern Qe::Log log_gui;
}
