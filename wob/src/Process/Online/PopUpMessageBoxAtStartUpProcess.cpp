/*
 * Both processes here end on their own, and they differ in when they act on the GUI. The start-up
 * one passes its start and work steps without waiting and navigates in OnStop, which cancelling
 * also reaches. The tip one polls in OnWork: false means try again next tick, true means finished,
 * whether or not a box was opened. Its constructor also records the call in two file-level
 * variables, which last until Reset.
 */
#include "Process/Online/PopUpMessageBoxAtStartUpProcess.h"

#include "Catalogue/PTSHandler.h"
#include "GUI/GUI.h"
#include "GUI/GUIScreenCollection.h"
#include "Process/Online/PushNotificationManager.h"
#include "WOB_GUI/GUIMsgBox.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxHandler.h"
#include "shell/UserProfile.h"

namespace {
int gStartUpMessageStarts = 0;
bool gStartUpMessageFirst = false;

GUI::cGUIScreenCollection* startupScreensLayer()
{
    // The first layer with the name decides: the result is whatever its class record converts to,
    // and no later layer is tried.
    const GUI::GUILayerList& layers = GUI::gGUI.GetLayers();
    for (int i = 0; i < layers.count; ++i) {
        GUI::cGUILayer* layer = layers[i].get();
        if (!layer || layer->GetLayerName() != Qe::PureString("Screens")) continue;
        cObjectPtr object(layer, layer->GetClass());
        return object.Get<GUI::cGUIScreenCollection>();
    }
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------- start-up

cStartupPaidAppProcess::cStartupPaidAppProcess() : PlatformLib::Process(Qe::PureString("cHRBStartupAppProcess"), true) {}

bool cStartupPaidAppProcess::OnStart(double)
{
    m_Step = StepFinished;
    return true;
}

bool cStartupPaidAppProcess::OnWork(double) { return true; }

bool cStartupPaidAppProcess::OnStop(double)
{
    // Also reached through OnCancel, so a canceled or failed process leaves the current screen
    // alone.
    if (IsCanceled() || HasError()) return true;
    GUI::cGUIScreenCollection* screens = startupScreensLayer();
    if (!screens) return true;
    // FindScreenByName returns an index, so 0 is a hit and only a negative result picks the table
    // screen.
    const Qe::PureString entry(screens->FindScreenByName(Qe::PureString("CollectionScreen")) >= 0 ? "CollectionScreen"
                                                                                                : "TableScreen");
    screens->NavToEntryPoint(entry, 128, 0);
    return true;
}

bool cStartupPaidAppProcess::OnCancel(double dt) { return OnStop(dt); }

// --------------------------------------------------------------- start tip

cPopUpMessageBoxAtStartUpProcess::cPopUpMessageBoxAtStartUpProcess(bool show)
    : PlatformLib::Process(Qe::PureString("cPopUpMessageBoxAtStartUpProcess"), true), m_Show(show)
{
    ++gStartUpMessageStarts;
    gStartUpMessageFirst = show;
}

bool cPopUpMessageBoxAtStartUpProcess::OnWork(double)
{
    const bool pending = cKPPushNotificationManager::Exists() && cKPPushNotificationManager::Get()->m_Pending;
    if (pending || cGUIMsgBoxHandler::IsActiveNow()) return false;
    if (!m_Show) return true;
    const sStartTip& tip = gPTSHandler.m_StartTip;
    if (tip.quantity <= 0) return true;
    // The profile is asked only once nothing blocks the screen and a tip exists, so waiting ticks
    // never touch its count for the stamp.
    if (!userProfile.checkStartTip(tip.stamp, tip.quantity)) return true;
    // Lets the manager drop a notification with this same text for a while, so the player does not
    // read it twice.
    if (cKPPushNotificationManager::Exists()) cKPPushNotificationManager::Get()->SetLastStartTipInfo(tip.key);
    PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(Qe::PureString(tip.key), 2, 1, 0));
    box->AddFunction(Qe::PureString("CONTINUE"), 0, cGUIMsgBoxProcess::Handler(), 0);
    userProfile.forceWrite(false);
    return true;
}

int cPopUpMessageBoxAtStartUpProcess::GetStartCount() { return gStartUpMessageStarts; }

bool cPopUpMessageBoxAtStartUpProcess::WasLastFirstStart() { return gStartUpMessageFirst; }

void cPopUpMessageBoxAtStartUpProcess::Reset()
{
    gStartUpMessageStarts = 0;
    gStartUpMessageFirst = false;
}
