/*
 * Runs one icon of the table collection, from the entry it shows to its selection effects.
 * PostInitialize looks up the movie's nodes, Activate shows the movie, and SetTableID binds an
 * entry and sets its marks. OnSelect and OnDeselect set a start delay and enter Sel_Waiting;
 * Update counts the delay down, starts the clip and goes back to Sel_Idle when the clip has ended.
 * Update also refreshes the trophies and the first-place mark when their sources have changed. The
 * selection effects read m_ContextID and m_IsGroup, so SetTableID has to run before OnSelect for
 * them to match the entry.
 */
#include "WOB_GUI/Components/CollectionIconComponent.h"

#include "Catalogue/PTSHandler.h"
#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "Process/Online/AchievementHandler.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/GUISFX.h"
#include "qe/Animation.h"
#include "qe/Scene.h"
#include "shell/UserProfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

tClassRTI<cCollectionIconComponent> cCollectionIconComponent::s_ClassRTI(
    "cCollectionIconComponent", [](tChildRTIClass& rti) {
        rti.AddParent<cBasicNavComponent>();
        AddAutoNavInterface<cCollectionIconComponent>(rti);
    });

namespace {

// A node without a clip player or a negative clip index leaves everything as it was, so callers
// can pass optional nodes and failed name lookups unchecked.
void IconPlayClip(const cGUIQEMovieNodeOwner& anim, int clip, bool loop = false)
{
    cGameGUIQEAnim* player = WOBClipPlayer(anim);
    if (!player || clip < 0) return;
    player->ActivateClip(clip);
    player->m_Loop = loop;
    player->m_Playing = true;
}

void IconPlayNamed(const cGUIQEMovieNodeOwner& anim, const char* name)
{
    cGameGUIQEAnim* player = WOBClipPlayer(anim);
    if (player) IconPlayClip(anim, player->GetAnimation()->findClipIndexByName(name));
}

void IconStopClip(const cGUIQEMovieNodeOwner& anim)
{
    if (cGameGUIQEAnim* player = WOBClipPlayer(anim)) player->m_Playing = false;
}

// A node without a player counts as not playing. Update therefore leaves Sel_Selecting and
// Sel_Deselecting at its next step instead of waiting for a clip that cannot end.
bool IconPlaying(const cGUIQEMovieNodeOwner& anim)
{
    const cGameGUIQEAnim* player = WOBClipPlayer(anim);
    return player && player->m_Playing;
}

void IconShowIf(cGUIQEMovieNodeOwner& node, bool shown)
{
    if (!node.IsValid()) return;
    if (shown)
        node.Show();
    else
        node.Hide();
}

// Null counts as not installed, so callers may dereference the entry once this has answered true.
bool IconInstalledEntry(const Qe::SharedPointer<cTableInfoBase>& entry) { return entry && entry->IsInstalled(); }

} // namespace

cCollectionIconComponent::cCollectionIconComponent() : m_AutoNav(this) { Construct(); }

cCollectionIconComponent::cCollectionIconComponent(GUI::cGUIComponentGroup* group,
                                                   const Qe::SharedPointer<cGUIQEMovie>& movie, int id)
    : tBasicNavComponent(group, movie, Qe::PureString("Root"), id), m_AutoNav(this)
{
    m_Movie = movie;
    Construct();
}

cCollectionIconComponent::~cCollectionIconComponent()
{
    // The planes let go of the textures before they go.
    if (cGUIQEPlaneNode* plane = m_Status.AsPlane()) plane->SetTexture(nullptr);
    if (cGUIQEPlaneNode* plane = m_Icon.AsPlane()) plane->SetTexture(nullptr);
    if (cGUIQEPlaneNode* plane = m_GroupPlane.AsPlane()) plane->SetTexture(nullptr);
    m_Texture.Destroy();
    m_StatusTexture.Destroy();
}

