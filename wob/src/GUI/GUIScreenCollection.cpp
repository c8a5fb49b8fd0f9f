/*
 * Moves a layer between its screens and keeps the records that make going back possible.
 * Navigation calls on the collection pass to its navigator, which looks up the target by name,
 * retires the current screen, edits the history and activates the target. Process updates the
 * screens in the background list until they report inactive, then the current one, and resets the
 * whole navigation state once nothing is active. The navigators work directly on the collection's
 * lists, whose raw pointers refer to screens owned by m_Screens.
 */
#include "GUI/GUIScreenCollection.h"

#include "GUI/GUILog.h"
#include "GUI/GUIRay.h"
#include "GUI/GUIScreen.h"

namespace GUI {

namespace {

// Removes one entry per call, so a second entry for the same screen would stay. A screen that is
// not in the list changes nothing.
void removeFirst(Qe::DynamicArray<cGUIScreen*>& list, cGUIScreen* screen)
{
    for (int i = 0; i < list.count; ++i) {
        if (list[i] == screen) {
            list.removeAt(i);
            return;
        }
    }
}

} // namespace

tAbstractClassRTI<cGUIScreenCollectionNavigationInterface> cGUIScreenCollectionNavigationInterface::s_ClassRTI(
    "cGUIScreenCollectionNavigationInterface");
tClassRTI<cDefaultGUIScreenCollectionNavigator> cDefaultGUIScreenCollectionNavigator::s_ClassRTI(
    "cDefaultGUIScreenCollectionNavigator",
    [](tChildRTIClass& rti) { rti.AddParent<cGUIScreenCollectionNavigationInterface>(); });
tClassRTI<cKP3GUIScreenCollectionNavigator> cKP3GUIScreenCollectionNavigator::s_ClassRTI(
    "cKP3GUIScreenCollectionNavigator",
    [](tChildRTIClass& rti) { rti.AddParent<cGUIScreenCollectionNavigationInterface>(); });
tAbstractClassRTI<cGUIScreenCollection> cGUIScreenCollection::s_ClassRTI(
    "cGUIScreenCollection", [](tChildRTIClass& rti) { rti.AddParent<cGUILayer>(); });

// --- navigators ---------------------------------------------------------

void cGUIScreenCollectionNavigationInterface::DeactivateAndParkCurrent(unsigned deactivateFlags)
{
    // m_Current is left pointing at the old screen. A caller has to replace it straight
    // afterwards, or a parked screen would be updated and drawn twice, as current and as
    // background.
    cGUIScreen* current = m_Collection->m_Current;
    if (!current) return;
    current->Deactivate(deactivateFlags);
    // Deactivate may finish at once. Only a screen that is still active needs Process to go on
    // updating it.
    if (current->IsActive()) m_Collection->m_Background.add(current);
}

void cDefaultGUIScreenCollectionNavigator::NavForward(const Qe::PureString& name, unsigned activateFlags,
                                                      unsigned deactivateFlags)
{
    cGUIScreenCollection& c = *m_Collection;
    cGUIScreen* screen = c.GetScreenByName(name);
    // An unknown name and the screen already shown both leave the history untouched, so repeated
    // requests do not pile up entries.
    if (!screen || screen == c.m_Current) return;
    DeactivateAndParkCurrent(deactivateFlags);
    // The history may name a screen twice: going forward from A to B and then to A again gives A,
    // B, A.
    c.m_History.add(screen);
    // The target may still be winding down from an earlier visit. Left in the background list, it
    // would be updated and drawn twice per frame once it is current.
    c.RemoveFromActiveList(screen);
    c.m_Current = screen;
    screen->Activate(activateFlags);
}

void cDefaultGUIScreenCollectionNavigator::NavBack(unsigned count, unsigned activateFlags, unsigned deactivateFlags)
{
    cGUIScreenCollection& c = *m_Collection;
    // The first entry must survive, as the code below reads the last one. With three entries a
    // count of 1 or 2 is accepted, while 3 or more is refused outright rather than capped.
    if (count == 0 || count >= static_cast<unsigned>(c.m_History.count)) return;
    for (unsigned i = 0; i < count; ++i) c.m_History.removeAt(c.m_History.count - 1);
    cGUIScreen* last = c.m_History[c.m_History.count - 1];
    // Going back 2 in A, B, A ends on the screen already shown: the history is shortened, but the
    // screen is not restarted.
    if (last == c.m_Current) return;
    DeactivateAndParkCurrent(deactivateFlags);
    c.m_Current = last;
    c.RemoveFromActiveList(last);
    last->Activate(activateFlags);
}

void cDefaultGUIScreenCollectionNavigator::NavBackPrevious(unsigned, unsigned) {}

void cDefaultGUIScreenCollectionNavigator::NavBackTo(const Qe::PureString& name, unsigned, unsigned)
{
    cGUIScreenCollection& c = *m_Collection;
    if (c.m_Current && c.m_Current->HasName(name)) return;
    // Searches from the oldest entry, so a screen visited twice is returned to at its earliest
    // place. In A, B, C, D a return to B finds i = 1 and goes back 4 - 1 - 1 = 2 entries. A name
    // not in the history does nothing.
    for (int i = 0; i < c.m_History.count; ++i) {
        if (c.m_History[i]->HasName(name)) {
            // The screen returned to starts afresh: flags are not passed on.
            NavBack(static_cast<unsigned>(c.m_History.count - 1 - i), 0, 0);
            return;
        }
    }
}

void cDefaultGUIScreenCollectionNavigator::NavBackToEntryPoint(unsigned, unsigned)
{
    cGUIScreenCollection& c = *m_Collection;
    // With four entries this goes back three, leaving the one at index 0. A single entry is
    // already the entry point.
    if (c.m_History.count >= 2) NavBack(static_cast<unsigned>(c.m_History.count - 1), 0, 0);
}

void cDefaultGUIScreenCollectionNavigator::NavToEntryPoint(const Qe::PureString& name, unsigned activateFlags,
                                                           unsigned deactivateFlags)
{
    cGUIScreenCollection& c = *m_Collection;
    cGUIScreen* screen = c.GetScreenByName(name);
    if (!screen) {
        log_gui.write(Qe::ERROR, "GUI: layer %n has no screen \"%n\" to start at; nothing changes", c.GetLayerName(),
                      name);
        return;
    }
    // A current screen that is deactivating does not count as shown. It takes the full path below
    // and is activated again.
    if (screen == c.m_Current && screen->IsActive() && screen->GetState() != cGUIScreen::StateDeactivating) {
        // Already shown (or coming up): only the history starts over. Taking
        // it down and up again would run its activation a second time (its
        // handler's Activate, the events it raises, its menus' refreshes).
        c.m_History.removeAll();
        c.m_History.add(screen);
        return;
    }
    DeactivateAndParkCurrent(deactivateFlags);
    c.m_History.removeAll();
    c.m_Current = screen;
    // Matters also when the target was the current screen on its way out: DeactivateAndParkCurrent
    // may just have parked that same screen.
    c.RemoveFromActiveList(screen);
    c.m_History.add(screen);
    // During an orientation change the layer activates it once turned.
    if (!gGUI.IsOrientationChangePending()) screen->Activate(activateFlags);
}

void cDefaultGUIScreenCollectionNavigator::NavForwardFromEntryPoint(const Qe::PureString& entry,
                                                                    const Qe::PureString& name,
                                                                    unsigned activateFlags, unsigned deactivateFlags)
{
    cGUIScreenCollection& c = *m_Collection;
    cGUIScreen* entryScreen = c.GetScreenByName(entry);
    cGUIScreen* screen = c.GetScreenByName(name);
    // Both names are resolved before anything changes, so a wrong one cannot leave a half-built
    // history.
    if (!entryScreen || !screen) {
        log_gui.write(Qe::ERROR, "GUI: layer %n has no screen \"%n\" or \"%n\"; nothing changes", c.GetLayerName(),
                      entry, name);
        return;
    }
    DeactivateAndParkCurrent(deactivateFlags);
    c.m_History.removeAll();
    // The entry screen is only recorded, not activated. The history becomes entry, target, so a
    // later NavBack(1) leads to a screen that was not shown on the way in.
    c.m_History.add(entryScreen);
    c.m_Current = screen;
    c.m_History.add(screen);
    c.RemoveFromActiveList(screen);
    screen->Activate(activateFlags);
}

void cKP3GUIScreenCollectionNavigator::UpdateBackground()
{
    cGUIScreenCollection& c = *m_Collection;
    // Has to run after m_Current is replaced, because the flag is read from the new screen.
    if (c.m_Current) c.UpdateBackgroundAnimation(c.m_Current->m_PlayBackgroundAnim);
}

void cKP3GUIScreenCollectionNavigator::NavForward(const Qe::PureString& name, unsigned activateFlags,
                                                  unsigned deactivateFlags)
{
    cGUIScreenCollection& c = *m_Collection;
    cGUIScreen* screen = c.GetScreenByName(name);
    if (!screen || screen == c.m_Current) return;
    if (cGUIScreen* current = c.m_Current) {
        // Listed without asking whether it is still active: an independent screen needs the
        // updates and drawing, and the next Process drops one that has already finished.
        c.m_Background.add(current);
        // An independent screen stays active beneath the new one.
        if (!current->m_Independent) current->Deactivate(deactivateFlags);
    }
    c.m_Current = screen;
    screen->Activate(activateFlags);
    c.m_History.add(screen);
    // NavBack does not shorten this log, so NavBackPrevious can still find a screen that has left
    // the history.
    c.m_VisitLog.add(screen);
    c.RemoveFromActiveList(screen);
    UpdateBackground();
    // With the history A, B, C and C independent, the loop deactivates A and B and stops before
    // the last entry, C itself.
    if (screen->m_Independent) {
        // Screens kept beneath earlier ones are now covered for good.
        for (int i = 0; i + 1 < c.m_History.count; ++i) c.m_History[i]->Deactivate(deactivateFlags);
    }
}

void cKP3GUIScreenCollectionNavigator::NavBack(unsigned count, unsigned activateFlags, unsigned deactivateFlags)
{
    cGUIScreenCollection& c = *m_Collection;
    if (c.m_History.count >= 2) {
        // Caps the count instead of refusing it: with three entries, a count of 10 removes two and
        // ends at the entry point.
        for (unsigned i = 0; i < count && c.m_History.count > 1; ++i) c.m_History.removeAt(c.m_History.count - 1);
    }
    if (c.m_History.count == 0) return;
    cGUIScreen* last = c.m_History[c.m_History.count - 1];
    if (last == c.m_Current) return;
    DeactivateAndParkCurrent(deactivateFlags);
    c.m_Current = last;
    // A screen kept active beneath is not restarted.
    if (!last->IsActive()) last->Activate(activateFlags);
    // The screen returned to may have been waiting in the background list. It is current now and
    // must not be handled from both places.
    c.RemoveFromActiveList(last);
    UpdateBackground();
}

void cKP3GUIScreenCollectionNavigator::NavBackPrevious(unsigned activateFlags, unsigned deactivateFlags)
{
    cGUIScreenCollection& c = *m_Collection;
    if (c.m_VisitLog.count < 2) return;
    // The last log entry is the latest forward target, the one before it the previous target.
    // After going from entry A to B and then C, the log is B, C and the history A, B, C. This
    // returns to A and goes forward to B, leaving the log at B, C, B, so a second call leads to C.
    cGUIScreen* previous = c.m_VisitLog[c.m_VisitLog.count - 2];
    if (c.m_History.count >= 1) NavBack(static_cast<unsigned>(c.m_History.count - 1), 0, 0);
    NavForward(previous->GetName(), activateFlags, deactivateFlags);
}

// --- collection ---------------------------------------------------------

cGUIScreenCollection::cGUIScreenCollection()
{
    // The navigation methods use m_Navigator without a null check, so one is installed from the
    // start.
    SetNavigator(Qe::SharedPointer<cGUIScreenCollectionNavigationInterface>(new cDefaultGUIScreenCollectionNavigator));
}

cGUIScreenCollection::~cGUIScreenCollection()
{
    // Virtual calls made in a destructor stop at this class, so a derived class's Destroy or
    // Deactivated does not run from here.
    Destroy();
    // The navigator is shared and may outlive the collection, so its raw back pointer is cleared.
    if (m_Navigator) m_Navigator->SetCollection(nullptr);
    m_Navigator = Qe::SharedPointer<cGUIScreenCollectionNavigationInterface>();
}

void cGUIScreenCollection::SetNavigator(const Qe::SharedPointer<cGUIScreenCollectionNavigationInterface>& navigator)
{
    if (!navigator) return;
    // A navigator holds a single collection pointer, so one instance cannot serve two collections
    // at once.
    navigator->SetCollection(this);
    m_Navigator = navigator;
}

void cGUIScreenCollection::Destroy()
{
    // Must come before the deletes: active screens are still told, and the lists let go of their
    // pointers while these are valid.
    Deactivated();
    for (int i = 0; i < m_Screens.count; ++i) delete m_Screens[i];
    m_Screens.removeAll();
}

void cGUIScreenCollection::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics)
{
    // Passes on m_Scene as it is now, so SetScene has to be called earlier.
    for (int i = 0; i < m_Screens.count; ++i) m_Screens[i]->Initialize(repository, graphics, m_Scene);
    m_Current = nullptr;
}

