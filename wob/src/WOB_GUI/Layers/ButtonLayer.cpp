/*
 * Runs the row of shortcut hints as a state machine. Activate, Deactivate and ChangeButtons mostly
 * just set the wanted state, and Process carries it out frame by frame: showing the movie, filling
 * the row, playing the clips and hiding again. The current set is borrowed from the screen, so it
 * must stay alive while it is current; a copy of the ids and captions on show tells whether a
 * rebuild is due. For a turn of the display the set is kept while the layer hides, and
 * ChangeOrientation then brings it back with the movie of the new orientation.
 */
#include "WOB_GUI/Layers/ButtonLayer.h"

#include "GUI/Components/GUIAreaLayoutComponent.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIRay.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Components/ShortcutButton.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "qe/Animation.h"
#include "qe/Config.h"

#include <algorithm>
#include <cmath>
#include <cstring>

GUI::tGUILayerClassRTI<cButtonLayer> cButtonLayer::s_ClassRTI("cButtonLayer", [](tChildRTIClass& rti) {
    rti.AddParent<cWOBGUILayer>();
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("SupportOrientationChange",
                                                        RTI_OFFSET(cButtonLayer, m_SupportOrientation)));
    rti.AddProperty(
        new tSimpleRTIProperty<void*, bool>("UseDynamicArea", RTI_OFFSET(cButtonLayer, m_UseDynamicArea)));
    rti.AddProperty(new tSimpleRTIProperty<void*, signed char>("Padding", RTI_OFFSET(cButtonLayer, m_Padding)));
    // The movie names go through setters because each name has to be turned into a movie object;
    // the getters read the name back from that object.
    rti.AddProperty(new tManualRTIProperty<cButtonLayer, Qe::PureString>(
        "LandscapeMovie", &cButtonLayer::SetLandscapeMovieName, &cButtonLayer::GetLandscapeMovieName));
    rti.AddProperty(new tManualRTIProperty<cButtonLayer, Qe::PureString>(
        "PortraitMovie", &cButtonLayer::SetPortraitMovieName, &cButtonLayer::GetPortraitMovieName));
    rti.AddProperty(new tManualRTIProperty<cButtonLayer, Qe::PureString>("Movie", &cButtonLayer::SetMovieName,
                                                                          &cButtonLayer::GetMovieName));
});

// ---- the set ------------------------------------------------------------------------

bool cButtonLayer::cButtonSet::Add(int id, const Qe::PureString& captionKey, bool touchable, bool noIcon)
{
    if (Count() >= MaxEntries || id < 0 || id >= IconCount) {
        log_menus.write(Qe::ERROR, "menus: button set entry %n refused (at most %n entries, ids 0 to 7)", id,
                        MaxEntries);
        return false;
    }
    // The count is a public field, so it is brought into 0 to 4 before it serves as an index; a
    // written -2 would otherwise address memory in front of the entries.
    m_Count = Count();
    sEntry& entry = m_Entries[m_Count++];
    entry.id = static_cast<s8>(id);
    entry.touchable = touchable ? 1 : 0;
    entry.noIcon = noIcon ? 1 : 0;
    // The bytes are stored without a terminating zero, so the length must always travel with them.
    entry.captionLength = std::min(std::max(captionKey.length(), 0), MaxCaption);
    if (entry.captionLength > 0) std::memcpy(entry.caption, captionKey.data(), static_cast<size_t>(entry.captionLength));
    return true;
}

Qe::PureString cButtonLayer::cButtonSet::Caption(int i) const
{
    const sEntry& entry = m_Entries[i];
    // The length is clamped again because a screen can write the entry directly; 200 would be read
    // as 64 and -1 as 0.
    return Qe::PureString(entry.caption, std::min(std::max(entry.captionLength, 0), MaxCaption));
}

// ---- movies ---------------------------------------------------------------------------

namespace {

Qe::SharedPointer<cGUIQEMovie> MakeMovie(Qe::PureString name)
{
    // An empty name gives a null pointer, which the rest of the layer reads as "no such movie".
    if (name.length() <= 0) return Qe::SharedPointer<cGUIQEMovie>();
    return Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie(name));
}

Qe::PureString NameOf(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    return movie ? movie->GetPath() : Qe::PureString();
}

} // namespace

void cButtonLayer::SetLandscapeMovieName(Qe::PureString name)
{
    m_LandscapeMovie = MakeMovie(name);
}

void cButtonLayer::SetPortraitMovieName(Qe::PureString name)
{
    m_PortraitMovie = MakeMovie(name);
}

