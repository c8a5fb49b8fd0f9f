/*
 * Turns a strip of options by finger or by pad. Update drives the states: a drag leaves idle, its
 * release starts snapping, and Next or Prev start a button switch; the scroller then moves the
 * dial until it arrives and EndSwitchAnim returns to idle. Each move ends in
 * OnDialPositionChanged, whose default wraps the position and brings the list of visible options
 * up to date. Activate has to run first, as it measures the area and has the options built. The
 * linear variant clamps dial and targets to its bounds.
 */
#include "GUI/Components/DialSwitchBaseComponent.h"

#include "GUI/GUILog.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"

#include <algorithm>
#include <cmath>

tAbstractClassRTI<cDialSwitchBaseComponent> cDialSwitchBaseComponent::s_ClassRTI(
    "cDialSwitchBaseComponent", [](tChildRTIClass& rti) {
        rti.AddParent<cBasicGUIComponent>();
        rti.AddParent<GUI::cGUIComponent>();
        // Only the touch receiver is offered here, not the navigation node that AddNavInterfaces
        // would add.
        rti.AddInterface(new cInterfaceDefinitionBase(&GUI::cGUITouchInputHandler::s_ClassRTI, [](cObjectPtr object) {
            auto* dial = static_cast<cDialSwitchBaseComponent*>(static_cast<GUI::cGUIComponent*>(object.m_Object));
            return cObjectPtr(static_cast<void*>(dial->GetTouchReceiver()), &GUI::cGUITouchInputHandler::s_ClassRTI);
        }));
    });

tAbstractClassRTI<cLinearSwitchBaseComponent> cLinearSwitchBaseComponent::s_ClassRTI(
    "cLinearSwitchBaseComponent", [](tChildRTIClass& rti) { rti.AddParent<cDialSwitchBaseComponent>(); });

namespace {

// Closer to the target than this, the scroller counts as arrived.
constexpr float ArriveTolerance = 0.001f;
constexpr float NearestRange = 1000.0f;
// An option that reaches past a window's start by no more than this is left out, so rounding does
// not bring in one that ends right there.
constexpr float EdgeTolerance = 0.01f;
// How far a linear dial may run past its bounds before it is put back and stopped.
constexpr float CoastOvershoot = 0.1f;
// More options than a window can show means a strip far shorter than its
// window: the rest is left out.
constexpr int MaxVisibleOptions = 1024;

} // namespace

// --- touch area ----------------------------------------------------------------

bool cGUIDialSwitchTouchArea::OnTouchEvent(GUI::sTouchEventData& event)
{
    GUI::EnsureMovieRay(event, m_Node.GetMovie().get());
    const bool taken = cGUITouchArea::OnTouchEvent(event);
    // Read after the base has handled the event, so the answer reflects the drag state this event
    // leaves behind.
    return taken && m_Dragging && IsProcessing();
}

void cGUIDialSwitchTouchArea::OnTouchEnter(int touch)
{
    if (m_Switch) m_Switch->OnTouchEnter(touch);
    cGUITouchArea::OnTouchEnter(touch);
}

void cGUIDialSwitchTouchArea::OnGesture(GUI::sGestureData& gesture)
{
    GUI::EnsureMovieRay(gesture, m_Node.GetMovie().get());
    cGUITouchArea::OnGesture(gesture);
    if (m_Switch) m_Switch->OnGesture(gesture);
}

void cGUIDialSwitchTouchArea::AddTo(GUI::cGUITouchHandler* handler)
{
    // The switch's AddTo is virtual, so a derived switch can decide how its area is registered.
    // The default adds the area directly and does not call back here.
    if (m_Switch)
        m_Switch->AddTo(handler);
    else
        cGUITouchArea::AddTo(handler);
}

// --- dial switch ----------------------------------------------------------------

void cDialSwitchBaseComponent::PostInitialize()
{
    m_SwitchState = State_Idle;
    m_DialPosition = 0;
    // The next Activate puts the dial on the first option; later ones keep the position it was
    // left at.
    m_FirstActivation = true;
    SetupNodes();
}

