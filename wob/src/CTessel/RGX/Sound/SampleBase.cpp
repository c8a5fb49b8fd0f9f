#include "CTessel/RGX/Sound/SampleBase.h"

#include "CTessel/RGX/StandInCalls.h"

TSTargetDesc* SampleBase::GetDescStatic() {
    return TSDescribeClassOnce<SampleBase>(TSTarget::GetDescStatic(), "SampleBase");
}

void SampleBase::Describe(TSTargetDesc& desc) {
    static TSIntPVP id;
    id.SetDefaultValue(-1);
    desc.AddProperty("soundID", TSBindSetter<&SampleBase::SetSoundID>(), TSBindGetter<&SampleBase::m_SoundID>(), &id, 0);
}

TSTargetDesc* DirectPositionedSoundBase::GetDescStatic() {
    return TSDescribeClassOnce<DirectPositionedSoundBase>(*SampleBase::GetDescStatic(), "DirectPositionedSoundBase");
}

void GrouppedSampleInterface::HandleGroups(TSEngine*) { StandInCalls::Record("GrouppedSampleInterface::HandleGroups"); }

void DirectPositionedSoundBase::CheckStack(TSTable*) { StandInCalls::Record("DirectPositionedSoundBase::CheckStack"); }

namespace {
const bool registered = TSTypeInitializer::Get().Add(&SampleBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DirectPositionedSoundBase::GetDescStatic);
}
