/*
 * Turns catalogue entries into a grid of focusable icons and keeps inner focus, selection and clip
 * corners in step with it. Activate and OnTablesChanged run CreateMatrix, which fills m_Entries,
 * maps cells to entries in m_CellEntry and ends in CreateLayout, which places the icons. Icons
 * report back through OnComponentEvent, which records the focused icon and calls SelectGroup; that
 * in turn raises events for the screen. CreateIconComponents has to run before PostInitialize,
 * because that is where the icons receive the inner layout. A cell number, an icon's index in
 * m_IconGroup and the icon's component id are the same number throughout.
 */
#include "WOB_GUI/Components/TableCollectionComponent.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIRay.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/HelperShapes.h"
#include "qe/Texture.h"
#include "shell/Globals.h"

#include <algorithm>
#include <cmath>

tClassRTI<cTableCollectionComponent> cTableCollectionComponent::s_ClassRTI(
    "cTableCollectionComponent", [](tChildRTIClass& rti) {
        rti.AddParent<cBasicNavComponent>();
        AddAutoNavInterface<cTableCollectionComponent>(rti);
    });

namespace {

// Cut to two decimals toward zero.
float GridCut2(float v) { return std::trunc(v * 100.0f) / 100.0f; }

// Transforms a point by a matrix whose translation sits in elements 12 to 14. The fourth
// coordinate is not computed, so this suits affine matrices and not projections.
Qe::Point3_float GridTransform(const Qe::Matrix_float& m, const Qe::Point3_float& p)
{
    return Qe::Point3_float(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

// Gives the rectangle of an area node as a collision space, or null when the node is not a
// rectangle area.
Qe::Fp::Space* GridAreaSpace(const cGUIQEMovieNodeOwner& area)
{
    const cGUIQERectangleAreaNode* node = area.AsArea();
    return node ? static_cast<Qe::Fp::Space*>(node->GetRectangle()) : nullptr;
}

} // namespace

cTableCollectionComponent::cTableCollectionComponent() : m_AutoNav(this) { Construct(); }

cTableCollectionComponent::cTableCollectionComponent(GUI::cGUIComponentGroup* group,
                                                     const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                     const Qe::PureString& path, cCollectionLayoutCreator* creator,
                                                     int id)
    : tBasicNavComponent(group, movie, path, id), m_AutoNav(this), m_Creator(creator)
{
    Construct();
}

// Pairs with the registration in Construct; without it the table holder would keep a handler that
// points at a destroyed grid.
cTableCollectionComponent::~cTableCollectionComponent()
{
    gTableInfoHolder.GetTablesChangedEvent().UnregisterEventHandler(this);
}

// Shared by both constructors. The inner layout calls Navigate through the delegate set here, so
// arrow moves among the icons follow the grid's own rules.
void cTableCollectionComponent::Construct()
{
    m_TouchNode.m_Component = this;
    gTableInfoHolder.GetTablesChangedEvent().Register<cTableCollectionComponent,
                                                      &cTableCollectionComponent::OnTablesChanged>(this);
    m_NavNode.SetStepSound(gGUISFX.m_Step2);
    m_Layout.SetNavigationDelegate(GUI::cGUINavigationLayout::NavigationDelegate::create<
                                   cTableCollectionComponent, &cTableCollectionComponent::Navigate>(this));
}

void cTableCollectionComponent::CreateIconComponents(Qe::LoadRepository& repository, cGraphicsLib* lib,
                                                     Qe::Fp::Scene* scene, int count)
{
    // The icons are made once; later calls leave the existing ones alone, even when they ask for
    // another count.
    if (m_IconGroup.GetComponentCount() > 0) return;
    // The per-cell arrays hold MaxEntries elements, so more icons than that could never be shown.
    count = std::clamp(count, 0, MaxEntries);
    m_IconMovie = Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie());
    m_IconMovie->Initialize(Qe::PureString("table_icon.cfg"), repository, lib, scene);
    for (int i = 0; i < count; ++i) {
        Qe::SharedPointer<cGUIQEMovie> movie = i == 0 ? m_IconMovie : Qe::SharedPointer<cGUIQEMovie>(m_IconMovie->Clone());
        // The id must equal the icon's index in the group, because OnComponentEvent passes the
        // reported id straight to GetIcon.
        new cCollectionIconComponent(&m_IconGroup, movie, i);
    }
}

cCollectionIconComponent* cTableCollectionComponent::GetIcon(int cell) const
{
    // Out-of-range cells give null, including -1, so callers can pass m_FocusedIcon without
    // testing it first.
    if (cell < 0 || cell >= m_IconGroup.GetComponentCount()) return nullptr;
    return static_cast<cCollectionIconComponent*>(m_IconGroup.GetComponentByIndex(cell));
}

void cTableCollectionComponent::Initialize()
{
    m_FocusedIcon = -1;
    m_ListedOwner = -1;
    m_IconGroup.Initialize();
}

void cTableCollectionComponent::PostInitialize()
{
    SetupNodes();
    m_IconGroup.SetListener(GUI::cGUIComponentGroup::Listener::create<cTableCollectionComponent,
                                                                      &cTableCollectionComponent::OnComponentEvent>(this));
    m_IconGroup.PostInitialize();
    m_FocusedIcon = -1;
    // Each icon's navigation node joins the inner layout, so moving among icons does not touch the
    // layout the grid itself belongs to.
    for (int i = 0; i < m_IconGroup.GetComponentCount(); ++i) GetIcon(i)->GetNavNode()->SetLayout(&m_Layout);
}

void cTableCollectionComponent::SetupNodes() { WOBOptionalChild(m_Node, m_IconArea, "IconArea"); }

int cTableCollectionComponent::GetSelected() const
{
    const cCollectionIconComponent* icon = GetIcon(m_FocusedIcon);
    return icon && icon->IsActive() ? icon->GetContextID() : -1;
}

void cTableCollectionComponent::UpdateIconsWorldMatrix()
{
    // m_ShownEntries never exceeds the icon count, so GetIcon cannot return null in this loop.
    for (int i = 0; i < m_ShownEntries; ++i) {
        const cGUIQEMovieNodeOwner& node = GetIcon(i)->GetNodeOwner();
        if (node.IsValid() && node.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model) {
            auto* model = static_cast<cGUIQEModelNode*>(node.GetNode());
            // Invalidating first forces the matrix to be computed again, even if the node still
            // regards it as current.
            model->InvalidateWorldMatrix();
            model->ValidateWorldMatrix();
        }
    }
}

const cCollectionLayoutCreator::sTableInfo* cTableCollectionComponent::GetCellEntry(int cell) const
{
    // Null covers both a cell outside the shown range and a shown cell without an entry. The
    // pointer refers into m_Entries, whose contents the next CreateMatrix replaces.
    if (cell < 0 || cell >= m_ShownEntries || m_CellEntry[cell] < 0) return nullptr;
    return &m_Entries[m_CellEntry[cell]];
}

int cTableCollectionComponent::FindComponentByCtxID(int contextId) const
{
    // Empty cells show -1: no table is found there.
    if (contextId == -1) return -1;
    for (int i = 0; i < m_ShownEntries; ++i)
        if (GetIcon(i)->GetContextID() == contextId) return i;
    return -1;
}

// ---- building ------------------------------------------------------------------------------

void cTableCollectionComponent::CreateMatrix()
{
    m_EntryCount = 0;
    // Copies what the layout creator and the icons need from one entry; anything beyond MaxEntries
    // is dropped.
    const auto add = [&](const cTableInfoBase& entry) {
        if (m_EntryCount >= MaxEntries) return;
        cCollectionLayoutCreator::sTableInfo& node = m_Entries[m_EntryCount++];
        node.contextID = entry.GetContextID();
        node.packID = static_cast<s8>(entry.GetGroupID());
        // Kind is 2 only for an entry that is not installed and whose state is 1, 2 or 3;
        // everything else gets 0. An uninstalled entry in state 2 gives 2, one in state 4 gives 0.
        node.kind = entry.IsInstalled() ? 0 : (entry.GetState() >= 1 && entry.GetState() <= 3 ? 2 : 0);
        Qe::Texture* texture = entry.IsGroup() ? entry.GetIconTextureUnlocked(false) : entry.GetIconTexture(false);
        // A texture of another type becomes null here rather than being misread as a plane
        // texture.
        node.texture = dynamic_cast<Qe::PlaneTexture*>(texture);
    };
    if (m_ListedOwner == -1) {
        for (int i = 0; i < gTableInfoHolder.GetTableInfoCount() && m_EntryCount < MaxEntries; ++i) {
            const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetTableInfo(i);
            // Entries that have a base table are skipped at this level; skins are listed through
            // their owner in the other branch.
            if (!entry || !entry->IsVisible() || entry->GetBaseTable()) continue;
            // With gActiveGroupID at 3, only plain entries of group 3 are listed. With -1, the
            // plain entries of group -1 are listed together with the group entries themselves.
            const bool inGroup = entry->GetGroupID() == gActiveGroupID && !entry->IsGroup();
            const bool groupEntry = entry->IsGroup() && gActiveGroupID == -1;
            if (inGroup || groupEntry) add(*entry);
        }
    } else if (const Qe::SharedPointer<cTableInfoBase> owner = gTableInfoHolder.FindTableInfoPtrByContextID(m_ListedOwner)) {
        for (int i = 0; i < owner->GetSkinCount(); ++i) {
            const cTableInfoBase* skin = owner->GetSkin(i);
            if (skin && skin->IsVisible()) add(*skin);
        }
    }

    // Without a creator both stay 0, which makes the cell count 0 and leaves no entries and no
    // shown icons.
    m_Columns = m_Rows = 0;
    if (m_Creator) {
        const cGUIQERectangleAreaNode* area = m_IconArea.AsArea();
        const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
        const int orientation = holder ? holder->GetOrientation() : 0;
        m_Creator->Create(m_Entries, m_EntryCount, orientation, area ? area->GetWidth() : 0.0f,
                          area ? area->GetHeight() : 0.0f);
        m_Columns = m_Creator->GetColumns();
        m_Rows = m_Creator->GetRows();
    }
    // Entries that do not fit the grid are cut from the end: 15 entries in a grid of 4 by 3 leave
    // 12.
    const int cells = m_Columns * m_Rows;
    if (cells < m_EntryCount) m_EntryCount = cells;
    // The smallest of the three limits keeps every later cell index valid for the icons and for
    // the fixed arrays alike.
    m_ShownEntries = std::min({m_IconGroup.GetComponentCount(), cells, MaxEntries});
    // Which entry each cell shows, as the creator placed them (a pack in
    // one row); cells it left empty, or past the entries kept, show none.
    for (int cell = 0; cell < m_ShownEntries; ++cell) {
        // Cells are numbered row by row: with 4 columns, cell 6 is row 1, column 2. The division
        // is reached only when there are shown cells, so m_Columns is not zero here.
        const int entry = m_Creator ? m_Creator->GetCell(cell / m_Columns, cell % m_Columns) : -1;
        m_CellEntry[cell] = entry >= 0 && entry < m_EntryCount ? entry : -1;
    }
    CreateLayout();
}

void cTableCollectionComponent::CreateLayout()
{
    // The whole group is restarted before icons are switched one by one, so a rebuild does not
    // inherit the active state of the previous grid.
    m_IconGroup.Deactivate();
    m_IconGroup.Activate();
    for (int i = 0; i < m_IconGroup.GetComponentCount(); ++i) {
        if (i < m_ShownEntries)
            m_IconGroup.ActivateComponentByIndex(i);
        else
            m_IconGroup.DeactivateComponentByIndex(i, true);
    }
    // Reset before the early return below, so a grid that cannot be laid out reports no matrices
    // instead of old ones.
    m_MatrixCount = 0;
    const cGUIQERectangleAreaNode* area = m_IconArea.AsArea();
    const int X = m_Columns;
    const int Y = m_Rows;
    // Also protects the divisions by X and Y and guarantees that cell 0 has an icon.
    if (!area || X < 1 || Y < 1 || m_ShownEntries < 1) return;
    const float W = area->GetWidth();
    const float H = area->GetHeight();
    // Neighbouring cells are 0.1 apart. An area 5 wide with 4 columns has 0.3 of gaps, which
    // leaves (5 - 0.3) / 4 = 1.175 per column.
    const float gx = 0.1f * static_cast<float>(X - 1);
    const float gy = 0.1f * static_cast<float>(Y - 1);
    const float cw = (W - gx) / static_cast<float>(X);
    const float ch = (H - gy) / static_cast<float>(Y);
    // Icons are square, so the smaller cell side decides, cut down to two decimals. With cells
    // 1.175 wide and 0.9333 high the side is 0.93.
    const float s = std::floor(100.0f * std::min(cw, ch)) / 100.0f;
    const cCollectionIconComponent* first = GetIcon(0);
    const cGUIQERectangleAreaNode* iconArea = first ? first->GetAutoNavArea().AsArea() : nullptr;
    const float iconWidth = iconArea ? iconArea->GetWidth() : 0.0f;
    // Scales the icon's own area width to the wanted side: a side of 0.93 and an icon 1.86 wide
    // give 0.5. An icon without a usable width keeps its size.
    const float scale = iconWidth > 0 ? s / iconWidth : 1.0f;
    // Centre of the first column, measured from the middle of the area. For width 5 and 4 columns
    // it is 0.5875 - 2.5 = -1.9125, cut to -1.91.
    const float x0 = GridCut2(cw / 2 - (gx + cw * static_cast<float>(X)) / 2);
    // Centre of the top row; y points up, so rows are placed by subtracting. For height 3 and 3
    // rows it is 1.5 - 0.4667 = 1.0333, cut to 1.03.
    const float y0 = GridCut2((gy + ch * static_cast<float>(Y)) / 2 - ch / 2);
    const float sx = cw + 0.1f;
    const float sy = ch + 0.1f;

    m_MatrixCount = std::min(m_ShownEntries, MaxEntries);
    for (int cell = 0; cell < m_MatrixCount; ++cell) {
        const int i = cell / X;
        const int j = cell % X;
        Qe::Matrix_float m = Qe::Matrix_float::identity;
        // The same scale on all three axes keeps the icon's proportions; elements 12 and 13 then
        // move it to the cell's centre.
        m[0] = m[5] = m[10] = scale;
        // With x0 at -1.91 and a step of 1.275, column 2 lands at 0.64.
        m[12] = x0 + static_cast<float>(j) * sx;
        m[13] = y0 - static_cast<float>(i) * sy;
        m_Matrices[cell] = m;
    }
    // Half an icon plus half a gap, so the inner corners lie 0.05 outside the edge icons. A side
    // of 0.93 gives 0.515, and with x0 at -1.91 the inner left edge is -2.425.
    const float hp = (s + 0.1f) / 2;
    const float xf = x0, yf = y0;
    const float xl = x0 + static_cast<float>(X - 1) * sx;
    const float yl = y0 - static_cast<float>(Y - 1) * sy;
    m_ClipArea.local[0] = Qe::Point3_float(xf - hp - 0.01f, yf + hp + 0.01f, 0);
    m_ClipArea.local[1] = Qe::Point3_float(xf - hp, yf + hp, 0);
    m_ClipArea.local[2] = Qe::Point3_float(xl + hp, yl - hp, 0);
    m_ClipArea.local[3] = Qe::Point3_float(xl + hp + 0.01f, yl - hp - 0.01f, 0);
    // Has to run before the loop below, which hands the world corners to the icons.
    UpdateClipArea();

    Qe::Fp::Space* space = GridAreaSpace(m_IconArea);
    for (int cell = 0; cell < m_MatrixCount; ++cell) {
        cCollectionIconComponent* icon = GetIcon(cell);
        const cGUIQEMovieNodeOwner& node = icon->GetNodeOwner();
        if (node.IsValid() && node.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model) {
            auto* model = static_cast<cGUIQEModelNode*>(node.GetNode());
            // The offset matrix is relative to the icon area, so the icons follow the area when it
            // moves.
            model->SetPositionSpace(space);
            model->SetOffsetMatrix(m_Matrices[cell]);
        }
        // Empty cells still get an icon, with id -1 and the default texture, so nothing from an
        // earlier build stays visible in them.
        if (const cCollectionLayoutCreator::sTableInfo* entry = GetCellEntry(cell))
            icon->SetTableID(entry->contextID, entry->texture, m_ClipArea.world);
        else
            icon->SetTableID(-1, m_DefaultTexture, m_ClipArea.world);
        if (node.IsValid() && node.GetNode()->GetKind() == cGUIQEMovieNode::Kind_Model)
            static_cast<cGUIQEModelNode*>(node.GetNode())->ValidateWorldMatrix();
    }
}

void cTableCollectionComponent::UpdateClipArea()
{
    // Recomputed on each Update as well, because the local corners change only with a new layout
    // while the area may be moving.
    const Qe::Matrix_float world = AutoNavWorldMatrix(m_IconArea);
    for (int k = 0; k < 4; ++k) m_ClipArea.world[k] = GridTransform(world, m_ClipArea.local[k]);
}

// ---- focus and selection ---------------------------------------------------------------

void cTableCollectionComponent::CheckNavigationLayout()
{
    // Acts only when the grid has the focus but none of its icons does; an existing inner focus is
    // left as it is.
    if (m_Layout.GetFocusedNode() || !IsFocused()) return;
    int id = gActiveTableID;
    // When skins are listed, the owner's active skin is looked for instead of the active table. If
    // the owner or the skin is missing, the active table's id stays in use.
    if (m_ListedOwner != -1)
        if (const Qe::SharedPointer<cTableInfoBase> owner = gTableInfoHolder.FindTableInfoPtrByContextID(m_ListedOwner))
            if (const Qe::SharedPointer<cTableInfoBase> skin = owner->GetActiveSkin()) id = skin->GetContextID();
    const int cell = FindComponentByCtxID(id);
    if (cell >= 0) m_Layout.SetFocused(GetIcon(cell)->GetNavNode());
}

void cTableCollectionComponent::ValidateSelection()
{
    if (!IsFocused()) return;
    // With no active table, the first catalogue entry becomes the active one. This writes the
    // global, so it affects more than this grid.
    if (gActiveTableID == -1 && gTableInfoHolder.GetTableInfoCount() > 0)
        if (const Qe::SharedPointer<cTableInfoBase> first = gTableInfoHolder.GetTableInfo(0))
            gActiveTableID = first->GetContextID();
    int id = gActiveTableID;
    if (m_ListedOwner != -1)
        if (const Qe::SharedPointer<cTableInfoBase> owner = gTableInfoHolder.FindTableInfoPtrByContextID(m_ListedOwner))
            if (owner->IsBaseTable())
                if (const Qe::SharedPointer<cTableInfoBase> skin = owner->GetActiveSkin()) id = skin->GetContextID();
    const int cell = FindComponentByCtxID(id);
    if (cell < 0) return;
    // Clearing first makes the icon take the focus anew even if it already had it, which matters
    // after a rebuild has put another entry in the same cell.
    m_Layout.SetFocused(nullptr);
    m_Layout.SetFocused(GetIcon(cell)->GetNavNode());
}

void cTableCollectionComponent::OnComponentEvent(int event, int iconId)
{
    cCollectionIconComponent* icon = GetIcon(iconId);
    if (!icon) return;
    switch (event) {
    case 0:
        // A press on an icon without focus only moves the focus there; a press on the focused one
        // is reported. It goes to the group directly because GenerateEvent offers no way to pass
        // the icon's index.
        if (icon->IsFocused()) {
            if (m_Group) m_Group->OnComponentEvent(Event_Pressed, iconId);
        } else {
            m_Layout.SetFocused(icon->GetNavNode());
        }
        break;
    case 1: {
        m_FocusedIcon = iconId;
        const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(icon->GetContextID());
        // Installed or unknown entries are selected alone (key -1); one that is not installed
        // brings in its whole pack by group id.
        const int key = !entry || entry->IsInstalled() ? -1 : entry->GetGroupID();
        SelectGroup(key, iconId);
        // The selection is made before the grid takes the focus, so OnFocused finds it and does
        // not go looking for another icon.
        if (!IsFocused()) GetNavNode()->SetFocused();
        GenerateEvent(Event_Focused);
        break;
    }
    case 2:
        // Losing an icon that is not part of the selection changes nothing, so a newer selection
        // is not wiped by a late event from an old icon.
        for (int i = 0; i < m_SelectionCount; ++i)
            if (m_Selection[i] == iconId) {
                SelectGroup(-1, -1);
                break;
            }
        break;
    default: break;
    }
}

// Replaces the selection: index -1 clears it, key -1 selects just the icon at index, and another
// key selects the shown cells of that pack.
void cTableCollectionComponent::SelectGroup(int key, int index)
{
    // Moving within a selected pack ends here, so its icons are not deselected and selected again
    // and no event is raised.
    for (int i = 0; i < m_SelectionCount; ++i)
        if (m_Selection[i] == index) return;
    // The old count is kept because each icon is told its position and the size of the selection
    // it is leaving.
    const int n = m_SelectionCount;
    for (int j = 0; j < n; ++j)
        if (cCollectionIconComponent* icon = GetIcon(m_Selection[j])) {
            icon->Enable();
            icon->OnDeselect(j, n);
        }
    m_SelectionCount = 0;
    // The cleared event is raised even when nothing had been selected.
    if (index == -1) {
        GenerateEvent(Event_Cleared);
        return;
    }
    if (key == -1) {
        if (GetIcon(index)) m_Selection[m_SelectionCount++] = index;
    } else {
        // A pack holds at most four tables; of a longer one the first four
        // in row order light up.
        for (int cell = 0; cell < m_ShownEntries && m_SelectionCount < MaxSelection; ++cell)
            if (const cCollectionLayoutCreator::sTableInfo* entry = GetCellEntry(cell))
                if (entry->packID == key) m_Selection[m_SelectionCount++] = cell;
    }
    // Done in a second pass because each icon needs the final count: a pack in cells 4, 5 and 6
    // gets positions 0, 1 and 2 of 3.
    for (int i = 0; i < m_SelectionCount; ++i) GetIcon(m_Selection[i])->OnSelect(i, m_SelectionCount);
    if (m_SelectionCount > 0) GenerateEvent(Event_Selected);
}

void cTableCollectionComponent::OnFocused()
{
    m_State |= StateFocused;
    // An existing selection is kept and only told about the keyboard focus; otherwise an icon to
    // focus has to be found.
    if (m_SelectionCount > 0)
        OnGainKeyboardFocus();
    else
        CheckNavigationLayout();
}

void cTableCollectionComponent::OnFocusLost()
{
    m_State &= ~StateFocused;
    m_Layout.SetFocused(nullptr);
}

void cTableCollectionComponent::OnGainKeyboardFocus()
{
    for (int i = 0; i < m_SelectionCount; ++i) GetIcon(m_Selection[i])->OnGainKeyboardFocus();
}

void cTableCollectionComponent::OnLoseKeyboardFocus()
{
    for (int i = 0; i < m_SelectionCount; ++i) GetIcon(m_Selection[i])->OnLoseKeyboardFocus();
}

bool cTableCollectionComponent::IsNavigationActive() const { return cBasicNavComponent::IsNavigationActive(); }

bool cTableCollectionComponent::OnButtonEvent(GUI::sButtonEventData& event) { return m_Layout.OnButtonEvent(event); }

GUI::cGUINavigationNode* cTableCollectionComponent::Navigate(GUI::cGUINavigationNode* current,
                                                             Qe::Vector2_float direction)
{
    // Among the shown icons, without wrapping: at the grid's edge the
    // press is not consumed and the screen moves the focus out of the grid.
    cWOBAutoNavInterfaceBase* source = nullptr;
    tWOBAutoNavList candidates;
    for (int i = 0; i < m_ShownEntries; ++i) {
        cCollectionIconComponent* icon = GetIcon(i);
        if (icon->GetNavNode() == current)
            source = &icon->m_AutoNav;
        else if (GetCellEntry(i) && icon->IsActive() && icon->IsNavigationActive())
            icon->m_AutoNav.AddTo(candidates);
    }
    // The current node may belong to no shown icon, for example after the grid has shrunk; there
    // is then no starting point to search from.
    if (!source) return nullptr;
    // The second search runs only if the first finds nothing, so a result of the first one takes
    // precedence.
    cWOBAutoNavInterfaceBase* next = source->DoNavigation(candidates, direction, true, false);
    if (!next) next = source->DoNavigation(candidates, direction, false, false);
    return next ? next->GetNavNode() : nullptr;
}

void cTableCollectionComponent::OnTouchEnter(int) { GetNavNode()->SetFocused(); }

bool cTableCollectionComponent::CheckTouch(const GUI::sTouchEventData& event) const
{
    // Tests the whole icon area and not single icons, so gaps and empty cells count as part of the
    // grid.
    return m_IconArea.IntersectSegmentMin(GUI::RayPoint(event.rayOrigin), GUI::RayVector(event.rayDirection)) < 1.5f;
}

void cTableCollectionComponent::AddTo(GUI::cGUITouchHandler* handler)
{
    // Registers all icons, including those not shown now, so a rebuild that shows more of them
    // needs no new registration.
    for (int i = 0; i < m_IconGroup.GetComponentCount(); ++i) GetIcon(i)->AddTo(handler);
}

bool cTableCollectionComponent::IsProcessing() const { return IsBusy() || m_IconGroup.IsActive(); }

Qe::PureUcs2 cTableCollectionComponent::GetTooltip()
{
    // The text is assembled in a member buffer that each call overwrites; append cuts it off at
    // TooltipLength characters.
    m_TooltipLength = 0;
    const cCollectionIconComponent* icon = GetIcon(m_FocusedIcon);
    const Qe::SharedPointer<cTableInfoBase> entry =
        icon ? gTableInfoHolder.FindTableInfoPtrByContextID(icon->GetContextID()) : Qe::SharedPointer<cTableInfoBase>();
    if (!entry) return WOBMenuEmptyText();
    const auto append = [&](const Qe::PureUcs2& text) {
        for (int i = 0; i < text.length() && m_TooltipLength < TooltipLength; ++i)
            m_Tooltip[m_TooltipLength++] = text.data()[i];
    };
    if (entry->IsInstalled()) {
        const Qe::PureUcs2 format = WOBMenuText(Qe::PureString("TOOLTIP_SELECTED_TABLE"));
        for (int i = 0; i < format.length(); ++i) {
            // Each "%n" becomes the entry's name, so "Play %n" with the name "Abc" gives "Play
            // Abc". A percent sign followed by anything else is copied as it is.
            if (format.data()[i] == '%' && i + 1 < format.length() && format.data()[i + 1] == 'n') {
                append(entry->GetName());
                ++i;
            } else if (m_TooltipLength < TooltipLength) {
                m_Tooltip[m_TooltipLength++] = format.data()[i];
            }
        }
    } else if (entry->GetPackageName().length() > 0) {
        // The package name serves as a text key and is looked up, while the entry's own name is
        // used directly.
        append(WOBMenuText(entry->GetPackageName()));
    } else {
        append(entry->GetName());
    }
    return Qe::PureUcs2(m_Tooltip, m_TooltipLength);
}

// ---- auto navigation -------------------------------------------------------------------

void cTableCollectionComponent::GetSubNodes(tWOBAutoNavList& list, bool entering)
{
    // Empty cells hold nothing to press: the focus goes from one table to
    // another, and up from the bottom buttons into the nearest table, never
    // onto an empty cell the arrows then wander among.
    for (int i = 0; i < m_ShownEntries; ++i) {
        cCollectionIconComponent* icon = GetIcon(i);
        if (!GetCellEntry(i) || !icon->IsNavigationActive()) continue;
        // When the search starts inside the grid, the focused icon is left out so that it cannot
        // be its own target; on entering from outside it may be chosen.
        if (!entering && icon->IsFocused()) continue;
        icon->m_AutoNav.AddTo(list);
    }
}

void cTableCollectionComponent::SetFocused(GUI::cGUINavigationNode* node)
{
    // The step sound is skipped when the grid is focused and the node already has the inner focus,
    // as nothing would move.
    if (!(IsFocused() && node == m_Layout.GetFocusedNode())) WOBPlayMenuSound(gGUISFX.m_Step2);
    m_Layout.SetFocused(node);
}

cWOBAutoNavInterfaceBase* cTableCollectionComponent::GetFocused(const Qe::Vector2_float& direction)
{
    cCollectionIconComponent* icon = nullptr;
    // Up and down start from the focused icon. Sideways moves start from the outer end of the
    // selection: for cells 4, 5 and 6, left uses 4 and right uses 6.
    if (direction.y > 0.5f || direction.y < -0.5f)
        icon = GetIcon(m_FocusedIcon);
    else if (m_SelectionCount > 0)
        icon = GetIcon(direction.x < -0.5f ? m_Selection[0] : m_Selection[m_SelectionCount - 1]);
    // The chosen icon must hold the focus itself; otherwise there is no starting point and the
    // result is null.
    return icon && icon->IsFocused() ? &icon->m_AutoNav : nullptr;
}

// ---- lifecycle -------------------------------------------------------------------------

void cTableCollectionComponent::Activate()
{
    m_IconGroup.Activate();
    // Selection and focus are reset before the build, since cell numbers from an earlier showing
    // may now stand for other entries.
    m_SelectionCount = 0;
    m_FocusedIcon = -1;
    m_Layout.SetFocused(nullptr);
    CreateMatrix();
    CheckNavigationLayout();
    m_Layout.OnActivate();
    m_Layout.Enable();
    m_TouchNode.Activate();
    ValidateSelection();
    // Set last, so a catalogue change reported during the build is ignored by OnTablesChanged.
    m_State |= StateActive;
}

void cTableCollectionComponent::Update(float dt)
{
    // Comes before the icons' update so that they work with the corners of the current frame.
    UpdateClipArea();
    m_IconGroup.Update(dt);
    // Ends the closing phase begun in Deactivate once the icons have finished.
    if (!IsActive() && !m_IconGroup.IsProcessing()) m_State &= ~StateBusy;
    if (IsFocused()) m_Layout.CheckFocusedObject();
}

void cTableCollectionComponent::Deactivate()
{
    m_State &= ~StateActive;
    // The grid stays busy while its icons finish; Update clears the flag, or Deactivated does so
    // at once.
    m_State |= StateBusy;
    m_IconGroup.Deactivate();
    m_TouchNode.Deactivate();
    OnFocusLost();
    SelectGroup(-1, -1);
}

void cTableCollectionComponent::Deactivated()
{
    OnFocusLost();
    SelectGroup(-1, -1);
    m_IconGroup.Deactivated();
    m_TouchNode.Deactivate();
    m_SelectionCount = 0;
    m_State &= ~(StateActive | StateBusy);
}

void cTableCollectionComponent::OnTablesChanged()
{
    // An inactive grid needs no rebuild here, because Activate builds it from the current
    // catalogue.
    if (!IsActive()) return;
    CreateMatrix();
    // The old cell numbers no longer describe the same entries. If they were kept, SelectGroup
    // would take a refocused cell for already selected and return early.
    m_SelectionCount = 0;
    ValidateSelection();
    GenerateEvent(Event_Changed);
}
