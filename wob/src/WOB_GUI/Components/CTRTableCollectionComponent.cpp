/*
 * Shows the table catalogue as three rows of icons on a sideways dial whose options are columns.
 * CreateMatrix turns the visible catalogue entries into cells, and InitOptions turns the columns
 * into dial options. When the dial moves, OnDialPositionChanged works out which columns the window
 * overlaps, fills the entering ones and places their icons. Placing them also updates
 * m_FirstColumn, which together with m_FocusColumn and m_FocusedRow names the focused icon. Icon
 * ids, cell positions and FindTable results share one numbering, row x 20 + column, so icon 27 is
 * row 1, column 7.
 */
#include "WOB_GUI/Components/CTRTableCollectionComponent.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEMovieNodes.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/HelperShapes.h"
#include "qe/Texture.h"
#include "shell/Globals.h"

#include <algorithm>
#include <cmath>

tClassRTI<cCTRTableCollectionComponent> cCTRTableCollectionComponent::s_ClassRTI(
    "cCTRTableCollectionComponent", [](tChildRTIClass& rti) { rti.AddParent<cLinearSwitchBaseComponent>(); });

// m_Axis is inherited, so it is assigned in the body; an initializer list cannot name a base class
// member.
cCTRTableCollectionComponent::cCTRTableCollectionComponent() { m_Axis = Axis_Horizontal; }

cCTRTableCollectionComponent::cCTRTableCollectionComponent(GUI::cGUIComponentGroup* group,
                                                           const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                           const Qe::PureString& path, int id)
    : cLinearSwitchBaseComponent(group, movie, path, id)
{
    m_Axis = Axis_Horizontal;
}

cCTRTableCollectionComponent::~cCTRTableCollectionComponent() = default;

// The cast holds because Initialize puts only collection icons into the group, in id order. Null
// comes back for an id out of range and for every id while the group is empty, so callers check
// the result.
cCollectionIconComponent* cCTRTableCollectionComponent::GetIcon(int id) const
{
    if (id < 0 || id >= m_IconGroup.GetComponentCount()) return nullptr;
    return static_cast<cCollectionIconComponent*>(m_IconGroup.GetComponentByIndex(id));
}

void cCTRTableCollectionComponent::Initialize()
{
    cLinearSwitchBaseComponent::Initialize();
    m_DefaultTexture.Create(Qe::PureString("gui_table_icon.qet"), true);
    GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    // Without a parameter holder no icons are made. The count check keeps a repeated call from
    // adding another 60.
    if (holder && m_IconGroup.GetComponentCount() == 0) {
        Qe::Fp::Scene* scene = m_Node.GetMovie() ? m_Node.GetMovie()->GetScene() : nullptr;
        m_IconMovie = Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie());
        m_IconMovie->Initialize(Qe::PureString("table_icon.cfg"), holder->GetLoadRepository(),
                                &GUI::gGUI.GetGraphicsLib(), scene);
        // The icon file is loaded once: icon 0 uses that movie itself and the other 59 use clones
        // of it. The loop index becomes the icon id, which GetIcon and OnComponentEvent rely on.
        for (int i = 0; i < Icons; ++i) {
            Qe::SharedPointer<cGUIQEMovie> movie =
                i == 0 ? m_IconMovie : Qe::SharedPointer<cGUIQEMovie>(m_IconMovie->Clone());
            auto* icon = new cCollectionIconComponent(&m_IconGroup, movie, i);
            // The icons navigate in this component's inner layout, so the focus among them is
            // separate from the component's own focus in its outer layout.
            icon->GetNavNode()->SetLayout(&m_Layout);
        }
    }
    m_IconGroup.Initialize();
}

void cCTRTableCollectionComponent::PostInitialize()
{
    m_DefaultTexture.Upload();
    cLinearSwitchBaseComponent::PostInitialize();
    m_IconGroup.SetListener(GUI::cGUIComponentGroup::Listener::create<
                            cCTRTableCollectionComponent, &cCTRTableCollectionComponent::OnComponentEvent>(this));
    m_IconGroup.PostInitialize();
}

int cCTRTableCollectionComponent::FindTable(int contextId) const
{
    // Empty cells hold -1, so searching for -1 would otherwise match the empty cell at row 0,
    // column 0.
    if (contextId == -1) return -1;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < m_Rows[r].count && c < CellsPerRow; ++c)
            if (m_Rows[r].cells[c] == contextId) return r * CellsPerRow + c;
    return -1;
}

