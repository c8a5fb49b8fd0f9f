#pragma once
// Sound objects of the table's logic: the sample base with its sound id,
// the grouped samples and the direct positioned sounds' queue. Stand-ins
// with the members the table calls (recorded in StandInCalls) until their
// classes are built.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"

class TSEngine;
class TSTable;

// Logic type "SampleBase".
class SampleBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void SetSoundID(const s32& v) { m_SoundID = v; }
    s32 GetSoundID() const { return m_SoundID; }

    s32 m_SoundID = -1;
};

// A reference to a sound object (type text "SampleBase").
struct TSObjectPVPSampleBase : TSObjectPVP<SampleBase*> {
    TSObjectPVPSampleBase() : TSObjectPVP<SampleBase*>("SampleBase") {}
};

struct GrouppedSampleInterface {
    // Plays the sample requests collected in the step.
    static void HandleGroups(TSEngine* engine);
};

// Logic type "DirectPositionedSoundBase".
class DirectPositionedSoundBase : public SampleBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    // Takes requests from the table's queue, once per step.
    static void CheckStack(TSTable* table);
};
