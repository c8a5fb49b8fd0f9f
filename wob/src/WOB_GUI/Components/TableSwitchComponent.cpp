/*
 * Runs a dial for picking one table, as a sliding strip or as a carousel. InitOptions turns
 * callback entries and the table catalogue into m_Options, an ordered list of centres and sizes,
 * while SetupNodes builds a smaller pool of icon nodes from the movie. Buttons, touches and drags
 * move m_DialPosition; OnDialPositionChanged then binds pool nodes to options, places them and
 * leads through CheckSelection to UpdateSelection, which raises event 4. Option indices hold only
 * until the list is rebuilt, so nodes must drop them at that point. The two derived classes
 * replace strip placement with animation-driven carousels.
 */
#include "WOB_GUI/Components/TableSwitchComponent.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "Process/Online/AchievementHandler.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/GUISFX.h"
#include "qe/Animation.h"
#include "qe/HelperShapes.h"
#include "qe/Texture.h"

#include <algorithm>
#include <cstdio>
#include <cmath>

tAbstractClassRTI<cTableSwitchInterface> cTableSwitchInterface::s_ClassRTI("cTableSwitchInterface");

namespace {

// Registers the conversion from an object of class C to its m_Interface member. The cast goes
// through cGUIComponent first because m_Object carries no type: it must point at the cGUIComponent
// base of the object, or the step down to C yields a wrong address.
template <class C>
void AddTableSwitchInterfaces(tChildRTIClass& rti)
{
    rti.AddInterface(new cInterfaceDefinitionBase(&cTableSwitchInterface::s_ClassRTI, [](cObjectPtr object) {
        C* component = static_cast<C*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
        return cObjectPtr(static_cast<void*>(static_cast<cTableSwitchInterface*>(&component->m_Interface)),
                          &cTableSwitchInterface::s_ClassRTI);
    }));
    AddAutoNavInterface<C>(rti);
}

// Gives -1 when the node has no player. The helpers below ignore negative clips, so a movie
// lacking an animation needs no special handling by their callers.
int TSClipOf(const cGUIQEMovieNodeOwner& anim, const char* name)
{
    const cGameGUIQEAnim* player = WOBClipPlayer(anim);
    return player ? player->GetAnimation()->findClipIndexByName(name) : -1;
}

// Poses the player at the end of a clip and stops it.
void TSPoseAtEnd(cGameGUIQEAnim* player, int clip)
{
    // A missing clip leaves the current pose untouched instead of falling back to another clip.
    if (!player || clip < 0) return;
    player->ActivateClip(clip);
    player->SetTo(player->ClipEnd(clip));
    player->m_Playing = false;
}

void TSRewind(cGameGUIQEAnim* player)
{
    if (!player) return;
    player->ActivateClip(0);
    player->m_Playing = false;
}

void TSPlayFirstClip(cGameGUIQEAnim* player)
{
    if (!player) return;
    player->ActivateClip(0);
    player->m_Playing = true;
}

void TSPlayClip(cGameGUIQEAnim* player, int clip)
{
    if (!player || clip < 0) return;
    player->ActivateClip(clip);
    player->m_Playing = true;
}

// The reset comes before the visibility change, so a restarted effect does not show its old state.
// Nodes whose space is not Processable are only shown or hidden.
void TSParticles(cGUIQEMovieNodeOwner& particle, bool on, bool reset)
{
    if (!particle.IsValid()) return;
    if (reset)
        if (auto* processable = dynamic_cast<Qe::Fp::Processable*>(particle.AsSpace())) processable->reset();
    if (on)
        particle.Show();
    else
        particle.Hide();
}

Qe::PlaneTexture* TSPlaneOf(Qe::Texture* texture) { return dynamic_cast<Qe::PlaneTexture*>(texture); }

} // namespace

tClassRTI<cTableSwitchComponent> cTableSwitchComponent::s_ClassRTI("cTableSwitchComponent", [](tChildRTIClass& rti) {
    rti.AddParent<cLinearSwitchBaseComponent>();
    AddTableSwitchInterfaces<cTableSwitchComponent>(rti);
});

tClassRTI<cWIIUTableSwitchComponent> cWIIUTableSwitchComponent::s_ClassRTI(
    "cWIIUTableSwitchComponent", [](tChildRTIClass& rti) {
        rti.AddParent<cTableSwitchComponent>();
        AddTableSwitchInterfaces<cWIIUTableSwitchComponent>(rti);
    });

tClassRTI<cKP2TableSwitchComponent> cKP2TableSwitchComponent::s_ClassRTI(
    "cKP2TableSwitchComponent", [](tChildRTIClass& rti) {
        rti.AddParent<cTableSwitchComponent>();
        AddTableSwitchInterfaces<cKP2TableSwitchComponent>(rti);
    });

// Fills a list entry for the option list callback. Position and size are left out on purpose of
// this call, since InitOptions works them out when it copies the entry through AddOption.
void cTableSwitchComponent::AppendOption(tOptionList& list, int contextId, Qe::PlaneTexture* texture)
{
    sOption& option = list.add();
    option.contextID = contextId;
    option.texture = texture;
}

cTableSwitchComponent::sTableNode::sTableNode() = default;
cTableSwitchComponent::sTableNode::~sTableNode() { texture.Destroy(); }

cTableSwitchComponent::cTableSwitchComponent() : m_Interface(this), m_AutoNav(this) { Construct(); }

cTableSwitchComponent::cTableSwitchComponent(GUI::cGUIComponentGroup* group,
                                             const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path,
                                             int id)
    : cLinearSwitchBaseComponent(group, movie, path, id), m_Interface(this), m_AutoNav(this)
{
    Construct();
}

cTableSwitchComponent::~cTableSwitchComponent() { ClearTableNodes(); }

// Shared by both constructors, so the default axis and scroller limits are the same however the
// component is created.
void cTableSwitchComponent::Construct()
{
    m_Axis = Axis_Horizontal;
    m_State |= StateAutoChangeFilter;
    m_SwitchSpeed = 15;
    m_Scroller.m_MaxSpeed = 15;
    m_Scroller.m_Acceleration = 50;
    m_Scroller.m_Deceleration = 50;
}