void cButtonLayer::SetMovieName(Qe::PureString name)
{
    m_ConfiguredMovie = MakeMovie(name);
}

Qe::PureString cButtonLayer::GetLandscapeMovieName() const
{
    return NameOf(m_LandscapeMovie);
}

Qe::PureString cButtonLayer::GetPortraitMovieName() const
{
    return NameOf(m_PortraitMovie);
}

Qe::PureString cButtonLayer::GetMovieName() const
{
    return NameOf(m_ConfiguredMovie);
}

// ---- the layer ---------------------------------------------------------------------------

cButtonLayer::cButtonLayer()
{
    // The holder may not exist yet at this point; Initialize asks again if the scene is still
    // null.
    if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) m_Scene = &holder->GetScene();
}

cButtonLayer::~cButtonLayer()
{
    HideMovie();
    for (cGUIQETexture& texture : m_Textures) texture.Destroy();
}

void cButtonLayer::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer*)
{
    if (!(node.name == "Buttons")) return;
    // Every slot is emptied first, so a new "Buttons" value replaces the former icons and sizes
    // and does not mix with them.
    for (int i = 0; i < IconCount; ++i) {
        m_Textures[i].Destroy();
        m_Sizes[i] = 0;
    }
    const Qe::ConfigValue& list = node.value;
    for (int i = 0; i < list.count(); ++i) {
        const Qe::Config* block = list[i].getConfig();
        if (!block) {
            log_menus.write(Qe::ERROR, "menus: button layer %n: a \"Buttons\" entry is no block; skipped", GetLayerName());
            continue;
        }
        const Qe::ConfigValue* button = block->findConfigValue("Button");
        // A missing or non-integer id becomes -1 and is refused by the range check below.
        const int id = button && button->getString().isS64() ? button->getString().asS32() : -1;
        // The id picks the slot written: one outside the eight is refused.
        if (id < 0 || id >= IconCount) {
            log_menus.write(Qe::ERROR, "menus: button layer %n: button id %n is outside 0 to 7; skipped",
                            GetLayerName(), button ? button->getString() : Qe::PureString("(none)"));
            continue;
        }
        if (const Qe::ConfigValue* texture = block->findConfigValue("Texture"))
            if (texture->isText()) m_Textures[id].Create(texture->getString(), true);
        if (const Qe::ConfigValue* size = block->findConfigValue("Size")) {
            // Text that is no number counts as 0, which passes the check. A size of 12.5 is
            // stored, while 100, a negative or a non-finite one is logged and leaves the slot at
            // 0.
            const float value = size->getString().isFloat() ? size->getString().asFloat() : 0.0f;
            if (std::isfinite(value) && value >= 0 && value < 100.0f)
                m_Sizes[id] = value;
            else
                log_menus.write(Qe::ERROR, "menus: button layer %n: icon size %n refused", GetLayerName(),
                                size->getString());
        }
    }
}

void cButtonLayer::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics)
{
    if (!m_Scene)
        if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) m_Scene = &holder->GetScene();
    for (Qe::SharedPointer<cGUIQEMovie>* movie : {&m_LandscapeMovie, &m_PortraitMovie, &m_ConfiguredMovie})
        if (*movie) (*movie)->Initialize(repository, graphics, m_Scene);
    // The movie from "Movie" goes before the landscape one. With orientation support, Activate may
    // still exchange it for the movie of the current orientation.
    m_Movie = m_ConfiguredMovie ? m_ConfiguredMovie : m_LandscapeMovie;
    m_KeepSet = false;
    // The nodes count from 1 but the component ids from 0: Root.ButtonSet.Button1 gets id 0.
    // OnComponentEvent relies on this, as it uses the component id as the index of the set's
    // entry.
    for (int i = 0; i < MaxEntries; ++i) {
        char path[48];
        std::snprintf(path, sizeof path, "Root.ButtonSet.Button%d", i + 1);
        m_Buttons[i] = new cGUIShortcutButton(&m_Group, m_Movie, Qe::PureString(path), i);
    }
    m_Row = new GUI::cGUILayoutLinear();
    m_Row->SetOrientation(0);
    m_Row->SetVAlign(GUI::cGUILayoutLinear::AlignCentre);
    m_Row->SetHAlign(GUI::cGUILayoutLinear::AlignCentre);
    m_Row->m_Padding = m_Padding;
    m_Row->m_FillParent = false;
    m_Row->SetParams(new GUI::cGUILayoutParam(), true);
    // AreaComponentId lies far above the button ids 0 to 3, so OnComponentEvent never takes an
    // event of the area for a tap on an entry.
    m_AreaComponent = new cGUIAreaLayoutComponent(&m_Group, m_Movie, "Root.ButtonSet.Area", AreaComponentId, m_Row);
    // The area is left out of the group's activation; SetupButtons activates it once the row holds
    // its buttons.
    m_AreaComponent->SetState(m_AreaComponent->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
    m_Group.Initialize();
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    if (holder && holder->IsXOSwitch()) {
        // The confirm and back icons follow the swapped buttons.
        cGUIQETexture first;
        // The third texture keeps icon 0 while both slots are rewritten. The sizes are swapped
        // too, so each icon keeps its own. The slots must have been read from the configuration
        // before this runs.
        first.Create(m_Textures[0]);
        m_Textures[0].Create(m_Textures[1]);
        m_Textures[1].Create(first);
        first.Destroy();
        std::swap(m_Sizes[0], m_Sizes[1]);
    }
}

