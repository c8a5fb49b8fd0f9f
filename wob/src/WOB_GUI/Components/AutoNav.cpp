/*
 * Moves focus between GUI components by where they lie on the screen: from the focused one and a
 * direction, it scores the boxes of the others and picks the best. WOBAutoNavigate gathers the
 * candidates and hands them to the focused component's DoNavigation, which goes through Navigate
 * to the scoring overload. A focused group first looks for a move among its own parts and lets
 * that part compete with the outside candidates. The node found is returned to the caller; the
 * only focus changed here is the one a group keeps for its parts, through SetFocused. The
 * AutoNavBox helpers supply positions and sizes for movie nodes.
 */
#include "WOB_GUI/Components/AutoNav.h"

#include "GUI/GUIComponent.h"
#include "GUI/GUILog.h"
#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIQEMovieNodes.h"
#include "qe/HelperShapes.h"
#include "shell/DisplayManager.h"

#include <cmath>

tAbstractClassRTI<cWOBAutoNavInterfaceBase> cWOBAutoNavInterfaceBase::s_ClassRTI("cWOBAutoNavInterfaceBase");

namespace {

void Append(tWOBAutoNavList& list, cWOBAutoNavInterfaceBase* item)
{
    if (!list.isFull()) {
        list.add(item);
        return;
    }
    // A screen of more navigable components than the list holds navigates
    // among the first ones.
    static bool logged = false;
    // The flag is static, so the warning appears once per process, however many lists overflow.
    if (!logged) {
        logged = true;
        GUI::log_gui.write(Qe::WARNING, "GUI: more than %n navigation candidates; the rest are left out",
                           tWOBAutoNavList::Capacity);
    }
}

} // namespace

sWOBAutoNavBox cWOBAutoNavInterfaceBase::GetNavBox() const
{
    return AutoNavBox(GetWorldMatrix(), GetSize());
}

// Returns the entry that owns the current node and appends the other entries with an active node
// to candidates, which is not cleared first. Null when no active component owns that node.
cWOBAutoNavInterfaceBase* CollectAutoNav(GUI::cGUIComponentGroup* group, GUI::cGUINavigationNode* current,
                                         tWOBAutoNavList& candidates)
{
    // Components are expanded into a list of their own first, because AddTo is what decides which
    // entries stand for a component; the current node is then matched against those entries.
    tWOBAutoNavList all;
    if (group)
        for (int i = 0; i < group->GetComponentCount(); ++i)
            if (GUI::cGUIComponent* component = group->GetComponentByIndex(i))
                if (component->IsActive())
                    if (auto* nav = component->GetInterface<cWOBAutoNavInterfaceBase>()) nav->AddTo(all);
    cWOBAutoNavInterfaceBase* provider = nullptr;
    for (int i = 0; i < all.count; ++i) {
        cWOBAutoNavInterfaceBase* entry = all[i];
        GUI::cGUINavigationNode* own = entry->GetNavNode();
        if (own == current)
            provider = entry;
        else if (own && own->IsNavigationActive())
            entry->AddTo(candidates);
    }
    return provider;
}

void cWOBAutoNavInterfaceBase::AddTo(tWOBAutoNavList& list)
{
    Append(list, this);
}

