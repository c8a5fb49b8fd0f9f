/*
 * Lets several controllers compete for each lamp and turns the winner's brightness into material
 * values. A controller's initialize attaches it to its lights under their row numbers. A light
 * then asks its attachments for the active one of highest priority whenever it is dirty or its
 * chosen controller has let go, and Light1::process moves the shown level towards that power.
 * SimpleLightController keeps one flashing state per row, which its own process advances. Lights
 * and controllers hold plain pointers to each other, so each destructor detaches itself from the
 * other side.
 */
#include "table/Lights.h"

#include <cmath>

#include "qe/EffectMaterial.h"
#include "qe/Log.h"
#include "qe/Space.h"

namespace {

Qe::Log log_lights(Qe::log, "lights", Qe::INFO);

f32 finiteOrZero(f32 v) { return std::isfinite(v) ? v : 0.0f; }
// A speed that is negative or not finite counts as 0, which holds the lamp at its present level
// instead of moving it away from its target.
f32 rate(f32 v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

} // namespace

// ---- Light -------------------------------------------------------------------

Light::~Light() {
    // Without this the controllers would keep a dangling pointer in their light lists.
    for (const Attachment& a : m_Attachments) a.controller->forgetLight(*this);
}

void Light::addController(LightController& controller, int row) {
    // The same controller may attach once for each row, but a repeated pair is dropped, so running
    // initialize twice adds nothing.
    for (const Attachment& a : m_Attachments)
        if (a.controller == &controller && a.row == row) return;
    m_Attachments.add(Attachment{&controller, row});
    m_Dirty = true;
}

void Light::removeController(LightController& controller) {
    // Closes the gaps in place and keeps the order, which decides between equal priorities. One
    // controller may hold several attachments; all of them go.
    int kept = 0;
    for (int i = 0; i < m_Attachments.count; ++i)
        if (m_Attachments[i].controller != &controller) m_Attachments[kept++] = m_Attachments[i];
    m_Attachments.resize(kept);
    // The index may now point at another attachment or past the end, and currentController reads
    // it without looking at the dirty flag.
    m_Chosen = -1;
    m_Dirty = true;
}

// Picks among the active attachments only. With active priorities 5, 9 and 9 the second one wins,
// because the third is not strictly higher. With none active the choice is -1.
void Light::updateCurrentController() {
    int best = -1;
    for (int i = 0; i < m_Attachments.count; ++i) {
        const Attachment& a = m_Attachments[i];
        if (!a.controller->isActive(a.row)) continue;
        // A later controller takes over only with a strictly higher priority.
        if (best < 0 || a.controller->m_Priority > m_Attachments[best].controller->m_Priority) best = i;
    }
    m_Chosen = best;
    m_Dirty = false;
}

f32 Light::power() {
    // A chosen controller that let go without telling (switched off
    // directly) is replaced as if it had.
    if (m_Dirty ||
        (m_Chosen >= 0 && !m_Attachments[m_Chosen].controller->isActive(m_Attachments[m_Chosen].row)))
        updateCurrentController();
    // With no active controller the last power stays, so a lamp that is let go keeps its
    // brightness rather than going dark.
    if (m_Chosen >= 0) {
        const Attachment& a = m_Attachments[m_Chosen];
        m_Power = a.controller->power(a.row);
    }
    return m_Power;
}

const LightController* Light::currentController() const {
    return m_Chosen >= 0 ? m_Attachments[m_Chosen].controller : nullptr;
}

// ---- Light1 ------------------------------------------------------------------

void Light1::setMaterials(Qe::EffectMaterial* first, Qe::EffectMaterial* second) {
    m_Materials[0] = first;
    m_Materials[1] = second;
    for (int i = 0; i < 2; ++i) {
        m_Parameters[i] = -1;
        Qe::EffectMaterial* m = m_Materials[i];
        if (!m) continue;
        for (const char* name : {"additiveAmount", "amount", "alpha"}) {
            m_Parameters[i] = m->findParameterIndexByName(name);
            if (m_Parameters[i] >= 0) break;
        }
        if (m_Parameters[i] < 0)
            log_lights.write(Qe::WARNING, "lamp material %n has no brightness parameter; the lamp does not show",
                             m->name);
    }
    // New materials have not received the present level yet, so the next process must write it
    // even if the level does not move.
    m_AppliedLevel = kNeverApplied;
}

// Moves the level linearly by rate times dt and stops exactly at the target. With a rise rate of 4
// and steps of 0.1 s, a lamp going from 0 to 1 passes 0.4 and 0.8, and the third step is cut from
// 1.2 to 1.
void Light1::process(f32 dt) {
    dt = finiteOrZero(dt);
    const f32 target = power();
    if (m_Level < target) {
        const f32 next = m_Level + rate(m_RiseRate) * dt;
        m_Level = next < target ? next : target;
    } else if (m_Level > target) {
        const f32 next = m_Level - rate(m_FallRate) * dt;
        m_Level = next > target ? next : target;
    }
    if (m_Level != m_AppliedLevel) apply();
}

void Light1::apply() {
    // Level 0 gives the dark value and level 1 the full one: with 0.2 and 1.0, level 0.5 writes
    // 0.6.
    const f32 value = m_Dark + m_Level * (m_FullPower - m_Dark);
    for (int i = 0; i < 2; ++i)
        if (m_Materials[i] && m_Parameters[i] >= 0) m_Materials[i]->animatableSet(m_Parameters[i], value);
    m_AppliedLevel = m_Level;
    if (m_AutoHide && m_Space) m_Space->setVisible(m_Level > 0.0f);
}

Qe::Point3_float Light1::worldPosition() const {
    return m_Space ? m_Space->getWorldMatrix().getTranslation() : Qe::Point3_float();
}

void Light1::saveState(Physics::StateWriter& out) const { out.f32_(m_Level); }

bool Light1::loadState(Physics::StateReader& in) {
    const f32 level = in.f32_();
    if (!in.ok()) {
        log_lights.write(Qe::WARNING, "a lamp's saved level is cut short");
        return false;
    }
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well.
    if (!(level >= 0.0f && level <= 1.0f)) {
        log_lights.write(Qe::WARNING, "a lamp's saved level %n is not between 0 and 1", level);
        in.fail();
        return false;
    }
    m_Level = level;
    m_AppliedLevel = kNeverApplied;
    return true;
}

// ---- LightController -----------------------------------------------------------

LightController::~LightController() {
    for (Light* light : m_Lights)
        if (light) light->removeController(*this);
}

// Empties the slot instead of removing it: the index in the list is the row number, and removal
// would shift every later light to another row. This is why loops over the list test for null.
void LightController::forgetLight(Light& light) {
    for (Light*& l : m_Lights)
        if (l == &light) l = nullptr;
}

void LightController::initialize() {
    for (int row = 0; row < m_Lights.count; ++row)
        if (m_Lights[row]) m_Lights[row]->addController(*this, row);
}

void LightController::setLightsDirty() {
    for (Light* light : m_Lights)
        if (light) light->markDirty();
}

void LightController::setControllerActive(bool active) {
    // An unchanged state returns early, so the lights need not choose again.
    if (m_Active == active) return;
    m_Active = active;
    setLightsDirty();
}

bool LightController::isActive(int) const { return m_Active; }

// ---- SimpleLightController -----------------------------------------------------

void SimpleLightController::initialize() {
    LightController::initialize();
    // One flashing state per light, under the same index as in the light list.
    m_Rows.resize(0);
    m_Rows.resize(m_Lights.count);
}

bool SimpleLightController::validRow(int row, const char* operation) const {
    if (row >= 0 && row < m_Rows.count) return true;
    log_lights.write(Qe::WARNING, "%n: row %n is not one of the controller's %n rows; ignored", operation, row,
                     m_Rows.count);
    return false;
}

// A row competes for its light only while the controller is on and the row is claimed. A row
// waiting out its delay is unclaimed and leaves the light to others.
bool SimpleLightController::isActive(int row) const {
    return m_Active && row >= 0 && row < m_Rows.count && m_Rows[row].claimed;
}

f32 SimpleLightController::power(int row) const {
    return row >= 0 && row < m_Rows.count && m_Rows[row].lit ? 1.0f : 0.0f;
}

bool SimpleLightController::hasControlledLights() const {
    for (const Row& r : m_Rows)
        if (r.claimed || r.delay != 0.0f) return true;
    return false;
}

// The row must already be checked by the caller. Marking the light dirty makes it choose again,
// which a newly claimed row of higher priority needs in order to take over.
void SimpleLightController::claim(int row, bool claimed) {
    Row& r = m_Rows[row];
    if (r.claimed == claimed) return;
    r.claimed = claimed;
    if (m_Lights[row]) m_Lights[row]->markDirty();
}

// The count is of single changes, not on-off cycles: 3 from a lit start gives off, on, off. A
// negative count never runs out.
void SimpleLightController::setFlashing(int row, f32 onTime, f32 offTime, int count, bool isOnAtBegin, f32 delay,
                                        bool keep) {
    if (!validRow(row, "setFlashing")) return;
    Row& r = m_Rows[row];
    r.onTime = finiteOrZero(onTime);
    r.offTime = finiteOrZero(offTime);
    r.changesLeft = count;
    delay = finiteOrZero(delay);
    if (delay == 0.0f) {
        r.lit = isOnAtBegin;
        claim(row, true);
        r.periodTime = 0.0f;
    } else {
        claim(row, false);
        // Stored inverted, because processRow flips the row when the delay runs out and so arrives
        // at the wanted first state.
        r.lit = !isOnAtBegin;
    }
    r.delay = delay;
    r.keep = keep;
}

// Row i starts i steps late: with a step of 0.1 s, row 3 starts after 0.3 s.
void SimpleLightController::setRunningLight_idx(f32 onTime, f32 offTime, int count, bool isOnAtBegin, f32 delayStep,
                                                bool keep) {
    for (int i = 0; i < m_Rows.count; ++i)
        setFlashing(i, onTime, offTime, count, isOnAtBegin, static_cast<f32>(i) * delayStep, keep);
}

void SimpleLightController::setRunningLight_radial(f32 onTime, f32 offTime, int count, bool isOnAtBegin,
                                                   const Qe::Point3_float& centre, f32 speed, bool keep) {
    auto distance = [&](int i) -> f32 {
        if (!m_Lights[i]) return 0.0f;
        const Qe::Vector3_float d = m_Lights[i]->worldPosition() - centre;
        return std::sqrt(dot(d, d));
    };
    speed = finiteOrZero(speed);
    f32 farthest = 0.0f;
    if (speed < 0.0f)
        for (int i = 0; i < m_Rows.count; ++i) {
            const f32 r = distance(i);
            if (r > farthest) farthest = r;
        }
    for (int i = 0; i < m_Rows.count; ++i) {
        // Speed 0 would divide by zero: every row starts at once.
        f32 delay = 0.0f;
        if (speed > 0.0f) {
            delay = distance(i) / speed;
        } else if (speed < 0.0f) {
            delay = (distance(i) - farthest) / speed;
            if (delay < 0.0f) delay = 0.0f;
        }
        setFlashing(i, onTime, offTime, count, isOnAtBegin, finiteOrZero(delay), keep);
    }
}

// Delays grow with the position along the direction, measured from the lowest one: projections -3,
// 1 and 5 at speed 4 start after 0, 1 and 2 s. The direction is not normalised, so doubling its
// length doubles the delays.
void SimpleLightController::setRunningLight_linear(f32 onTime, f32 offTime, int count, bool isOnAtBegin,
                                                   const Qe::Vector3_float& direction, f32 speed, bool keep) {
    auto along = [&](int i) -> f32 {
        return m_Lights[i] ? dot(m_Lights[i]->worldPosition() - Qe::Point3_float(), direction) : 0.0f;
    };
    speed = finiteOrZero(speed);
    f32 first = 0.0f;
    for (int i = 0; i < m_Rows.count; ++i) {
        const f32 p = along(i);
        if (i == 0 || p < first) first = p;
    }
    for (int i = 0; i < m_Rows.count; ++i) {
        // Speed 0 would divide by zero: every row starts at once.
        f32 delay = speed != 0.0f ? (along(i) - first) / speed : 0.0f;
        // Catches NaN too. A negative delay must not reach setFlashing, since processRow leaves
        // such a row waiting.
        if (!(delay > 0.0f)) delay = 0.0f;
        setFlashing(i, onTime, offTime, count, isOnAtBegin, finiteOrZero(delay), keep);
    }
}

bool SimpleLightController::isFinished(int row) const {
    if (!validRow(row, "isFinished")) return true;
    return m_Rows[row].changesLeft == 0;
}

// Rows that flash without end do not count against this, whereas the check of a single row reports
// them as unfinished. A controller without rows is finished.
bool SimpleLightController::isFinished() const {
    for (const Row& r : m_Rows)
        if (r.changesLeft > 0) return false;
    return true;
}

void SimpleLightController::setActive(int row) {
    if (!validRow(row, "setActive")) return;
    m_Rows[row].claimed = true;
    // Without keep, processRow would let go of a row that has no changes left.
    m_Rows[row].keep = true;
}

void SimpleLightController::setActive() {
    for (Row& r : m_Rows) {
        r.claimed = true;
        r.keep = true;
    }
}

void SimpleLightController::process(f32 dt) {
    // A switched-off controller still advances its rows while any is claimed or delayed.
    if (!m_Active && !hasControlledLights()) return;
    dt = finiteOrZero(dt);
    for (int i = 0; i < m_Rows.count; ++i) processRow(i, dt);
}

void SimpleLightController::processRow(int i, f32 dt) {
    Row& r = m_Rows[i];
    if (r.delay > 0.0f) {
        r.delay -= dt;
        if (r.delay > 0.0f) return;
        r.periodTime = -r.delay;
        r.delay = 0.0f;
        r.lit = !r.lit;
        claim(i, true);
    } else if (r.delay < 0.0f) {
        return;
    }
    if (r.changesLeft != 0) {
        r.periodTime += dt;
        // Whole on-off cycles are taken at once (they leave the row as it
        // was), so a short phase against a long time, from a description or
        // a saved block, never loops long.
        const double cycle = static_cast<double>(r.onTime) + r.offTime;
        if (r.onTime > 0.0f && r.offTime > 0.0f && r.periodTime >= cycle) {
            double cycles = std::floor(r.periodTime / cycle);
            // A cycle uses up two changes, so a limited count allows at most half as many cycles.
            // With phases of 0.25 s, 1.75 s gathered and 10 changes left, 3 cycles go, leaving
            // 0.25 s and 4 changes; the loop below then makes one more change. With 5 left, the
            // cap is 2 cycles.
            if (r.changesLeft > 0 && cycles > r.changesLeft / 2) cycles = r.changesLeft / 2;
            r.periodTime = static_cast<f32>(r.periodTime - cycles * cycle);
            if (r.changesLeft > 0) r.changesLeft -= 2 * static_cast<s32>(cycles);
        }
        for (int step = 0; r.changesLeft != 0; ++step) {
            // What float rounding leaves over after the whole cycles.
            if (step == 4) {
                r.periodTime = 0.0f;
                break;
            }
            const f32 phase = r.lit ? r.onTime : r.offTime;
            if (r.periodTime < phase) break;
            r.lit = !r.lit;
            r.periodTime -= phase;
            if (r.changesLeft > 0) --r.changesLeft;  // a negative count flashes on without end
            // A phase of no length would flip the row for ever within one
            // frame: it takes at most one change per frame.
            if (!(phase > 0.0f)) break;
        }
    }
    // Once the changes are used up, keep decides whether the row holds its light in the last state
    // or gives it up to other controllers.
    if (r.changesLeft == 0) claim(i, r.keep);
}

// The number of rows is not written, so loading needs a controller with as many rows, and the
// field order must match loadState. A switched-off controller writes its flag alone.
void SimpleLightController::saveState(Physics::StateWriter& out) const {
    out.u8_(m_Active ? 1 : 0);
    if (!m_Active) return;
    for (const Row& r : m_Rows) {
        out.f32_(r.onTime);
        out.f32_(r.offTime);
        out.s32_(r.changesLeft);
        out.f32_(r.periodTime);
        out.f32_(r.delay);
        out.u8_(r.lit ? 1 : 0);
        out.u8_(r.claimed ? 1 : 0);
        out.u8_(r.keep ? 1 : 0);
    }
}

bool SimpleLightController::loadState(Physics::StateReader& in) {
    const u8 active = in.u8_();
    if (!in.ok()) {
        log_lights.write(Qe::WARNING, "a light controller's saved block is cut short");
        return false;
    }
    if (active > 1) {
        log_lights.write(Qe::WARNING, "a light controller's saved active flag is %n", active);
        in.fail();
        return false;
    }
    // Every row is read and checked before the first one changes.
    for (int pass = 0; pass < (active ? 2 : 0); ++pass) {
        Physics::StateReader rows = in;
        for (int i = 0; i < m_Rows.count; ++i) {
            Row r;
            r.onTime = rows.f32_();
            r.offTime = rows.f32_();
            r.changesLeft = rows.s32_();
            r.periodTime = rows.f32_();
            r.delay = rows.f32_();
            const u8 lit = rows.u8_(), claimed = rows.u8_(), keep = rows.u8_();
            if (!rows.ok()) {
                log_lights.write(Qe::WARNING, "a light controller's saved block is cut short");
                in.fail();
                return false;
            }
            if (!std::isfinite(r.onTime) || !std::isfinite(r.offTime) || !std::isfinite(r.periodTime) ||
                !std::isfinite(r.delay) || lit > 1 || claimed > 1 || keep > 1) {
                log_lights.write(Qe::WARNING, "row %n of a light controller's saved block is damaged", i);
                in.fail();
                return false;
            }
            r.lit = lit != 0;
            r.claimed = claimed != 0;
            r.keep = keep != 0;
            if (pass == 1) m_Rows[i] = r;
        }
        if (pass == 1) in = rows;
    }
    m_Active = active != 0;
    // The rows were written directly, without claim, so the lights have to be told to choose
    // again.
    setLightsDirty();
    return true;
}
