#pragma once
// The linear table collection: the catalogue as a band of three rows of
// table icons that scrolls sideways. The band is a linear dial whose
// options are its columns; the pad moves the focus inside a view of four
// columns and scrolls the band when the focus would leave it.
//
// A row holds 20 cells, its leading empty cell included: at most 19 tables
// per row. Tables the rows cannot hold are left out (logged).
//
// Component events: 3 an icon took the focus, 1001 an icon showing a table
// was pressed.
#include "GUI/Components/DialSwitchBaseComponent.h"
#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Components/CollectionIconComponent.h"
#include "qe/Array.h"

class cCTRTableCollectionComponent : public cLinearSwitchBaseComponent {
public:
    static constexpr int Rows = 3;
    static constexpr int CellsPerRow = 20;
    static constexpr int Icons = Rows * CellsPerRow;
    static constexpr int ViewColumns = 4;
    static constexpr float ColumnLength = 0.7f;

    struct sOption {
        float start = 0;
        float size = 0;
        float start2 = 0;
        float end = 0;
        s32 column = -1;  // -1: an empty column
    };
    struct sRow {
        s32 cells[CellsPerRow];
        s32 count = 0;
    };

    static tClassRTI<cCTRTableCollectionComponent> s_ClassRTI;

    cCTRTableCollectionComponent();
    cCTRTableCollectionComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                 const Qe::PureString& path, int id);
    ~cCTRTableCollectionComponent() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Initialize() override;
    void PostInitialize() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void SetupNodes() override { cLinearSwitchBaseComponent::SetupNodes(); }
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    bool OnTouchEvent(GUI::sTouchEventData&) override { return false; }
    void OnTouchEnter(int) override {}
    void OnTouchLeave(int) override {}
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData&) const override { return false; }
    void Next() override;
    void Prev() override;
    void AddTo(GUI::cGUITouchHandler* handler) override;
    void OnScrollStarted() override;
    void OnScrollFinished() override;
    void OnDialPositionChanged() override;
    void InitOptions() override;
    void DeactivateVisibleOptions(bool deactivated) override;
    void DeactivateVisibleOption(int visibleIndex) override;
    void SetupVisibleOption(sVisibleOption& option, float repeatOffset) override;
    void UpdateVisibleOption(const sVisibleOption& option, float offset, float reference) override;
    int GetOptionNum() const override { return m_Options.count; }
    sOptionInfo GetOptionInfo(int option) const override;
    virtual bool IsProcessing() const;

    // Row x 20 + column of the first cell showing the entry, or -1.
    int FindTable(int contextId) const;
    // Builds the rows from the catalogue's visible entries.
    void CreateMatrix();

    const sRow& GetRow(int row) const { return m_Rows[row]; }
    int GetWidest() const { return m_Widest; }
    int GetFirstColumn() const { return m_FirstColumn; }
    int GetLastFirstColumn() const { return m_LastFirstColumn; }
    int GetFocusColumn() const { return m_FocusColumn; }
    int GetFocusedRow() const { return m_FocusedRow; }
    int GetLeftOut() const { return m_LeftOut; }
    cCollectionIconComponent* GetIcon(int id) const;
    GUI::cGUINavigationLayout& GetInnerLayout() { return m_Layout; }
    const Qe::DynamicArray<sOption>& GetOptions() const { return m_Options; }

protected:
    void OnComponentEvent(int event, int iconId);
    void FocusViewIcon();
    void ShowColumn(int column, bool shown);

    Qe::DynamicArray<sOption> m_Options;
    // Before the icons: they go first and let go of it.
    cGUIQETexture m_DefaultTexture;
    GUI::cGUIComponentGroup m_IconGroup;
    sRow m_Rows[Rows];
    s32 m_Widest = 1;
    s8 m_FirstColumn = 0;
    s8 m_LastFirstColumn = 1;
    s8 m_FirstScrollColumn = 1;
    s8 m_FocusColumn = 0;
    s8 m_FocusedRow = 0;
    s32 m_ActiveTable = -1;
    GUI::cGUINavigationLayout m_Layout;
    Qe::SharedPointer<cGUIQEMovie> m_IconMovie;
    // Tables the rows could not hold at the last build.
    s32 m_LeftOut = 0;
};
