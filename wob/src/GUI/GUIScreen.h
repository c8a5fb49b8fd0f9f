#pragma once
// A screen is one page of a screen collection: a UI movie, the components on
// it, a pad-navigation layout and a touch handler. What a page does lives in
// its handler; the screen runs the activation state machine, forwards each
// phase to the handler and passes input on only while fully active.
#include "GUI/GUIComponent.h"
#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUITouchInputHandler.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/String.h"
#include "qe/Types.h"

class cGraphicsLib;

namespace Qe {
class LoadRepository;
class UploadRepository;
namespace Fp {
class Scene;
}
} // namespace Qe

namespace GUI {

class cGUIScreen;
class cGUIScreenCollection;
struct sButtonEventData;
struct sTouchEventData;
struct sGestureData;

// The application derives one handler per page; the base answers every
// question "done" so a plain screen activates and deactivates at once.
class cGUIScreenHandler {
public:
    static tClassRTI<cGUIScreenHandler> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cGUIScreenHandler() = default;
    virtual void OnInitialize(Qe::LoadRepository&) {}
    virtual void OnUpload(Qe::UploadRepository&) {}
    virtual void OnPostInitialize() {}
    // The screen has been asked to activate.
    virtual void Activate(int) {}
    // Ready to begin activating.
    virtual bool OnPreActivate(float) { return true; }
    // The movie is shown and the components are activated.
    virtual void StartActivation() {}
    // Activation finished.
    virtual bool OnActivate(float) { return true; }
    virtual void OnUpdate(float) {}
    virtual void Deactivate(int) {}
    // Deactivation finished: by default once no component is busy.
    virtual bool OnDeactivate(float);
    virtual void Deactivated() {}
    virtual void OnComponentEvent(int, int) {}
    // True when consumed.
    virtual bool OnButtonEvent(sButtonEventData&) { return false; }
    virtual bool OnTouchEvent(sTouchEventData&) { return false; }
    virtual void OnGestureEvent(sGestureData&) {}
    virtual void OnPreRender() {}
    virtual void OnRender() {}

    // The component group's event delegate.
    void ComponentCallback(int event, int componentId) { OnComponentEvent(event, componentId); }

    cGUIScreen* m_Screen = nullptr;
    cGUIComponentGroup* m_ComponentGroup = nullptr;
    cGUINavigationLayout* m_NavigationLayout = nullptr;
    cGUITouchHandler* m_TouchHandler = nullptr;
    cGUIScreenCollection* m_Collection = nullptr;
};

class cGUIScreen : public cGUIQEMovieNodeOwner {
public:
    static constexpr int MaxNameLength = 32;

    enum State : u8 {
        StateInactive = 0,
        StatePreActivating = 1,
        StateActivating = 2,
        StateDeactivating = 3,
        StateActive = 4,
    };

    // Takes the handler (deleted with the screen). Names over 32 bytes are
    // cut (logged).
    cGUIScreen(cGUIScreenHandler* handler, const Qe::PureString& screenName, const Qe::PureString& movieName,
               cGUIScreenCollection* collection);
    cGUIScreen(const cGUIScreen&) = delete;
    cGUIScreen& operator=(const cGUIScreen&) = delete;

    ~cGUIScreen() override;
    virtual void Initialize(Qe::LoadRepository& repository, cGraphicsLib* lib, Qe::Fp::Scene* scene);
    virtual void Upload(Qe::UploadRepository& repository);
    virtual void PostInitialize();
    virtual void Activate(unsigned flags);
    virtual void Deactivate(unsigned flags);
    virtual void Deactivated();
    virtual void Update(float dt);
    // Consumed only in the active state.
    virtual bool OnButtonEvent(sButtonEventData& event);
    virtual bool OnTouchEvent(sTouchEventData& event);
    virtual void OnGestureEvent(sGestureData& gesture);
    virtual void PreRender();
    virtual void Render();
    virtual bool IsActive() const { return m_Active; }

    // Puts every component that takes touches into the touch handler,
    // emptying its receiver list first when `clear` is set.
    void AutoRegisterTouchableComponents(bool clear);

    Qe::PureString GetName() const { return Qe::PureString(m_Name, m_NameLength); }
    bool HasName(const Qe::PureString& name) const;
    u8 GetState() const { return m_State; }
    cGUIScreenHandler* GetHandler() const { return m_Handler; }
    cGUIScreenCollection* GetCollection() const { return m_Collection; }
    cGUIComponentGroup& GetComponentGroup() { return m_ComponentGroup; }
    cGUINavigationLayout& GetNavigationLayout() { return m_NavigationLayout; }
    cGUITouchHandler& GetTouchHandler() { return m_TouchHandler; }
    bool IsMovieShown() const;

    cGUIComponentGroup m_ComponentGroup;
    cGUINavigationLayout m_NavigationLayout;
    cGUITouchHandler m_TouchHandler;
    cGUIScreenHandler* m_Handler = nullptr;
    cGUIScreenCollection* m_Collection = nullptr;
    bool m_Active = false;
    u8 m_State = StateInactive;
    s32 m_NameLength = 0;
    char m_Name[MaxNameLength] = {};
    // Read by the alternative navigator: an independent screen may stay
    // active beneath a pop-up; the background animation plays under it.
    bool m_Independent = true;
    bool m_PlayBackgroundAnim = true;

private:
    // Made into the movie's path with the graphics library Initialize gets.
    Qe::String m_MovieName;
};

} // namespace GUI
