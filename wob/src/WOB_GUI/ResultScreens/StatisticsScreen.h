#pragma once
// The statistics screen: the audit counters of the running table, one row
// per statistic with its name and value, all-time (filter 1) or since the
// counters were last cleared (filter 0), with a filter toggle (GUI button
// 3, the filter button or the filter chooser) and a reset button that
// clears the counters after a confirmation. It reads the running table's
// logic through `LogicTable` (GetStatsNum, GetStatName, GetStatValue,
// ResetBookings); without a running table the list is empty and the reset
// does nothing.
//
// Configuration keys (beside the delayed-activation screen's, whose
// "UseAutoNav" starts off here): "ScrollBar", the scroll bar's class (none
// by default).
#include "GUI/Components/GUIListBox.h"
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "qe/Array.h"
#include "qe/SharedPointer.h"

#include <string>

class cGUIChooser;
class cGUIScrollBar;
class cMenuButtonComponent;
class LogicTable;

// The list's rows: "Row1", "Row2", ... of the list node, each with
// "BackgroundOn", "BackgroundOff", "Name" and "Value".
class cStatisticsData : public cGUIListBox::cHandlerInterface {
public:
    struct sRow {
        cGUIQEMovieNodeOwner backgroundOn;
        cGUIQEMovieNodeOwner backgroundOff;
        cGUIQEMovieNodeOwner name;
        cGUIQEMovieNodeOwner value;
        // The texts as shown.
        std::u16string nameText;
        std::u16string valueText;
        bool selected = false;
    };

    int GetDataSize() const override;
    int Initialize(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch, cGUIQEMovieNodeOwner& node) override;
    int OnMovieChanged(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch, cGUIQEMovieNodeOwner& node) override;
    void SetupRow(GUI::cGUIComponentGroup& rows, int row, int item, bool selected) override;
    void SetFocused(GUI::cGUIComponentGroup& rows, int row, int item) override;
    void OnFocused(GUI::cGUIComponentGroup& rows, int row, int item) override { SetFocused(rows, row, item); }
    void OnFocusLost(GUI::cGUIComponentGroup& rows, int, int item) override { SetFocused(rows, -1, item); }
    // The screen starts: the rows are clipped.
    void OnActivate() { UpdateClipArea(); }
    void UpdateClipArea();

    // The running table's logic, null for none.
    void SetLogic(LogicTable* logic) { m_Logic = logic; }
    LogicTable* GetLogic() const { return m_Logic; }
    void SetFilter(int filter) { m_Filter = static_cast<s8>(filter); }
    int GetFilter() const { return m_Filter; }
    // New values: the list repaints.
    void Touch() { ++m_ChangeCount; }
    int GetRowCount() const { return m_Rows.count; }
    const sRow& GetRow(int i) const { return m_Rows[i]; }
    int GetFocusedRow() const { return m_FocusedRow; }

private:
    void SetLook(sRow& row, bool selected);

    Qe::DynamicArray<sRow> m_Rows;
    cGUIQEMovieNodeOwner m_ClipArea;
    s32 m_FocusedRow = -1;
    LogicTable* m_Logic = nullptr;
    s8 m_Filter = 1;
};

class cStatisticsScreen : public cDelayedActivationScreen {
public:
    static tClassRTI<cStatisticsScreen> s_ClassRTI;

    enum : int { ListId = 0, ScrollBarId = 1, FilterButtonId = 2, ResetButtonId = 3, FilterChooserId = 4 };
    enum : int { FilterSinceReset = 0, FilterAllTime = 1 };

    cStatisticsScreen();
    ~cStatisticsScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnPostInitialize() override;
    void Activate(int arg) override;
    void StartActivation() override;
    bool OnActivate(float dt) override;
    void Deactivate(int arg) override;
    bool OnDeactivate(float dt) override;
    void OnComponentEvent(int event, int id) override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnPreRender() override;
    void SetupNodes() override;
    bool OnKeyEvent(GUI::sButtonEventData& event) override;
    void OnGainKeyboardFocus() override;
    void OnLoseKeyboardFocus() override {}
    void TriggerActivationEvent() override;

    void OnFilterChanged(bool fromChooser);
    void OnClearAudits();
    void OnClearAudits_Yes(cGUIMsgBoxProcess* box = nullptr);
    // A profile was loaded: the rows repaint with the filter.
    void OnProfileLoaded();

    int GetFilter() const { return m_Filter; }
    cStatisticsData& GetData() const { return *m_Data; }
    cGUIListBox* GetList() const { return m_List; }
    const std::u16string& GetFilterText() const { return m_FilterCaption; }
    int GetTableID() const { return m_TableID; }
    int GetTableIndex() const { return m_TableIndex; }
    // The clearing box while it lasts.
    const PlatformLib::RCOReference<cGUIMsgBoxProcess>& GetClearBox() const { return m_ClearBox; }
    GUI::tGUIFocusableKeyboardEventHandler<cStatisticsScreen>& GetListKeys() { return m_ListKeys; }

    // Configuration.
    Qe::String m_ScrollBarClass;

    // The keyboard handler's names for focus.
    void OnFocused() { OnGainKeyboardFocus(); }
    void OnFocusLost() { OnLoseKeyboardFocus(); }

private:
    bool NodeExists(const char* path) const;
    void ShowTableIcon();
    // The focus is on the list (or nowhere else to be).
    bool ListFocused() const;

    // The buttons below the list, joined to it for the keys and the pad:
    // down from the list's last row, left and right between them, up back
    // to the list.
    GUI::cGUINavigationNode* m_FilterNode = nullptr;
    GUI::cGUINavigationNode* m_ResetNode = nullptr;

    Qe::SharedPointer<cStatisticsData> m_Data;
    cGUIListBox* m_List = nullptr;
    cGUIScrollBar* m_ScrollBar = nullptr;
    cGUIChooser* m_Chooser = nullptr;
    cGUIQEMovieNodeOwner m_TouchScrollArea;
    cGUIQEMovieNodeOwner m_TableIcon;
    cGUIQEMovieNodeOwner m_RootAnim;
    cGUIQEMovieNodeOwner m_FilterText;
    cGUIQETexture m_IconTexture;
    std::u16string m_FilterCaption;
    PlatformLib::RCOReference<cGUIMsgBoxProcess> m_ClearBox;
    s32 m_TableID = -1;
    s32 m_TableIndex = -1;
    s8 m_Filter = FilterAllTime;
    bool m_ProfileHooked = false;
    GUI::tGUIFocusableKeyboardEventHandler<cStatisticsScreen> m_ListKeys{this};
};
