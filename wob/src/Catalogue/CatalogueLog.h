#pragma once
// The catalogue's one logger ("catalogue"): the package handler, its entries
// and the table catalogue report through it.
#include "qe/Log.h"

extern Qe::Log log_catalogue;
