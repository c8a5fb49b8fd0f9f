/*
 * Records the two operator actions by name in StandInCalls, changing no setting or counter, and
 * adds the type's description function to TSTypeInitializer during static initialisation.
 */
#include "CTessel/RGX/SettingsHandler.h"

#include "CTessel/RGX/StandInCalls.h"

TSTargetDesc* SettingsHandler::GetDescStatic() {
    return TSDescribeClassOnce<SettingsHandler>(TSTarget::GetDescStatic(), "SettingsHandler");
}

void SettingsHandler::ApplyAllSettings() { StandInCalls::Record("SettingsHandler::ApplyAllSettings"); }
void SettingsHandler::OnresetBookings() { StandInCalls::Record("SettingsHandler::OnresetBookings"); }

namespace {
const bool registered = TSTypeInitializer::Get().Add(&SettingsHandler::GetDescStatic);
}
