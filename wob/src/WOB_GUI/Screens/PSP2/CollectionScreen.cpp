/*
 * Drives two menu screens that show tables as a grid of icons, one for the collection and one for
 * picking a table's skin, on a base that builds the grid and plays the "in" and "out" clips. A
 * focus event from the grid starts a countdown, and OnUpdate applies the selection when it runs
 * out; a press is handled at once. The screens share the current table through gActiveTableID,
 * which Activate fills in before StartActivation reads it. The optional button row is a small
 * state machine that queues requests to show or hide buttons and slides the others into place.
 */
#include "WOB_GUI/Screens/PSP2/CollectionScreen.h"

#include "Catalogue/CrossPromotionManager.h"
#include "Catalogue/PTSHandler.h"
#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreenCollection.h"
#include "GUI/Layout/GUILayout.h"
#include "Process/Online/SendFeedbackMailBaseProcess.h"
#include "Process/PlatformLib/GameServerTelemetry.h"
#include "WOB_GUI/Components/CollectionLayoutCreator.h"
#include "WOB_GUI/Components/TableCollectionComponent.h"
#include "WOB_GUI/Events/MenuEvents.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/Animation.h"
#include "qe/Texture.h"
#include "shell/GameConfig.h"
#include "shell/GameFlow.h"
#include "shell/GameServiceGlue.h"
#include "shell/Globals.h"
#include "shell/Net.h"
#include "shell/PlatformHelpers.h"
#include "shell/_linux/DeviceQuestions.h"

#include <algorithm>

tClassRTI<cAnimatedButtonLayout> cAnimatedButtonLayout::s_ClassRTI(
    "cAnimatedButtonLayout", [](tChildRTIClass& rti) { rti.AddParent<cGUIAreaLayoutComponent>(); });

tAbstractClassRTI<cCollectionScreenBase> cCollectionScreenBase::s_ClassRTI(
    "cCollectionScreenBase", [](tChildRTIClass& rti) {
        rti.AddParent<cDelayedActivationScreen>();
        using S = cCollectionScreenBase;
        // Both properties end in SetCLC, so when a screen sets the two of them, the one applied
        // last decides which creator the grid gets.
        rti.AddProperty(new tManualObjPtrRTIProperty<S, cCollectionLayoutCreator>("CLC", &S::SetCLC, &S::GetCLC));
        rti.AddProperty(new tManualRTIProperty<S, Qe::PureString>("CLCConfig", &S::SetCLCConfig, &S::GetCLCConfig));
    });

tClassRTI<cCollectionScreen> cCollectionScreen::s_ClassRTI("cCollectionScreen", [](tChildRTIClass& rti) {
    rti.AddParent<cCollectionScreenBase>();
    using S = cCollectionScreen;
    // These three take effect when OnInitialize builds the button row, so they have to be set
    // before it runs.
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseLayout", RTI_OFFSET(S, m_UseLayout)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("Padding", RTI_OFFSET(S, m_Padding)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s8>("HAlign", RTI_OFFSET(S, m_HAlign)));
});

tClassRTI<cSkinSelectorScreen> cSkinSelectorScreen::s_ClassRTI(
    "cSkinSelectorScreen", [](tChildRTIClass& rti) { rti.AddParent<cCollectionScreenBase>(); });

namespace {

// Null unless the node is an animation with its data present, so callers may use GetAnimation() on
// the result without a further test.
cGameGUIQEAnim* CollectionAnimPlayer(const cGUIQEMovieNodeOwner& node)
{
    cGameGUIQEAnim* player = node.AsAnim();
    return player && player->GetAnimation() ? player : nullptr;
}

// The kind test is what makes the static_cast valid; a button whose node is missing or is no model
// gives null.
cGUIQEModelNode* CollectionModelOf(const cGUIButtonComponent& component)
{
    cGUIQEMovieNode* node = component.GetNodeOwner().GetNode();
    return node && node->GetKind() == cGUIQEMovieNode::Kind_Model ? static_cast<cGUIQEModelNode*>(node) : nullptr;
}

} // namespace

// ---- the animated row ----------------------------------------------------------------------

cAnimatedButtonLayout::cAnimatedButtonLayout(GUI::cGUIComponentGroup* group,
                                             const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path,
                                             int id, GUI::cGUILayoutContainer* layout)
    : cGUIAreaLayoutComponent(group, movie, path, id, layout)
{
}

// The row keeps a plain pointer and does not delete the component. The order of the calls is the
// order of the buttons in the row, and the entry's index is also its bit in the activation mask.
void cAnimatedButtonLayout::AddEntry(cGUIButtonComponent* component)
{
    if (!component) return;
    sComponentEntry& entry = m_Entries.add();
    entry.component = component;
}

