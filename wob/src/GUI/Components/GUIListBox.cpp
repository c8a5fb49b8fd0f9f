/*
 * Shows a window of rows over a source's items: m_First is the item in the top row, m_Cursor the
 * selected row inside the window, and their sum the selected item. Buttons, row events, touch
 * scrolling and the scroll bar all change this pair, then either repaint through Refresh or only
 * move the mark through MoveSelection. With scroll rows, m_Selector mirrors m_First counted from
 * one and adds the fraction of a running scroll, which Update feeds back into the pair. Update
 * also compares change counts, so a source asks for a repaint by raising its count.
 */
#include "GUI/Components/GUIListBox.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIRay.h"

#include <algorithm>

tClassRTI<cGUIListBox> cGUIListBox::s_ClassRTI("cGUIListBox", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicNavComponent>();
    AddNavInterfaces(rti);
});

namespace {

// A scroll fraction at or below this counts as resting on a whole row.
constexpr float AnimEpsilon = 1e-6f;

} // namespace

cGUIListBox::cGUIListBox() : m_ScrollBarTarget(this)
{
    m_TouchNode.m_Component = this;
}

cGUIListBox::cGUIListBox(GUI::cGUIComponentGroup* group, const sDescriptor& descriptor,
                         const Qe::SharedPointer<cHandlerInterface>& handler,
                         const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path, int id)
    : tBasicNavComponent(group, movie, path, id), m_Handler(handler), m_Descriptor(descriptor),
      m_ScrollBarTarget(this)
{
    m_TouchNode.m_Component = this;
}

// Slots include the two partly visible extras when rows scroll: 9 slots give a window of 7 rows.
void cGUIListBox::TakeRowCount(int slots)
{
    // A source without enough slots still leaves one row, so the selection
    // arithmetic never divides the window into nothing.
    m_Descriptor.rows = std::max(1, m_Descriptor.scrollRows ? slots - 2 : slots);
}

// Pulls the window back inside the list: with 20 items and 7 rows, a first item of 15 becomes 13,
// and a list that fits starts at 0. The cursor is held to the row count only, not to the item
// count.
void cGUIListBox::ClampFirst()
{
    const int size = GetDataSize();
    m_First = size > m_Descriptor.rows ? std::min(m_First, size - m_Descriptor.rows) : 0;
    m_Cursor = std::min(m_Cursor, m_Descriptor.rows - 1);
}

// Decides whether the selected row is painted as such; with the default descriptor that is only
// while the list has the focus.
bool cGUIListBox::RowsMarked() const
{
    return !m_Descriptor.noSelection && (IsFocused() || !m_Descriptor.selectionOnlyWhenFocused);
}

void cGUIListBox::Initialize()
{
    // The source creates the row components first, so that the group's own initialisation below
    // covers them.
    if (m_Handler) TakeRowCount(m_Handler->Initialize(m_RowsGroup, m_RowsTouch, m_Node));
    m_RowsGroup.Initialize();
}

void cGUIListBox::PostInitialize()
{
    SetupNodes();
    m_RowsGroup.PostInitialize();
    m_RowsGroup.SetListener(GUI::cGUIComponentGroup::Listener::create<cGUIListBox, &cGUIListBox::OnComponentEvent>(this));
}

void cGUIListBox::SetupNodes()
{
    if (m_Descriptor.scrollRows && m_Node.IsValid())
        m_RowScrollAnim.Set(m_Node.GetMovie(), m_Node.FindNodeByName("RowScrollAnim"));
    else
        m_RowScrollAnim.Invalidate();
}

void cGUIListBox::SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie)
{
    cBasicGUIComponent::SetMovie(movie);
    if (!m_Handler) return;
    TakeRowCount(m_Handler->OnMovieChanged(m_RowsGroup, m_RowsTouch, m_Node));
    ClampFirst();
    if (IsActive()) SetSelection(m_First, m_Cursor);
}

void cGUIListBox::SetLBData(const Qe::SharedPointer<cHandlerInterface>& handler)
{
    m_Handler = handler;
    if (m_Handler) {
        TakeRowCount(m_Handler->OnMovieChanged(m_RowsGroup, m_RowsTouch, m_Node));
        ClampFirst();
        // Passing the current pair again cuts the cursor down to the new item count; with an empty
        // source it changes nothing.
        SetSelection(m_First, m_Cursor);
    }
    if (IsActive()) Refresh();
}

