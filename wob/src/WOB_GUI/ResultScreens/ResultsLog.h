#pragma once
// The result screens' logger ("results" under the engine's log).
#include "qe/Log.h"

extern Qe::Log log_results;