// A button without a model node reports identity, and SetOffset ignores it, so such a button takes
// no visible part in a slide.
Qe::Matrix_float cAnimatedButtonLayout::OffsetOf(const cGUIButtonComponent& component)
{
    const cGUIQEModelNode* model = CollectionModelOf(component);
    return model ? model->GetOffsetMatrix() : Qe::Matrix_float::identity;
}

void cAnimatedButtonLayout::SetOffset(cGUIButtonComponent& component, const Qe::Matrix_float& matrix)
{
    if (cGUIQEModelNode* model = CollectionModelOf(component)) {
        model->SetOffsetMatrix(matrix);
        model->ValidateWorldMatrix();
    }
}

// Lists the active buttons afresh in entry order. Inactive ones are left out, so the next
// UpdateLayout closes the gap they leave.
void cAnimatedButtonLayout::RebuildObjects()
{
    GUI::cGUILayoutContainer* layout = GetLayout();
    if (!layout) return;
    layout->m_Objects.removeAll();
    for (int i = 0; i < m_Entries.count; ++i)
        if (m_Entries[i].component->IsActive()) layout->AddObject(m_Entries[i].component->GetLayoutObject());
}

void cAnimatedButtonLayout::Activate()
{
    if (IsActive()) return;
    m_State |= StateActive;
    // The first layout is placed at once, without a slide: the entries take their states from the
    // components as they are now, and requests left from earlier are dropped.
    m_MoveTime = 0;
    RebuildObjects();
    UpdateLayout();
    for (int i = 0; i < m_Entries.count; ++i) {
        sComponentEntry& entry = m_Entries[i];
        entry.state = entry.component->IsActive() ? Entry_Shown : Entry_Hidden;
        entry.activationRequest = entry.deactivationRequest = 0;
    }
    m_Phase = Phase_Idle;
}

cAnimatedButtonLayout::sComponentEntry* cAnimatedButtonLayout::Find(int id)
{
    for (int i = 0; i < m_Entries.count; ++i)
        if (m_Entries[i].component->GetId() == id) return &m_Entries[i];
    return nullptr;
}

// Asks for a button to be shown. It starts at once when the row is idle; otherwise the request
// waits on the entry until Update has finished the current phase.
void cAnimatedButtonLayout::ActivateComponent(int id)
{
    sComponentEntry* entry = Find(id);
    if (!entry) return;
    // Takes back a pending hide. If a button is told to hide and then to show during a slide, it
    // is still Shown or Moving, so the next line returns and nothing happens to it.
    entry->deactivationRequest = 0;
    if (entry->state == Entry_Shown || entry->state == Entry_Moving) return;
    entry->activationRequest = 1;
    if (m_Phase == Phase_Idle) StartActivationPhase();
}

void cAnimatedButtonLayout::DeactivateComponent(int id)
{
    sComponentEntry* entry = Find(id);
    if (!entry) return;
    // The mirror case: a show request that has not been served yet is cancelled, and a button that
    // is still hidden then needs nothing more.
    entry->activationRequest = 0;
    if (entry->state == Entry_Hidden) return;
    // The row is already waiting for buttons to disappear, so this one joins them and the gaps are
    // closed by one common slide instead of two.
    if (m_Phase == Phase_WaitHidden) {
        entry->component->Deactivate();
        entry->state = Entry_Hiding;
        return;
    }
    entry->deactivationRequest = 1;
    if (m_Phase == Phase_Idle) StartDeactivationPhase();
}

// Serves the waiting hide requests together and reports whether there were any. The buttons keep
// their places in the layout until Update sees that they have finished.
bool cAnimatedButtonLayout::StartDeactivationPhase()
{
    bool any = false;
    for (int i = 0; i < m_Entries.count; ++i) {
        sComponentEntry& entry = m_Entries[i];
        if (!entry.deactivationRequest) continue;
        entry.deactivationRequest = 0;
        entry.component->Deactivate();
        entry.state = Entry_Hiding;
        any = true;
    }
    m_Phase = any ? Phase_WaitHidden : Phase_Idle;
    return any;
}

// Serves the waiting show requests together, then makes room for them. Returns false and leaves
// the row idle when there were none, which Update uses to choose the next phase.
bool cAnimatedButtonLayout::StartActivationPhase()
{
    u32 mask = 0;
    // The mask has 32 bits, so the loop stops at entry 31; a shift by 32 or more would be
    // undefined.
    for (int i = 0; i < m_Entries.count && i < 32; ++i) {
        sComponentEntry& entry = m_Entries[i];
        if (!entry.activationRequest) continue;
        entry.activationRequest = 0;
        entry.component->Activate();
        entry.state = Entry_Shown;
        // Marks the entry as new: showing entries 0 and 2 gives the mask 1 + 4 = 5, and
        // UpdateLayoutAnimated then slides the shown entries other than these two.
        mask |= 1u << i;
    }
    if (!mask) {
        m_Phase = Phase_Idle;
        return false;
    }
    UpdateLayoutAnimated(mask);
    m_Phase = Phase_Showing;
    return true;
}