// The list holds plain pointers that this class owns, so emptying it without the deletes would
// leak the nodes.
void cTableSwitchComponent::ClearTableNodes()
{
    for (int i = 0; i < m_TableNodes.count; ++i) delete m_TableNodes[i];
    m_TableNodes.removeAll();
}

void cTableSwitchComponent::SetAutoChangeFilter(bool on)
{
    if (on)
        m_State |= StateAutoChangeFilter;
    else
        m_State &= ~StateAutoChangeFilter;
}

// Chooses the dial axis from the screen orientation. The configured axis applies to orientations 0
// and 2 and the other axis to the rest; a configured axis of 0, or a cleared
// StateAutoChangeFilter, leaves m_Axis as it was.
void cTableSwitchComponent::SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    cLinearSwitchBaseComponent::SetMovie(movie);
    if (m_ConfiguredAxis == 0 || !(m_State & StateAutoChangeFilter)) return;
    const int orientation = GUI::gGUI.GetOrientation();
    const bool landscape = orientation == 0 || orientation == 2;
    const s32 other = m_ConfiguredAxis == Axis_Horizontal ? Axis_Vertical : Axis_Horizontal;
    m_Axis = landscape ? m_ConfiguredAxis : other;
}

// Builds the pool of icon nodes from the model children of "Icons". The optional parts of a node
// may be missing, so later code has to test them before use. Without "Icons" the pool stays empty
// and options exist without being drawn.
void cTableSwitchComponent::SetupNodes()
{
    cLinearSwitchBaseComponent::SetupNodes();
    WOBOptionalChild(m_Node, m_ClipArea, "ClipArea");
    // Setup can run again for another movie, so nodes bound to the earlier one are deleted before
    // new ones are added.
    ClearTableNodes();
    cGUIQEMovieNode* icons = m_Node.IsValid() ? m_Node.FindNodeByName("Icons") : nullptr;
    if (!icons) return;
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Node.GetMovie();
    for (int i = 0; i < icons->GetChildren().count; ++i) {
        cGUIQEMovieNode* child = icons->GetChildren()[i];
        if (child->GetKind() != cGUIQEMovieNode::Kind_Model) continue;
        auto* node = new sTableNode();
        node->root.Set(movie, child);
        WOBOptionalChild(node->root, node->icon, "Icon");
        WOBOptionalChild(node->root, node->anim, "Anim");
        WOBOptionalChild(node->root, node->focusAnim, "FocusAnim");
        WOBOptionalChild(node->root, node->flashAnim, "FlashAnim");
        WOBOptionalChild(node->root, node->selection, "Selection");
        WOBOptionalChild(node->root, node->flash, "Flash");
        WOBOptionalChild(node->root, node->particle, "Particle");
        WOBOptionalChild(node->root, node->area, "Area");
        char name[24];
        // Trophy nodes must be numbered without gaps from Trophy01: with Trophy01, Trophy02 and
        // Trophy04 present, the loop stops at the third name and trophyCount is 2.
        for (int k = 0; k < MaxTrophies; ++k) {
            std::snprintf(name, sizeof name, "Trophy%02d", k + 1);
            WOBOptionalChild(node->root, node->trophies[k], name);
            if (!node->trophies[k].IsValid()) break;
            node->trophyCount = k + 1;
        }
        // Pool nodes start detached and hidden, and SetupTableNode shows one when it is given an
        // option.
        child->SetFlag(cGUIQEMovieNode::Flag_Detached, true);
        node->root.Hide();
        m_TableNodes.add(node);
    }
}

// Both state bits must be set at once, hence the comparison with the whole mask instead of a test
// for non-zero.
bool cTableSwitchComponent::IsNavigationActive() const
{
    constexpr s32 wanted = StateEnabled | s32{StateActive};
    return m_Focusable && (m_State & wanted) == wanted;
}

// Translates a button event into a step along the current axis and returns true only if it was
// used. Buttons 5 and 6 step on a horizontal dial, 7 and 4 on a vertical one, so buttons of the
// other axis stay available to the caller.
bool cTableSwitchComponent::OnButtonEvent(GUI::sButtonEventData& event)
{
    // A further press is accepted during a button switch so that steps can queue, but not in the
    // other switch states, such as the snap begun by TouchSelect.
    if (m_SwitchState != State_Idle && m_SwitchState != State_ButtonSwitching) return false;
    if (m_TableOptions <= 0 || (event.type & 0x2)) return false;
    const int next = m_Axis == Axis_Vertical ? 7 : 5;
    const int prev = m_Axis == Axis_Vertical ? 4 : 6;
    if (event.button == next) {
        Next();
        return true;
    }
    if (event.button == prev) {
        Prev();
        return true;
    }
    return false;
}

// Must agree with InitOptions, which reads the focus clip indices from focusAnim if the first node
// has one and from anim otherwise. An index from one animation means nothing in the other.
cGameGUIQEAnim* cTableSwitchComponent::FocusPlayer(const sTableNode& node) const
{
    return WOBClipPlayer(node.focusAnim.IsValid() ? node.focusAnim : node.anim);
}

// The early return makes event 1 fire once per change of focus. A selected filler gets no
// particles or animation, though the event is still raised.
void cTableSwitchComponent::OnFocused()
{
    if (IsFocused()) return;
    m_State |= StateFocused;
    sTableNode* node = NodeOfOption(m_SelectedIndex);
    if (node && node->inUse && IsTableOption(m_SelectedIndex)) {
        TSParticles(node->particle, true, false);
        if (m_FocusOnClip >= 0) {
            TSPlayClip(FocusPlayer(*node), m_FocusOnClip);
            node->animState = Anim_FocusGained;
        }
    }
    GenerateEvent(1);
}

void cTableSwitchComponent::OnFocusLost()
{
    if (!IsFocused()) return;
    m_State &= ~StateFocused;
    // Particles are switched off on every node in use, not just the selected one, so none is left
    // running without focus.
    for (int i = 0; i < m_TableNodes.count; ++i)
        if (m_TableNodes[i]->inUse) TSParticles(m_TableNodes[i]->particle, false, false);
    sTableNode* node = NodeOfOption(m_SelectedIndex);
    if (node && node->inUse && IsTableOption(m_SelectedIndex) && m_FocusOffClip >= 0) {
        TSPlayClip(FocusPlayer(*node), m_FocusOffClip);
        node->animState = Anim_FocusLost;
    }
    GenerateEvent(2);
}

