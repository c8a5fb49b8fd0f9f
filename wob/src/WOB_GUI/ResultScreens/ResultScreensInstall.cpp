/*
 * Defines the shared logger and makes the result screens and info panes known to the class
 * registry. The function collects the class records in a table, installs the two hooks that
 * connect running games to their result screens, and then initialises the records if the registry
 * is already up.
 */
#include "WOB_GUI/ResultScreens/ResultScreensInstall.h"

#include "WOB_GUI/ResultScreens/HSResultScreen.h"
#include "WOB_GUI/InfoPane/ChallengePane.h"
#include "WOB_GUI/InfoPane/DescriptionPane.h"
#include "WOB_GUI/InfoPane/LBPane.h"
#include "WOB_GUI/InfoPane/LBPaneData.h"
#include "WOB_GUI/InfoPane/PinballKingPane.h"
#include "WOB_GUI/InfoPane/InfoPane.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/ResultScreens/LBScreen.h"
#include "WOB_GUI/ResultScreens/LeaderboardData.h"
#include "WOB_GUI/ResultScreens/PublishToFBScreen.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "WOB_GUI/ResultScreens/StatisticsScreen.h"
#include "WOB_GUI/ResultScreens/SingleResultScreen.h"
#include "WOB_GUI/ResultScreens/TrophyScreen.h"

// The single definition behind the extern in ResultsLog.h.
Qe::Log log_results(Qe::log, "results", Qe::INFO);

void installResultScreens()
{
    // The records are this library's; naming them here links them into the
    // program, and the registry's initialisation (or this call, once it has
    // run) fills them.
    cClassRTIBase* const records[] = {
        &cLBScreen::s_ClassRTI,
        &cLBScreenDialSwitch::s_ClassRTI,
        &cLBScreenExtraTableListEntry::s_ClassRTI,
        &cBasicLeaderboardData::s_ClassRTI,
        &cOnlineHighscoreData::s_ClassRTI,
        &cBasicLeaderboardDataRow::s_ClassRTI,
        &cBasicLeaderboardDataDefaultRow::s_ClassRTI,
        &cPSOnlineLBDataRow::s_ClassRTI,
        &cHSResultScreen::s_ClassRTI,
        &cStatisticsScreen::s_ClassRTI,
        &cTrophyScreen::s_ClassRTI,
        &cTrophyIconComponent::s_ClassRTI,
        // The single-game result screen.
        &cSingleResultScreen::s_ClassRTI,
        &cSingleResultScreenInterface::s_ClassRTI,
        &cPublishToFBScreen::s_ClassRTI,
        // info panes
        &cInfoPaneLayer::s_ClassRTI,
        &cInfoPane::s_ClassRTI,
        &cInfoPaneDialSwitchBase::s_ClassRTI,
        &cInfoPaneDefaultDialSwitch::s_ClassRTI,
        &cInfoPaneQEADialSwitch::s_ClassRTI,
        &cDescriptionPane::s_ClassRTI,
        &cLBPane::s_ClassRTI,
        &cChallengePane::s_ClassRTI,
        &cPinballKingPane::s_ClassRTI,
        &cLBPaneRowBase::s_ClassRTI,
        &cLBPaneDefaultRow::s_ClassRTI,
        &cPSLBPaneOnlineRow::s_ClassRTI,
        &cPSLBPaneLocalRow::s_ClassRTI,
    };
    // The running table fills the hot-seat result screen before it shows it.
    installHotseatResultHooks();
    // Both hooks are installed ahead of the registry check, so they are in place even when the
    // call returns early below.
    installSingleResultScreenHook();
    // Before the registry is initialised there is nothing to do here, as its own initialisation
    // fills the records. Afterwards the loop fills the ones still open; records already
    // initialised are passed over, so a repeated call does not run InitClass on them twice.
    if (!cClassRTIRegistry::GetInstance().IsInitialized()) return;
    for (cClassRTIBase* record : records)
        if (!record->IsInitialized()) record->InitClass();
}
