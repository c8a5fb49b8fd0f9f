/*
 * Registers the operator menu's logic type. Its commands record their own name and, Process aside,
 * set a flag to true, so no setting is changed and nothing is drawn; the IsFactorySettings query
 * is answered from its flag without a record.
 */
#include "CTessel/RGX/OperatorMenu.h"

#include "CTessel/RGX/StandInCalls.h"

TSTargetDesc* OperatorMenu::GetDescStatic() {
    return TSDescribeClassOnce<OperatorMenu>(TSTarget::GetDescStatic(), "OperatorMenu");
}

bool OperatorMenu::IsFactorySettings() { return m_FactorySettings; }

void OperatorMenu::SetForceFactory() {
    StandInCalls::Record("OperatorMenu::SetForceFactory");
    m_ForceFactory = true;
}

void OperatorMenu::Activate() {
    StandInCalls::Record("OperatorMenu::Activate");
    m_Active = true;
}

void OperatorMenu::Process(float) { StandInCalls::Record("OperatorMenu::Process"); }

void OperatorMenu::SetFactorySettings() {
    StandInCalls::Record("OperatorMenu::SetFactorySettings");
    m_FactorySettings = true;
}

namespace {
const bool registered = TSTypeInitializer::Get().Add(&OperatorMenu::GetDescStatic);
}
