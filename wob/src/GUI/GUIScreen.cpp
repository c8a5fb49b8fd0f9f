/*
 * Runs one GUI page through its life: construction, initialisation, activation, input, rendering
 * and deactivation. Activate and Deactivate only set the state and call Update(0); Update moves
 * the state on, polling the handler until it reports each phase done. Handler, components,
 * navigation layout and touch handler work on the same page, the handler through pointers into the
 * screen's own members. Initialize must come before Activate, since the constructor creates the
 * movie without its root node. A null handler is allowed and counts as ready at each phase.
 */
#include "GUI/GUIScreen.h"

#include "GUI/GUI.h"
#include "GUI/GUILog.h"
#include "GUI/GUIQEMovie.h"

#include <cstring>

namespace GUI {

tClassRTI<cGUIScreenHandler> cGUIScreenHandler::s_ClassRTI("cGUIScreenHandler");

bool cGUIScreenHandler::OnDeactivate(float)
{
    // Polled at each update while deactivating, so a busy group delays the end; without a group it
    // is done at once.
    return m_ComponentGroup == nullptr || !m_ComponentGroup->IsProcessing();
}

cGUIScreen::cGUIScreen(cGUIScreenHandler* handler, const Qe::PureString& screenName,
                       const Qe::PureString& movieName, cGUIScreenCollection* collection)
    : m_Handler(handler), m_Collection(collection)
{
    s32 length = screenName.length() > 0 ? screenName.length() : 0;
    if (length > MaxNameLength) {
        log_gui.write(Qe::WARNING, "GUI: screen name \"%n\" is longer than %n bytes; cut", screenName, MaxNameLength);
        length = MaxNameLength;
    }
    // No terminator is stored: a 32-byte name fills the array, so m_NameLength must go with every
    // read.
    if (length > 0) std::memcpy(m_Name, screenName.data(), static_cast<size_t>(length));
    m_NameLength = length;
    // The pointers lead to members of this screen, so they hold exactly as long as the screen that
    // deletes the handler.
    if (m_Handler) {
        m_Handler->m_Screen = this;
        m_Handler->m_ComponentGroup = &m_ComponentGroup;
        m_Handler->m_NavigationLayout = &m_NavigationLayout;
        m_Handler->m_TouchHandler = &m_TouchHandler;
        m_Handler->m_Collection = collection;
        m_ComponentGroup.SetListener(
            cGUIComponentGroup::Listener::create<cGUIScreenHandler, &cGUIScreenHandler::ComponentCallback>(m_Handler));
    }
    m_MovieName.set(movieName.data(), movieName.length());
    Set(Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie(movieName)), static_cast<cGUIQEMovieNode*>(nullptr));
}

cGUIScreen::~cGUIScreen()
{
    if (IsMovieShown()) GetMovie()->Hide();
    // Deleted in the destructor's body, while the members the handler points to still exist.
    delete m_Handler;
    m_Handler = nullptr;
}

bool cGUIScreen::HasName(const Qe::PureString& name) const
{
    // Compares with the stored, possibly cut name: a screen made with 40 bytes keeps 32, and the
    // full 40 no longer match.
    return name.length() == m_NameLength && (m_NameLength == 0 || std::memcmp(name.data(), m_Name, m_NameLength) == 0);
}

bool cGUIScreen::IsMovieShown() const
{
    return GetMovie() && GetMovie()->IsShown();
}

void cGUIScreen::Initialize(Qe::LoadRepository& repository, cGraphicsLib* lib, Qe::Fp::Scene* scene)
{
    const Qe::SharedPointer<cGUIQEMovie> movie = GetMovie();
    movie->Initialize(Qe::PureString(m_MovieName.data(), m_MovieName.length()), repository, lib, scene);
    // The constructor passed a null node; the root is taken once the movie is initialised, before
    // the handler and components are.
    Set(movie, movie->GetRoot());
    if (m_Handler) m_Handler->OnInitialize(repository);
    m_ComponentGroup.Initialize();
}

void cGUIScreen::Upload(Qe::UploadRepository& repository)
{
    if (m_Handler) m_Handler->OnUpload(repository);
}

void cGUIScreen::PostInitialize()
{
    GetMovie()->PostInitialize();
    if (m_Handler) m_Handler->OnPostInitialize();
    m_ComponentGroup.PostInitialize();
}