// Maps the fraction onto the clip: for a clip from 2 to 6, a fraction of 0.25 poses it at 3.
void cGUIListBox::PoseRowScroll(float fraction)
{
    cGameGUIQEAnim* player = m_RowScrollAnim.AsAnim();
    if (!player) return;
    const float start = player->ClipStart(0);
    player->SetTo(start + fraction * (player->ClipEnd(0) - start));
}

void cGUIListBox::Activate()
{
    if (IsActive()) return;
    // Must be set before the Refresh below, which paints only an active list.
    m_State |= StateActive;
    if (m_Descriptor.scrollRows) {
        cGameGUIQEAnim* player = m_RowScrollAnim.AsAnim();
        if (player) player->SetTo(0);
    }
    m_RowsGroup.Activate();
    m_TouchNode.Activate();
    if (m_Descriptor.scrollRows) {
        m_Selector.SetupTouchScroller(m_Descriptor.rows);
        m_Selector.Unlock();
        UpdateSelector();
    }
    m_ButtonScroll = false;
    Refresh();
}

void cGUIListBox::Deactivate()
{
    if (!IsActive()) return;
    m_State &= ~StateActive;
    m_RowsGroup.Deactivate();
    if (m_Descriptor.scrollRows) m_Selector.Lock();
    m_TouchNode.Deactivate();
}

// Has no check for the active state, unlike Deactivate, so it also completes the shutdown of a
// list that Deactivate has already marked inactive.
void cGUIListBox::Deactivated()
{
    m_RowsGroup.Deactivated();
    m_State &= ~StateActive;
    if (m_Descriptor.scrollRows) m_Selector.Lock();
    m_TouchNode.Deactivate();
}

bool cGUIListBox::IsProcessing() const
{
    return IsBusy() || m_RowsGroup.IsActive() || m_Selector.IsProcessing();
}

void cGUIListBox::Refresh()
{
    if (!IsActive()) {
        // The next update sees a change and paints.
        m_ChangeCount = (m_Handler ? m_Handler->m_ChangeCount : m_ChangeCount) - 1;
        return;
    }
    if (!m_Handler) return;
    m_Handler->PreUpdate();
    // With 7 rows and m_First 10, the 9 slots show items 9 to 17, and slot 1 is the top full row.
    // At the start of the list slot 0 asks for item -1, so a source must accept items outside its
    // range.
    const int slots = m_Descriptor.scrollRows ? m_Descriptor.rows + 2 : m_Descriptor.rows;
    const int firstItem = m_Descriptor.scrollRows ? m_First - 1 : m_First;
    const int selected = SelectedSlot();
    const bool marked = RowsMarked();
    for (int slot = 0; slot < slots; ++slot)
        m_Handler->SetupRow(m_RowsGroup, slot, firstItem + slot, marked && slot == selected);
    m_Handler->PostUpdate();
    UpdateSelector();

    const int size = m_Handler->GetDataSize();
    // The list has shrunk below the selected item. An empty list is left out, as it has no item to
    // select.
    const bool pastEnd = size > 0 && GetSelectedItem() >= size;
    // The stored count starts at -1, so the first paint of a source whose count is still 0 also
    // goes to item 0.
    const bool reset = m_Handler->m_ResetCount != m_ResetCount;
    // Remembered before the reset, so the repaint it may cause does not
    // reset a second time.
    m_ChangeCount = m_Handler->m_ChangeCount;
    m_ResetCount = m_Handler->m_ResetCount;
    if (pastEnd || reset) {
        if (m_Descriptor.scrollRows) {
            // The running scroll is stopped first, or its fraction would carry over to the new
            // window position.
            m_Selector.ForceStop();
            ResetAnimPosition();
        }
        SetSelection(0);
    }
}

void cGUIListBox::UpdateSelector()
{
    if (!m_Descriptor.scrollRows) return;
    const int size = GetDataSize();
    if (size > m_Descriptor.rows) {
        // The range is the number of window positions: 20 items in 7 rows give 14, and m_First 0
        // to 13 becomes selection 1 to 14. A list that fits has a single position.
        m_Selector.SetRange(size + 1 - m_Descriptor.rows);
        m_Selector.SetSelection(m_First + 1);
    } else {
        m_Selector.SetRange(1);
        m_Selector.SetSelection(1);
    }
}

// Moves the mark inside the window without a full repaint. An inactive list only stores the
// cursor. The source is told even when the cursor is unchanged, which lets Update mark the row
// again after a scroll; the event goes out only on a real move.
void cGUIListBox::MoveSelection(int cursor)
{
    const int old = m_Cursor;
    m_Cursor = cursor;
    if (!IsActive()) return;
    if (m_Handler && RowsMarked()) m_Handler->SetFocused(m_RowsGroup, SelectedSlot(), m_First + cursor);
    UpdateSelector();
    if (cursor != old) GenerateEvent(Event_SelectionChanged);
}

