/*
 * Drives screens and components without real content and records what is called on them. The
 * collection makes one screen per letter and gives each a recording handler; all the handlers
 * append to one log owned by the test, so the order of calls across screens can be compared.
 * Public fields set beforehand decide the answers, such as refusing activation or staying busy.
 * Orientation calls go to a separate list inside the collection.
 */
#pragma once
// The screen tests' kit: a handler that records every call and answers as
// the test sets, a component that stays busy for a set number of updates
// after it is deactivated, and a collection of screens made in code whose
// orientation operations are recorded.
#include "GUI/GUIComponent.h"
#include "GUI/GUIScreen.h"
#include "GUI/GUIScreenCollection.h"

#include <string>
#include <vector>

namespace GUITest {

class RecordingHandler : public GUI::cGUIScreenHandler {
public:
    explicit RecordingHandler(std::vector<std::string>* log, std::string tag = "") : m_Log(log), m_Tag(std::move(tag)) {}

    void Activate(int flags) override
    {
        lastActivateFlags = flags;
        Note("Activate");
    }
    bool OnPreActivate(float) override
    {
        Note("OnPreActivate");
        // With a count of 2 the first two calls return false and the third returns true; the count
        // then stays at 0.
        if (preActivateRefusals > 0) {
            --preActivateRefusals;
            return false;
        }
        return true;
    }
    void StartActivation() override
    {
        Note("StartActivation");
        // Read before the optional Deactivate below, so it shows the movie's state as activation
        // starts. The handler must already belong to a screen here.
        movieShownAtStart = m_Screen->IsMovieShown();
        if (deactivateOnStart) m_Screen->Deactivate(0);
    }
    bool OnActivate(float) override
    {
        Note("OnActivate");
        return activateDone;
    }
    void OnUpdate(float) override { Note("OnUpdate"); }
    void Deactivate(int) override { Note("Deactivate"); }
    bool OnDeactivate(float dt) override
    {
        Note("OnDeactivate");
        // While deactivateDone is false the && skips the base class, so its part of the
        // deactivation waits too; after that the base class gives the answer.
        return deactivateDone && cGUIScreenHandler::OnDeactivate(dt);
    }
    void Deactivated() override { Note("Deactivated"); }
    void OnComponentEvent(int event, int id) override { Note("Event" + std::to_string(event) + ":" + std::to_string(id)); }
    bool OnButtonEvent(GUI::sButtonEventData& event) override
    {
        lastButton = event.button;
        Note("Button");
        return consume;
    }
    bool OnTouchEvent(GUI::sTouchEventData&) override
    {
        Note("Touch");
        return consume;
    }
    void OnGestureEvent(GUI::sGestureData&) override { Note("Gesture"); }
    void OnPreRender() override { Note("OnPreRender"); }
    void OnRender() override { Note("OnRender"); }

    int preActivateRefusals = 0;
    bool activateDone = true;
    bool deactivateDone = true;
    bool deactivateOnStart = false;
    bool consume = false;
    bool movieShownAtStart = false;
    int lastActivateFlags = -1;
    int lastButton = -1;

private:
    // The log is borrowed and not checked for null: it must outlive the handler.
    void Note(const std::string& what) { m_Log->push_back(m_Tag + what); }

    std::vector<std::string>* m_Log;
    std::string m_Tag;
};

// Busy for `busyUpdates` group updates after its Deactivate.
class BusyComponent : public GUI::cGUIComponent {
public:
    BusyComponent(GUI::cGUIComponentGroup* group, int id, int busy) : cGUIComponent(group, id), busyUpdates(busy)
    {
        m_State = StateActivateWithGroup;
    }
    void Activate() override { m_State |= StateActive; }
    void Update(float) override
    {
        // With busyUpdates 2, Deactivate sets remaining to 2; the first Update leaves 1 and the
        // component busy, the second reaches 0 and clears the busy bit.
        if ((m_State & StateBusy) && --remaining <= 0) m_State &= ~StateBusy;
    }
    void Deactivate() override
    {
        m_State &= ~StateActive;
        remaining = busyUpdates;
        // A count of 0 never sets the busy bit, so no update is needed to finish.
        if (remaining > 0) m_State |= StateBusy;
    }
    // Drops the active and busy bits but keeps the constructor's flag for the next activation.
    void Deactivated() override { m_State &= StateActivateWithGroup; }

    int busyUpdates = 0;
    int remaining = 0;
};

class TestCollection : public GUI::cGUIScreenCollection {
public:
    // Screens named by the letters of `names`, each with a recording
    // handler whose calls go to `log` tagged "<name>.".
    TestCollection(const std::string& names, std::vector<std::string>* log)
    {
        for (char n : names) {
            // For "AB" the log gets entries such as "A.Activate" and "B.Activate".
            auto* handler = new RecordingHandler(log, std::string(1, n) + ".");
            const std::string name(1, n);
            AddScreen(new GUI::cGUIScreen(handler, name.c_str(), "", this));
        }
    }
    RecordingHandler& Handler(char name)
    {
        // The cast holds for screens made by the constructor; one added with another kind of
        // handler must not be asked for here.
        return *static_cast<RecordingHandler*>(Screen(name)->GetHandler());
    }
    GUI::cGUIScreen* Screen(char name)
    {
        const std::string s(1, name);
        return GetScreenByName(s.c_str());
    }
    // The screens' names in a list, as text.
    static std::string Names(const Qe::DynamicArray<GUI::cGUIScreen*>& list)
    {
        std::string out;
        // Names are joined without a separator, in list order: screens A and B give "AB".
        for (int i = 0; i < list.count; ++i) out.append(list[i]->GetName().data(), list[i]->GetName().length());
        return out;
    }

    void PrepareForOrientationChange() override
    {
        orientationCalls.push_back("Prepare");
        // Runs after "Prepare" is recorded, so whatever the callback sets off is listed behind it.
        if (onPrepare) onPrepare(*this);
    }
    // BeReadyForOrientationChangeNow only records its call, so this answer changes only when the
    // test sets the field.
    bool IsReadyForOrientationChange() const override { return readyForOrientation; }
    void BeReadyForOrientationChangeNow() override { orientationCalls.push_back("BeReadyNow"); }
    void ChangeOrientation(int orientation) override
    {
        orientationCalls.push_back("Change" + std::to_string(orientation));
    }
    void OnResolutionChanged() override {}
    void UpdateBackgroundAnimation(bool show) override { backgroundShown.push_back(show); }
    void Deactivated() override
    {
        ++collectionDeactivated;
        cGUIScreenCollection::Deactivated();
    }

    std::vector<std::string> orientationCalls;
    std::vector<bool> backgroundShown;
    void (*onPrepare)(TestCollection&) = nullptr;
    bool readyForOrientation = false;
    int collectionDeactivated = 0;
};

} // namespace GUITest