// Shared by both constructors. The context starts at 0, which IsEmpty does not take for an empty
// cell; only -1 is empty.
void cCollectionIconComponent::Construct()
{
    m_TouchNode.m_Component = this;
    m_ContextID = 0;
    m_State &= ~(s32{StateActivateWithGroup} | s32{StateAutoMovieChange});
    m_NavNode.SetStepSound(gGUISFX.m_Step2);
}

// Finds a handle by its node name with a linear search. An unknown name gets an invalid handle; it
// is static because the result is a reference that must outlive the call.
const cGUIQEMovieNodeOwner& cCollectionIconComponent::Node(const char* name) const
{
    const struct {
        const char* name;
        const cGUIQEMovieNodeOwner* node;
    } nodes[] = {{"Group", &m_GroupPlane},        {"Icon", &m_Icon},
                 {"Anim", &m_Anim},               {"Area", &m_Area},
                 {"Selection", &m_Selection},     {"SelectionGroup", &m_SelectionGroup},
                 {"PackSelection", &m_PackSelection}, {"Particle", &m_Particle},
                 {"FlashAnim", &m_FlashAnim},     {"UpdateIcon", &m_UpdateIcon},
                 {"UpdateAnim", &m_UpdateAnim},   {"DarkenPlane", &m_DarkenPlane},
                 {"TournamentIcon", &m_TournamentIcon}, {"FirstPlaceIcon", &m_FirstPlaceIcon},
                 {"Trophy01", &m_Trophies[0]},    {"Trophy02", &m_Trophies[1]},
                 {"Trophy03", &m_Trophies[2]},    {"Trophy04", &m_Trophies[3]},
                 {"Trophy05", &m_Trophies[4]},    {"New", &m_New},
                 {"StatusAnim", &m_StatusAnim},   {"Status", &m_Status}};
    for (const auto& n : nodes)
        if (std::strcmp(n.name, name) == 0) return *n.node;
    static const cGUIQEMovieNodeOwner none;
    return none;
}

void cCollectionIconComponent::SetupNodes()
{
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Movie ? m_Movie : m_Node.GetMovie();
    m_GroupPlane.Set(movie, Qe::PureString("Root.Group"));
    m_Icon.Set(movie, Qe::PureString("Root.Icon"));
    m_Anim.Set(movie, Qe::PureString("Root.Anim"));
    m_Area.Set(movie, Qe::PureString("Root.Area"));
    // These children may be missing from a movie. Their handles then stay invalid, which is why
    // later code goes through IconShowIf or tests IsValid first.
    const std::pair<cGUIQEMovieNodeOwner*, const char*> optional[] = {
        {&m_Selection, "Selection"},   {&m_SelectionGroup, "SelectionGroup"}, {&m_PackSelection, "PackSelection"},
        {&m_Particle, "Particle"},     {&m_Flash, "Flash"},                   {&m_FlashAnim, "FlashAnim"},
        {&m_Background, "Background"}, {&m_Border, "Border"},                 {&m_UpdateIcon, "UpdateIcon"},
        {&m_UpdateAnim, "UpdateAnim"}, {&m_DarkenPlane, "DarkenPlane"},       {&m_TournamentIcon, "TournamentIcon"},
        {&m_FirstPlaceIcon, "FirstPlaceIcon"}, {&m_New, "New"},               {&m_NewBackground, "New.Background"},
        {&m_NewText, "New.Text"},      {&m_StatusAnim, "StatusAnim"},         {&m_Status, "Status"}};
    for (const auto& o : optional) WOBOptionalChild(m_Node, *o.first, o.second);
    m_TrophyCount = 0;
    char name[24];
    // Stops at the first missing number, so m_TrophyCount covers an unbroken run: with Trophy01 to
    // Trophy03 and Trophy05 present it is 3, and the fifth is not used.
    for (int k = 0; k < MaxTrophies; ++k) {
        std::snprintf(name, sizeof name, "Trophy0%d", k + 1);
        WOBOptionalChild(m_Node, m_Trophies[k], name);
        if (!m_Trophies[k].IsValid()) break;
        m_TrophyCount = k + 1;
    }
}