void cGUIScreenCollection::Upload(Qe::UploadRepository& repository)
{
    for (int i = 0; i < m_Screens.count; ++i) m_Screens[i]->Upload(repository);
}

void cGUIScreenCollection::PostInitialize()
{
    for (int i = 0; i < m_Screens.count; ++i) m_Screens[i]->PostInitialize();
}

void cGUIScreenCollection::Process(float dt)
{
    // The index advances only past a screen that stays, since a removal brings another one to the
    // same place. Activity is asked again after Update because that call may be the one that
    // finishes the screen.
    for (int i = 0; i < m_Background.count;) {
        cGUIScreen* screen = m_Background[i];
        if (screen->IsActive()) screen->Update(dt);
        if (screen->IsActive())
            ++i;
        else
            m_Background.removeAt(i);
    }
    if (m_Current) m_Current->Update(dt);
    // Reached on each call while nothing is active, so an override of Deactivated has to bear
    // being repeated.
    if (!IsActive()) Deactivated();
}

void cGUIScreenCollection::PreRender()
{
    for (int i = 0; i < m_Background.count; ++i) m_Background[i]->PreRender();
    if (m_Current) m_Current->PreRender();
}

void cGUIScreenCollection::Render()
{
    // Background screens are drawn first and the current one last.
    for (int i = 0; i < m_Background.count; ++i) m_Background[i]->Render();
    if (m_Current) m_Current->Render();
}