// Lays the row out anew but leaves the old buttons where they were, ready to slide. It notes their
// offsets, lets the layout write the final ones, reads those as the targets and puts the old
// offsets back. Entries in the mask have no old place worth keeping and stand at their final one
// directly.
void cAnimatedButtonLayout::UpdateLayoutAnimated(u32 mask)
{
    for (int i = 0; i < m_Entries.count; ++i) {
        sComponentEntry& entry = m_Entries[i];
        const bool inMask = i < 32 && (mask & (1u << i));
        if (entry.state == Entry_Shown && !inMask) {
            entry.state = Entry_Moving;
            // This has to be read before UpdateLayout, which overwrites the offsets.
            entry.start = OffsetOf(*entry.component);
        }
    }
    RebuildObjects();
    UpdateLayout();
    for (int i = 0; i < m_Entries.count; ++i) {
        sComponentEntry& entry = m_Entries[i];
        if (entry.state != Entry_Moving) continue;
        entry.end = OffsetOf(*entry.component);
        // Without this the buttons would stand at their targets until the first Update and then
        // jump back to begin the slide.
        SetOffset(*entry.component, entry.start);
    }
    m_MoveTime = 0;
}

// Moves the state machine on. Showing and Hiding are both slides and end in the same way;
// WaitHidden holds until the leaving buttons are done. An idle row does nothing here.
void cAnimatedButtonLayout::Update(float dt)
{
    if (m_Phase == Phase_Showing || m_Phase == Phase_Hiding) {
        // Runs from 0 to 1 and is cut at 1, so the last step lands exactly on the target even
        // after a long frame. A slide lasts 1 / MoveSpeed in the unit of dt.
        m_MoveTime = std::min(1.0f, m_MoveTime + MoveSpeed * dt);
        for (int i = 0; i < m_Entries.count; ++i) {
            sComponentEntry& entry = m_Entries[i];
            if (entry.state != Entry_Moving) continue;
            Qe::Matrix_float m;
            m.loadInterpolated_acute(entry.start, entry.end, m_MoveTime);
            SetOffset(*entry.component, m);
            if (m_MoveTime >= 1.0f) entry.state = Entry_Shown;
        }
        if (m_MoveTime >= 1.0f) {
            m_Phase = Phase_Idle;
            // Requests made during the slide are served now, hides first. Shows that are also
            // waiting are picked up when that hide phase ends, so one layout covers both.
            if (!StartDeactivationPhase()) StartActivationPhase();
        }
    } else if (m_Phase == Phase_WaitHidden) {
        for (int i = 0; i < m_Entries.count; ++i) {
            const sComponentEntry& entry = m_Entries[i];
            // One button that is still active or busy holds back the whole group, so that the
            // hidden buttons leave the layout together.
            if (entry.state == Entry_Hiding && (entry.component->GetState() & (StateActive | StateBusy))) return;
        }
        for (int i = 0; i < m_Entries.count; ++i) {
            sComponentEntry& entry = m_Entries[i];
            if (entry.state != Entry_Hiding) continue;
            entry.component->Deactivated();
            entry.state = Entry_Hidden;
        }
        // New buttons bring their own layout pass, which also closes the gaps of the hidden ones.
        // With none waiting, mask 0 makes all shown entries slide together.
        if (!StartActivationPhase()) {
            UpdateLayoutAnimated(0);
            m_Phase = Phase_Hiding;
        }
    }
}

// ---- shared ------------------------------------------------------------------------------

cCollectionScreenBase::cCollectionScreenBase() = default;

// The base owns the creator, whether it came from a property or was made in CreateGrid.
cCollectionScreenBase::~cCollectionScreenBase()
{
    m_DefaultIcon.Destroy();
    delete m_Creator;
}

// Takes ownership of the creator and deletes the previous one. The test for the same pointer keeps
// it from deleting the object it is about to store. Call it before CreateGrid, which hands the
// pointer to the grid.
void cCollectionScreenBase::SetCLC(cCollectionLayoutCreator* creator)
{
    if (creator == m_Creator) return;
    delete m_Creator;
    m_Creator = creator;
}

void cCollectionScreenBase::SetCLCConfig(Qe::PureString file)
{
    m_CLCConfig = Qe::String(file);
    auto* creator = new cCollectionLayoutCreator();
    creator->Initialize(file);
    SetCLC(creator);
}