void cCollectionIconComponent::PostInitialize()
{
    if (m_Movie) m_Movie->PostInitialize();
    // Zeroed stamps make any later achievement version or leaderboard update count as new in
    // Update.
    m_AchiSeen = 0;
    m_LBStamp = 0;
    m_FlashTimer = 0;
    m_FlashEnabled = true;
    SetupNodes();
}

// Resets the effect on hiding as well as on showing, so it starts afresh the next time. The cast
// skips the reset for spaces that are not processable.
void cCollectionIconComponent::SetParticles(bool on)
{
    if (!m_Particle.IsValid()) return;
    if (auto* processable = dynamic_cast<Qe::Fp::Processable*>(m_Particle.AsSpace())) processable->reset();
    IconShowIf(m_Particle, on);
}

void cCollectionIconComponent::ResetToDefaultState()
{
    SetParticles(false);
    IconShowIf(m_Selection, false);
    IconShowIf(m_SelectionGroup, false);
    IconShowIf(m_PackSelection, true);
    if (cGameGUIQEAnim* player = WOBClipPlayer(m_Anim)) {
        const int clip = player->GetAnimation()->findClipIndexByName("default");
        if (clip >= 0) {
            player->ActivateClip(clip);
            // Jumping to the clip's end gives the resting pose at once, without playing the way
            // there.
            player->SetTo(player->ClipEnd(clip));
        }
        player->m_Playing = false;
    }
    m_State |= StateEnabled;
    // Undoes the raised priority that Update leaves on the node after a selection or deselection.
    m_Node.SetRenderPriority(0);
}

void cCollectionIconComponent::Activate()
{
    if (IsActive()) return;
    if (m_Movie && !m_Movie->IsShown()) m_Movie->Show();
    ResetToDefaultState();
    m_SelectionState = Sel_Idle;
    m_TouchID = -1;
    m_TouchNode.Activate();
    m_State |= StateActive;
    // The play status stays hidden after activation until SetTableID or StartSelection shows it.
    IconShowIf(m_Status, false);
}

void cCollectionIconComponent::Deactivate()
{
    m_State &= ~StateActive;
    m_TouchNode.Deactivate();
    // Runs while the focus bit is still set, so a focused icon sends event 2. Deactivated clears
    // the bit directly and sends nothing.
    OnFocusLost();
}

void cCollectionIconComponent::Deactivated()
{
    m_State &= ~(StateActive | StateBusy | StateFocused);
    if (m_Movie && m_Movie->IsShown()) {
        ResetToDefaultState();
        // The pooled models keep what their planes show: the defaults go
        // back on before they leave.
        for (cGUIQEMovieNodeOwner* node : {&m_Status, &m_Icon, &m_GroupPlane})
            if (cGUIQEPlaneNode* plane = node->AsPlane()) plane->SetTexture(nullptr);
        m_Movie->Hide();
    }
    m_TouchNode.Deactivate();
    // The clip points belong to the grid, so the pointer is dropped along with the cell.
    m_Clip = nullptr;
}

