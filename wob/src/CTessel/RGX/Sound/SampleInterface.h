#pragma once
// A sample under the control of a table's rules. A SampleInterface plays,
// loops and stops one sample and can restart it once it has ended. A
// GrouppedSampleInterface makes rules compete for a sound group: of all
// requests for one group in a logic step only the most important plays,
// when the table's step reaches HandleGroups.
#include "CTessel/Common/TSProcessable.h"
#include "CTessel/RGX/Sound/SampleBase.h"

#include <map>
#include <vector>

// Logic type "SampleInterface", processed in queue 3 while it watches a
// looped voice.
class SampleInterface : public TSProcessableTarget<kProcessSamples> {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // A description without `sample` leaves the interface inert (reported).
    void Initialize() override;
    // stop, then processing as configured.
    void Reset() override;
    // While processing: a held voice that has ended starts again
    // (playLooped, which ends processing; an automatic restart happens at
    // most once per enableProcess). A wave that loops by itself never ends.
    void Process(float dt) override;

    // stop, then the sample starts; its voice is held only with
    // forceInstance (a voice not held cannot be stopped here).
    void Onplay(const s64& = 0);
    // stop, then the sample starts and its voice is held.
    void OnplayLooped(const s64& = 0);
    // The held voice, if any, stops, marked as stopped by its owner (a
    // resume after a pause leaves it silent), and is let go; processing
    // ends after the queue's current pass.
    void Onstop(const s64& = 0);
    void OnplayCheck(const s64& = 0);

    void Setsample(SampleBase* const& v) { m_sample = v; }
    void SetforceInstance(const bool& v) { m_forceInstance = v; }

    static unsigned SignalplayCheckResultIndex;

    SampleBase* m_sample = nullptr;
    bool m_forceInstance = false;
    SfxInstance m_Voice;
};

// Logic type "GrouppedSampleInterface".
class GrouppedSampleInterface : public TSTarget {
public:
    // Sound groups 0 to kMaxGroups - 1; a request for any other group
    // (the unset -2^63 among them) is refused with notPlay.
    static constexpr s64 kMaxGroups = 1024;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Makes this engine's group list; a description without `sample`
    // leaves the interface inert (reported).
    void Initialize() override;
    // The engine's list goes with its logic objects, so a later engine at
    // the same address never sees its requests.
    ~GrouppedSampleInterface() override;

    // A request for this step: notPlay at once when the sample would not
    // play now or the group is out of range; otherwise it takes its
    // group's slot unless the request there has the same or a higher
    // priority (the first of equals wins).
    void Onplay(const s64& = 0);
    void OnplayCheck(const s64& = 0);

    // The end of the engine's step: each group's request starts, in
    // ascending group number; the list is emptied.
    static void HandleGroups(TSEngine* engine);
    // Empties every engine's list (registered with the global memory holder).
    static void CleanupGlobalMemory();

    void Setsample(SampleBase* const& v) { m_sample = v; }
    void SetsoundGroup(const s64& v) { m_soundGroup = v; }
    void Setpriority(const s64& v) { m_priority = v; }

    static unsigned SignalnotPlayIndex, SignalplayCheckResultIndex;

    SampleBase* m_sample = nullptr;
    s64 m_soundGroup = 0;
    s64 m_priority = 0;

    // Per engine, slot n: the request for sound group n in this step (or
    // none). Keyed by engine, so the two tables of the split mode stay apart.
    static std::map<const TSEngine*, std::vector<GrouppedSampleInterface*>> m_Groups;
};