void cDialSwitchBaseComponent::SetupNodes()
{
    // Without a valid node the area is bound to null; Activate then uses length 0 and leaves the
    // touch node uninitialised.
    m_Area.Set(m_Node.GetMovie(), m_Node.IsValid() ? m_Node.FindNodeByName("Area") : nullptr);
}

bool cDialSwitchBaseComponent::HasStrip() const
{
    return GetOptionNum() >= 1 && m_TotalLength > 0;
}

void cDialSwitchBaseComponent::Activate()
{
    m_State |= StateActive;
    m_TargetSet = false;
    m_TargetOption = -1;
    const cGUIQERectangleAreaNode* area = m_Area.AsArea();
    m_AreaLength = area ? (m_Axis == Axis_Horizontal ? area->GetWidth() : area->GetHeight()) : 0.0f;
    m_StepTolerance = 1e-4f;
    // Runs before any option is read below, and after the area length is known, so the options can
    // be sized by it.
    InitOptions();
    if (m_FirstActivation) {
        m_FirstActivation = false;
        if (GetOptionNum() >= 1) m_DialPosition = GetOptionInfo(0).centre;
    }
    if (m_Area.GetNode()) {
        // The axis value doubles as the touch filter unless an override other than -1 is set.
        const s32 filter = m_FilterOverride != -1 ? m_FilterOverride : m_Axis;
        m_TouchNode.Init(m_Area.GetMovie(), m_Area.GetNode(), static_cast<GUI::cGUITouchAreaBase::eFilters>(filter),
                         static_cast<GUI::cGUITouchAreaBase::eTypes>(m_TouchAreaType));
        m_TouchNode.Activate();
    }
    m_TouchStartPosition = m_DialPosition;
    OnDialPositionChanged();
    m_SwitchState = State_Idle;
    // Nothing has scrolled, but the hook runs so that a switch settles on its current option on
    // activation too.
    OnScrollFinished();
}

void cDialSwitchBaseComponent::Deactivate()
{
    // The visible options stay in the list here; Deactivated is the call that drops them.
    m_State &= ~(StateActive | StateBusy | StateFocused);
    m_TouchNode.Deactivate();
}

void cDialSwitchBaseComponent::Deactivated()
{
    m_State &= ~(StateActive | StateBusy | StateFocused);
    // Has to come before removeAll, which discards the entries along with their user data
    // pointers.
    DeactivateVisibleOptions(true);
    m_VisibleOptions.removeAll();
    m_TouchNode.Deactivate();
}

void cDialSwitchBaseComponent::Update(float dt)
{
    switch (m_SwitchState) {
    case State_Idle:
        if (Dragging() && !m_TouchLocked) StartTouchSwitch();
        break;
    case State_Dragging:
        if (Tracking()) {
            UpdateScrollerSpeedFromTouch(dt);
            UpdateDialAnim(m_TouchNode.m_Position);
        } else {
            FinishTouchSwitch();
        }
        break;
    case State_Linked:
        OnProcessLinkedSwitch(dt);
        break;
    case State_Snapping:
    case State_ButtonSwitching:
        // While a finger tracks without dragging, neither branch moves the dial: it is held until
        // the finger drags or lets go.
        if (!m_TouchLocked && Tracking()) {
            // A finger on the turning dial: it takes over once it drags.
            if (Dragging()) StartTouchSwitch();
        } else {
            UpdateSwitchAnim(dt);
        }
        break;
    case State_SizeChange:
        // Touches are not looked at in this state; the size change runs to its end.
        UpdateSwitchAnim(dt);
        break;
    default:
        break;
    }
}

void cDialSwitchBaseComponent::Next()
{
    // While a button switch has a target option, a further call moves that target by one; from
    // idle it starts a switch. In the other states the call does nothing.
    if (m_SwitchState == State_ButtonSwitching && m_TargetOption != -1)
        StepButtonSwitch(m_TargetOption + 1);
    else if (m_SwitchState == State_Idle)
        StartButtonSwitch(m_SwitchSpeed);
}