// Rebinds a reused cell completely: each mark is shown or hidden anew, so nothing of the previous
// entry remains. With id -1 the entry is null, the marks go off and the plain icon plane is shown,
// not the group plane.
void cCollectionIconComponent::SetTableID(int id, Qe::PlaneTexture* texture, const Qe::Point3_float* clip)
{
    m_ContextID = id;
    m_Texture.Destroy();
    if (texture) m_Texture.CreateRef(texture);
    // Both planes get the same texture, as m_IsGroup decides further down which of them is
    // visible.
    cGUIQETexture* shown = texture ? &m_Texture : nullptr;
    if (cGUIQEPlaneNode* plane = m_Icon.AsPlane()) plane->SetTexture(shown);
    if (cGUIQEPlaneNode* plane = m_GroupPlane.AsPlane()) plane->SetTexture(shown);

    IconShowIf(m_TournamentIcon, id != -1 && gPTSHandler.GetTournamentOfTable(id) != nullptr);

    const Qe::SharedPointer<cTableInfoBase> entry =
        id != -1 ? gTableInfoHolder.FindTableInfoPtrByContextID(id) : Qe::SharedPointer<cTableInfoBase>();
    m_IsGroup = entry && entry->IsGroup();
    IconShowIf(m_GroupPlane, m_IsGroup);
    IconShowIf(m_Icon, !m_IsGroup);

    IconShowIf(m_FirstPlaceIcon, false);
    // Lets go of the previous entry's leaderboard node. With the stamp at 0, Update calls
    // UpdateFirstPlaceMark again once the new node's data is newer.
    m_LBNode = PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode>();
    m_LBStamp = 0;
    if (IconInstalledEntry(entry)) {
        if (FriendsLBInfoHolder::Exists())
            m_LBNode = FriendsLBInfoHolder::Get()->GetLBData(entry->m_AllTimeLBID, FriendsLBInfoHolder::RefreshAge);
        UpdateFirstPlaceMark();
    }

    m_Clip = clip;
    UpdateAchis();

    if (m_New.IsValid()) {
        bool shownNew = false;
        if (entry)
            shownNew = m_IsGroup ? gTableInfoHolder.IsNewTableInThisGroup(entry->GetGroupID())
                                 : !entry->IsInstalled() && entry->IsNewTable();
        IconShowIf(m_New, shownNew);
    }

    if (m_UpdateIcon.IsValid()) {
        const bool update = id != -1 && entry &&
                            (entry->IsUpdateAvailable() ||
                             (m_IsGroup && gTableInfoHolder.IsUpdateAvailableInThisGroup(entry->GetGroupID())));
        IconShowIf(m_UpdateIcon, update);
        if (update)
            IconPlayClip(m_UpdateAnim, 0, true);
        else
            IconStopClip(m_UpdateAnim);
    }

    // The play status: only installed tables have one. The handle stays, so
    // a cell reused for an installed table shows it again.
    m_StatusUsed = false;
    if (m_Status.IsValid()) {
        cGUIQEPlaneNode* plane = m_Status.AsPlane();
        // The plane holds a pointer to m_StatusTexture, so it is cleared before the texture is
        // destroyed.
        if (plane) plane->SetTexture(nullptr);
        m_StatusTexture.Destroy();
        if (id != -1 && IconInstalledEntry(entry) && !m_IsGroup) {
            m_StatusTexture.Create(Qe::PureString("icon_status_play.qet"), true);
            m_StatusTexture.Upload();
            if (plane) plane->SetTexture(&m_StatusTexture);
            m_StatusUsed = true;
            m_Status.Show();
        } else {
            IconStopClip(m_StatusAnim);
            m_Status.Hide();
        }
    }
}

void cCollectionIconComponent::UpdateAchis()
{
    for (int k = 0; k < m_TrophyCount; ++k) m_Trophies[k].Hide();
    // The version is noted before the early returns below. Otherwise an empty or uninstalled cell
    // would never catch up, and Update would call this again every time.
    if (cPinballAchievementHandler::Exists()) m_AchiSeen = cPinballAchievementHandler::Get()->GetVersion();
    if (m_TrophyCount == 0 || m_ContextID == -1) return;
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(m_ContextID);
    if (!IconInstalledEntry(entry) || !cPinballAchievementHandler::Exists()) return;
    cPinballAchievementHandler* handler = cPinballAchievementHandler::Get();
    const int n = entry->GetAchivementNum();
    unsigned bits = 0;
    // Bit k is set when the table's k-th trophy is unlocked; only the first three are looked up.
    for (int k = 0; k < n && k < 3; ++k)
        if (handler->IsAchivementUnlocked(entry->GetAchivementId(k))) bits |= 1u << k;
    // The marks of a table's trophies: three in a row, two at the sides,
    // one in the middle.
    static const int first[] = {-1, 1, 3, 0};
    // Keeps the index into `first` in range. An entry with more than three trophies shows no
    // marks.
    if (n < 1 || n > 3) return;
    for (int k = 0; k < n; ++k) {
        // With two trophies of which only the second is unlocked, bits is 2 and k = 1 gives mark 3
        // + 1 = 4, so "Trophy05" is shown. A movie with fewer marks skips it through the count
        // test.
        const int mark = first[n] + k;
        if ((bits & (1u << k)) && mark < m_TrophyCount) m_Trophies[mark].Show();
    }
}

