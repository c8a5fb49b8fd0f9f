/*
 * Advances scrolling positions by one time step per call. In a list's Process the touch scroller
 * runs first; while it tracks a drag the list follows its position, and on release position and
 * speed pass to the animated selector, which coasts until it goes still and the list turns idle.
 * The list holds its position as a whole item plus a fraction, and each hand-over rebuilds the
 * starting point from that pair. The smooth scroller stands apart and shares no state with the
 * others.
 */
#include "GUI/Components/Scrollers.h"

#include "GUI/GUIQEMovieNodes.h"

#include <algorithm>
#include <cmath>

namespace {

float signOf(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

} // namespace

// --- smooth scroller --------------------------------------------------------

void cSmoothScroller::Update(float dt)
{
    if (!(dt > 0.0f)) return;
    const float p = m_Position;
    const float t = m_Target;
    const float v = m_Velocity;
    const float dist = std::fabs(p - t);
    // Below 0.001 the speed counts as standing still, and the direction then comes from the side
    // the target is on.
    float dir = std::fabs(v) < 0.001f ? 0.0f : signOf(v);
    if (dir == 0.0f && dist > 0.001f) dir = signOf(t - p);
    float a;
    if (dir * (t - p) > 0) {
        // The distance needed to stop: at speed 2 and deceleration 5 it is 0.4. With only 0.2
        // left, the braking below becomes 0.5 * 4 / 0.2 = 10.
        const float stopping = 0.5f * v * v / m_Deceleration;
        if (dist <= stopping) {
            // Brakes exactly onto the target.
            a = dist < 0.001f ? 0.0f : -dir * (0.5f * v * v / dist);
        } else {
            a = std::fabs(v) < std::fabs(m_MaxSpeed) ? dir * m_Acceleration : 0.0f;
            if (std::fabs(v) > std::fabs(m_MaxSpeed)) a = -dir * m_Deceleration;
            // The step that would pass the max speed lands on it.
            if (signOf(v - m_MaxSpeed) * signOf(v + 0.5f * a * dt - m_MaxSpeed) < 0) a = (m_MaxSpeed - v) / dt;
        }
    } else {
        // Moving away from the target, or on it with speed left: brake, and let a later step head
        // back.
        a = -dir * m_Acceleration;
    }
    m_Position = p + (v + 0.5f * a * dt) * dt;
    m_Velocity = v + a * dt;
    // A step that reaches or crosses the target ends on it: from 0.9 to 1.05 with target 1 gives 1
    // and speed 0.
    if (signOf(p - t) * signOf(m_Position - t) < 0 || (p != t && m_Position == t)) {
        m_Position = t;
        m_Velocity = 0;
    } else if (signOf(v) * signOf(m_Velocity) < 0) {
        // Braking may end the motion within a step but not reverse it.
        m_Velocity = 0;
    }
}

// --- touch scroller ---------------------------------------------------------

void cTouchScroller::Init(const sDescriptor& descriptor)
{
    m_ItemWidth = descriptor.itemWidth;
    m_ItemHeight = descriptor.itemHeight;
    // Only the pointer is kept, so the node owner must outlive its use here. The touch area is not
    // bound to it until Unlock.
    m_Area = descriptor.area;
    m_Filter = descriptor.filter;
    m_Wrap = descriptor.wrap;
    m_State = 0;
}

float cTouchScroller::AreaWidth() const
{
    const cGUIQERectangleAreaNode* area = m_Area ? m_Area->AsArea() : nullptr;
    return area ? area->GetWidth() : 0.0f;
}

float cTouchScroller::AreaHeight() const
{
    const cGUIQERectangleAreaNode* area = m_Area ? m_Area->AsArea() : nullptr;
    return area ? area->GetHeight() : 0.0f;
}

void cTouchScroller::SetupItemSize(int rows, int columns)
{
    // An area 10 wide with 5 columns gives items 2 wide. A count of 0 gives size 0, for which
    // Process takes no step.
    m_ItemWidth = columns > 0 ? AreaWidth() / static_cast<float>(columns) : 0.0f;
    m_ItemHeight = rows > 0 ? AreaHeight() / static_cast<float>(rows) : 0.0f;
}

float cTouchScroller::CheckSelectorPos(float value, int range) const
{
    // The cast drops the fraction. With range 5 and wrap, 0.4 becomes 5.4, 5.4 stays and 6.2
    // becomes 1.2; without wrap, 0.4 becomes 1 and 5.4 becomes 5.
    const int k = static_cast<int>(value);
    if (m_Wrap) {
        if (k == 0) return value + static_cast<float>(range);
        if (k > range) return value - static_cast<float>(range);
        return value;
    }
    if (k <= 0) return 1.0f;
    if (k >= range) return static_cast<float>(range);
    return value;
}

void cTouchScroller::Process(float dt)
{
    m_TouchArea.Update(dt);
    const bool tracks = m_TouchArea.IsProcessing();
    if (m_State == 0) {
        if (tracks) {
            // The first tracked step only notes where the touch is, so that starting a drag moves
            // nothing.
            m_Last = m_TouchStart = m_TouchArea.m_Position;
            m_State = 1;
        }
        return;
    }
    if (!tracks) {
        m_State = 0;
        return;
    }
    const Qe::Vector2_float p = m_TouchArea.m_Position;
    // Items of no size do not scroll.
    const float stepX = m_ItemWidth != 0.0f ? (p.x - m_Last.x) * AreaWidth() / m_ItemWidth : 0.0f;
    // Area size over item size turns the movement into items: 0.1 over an area 10 high with items
    // 2 high is 0.5.
    const float stepY = m_ItemHeight != 0.0f ? (p.y - m_Last.y) * AreaHeight() / m_ItemHeight : 0.0f;
    m_LastStep = Qe::Vector2_float(stepX, stepY);
    m_ScrollPosition.x = CheckSelectorPos(m_ScrollPosition.x - stepX, m_XRange);
    m_ScrollPosition.y = CheckSelectorPos(m_ScrollPosition.y + stepY, m_YRange);
    m_Last = p;
}

void cTouchScroller::SetScrollPosition(float x, float y)
{
    m_ScrollPosition.x = CheckSelectorPos(x, m_XRange);
    m_ScrollPosition.y = CheckSelectorPos(y, m_YRange);
}

void cTouchScroller::SetRange(int xRange, int yRange)
{
    m_XRange = xRange;
    m_YRange = yRange;
    m_ScrollPosition.x = std::min(m_ScrollPosition.x, static_cast<float>(xRange));
    m_ScrollPosition.y = std::min(m_ScrollPosition.y, static_cast<float>(yRange));
}

void cTouchScroller::Lock()
{
    m_Locked = true;
    m_TouchArea.Deactivate();
}

void cTouchScroller::Unlock()
{
    m_Locked = false;
    // Binds the touch area afresh to the node's current movie, so Init has to come first.
    m_TouchArea.Init(m_Area ? m_Area->GetMovie() : Qe::SharedPointer<cGUIQEMovie>(),
                     m_Area ? m_Area->GetNode() : nullptr, static_cast<GUI::cGUITouchAreaBase::eFilters>(m_Filter),
                     GUI::cGUITouchAreaBase::Type_Relative);
    m_TouchArea.Activate();
}

// --- animated selector -------------------------------------------------------

void cAnimatedSelector::Process(float dt)
{
    if (m_Mode != Mode_Coasting) return;
    if (std::fabs(m_Speed) < 1e-6f) {
        m_Selection = m_Target = static_cast<int>(m_Position + 0.5f);
        m_Mode = Mode_Still;
        return;
    }
    bool last = false;
    // Exponential friction slows by the same factor whether a time span is taken in one step or
    // several. At or below stopSpeed, one more step at unchanged speed is the last.
    if (std::fabs(m_Speed) > m_Descriptor.stopSpeed)
        m_Speed *= std::exp(-m_Descriptor.friction * dt);
    else
        last = true;
    const float old = m_Position;
    m_Position += m_Speed * dt;
    m_Target = static_cast<int>(std::floor(m_Position));
    if (last) {
        // Moving down, the item comes from the position before the step (3.2 gives 3); moving up,
        // from the one after it (2.95 to 3.02 gives 3).
        m_Selection = m_Target = static_cast<int>(std::floor(m_Speed < 0 ? old : m_Position));
        m_Speed = 0;
        m_Mode = Mode_Still;
    }
    if (m_Mode == Mode_Coasting) m_Selection = static_cast<int>(m_Position + 0.5f);
    // The settling step keeps to the list as well: no item outside 1..range.
    if (m_Descriptor.wrap) {
        // With range 5, coasting down to 0.4 becomes 5.4 on item 5, and the speed carries over.
        // Upwards, 5.6 rounds to item 6 and restarts at exactly 1.
        if (m_Selection == 0) {
            m_Selection = m_Range;
            m_Position += static_cast<float>(m_Range);
            m_Target += m_Range;
        } else if (m_Selection > m_Range) {
            m_Selection = 1;
            m_Position = 1.0f;
            m_Target -= m_Range;
        }
    } else if (m_Position < 1.0f || m_Selection < 1) {
        m_Selection = m_Target = 1;
        m_Position = 1.0f;
        m_Speed = 0;
        m_Mode = Mode_Still;
    } else if (m_Position >= static_cast<float>(m_Range) || m_Selection > m_Range) {
        m_Selection = m_Target = m_Range;
        m_Position = static_cast<float>(m_Range);
        m_Speed = 0;
        m_Mode = Mode_Still;
    }
}

void cAnimatedSelector::SetSelection(float position, float speed)
{
    // Coasting starts even at speed 0; the next Process then ends it.
    m_Mode = Mode_Coasting;
    m_Position = position;
    m_Selection = m_Target = static_cast<int>(position + 0.5f);
    m_Speed = speed;
}

void cAnimatedSelector::SetRange(int n)
{
    m_Range = n;
    m_Target = std::min(m_Target, n);
    if (m_Selection > n) {
        m_Selection = m_Target = n;
        m_Position = static_cast<float>(n);
        m_Speed = 0;
        m_Mode = Mode_Still;
    }
}

void cAnimatedSelector::Stop(bool snap)
{
    // Snap finishes the item under way: at 2.3, moving up gives 3 and moving down gives 2. Either
    // way the position then loses its fraction.
    if (snap && std::fabs(m_Speed) > 1e-6f)
        m_Selection = m_Speed > 0 ? static_cast<int>(m_Position) + 1 : static_cast<int>(m_Position);
    m_Speed = 0;
    m_Target = m_Selection;
    m_Position = static_cast<float>(m_Selection);
    m_Mode = Mode_Still;
}

void cAnimatedSelector::Lock()
{
    m_Locked = true;
    Stop(true);
}

// --- abstract selector ---------------------------------------------------------

void cAbstractSelector::Init(const sDescriptor& descriptor)
{
    m_Selector.Init(descriptor.selector);
    m_TouchScroller.Init(descriptor.scroller);
    m_Vertical = descriptor.vertical;
    m_Selection = 1;
    m_AnimPosition = 0;
    m_Changed = false;
}

void cAbstractSelector::SetupTouchScroller(int n)
{
    if (m_Vertical)
        m_TouchScroller.SetupItemSize(n, 1);
    else
        m_TouchScroller.SetupItemSize(1, n);
}

float cAbstractSelector::AxisScrollPosition() const
{
    return m_Vertical ? m_TouchScroller.m_ScrollPosition.y : m_TouchScroller.m_ScrollPosition.x;
}

void cAbstractSelector::TakePosition(float position)
{
    const int before = m_Selection;
    // 2.75 splits into item 2 and fraction 0.75. Moving from 2.1 to 2.75 does not count as a
    // change.
    m_Selection = static_cast<int>(position);
    m_AnimPosition = position - static_cast<float>(m_Selection);
    m_Changed = m_Selection != before;
}

void cAbstractSelector::Process(float dt)
{
    m_TouchScroller.Process(dt);
    // A new drag takes over from idling or coasting. The scroller is first set to the list's own
    // position, or the list would jump to where the last drag ended.
    if (m_TouchScroller.IsTracking() && m_State != State_TouchScrolling) {
        m_State = State_TouchScrolling;
        const float at = static_cast<float>(m_Selection) + m_AnimPosition;
        if (m_Vertical)
            m_TouchScroller.SetScrollPosition(1.0f, at);
        else
            m_TouchScroller.SetScrollPosition(at, 1.0f);
    }
    switch (m_State) {
    case State_TouchScrolling:
        TakePosition(AxisScrollPosition());
        if (m_TouchScroller.IsTracking()) return;
        m_Selector.SetSelection(static_cast<float>(m_Selection) + m_AnimPosition,
                                m_Vertical ? m_TouchScroller.GetYScrollSpeed() : m_TouchScroller.GetXScrollSpeed());
        m_TouchScroller.m_LastStep = Qe::Vector2_float();
        m_State = State_Animating;
        break;
    case State_Animating:
        m_Selector.Process(dt);
        // Taken before the mode is checked, so that the selector's final step still reaches the
        // list.
        TakePosition(m_Selector.m_Position);
        if (m_Selector.m_Mode == cAnimatedSelector::Mode_Still) m_State = State_Idle;
        break;
    default:
        // A change made by the step that went idle lasts until here, and IsProcessing stays true
        // for it meanwhile.
        m_Changed = false;
        break;
    }
}

void cAbstractSelector::SetRange(int n)
{
    m_Selector.SetRange(n);
    if (m_Vertical)
        m_TouchScroller.SetRange(1, n);
    else
        m_TouchScroller.SetRange(n, 1);
    m_Selection = std::min(m_Selection, n);
}

void cAbstractSelector::Stop(bool snap)
{
    if (m_State == State_Idle) return;
    if (m_State == State_TouchScrolling) {
        // Snapping out of a drag takes over the scroll position with its fraction; no item is
        // settled on.
        m_TouchScroller.Reset();
        if (snap) TakePosition(AxisScrollPosition());
    } else {
        m_Selector.Stop(snap);
        if (snap) TakePosition(m_Selector.m_Position);
    }
    m_State = State_Idle;
}

void cAbstractSelector::ForceStop()
{
    Stop(false);
    m_Changed = false;
}

void cAbstractSelector::Lock()
{
    // This comes first because it passes the settled position on to the list, which the selector's
    // own Lock does not.
    Stop(true);
    m_Selector.Lock();
    m_TouchScroller.Lock();
}

void cAbstractSelector::Unlock()
{
    m_Selector.Unlock();
    m_TouchScroller.Unlock();
}

void cAbstractSelector::Kick(float speed)
{
    if (m_State == State_TouchScrolling || !m_TouchOver) return;
    m_State = State_Animating;
    // The push adds to the speed already there, so repeated calls build up: with buttonSpeed 0.1
    // each adds 3.
    m_Selector.SetSelection(static_cast<float>(m_Selection) + m_AnimPosition, m_Selector.m_Speed + speed);
}

void cAbstractSelector::ScrollToNext()
{
    Kick(30.0f * m_Selector.m_Descriptor.buttonSpeed);
}

void cAbstractSelector::ScrollToPrev()
{
    Kick(-30.0f * m_Selector.m_Descriptor.buttonSpeed);
}
