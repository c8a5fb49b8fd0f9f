/*
 * Logs one warning that identifies the object by type and name and gives the property and the kind
 * of thing it should name.
 */
#include "CTessel/Common/TSCommonObjects3/MissingReference.h"

#include "CTessel/Common/TSLog.h"
#include "qe/String.h"

void TSReportMissingReference(const TSTarget* object, const char* property, const char* what) {
    Qe::String who;
    who.format("%n %n", object->GetTypeName().view(), object->GetName().view());
    log_ts.write(Qe::WARNING, "%n: \"%n\" names no %n; it does nothing", who, Qe::PureString(property),
                 Qe::PureString(what));
}