void cButtonLayer::Upload(Qe::UploadRepository& repository)
{
    for (cGUIQETexture& texture : m_Textures) texture.Upload(repository);
}

void cButtonLayer::PostInitialize()
{
    m_LayerState = Hidden;
    for (cGUIQETexture& texture : m_Textures) texture.Upload();
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    m_Orientation = holder ? holder->GetOrientation() & 3 : 0;
    if (m_SupportOrientation) {
        if (m_LandscapeMovie) m_LandscapeMovie->PostInitialize();
        if (m_PortraitMovie && m_PortraitMovie.get() != m_LandscapeMovie.get()) m_PortraitMovie->PostInitialize();
    } else if (m_Movie) {
        m_Movie->PostInitialize();
    }
    m_Group.PostInitialize();
    m_Set = nullptr;
    m_Group.SetListener(GUI::cGUIComponentGroup::Listener::create<cButtonLayer, &cButtonLayer::OnComponentEvent>(this));
    SetupNodes();
}

void cButtonLayer::SetupNodes()
{
    // These nodes belong to one movie, so they have to be bound again whenever m_Movie changes;
    // otherwise clips and background would still act on the former movie.
    m_Anim.Set(m_Movie, "Root.Anim");
    m_Background.Set(m_Movie, "Root.ButtonBackground");
    m_Area.Set(m_Movie, "Root.ButtonSet.Area");
}

void cButtonLayer::OnOrientationChanged()
{
    SetupNodes();
    for (int i = 0; i < m_Group.GetComponentCount(); ++i) {
        auto* component = static_cast<cBasicGUIComponent*>(m_Group.GetComponentByIndex(i));
        // Only components that ask for it are moved to the new movie; the others keep the one they
        // have.
        if (component->AutoHandleMovieChange()) component->SetMovie(m_Movie);
    }
}

Qe::SharedPointer<cGUIQEMovie> cButtonLayer::WantedMovie(int orientation) const
{
    // Orientations 1 and 3 are portrait, 0 and 2 landscape. The result is null when that movie was
    // not configured.
    return (orientation & 1) ? m_PortraitMovie : m_LandscapeMovie;
}

void cButtonLayer::ShowMovie()
{
    if (m_Movie && !m_Movie->IsShown()) m_Movie->Show();
}

void cButtonLayer::HideMovie()
{
    if (m_Movie && m_Movie->IsShown()) m_Movie->Hide();
}

// Returns false and leaves the player as it is when the animation or the clip is missing. AnimDone
// then does not wait for a clip that never started.
bool cButtonLayer::PlayAnim(const char* clip)
{
    cGameGUIQEAnim* player = m_Anim.AsAnim();
    if (!player || !player->GetAnimation()) return false;
    const int index = player->GetAnimation()->findClipIndexByName(clip);
    if (index < 0) return false;
    player->ActivateClip(index);
    player->m_Playing = true;
    return true;
}

bool cButtonLayer::AnimDone() const
{
    const cGameGUIQEAnim* player = m_Anim.AsAnim();
    // No player counts as done, so a movie without "Root.Anim" still gets through PlayingIn and
    // PlayingOut.
    return !player || !player->m_Playing;
}

void cButtonLayer::Activate(unsigned)
{
    // Ignored in every state but Hidden, so a call during PlayingOut does not turn the layer
    // around.
    if (m_LayerState != Hidden) return;
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    const int orientation = holder ? holder->GetOrientation() & 3 : 0;
    if (m_SupportOrientation) {
        Qe::SharedPointer<cGUIQEMovie> wanted = WantedMovie(orientation);
        // When no movie exists for the orientation the current one stays in use. The old movie is
        // hidden before the pointer changes, since HideMovie acts on m_Movie.
        if (wanted && wanted.get() != m_Movie.get()) {
            HideMovie();
            m_Movie = wanted;
            OnOrientationChanged();
        }
    }
    m_Orientation = orientation;
    m_LayerState = m_Movie ? AskedToShow : ShownWithoutMovie;
}

