#pragma once
// A window of rows over a list of items that a data source supplies and
// paints: leaderboards, results and statistics. It keeps a selection (or,
// view-only, a scroll position), moves it with pad buttons and row taps,
// scrolls by touch with a row-scroll animation ("RowScrollAnim") and an
// animated selector, and is a scroll bar's source.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/GUIScrollBar.h"
#include "GUI/Components/Scrollers.h"
#include "GUI/GUIComponent.h"
#include "GUI/GUITouchInputHandler.h"
#include "qe/SharedPointer.h"

class cGUIListBox : public tBasicNavComponent<tBasicTouchNode<cGUIListBox>> {
public:
    enum : s32 {
        StateButtonConsumed = 0x80,  // a button was taken in this update
    };
    enum : int { Event_Activate = 0, Event_Focused = 1, Event_FocusLost = 2, Event_SelectionChanged = 3 };
    // The row components' events: clicked, took the focus, select-and-activate.
    enum : int { RowEvent_Clicked = 0, RowEvent_Focused = 1, RowEvent_SelectActivate = 1001 };

    // The data source and row painter. It raises its change count when its
    // items change and its reset count when it replaces the whole list.
    class cHandlerInterface : public Qe::VSharedObject {
    public:
        virtual int GetDataSize() const = 0;
        // Creates the row components and their receivers; the number of row
        // slots.
        virtual int Initialize(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch,
                               cGUIQEMovieNodeOwner& node) = 0;
        virtual int OnMovieChanged(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch,
                                   cGUIQEMovieNodeOwner& node) = 0;
        virtual void PreUpdate() {}
        // Items outside the list are painted empty by the source.
        virtual void SetupRow(GUI::cGUIComponentGroup& rows, int row, int item, bool selected) = 0;
        virtual void PostUpdate() {}
        virtual void SetFocused(GUI::cGUIComponentGroup& rows, int row, int item) = 0;
        virtual void OnFocused(GUI::cGUIComponentGroup&, int, int) {}
        virtual void OnFocusLost(GUI::cGUIComponentGroup&, int, int) {}
        virtual bool OnButtonEvent(GUI::sButtonEventData&) { return false; }

        s32 m_ChangeCount = 0;
        s32 m_ResetCount = 0;
    };

    struct sDescriptor {
        s32 activateButton = 0;
        s32 prevButton = 7;
        s32 nextButton = 4;
        bool wrap = true;
        // Two extra, partly visible row slots, the row-scroll animation and
        // touch scrolling.
        bool scrollRows = true;
        bool selectionOnlyWhenFocused = true;
        bool noSelection = false;  // view only: the buttons scroll the view
        float topEdge = 2.0f;
        float bottomEdge = -1.0f;
        s32 rows = 0;
    };

    static tClassRTI<cGUIListBox> s_ClassRTI;

    // From configuration: the default descriptor, no handler.
    cGUIListBox();
    cGUIListBox(GUI::cGUIComponentGroup* group, const sDescriptor& descriptor,
                const Qe::SharedPointer<cHandlerInterface>& handler, const Qe::SharedPointer<cGUIQEMovie>& movie,
                const Qe::PureString& path, int id);
    cGUIListBox(const cGUIListBox&) = delete;
    cGUIListBox& operator=(const cGUIListBox&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Initialize() override;
    void PostInitialize() override;
    void SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie) override;
    void SetupNodes() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnTouchEnter(int touch) override { m_Selector.OnTouchEnter(touch); }
    void OnTouchLeave(int touch) override { m_Selector.OnTouchLeave(touch); }
    void OnGesture(GUI::sGestureData& gesture) override;
    bool CheckTouch(const GUI::sTouchEventData&) const override { return false; }
    virtual bool IsProcessing() const;

    void SetSelection(int first, int cursor);
    // Centres the item.
    void SetSelection(int item);
    void SetLBData(const Qe::SharedPointer<cHandlerInterface>& handler);
    void Refresh();
    void OnNext(bool repeat);
    void OnPrev(bool repeat);
    void OnComponentEvent(int event, int rowId);
    void MoveSelection(int cursor);
    // Brings the item into view: at the top row from above, at the bottom
    // row from below.
    void SetSelection_(int item);
    void UpdateSelector();
    void ResetAnimPosition();

    void ScrollBar_SetScrollPos(float position);
    float ScrollBar_GetScrollPos() const;
    float ScrollBar_GetScrollRangeSize() const;
    bool ScrollBar_IsEnabled() const;
    void ScrollBar_OnNext();
    void ScrollBar_OnPrev();
    cGUIScrollBar::cScrollableInterface* GetScrollBarTarget() { return &m_ScrollBarTarget; }

    int GetFirst() const { return m_First; }
    int GetCursor() const { return m_Cursor; }
    int GetSelectedItem() const { return m_First + m_Cursor; }
    int GetRows() const { return m_Descriptor.rows; }
    int GetDataSize() const { return m_Handler ? m_Handler->GetDataSize() : 0; }
    const sDescriptor& GetDescriptor() const { return m_Descriptor; }
    const Qe::SharedPointer<cHandlerInterface>& GetHandler() const { return m_Handler; }
    GUI::cGUIComponentGroup& GetRowsGroup() { return m_RowsGroup; }
    GUI::cGUITouchHandler& GetRowsTouchHandler() { return m_RowsTouch; }

    // The screen that makes a list box with scroll rows initialises it once
    // (cAbstractSelector::Init) with the area drags scroll over.
    cAbstractSelector m_Selector;
    cGUIQEMovieNodeOwner m_RowScrollAnim;

private:
    void TakeRowCount(int slots);
    void ClampFirst();
    bool RowsMarked() const;
    int SelectedSlot() const { return m_Descriptor.scrollRows ? m_Cursor + 1 : m_Cursor; }
    void PoseRowScroll(float fraction);
    void StepSound() const;
    void Changed(int first, int cursor);

    s32 m_ChangeCount = -1;
    s32 m_ResetCount = -1;
    Qe::SharedPointer<cHandlerInterface> m_Handler;
    GUI::cGUIComponentGroup m_RowsGroup;
    GUI::cGUITouchHandler m_RowsTouch;
    sDescriptor m_Descriptor;
    s32 m_Cursor = 0;
    s32 m_First = 0;
    bool m_ButtonScroll = false;
    tBasicScrollBarTarget<cGUIListBox> m_ScrollBarTarget;
};