// Packs are kept together: a run of neighbouring visible entries with the same group id goes whole
// into one row, the shortest at that moment. An invisible entry ends a run, so the rest of its
// pack may land in another row.
void cCTRTableCollectionComponent::CreateMatrix()
{
    // Column 0 stays empty in each row, so a table's column is at least 1 and a count of 1 means a
    // row without tables.
    for (sRow& row : m_Rows) {
        row.cells[0] = -1;
        row.count = 1;
    }
    m_LeftOut = 0;
    const int n = gTableInfoHolder.GetTableInfoCount();
    int i = 0;
    while (i < n) {
        const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetTableInfo(i);
        if (!entry || !entry->IsVisible()) {
            ++i;
            continue;
        }
        // The run of consecutive visible entries of this pack (one entry
        // without a pack).
        const int pack = entry->GetGroupID();
        int end = i + 1;
        while (pack != -1 && end < n) {
            const Qe::SharedPointer<cTableInfoBase> next = gTableInfoHolder.GetTableInfo(end);
            if (!next || !next->IsVisible() || next->GetGroupID() != pack) break;
            ++end;
        }
        sRow* shortest = &m_Rows[0];
        // The strict comparison gives ties to the upper row: counts 4, 3, 3 choose row 1.
        for (sRow& row : m_Rows)
            if (row.count < shortest->count) shortest = &row;
        for (int k = i; k < end; ++k) {
            // The row is not chosen again within a run. A pack of 25 going into an empty row fills
            // 19 cells and leaves 6 out, even if other rows have room.
            if (shortest->count >= CellsPerRow) {
                ++m_LeftOut;
                continue;
            }
            shortest->cells[shortest->count++] = gTableInfoHolder.GetTableInfo(k)->GetContextID();
        }
        i = end;
    }
    if (m_LeftOut > 0)
        log_menus.write(Qe::WARNING, "menus: the linear collection holds 19 tables a row; %n left out", m_LeftOut);
    m_Widest = 1;
    for (sRow& row : m_Rows) {
        m_Widest = std::max(m_Widest, row.count);
        // The unused tail is cleared because SetupVisibleOption reads cells by column without
        // looking at the row's count; ids from an earlier build would show up there.
        for (int c = row.count; c < CellsPerRow; ++c) row.cells[c] = -1;
    }
    // The last first column puts the widest row's end at the view's right edge: 10 cells give 6,
    // so the view shows columns 6 to 9. Short rows give 1, which skips the empty column 0.
    m_LastFirstColumn = static_cast<s8>(std::max(m_Widest - ViewColumns, 1));
    m_FirstScrollColumn = 1;
}

void cCTRTableCollectionComponent::Activate()
{
    m_IconGroup.Activate();
    m_Layout.OnActivate();
    m_Layout.Enable();
    // The rows come before the search for the selected table, and both before the base activation,
    // because InitOptions reads m_FirstColumn and m_LastFirstColumn.
    CreateMatrix();
    m_ActiveTable = gActiveTableID;
    int position = FindTable(gActiveTableID);
    // A selected table the rows do not show starts at row 0's first table.
    if (position < 0) position = 1;
    m_FocusedRow = static_cast<s8>(position / CellsPerRow);
    const int column = position % CellsPerRow;
    // Near the end the view stops at its last place and the focus moves inside it instead. With a
    // last first column of 6, a table in column 8 gives first column 6 and focus column 2.
    if (column > m_LastFirstColumn) {
        m_FirstColumn = m_LastFirstColumn;
        m_FocusColumn = static_cast<s8>(std::min(column - m_LastFirstColumn, ViewColumns - 1));
    } else {
        m_FirstColumn = static_cast<s8>(column);
        m_FocusColumn = 0;
    }
    cLinearSwitchBaseComponent::Activate();
}

