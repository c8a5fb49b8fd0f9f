#pragma once
// The demo table the program plays by default (--table demo), until the
// table list enters tables by their meta/table.cfg.
#include "tablelist/TableInfo.h"

// Its entry: data path "demo.qep|", sound folder "demo.qep|sfx/", and the
// values of its meta/table.cfg (read through the engine's file system;
// without the file the fields keep their defaults, reported by the
// reader).
TableInfo demoTableInfo();