// Leaderboard data decides when there is any, and the result is saved in bit 0 of the table's
// profile flags. Without data the saved bit is shown, so the mark can appear before the friends'
// scores arrive.
void cCollectionIconComponent::UpdateFirstPlaceMark()
{
    IconShowIf(m_FirstPlaceIcon, false);
    if (m_ContextID == -1 || m_LBNode.IsNull()) {
        if (m_ContextID == -1) return;
    }
    sTableNodeBase* profile = userProfile.tableNode(m_ContextID);
    if (!m_LBNode.IsNull() && m_LBNode->HasData()) {
        m_LBStamp = m_LBNode->m_LastUpdate;
        const FriendsLBInfoHolder::FriendLBData& data = *m_LBNode->m_Data;
        // Being alone on the board does not count: there must be at least two entries, the user's
        // at index 0, and a top score above zero.
        const bool first = data.GetCount() >= 2 && data.GetUserIndex() == 0 && data.GetEntry(0).score > 0;
        IconShowIf(m_FirstPlaceIcon, first);
        if (profile) profile->flags = first ? (profile->flags | 1u) : (profile->flags & ~1u);
        return;
    }
    IconShowIf(m_FirstPlaceIcon, profile && (profile->flags & 1u));
}

// Icon i waits 6 * i updates. For i = 0 the Update(0) at the end takes the counter from 0 to -1
// and starts the clip within this call; for i = 1 it goes from 6 to 5, and six more updates
// follow. The counter is an s8, which holds 6 * i up to i = 21. The focus bit is set here
// directly, so a later OnFocused sends no event 1.
void cCollectionIconComponent::OnSelect(int i, int n)
{
    m_State |= StateFocused;
    m_FlashTimer = FlashInterval;
    m_FlashEnabled = true;
    m_DelayCounter = static_cast<s8>(6 * i);
    m_SelectionSize = static_cast<s8>(n);
    m_PriorityBase = static_cast<s16>(n - i);
    m_SelectionState = Sel_Waiting;
    // A single selection uses the frame for a table or for a group; a pack uses the pack frame on
    // every icon that is not empty.
    if (n == 1) {
        IconShowIf(m_PackSelection, false);
        if (IsEmpty()) {
            IconShowIf(m_SelectionGroup, false);
            IconShowIf(m_Selection, false);
        } else {
            IconShowIf(m_Selection, !m_IsGroup);
            IconShowIf(m_SelectionGroup, m_IsGroup);
        }
    } else {
        IconShowIf(m_Selection, false);
        IconShowIf(m_SelectionGroup, false);
        IconShowIf(m_PackSelection, !IsEmpty());
    }
    IconShowIf(m_DarkenPlane, n == 1);
    Update(0);
}

// The last icon starts first, 3 updates apart: for n = 3 the delays are 6, 3 and 0 for i = 0, 1
// and 2. Clearing the focus bit is what makes Update choose StartDeselection when the delay runs
// out.
void cCollectionIconComponent::OnDeselect(int i, int n)
{
    m_State &= ~StateFocused;
    m_DelayCounter = static_cast<s8>(3 * (n - i) - 3);
    m_PriorityBase = static_cast<s16>(n - i);
    m_SelectionState = Sel_Waiting;
    Update(0);
}