// Handles a touch directly on an icon by testing its ray against the areas of the nodes in use.
// The first node hit takes the gesture, and the gesture counts as consumed even when that table is
// already selected.
void cTableSwitchComponent::OnGesture(GUI::sGestureData& gesture)
{
    if ((gesture.flags & GUI::sGestureData::FlagConsumed) || m_TableOptions <= 0) return;
    // Drags, flicks and snaps are the dial base's (through its touch area).
    if (m_SwitchState != State_Idle || (gesture.kind != 1 && gesture.kind != 9)) return;
    if (!(gesture.flags & GUI::sGestureData::FlagRay)) return;
    const Qe::Point3_float start = GUI::RayPoint(gesture.rayOrigin);
    const Qe::Vector3_float dir = GUI::RayVector(gesture.rayDirection);
    for (int i = 0; i < m_TableNodes.count; ++i) {
        const sTableNode& node = *m_TableNodes[i];
        if (!node.inUse || !IsTableOption(node.option)) continue;
        // Written as a negated comparison so that a NaN result counts as a miss, like a value of
        // 1.5 or more.
        if (!(node.area.IntersectSegmentMin(start, dir) < 1.5f)) continue;
        gesture.flags |= GUI::sGestureData::FlagConsumed;
        // Focus is requested before the selection changes because SetNodeSelected and
        // SetNodeDeselected choose animations and particles by IsFocused.
        if (!IsFocused()) GetNavNode()->SetFocused();
        if (node.option != m_SelectedIndex) TouchSelect(node.option);
        return;
    }
}

// Selects a touched table at once and lets the dial scroll to it afterwards. Going from option 7
// to 10, options 8 and 9 pass the dial position without being selected, because m_TouchSelection
// blocks changes until the scroll ends or a new one starts.
void cTableSwitchComponent::TouchSelect(int optionIndex)
{
    // Has to come before m_TouchSelection is set, since UpdateSelection refuses a new index while
    // that flag is on.
    UpdateSelection(optionIndex);
    m_TouchSelection = true;
    m_TargetSet = true;
    m_TargetOption = optionIndex;
    m_SwitchState = State_Snapping;
    m_Scroller.m_Position = m_DialPosition;
    m_Scroller.m_Velocity = 0;
    m_Scroller.m_Target = m_Options[optionIndex].position;
}

void cTableSwitchComponent::Next()
{
    if (m_TableOptions > 0) cLinearSwitchBaseComponent::Next();
}

void cTableSwitchComponent::Prev()
{
    if (m_TableOptions > 0) cLinearSwitchBaseComponent::Prev();
}

void cTableSwitchComponent::StartButtonSwitch(float speed)
{
    // The press that starts the switch is a step of its own: the switch
    // heads for the neighbouring table, and every further press queues one
    // more (three quick presses move three tables).
    cLinearSwitchBaseComponent::StartButtonSwitch(speed);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. Without tables, m_LastTable is m_FirstTable - 1.
    const int from = std::clamp(m_SelectedIndex, m_FirstTable, std::max(m_FirstTable, m_LastTable));
    m_TargetOption = from;
    StepButtonSwitch(from + (speed < 0 ? -1 : 1));
}

// Moves the scroll target to a given option. The index is clamped, so a step beyond the last table
// keeps that table as target and does not wrap round.
void cTableSwitchComponent::StepButtonSwitch(int option)
{
    // The tolerance is 1000 option spacings, so a press is dropped only when the scroller lags
    // extremely far behind its target.
    if (std::fabs(m_Scroller.m_Position - m_Scroller.m_Target) > m_StepTolerance) return;
    if (m_LastTable < m_FirstTable) return;
    option = std::clamp(option, m_FirstTable, m_LastTable);
    m_TargetOption = option;
    m_Scroller.m_Target = std::clamp(m_Options[option].position, m_MinTarget, std::max(m_MinTarget, m_MaxTarget));
    m_TargetSet = true;
}

// Hands selection back to the dial position. If a target had been set, the option found there is
// announced again through m_SelectionPending, even if its index has not changed.
void cTableSwitchComponent::OnScrollStarted()
{
    m_TouchSelection = false;
    if (m_TargetSet) m_SelectionPending = true;
    m_TargetSet = false;
}

// Returning to State_Idle lets OnGesture accept touches on icons again. A pending announcement is
// dropped with the other flags.
void cTableSwitchComponent::OnScrollFinished()
{
    m_TouchSelection = m_SelectionPending = m_TargetSet = false;
    m_SwitchState = State_Idle;
}

// The cleanup follows the base update because HideNode keeps the option number: a node hidden and
// wanted again in the same update is found by SetupTableNode under its old option. Nodes still
// unused afterwards are reset and forget it.
void cTableSwitchComponent::OnDialPositionChanged()
{
    DefaultOnDialPositionChanged();
    for (int i = 0; i < m_TableNodes.count; ++i) {
        sTableNode& node = *m_TableNodes[i];
        if (node.inUse || node.option == -1) continue;
        ResetAnimState(node);
        node.option = -1;
    }
}

// Number of filler options at one end of the strip: enough to cover half the visible area, plus
// one. An area of 11 with a spacing of 1.1 gives 11 / 2.2 = 5, plus 1, so 6.
int cTableSwitchComponent::GetFillerNum(float spacing) const
{
    // The negated test also catches a NaN spacing, which would otherwise reach lround.
    if (!(spacing > 0) || !std::isfinite(m_AreaLength)) return 1;
    return static_cast<int>(std::lround(m_AreaLength / (2 * spacing))) + 1;
}

// Appends an option directly after the previous one. Centres follow from the index alone, so one
// list must use one spacing throughout: a spacing of 2 gives centres 1, 3 and 5.
void cTableSwitchComponent::AddOption(int contextId, Qe::PlaneTexture* texture, float spacing)
{
    sOption& option = m_Options.add();
    option.contextID = contextId;
    option.texture = texture;
    option.size = spacing;
    option.position = spacing / 2 + static_cast<float>(m_Options.count - 1) * spacing;
    m_TotalLength += spacing;
}

