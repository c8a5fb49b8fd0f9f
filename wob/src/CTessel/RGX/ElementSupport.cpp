#include "CTessel/RGX/ElementSupport.h"

#include "CTessel/RGX/TSTable.h"
#include "CTessel/Common/TSLog.h"

TSTable* TSTableOf(const TSTarget* object) { return object ? TSTable::Of(object->GetEngine()) : nullptr; }

PlayTable* TSPhysicsTableOf(const TSTarget* object) {
    TSTable* table = TSTableOf(object);
    return table ? table->m_PhysicsTable : nullptr;
}

bool TSCheckDataName(const TSTarget* object, const char* property, const TSStr& name) {
    const Qe::PureString text = name.view();
    bool safe = true;
    for (int i = 0; i < text.length() && safe; ++i) {
        const char c = text[i];
        safe = c != '/' && c != '\\' && c != '|' && !(c == '.' && i + 1 < text.length() && text[i + 1] == '.');
    }
    if (!safe)
        log_ts.write(Qe::ERROR, "\"%n\": %n \"%n\" is not a file name of the table; nothing is loaded for it",
                     object->GetName().view(), Qe::PureString(property), text);
    return safe;
}