void cGUIListBox::Changed(int first, int cursor)
{
    m_First = first;
    m_Cursor = cursor;
    if (!IsActive()) return;
    Refresh();
    UpdateSelector();
    // Sent last, so that a listener finds the new pair in place and the rows painted.
    GenerateEvent(Event_SelectionChanged);
}

void cGUIListBox::SetSelection(int first, int cursor)
{
    const int size = GetDataSize();
    // An out-of-range first item, which includes any on an empty list, leaves the selection as it
    // was.
    if (first < 0 || first >= size) return;
    // The cursor is cut at the last item: first 5 and cursor 6 in a list of 10 give item 9, so
    // cursor 4.
    const int item = std::clamp(first + cursor, 0, size - 1);
    if (first == m_First)
        MoveSelection(item - first);
    else
        Changed(first, item - first);
}

void cGUIListBox::SetSelection(int item)
{
    const int size = GetDataSize();
    if (size <= 0) return;
    item = std::clamp(item, 0, size - 1);
    // With 20 items and 7 rows, item 10 gets first 7 and cursor 3. Item 19 would get first 16, is
    // held at 13 and ends on cursor 6. The outer limit keeps a list shorter than the window at 0.
    const int first = std::max(0, std::min(item - m_Descriptor.rows / 2, size - m_Descriptor.rows));
    if (first == m_First)
        MoveSelection(item - first);
    else
        Changed(first, item - first);
}

void cGUIListBox::SetSelection_(int item)
{
    const int offset = item - m_First;
    if (offset >= 0 && offset < m_Descriptor.rows)
        MoveSelection(offset);
    else if (offset < 0)
        SetSelection(item, 0);
    else
        SetSelection(item - (m_Descriptor.rows - 1), m_Descriptor.rows - 1);
    // The window now rests on whole rows, so any fraction left from a scroll is dropped.
    ResetAnimPosition();
}

void cGUIListBox::ResetAnimPosition()
{
    m_Selector.SetAnimPosition(0);
    PoseRowScroll(0);
    m_Node.InvalidateWorldMatrix();
}

void cGUIListBox::StepSound() const
{
    if (const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder()) holder->PlayDefaultStepSFX();
}

// A fresh press at the end can wrap to the start, while a repeat stops there, so holding the
// button does not run round the list.
void cGUIListBox::OnNext(bool repeat)
{
    const int size = GetDataSize();
    if (size < 2) return;
    const int rows = m_Descriptor.rows;
    const bool partly = m_Selector.GetAnimPosition() > AnimEpsilon;
    if (m_Descriptor.noSelection) {
        // View only: what moves is the window, and its last position is size less rows, 13 for 20
        // items in 7 rows.
        const int last = size - rows;
        int first = m_First;
        if (m_First < last) {
            ++first;
            if (first == last && partly) {
                m_Cursor = rows - 1;
                m_ButtonScroll = true;
                m_Selector.ScrollToNext();
            }
        } else if (!repeat) {
            first = m_Descriptor.wrap ? 0 : std::max(last, 0);
        }
        if (first != m_First) {
            m_First = first;
            StepSound();
            Refresh();
        }
        return;
    }
    const int item = GetSelectedItem();
    int next = item + 1;
    if (item >= size - 1) next = repeat || !m_Descriptor.wrap ? item : 0;
    // The last item is due at or below the bottom row while the window stands between two rows.
    // The cursor is pinned to the bottom row and the selector scrolls on; Update then takes
    // m_First from it. With 20 items, 7 rows and m_First 12, cursor 6 is item 18 and becomes item
    // 19 once m_First reaches 13.
    if (next == size - 1 && next - m_First >= rows - 1 && partly) {
        m_Cursor = rows - 1;
        m_ButtonScroll = true;
        m_Selector.ScrollToNext();
        StepSound();
    } else if (next != item) {
        StepSound();
        SetSelection_(next);
    }
}