// Picks the best-scoring candidate from this box, or null. With overlapOnly, a candidate must line
// up with the source across the direction of travel; with admitBehind, those on the opposite side
// may serve as a wrap. A zero direction finds nothing, since each projection is then 0.
cWOBAutoNavInterfaceBase* cWOBAutoNavInterfaceBase::DoNavigation(const tWOBAutoNavList& list,
                                                                 const Qe::Vector2_float& direction, bool overlapOnly,
                                                                 bool admitBehind)
{
    const sWOBAutoNavBox source = GetNavBox();
    // Slightly less than half the size: boxes that merely touch do not
    // overlap.
    const float sourceHalf[2] = {source.extent[0] / 2.1f, source.extent[1] / 2.1f};
    const float dir[2] = {direction.x, direction.y};
    // A diagonal counts as vertical.
    const int p = std::fabs(direction.x) > std::fabs(direction.y) ? 0 : 1;
    // p is the axis of travel and q the one across it; margins, halves and distances are all
    // indexed by them.
    const int q = 1 - p;
    const float margin[2] = {0.01f * static_cast<float>(displayManager.m_Width),
                             0.01f * static_cast<float>(displayManager.m_Height)};

    // The boxes first, then the scores: with no call inside the scoring
    // loop its running values stay in registers.
    sWOBAutoNavBox boxes[tWOBAutoNavList::Capacity];
    const int count = list.count;
    for (int i = 0; i < count; ++i) boxes[i] = list[i]->GetNavBox();

    // Candidates ahead and behind are ranked apart: one behind (the wrap to
    // the far end) is taken only when none lies ahead. Ranked together by
    // the one score, a candidate far behind outscores the neighbour ahead
    // once the distances outgrow the margins (world units against pixels:
    // on the phone the collection's bottom row sends Left from its second
    // button to the far end, past the first).
    struct sBest {
        int index = -1;
        float score = 0;
        float secondary = 0;
    };
    sBest best[2];
    for (sBest& b : best) {
        // The starting score is also a floor that limits the reach. On a 1000 by 500 display the
        // margins are 10 and 5, so it is -250, and a lined-up candidate to the side is out of
        // reach beyond about 260 units.
        b.score = -10.0f * (margin[0] + 3.0f * margin[1]);
        b.secondary = margin[q];
    }
    for (int i = 0; i < count; ++i) {
        const sWOBAutoNavBox& box = boxes[i];
        const float d[2] = {box.pos[0] - source.pos[0], box.pos[1] - source.pos[1]};
        const float proj = d[p] * dir[p];
        // Drops candidates level with the source, which includes the source itself if it is in the
        // list.
        if (std::fabs(proj) < 0.0001f || (proj < 0 && !admitBehind)) continue;
        const float dp = std::fabs(d[p]);
        const float ds = std::fabs(d[q]);
        // The centre must lie outside the source's own extent along the axis of travel: with a
        // source 210 wide, a candidate 90 to the right is skipped.
        if (dp < sourceHalf[p]) continue;
        // The distance left between the two shrunken boxes across the travel. For two boxes 42
        // high whose centres are 50 apart it is 50 - 20 - 20 = 10.
        float gap = ds - sourceHalf[q] - box.extent[q] / 2.1f;
        if (gap < 0) gap = 0;
        if (overlapOnly && gap > 0.05f) continue;
        // Ahead, nearer scores higher; behind, the sign turns and farther scores higher, which
        // gives the wrap. With a margin of 10 and no gap, 80 ahead gives -70 and 100 ahead -90,
        // while 100 behind gives 180 and 300 behind 580. A gap of 10 costs 35.
        const float f = proj > 0 ? 1.0f : -2.0f;
        const float score = f * (margin[p] - dp) - 3.5f * gap;
        sBest& b = best[proj > 0 ? 0 : 1];
        // Scores within 0.1 count as equal; the candidate better centred across the travel wins,
        // and the later one if that is equal too.
        const bool tie = std::fabs(b.score - score) < 0.1f;
        if (tie && ds > b.secondary) continue;
        if (tie || score > b.score) {
            b.index = i;
            b.score = score;
            b.secondary = ds;
        }
    }
    const int chosen = best[0].index >= 0 ? best[0].index : best[1].index;
    return chosen >= 0 ? list[chosen] : nullptr;
}

GUI::cGUINavigationNode* cWOBAutoNavInterfaceBase::Navigate(const tWOBAutoNavList& list,
                                                           const Qe::Vector2_float& direction)
{
    const bool admitBehind = AdmitsBehind(direction);
    // Any lined-up candidate, even one behind when admitted, goes before one that is off to the
    // side.
    cWOBAutoNavInterfaceBase* next = DoNavigation(list, direction, true, admitBehind);
    if (!next) next = DoNavigation(list, direction, false, admitBehind);
    if (!next) return nullptr;
    if (next->IsGroup()) {
        tWOBAutoNavList parts;
        next->GetSubNodes(parts, true);
        // The part is chosen from this component's box, not the group's, so focus enters the group
        // on the side it came from. The recursion also handles a part that is itself a group.
        if (parts.count > 0) next->SetFocused(Navigate(parts, direction));
    }
    return next->GetNavNode();
}

GUI::cGUINavigationNode* cWOBAutoNavInterfaceBase::DoNavigation(const tWOBAutoNavList& list,
                                                                const Qe::Vector2_float& direction)
{
    return Navigate(list, direction);
}