void cButtonLayer::Deactivate(unsigned)
{
    if (m_LayerState == Hidden || m_LayerState == PlayingOut) return;
    if (m_Movie && m_Movie->IsShown() && m_LayerState != ShownWithoutMovie) {
        m_Group.Deactivate();
        PlayAnim("out");
        m_LayerState = PlayingOut;
    } else {
        // Also taken from AskedToShow when the movie is not up yet: the next Process call goes
        // straight to Hidden and nothing appears.
        m_LayerState = HidingWithoutMovie;
    }
}

// Compares with the copies in m_Shown and not with a set pointer, so a screen may edit its set in
// place and pass the same object again.
bool cButtonLayer::SameAsShown(const cButtonSet& set) const
{
    const int count = set.Count();
    if (count != m_ShownCount) return false;
    for (int i = 0; i < count; ++i) {
        const cButtonSet::sEntry& entry = set.m_Entries[i];
        const sShown& shown = m_Shown[i];
        const int length = std::min(std::max(entry.captionLength, 0), MaxCaption);
        if (entry.id != shown.id || length != shown.captionLength ||
            std::memcmp(entry.caption, shown.caption, static_cast<size_t>(length)) != 0)
            return false;
    }
    return true;
}

void cButtonLayer::ChangeButtons(cButtonSet& set, cGUIQEMovieNodeOwner* area)
{
    // Taken over in every state. From AskedToShow or ButtonsChanged the row is still to be filled,
    // and SetupButtons will read the new set then.
    m_Set = &set;
    if (m_UseDynamicArea && m_AreaComponent) {
        if (area && area->IsValid())
            m_AreaComponent->SetArea(*area);
        else
            m_AreaComponent->SetArea(m_Area);
    }
    if (m_LayerState != PlayingIn && m_LayerState != Shown) return;
    if (SameAsShown(set)) return;
    // The old buttons are only told to go here; Process fills the row again once the group has
    // finished.
    m_Group.Deactivate();
    m_LayerState = ButtonsChanged;
}

void cButtonLayer::SetupButtons()
{
    // The buttons are reused, so the old touch registrations must go first, or a button that is no
    // longer touchable would still react.
    m_TouchHandler.RemoveAllEventHandlers();
    m_ShownCount = 0;
    if (m_Background.IsValid()) m_Background.Hide();
    if (!m_Set || !m_Row) return;
    m_Row->m_Objects.removeAll();
    const int count = m_Set->Count();
    for (int i = 0; i < count; ++i) {
        const cButtonSet::sEntry& entry = m_Set->m_Entries[i];
        // Copies what is put on show, for SameAsShown to compare with later. The index stays
        // within m_Shown because Count gives at most 4.
        sShown& shown = m_Shown[m_ShownCount++];
        shown.id = entry.id;
        shown.captionLength = std::min(std::max(entry.captionLength, 0), MaxCaption);
        std::memcpy(shown.caption, entry.caption, static_cast<size_t>(shown.captionLength));
        // An id a screen wrote outside the eight shows no icon.
        const bool known = entry.id >= 0 && entry.id < IconCount;
        cGUIQETexture* icon = known && !entry.noIcon ? &m_Textures[entry.id] : nullptr;
        cGUIShortcutButton* button = m_Buttons[i];
        button->Setup(icon, m_Set->Caption(i), known ? m_Sizes[entry.id] : 0.0f, entry.touchable != 0);
        m_Row->AddObject(button->GetLayoutObject());
        button->Activate();
        // A button that is not touchable is drawn but never registered, so taps on it reach no
        // component.
        if (entry.touchable) button->AddTo(&m_TouchHandler);
    }
    m_AreaComponent->Activate();
    if (m_Background.IsValid()) {
        m_Background.Show();
        // Half the row's size in hundredths: a row of 400 by 60 gives w = 2 and h = 0.3. The
        // stretched inner part then spans -2 to 2 across, and the border reaches 0.3 further at
        // the sides and 0.1 further above and below.
        const float w = static_cast<float>(m_Row->GetMeasuredSize().width) / 200.0f;
        const float h = static_cast<float>(m_Row->GetMeasuredSize().height) / 200.0f;
        m_Background.SetBorder(m_Background.GetNode(), Qe::Vector2_float(-w - 0.3f, -h - 0.1f), Qe::Vector2_float(-w, -h),
                               Qe::Vector2_float(w, h), Qe::Vector2_float(w + 0.3f, h + 0.1f), 0);
    }
}