// Rebuilds the strip in a fixed order: leading fillers, callback entries, catalogue tables,
// trailing fillers. With 6 fillers and 10 tables, tables occupy indices 6 to 15 of 22 options. The
// node pool must exist already, as clips and icon scale are read from its first node.
void cTableSwitchComponent::InitOptions()
{
    m_Options.removeAll();
    m_TotalLength = 0;
    const cGUIQERectangleAreaNode* area = m_Area.AsArea();
    const float across = area ? (m_Axis == Axis_Horizontal ? area->GetHeight() : area->GetWidth()) : 0.0f;

    // Clip indices are looked up once on the first node and used for the whole pool, so all icon
    // nodes need the same clip order.
    m_SelectClip = m_DefaultClip = m_FocusOnClip = m_FocusOffClip = -1;
    const sTableNode* first = m_TableNodes.count > 0 ? m_TableNodes[0] : nullptr;
    if (first) {
        m_SelectClip = TSClipOf(first->anim, "select");
        m_DefaultClip = TSClipOf(first->anim, "default");
        // On a component that cannot take focus the focus clips stay -1, which makes the selection
        // code use the select and default clips whatever the focus state.
        if (m_Focusable) {
            if (first->focusAnim.IsValid()) {
                m_FocusOnClip = TSClipOf(first->focusAnim, "select");
                m_FocusOffClip = TSClipOf(first->focusAnim, "default");
            } else {
                m_FocusOnClip = TSClipOf(first->anim, "focus_on");
                m_FocusOffClip = TSClipOf(first->anim, "focus_off");
            }
        }
    }
    const cGUIQERectangleAreaNode* iconArea = first ? first->area.AsArea() : nullptr;
    const float iconWidth = iconArea ? iconArea->GetWidth() : 0.0f;
    // Scales an icon to the dial's extent across its axis: an icon 2 wide on a dial 3 across is
    // drawn at 1.5.
    m_IconScale = iconWidth > 0 ? across / iconWidth : 1.0f;
    // The added 0.1 leaves a gap between icons and keeps the spacing above zero when the dial has
    // no area node.
    const float spacing = across + 0.1f;

    const int fillers = GetFillerNum(spacing);
    // A context ID of -1 marks a filler, which IsTableOption rejects, so it can pass the dial
    // position without becoming selected.
    for (int k = 0; k < fillers; ++k) AddOption(-1, nullptr, spacing);

    m_SelectedIndex = -1;
    if (m_OptionListCallback.isBound()) {
        tOptionList extra;
        m_OptionListCallback(extra);
        for (int i = 0; i < extra.count; ++i) {
            AddOption(extra[i].contextID, extra[i].texture, spacing);
            if (extra[i].contextID == m_PreferredID && m_SelectedIndex == -1) m_SelectedIndex = m_Options.count - 1;
        }
    }
    if (m_CatalogueMode != Catalogue_None) {
        for (int i = 0; i < gTableInfoHolder.GetTableInfoCount(); ++i) {
            const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetTableInfo(i);
            // Groups and tables that belong to a base table get no option of their own. The state
            // test after this relies on the order of the state values.
            if (!entry || !entry->IsVisible() || entry->IsGroup() || entry->GetBaseTable()) continue;
            if (entry->GetState() < cTableInfoBase::TTL_Downloadable) continue;
            if (m_CatalogueMode == Catalogue_Installed && !entry->IsInstalled()) continue;
            AddOption(entry->GetContextID(), nullptr, spacing);
            if (entry->GetContextID() == m_PreferredID && m_SelectedIndex == -1) m_SelectedIndex = m_Options.count - 1;
        }
    }
    // Has to be computed before the trailing fillers are added, because it takes off only the
    // leading ones.
    const int tables = m_Options.count - fillers;
    m_TableOptions = static_cast<s8>(std::min(tables, 127));
    m_StepTolerance = 1000.0f * spacing;
    for (int k = 0; k < fillers; ++k) AddOption(-1, nullptr, spacing);

    m_FirstTable = fillers;
    m_LastTable = fillers + tables - 1;
    // A preferred table that is no longer listed falls back to the first one. With no tables at
    // all this index is the first trailing filler, so the position read below still exists.
    if (m_SelectedIndex < m_FirstTable || m_SelectedIndex > m_LastTable) m_SelectedIndex = fillers;
    m_DialPosition = m_Options[m_SelectedIndex].position;
    // Makes the first UpdateSelection pose the node and raise event 4, although the index already
    // matches.
    m_SelectionPending = true;
    m_FirstActivation = false;

    // The dial may travel half an option beyond the centres of the outer tables. With spacing 2
    // and tables at 6 to 15, the centres 13 and 31 give limits of 12 and 32.
    const float half = spacing / 2;
    if (tables > 0) {
        m_MinTarget = m_MinDialPosition = m_Options[m_FirstTable].position - half;
        m_MaxTarget = m_MaxDialPosition = m_Options[m_LastTable].position + half;
    } else {
        m_MinTarget = m_MinDialPosition = m_MaxTarget = m_MaxDialPosition = m_DialPosition;
    }
    // These s8 copies are capped at 127; the range checks in this class use m_FirstTable and
    // m_LastTable instead.
    m_FirstOption = static_cast<s8>(std::min(m_FirstTable, 127));
    m_LastOption = static_cast<s8>(std::clamp(m_LastTable, 0, 127));
}

// The bounds tests come first, so any index may be passed in, including -1. Fillers and entries
// with context ID -1 are refused.
bool cTableSwitchComponent::IsTableOption(int optionIndex) const
{
    return optionIndex >= 0 && optionIndex < m_Options.count && m_Options[optionIndex].contextID != -1 &&
           optionIndex >= m_FirstTable && optionIndex <= m_LastTable;
}

// Finds the node now showing an option. Null is an ordinary result, since the pool can be smaller
// than the list; hidden nodes are skipped because they may still carry an old option number.
cTableSwitchComponent::sTableNode* cTableSwitchComponent::NodeOfOption(int optionIndex) const
{
    if (optionIndex < 0) return nullptr;
    for (int i = 0; i < m_TableNodes.count; ++i)
        if (m_TableNodes[i]->inUse && m_TableNodes[i]->option == optionIndex) return m_TableNodes[i];
    return nullptr;
}