// Lays the columns end to end, 0.7 each, with an empty option at both ends. Option index is column
// + 1, so column 6 starts at 4.9.
void cCTRTableCollectionComponent::InitOptions()
{
    m_Options.removeAll();
    m_TotalLength = 0;
    int startOption = 1;
    for (int column = -1; column <= m_LastFirstColumn + 5; ++column) {
        sOption& option = m_Options.add();
        option.start = option.start2 = m_TotalLength;
        option.size = ColumnLength;
        option.end = option.start + ColumnLength;
        option.column = column;
        if (column == m_FirstColumn) startOption = m_Options.count - 1;
        m_TotalLength += ColumnLength;
    }
    // The closing option becomes an empty column. With a last first column of 6 the loop makes 13
    // options, columns -1 to 11, with a total length of 9.1; column 11 turns into -1.
    m_Options.last().column = -1;
    m_DialPosition = m_Options[startOption].start;
    m_FirstActivation = false;
    // Option 2 is column 1, the first scroll column, starting at 1.4. The dial may pass the first
    // and last view positions by half a column: a last first column of 6 gives limits of 1.05 and
    // 5.25.
    const float base = m_Options.count > 2 ? m_Options[2].start : 0.0f;
    m_MinTarget = m_MinDialPosition = base - 0.35f;
    m_MaxTarget = m_MaxDialPosition =
        base + static_cast<float>(m_LastFirstColumn - m_FirstScrollColumn) * ColumnLength + 0.35f;
    m_FirstOption = 0;
    m_LastOption = static_cast<s8>(std::min(m_Options.count - 1, 127));
}

cDialSwitchBaseComponent::sOptionInfo cCTRTableCollectionComponent::GetOptionInfo(int option) const
{
    sOptionInfo info;
    if (option < 0 || option >= m_Options.count) return info;
    // The centre reported here is the option's start, not its middle; SetupVisibleOption and
    // UpdateVisibleOption use the same convention.
    info.centre = m_Options[option].start;
    info.length = m_Options[option].size;
    return info;
}

void cCTRTableCollectionComponent::ShowColumn(int column, bool shown)
{
    if (column < 0 || column >= CellsPerRow) return;
    for (int r = 0; r < Rows; ++r) {
        cCollectionIconComponent* icon = GetIcon(r * CellsPerRow + column);
        if (!icon) continue;
        if (shown)
            m_IconGroup.ActivateComponentByIndex(r * CellsPerRow + column);
        else
            icon->Deactivated();
    }
}

void cCTRTableCollectionComponent::SetupVisibleOption(sVisibleOption& option, float repeatOffset)
{
    if (option.option < 0 || option.option >= m_Options.count) return;
    const sOption& o = m_Options[option.option];
    option.centre = o.start + repeatOffset;
    option.length = o.size;
    // With a full row of 20 cells the options run on to column 20, which has no cells or icons, so
    // it stays blank like the -1 columns.
    if (o.column < 0 || o.column >= CellsPerRow) return;
    ShowColumn(o.column, true);
    for (int r = 0; r < Rows; ++r) {
        cCollectionIconComponent* icon = GetIcon(r * CellsPerRow + o.column);
        if (!icon) continue;
        const int id = m_Rows[r].cells[o.column];
        const Qe::SharedPointer<cTableInfoBase> entry =
            id != -1 ? gTableInfoHolder.FindTableInfoPtrByContextID(id) : Qe::SharedPointer<cTableInfoBase>();
        // An empty cell, or an id the catalogue no longer finds, shows the default picture with
        // table id -1.
        if (entry)
            icon->SetTableID(id, dynamic_cast<Qe::PlaneTexture*>(entry->GetIconTexture(false)), nullptr);
        else
            icon->SetTableID(-1, dynamic_cast<Qe::PlaneTexture*>(m_DefaultTexture.GetTexture()), nullptr);
    }
}

void cCTRTableCollectionComponent::UpdateVisibleOption(const sVisibleOption& visible, float offset, float reference)
{
    if (visible.option < 0 || visible.option >= m_Options.count) return;
    const sOption& o = m_Options[visible.option];
    if (o.column >= 0 && o.column < CellsPerRow) {
        const cGUIQERectangleAreaNode* area = m_Area.AsArea();
        const float h = area ? area->GetHeight() : 0.0f;
        Qe::Fp::Space* space = area ? static_cast<Qe::Fp::Space*>(area->GetRectangle()) : nullptr;
        for (int r = 0; r < Rows; ++r) {
            cCollectionIconComponent* icon = GetIcon(r * CellsPerRow + o.column);
            cGUIQEMovieNode* node = icon ? icon->GetNodeOwner().GetNode() : nullptr;
            // The kind is checked first because the static cast below is valid only for model
            // nodes.
            if (!node || node->GetKind() != cGUIQEMovieNode::Kind_Model) continue;
            auto* model = static_cast<cGUIQEModelNode*>(node);
            Qe::Matrix_float m = Qe::Matrix_float::identity;
            // The offset is the column's left edge measured from the window's start. Adding half a
            // column gives its middle, and subtracting half the area's length measures it from the
            // area's centre.
            m[12] = offset + 0.35f - m_AreaLength / 2;
            // Rows 0, 1 and 2 sit at +h/3, 0 and -h/3.
            m[13] = h / 3 * static_cast<float>(1 - r);
            model->SetPositionSpace(space);
            model->SetOffsetMatrix(m);
            model->ValidateWorldMatrix();
        }
    }
    // The reference lies 0.175 past the dial position. With the dial at column 1's start, 1.4, it
    // is 1.575, which is 0.175 into that column, so column 1 becomes the first one.
    const float into = reference - visible.centre;
    if (into > 0.01f && into < o.size && o.column != -1)
        m_FirstColumn = static_cast<s8>(std::clamp<int>(o.column, 0, m_LastFirstColumn));
}

