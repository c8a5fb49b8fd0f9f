#pragma once
// Lamps and the controllers that drive them. A lamp (Light) lists the
// controllers attached to it, each under the row the lamp has there, and
// follows the one it chose: the active controller of highest priority
// whose row for the lamp is claimed, the first attached among equals. With
// none it keeps its last power. A controller tells its lamps to choose again
// when that choice may change.
//
// Light1 is the table's lamp: a level that rises and falls towards the
// power at its own rates and shows as the brightness of one or two effect
// materials. SimpleLightController flashes its rows and runs lights along
// them.
//
// Rows and counts come from downloaded descriptions and saved states: a row
// outside the controller is ignored with a log; a saved block that is short,
// holds a flag byte other than 0 or 1 or a number that is not finite fails
// its load and leaves the object as it was. Per-frame work allocates nothing.
#include "physics/StateIO.h"
#include "qe/Array.h"
#include "qe/Vector.h"
#include "table/Processable.h"

namespace Qe {
class EffectMaterial;
namespace Fp {
class Space;
}
} // namespace Qe

class LightController;

class Light {
public:
    struct Attachment {
        LightController* controller = nullptr;
        int row = 0;
    };

    Light() = default;
    virtual ~Light();
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    // Each (controller, row) pair once, in attach order.
    void addController(LightController& controller, int row);
    // Forgets every pair of that controller (a controller going away).
    void removeController(LightController& controller);
    // The choice is made again before the next power is read.
    void markDirty() { m_Dirty = true; }
    void updateCurrentController();
    // The chosen controller's power for this lamp, or the last one.
    f32 power();
    // Where the lamp stands, for running lights; the origin without a node.
    virtual Qe::Point3_float worldPosition() const { return Qe::Point3_float(); }

    const LightController* currentController() const;
    int controllerCount() const { return m_Attachments.count; }

protected:
    Qe::DynamicArray<Attachment> m_Attachments;
    bool m_Dirty = true;     // choose again before the next power
    int m_Chosen = -1;       // index of the attachment followed, -1 for none
    f32 m_Power = 0.0f;
};

// The table's lamp. Each frame the level moves towards the power by the
// rise or fall rate x dt without passing it; a new level is written as
// dark + level x (full - dark) into the materials' brightness parameter.
class Light1 : public Light, public Processable {
public:
    static constexpr f32 kNeverApplied = -42.0f;

    // The brightness parameter of each material: "additiveAmount", else
    // "amount", else "alpha". A material with none of them gets nothing
    // written (logged once, here).
    void setMaterials(Qe::EffectMaterial* first, Qe::EffectMaterial* second = nullptr);
    void setSpace(Qe::Fp::Space* space) { m_Space = space; }
    Qe::Fp::Space* space() const { return m_Space; }
    Qe::EffectMaterial* material(int i) const { return m_Materials[i]; }
    int brightnessParameter(int i) const { return m_Parameters[i]; }

    void process(f32 dt) override;
    Qe::Point3_float worldPosition() const override;

    // The level as one f32; a short block or a level outside 0 to 1 fails.
    void saveState(Physics::StateWriter& out) const;
    bool loadState(Physics::StateReader& in);

    f32 m_FullPower = 1.0f;
    f32 m_Dark = 0.0f;
    f32 m_RiseRate = 0.0f;
    f32 m_FallRate = 0.0f;
    f32 m_Level = 0.0f;
    f32 m_AppliedLevel = kNeverApplied;
    bool m_AutoHide = false;

private:
    void apply();

    Qe::EffectMaterial* m_Materials[2] = {nullptr, nullptr};
    int m_Parameters[2] = {-1, -1};
    Qe::Fp::Space* m_Space = nullptr;
};

class LightController {
public:
    LightController() = default;
    virtual ~LightController();
    LightController(const LightController&) = delete;
    LightController& operator=(const LightController&) = delete;

    // The light's row is its position in the list.
    void addLight(Light& light) { m_Lights.add(&light); }
    int lightCount() const { return m_Lights.count; }
    // Null once the light is gone.
    Light* light(int row) const { return m_Lights[row]; }
    // A light going away leaves its row empty.
    void forgetLight(Light& light);

    // Attaches the controller to each of its lights under the light's row.
    virtual void initialize();
    // Every light chooses its controller again.
    void setLightsDirty();
    // Turns the controller on or off; its lights choose again.
    void setControllerActive(bool active);

    // Whether a lamp on that row may follow this controller now.
    virtual bool isActive(int row) const;
    virtual f32 power(int row) const = 0;

    s32 m_Priority = 0;
    bool m_Active = false;

protected:
    Qe::DynamicArray<Light*> m_Lights;
};

class SimpleLightController : public LightController, public Processable {
public:
    struct Row {
        f32 onTime = 0.0f;
        f32 offTime = 0.0f;
        s32 changesLeft = 0;  // below 0: endless
        f32 periodTime = 0.0f;
        f32 delay = 0.0f;
        bool lit = false;
        bool claimed = false;
        bool keep = false;
    };

    SimpleLightController() = default;

    // Also one row per light: off, not claimed, no changes.
    void initialize() override;
    bool isActive(int row) const override;
    f32 power(int row) const override;
    bool hasControlledLights() const;

    void setFlashing(int row, f32 onTime, f32 offTime, int count, bool isOnAtBegin, f32 delay, bool keep);
    void setRunningLight_idx(f32 onTime, f32 offTime, int count, bool isOnAtBegin, f32 delayStep, bool keep);
    // Delays grow with each lamp's distance from the centre (speed > 0) or
    // shrink towards the farthest lamp (speed < 0); speed 0 starts every row
    // at once.
    void setRunningLight_radial(f32 onTime, f32 offTime, int count, bool isOnAtBegin, const Qe::Point3_float& centre,
                                f32 speed, bool keep);
    // Delays grow along the direction from the lamp furthest back; speed 0
    // starts every row at once.
    void setRunningLight_linear(f32 onTime, f32 offTime, int count, bool isOnAtBegin,
                                const Qe::Vector3_float& direction, f32 speed, bool keep);
    bool isFinished(int row) const;
    bool isFinished() const;
    void setActive(int row);
    void setActive();

    void process(f32 dt) override;

    // Active flag (u8); when set, per row: on time, off time (f32), changes
    // left (s32), period time, delay (f32), lit, claimed, keep (u8).
    void saveState(Physics::StateWriter& out) const;
    bool loadState(Physics::StateReader& in);

    int rowCount() const { return m_Rows.count; }
    const Row& row(int i) const { return m_Rows[i]; }

private:
    bool validRow(int row, const char* operation) const;
    void claim(int row, bool claimed);
    void processRow(int i, f32 dt);

    Qe::DynamicArray<Row> m_Rows;
};
