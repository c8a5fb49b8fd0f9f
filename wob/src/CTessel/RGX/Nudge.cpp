#include "CTessel/RGX/Nudge.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/RGX/StandInCalls.h"

TSTargetDesc* NudgeManager::GetDescStatic() {
    return TSDescribeClassOnce<NudgeManager>(TSTarget::GetDescStatic(), "NudgeManager");
}

void NudgeManager::Describe(TSTargetDesc& desc) {
    static TSInt64PVP tilt, limit;
    tilt.SetDefaultValue(0);
    limit.SetDefaultValue(0);
    desc.AddProperty("Tilt", TSBindSetter<&NudgeManager::SetTilt>(), TSBindGetter<&NudgeManager::m_Tilt>(), &tilt, 2);
    desc.AddProperty("tiltLimit", TSBindSetter<&NudgeManager::SettiltLimit>(),
                     TSBindGetter<&NudgeManager::m_TiltLimit>(), &limit, 2);
}

void NudgeManager::Initialize() {
    m_Tiltables.removeAll();
    TSEngine* engine = GetEngine();
    const int id = Tiltable::StaticGetInterfaceID();
    for (int i = 0; i < engine->GetObjectCount(); ++i) {
        TSTarget* object = engine->GetObject(unsigned(i));
        if (void* tiltable = object->GetDesc()->Cast(object, id)) m_Tiltables.add(static_cast<Tiltable*>(tiltable));
    }
}

void NudgeManager::Nudge() { StandInCalls::Record("NudgeManager::Nudge"); }
void NudgeManager::Process() { StandInCalls::Record("NudgeManager::Process"); }
void NudgeManager::FullReset() { StandInCalls::Record("NudgeManager::FullReset"); }

void NudgeManager::TiltEnableAll() {
    for (int i = 0; i < m_Tiltables.count; ++i) m_Tiltables[i]->TiltEnable();
}

namespace {
const bool registeredNudge = TSTypeInitializer::Get().Add(&NudgeManager::GetDescStatic);
}