void cGUIListBox::OnPrev(bool repeat)
{
    const int size = GetDataSize();
    if (size < 2) return;
    const bool partly = m_Selector.GetAnimPosition() > AnimEpsilon;
    if (m_Descriptor.noSelection) {
        // The view does not wrap to the end backwards.
        const int first = std::max(m_First - 1, 0);
        if (first == 0 && partly) {
            m_First = first;
            m_Cursor = 0;
            m_ButtonScroll = true;
            m_Selector.ScrollToPrev();
            StepSound();
            Refresh();
        } else if (first != m_First) {
            m_First = first;
            StepSound();
            Refresh();
        }
        return;
    }
    const int item = GetSelectedItem();
    int prev = item - 1;
    if (item <= 0) prev = repeat || !m_Descriptor.wrap ? item : size - 1;
    // Mirrors OnNext at the top: the cursor is pinned to the first row and the selector scrolls
    // the remaining fraction back.
    if (prev == 0 && prev - m_First <= 0 && partly) {
        m_Cursor = 0;
        m_ButtonScroll = true;
        m_Selector.ScrollToPrev();
        StepSound();
    } else if (prev != item) {
        StepSound();
        SetSelection_(prev);
    }
}

bool cGUIListBox::OnButtonEvent(GUI::sButtonEventData& event)
{
    if (!IsNavigationActive()) return false;
    // The source has first choice, even over the buttons the list uses itself.
    if (m_Handler && m_Handler->OnButtonEvent(event)) {
        m_State |= StateButtonConsumed;
        return true;
    }
    // Once a button has been taken, the list handles no further one of its own until Update clears
    // the flag.
    if ((m_State & StateButtonConsumed) || !m_Selector.IsButtonScrollAllowed() ||
        event.type == GUI::sButtonEventData::Held)
        return false;
    const bool repeat = event.type == GUI::sButtonEventData::Repeat;
    if (event.button == m_Descriptor.activateButton && event.type == GUI::sButtonEventData::Pressed)
        GenerateEvent(Event_Activate);
    else if (event.button == m_Descriptor.nextButton)
        OnNext(repeat);
    else if (event.button == m_Descriptor.prevButton)
        OnPrev(repeat);
    else
        return false;
    m_State |= StateButtonConsumed;
    return true;
}

void cGUIListBox::OnComponentEvent(int event, int rowId)
{
    if (!m_Handler) return;
    // With scroll rows, id 0 is the extra slot above the window; it becomes -1 and is refused
    // below, as are rows past the last item.
    const int row = m_Descriptor.scrollRows ? rowId - 1 : rowId;
    if (row < 0 || m_First + row >= m_Handler->GetDataSize()) return;
    switch (event) {
    case RowEvent_Clicked:
        // A click on another row only selects it; a click on the selected row activates it.
        if (row == m_Cursor)
            GenerateEvent(Event_Activate);
        else
            MoveSelection(row);
        break;
    case RowEvent_SelectActivate:
        if (row != m_Cursor) MoveSelection(row);
        GenerateEvent(Event_Activate);
        break;
    case RowEvent_Focused:
        if (row != m_Cursor) MoveSelection(row);
        // Sent even when the row was already the selected one.
        GenerateEvent(Event_SelectionChanged);
        break;
    default:
        break;  // rows send no other event
    }
}

bool cGUIListBox::OnTouchEvent(GUI::sTouchEventData& event)
{
    GUI::EnsureMovieRay(event, m_Node.GetMovie().get());
    if (!m_Descriptor.scrollRows) return m_RowsTouch.OnTouch(event);
    // The selector decides whether the touch belongs to the list. Rows see it only if the selector
    // accepts it, and their own answer is not used.
    if (!m_Selector.OnTouchEvent(event)) return false;
    m_RowsTouch.OnTouch(event);
    return true;
}

void cGUIListBox::OnGesture(GUI::sGestureData& gesture)
{
    GUI::EnsureMovieRay(gesture, m_Node.GetMovie().get());
    if (m_Descriptor.scrollRows) m_Selector.OnGesture(gesture);
    m_RowsTouch.OnGesture(gesture);
}

void cGUIListBox::OnFocused()
{
    cBasicNavComponent::OnFocused();
    // No Refresh follows a change of focus, so showing it on the row is left to the source here
    // and in OnFocusLost.
    if (m_Handler) m_Handler->OnFocused(m_RowsGroup, SelectedSlot(), GetSelectedItem());
    GenerateEvent(Event_Focused);
}

void cGUIListBox::OnFocusLost()
{
    cBasicNavComponent::OnFocusLost();
    if (m_Handler) m_Handler->OnFocusLost(m_RowsGroup, SelectedSlot(), GetSelectedItem());
    GenerateEvent(Event_FocusLost);
}