void cDialSwitchBaseComponent::Prev()
{
    if (m_SwitchState == State_ButtonSwitching && m_TargetOption != -1)
        StepButtonSwitch(m_TargetOption - 1);
    else if (m_SwitchState == State_Idle)
        StartButtonSwitch(-m_SwitchSpeed);
}

int cDialSwitchBaseComponent::FindNearestTarget(float& position) const
{
    int best = -1;
    float bestDistance = NearestRange;
    for (int i = 0; i < m_VisibleOptions.count; ++i) {
        const float c = m_VisibleOptions[i].centre;
        // Visible centres can lie one turn away from the dial. With a total length of 300 and the
        // dial at 10, option 0 may be listed at 350; 350 - 300 = 50 is the candidate that is 40
        // away. On a tie the first one found stays, and without a match the caller's position is
        // left untouched.
        for (float candidate : {c, c - m_TotalLength, c + m_TotalLength}) {
            const float distance = std::fabs(candidate - m_DialPosition);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
                position = candidate;
            }
        }
    }
    return best;
}

void cDialSwitchBaseComponent::UpdateDialPosToReference(int option, float f, const Qe::Vector2_float& p)
{
    if (option < 0 || option >= GetOptionNum() || p.y == 0) return;
    const sOptionInfo info = GetOptionInfo(option);
    // The dial sits on the option's centre when p.x equals f. With centre 150, length 100, f 0 and
    // p (30, 60) it goes to 150 - 100 * 0.5 = 100.
    m_DialPosition = info.centre - info.length * ((p.x - f) / p.y);
}

void cDialSwitchBaseComponent::StartTouchSwitch()
{
    m_Scrolling = true;
    m_SwitchState = State_Dragging;
    // The drag is measured from here, so this is taken before the first UpdateDialAnim moves the
    // dial.
    m_TouchStartPosition = m_DialPosition;
    if (m_LinkedSwitch) m_LinkedSwitch->StartLinkedSwitch();
    OnScrollStarted();
    UpdateDialAnim(m_TouchNode.m_Position);
}

void cDialSwitchBaseComponent::UpdateDialAnim(const Qe::Vector2_float& position)
{
    // The touch position is a fraction of the area: 0.25 over a length of 100 takes a dial from
    // 150 to 125. Starting from the drag's start each time keeps the result right even if the last
    // call wrapped m_DialPosition.
    m_DialPosition = m_TouchStartPosition - AxisOf(position) * m_AreaLength;
    OnDialPositionChanged();
}

void cDialSwitchBaseComponent::UpdateScrollerSpeedFromTouch(float dt)
{
    // Screens update with no time on activation: the speed stays.
    if (!(dt > 0)) return;
    // Same sign and scale as the dial's own movement, so the scroller carries on at the finger's
    // speed after the release.
    m_Scroller.m_Velocity = -(AxisOf(m_TouchNode.m_Delta) * m_AreaLength / dt);
}

void cDialSwitchBaseComponent::FinishTouchSwitch()
{
    // Stays the target when no option is near enough, so the dial then rests where it is.
    float target = m_DialPosition;
    FindNearestTarget(target);
    m_Scroller.m_Target = target;
    m_Scroller.m_Position = m_DialPosition;
    // UpdateSwitchAnim calls this on each update while no target is set. Those calls only choose
    // the nearest option anew; state and start hook belong to the release.
    if (m_SwitchState == State_Snapping || m_SwitchState == State_ButtonSwitching) return;
    m_SwitchState = State_Snapping;
    OnSwitchAnimStart();
}

void cDialSwitchBaseComponent::EndSwitchAnim()
{
    if (m_LinkedSwitch) m_LinkedSwitch->LinkedSwitchFinished();
    // Has to be tested before the state goes back to idle. The scroll hook below in turn still
    // sees m_Scrolling set.
    if (m_SwitchState == State_SizeChange) OnSizeChangeFinished(true);
    m_SwitchState = State_Idle;
    OnScrollFinished();
    m_Scrolling = false;
}

