#pragma once
// The menus' logger ("menus" under the engine's log).
#include "qe/Log.h"

extern Qe::Log log_menus;