bool cGUIScreenCollection::IsActive() const
{
    // A layer whose current screen is gone still counts as active while background screens wind
    // down.
    return m_Current != nullptr || m_Background.count > 0;
}

int cGUIScreenCollection::GetActiveScreenNum() const
{
    return m_Background.count + (m_Current ? 1 : 0);
}

bool cGUIScreenCollection::OnButtonEvent(sButtonEventData& event)
{
    return m_Current ? m_Current->OnButtonEvent(event) : false;
}

bool cGUIScreenCollection::OnTouchEvent(sTouchEventData& event)
{
    if (!m_Current) return false;
    ConvertToSceneRay(event, m_Scene);
    return m_Current->OnTouchEvent(event);
}

void cGUIScreenCollection::OnGestureEvent(sGestureData& gesture)
{
    if (!m_Current) return;
    ConvertToSceneRay(gesture, m_Scene);
    m_Current->OnGestureEvent(gesture);
}

void cGUIScreenCollection::Activate(const Qe::PureString& screenName, unsigned flags)
{
    // Activating the layer starts a new history at the named screen. A screen that has to leave
    // for it gets deactivate flags of 0.
    m_Navigator->NavToEntryPoint(screenName, flags, 0);
}

void cGUIScreenCollection::NavToEntryPoint(const Qe::PureString& name, unsigned activateFlags, unsigned deactivateFlags)
{
    m_Navigator->NavToEntryPoint(name, activateFlags, deactivateFlags);
}