GUI::cGUINavigationNode* cWOBAutoNavInterfaceGroupBase::DoNavigation(const tWOBAutoNavList& list,
                                                                     const Qe::Vector2_float& direction)
{
    const bool admitBehind = AdmitsBehind(direction);
    cWOBAutoNavInterfaceBase* focused = GetFocused(direction);
    if (!focused) return Navigate(list, direction);

    tWOBAutoNavList parts;
    GetSubNodes(parts, false);
    cWOBAutoNavInterfaceBase* inner = focused->DoNavigation(parts, direction, true, admitBehind);
    // The best part competes with the outer candidates, measured from the
    // focused part rather than the group's box.
    tWOBAutoNavList both;
    // Added first, so a full list can only cost outer candidates.
    if (inner) both.add(inner);
    for (int i = 0; i < list.count; ++i) Append(both, list[i]);
    cWOBAutoNavInterfaceBase* next = focused->DoNavigation(both, direction, true, admitBehind);
    // Nothing lines up with the focused part, so the search starts again from the whole group's
    // box, among the outer candidates only.
    if (!next) return Navigate(list, direction);
    if (next != inner) return next->GetNavNode();
    // The move stays inside: the group remembers the new part and returns its own node, so for the
    // caller the focus is still on the group.
    SetFocused(inner->GetNavNode());
    return GetNavNode();
}

namespace {

// The rectangle that places an area or text node, still owned by the node; null for other kinds,
// which the callers turn into an identity matrix and a zero size.
const Qe::Fp::Transformable* AutoNavAreaSpace(const cGUIQEMovieNodeOwner& node)
{
    if (cGUIQERectangleAreaNode* area = node.AsArea()) return area->GetRectangle();
    if (node.IsValid() && node.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Text)
        return static_cast<cGUIQETextNode*>(node.GetNode())->GetRectangle();
    return nullptr;
}

} // namespace

Qe::Matrix_float AutoNavWorldMatrix(const cGUIQEMovieNodeOwner& node)
{
    const Qe::Fp::Transformable* space = AutoNavAreaSpace(node);
    return space ? space->getWorldMatrix() : Qe::Matrix_float::identity;
}

sWOBAutoNavBox AutoNavBox(const cGUIQEMovieNodeOwner& node)
{
    const Qe::Fp::Transformable* space = AutoNavAreaSpace(node);
    return AutoNavBox(space ? space->getWorldMatrix() : Qe::Matrix_float::identity, AutoNavSize(node));
}

Qe::Vector2_float AutoNavSize(const cGUIQEMovieNodeOwner& node)
{
    if (cGUIQERectangleAreaNode* area = node.AsArea()) return {area->GetWidth(), area->GetHeight()};
    if (node.IsValid() && node.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Text) {
        if (const Qe::Fp::Transformable_MaxRectangle* r = static_cast<cGUIQETextNode*>(node.GetNode())->GetRectangle())
            return {r->width, r->length};
    }
    return {0, 0};
}

namespace {

cWOBAutoNavInterfaceBase* InterfaceOf(GUI::cGUIComponent* component)
{
    return component ? component->GetInterface<cWOBAutoNavInterfaceBase>() : nullptr;
}

} // namespace

GUI::cGUINavigationNode* WOBAutoNavigate(GUI::cGUIComponentGroup& group, GUI::cGUINavigationNode* focused,
                                         const Qe::Vector2_float& direction, const tWOBAutoNavList* extra)
{
    cWOBAutoNavInterfaceBase* source = nullptr;
    tWOBAutoNavList candidates;
    for (int i = 0; i < group.GetComponentCount(); ++i) {
        GUI::cGUIComponent* component = group.GetComponentByIndex(i);
        cWOBAutoNavInterfaceBase* item = InterfaceOf(component);
        if (!item) continue;
        GUI::cGUINavigationNode* node = item->GetNavNode();
        // Compared before the activity checks, so a focused component that has become inactive can
        // still be navigated away from.
        if (node == focused) {
            source = item;
        } else if (component->IsActive() && node && node->IsNavigationActive()) {
            item->AddTo(candidates);
        }
    }
    // Extra candidates come last and are the first to be dropped when the list is full; their
    // activity is not checked here.
    if (extra)
        for (int i = 0; i < extra->count; ++i) Append(candidates, (*extra)[i]);
    return source ? source->DoNavigation(candidates, direction) : nullptr;
}

// Reaches inactive components as well, so they already have the layout when they become active.
void WOBAutoNavSetLayout(GUI::cGUIComponentGroup& group, GUI::cGUINavigationLayout* layout)
{
    for (int i = 0; i < group.GetComponentCount(); ++i)
        if (cWOBAutoNavInterfaceBase* item = InterfaceOf(group.GetComponentByIndex(i))) item->SetNavigationLayout(layout);
}
