/*
 * Defines the one "TS" log that the logic code shares.
 */
#include "CTessel/Common/TSLog.h"

Qe::Log log_ts(Qe::log, "TS", Qe::DEBUG);