void cGUIScreenCollection::NavForward(const Qe::PureString& name, unsigned activateFlags, unsigned deactivateFlags)
{
    m_Navigator->NavForward(name, activateFlags, deactivateFlags);
}

void cGUIScreenCollection::NavBack(unsigned count, unsigned activateFlags, unsigned deactivateFlags)
{
    m_Navigator->NavBack(count, activateFlags, deactivateFlags);
}

void cGUIScreenCollection::NavBackToEntryPoint(unsigned activateFlags, unsigned deactivateFlags)
{
    m_Navigator->NavBackToEntryPoint(activateFlags, deactivateFlags);
}

void cGUIScreenCollection::Deactivate(unsigned flags)
{
    if (!m_Current) return;
    m_Current->Deactivate(flags);
    // Even a screen already done stays listed until the next Process drops it.
    m_Background.add(m_Current);
    // Input stops at once, while the parked screen keeps being updated and drawn until it is done.
    // The history stays until Process finds nothing active.
    m_Current = nullptr;
}

void cGUIScreenCollection::Deactivated()
{
    // Only screens still active are told: a handler hears Deactivated once
    // per activation.
    if (m_Current && m_Current->IsActive()) m_Current->Deactivated();
    for (int i = 0; i < m_Background.count; ++i)
        if (m_Background[i]->IsActive()) m_Background[i]->Deactivated();
    // Clears the navigation state only. The screens stay in m_Screens and can be navigated to
    // again.
    m_Current = nullptr;
    m_Background.removeAll();
    m_History.removeAll();
    m_VisitLog.removeAll();
}

cGUIScreen* cGUIScreenCollection::GetScreenByName(const Qe::PureString& name) const
{
    const int index = FindScreenByName(name);
    return index >= 0 ? m_Screens[index] : nullptr;
}

int cGUIScreenCollection::FindScreenByName(const Qe::PureString& name) const
{
    // If two screens answer to one name, the one added first wins.
    for (int i = 0; i < m_Screens.count; ++i)
        if (m_Screens[i]->HasName(name)) return i;
    return -1;
}

int cGUIScreenCollection::GetOrientation() const
{
    return gGUI.GetOrientation();
}

void cGUIScreenCollection::RemoveFromActiveList(cGUIScreen* screen)
{
    // The active list is m_Background. The history and m_Current are not touched.
    removeFirst(m_Background, screen);
}

} // namespace GUI