bool cCollectionIconComponent::IconAnimPlaying() const { return IconPlaying(m_Anim); }

void cCollectionIconComponent::StartSelection()
{
    IconPlayNamed(m_Anim, "select");
    m_SelectionState = Sel_Selecting;
    IconPlayClip(m_FlashAnim, 0);
    // Particles are kept for a single icon with an entry; a pack gets none.
    if (m_Particle.IsValid()) SetParticles(!IsEmpty() && m_SelectionSize == 1);
    if (m_StatusUsed) {
        if (IsEmpty()) {
            IconStopClip(m_StatusAnim);
            m_Status.Hide();
        } else {
            m_Status.Show();
            if (cGameGUIQEAnim* player = WOBClipPlayer(m_StatusAnim)) {
                // Looping is switched off because Update may have left clip 1 looping here, and
                // the status clip has to end for the next loop to start.
                player->m_Loop = false;
                player->InvertClip(2, 0);
            }
        }
    }
    // From here the counter no longer delays anything: Update counts it up to raise the render
    // priority while the clip plays.
    m_DelayCounter = 0;
}

void cCollectionIconComponent::StartDeselection()
{
    IconPlayNamed(m_Anim, "default");
    m_SelectionState = Sel_Deselecting;
    SetParticles(false);
    IconShowIf(m_Selection, false);
    IconShowIf(m_SelectionGroup, false);
    IconShowIf(m_PackSelection, false);
    if (m_StatusUsed && !IsEmpty())
        if (cGameGUIQEAnim* player = WOBClipPlayer(m_StatusAnim)) {
            player->m_Loop = false;
            player->InvertClip(0, 2);
        }
    // Counted down by Update, so the icon starts high in the drawing order and sinks as it shrinks
    // back into the row.
    m_DelayCounter = 5;
}

void cCollectionIconComponent::Update(float dt)
{
    if (m_Node.IsValid() && m_Node.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model)
        m_Node.InvalidateWorldMatrix();
    if (m_Movie) m_Movie->Process(dt);
    if (cPinballAchievementHandler::Exists() && cPinballAchievementHandler::Get()->GetVersion() != m_AchiSeen)
        UpdateAchis();
    if (!m_LBNode.IsNull() && m_LBNode->m_LastUpdate > m_LBStamp) UpdateFirstPlaceMark();
    // Set again on every update from the grid's own array, which must therefore stay alive until
    // Deactivated or the next SetTableID.
    if (m_DarkenPlane.IsValid() && m_Clip)
        m_DarkenPlane.SetWorldBorder(m_DarkenPlane.GetNode(), m_Clip[0], m_Clip[1], m_Clip[2], m_Clip[3], 0);

    switch (m_SelectionState) {
    case Sel_Waiting:
        m_State |= StateBusy;
        // Decrements before testing, so a delay of 0 starts in this very update. The focus bit
        // left by OnSelect or OnDeselect picks the direction.
        if (--m_DelayCounter < 0) {
            if (m_State & StateFocused)
                StartSelection();
            else
                StartDeselection();
        }
        break;
    case Sel_Selecting:
        ++m_DelayCounter;
        if (IconAnimPlaying()) {
            m_State |= StateBusy;
            // The priority grows by 2 every second update. The first of three icons has base 3 and
            // gets 6, 8, 8, 10 for counter values 1 to 4.
            m_Node.SetRenderPriority(2 * m_PriorityBase + 2 * (m_DelayCounter / 2));
        } else {
            m_State &= ~StateBusy;
            m_SelectionState = Sel_Idle;
            // The selection clip is over, so the status goes into its loop, unless its own clip is
            // still running. This is tested once, as the state leaves Sel_Selecting here.
            if (m_StatusUsed && !IsEmpty() && !IconPlaying(m_StatusAnim)) IconPlayClip(m_StatusAnim, 1, true);
        }
        break;
    case Sel_Deselecting:
        --m_DelayCounter;
        if (IconAnimPlaying()) {
            m_State |= StateBusy;
            // The priority falls by 2 per update: with base 3 it starts at 2 * (3 + 4) = 14, then
            // 12, then 10.
            m_Node.SetRenderPriority(2 * (m_PriorityBase + m_DelayCounter));
        } else {
            m_State &= ~StateBusy;
            m_SelectionState = Sel_Idle;
        }
        break;
    default:
        m_State &= ~StateBusy;
        // Repeats the flash every FlashInterval while the icon is focused and idle. The timer
        // stands still during a selection clip and while the flash is disabled.
        if ((m_State & StateFocused) && m_FlashAnim.IsValid() && m_FlashEnabled) {
            m_FlashTimer -= dt;
            if (m_FlashTimer < 0) {
                IconPlayClip(m_FlashAnim, 0);
                m_FlashTimer = FlashInterval;
            }
        }
        break;
    }
}

