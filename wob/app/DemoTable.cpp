/*
 * Builds the demo table's entry directly, without searching the table list, from the configuration
 * inside its package.
 */
#include "DemoTable.h"

#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "tablelist/TableList.h"

namespace {
Qe::Log log_demo(Qe::log, "demotable", Qe::INFO);
} // namespace

TableInfo demoTableInfo() {
    TableInfo info;
    Qe::DynamicArray<char> cfg;
    if (readWholeFile(*Qe::fileSystem, "demo.qep|meta/table.cfg", cfg))
        parseTableCfg(cfg.data(), cfg.count, info, "demo.qep|meta/table.cfg");
    else
        log_demo.write(Qe::ERROR, "demo.qep|meta/table.cfg cannot be read: the demo table keeps default values");
    // Set after the parse, so both paths hold whether or not the configuration was read.
    info.dataPath = "demo.qep|";
    info.soundFolder = "demo.qep|sfx/";
    return info;
}
