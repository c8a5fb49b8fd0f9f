#pragma once
// The table collection grid: the catalogue's entries (or the skins of one
// table) as a grid of icons sized to the "IconArea" node. It picks the
// entries, asks its layout creator for the columns and rows, places one
// collection icon per cell, keeps the pad focus among the icons with its
// own navigation layout, selects the focused icon (or every icon of the
// same pack, at most four) and tells the screen what happened. The grid
// does not scroll: it shows at most columns x rows entries.
//
// Component events: 1 icons were selected, 2 the selection was cleared,
// 3 an icon took the focus, 1001 the focused icon was pressed (raised with
// the icon's cell index as the component id), 1002 the catalogue changed
// and the grid was rebuilt.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/GUINavigationLayout.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "WOB_GUI/Components/CollectionIconComponent.h"
#include "WOB_GUI/Components/CollectionLayoutCreator.h"
#include "qe/Matrix.h"
#include "qe/Vector.h"

namespace Qe {
class LoadRepository;
namespace Fp {
class Scene;
}
} // namespace Qe
class cGraphicsLib;

// The band the icons fade out in: world points and the same in the icon
// area's own space (outer top-left, inner top-left, inner bottom-right,
// outer bottom-right).
struct sTableCollectionClipArea {
    Qe::Point3_float world[4];
    Qe::Point3_float local[4];
};

class cTableCollectionComponent : public tBasicNavComponent<tBasicTouchNode<cBasicNavComponent, false> > {
public:
    static constexpr int MaxEntries = cCollectionLayoutCreator::MaxIcons;
    static constexpr int MaxSelection = 4;
    static constexpr int TooltipLength = 128;
    enum : int { Event_Selected = 1, Event_Cleared = 2, Event_Focused = 3, Event_Pressed = 1001, Event_Changed = 1002 };

    static tClassRTI<cTableCollectionComponent> s_ClassRTI;

    cTableCollectionComponent();
    cTableCollectionComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                              const Qe::PureString& path, cCollectionLayoutCreator* creator, int id);
    ~cTableCollectionComponent() override;
    cTableCollectionComponent(const cTableCollectionComponent&) = delete;
    cTableCollectionComponent& operator=(const cTableCollectionComponent&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Initialize() override;
    void PostInitialize() override;
    void Activate() override;
    void Update(float dt) override;
    void Deactivate() override;
    void Deactivated() override;
    void SetupNodes() override;
    Qe::PureUcs2 GetTooltip() override;
    bool IsNavigationActive() const override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    bool OnTouchEvent(GUI::sTouchEventData&) override { return false; }
    void OnTouchEnter(int touch) override;
    void OnTouchLeave(int) override {}
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData& event) const override;
    void AddTo(GUI::cGUITouchHandler* handler) override;
    virtual bool IsProcessing() const;
    virtual void OnGainKeyboardFocus();
    virtual void OnLoseKeyboardFocus();

    // Loads the icon movie "table_icon.cfg" and makes `count` icons (at most
    // 64): the first on the loaded movie, the others on copies of it.
    void CreateIconComponents(Qe::LoadRepository& repository, cGraphicsLib* lib, Qe::Fp::Scene* scene, int count);
    // The context id of the focused icon while it is active, else -1.
    int GetSelected() const;
    void UpdateIconsWorldMatrix();
    // The first cell whose icon shows the entry, or -1.
    int FindComponentByCtxID(int contextId) const;
    void SetDefaultIconTexture(Qe::PlaneTexture* texture) { m_DefaultTexture = texture; }
    // -1: the catalogue's top level; else the entry whose skins are shown.
    void SetListedOwner(int contextId) { m_ListedOwner = contextId; }
    int GetListedOwner() const { return m_ListedOwner; }

    // Auto navigation as a group.
    void GetSubNodes(tWOBAutoNavList& list, bool entering);
    void SetFocused(GUI::cGUINavigationNode* node);
    cWOBAutoNavInterfaceBase* GetFocused(const Qe::Vector2_float& direction);
    const cGUIQEMovieNodeOwner& GetAutoNavArea() const { return m_IconArea; }

    int GetColumns() const { return m_Columns; }
    int GetRows() const { return m_Rows; }
    int GetShownEntries() const { return m_ShownEntries; }
    int GetEntryCount() const { return m_EntryCount; }
    const cCollectionLayoutCreator::sTableInfo& GetEntry(int i) const { return m_Entries[i]; }
    // The entry a shown cell holds, or null.
    const cCollectionLayoutCreator::sTableInfo* GetCellEntry(int cell) const;
    int GetMatrixCount() const { return m_MatrixCount; }
    const Qe::Matrix_float& GetMatrix(int i) const { return m_Matrices[i]; }
    int GetSelectionCount() const { return m_SelectionCount; }
    int GetSelection(int i) const { return m_Selection[i]; }
    int GetFocusedIcon() const { return m_FocusedIcon; }
    int GetIconCount() const { return m_IconGroup.GetComponentCount(); }
    cCollectionIconComponent* GetIcon(int cell) const;
    const sTableCollectionClipArea& GetClipArea() const { return m_ClipArea; }
    GUI::cGUINavigationLayout& GetInnerLayout() { return m_Layout; }
    GUI::cGUIComponentGroup& GetIconGroup() { return m_IconGroup; }

    // Steps of the build, public for the screens and the fuzz target.
    void CreateMatrix();
    void CreateLayout();
    void SelectGroup(int key, int index);

    tWOBAutoNavGroupInterface<cTableCollectionComponent> m_AutoNav;

protected:
    void Construct();
    void OnComponentEvent(int event, int iconId);
    void OnTablesChanged();
    void CheckNavigationLayout();
    void ValidateSelection();
    void UpdateClipArea();
    GUI::cGUINavigationNode* Navigate(GUI::cGUINavigationNode* current, Qe::Vector2_float direction);

    GUI::cGUIComponentGroup m_IconGroup;
    GUI::cGUINavigationLayout m_Layout;
    cGUIQEMovieNodeOwner m_IconArea;
    s32 m_Columns = 0;
    s32 m_Rows = 0;
    Qe::PlaneTexture* m_DefaultTexture = nullptr;
    s32 m_ShownEntries = 0;
    sTableCollectionClipArea m_ClipArea;
    cCollectionLayoutCreator::sTableInfo m_Entries[MaxEntries];
    s32 m_EntryCount = 0;
    s32 m_CellEntry[MaxEntries] = {};
    Qe::Matrix_float m_Matrices[MaxEntries];
    s32 m_MatrixCount = 0;
    cCollectionLayoutCreator* m_Creator = nullptr;  // not owned
    u16 m_Tooltip[TooltipLength] = {};
    s32 m_TooltipLength = 0;
    s32 m_Selection[MaxSelection] = {};
    s32 m_SelectionCount = 0;
    s32 m_FocusedIcon = -1;
    s32 m_ListedOwner = -1;
    Qe::SharedPointer<cGUIQEMovie> m_IconMovie;
};