void cDialSwitchBaseComponent::UpdateSwitchAnim(float dt)
{
    m_Scroller.Update(dt);
    m_DialPosition = m_Scroller.m_Position;
    // This may shift the dial by whole turns, but the scroller's position and target move with it,
    // so the distance tested next stays the same.
    OnDialPositionChanged();
    if (std::fabs(m_Scroller.m_Position - m_Scroller.m_Target) < ArriveTolerance)
        EndSwitchAnim();
    else if (!m_TargetSet)
        FinishTouchSwitch();
}

void cDialSwitchBaseComponent::StartButtonSwitch(float speed)
{
    float unused = m_DialPosition;
    const int nearest = FindNearestTarget(unused);
    // FindNearestTarget returns an index into the visible list, not an option number.
    m_TargetOption = nearest >= 0 ? m_VisibleOptions[nearest].option : -1;
    // With position and target equal, a step that follows at once passes the tolerance test in
    // StepButtonSwitch.
    m_Scroller.m_Position = m_Scroller.m_Target = m_DialPosition;
    m_Scroller.m_Velocity = speed;
    // A target stepped to in an earlier switch is stale: kept, the dial
    // would run the whole strip back onto the option it starts from.
    m_TargetSet = false;
    m_SwitchState = State_ButtonSwitching;
    OnScrollStarted();
    OnSwitchAnimStart();
}

void cDialSwitchBaseComponent::StepButtonSwitch(int option)
{
    // A step is dropped, not queued, while the scroller is still on its way to the last target.
    if (std::fabs(m_Scroller.m_Position - m_Scroller.m_Target) > m_StepTolerance) return;
    const int n = GetOptionNum();
    if (n < 1 || m_TargetOption < 0 || m_TargetOption >= n) return;
    // Keeps the target's offset from its option's own centre, so a step past the end goes on in
    // the same direction. With three options at 50, 150 and 250 and a length of 300, a step on
    // from 250 gives option 0 with t = 300: the target is 350, not 50.
    float t = m_Scroller.m_Target - GetOptionInfo(m_TargetOption).centre;
    if (option < 0) {
        option = n - 1;
        t -= m_TotalLength;
    } else if (option >= n) {
        option = 0;
        t += m_TotalLength;
    }
    m_TargetOption = option;
    m_Scroller.m_Target = t + GetOptionInfo(option).centre;
    m_TargetSet = true;
}

void cDialSwitchBaseComponent::RemoveVisibleOptions(int first, int n)
{
    // All are deactivated before the first removal, since removing shifts the indices the hook is
    // given. After that each removal takes the same index, as the rest move down.
    for (int i = 0; i < n; ++i) DeactivateVisibleOption(first + i);
    for (int i = 0; i < n; ++i) m_VisibleOptions.removeAt(first);
}

void cDialSwitchBaseComponent::AddVisibleOptionTo(Qe::DynamicArray<sVisibleOption>& list, int option, int k)
{
    sVisibleOption& added = list.add();
    added.option = option;
    SetupVisibleOption(added, static_cast<float>(k) * m_TotalLength);
}

void cDialSwitchBaseComponent::AddVisibleOption(int option, float offset, int k, float dialPosition)
{
    const float repeat = static_cast<float>(k) * m_TotalLength;
    sVisibleOption& added = m_VisibleOptions.add();
    added.option = option;
    SetupVisibleOption(added, repeat);
    UpdateVisibleOption(added, repeat + offset, dialPosition);
}