void cTableSwitchComponent::SetupVisibleOption(sVisibleOption& option, float repeatOffset)
{
    if (option.option < 0 || option.option >= m_Options.count) return;
    option.centre = m_Options[option.option].position + repeatOffset;
    option.length = m_Options[option.option].size;
    SetupTableNode(option.option);
}

// Binds a pool node to an option, preferring the node that last showed it and otherwise taking the
// first free one. If none is free, the option is simply not drawn. The index is not checked here,
// so callers must pass a valid one.
void cTableSwitchComponent::SetupTableNode(int optionIndex)
{
    sTableNode* node = nullptr;
    for (int i = 0; i < m_TableNodes.count && !node; ++i)
        if (m_TableNodes[i]->option == optionIndex) node = m_TableNodes[i];
    for (int i = 0; i < m_TableNodes.count && !node; ++i)
        if (!m_TableNodes[i]->inUse) node = m_TableNodes[i];
    if (!node) return;
    const sOption& option = m_Options[optionIndex];
    node->root.Show();
    node->option = optionIndex;
    node->contextID = option.contextID;
    node->inUse = true;
    // The node may have shown another table before, so its trophies are cleared before the
    // unlocked ones are shown.
    for (int k = 0; k < node->trophyCount; ++k) node->trophies[k].Hide();
    const Qe::SharedPointer<cTableInfoBase> entry =
        option.contextID != -1 ? gTableInfoHolder.FindTableInfoPtrByContextID(option.contextID)
                               : Qe::SharedPointer<cTableInfoBase>();
    if (m_ShowTrophies && entry && entry->IsInstalled() && cPinballAchievementHandler::Exists()) {
        cPinballAchievementHandler* handler = cPinballAchievementHandler::Get();
        // A table can have more achievements than the node has trophy parts; the surplus is not
        // shown.
        const int n = std::min(entry->GetAchivementNum(), node->trophyCount);
        for (int k = 0; k < n; ++k)
            if (handler->IsAchivementUnlocked(entry->GetAchivementId(k))) node->trophies[k].Show();
    }
    SetNodeDeselected(*node, false);
    ResetAnimState(*node);
    cGUIQEPlaneNode* plane = node->icon.AsPlane();
    // A texture supplied with the option takes precedence, and the table's own icon is used only
    // without one.
    Qe::PlaneTexture* texture = option.texture;
    if (!texture && entry) texture = TSPlaneOf(entry->GetIconTexture(false));
    node->texture.Destroy();
    if (texture) {
        node->texture.CreateRef(texture);
        // The plane is handed the address of the node's own texture member, so the node has to
        // keep that texture while the plane shows it.
        if (plane) plane->SetTexture(&node->texture);
    } else if (plane) {
        plane->SetTexture(nullptr);
    }
}

// Releases a node but leaves its option number in place for SetupTableNode. The texture is taken
// off the plane before it is destroyed, so the plane is not left drawing it.
void cTableSwitchComponent::HideNode(sTableNode& node)
{
    node.inUse = false;
    if (cGUIQEPlaneNode* plane = node.icon.AsPlane()) plane->SetTexture(nullptr);
    node.texture.Destroy();
    node.root.Hide();
}

// Scales the icon and shifts it by the offset along the dial axis. A model with a
// "dummy_table_icon" space has that space moved in world coordinates; other models are attached to
// the dial area's rectangle with the same matrix as an offset.
void cTableSwitchComponent::UpdateVisibleOption(const sVisibleOption& option, float offset, float dialPosition)
{
    sTableNode* node = NodeOfOption(option.option);
    if (node && node->root.IsValid() && node->root.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model) {
        Qe::Matrix_float m = Qe::Matrix_float::identity;
        m[0] = m[5] = m[10] = m_IconScale;
        if (m_Axis == Axis_Horizontal)
            m[12] = offset;
        else
            m[13] = offset;
        auto* model = static_cast<cGUIQEModelNode*>(node->root.GetNode());
        if (Qe::Fp::Space* space = model->FindSpaceByName(Qe::PureString("dummy_table_icon"))) {
            Qe::Matrix_float world;
            const Qe::Matrix_float area = AutoNavWorldMatrix(m_Area);
            Qe::multiply(&world, &m, &area);
            if (auto* transformable = dynamic_cast<Qe::Fp::Transformable*>(space)) transformable->setWorldMatrix(world);
        } else {
            // Placed on the dial's area: its centre is the reference point.
            if (const cGUIQERectangleAreaNode* area = m_Area.AsArea())
                model->SetPositionSpace(static_cast<Qe::Fp::Space*>(area->GetRectangle()));
            model->SetOffsetMatrix(m);
            model->ValidateWorldMatrix();
        }
        if (m_ClipArea.IsValid() && m_ClipArea.GetNode()->GetKind() == cGUIQEMovieNode::Kind_ClipArea) {
            node->root.SetWorldBorder(m_ClipArea, 0);
            node->icon.SetWorldBorder(m_ClipArea, 0);
        }
    }
    // Runs even if no node was available, so the selection follows the dial for options that are
    // not drawn.
    CheckSelection(option, dialPosition);
}

void cTableSwitchComponent::CheckSelection(const sVisibleOption& option, float dialPosition)
{
    // Distances wrap around the strip.
    float distance = dialPosition - option.centre;
    // Example: on a strip of length 20 with the dial at 20, an option centred at 1 is 19 away.
    // That exceeds 10, so it becomes -1, and with an option length of 2 the option counts as under
    // the dial.
    if (m_TotalLength > 0) {
        distance = std::fmod(distance, m_TotalLength);
        if (distance > m_TotalLength / 2) distance -= m_TotalLength;
        if (distance < -m_TotalLength / 2) distance += m_TotalLength;
    }
    if (std::fabs(distance) <= option.length / 2) UpdateSelection(option.option);
}

// Central place for selection changes. A new index animates both nodes, raises event 4 and plays
// the step sound; the current index is ignored unless m_SelectionPending asks for it to be posed
// and announced once more, without sound.
void cTableSwitchComponent::UpdateSelection(int optionIndex)
{
    if (optionIndex == m_SelectedIndex) {
        if (!m_SelectionPending) return;
        m_SelectionPending = false;
        if (sTableNode* node = NodeOfOption(optionIndex)) SetNodeSelected(*node, false);
        GenerateEvent(4);
        return;
    }
    if (m_TouchSelection || !IsTableOption(optionIndex)) return;
    // The old node has to be looked up before m_SelectedIndex is overwritten, as it is found
    // through that index.
    if (sTableNode* old = NodeOfOption(m_SelectedIndex)) SetNodeDeselected(*old, true);
    m_SelectedIndex = optionIndex;
    if (sTableNode* node = NodeOfOption(optionIndex)) SetNodeSelected(*node, true);
    GenerateEvent(4);
    WOBPlayMenuSound(gGUISFX.m_Step);
}

