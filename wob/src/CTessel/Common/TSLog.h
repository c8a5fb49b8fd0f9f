#pragma once
// The logic system's log, "TS": reports of the logic (errors in descriptions
// and saves, registration limits) and the host's debug output stream.
#include "qe/Log.h"

extern Qe::Log log_ts;