void cGUIListBox::Update(float dt)
{
    if (!m_Handler) {
        m_State &= ~StateButtonConsumed;
        return;
    }
    // Comes before the selector runs, so that the selector works with the range of the current
    // list.
    if (m_Handler->m_ChangeCount != m_ChangeCount) Refresh();
    m_RowsTouch.Update(dt);
    m_RowsGroup.Update(dt);
    if (m_Descriptor.scrollRows) {
        m_Selector.Process(dt);
        if (m_Selector.IsProcessing()) {
            const int rows = m_Descriptor.rows;
            const float position = m_Selector.GetAnimPosition();
            PoseRowScroll(position);
            // In a button scroll the cursor row stays and the selected item changes with m_First.
            // In a touch scroll the item stays and the cursor moves against the window.
            if (m_ButtonScroll) {
                if (m_Selector.HasChanged()) {
                    m_First = m_Selector.GetSelection() - 1;
                    Refresh();
                    GenerateEvent(Event_SelectionChanged);
                }
            } else if (m_Selector.HasChanged()) {
                // A touch scroll passed a whole item: the same item stays selected.
                const int size = m_Handler->GetDataSize();
                const int item = GetSelectedItem();
                m_First = std::max(0, m_Selector.GetSelection() - 1);
                // With m_First 4 and cursor 3, item 7 is selected; when m_First becomes 5 the
                // cursor becomes 2, still item 7. An item that leaves the window passes the
                // selection to the nearest edge row.
                m_Cursor = std::clamp(item - m_First, 0, rows - 1);
                if (m_First + m_Cursor >= size) m_Cursor = std::max(0, size - 1 - m_First);
                Refresh();
                GenerateEvent(Event_SelectionChanged);
            } else {
                // A row scrolled mostly out of sight gives up the selection.
                const int lo = position > m_Descriptor.topEdge ? 1 : 0;
                const int hi = position < m_Descriptor.bottomEdge ? rows - 2 : rows - 1;
                // The inner maximum keeps the limits in order when there is a single row and hi
                // falls to -1.
                const int cursor = std::clamp(m_Cursor, lo, std::max(lo, hi));
                if (cursor != m_Cursor) {
                    m_Cursor = cursor;
                    if (RowsMarked()) m_Handler->SetFocused(m_RowsGroup, SelectedSlot(), GetSelectedItem());
                    GenerateEvent(Event_SelectionChanged);
                }
            }
            // Asked again because the steps above can stop the selector, as Refresh does on a
            // reset.
            if (!m_Selector.IsProcessing()) {
                m_ButtonScroll = false;
                MoveSelection(m_Cursor);
            }
            m_Node.InvalidateWorldMatrix();
        }
    }
    m_State &= ~StateButtonConsumed;
}

void cGUIListBox::ScrollBar_SetScrollPos(float position)
{
    const int range = GetDataSize() - m_Descriptor.rows;
    // Rounds to the nearest window position: 20 items in 7 rows leave a range of 13, so 0.4 gives
    // 5.2 and first item 5. The upper limit is held at 0 for a list shorter than the window.
    const int first = std::clamp(static_cast<int>(static_cast<float>(range) * position + 0.5f), 0, std::max(range, 0));
    // A running scroll has to end here, or Update would go on moving the window away from the
    // chosen position.
    m_Selector.Stop(false);
    m_Selector.SetAnimPosition(0);
    PoseRowScroll(0);
    m_Node.InvalidateWorldMatrix();
    SetSelection(first, m_Cursor);
}

float cGUIListBox::ScrollBar_GetScrollPos() const
{
    const int range = GetDataSize() - m_Descriptor.rows;
    if (range < 1) return 0.5f;
    // The fraction lets the bar glide between rows: m_First 6 with half a row scrolled, over a
    // range of 13, gives 0.5.
    return (static_cast<float>(m_First) + m_Selector.GetAnimPosition()) / static_cast<float>(range);
}

float cGUIListBox::ScrollBar_GetScrollRangeSize() const
{
    if (!m_Handler || m_Descriptor.rows <= 0) return 0;
    // Items per window, not a share of the list: 20 items in 8 rows give 2.5.
    return static_cast<float>(m_Handler->GetDataSize()) / static_cast<float>(m_Descriptor.rows);
}

bool cGUIListBox::ScrollBar_IsEnabled() const
{
    return m_Handler && GetDataSize() - m_Descriptor.rows > 0;
}

void cGUIListBox::ScrollBar_OnNext()
{
    // Steps as a repeat, so the bar's buttons stop at the ends instead of wrapping, and waits
    // until a running scroll is over.
    if (!m_Selector.IsProcessing()) OnNext(true);
}

void cGUIListBox::ScrollBar_OnPrev()
{
    if (!m_Selector.IsProcessing()) OnPrev(true);
}