bool cCollectionIconComponent::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (event.type != GUI::sButtonEventData::Pressed || event.button != 0) return false;
    GenerateEvent(0);
    return true;
}

void cCollectionIconComponent::OnFocused()
{
    if (IsFocused()) return;
    m_State |= StateFocused;
    GenerateEvent(1);
}

void cCollectionIconComponent::OnFocusLost()
{
    if (!IsFocused()) return;
    m_State &= ~StateFocused;
    GenerateEvent(2);
}

// Focuses an unfocused icon and remembers the touch, so that OnGesture can tell it from one that
// presses. On an already focused icon m_TouchID is not set, and the same tap counts as a press.
void cCollectionIconComponent::OnTouchEnter(int touch)
{
    if (touch == -2 || IsFocused()) return;
    m_NavNode.SetFocused();
    m_TouchID = touch;
    WOBPlayMenuSound(gGUISFX.m_Step2);
}

void cCollectionIconComponent::OnTouchLeave(int touch)
{
    if (touch == m_TouchID) m_TouchID = -1;
}

// Sends event 0 for a gesture whose ray hits the area. A gesture from the focusing touch is
// dropped unconsumed, and forgetting its id lets the next one press.
void cCollectionIconComponent::OnGesture(GUI::sGestureData& gesture)
{
    if ((gesture.kind != 1 && gesture.kind != 9) || (gesture.flags & GUI::sGestureData::FlagConsumed)) return;
    if (gesture.touchId == m_TouchID) {
        // The touch that focused the icon does not press it.
        m_TouchID = -1;
        return;
    }
    if (!(gesture.flags & GUI::sGestureData::FlagRay)) return;
    // The same limit as in CheckTouch; the two should change together. The negated form also turns
    // away a result that is not a number.
    if (!(m_Area.IntersectSegmentMin(GUI::RayPoint(gesture.rayOrigin), GUI::RayVector(gesture.rayDirection)) < 1.5f))
        return;
    gesture.flags |= GUI::sGestureData::FlagConsumed;
    GenerateEvent(0);
}

bool cCollectionIconComponent::CheckTouch(const GUI::sTouchEventData& event) const
{
    return m_Area.IntersectSegmentMin(GUI::RayPoint(event.rayOrigin), GUI::RayVector(event.rayDirection)) < 1.5f;
}

// Flashing resumes only on a focused icon, and particles return only for a single selection with
// an entry.
void cCollectionIconComponent::OnGainKeyboardFocus()
{
    if (m_SelectionSize == 1 && !IsEmpty()) SetParticles(true);
    m_FlashEnabled = IsFocused();
}

// Stops further flashes only; running particles and the selection frame stay as they are.
void cCollectionIconComponent::OnLoseKeyboardFocus() { m_FlashEnabled = false; }
