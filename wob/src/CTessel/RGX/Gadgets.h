#pragma once
// Sprite gadgets: frame-by-frame texture animations on groups of table-model
// nodes. A manager ("GadgetManager") owns the runtime gadget set of its
// gadgets, shows one of them at a time and remembers which parts were
// started, so that a loaded state replays them. A gadget ("Gadget") uses the
// manager's part names; a classic gadget ("Gadget_Classic") names its own.
//
// Descriptions come from downloads: a gadget whose frame stem is not a file
// name of the table, with more than 9999 frames of a kind (the frame
// numbers have four digits) or more parts than the set holds, is refused at
// load with a report and stays inert; one with no parts or no foreground
// frames is never shown or played (each attempt is logged).
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"
#include "qe/Array.h"

class Gadget;
class TSGadget;

class GadgetManager : public TSTarget {
public:
    static constexpr s32 kNone = INT32_MIN;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    ~GadgetManager() override;

    // Takes the set out of the table, then deletes it.
    void DestroyGeometry() override;
    void PreSave() override {}
    // Replays every recorded part from frame 0 and shows the last gadget
    // with recorded parts (or the loaded VisibleObj).
    bool PostLoad() override;
    // Nothing shown, nothing recorded, the set rewound.
    void Reset() override;

    // Adds the gadget to the set (made on the first call); its index, or -1
    // for a gadget refused.
    int RegisterGadget(TSGadget* gadget);
    // Records and starts part `part` of the gadget and shows it.
    void Play(TSGadget* gadget, int part);
    // Shows the gadget of that index (none for a negative one).
    void Show(int index);
    Gadget* GetGadgetSet() const { return m_Set; }

    void SetVisibleObj(const s32& v) { m_VisibleObj = v; }
    void SetGadgetStates(const Qe::DynamicArray<s32>& v) { m_GadgetStates = v; }
    void Setgeometry_base(const TSStr& v) { m_GeometryBase = v; }

    s32 m_VisibleObj = kNone;
    Qe::DynamicArray<s32> m_GadgetStates;
    TSStr m_GeometryBase;
    Qe::DynamicArray<TSGadget*> m_Gadgets;

private:
    Gadget* m_Set = nullptr;
};

class TSObjectPVPGadgetManager : public TSObjectPVP<GadgetManager*> {
public:
    TSObjectPVPGadgetManager() : TSObjectPVP<GadgetManager*>("GadgetManager") {}
};

class TSGadget : public TSTarget {
public:
    static constexpr s64 kUnset = INT64_MIN;
    static constexpr s64 kMaxFrames = 9999;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Registers with the manager (none: reported, inert).
    void AddToLoadRepository(const Qe::PureString& a, const Qe::PureString& b) override;
    void Initialize() override {}
    // Adds the geometry and its frames to the set; its index, or -1 when
    // the description is refused (reported).
    virtual int Create();

    // Parts and foreground frames to show: false (logged for `operation`)
    // for a gadget that has none or was refused.
    bool Showable(const char* operation) const;
    int PartCount() const;
    int GetIndex() const { return m_Index; }

    void OnsetVisible(const s64&);
    void OnReSet(const s64&);
    void Onplay(const s64& part);

    void SetgadgetManager(GadgetManager* const& v) { m_Manager = v; }
    void SetBackground_base(const TSStr& v) { m_BackgroundBase = v; }
    void SetBackground_frames(const s64& v) { m_BackgroundFrames = v; }
    void SetBackground_FPS(const f32& v) { m_BackgroundFps = v; }
    void SetForeground_base(const TSStr& v) { m_ForegroundBase = v; }
    void SetForeground_frames(const s64& v) { m_ForegroundFrames = v; }
    void SetForeground_FPS(const f32& v) { m_ForegroundFps = v; }
    void SetForeground_looped(const bool& v) { m_ForegroundLooped = v; }
    void SetForeground_NumOfParts(const s64& v) { m_NumOfParts = v; }

    GadgetManager* m_Manager = nullptr;
    TSStr m_BackgroundBase;
    s64 m_BackgroundFrames = kUnset;
    f32 m_BackgroundFps = -3.4028235e38f;
    TSStr m_ForegroundBase;
    s64 m_ForegroundFrames = kUnset;
    f32 m_ForegroundFps = -3.4028235e38f;
    bool m_ForegroundLooped = true;
    s64 m_NumOfParts = kUnset;

protected:
    // Create with the parts named after `partBase`.
    int CreateGeometry(const TSStr& partBase);

    s32 m_Index = -1;
};

class TSGadgetClassic : public TSGadget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    int Create() override { return CreateGeometry(m_GeometryBase); }

    void Setgeometry_base(const TSStr& v) { m_GeometryBase = v; }

    TSStr m_GeometryBase;
};
