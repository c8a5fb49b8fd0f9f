#include "DemoTable.h"

#include "qe/Log.h"
#include "tablelist/TableList.h"

namespace {
Qe::Log log_demo(Qe::log, "demotable", Qe::INFO);

// "demo.qep|", or a folder's "<folder>/demo.qep|".
bool isDemoPackage(Qe::PureString dataPath) {
    const Qe::PureString name("demo.qep|");
    if (!dataPath.endsWith(name)) return false;
    const int before = dataPath.length() - name.length();
    return before == 0 || dataPath[before - 1] == '/';
}
} // namespace

const TableInfo* demoTableEntry() {
    for (int i = 0; i < tableInfo.count; ++i)
        if (isDemoPackage(Qe::PureString(tableInfo[i].dataPath))) return &tableInfo[i];
    log_demo.write(Qe::ERROR, "the table list holds no demo.qep (its meta/table.cfg missing or unreadable)");
    return nullptr;
}