void cDialSwitchBaseComponent::AddOptionsTo(Qe::DynamicArray<sVisibleOption>& list, float a, float b)
{
    list.removeAll();
    // An empty strip (a carousel over an empty list) has nothing to repeat.
    if (!HasStrip()) return;
    const int n = GetOptionNum();
    const float end = a + b;
    int i = 0;
    // Options are expected in order along the strip: this skips those that end before the window,
    // and the loops below stop at the first that starts beyond it.
    while (i < n) {
        const sOptionInfo info = GetOptionInfo(i);
        if (info.centre + info.length / 2 - EdgeTolerance > a) break;
        ++i;
    }
    for (; i < n; ++i) {
        const sOptionInfo info = GetOptionInfo(i);
        if (info.centre - info.length / 2 + EdgeTolerance >= end) return;
        AddVisibleOptionTo(list, i, 0);
    }
    // Each round moves on by the total length, which HasStrip has shown to be positive, so the
    // repeats reach the window's end or the limit.
    for (int k = 1;; ++k) {
        const float repeat = static_cast<float>(k) * m_TotalLength;
        for (int j = 0; j < n; ++j) {
            const sOptionInfo info = GetOptionInfo(j);
            if (repeat + info.centre - info.length / 2 >= end) return;
            // A window that starts past the strip's end takes only the
            // repeats that reach into it, never one it already ends beyond.
            if (repeat + info.centre + info.length / 2 - EdgeTolerance <= a) continue;
            if (list.count >= MaxVisibleOptions) {
                GUI::log_gui.write(Qe::ERROR, "GUI: a dial strip of length %n repeats over %n times in its window",
                                   static_cast<double>(m_TotalLength), MaxVisibleOptions);
                return;
            }
            AddVisibleOptionTo(list, j, k);
        }
    }
}

void cDialSwitchBaseComponent::DefaultOnDialPositionChanged()
{
    // Also keeps the divisions by the length below away from zero.
    if (!HasStrip()) {
        // Nothing to show or to move.
        DeactivateVisibleOptions(false);
        m_VisibleOptions.removeAll();
        return;
    }
    const float length = m_TotalLength;
    // Into 0..L by whole turns, the scroller along with it.
    float shift = 0;
    // With a length of 300, -20 becomes 280 and 310 becomes 10; exactly 300 stays.
    if (m_DialPosition < 0)
        shift = std::ceil(-m_DialPosition / length) * length;
    else if (m_DialPosition > length)
        shift = -std::ceil((m_DialPosition - length) / length) * length;
    if (shift != 0) {
        // The scroller's position and target shift by the same amount, or a running animation
        // would see a jump of whole turns.
        m_DialPosition += shift;
        m_Scroller.m_Position += shift;
        m_Scroller.m_Target += shift;
    }

    float d = m_DialPosition - m_AreaLength / 2;
    // AddOptionsTo repeats the strip forwards only, so a window that starts before 0 is moved one
    // turn on. Dial 10, area 100 and length 300 give 260 to 360 instead of -40 to 60.
    if (d < 0) d += length;
    const float e = d + m_AreaLength;

    auto startOf = [](const sVisibleOption& o) { return o.centre - o.length / 2; };
    auto endOf = [](const sVisibleOption& o) { return o.centre + o.length / 2; };
    // Entries from before up to after still touch the window and are kept; those on either side
    // go.
    int before = 0;
    while (before < m_VisibleOptions.count && endOf(m_VisibleOptions[before]) <= d) ++before;
    int after = before;
    while (after < m_VisibleOptions.count && startOf(m_VisibleOptions[after]) <= e) ++after;

    // No entry is left to build on: the first fill, a long jump, or a wrap. When the window goes
    // from 295..395 to 5..105, entries centred at 250 and 350 no longer touch it.
    if (after == before) {
        DeactivateVisibleOptions(false);
        AddOptionsTo(m_VisibleOptions, d, m_AreaLength);
    } else {
        // The tail goes first; removing the head would shift the index the tail starts at.
        RemoveVisibleOptions(after, m_VisibleOptions.count - after);
        RemoveVisibleOptions(0, before);
        const float start = startOf(m_VisibleOptions[0]);
        if (start > d) {
            // Only the gap before the first kept entry is filled. AddOptionsTo empties
            // m_NewOptions first, so the list can serve both gaps.
            AddOptionsTo(m_NewOptions, d, start - d);
            for (int i = 0; i < m_NewOptions.count; ++i) m_VisibleOptions.addAt(i, m_NewOptions[i]);
        }
        const float last = endOf(m_VisibleOptions.last());
        if (last < e) {
            AddOptionsTo(m_NewOptions, last, e - last);
            m_VisibleOptions.addArray(m_NewOptions.items, m_NewOptions.count);
        }
        m_NewOptions.removeAll();
    }
    for (int i = 0; i < m_VisibleOptions.count; ++i) {
        const sVisibleOption& option = m_VisibleOptions[i];
        // Measured from the window, not from the dial, as the window may be one turn on: centre
        // 350 with d = 260 and area 100 gives 40, the same as option 0 at 50 seen from a dial at
        // 10.
        UpdateVisibleOption(option, option.centre - d - m_AreaLength / 2, m_DialPosition);
    }
}