// Brings a node into its selected look, either by animation or directly at the end pose. Fillers
// and hidden nodes are left alone.
void cTableSwitchComponent::SetNodeSelected(sTableNode& node, bool animated)
{
    if (!IsTableOption(node.option) || !node.root.IsVisible()) return;
    const bool focused = IsFocused();
    if (focused) TSParticles(node.particle, true, false);
    node.selected = true;
    cGameGUIQEAnim* anim = WOBClipPlayer(node.anim);
    // Where focus clips share the card's own player, an unfocused card must rest in its focus-off
    // pose. In the other cases (focused, no focus-off clip, or a separate focus animation) the
    // select clip can be used.
    const bool turns = focused || m_FocusOffClip < 0 || HasFocusAnim(node);
    if (animated) {
        if (turns) {
            if (anim && m_SelectClip >= 0) anim->InvertClip(m_DefaultClip, m_SelectClip);
            if (focused && HasFocusAnim(node)) {
                cGameGUIQEAnim* focus = WOBClipPlayer(node.focusAnim);
                if (focus && m_FocusOnClip >= 0) focus->InvertClip(m_FocusOffClip, m_FocusOnClip);
            }
        } else {
            TSPoseAtEnd(anim, m_FocusOffClip);
        }
        TSPlayFirstClip(WOBClipPlayer(node.flashAnim));
        node.animState = Anim_Selecting;
    } else {
        TSPoseAtEnd(anim, turns ? m_SelectClip : m_FocusOffClip);
        if (focused && HasFocusAnim(node)) TSPoseAtEnd(WOBClipPlayer(node.focusAnim), m_FocusOnClip);
        TSRewind(WOBClipPlayer(node.flashAnim));
        node.animState = Anim_Selected;
    }
}

// Counterpart of SetNodeSelected. Fillers go straight to the rest pose even when animation is
// asked for, and the particles stop in either case.
void cTableSwitchComponent::SetNodeDeselected(sTableNode& node, bool animated)
{
    node.selected = false;
    TSParticles(node.particle, false, false);
    const bool focused = IsFocused();
    cGameGUIQEAnim* anim = WOBClipPlayer(node.anim);
    if (animated && IsTableOption(node.option)) {
        if (focused || m_FocusOffClip < 0 || HasFocusAnim(node)) {
            if (anim && m_DefaultClip >= 0) anim->InvertClip(m_SelectClip, m_DefaultClip);
            if (focused && HasFocusAnim(node)) {
                cGameGUIQEAnim* focus = WOBClipPlayer(node.focusAnim);
                if (focus && m_FocusOffClip >= 0) focus->InvertClip(m_FocusOnClip, m_FocusOffClip);
            }
        } else {
            TSPoseAtEnd(anim, m_DefaultClip);
        }
        node.animState = Anim_Deselecting;
    } else {
        TSPoseAtEnd(anim, m_DefaultClip);
        if (focused && HasFocusAnim(node)) TSPoseAtEnd(WOBClipPlayer(node.focusAnim), m_FocusOffClip);
        node.animState = Anim_Rest;
    }
}

// Returns a node to a neutral look so that its next option does not inherit a half-finished
// animation or old particles.
void cTableSwitchComponent::ResetAnimState(sTableNode& node)
{
    node.animState = Anim_Rest;
    TSPoseAtEnd(WOBClipPlayer(node.anim), m_DefaultClip);
    TSPoseAtEnd(WOBClipPlayer(node.focusAnim), m_FocusOffClip);
    TSRewind(WOBClipPlayer(node.flashAnim));
    TSParticles(node.particle, false, true);
}

// The node is looked up once and kept, because HideNode clears inUse and NodeOfOption would no
// longer find it for the reset.
void cTableSwitchComponent::DeactivateVisibleOption(int visibleIndex)
{
    if (visibleIndex < 0 || visibleIndex >= m_VisibleOptions.count) return;
    if (sTableNode* node = NodeOfOption(m_VisibleOptions[visibleIndex].option)) {
        HideNode(*node);
        ResetAnimState(*node);
    }
}

// Hides the whole pool. With true the nodes also forget their options, as needed before the list
// is renumbered; with false they keep them, and the selection is marked pending so that it is
// posed again when they reappear.
void cTableSwitchComponent::DeactivateVisibleOptions(bool deactivated)
{
    for (int i = 0; i < m_TableNodes.count; ++i) {
        sTableNode& node = *m_TableNodes[i];
        HideNode(node);
        if (deactivated) {
            node.contextID = -1;
            node.option = -1;
            node.selected = false;
            ResetAnimState(node);
        }
    }
    if (!deactivated) m_SelectionPending = true;
}

cDialSwitchBaseComponent::sOptionInfo cTableSwitchComponent::GetOptionInfo(int option) const
{
    sOptionInfo info;
    if (option < 0 || option >= m_Options.count) return info;
    info.centre = m_Options[option].position;
    info.length = m_Options[option].size;
    return info;
}

// Replays the selection effects of the current table and restarts its particles, without raising
// an event or playing a sound.
void cTableSwitchComponent::RefreshSelection()
{
    sTableNode* node = NodeOfOption(m_SelectedIndex);
    if (!node || !IsTableOption(m_SelectedIndex) || !node->root.IsVisible()) return;
    const bool focused = IsFocused();
    cGameGUIQEAnim* anim = WOBClipPlayer(node->anim);
    if (focused || m_FocusOffClip < 0 || HasFocusAnim(*node)) {
        if (anim && m_SelectClip >= 0) anim->InvertClip(m_DefaultClip, m_SelectClip);
    } else {
        TSPoseAtEnd(anim, m_FocusOffClip);
    }
    TSPlayFirstClip(WOBClipPlayer(node->flashAnim));
    if (focused) TSParticles(node->particle, true, true);
}