void cCollectionScreenBase::CreateGrid(Qe::LoadRepository& repository, int id)
{
    // An existing grid is kept, so a second call changes nothing. Without a component group or a
    // screen no grid is made, which is why the other methods test m_Grid.
    if (!m_ComponentGroup || !m_Screen || m_Grid) return;
    // Without a configured creator the grid sizes itself to its area.
    if (!m_Creator) {
        m_Creator = new cCollectionLayoutCreator();
        m_Creator->m_UseDynamicMatrix = true;
    }
    const Qe::SharedPointer<cGUIQEMovie> movie = m_Screen->GetMovie();
    m_Grid = new cTableCollectionComponent(m_ComponentGroup, movie, Qe::PureString("Root.Matrix"), m_Creator, id);
    m_Grid->CreateIconComponents(repository, movie->GetGraphicsLib(), movie->GetScene(), m_Creator->GetMaxSize());
    m_DefaultIcon.Create(Qe::PureString("gui_table_icon.qet"), true);
    // The cast gives null when the loaded texture is not a plane texture, and the grid is then
    // given null as its default icon.
    m_Grid->SetDefaultIconTexture(dynamic_cast<Qe::PlaneTexture*>(m_DefaultIcon.GetTexture()));
}

void cCollectionScreenBase::OnUpload(Qe::UploadRepository& repository) { m_DefaultIcon.Upload(repository); }

void cCollectionScreenBase::SetupNodes()
{
    if (m_Screen && m_Screen->GetMovie())
        m_Anim.Set(m_Screen->GetMovie(), Qe::PureString("Root.Anim"));
    else
        m_Anim.Invalidate();
}

// A movie without "Root.Anim" or without the named clip leaves the animation as it is. AnimPlaying
// is false when there is no player, so the transitions do not wait for a clip that cannot run.
void cCollectionScreenBase::PlayAnim(const char* clip)
{
    if (cGameGUIQEAnim* player = CollectionAnimPlayer(m_Anim)) {
        const int index = player->GetAnimation()->findClipIndexByName(clip);
        if (index < 0) return;
        player->ActivateClip(index);
        player->m_Playing = true;
    }
}

bool cCollectionScreenBase::AnimPlaying() const
{
    const cGameGUIQEAnim* player = CollectionAnimPlayer(m_Anim);
    return player && player->m_Playing;
}

// Invalidating the root first forces its matrices to be computed again; the icons are updated
// after that, so that they follow the new state and not the one from before the clip started.
void cCollectionScreenBase::RefreshMatrices()
{
    if (m_Screen && m_Screen->GetMovie() && m_Screen->GetMovie()->GetRoot()) {
        cGUIQEMovieNode* root = m_Screen->GetMovie()->GetRoot();
        root->InvalidateWorldMatrix();
        root->ValidateWorldMatrix();
    }
    if (m_Grid) m_Grid->UpdateIconsWorldMatrix();
}

// The icons are refreshed on each call because the running clip may move the grid. The result
// turns true when the clip has stopped.
bool cCollectionScreenBase::OnActivate(float)
{
    if (m_Grid) m_Grid->UpdateIconsWorldMatrix();
    return !AnimPlaying();
}

bool cCollectionScreenBase::OnDeactivate(float)
{
    if (m_Grid) m_Grid->UpdateIconsWorldMatrix();
    // Leaving also waits for the component group, since its buttons may still be processing after
    // the "out" clip has ended.
    return !AnimPlaying() && !(m_ComponentGroup && m_ComponentGroup->IsProcessing());
}

// Returns whether the table has a voice-over, not whether one was started: a sound that is already
// playing is not restarted but still gives true. Callers use false as the sign to play the
// ordinary button sound instead.
bool cCollectionScreenBase::PlayVoiceOver(int contextId)
{
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(contextId);
    const int vo = entry ? entry->GetNameVO() : -1;
    if (vo < 0) return false;
    if (!gGUISFX.IsSFXPlaying(vo)) gGUISFX.PlaySFX(vo);
    return true;
}

// ---- the collection screen -----------------------------------------------------------------

cCollectionScreen::cCollectionScreen() = default;

cCollectionScreen::~cCollectionScreen()
{
    // Destruction can come without a Deactivated call, and the event sources must not keep a
    // pointer to this screen. When Deactivated has already run, the call does nothing.
    RegisterSources(false);
    m_PromotionTexture.Destroy();
}