// --- linear switch ---------------------------------------------------------------

void cLinearSwitchBaseComponent::StartButtonSwitch(float speed)
{
    // The hook runs before the target and state are set, so it still sees the previous ones.
    OnSwitchAnimStart();
    float target = m_DialPosition;
    const int nearest = FindNearestTarget(target);
    m_TargetOption = nearest >= 0 ? m_VisibleOptions[nearest].option : -1;
    m_Scroller.m_Position = m_DialPosition;
    // std::clamp needs its upper bound not below the lower one; the max makes a reversed range
    // collapse to m_MinTarget.
    m_Scroller.m_Target = std::clamp(target, m_MinTarget, std::max(m_MinTarget, m_MaxTarget));
    m_Scroller.m_Velocity = speed;
    m_TargetSet = false;
    m_SwitchState = State_ButtonSwitching;
}

void cLinearSwitchBaseComponent::StepButtonSwitch(int option)
{
    if (std::fabs(m_Scroller.m_Position - m_Scroller.m_Target) > m_StepTolerance) return;
    const int n = GetOptionNum();
    if (n < 1) return;
    option = std::clamp(option, static_cast<int>(m_FirstOption), std::max<int>(m_FirstOption, m_LastOption));
    // The first and last option may lie outside the actual options, so the index is limited once
    // more. Stepping past an end stays there instead of wrapping.
    option = std::clamp(option, 0, n - 1);
    m_TargetOption = option;
    m_Scroller.m_Target = std::clamp(GetOptionInfo(option).centre, m_MinTarget, std::max(m_MinTarget, m_MaxTarget));
    m_TargetSet = true;
}

void cLinearSwitchBaseComponent::FinishTouchSwitch()
{
    cDialSwitchBaseComponent::FinishTouchSwitch();
    // The nearest candidate may be a repeat one total length away, beyond the bounds; this brings
    // the target back. The start hook in the base call runs before the clamp.
    m_Scroller.m_Target = std::clamp(m_Scroller.m_Target, m_MinTarget, std::max(m_MinTarget, m_MaxTarget));
}

void cLinearSwitchBaseComponent::UpdateDialAnim(const Qe::Vector2_float& position)
{
    m_DialPosition = std::clamp(m_TouchStartPosition - AxisOf(position) * m_AreaLength, m_MinDialPosition,
                                std::max(m_MinDialPosition, m_MaxDialPosition));
    OnDialPositionChanged();
}

void cLinearSwitchBaseComponent::UpdateSwitchAnim(float dt)
{
    m_Scroller.Update(dt);
    // A small overshoot is let through; beyond it the scroller is put back on the bound and its
    // speed cleared.
    if (m_Scroller.m_Position < m_MinDialPosition - CoastOvershoot) {
        m_Scroller.m_Position = m_MinDialPosition;
        m_Scroller.m_Velocity = 0;
    } else if (m_Scroller.m_Position > m_MaxDialPosition + CoastOvershoot) {
        m_Scroller.m_Position = m_MaxDialPosition;
        m_Scroller.m_Velocity = 0;
    }
    m_DialPosition = m_Scroller.m_Position;
    OnDialPositionChanged();
    if (std::fabs(m_Scroller.m_Position - m_Scroller.m_Target) < ArriveTolerance) {
        // Puts the dial exactly on the target, where the scroller may still be just under the
        // arrival tolerance away.
        m_DialPosition = m_Scroller.m_Target;
        EndSwitchAnim();
    } else if (!m_TargetSet) {
        FinishTouchSwitch();
    }
}