void cButtonLayer::Process(float dt)
{
    if (m_Movie && m_Movie->IsShown()) {
        m_Movie->Process(dt);
        m_TouchHandler.Update(dt);
        m_Group.Update(dt);
    }
    switch (m_LayerState) {
    case AskedToShow:
        // Waits for the turn to end, so that the movie does not come up in the orientation being
        // left.
        if (GUI::gGUI.IsOrientationChangePending()) break;
        m_LayerState = PlayingIn;
        ShowMovie();
        m_Group.Deactivated();
        SetupButtons();
        PlayAnim("in");
        if (cGUIQEMovieNode* root = m_Movie->GetRoot()) {
            // The matrices are brought up to date now that the "in" clip has been started, before
            // the group's components are activated.
            root->InvalidateWorldMatrix();
            root->ValidateWorldMatrix();
        }
        m_Group.Activate();
        break;
    case PlayingIn:
        if (AnimDone()) m_LayerState = Shown;
        break;
    case ButtonsChanged:
        // The old buttons are still finishing; refilling the row now would change them in the
        // middle of it.
        if (m_Group.IsProcessing()) break;
        m_Group.Deactivated();
        SetupButtons();
        m_Group.Activate();
        m_LayerState = Shown;
        break;
    case PlayingOut:
        if (!AnimDone()) break;
        m_Group.Deactivated();
        HideMovie();
        [[fallthrough]];
    case HidingWithoutMovie:
        m_LayerState = Hidden;
        // The borrowed set is let go on hiding, so a screen must pass it again before the next
        // show. A turn keeps it once, because ChangeOrientation does nothing without a set.
        if (m_KeepSet)
            m_KeepSet = false;
        else
            m_Set = nullptr;
        break;
    default: break;
    }
}

bool cButtonLayer::OnTouchEvent(GUI::sTouchEventData& event)
{
    // The event is converted in every state, but buttons hear it only in Shown, not while the
    // layer animates or refills its row.
    GUI::ConvertToSceneRay(event, m_Scene);
    return m_LayerState == Shown && m_TouchHandler.OnTouch(event);
}

void cButtonLayer::OnGestureEvent(GUI::sGestureData& gesture)
{
    GUI::ConvertToSceneRay(gesture, m_Scene);
    if (m_LayerState == Shown) m_TouchHandler.OnGesture(gesture);
}

void cButtonLayer::OnComponentEvent(int event, int component)
{
    if (!m_Set || component < 0 || component >= m_Set->Count()) return;
    // The function gets the entry's id and not its position: a tap on the first button with id 5
    // reports 5.
    if (m_Set->m_Function.isBound()) m_Set->m_Function(event, m_Set->m_Entries[component].id);
}

void cButtonLayer::PrepareForOrientationChange()
{
    if (m_LayerState == Hidden || !m_SupportOrientation) return;
    // Must be set before the layer reaches Hidden, where Process would otherwise drop the set.
    m_KeepSet = true;
    Deactivate(0);
}

bool cButtonLayer::IsReadyForOrientationChange() const
{
    return !m_SupportOrientation || m_LayerState == Hidden;
}

void cButtonLayer::BeReadyForOrientationChangeNow()
{
    if (!m_SupportOrientation) return;
    // Hides at once without the "out" clip. The movie is let go as well, which tells
    // ChangeOrientation to bind a new one.
    HideMovie();
    m_Group.Deactivated();
    m_Movie = Qe::SharedPointer<cGUIQEMovie>();
    m_LayerState = Hidden;
}

void cButtonLayer::ChangeOrientation(int)
{
    if (!m_SupportOrientation || !m_Set) return;
    if (!m_Movie) {
        // Dropped while turning: bind the movie of the new orientation.
        const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
        // Reads the orientation from the parameter holder, as Activate does, and takes landscape
        // when there is no holder.
        m_Movie = WantedMovie(holder ? holder->GetOrientation() & 3 : 0);
        if (m_Movie) OnOrientationChanged();
    }
    Activate(0);
}

void cButtonLayer::Destroy()
{
    // Hidden before the pointer is cleared, since HideMovie does nothing once m_Movie is null.
    HideMovie();
    m_Movie = Qe::SharedPointer<cGUIQEMovie>();
    m_Set = nullptr;
    for (cGUIQETexture& texture : m_Textures) texture.Destroy();
}