// Returns -1 for an index outside the list and also for a filler, so callers cannot tell the two
// apart.
int cTableSwitchComponent::GetSelectedTable() const
{
    if (m_SelectedIndex < 0 || m_SelectedIndex >= m_Options.count) return -1;
    return m_Options[m_SelectedIndex].contextID;
}

// Rebuilds the list while keeping the chosen table by its context ID, since its index may change.
// The ID must be read before InitOptions clears the options, and the nodes must forget their old
// indices before new ones are assigned.
void cTableSwitchComponent::RefreshList()
{
    m_PreferredID = GetSelectedTable();
    DeactivateVisibleOptions(true);
    m_VisibleOptions.removeAll();
    InitOptions();
    if (IsActive()) OnDialPositionChanged();
}

// ---- the carousel on the model's spaces --------------------------------------------------

void cWIIUTableSwitchComponent::SetupNodes()
{
    cTableSwitchComponent::SetupNodes();
    WOBOptionalChild(m_Node, m_CarouselAnim, "Anim");
}

// Collects the numbered placement spaces of the model, starting at 01 and ending at the first
// missing number. This is done before the base class activates, so the spaces are ready for a dial
// update made from there.
void cWIIUTableSwitchComponent::Activate()
{
    m_Spaces.removeAll();
    cGUIQEMovieNode* node = m_Node.GetNode();
    // The component may sit on a group inside the model; the spaces are then searched in the
    // group's parent.
    if (node && node->GetKind() == cGUIQEMovieNode::Kind_Group) node = node->GetParent();
    if (node && node->GetKind() == cGUIQEMovieNode::Kind_Model) {
        auto* model = static_cast<cGUIQEModelNode*>(node);
        char name[32];
        for (int n = 1; n < 100; ++n) {
            std::snprintf(name, sizeof name, "dummy_table_icon%02d", n);
            Qe::Fp::Space* space = model->FindSpaceByName(Qe::PureString(name));
            if (!space) break;
            m_Spaces.add(space);
        }
    }
    cTableSwitchComponent::Activate();
}

// Enough fillers to centre the window on an outer table. With 7 nodes there are 3 + 1 = 4, so the
// first table is option 4 and its window starts at option 1.
int cWIIUTableSwitchComponent::GetFillerNum(float) const { return m_TableNodes.count / 2 + 1; }

// Turns the dial position into a frame of the carousel animation and a window of options around
// the selected one. Nodes are reassigned only when the selected option changes or the window was
// marked dirty; other updates just move the animation.
void cWIIUTableSwitchComponent::OnDialPositionChanged()
{
    if (m_Options.count == 0) return;
    const auto within = [&](int i) {
        return i >= 0 && i < m_Options.count &&
               std::fabs(m_Options[i].position - m_DialPosition) <= m_Options[i].size / 2;
    };
    // The option already shown is tested first. Exactly on the border between two options both
    // match, and this order keeps the current one.
    int selected = m_Shown;
    if (!within(selected)) {
        selected = -1;
        for (int i = 0; i < m_Options.count && selected == -1; ++i)
            if (within(i)) selected = i;
        if (selected == -1) selected = std::clamp(m_SelectedIndex, 0, m_Options.count - 1);
    }
    const sOption& option = m_Options[selected];
    if (cGameGUIQEAnim* player = WOBClipPlayer(m_CarouselAnim)) {
        // Signed distance to the option's centre as a fraction of its size. For a centre of 5 and
        // size 2, a dial at 5.5 gives -0.25, a quarter into clip 0, and a dial at 4.5 gives 0.25,
        // the same distance into clip 1. Clip 0's length serves for both.
        const float f = option.size > 0 ? (option.position - m_DialPosition) / option.size : 0.0f;
        const float length0 = player->ClipEnd(0) - player->ClipStart(0);
        player->SetTo(f > 0 ? player->ClipStart(1) + f * length0 : player->ClipStart(0) - f * length0);
        player->m_Playing = false;
    }
    const bool changed = selected != m_Shown;
    if (changed || m_WindowDirty) {
        m_WindowDirty = false;
        const int count = std::min(m_TableNodes.count, m_Options.count);
        // Centres the window on the selected option and keeps it inside the list: 7 nodes with
        // option 9 selected show options 6 to 12.
        int first = std::clamp(selected - count / 2, 0, std::max(0, m_Options.count - count));
        // Every node is freed first: a node still naming an option of the
        // last window would otherwise take that option over from node k.
        for (int i = 0; i < m_TableNodes.count; ++i) {
            HideNode(*m_TableNodes[i]);
            m_TableNodes[i]->option = -1;
        }
        for (int k = 0; k < count; ++k) {
            sTableNode& node = *m_TableNodes[k];
            // Nodes beyond the last space have no place to stand and stay hidden.
            if (k >= m_Spaces.count) continue;
            // With the whole pool freed, the first free node is node k, so option first + k lands
            // on the node that is then attached to space k.
            SetupTableNode(first + k);
            if (node.root.IsValid() && node.root.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model) {
                auto* model = static_cast<cGUIQEModelNode*>(node.root.GetNode());
                model->SetPositionSpace(m_Spaces[k]);
                model->SetOffsetMatrix(Qe::Matrix_float::identity);
            }
        }
        m_Shown = selected;
    }
    if (changed) {
        // Needed when the option equals m_SelectedIndex already, as after InitOptions;
        // UpdateSelection would otherwise return without posing the node that was just set up.
        m_SelectionPending = true;
        UpdateSelection(selected);
    }
}

void cWIIUTableSwitchComponent::DeactivateVisibleOptions(bool deactivated)
{
    cTableSwitchComponent::DeactivateVisibleOptions(deactivated);
    // All nodes are hidden now, so the window must be filled again even if the same option is
    // still selected.
    m_WindowDirty = true;
}

// ---- the carousel of one group ------------------------------------------------------------

void cKP2TableSwitchComponent::SetupNodes()
{
    cTableSwitchComponent::SetupNodes();
    WOBOptionalChild(m_Node, m_CarouselAnim, "Anim");
}

void cKP2TableSwitchComponent::Disable()
{
    m_State &= ~(StateEnabled | StateTouchEnabled);
    m_TouchNode.Deactivate();
}