void cCTRTableCollectionComponent::OnDialPositionChanged()
{
    if (!HasStrip()) return;
    float dial = std::fmod(m_DialPosition, m_TotalLength);
    // fmod keeps the sign of a negative position, so one length is added to bring it into the
    // strip.
    if (dial < 0) dial += m_TotalLength;
    // The window opens a quarter of a column before the dial position, leaving a margin left of
    // the first column.
    float start = dial - 0.175f;
    if (start < 0) start += m_TotalLength;
    const float end = start + m_AreaLength;
    // The options overlapping the window (their repeats one length on
    // included): those leaving are dropped, those entering added.
    const auto overlaps = [&](const sOption& o, float& offset) {
        // The second pass catches options that reappear after the strip's end. With a length of
        // 9.1 and a window starting at 8.925, option 0 is found at 9.1, with an offset of 0.175.
        for (float k : {0.0f, m_TotalLength}) {
            const float s = o.start + k;
            if (s + o.size > start && s < end) {
                offset = s - start;
                return true;
            }
        }
        return false;
    };
    // Going backwards, a removal does not shift the entries still to be checked.
    for (int i = m_VisibleOptions.count - 1; i >= 0; --i) {
        float offset = 0;
        if (!overlaps(m_Options[m_VisibleOptions[i].option], offset)) RemoveVisibleOptions(i, 1);
    }
    for (int i = 0; i < m_Options.count; ++i) {
        float offset = 0;
        if (!overlaps(m_Options[i], offset)) continue;
        bool shown = false;
        for (int v = 0; v < m_VisibleOptions.count && !shown; ++v) shown = m_VisibleOptions[v].option == i;
        if (!shown) AddVisibleOptionTo(m_VisibleOptions, i, 0);
    }
    for (int v = 0; v < m_VisibleOptions.count; ++v) {
        float offset = 0;
        overlaps(m_Options[m_VisibleOptions[v].option], offset);
        UpdateVisibleOption(m_VisibleOptions[v], offset, start + 0.35f);
    }
}

void cCTRTableCollectionComponent::DeactivateVisibleOption(int visibleIndex)
{
    if (visibleIndex < 0 || visibleIndex >= m_VisibleOptions.count) return;
    const int option = m_VisibleOptions[visibleIndex].option;
    if (option >= 0 && option < m_Options.count) ShowColumn(m_Options[option].column, false);
}

void cCTRTableCollectionComponent::DeactivateVisibleOptions(bool)
{
    // Covers all icons, not just those of the visible options, and ignores the argument.
    for (int i = 0; i < m_IconGroup.GetComponentCount(); ++i) GetIcon(i)->Deactivated();
}

void cCTRTableCollectionComponent::FocusViewIcon()
{
    // The first column is at most 16 and the focus column at most 3, so the sum stays within the
    // row's 20 cells.
    const int column = m_FirstColumn + m_FocusColumn;
    if (cCollectionIconComponent* icon = GetIcon(m_FocusedRow * CellsPerRow + column))
        m_Layout.SetFocused(icon->GetNavNode());
}