void cCollectionScreen::OnInitialize(Qe::LoadRepository& repository)
{
    if (!m_ComponentGroup || !m_Screen || m_Grid) return;
    CreateGrid(repository, GridId);
    // Down from the grid's bottom row reaches the bottom buttons instead of
    // wrapping to its top row.
    m_Grid->m_AutoNav.m_NoWrapVertical = true;
    const Qe::SharedPointer<cGUIQEMovie> movie = m_Screen->GetMovie();
    float delay = 0.05f;
    // Makes a button only if the movie has its node, so one code path serves movies with different
    // sets of buttons. The delay grows by 0.05 per button made: with no Trophy node, Options gets
    // 0.05 and Leaderboards 0.10, without a gap.
    const auto button = [&](const char* path, int id, bool withGroup) {
        cGUIQEMovieNodeOwner probe;
        probe.Set(movie, Qe::PureString(path));
        if (!probe.IsValid()) return static_cast<cButtonSetButton*>(nullptr);
        auto* b = new cButtonSetButton(m_ComponentGroup, movie, Qe::PureString(path), id, delay);
        // The button exists but does not start with its group. This is how the dashboard button is
        // held back on system versions below 6.0 and the feedback button on devices that cannot
        // send mail.
        if (!withGroup) b->SetState(b->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
        delay += 0.05f;
        return b;
    };
    button("Root.Buttons.Options", OptionsId, true);
    button("Root.Buttons.Trophy", TrophyId, true);
    button("Root.Buttons.Leaderboards", LeaderboardsId, true);
    button("Root.Buttons.Help", HelpId, true);
    if (cButtonSetButton* dashboard = button("Root.Buttons.DashBoard", DashboardId, deviceSystemVersion() >= 6.0f))
        dashboard->SetState(dashboard->GetState() | cGUIButtonComponent::StateClickHeld);
    button("Root.Buttons.Tournament", TournamentId, true);
    button("Root.Buttons.ExitButton", ExitId, true);
    if (m_UseLayout) {
        auto* row = new GUI::cGUILayoutLinear();
        row->SetOrientation(0);
        row->SetHAlign(m_HAlign);
        row->m_Padding = m_Padding;
        row->SetParams(new GUI::cGUILayoutParam(), true);
        m_Row = new cAnimatedButtonLayout(m_ComponentGroup, movie, Qe::PureString("Root.Buttons.Area"), RowId, row);
        // Collects the buttons made so far; the cast skips the grid. The buttons created below
        // this point come too late for the loop and so stay outside the row.
        for (int i = 0; i < m_ComponentGroup->GetComponentCount(); ++i)
            if (auto* b = dynamic_cast<cButtonSetButton*>(m_ComponentGroup->GetComponentByIndex(i))) m_Row->AddEntry(b);
    }
    delay = 0.05f;
    button("Root.Buttons.FBButton", FacebookId, true);
    button("Root.Buttons.TwitterButton", TwitterId, true);
    button("Root.Buttons.FeedbackButton", FeedbackId, deviceCanSendMail());
    cGUIQEMovieNodeOwner promotion;
    promotion.Set(movie, Qe::PureString("Root.CrossPromotion"));
    if (promotion.IsValid()) {
        // The promotion button gets no delay and is kept out of the group's activation, because
        // UpdatePromotionButton handles it separately.
        delay = 0;
        button("Root.CrossPromotion", PromotionId, false);
    }
}

void cCollectionScreen::OnPostInitialize()
{
    cDelayedActivationScreen::OnPostInitialize();
    if (m_Grid && m_NavigationLayout) m_NavigationLayout->SetFirstNode(m_Grid->GetNavNode());
    if (m_Screen) m_Screen->AutoRegisterTouchableComponents(true);
    SetupNodes();
}

void cCollectionScreen::Activate(int arg)
{
    // This is the top level of the collection, so a group chosen on an earlier visit no longer
    // applies.
    gActiveGroupID = -1;
    cDelayedActivationScreen::Activate(arg);
    ActivateInfoPane();
    // With no table chosen yet the first one is taken, or its base table if it has one, so that
    // the current id names a table and not one of its skins.
    if (gActiveTableID == -1 && gTableInfoHolder.GetTableInfoCount() > 0)
        if (const Qe::SharedPointer<cTableInfoBase> first = gTableInfoHolder.GetTableInfo(0))
            gActiveTableID = first->GetBaseTable() ? first->GetBaseTable()->GetContextID() : first->GetContextID();
}

// Adds or removes the screen's handlers. The flag makes repeated calls harmless, so Deactivated
// and the destructor can both ask for removal. The telemetry service may be absent, in which case
// the other two sources are still used.
void cCollectionScreen::RegisterSources(bool on)
{
    PlatformLib::GameServerTelemetry* telemetry = PlatformLib::GameServerTelemetry::Find();
    if (on && !m_SourcesRegistered) {
        gPTSHandler.GetChangeEvent().Register<cCollectionScreen, &cCollectionScreen::OnPromotionSource>(this);
        gTableInfoHolder.GetTablesChangedEvent().Register<cCollectionScreen, &cCollectionScreen::OnPromotionSource>(this);
        if (telemetry)
            telemetry->parameterChanged.Register<cCollectionScreen, &cCollectionScreen::OnTelemetryParameter>(this);
        m_SourcesRegistered = true;
    } else if (!on && m_SourcesRegistered) {
        gPTSHandler.GetChangeEvent().UnregisterEventHandler(this);
        gTableInfoHolder.GetTablesChangedEvent().UnregisterEventHandler(this);
        if (telemetry) telemetry->parameterChanged.UnregisterEventHandler(this);
        m_SourcesRegistered = false;
    }
}

void cCollectionScreen::OnPromotionSource() { UpdatePromotionButton(); }
void cCollectionScreen::OnTelemetryParameter(Qe::PureString, PlatformLib::GameServerParameterBase*) { UpdatePromotionButton(); }

void cCollectionScreen::StartActivation()
{
    RegisterSources(true);
    // Changes made while the handlers were off were not reported, so the button is brought up to
    // date once by hand.
    UpdatePromotionButton();
    ActivateButtonLayer(m_OwnButtons);
    PlayAnim("in");
    RefreshMatrices();
    // What the grid lists, one line each: the log says which tables a
    // player was offered.
    if (m_Grid) {
        log_menus.write(Qe::INFO, "menus: the collection's entries: %n", m_Grid->GetEntryCount());
        for (int i = 0; i < m_Grid->GetEntryCount(); ++i) {
            const int id = m_Grid->GetEntry(i).contextID;
            const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(id);
            if (entry)
                log_menus.write(Qe::INFO, "menus: collection entry: context id %n, \"%n\", state %n", id,
                                entry->GetName(), entry->GetState());
        }
    }
    // Cancels a selection that was still counting down when the screen was last left.
    m_Countdown = 0;
    ActivateGUISkin(gActiveTableID);
    m_LastSelected = m_Grid && m_Grid->IsFocused() ? gActiveTableID : -1;
    cWOBMainMenuRootScreenOpened(m_LastArg).Trigger();
}

void cCollectionScreen::UpdatePromotionButton()
{
    GUI::cGUIComponent* component = m_ComponentGroup ? m_ComponentGroup->GetComponent(PromotionId) : nullptr;
    auto* button = dynamic_cast<cButtonSetButton*>(component);
    // A movie without the "Root.CrossPromotion" node has no such button, and source events then
    // end here.
    if (!button) return;
    if (cCrossPromotionBase* shown = WOBShowPromotion(*button, m_Promotion, m_PromotionTexture)) shown->OnActivated();
}

// Counts updates, not time. A countdown of 3 becomes 2, then 1, and the third update applies the
// selection. Each focus event sets it back to SelectionDelay, so moving quickly over the icons
// does not load a skin for each one passed.
void cCollectionScreen::OnUpdate(float)
{
    if (m_Countdown > 1) {
        --m_Countdown;
        return;
    }
    if (m_Countdown == 1) ApplySelection();
}

// Makes the focused icon the current table: skin, title, voice-over and info pane follow it. With
// nothing selected, gActiveTableID keeps its last value.
void cCollectionScreen::ApplySelection()
{
    const int id = m_Grid ? m_Grid->GetSelected() : -1;
    if (id == -1) {
        m_Countdown = 0;
        m_LastSelected = -1;
        return;
    }
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(id);
    const bool group = entry && entry->IsGroup();
    gGroupSelected = group;
    gActiveTableID = id;
    ActivateGUISkin(id);
    ShowTableNameTitle();
    if (entry && id != m_LastSelected && entry->IsStartable()) PlayVoiceOver(id);
    if (group) {
        // The pane of the other kind is closed first, so that the table pane and the group pane
        // are not open together.
        DeactivateInfoPanel();
        ActivateGroupInfoPane();
    } else {
        DeactivateGroupInfoPanel();
        ActivateInfoPane();
    }
    m_Countdown = 0;
    m_LastSelected = id;
}

void cCollectionScreen::OnIconPressed(int index)
{
    const cCollectionIconComponent* icon = m_Grid ? m_Grid->GetIcon(index) : nullptr;
    // The grid can hold more icons than it has entries to show, so an index past the shown ones is
    // refused even though its icon exists.
    if (!icon || index >= m_Grid->GetShownEntries()) return;
    const int id = icon->GetContextID();
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(id);
    if (icon->IsGroupIcon() && entry) {
        // Set before navigating, since the group screen has to know which group was picked.
        gActiveGroupID = entry->GetGroupID();
        if (m_Collection) m_Collection->NavForward(Qe::PureString("CollectionGroupScreen"), 0, 0);
        WOBButtonSound::Press();
        return;
    }
    if (!entry || !entry->IsVisible()) return;
    // Exactly one of voice-over and button sound is played. The voice is for a startable table
    // that was not current yet; pressing the current one gives the button sound. The comparison
    // needs the old id, so gActiveTableID is assigned after it.
    if (!(id != gActiveTableID && entry->IsStartable() && PlayVoiceOver(id))) WOBButtonSound::Press();
    gActiveTableID = id;
    ActivateGUISkin(id);
    // States are ordered: those below TTL_Downloadable lead to the trailer, the others to the
    // table's own screen.
    if (entry->GetState() < cTableInfoBase::TTL_Downloadable)
        watchTrailer(-1);
    else if (m_Collection)
        m_Collection->NavForward(Qe::PureString("TableScreen"), 0, 0);
}

void cCollectionScreen::OnTrophySignIn(bool signedIn)
{
    if (!signedIn) return;
    PreInitBeforeTrophyAndLeaderboardScreen();
    if (m_Collection) m_Collection->NavForward(Qe::PureString("TrophyScreen"), 0, 0);
}

void cCollectionScreen::OnLeaderboardSignIn(bool signedIn)
{
    if (!signedIn) return;
    PreInitBeforeTrophyAndLeaderboardScreen();
    if (m_Collection) m_Collection->NavForward(Qe::PureString("LBScreen"), 0, 0);
}

void cCollectionScreen::OnTournamentSignIn(bool signedIn)
{
    if (signedIn && m_Collection) m_Collection->NavForward(Qe::PureString("TournamentsScreen"), 0, 0);
}

void cCollectionScreen::OnExitYes(cGUIMsgBoxProcess*) { gameFlow.quit(); }

void cCollectionScreen::OpenSocial(const char* key)
{
    // The addresses are settings; the shell's link rule refuses anything
    // that is no plain web address.
    Qe::StringZeroTerminator<256> link(gGameConfig.GetString(Qe::PureString(key)));
    if (link[0] == 0) {
        log_menus.write(Qe::INFO, "menus: no %n address is configured", key);
        return;
    }
    openLink(link);
}

void cCollectionScreen::OnComponentEvent(int event, int id)
{
    if (event == cTableCollectionComponent::Event_Focused && id == GridId) {
        m_Countdown = SelectionDelay;
        m_LastSelected = -1;
        return;
    }
    // For this event the id is an icon index and not a component id, so it must be handled before
    // the switch, where the same number could match a button.
    if (event == cTableCollectionComponent::Event_Pressed) {
        OnIconPressed(id);
        return;
    }
    if (event != 0) return;
    using Signed = Qe::Delegate<void(bool)>;
    switch (id) {
    case OptionsId:
        if (m_Collection) m_Collection->NavForward(Qe::PureString("OptionsScreen"), 0, 0);
        break;
    case TrophyId:
        // A true result means no sign-in is needed, and the handler is called here directly.
        // Otherwise the delegate is what carries on, and the handler ignores a failed sign-in.
        if (net.ForceSignInIfNeeded(Signed::create<cCollectionScreen, &cCollectionScreen::OnTrophySignIn>(this)))
            OnTrophySignIn(true);
        break;
    case LeaderboardsId:
        if (net.ForceSignInIfNeeded(Signed::create<cCollectionScreen, &cCollectionScreen::OnLeaderboardSignIn>(this)))
            OnLeaderboardSignIn(true);
        break;
    case HelpId:
        if (m_Collection) m_Collection->NavForward(Qe::PureString("HelpScreen"), 0, 0);
        break;
    case ExitId: {
        PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(Qe::PureString("AYS_EXIT"), 4, 1, 0));
        box->AddFunction(Qe::PureString("YES"), 0,
                         cGUIMsgBoxProcess::Handler::create<cCollectionScreen, &cCollectionScreen::OnExitYes>(this), 0);
        // The empty handler makes "GUI_NO" close the question without further effect; quitting
        // hangs on "YES" alone.
        box->AddFunction(Qe::PureString("GUI_NO"), 1, cGUIMsgBoxProcess::Handler(), 0);
        m_LastBox = box;
        break;
    }
    case DashboardId: {
        gRankingSystem.OpenDashboard();
        cOpenDashboardMenuEvent().Trigger();
        break;
    }
    case TournamentId:
        if (net.ForceSignInIfNeeded(Signed::create<cCollectionScreen, &cCollectionScreen::OnTournamentSignIn>(this)))
            OnTournamentSignIn(true);
        break;
    case FacebookId: OpenSocial("SocialLink1"); break;
    case TwitterId: OpenSocial("SocialLink2"); break;
    case FeedbackId: cSendFeedbackMailBaseProcess::Create(); break;
    case PromotionId:
        if (m_Promotion) m_Promotion->OnClick();
        break;
    default: break;
    }
}

