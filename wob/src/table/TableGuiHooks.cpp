/*
 * Defines the shared hooks object; clearing assigns a default-built one over it.
 */
#include "table/TableGuiHooks.h"

TableGuiHooks tableGuiHooks;

void TableGuiHooks::clear() {
    *this = TableGuiHooks();
}
