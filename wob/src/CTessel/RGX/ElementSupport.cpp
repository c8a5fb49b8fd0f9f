/*
 * Gives playfield elements their way from a logic object to its table and physics table, and wraps
 * name checks, space lookups and timer creation so that failure comes back as null or false. The
 * caller tests the answer and goes on without the resource.
 */
#include "CTessel/RGX/ElementSupport.h"

#include "CTessel/Common/TSCommonObjects1/Timer.h"
#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/TSTable.h"

TSTable* TSTableOf(const TSTarget* object) { return object ? TSTable::Of(object->GetEngine()) : nullptr; }

PlayTable* TSPhysicsTableOf(const TSTarget* object) {
    TSTable* table = TSTableOf(object);
    return table ? table->m_PhysicsTable : nullptr;
}

bool TSCheckDataName(const TSTarget* object, const char* property, const TSStr& name) {
    const Qe::PureString text = name.view();
    bool safe = true;
    // The scan ends at the first refused character. A single dot passes, so "a.b" is accepted and
    // "a..b" is not; an empty name is accepted too.
    for (int i = 0; i < text.length() && safe; ++i) {
        const char c = text[i];
        safe = c != '/' && c != '\\' && c != '|' && !(c == '.' && i + 1 < text.length() && text[i + 1] == '.');
    }
    if (!safe)
        log_ts.write(Qe::ERROR, "\"%n\": %n \"%n\" is not a file name of the table; nothing is loaded for it",
                     object->GetName().view(), Qe::PureString(property), text);
    return safe;
}

Timer* TSMakeOwnTimer(TSTarget& owner, const Qe::String& name) {
    TSEngine* engine = owner.GetEngine();
    if (!engine) return nullptr;
    const TSStr timerName = engine->GetAllocator().Allocate(name);
    // The cast gives null both for a failed creation and for an object of another type, so one
    // test covers the two.
    auto* timer = dynamic_cast<Timer*>(engine->AddObject(TSStr("Timer"), timerName, timerName, true));
    if (!timer)
        log_ts.write(Qe::WARNING, "%n %n: no timer \"%n\" could be made", owner.GetTypeName().view(),
                     owner.GetName().view(), Qe::PureString(name));
    return timer;
}

Qe::Fp::Space* TSSpaceOrReport(TSTarget* object, const TSStr& name) {
    TSTable* t = TSTableOf(object);
    if (!t) return nullptr;
    Qe::Fp::Space* space = t->GetSpaceByName(name.view());
    if (!space) t->ReportMissingSpace(object, name.view());
    return space;
}