void cGUIScreen::Activate(unsigned flags)
{
    m_Active = true;
    m_State = StatePreActivating;
    if (m_Handler) m_Handler->Activate(static_cast<int>(flags));
    // Takes the first step at once: with a base handler this single call goes from pre-activating
    // through activating to active.
    Update(0);
}

void cGUIScreen::Deactivate(unsigned flags)
{
    if (!m_Active) return;
    if (m_State == StatePreActivating) {
        // The handler never started activating: nothing to wind down.
        Deactivated();
        return;
    }
    if (m_ComponentGroup.IsActive()) m_ComponentGroup.Deactivate();
    if (m_Handler) m_Handler->Deactivate(static_cast<int>(flags));
    // Set after the handler's Deactivate, so Update(0) can already finish the wind-down if
    // OnDeactivate agrees.
    m_State = StateDeactivating;
    Update(0);
}

void cGUIScreen::Deactivated()
{
    if (m_Handler) m_Handler->Deactivated();
    m_ComponentGroup.Deactivated();
    m_NavigationLayout.OnDeactivate();
    m_Active = false;
    m_State = StateInactive;
    // Hidden last, so the handler and components wind down with the movie still shown.
    if (IsMovieShown()) GetMovie()->Hide();
}

void cGUIScreen::Update(float dt)
{
    m_TouchHandler.Update(dt);
    m_ComponentGroup.Update(dt);
    switch (m_State) {
    case StatePreActivating:
        // The state stays as it is, so the next update asks again; nothing is shown until then.
        if (m_Handler && !m_Handler->OnPreActivate(dt)) return;
        if (!IsMovieShown()) GetMovie()->Show();
        m_ComponentGroup.Activate();
        GetMovie()->Process(0);
        if (m_Handler) m_Handler->StartActivation();
        // The handler may have deactivated the screen from StartActivation.
        if (m_State != StatePreActivating) return;
        m_NavigationLayout.OnActivate();
        m_State = StateActivating;
        [[fallthrough]];
    case StateActivating:
        if (!m_Handler || m_Handler->OnActivate(dt)) {
            m_State = StateActive;
            m_NavigationLayout.CheckFocusedObject();
        }
        break;
    case StateDeactivating:
        if (!m_Handler || m_Handler->OnDeactivate(dt)) Deactivated();
        break;
    case StateActive:
        if (m_Handler) m_Handler->OnUpdate(dt);
        if (m_NavigationLayout.IsFocusShown()) m_NavigationLayout.CheckFocusedObject();
        break;
    default:
        break;
    }
}

bool cGUIScreen::OnButtonEvent(sButtonEventData& event)
{
    if (m_State != StateActive) return false;
    if (m_Handler && m_Handler->OnButtonEvent(event)) return true;
    return m_NavigationLayout.OnButtonEvent(event);
}

bool cGUIScreen::OnTouchEvent(sTouchEventData& event)
{
    if (m_State != StateActive) return false;
    if (m_Handler && m_Handler->OnTouchEvent(event)) return true;
    return m_TouchHandler.OnTouch(event);
}

void cGUIScreen::OnGestureEvent(sGestureData& gesture)
{
    if (m_State != StateActive) return;
    // Gestures have no consumed result, so the touch handler gets them whatever the handler did.
    if (m_Handler) m_Handler->OnGestureEvent(gesture);
    m_TouchHandler.OnGesture(gesture);
}

void cGUIScreen::PreRender()
{
    if (!IsMovieShown()) return;
    GetMovie()->Process(gGUI.GetLastFrameTime());
    if (m_Handler) m_Handler->OnPreRender();
}

void cGUIScreen::Render()
{
    if (!IsMovieShown()) return;
    if (m_Handler) m_Handler->OnRender();
}

void cGUIScreen::AutoRegisterTouchableComponents(bool clear)
{
    if (clear) m_TouchHandler.RemoveAllEventHandlers();
    for (int i = 0; i < m_ComponentGroup.GetComponentCount(); ++i) {
        cGUIComponent* component = m_ComponentGroup.GetComponentByIndex(i);
        if (!component) continue;
        // Components without the touch interface yield null and are skipped.
        if (cGUITouchInputHandler* receiver = component->GetInterface<cGUITouchInputHandler>())
            receiver->AddTo(&m_TouchHandler);
    }
}

} // namespace GUI