void cCollectionScreen::Deactivate(int arg)
{
    cDelayedActivationScreen::Deactivate(arg);
    PlayAnim("out");
    if (m_ComponentGroup) m_ComponentGroup->Deactivate();
    // Listeners hear of the closing here, as the screen starts to leave, and again from
    // Deactivated, so a handler must cope with two events for one visit.
    cWOBMainMenuRootScreenClosed(arg).Trigger();
}

void cCollectionScreen::Deactivated()
{
    // Fired again on completion, with the argument the screen keeps (the
    // base's Deactivate stored the deactivation argument).
    cWOBMainMenuRootScreenClosed(m_LastArg).Trigger();
    cDelayedActivationScreen::Deactivated();
    // From here on no source event can reach the screen, so the promotion and its texture can be
    // given up without a late update filling them again.
    RegisterSources(false);
    m_PromotionTexture.Destroy();
    m_Promotion = Qe::SharedPointer<cCrossPromotionBase>();
}

// ---- the skin selector ---------------------------------------------------------------------

void cSkinSelectorScreen::OnInitialize(Qe::LoadRepository& repository)
{
    if (!m_ComponentGroup || !m_Screen || m_Grid) return;
    CreateGrid(repository, 0);
    // The grid must not start with its group, because it first has to be told whose skins to list;
    // StartActivation does that and then activates it by hand.
    m_Grid->SetState(m_Grid->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
}

void cSkinSelectorScreen::OnPostInitialize()
{
    cDelayedActivationScreen::OnPostInitialize();
    if (m_Grid && m_NavigationLayout) m_NavigationLayout->SetFirstNode(m_Grid->GetNavNode());
    if (m_Screen) m_Screen->AutoRegisterTouchableComponents(true);
    SetupNodes();
}

void cSkinSelectorScreen::Activate(int arg)
{
    cDelayedActivationScreen::Activate(arg);
    ActivateInfoPane();
    // StartActivation lists the skins of gActiveTableID, so there has to be a table even when none
    // was chosen before.
    if (gActiveTableID == -1 && gTableInfoHolder.GetTableInfoCount() > 0)
        if (const Qe::SharedPointer<cTableInfoBase> first = gTableInfoHolder.GetTableInfo(0))
            gActiveTableID = first->GetContextID();
}

void cSkinSelectorScreen::StartActivation()
{
    ActivateButtonLayer();
    if (m_Grid) {
        // The owner is set before Activate so that the grid comes up with this table's entries,
        // and focus is given last, when there are icons to receive it.
        m_Grid->SetListedOwner(gActiveTableID);
        m_Grid->Activate();
        if (m_NavigationLayout) m_NavigationLayout->SetFocused(m_Grid->GetNavNode());
    }
    PlayAnim("in");
    RefreshMatrices();
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(gActiveTableID);
    if (entry && entry->IsBaseTable()) {
        Qe::String key;
        // The title's text key is built from the short name: a table with the short name "ABC"
        // uses "ABC_SELECT_SKIN". For an entry that is no base table the title is left alone.
        key.format("%n_SELECT_SKIN", entry->GetShortName());
        SetTitle(WOBMenuText(Qe::PureString(key)), 0);
    }
    m_LastSelected = m_Grid && m_Grid->IsFocused() ? gActiveTableID : -1;
    m_Countdown = 0;
    ActivateGUISkin(gActiveTableID);
}

// Uses the same countdown as the collection screen, but the focused skin is just a preview:
// gActiveTableID is not changed, so leaving can go back to the skin in use.
void cSkinSelectorScreen::OnUpdate(float)
{
    if (m_Countdown > 1) {
        --m_Countdown;
        return;
    }
    if (m_Countdown != 1) return;
    const int id = m_Grid ? m_Grid->GetSelected() : -1;
    m_Countdown = 0;
    if (id == -1) {
        m_LastSelected = -1;
        return;
    }
    ActivateGUISkin(id);
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(id);
    if (entry && id != m_LastSelected && entry->IsStartable()) PlayVoiceOver(id);
    m_LastSelected = id;
}

void cSkinSelectorScreen::OnComponentEvent(int event, int id)
{
    if (event == cTableCollectionComponent::Event_Focused && id == 0) {
        m_Countdown = SelectionDelay;
        m_LastSelected = -1;
        return;
    }
    if (event != cTableCollectionComponent::Event_Pressed || !m_Grid) return;
    const cCollectionIconComponent* icon = m_Grid->GetIcon(id);
    if (!icon || id >= m_Grid->GetShownEntries()) return;
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(icon->GetContextID());
    if (!entry || !entry->IsVisible()) return;
    if (entry->GetState() < cTableInfoBase::TTL_Downloadable) {
        watchTrailer(-1);
        return;
    }
    // The choice is stored on the base table first, because the next call passes the table's id
    // and not the skin's.
    if (cTableInfoBase* base = entry->GetBaseTable()) base->SetActiveSkin(entry->GetContextID());
    ActivateGUISkin(gActiveTableID);
    if (!PlayVoiceOver(entry->GetContextID())) WOBButtonSound::Press();
    if (m_Collection) m_Collection->NavBack(1, 0, 0);
}

void cSkinSelectorScreen::Deactivate(int arg)
{
    cDelayedActivationScreen::Deactivate(arg);
    PlayAnim("out");
    // Ends the preview: without a pick this brings back the skin from before, and after a pick it
    // applies the chosen one again.
    ActivateGUISkin(gActiveTableID);
    if (m_ComponentGroup) m_ComponentGroup->Deactivate();
}