// Sets the state bits at any time but activates the touch node only on an active component,
// whereas Disable deactivates it unconditionally.
void cKP2TableSwitchComponent::Enable()
{
    m_State |= StateEnabled | StateTouchEnabled;
    if (IsActive()) m_TouchNode.Activate();
}

// Lists the visible tables of one group as a ring, without fillers, so indices run from 0 to count
// - 1. Two passes are needed because the option size depends on the count, and both must apply the
// same filter.
void cKP2TableSwitchComponent::InitOptions()
{
    m_Options.removeAll();
    m_TotalLength = 0;
    m_SelectClip = TSClipOf(m_TableNodes.count > 0 ? m_TableNodes[0]->anim : m_CarouselAnim, "focus");
    m_DefaultClip = TSClipOf(m_TableNodes.count > 0 ? m_TableNodes[0]->anim : m_CarouselAnim, "default");
    // Without focus clips, the selection code uses the select clip whether or not the component
    // has focus.
    m_FocusOnClip = m_FocusOffClip = -1;
    int count = 0;
    for (int i = 0; i < gTableInfoHolder.GetTableInfoCount(); ++i) {
        const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetTableInfo(i);
        if (entry && entry->IsVisible() && !entry->GetBaseTable() && entry->GetGroupID() == m_Group) ++count;
    }
    // Sizes are chosen so that the full ring is half the area length: an area of 12 with 4 tables
    // gives 12 / 4 / 2 = 1.5 each and 6 in total.
    const float size = count > 0 ? m_AreaLength / static_cast<float>(count) / 2 : 0.0f;
    m_SelectedIndex = -1;
    for (int i = 0; i < gTableInfoHolder.GetTableInfoCount(); ++i) {
        const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetTableInfo(i);
        if (!entry || !entry->IsVisible() || entry->GetBaseTable() || entry->GetGroupID() != m_Group) continue;
        AddOption(entry->GetContextID(), nullptr, size);
        if (entry->GetContextID() == m_PreferredID && m_SelectedIndex == -1) m_SelectedIndex = m_Options.count - 1;
    }
    m_TableOptions = static_cast<s8>(std::min(m_Options.count, 127));
    m_FirstTable = 0;
    m_LastTable = m_Options.count - 1;
    m_StepTolerance = 1000.0f * size;
    // An empty group leaves -1, which the lookups by index accept as no selection.
    if (m_SelectedIndex < 0) m_SelectedIndex = m_Options.count > 0 ? 0 : -1;
    m_DialPosition = m_SelectedIndex >= 0 ? m_Options[m_SelectedIndex].position : 0.0f;
    m_SelectionPending = true;
    m_FirstActivation = false;
    // The dial wraps: no bounds worth the name.
    m_MinTarget = m_MinDialPosition = -1e9f;
    m_MaxTarget = m_MaxDialPosition = 1e9f;
}

void cKP2TableSwitchComponent::StepButtonSwitch(int option)
{
    // Round the ring: the dial base's wrapping step.
    cDialSwitchBaseComponent::StepButtonSwitch(option);
}

// Converts a drag into a dial position, measured from where the touch began instead of the last
// update, so wrapping in between adds no error. With an area of 12, a drag of 1 along the axis
// moves the dial back by 3, two options in a ring of four.
void cKP2TableSwitchComponent::UpdateDialAnim(const Qe::Vector2_float& position)
{
    m_DialPosition = std::clamp(m_TouchStartPosition - 0.25f * AxisOf(position) * m_AreaLength, m_MinDialPosition,
                                m_MaxDialPosition);
    OnDialPositionChanged();
}

// Wraps the dial into one turn of the ring, poses the carousel animation and checks the options
// for selection. The strip length is used as a divisor, hence the early return without a strip.
void cKP2TableSwitchComponent::OnDialPositionChanged()
{
    if (!HasStrip()) return;
    const float length = m_TotalLength;
    float wrapped = std::fmod(m_DialPosition, length);
    if (wrapped < 0) wrapped += length;
    // The scroller's position and target shift by the same amount as the dial, so the remaining
    // travel is unchanged. On a ring of 6, a dial at 6.5 heading for 7.25 becomes 0.5 heading for
    // 1.25.
    const float shift = wrapped - m_DialPosition;
    if (shift != 0) {
        m_DialPosition = wrapped;
        m_Scroller.m_Position += shift;
        m_Scroller.m_Target += shift;
    }
    // All options of the ring are visible together, so the list is rebuilt only when its size no
    // longer matches.
    if (m_VisibleOptions.count != m_Options.count) {
        DeactivateVisibleOptions(false);
        m_VisibleOptions.removeAll();
        for (int i = 0; i < m_Options.count; ++i) AddVisibleOptionTo(m_VisibleOptions, i, 0);
    }
    if (cGameGUIQEAnim* player = WOBClipPlayer(m_CarouselAnim)) {
        const float half = m_Options.count > 0 ? m_Options[0].size / 2 : 0.0f;
        // Phase 0 is the centre of the first option, and the animation runs backwards as the dial
        // advances. With length 6 and size 1.5, a dial at 2.25 gives (2.25 - 0.75) / 6 = 0.25,
        // shown at three quarters of the animation.
        float phase = std::fmod((m_DialPosition - half) / length, 1.0f);
        if (phase < 0) phase += 1.0f;
        player->ActivateWhole();
        player->SetTo((1.0f - phase) * player->GetTo());
        player->m_Playing = false;
    }
    for (int i = 0; i < m_VisibleOptions.count; ++i) UpdateVisibleOption(m_VisibleOptions[i], 0, m_DialPosition);
}

// Does not place the icon, so the offset is ignored. It applies the clip area to the icon, flash
// and selection parts, then lets the dial position decide the selection.
void cKP2TableSwitchComponent::UpdateVisibleOption(const sVisibleOption& option, float, float dialPosition)
{
    sTableNode* node = NodeOfOption(option.option);
    if (node && m_ClipArea.IsValid() && m_ClipArea.GetNode()->GetKind() == cGUIQEMovieNode::Kind_ClipArea) {
        node->icon.SetWorldBorder(m_ClipArea, 0);
        node->flash.SetWorldBorder(m_ClipArea, 0);
        node->selection.SetWorldBorder(m_ClipArea, 0);
    }
    CheckSelection(option, dialPosition);
}
