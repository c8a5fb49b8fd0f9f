#include "CTessel/RGX/Mechanics.h"

#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/TSTable.h"

TSTargetDesc* TSAnimation::GetDescStatic() {
    return TSDescribeClassOnce<TSAnimation>(TSTarget::GetDescStatic(), "Animation");
}

void TSAnimation::Describe(TSTargetDesc& desc) {
    static TSInt64PVP ball;
    ball.SetDefaultValue(INT64_MIN);
    static TSAnimationPVP animation;
    desc.AddProperty("ball_idx", TSBindSetter<&TSAnimation::SetBallIdx>(), TSBindGetter<&TSAnimation::m_BallIdx>(),
                     &ball, 2);
    desc.AddProperty("Animation", TSBindSetter<&TSAnimation::SetAnimation>(),
                     TSBindGetter<&TSAnimation::m_Animation>(), &animation, 2);
}

void TSAnimation::AddToLoadRepository(const Qe::PureString&, const Qe::PureString&) {
    TSTable* table = TSTableOf(this);
    if (!table || m_Animation.GetLength() == 0 || !TSCheckDataName(this, "Animation", m_Animation)) return;
    // A ball index beyond the table's 32 balls names no ball.
    if (m_BallIdx >= 0 && m_BallIdx < 32)
        m_Player = table->AddAnimationBallPlayer(m_Animation.view(), int(m_BallIdx));
    else
        m_Player = table->AddAnimationPlayer(m_Animation.view());
}

TSTargetDesc* MechanicsBase::GetDescStatic() {
    return TSDescribeClassOnce<MechanicsBase>(*StateHolder::GetDescStatic(), "MechanicsBaseBase");
}

void MechanicsBase::Describe(TSTargetDesc& desc) {
    TSResourceTarget::DeclareResource<MechanicsBase>(desc);
    static TSInt64PVP state;
    desc.AddProperty("state", TSBindSetter<&MechanicsBase::SetState>(), TSBindGetter<&MechanicsBase::m_State>(),
                     &state, 3);
}

void MechanicsBase::Initialize() {
    TSTable* table = TSTableOf(this);
    if (table && m_Player) table->AddAnimFinishedTarget(m_Player, kAnimFinishedOrder, this);
}

namespace {
const bool registeredMechanics = TSTypeInitializer::Get().Add(&TSAnimation::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&MechanicsBase::GetDescStatic);
}