bool cCTRTableCollectionComponent::OnButtonEvent(GUI::sButtonEventData& event)
{
    // While the band is moving the focus has been dropped and the first column is changing, so
    // buttons are refused until it is idle.
    if (m_SwitchState != State_Idle) return false;
    if (event.type & 0x2) return m_Layout.OnButtonEvent(event);
    switch (event.button) {
    case 4: m_FocusedRow = static_cast<s8>((m_FocusedRow + 1) % Rows); break;
    // Adding Rows before the remainder keeps it from going negative: row 0 steps back to row 2.
    case 7: m_FocusedRow = static_cast<s8>((m_FocusedRow + Rows - 1) % Rows); break;
    case 5:
        // At the view's edge the band scrolls and the focus column stays, so OnScrollFinished
        // focuses the same place in the view, now over another column.
        if (m_FocusColumn == ViewColumns - 1) {
            Next();
            return true;
        }
        ++m_FocusColumn;
        break;
    case 6:
        if (m_FocusColumn == 0) {
            Prev();
            return true;
        }
        --m_FocusColumn;
        break;
    default: return m_Layout.OnButtonEvent(event);
    }
    FocusViewIcon();
    return true;
}

void cCTRTableCollectionComponent::Next()
{
    if (m_SwitchState != State_Idle) return;
    // A button step ends the way a touch scroll does: the velocity is set first, then
    // FinishTouchSwitch takes over. Prev does the same with the opposite sign.
    m_Scroller.m_Velocity = 15;
    OnScrollStarted();
    FinishTouchSwitch();
}

void cCTRTableCollectionComponent::Prev()
{
    if (m_SwitchState != State_Idle) return;
    m_Scroller.m_Velocity = -15;
    OnScrollStarted();
    FinishTouchSwitch();
}

void cCTRTableCollectionComponent::OnScrollStarted() { m_Layout.SetFocused(nullptr); }

void cCTRTableCollectionComponent::OnScrollFinished()
{
    m_SwitchState = State_Idle;
    // m_FirstColumn followed the dial during the scroll, so this picks the icon now at the
    // remembered view position.
    FocusViewIcon();
}

void cCTRTableCollectionComponent::OnFocused()
{
    m_State |= StateFocused;
    // During a scroll the icon focus is left to OnScrollFinished.
    if (m_SwitchState == State_Idle) FocusViewIcon();
}

void cCTRTableCollectionComponent::OnFocusLost()
{
    m_State &= ~StateFocused;
    m_Layout.SetFocused(nullptr);
}

void cCTRTableCollectionComponent::AddTo(GUI::cGUITouchHandler* handler)
{
    handler->AddEventHandler(&m_TouchNode);
    // The icons are registered for touch themselves, since this component's own touch and gesture
    // handlers do nothing.
    for (int i = 0; i < m_IconGroup.GetComponentCount(); ++i) GetIcon(i)->AddTo(handler);
}

// Stays true while the icon group is active, even when the dial itself is at rest.
bool cCTRTableCollectionComponent::IsProcessing() const { return IsBusy() || m_IconGroup.IsActive(); }

void cCTRTableCollectionComponent::Update(float dt)
{
    cLinearSwitchBaseComponent::Update(dt);
    m_IconGroup.Update(dt);
}

void cCTRTableCollectionComponent::Deactivate()
{
    m_IconGroup.Deactivate();
    cLinearSwitchBaseComponent::Deactivate();
}

void cCTRTableCollectionComponent::Deactivated()
{
    m_IconGroup.Deactivated();
    cLinearSwitchBaseComponent::Deactivated();
}

void cCTRTableCollectionComponent::OnComponentEvent(int event, int iconId)
{
    cCollectionIconComponent* icon = GetIcon(iconId);
    if (!icon) return;
    switch (event) {
    case 1:
        // Row and column are stored before the component takes the focus, because OnFocused
        // focuses whichever icon they name. Icon 27 with first column 6 gives row 1, focus column
        // 1; the clamp covers icons only partly in view.
        m_FocusedRow = static_cast<s8>(iconId / CellsPerRow);
        m_FocusColumn = static_cast<s8>(std::clamp(iconId % CellsPerRow - m_FirstColumn, 0, ViewColumns - 1));
        icon->OnSelect(0, 1);
        if (!IsFocused()) GetNavNode()->SetFocused();
        GenerateEvent(3);
        break;
    case 0:
        m_Layout.SetFocused(icon->GetNavNode());
        // Pressing an empty icon moves the focus but raises no event.
        if (!icon->IsEmpty()) GenerateEvent(1001);
        break;
    case 2:
        if (icon->IsActive()) icon->OnDeselect(0, 1);
        break;
    default: break;
    }
}
