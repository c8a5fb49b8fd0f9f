/*
 * Fills a grid of at most 15 x 15 cells with indices into the caller's entry array. Candidate
 * sizes come from the two layout lists, filled by Initialize or by the RTI serializer, or in
 * dynamic mode from a search over grid sizes. Create tries the candidates one after another in the
 * same member grid: InitLayout empties it, PlaceAll fills it run by run through AddTable, and what
 * the last attempt left is what GetCell and GetRow show. The cells hold indices, not entries, so
 * they must be read against the array that was given to Create.
 */
#include "WOB_GUI/Components/CollectionLayoutCreator.h"

#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/FileSystem.h"

#include <algorithm>
#include <cmath>

tCollectionLayoutCreatorClassRTI cCollectionLayoutCreator::s_ClassRTI("cCollectionLayoutCreator", [](tChildRTIClass& rti) {
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("UseDynamicMatrix",
                                                        RTI_OFFSET(cCollectionLayoutCreator, m_UseDynamicMatrix)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("KeepGroupsInLine",
                                                        RTI_OFFSET(cCollectionLayoutCreator, m_KeepGroupsInLine)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s16>("MaxSize", RTI_OFFSET(cCollectionLayoutCreator, m_MaxSize)));
});

void tCollectionLayoutCreatorClassRTI::SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node,
                                                       cConfigSerializer*)
{
    auto* creator = static_cast<cCollectionLayoutCreator*>(object.m_Object);
    if (!node.value.isList()) return;
    if (node.name == "Landscape")
        creator->ReadLayoutList(creator->m_Landscape, node.value, node.name);
    else if (node.name == "Portrait")
        creator->ReadLayoutList(creator->m_Portrait, node.value, node.name);
}

namespace {

// A layout value as an integer; anything that is not one reads as -1, which
// the range check then refuses.
int CollectionLayoutNumber(const Qe::Config& block, const char* key)
{
    const Qe::ConfigValue* value = block.findConfigValue(key);
    // Values outside -1..1000 also become -1 before the cast, so a huge number cannot wrap into
    // the valid range: 4294967301 would otherwise narrow to 5.
    if (!value || !value->isText() || !value->getString().isS64()) return -1;
    const s64 number = value->getString().asS64();
    return number < -1 || number > 1000 ? -1 : static_cast<int>(number);
}

} // namespace

cCollectionLayoutCreator::cCollectionLayoutCreator()
{
    // The cells have no default initializer in sRow, so they are set to -1, the mark for an empty
    // cell, before anything can read them.
    for (sRow& row : m_Grid) {
        std::fill(std::begin(row.cells), std::end(row.cells), -1);
        row.count = 0;
    }
}

void cCollectionLayoutCreator::Initialize(Qe::PureString file)
{
    // Loading a file returns the creator to list mode with pack grouping, whatever was set before;
    // m_MaxSize keeps its value. Both lists are emptied before the first possible return, so a
    // failed load cannot leave the layouts of an earlier file.
    m_UseDynamicMatrix = false;
    m_KeepGroupsInLine = true;
    m_Landscape.destroy();
    m_Portrait.destroy();
    cGUIDefaultConfigLoader* loader = gGUIConfigLoader;
    GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    if (!loader || !holder) {
        log_menus.write(Qe::ERROR, "menus: collection layout %n: no GUI configuration to read it from", file);
        return;
    }
    Qe::String path;
    // The two parts are joined without a separator, so one of them has to bring it.
    path.format("%n%n", holder->GetConfigPath(), file);
    Qe::Config* tree = loader->LoadConfig(path, Qe::fileSystem);
    if (!tree) {
        log_menus.write(Qe::ERROR, "menus: collection layout %n: cannot be read; no layouts", Qe::PureString(path));
        return;
    }
    if (const Qe::ConfigValue* landscape = tree->findConfigValue("Landscape"))
        ReadLayoutList(m_Landscape, *landscape, "Landscape");
    else
        log_menus.write(Qe::ERROR, "menus: collection layout %n: no \"Landscape\" list", Qe::PureString(path));
    if (const Qe::ConfigValue* portrait = tree->findConfigValue("Portrait"))
        ReadLayoutList(m_Portrait, *portrait, "Portrait");
    // The lists hold copied column and row numbers, so nothing points into the tree once it is
    // released.
    loader->ReleaseConfig(*tree);
}

void cCollectionLayoutCreator::ReadLayoutList(Qe::DynamicArray<sLayoutInfo>& which, const Qe::ConfigValue& list,
                                              Qe::PureString name)
{
    which.destroy();
    for (int i = 0; i < list.count(); ++i) {
        // A value that is no list stands in for its own element, so a lone block can be read as
        // one layout.
        const Qe::Config* block = (list.isList() ? list[i] : list).getConfig();
        if (!block) continue;
        const int columns = CollectionLayoutNumber(*block, "X");
        const int rows = CollectionLayoutNumber(*block, "Y");
        // The grid holds 15 x 15 cells; a bigger layout would place entries
        // past its rows.
        if (columns < 0 || columns > MaxColumns || rows < 0 || rows > MaxRows) {
            log_menus.write(Qe::ERROR, "menus: collection layout: %n layout %n is not within 0 to 15 x 15; refused",
                            name, i);
            continue;
        }
        sLayoutInfo& layout = which.add();
        // The range check above has limited both numbers to 0..15, so the narrowing to s8 loses
        // nothing.
        layout.columns = static_cast<s8>(columns);
        layout.rows = static_cast<s8>(rows);
    }
}

// In list mode this looks at the last layout of each list, not the largest: lists ending in 5 x 3
// and 4 x 4 give max(15, 16) = 16. A bigger layout placed earlier in a list does not count, so the
// lists need to be in growing order for this to be their maximum.
int cCollectionLayoutCreator::GetMaxSize() const
{
    if (m_UseDynamicMatrix) return std::max<int>(m_MaxSize, 0);
    int size = 0;
    for (const Qe::DynamicArray<sLayoutInfo>* list : {&m_Landscape, &m_Portrait})
        if (list->count > 0) {
            const sLayoutInfo& last = (*list)[list->count - 1];
            size = std::max(size, last.columns * last.rows);
        }
    return size;
}

int cCollectionLayoutCreator::GetCell(int row, int column) const
{
    // The row is checked before it indexes m_Grid. Cells are filled from the left, so a column at
    // or past the row's count is still free.
    if (row < 0 || row >= m_RowsInUse || column < 0 || column >= m_Grid[row].count) return -1;
    return m_Grid[row].cells[column];
}

void cCollectionLayoutCreator::InitLayout(const sLayoutInfo& layout)
{
    // The clamp keeps m_Columns within the cells array, which AddTable relies on when it appends.
    // All 15 rows are cleared, not just those of the new layout, so no index from a larger earlier
    // attempt survives.
    m_Columns = std::clamp<int>(layout.columns, 0, MaxColumns);
    m_Rows = std::clamp<int>(layout.rows, 0, MaxRows);
    for (sRow& row : m_Grid) {
        std::fill(std::begin(row.cells), std::end(row.cells), -1);
        row.count = 0;
    }
    m_RowsInUse = m_Rows;
}

bool cCollectionLayoutCreator::AddTable(int& cursor, const sTableInfo* entries, int count)
{
    if (cursor < 0 || cursor >= count) return false;
    int end = cursor + 1;
    const s8 pack = entries[cursor].packID;
    // A run covers neighbouring entries only: pack ids 4, 4, 7, 4 give runs of 2, 1 and 1. Entries
    // without a pack (-1) are placed singly even when they are neighbours.
    if (m_KeepGroupsInLine && pack != -1)
        while (end < count && entries[end].packID == pack) ++end;
    const int length = end - cursor;
    for (int r = 0; r < m_RowsInUse; ++r) {
        sRow& row = m_Grid[r];
        // First fit from the top, so a short run can fill a gap above a longer one placed before
        // it. With 3 columns, runs of 2, 2 and 1 take row 0, row 1 and then the last cell of row
        // 0. A run longer than m_Columns fits no row, even in an empty grid.
        if (m_Columns - row.count < length) continue;
        for (int i = cursor; i < end; ++i) row.cells[row.count++] = i;
        cursor = end;
        return true;
    }
    return false;
}

// Needs a grid freshly emptied by InitLayout. The loop ends because each successful AddTable moves
// the cursor by at least one; on failure the runs placed so far stay in the grid.
bool cCollectionLayoutCreator::PlaceAll(const sTableInfo* entries, int count)
{
    int cursor = 0;
    while (cursor < count)
        if (!AddTable(cursor, entries, count)) return false;
    return true;
}

void cCollectionLayoutCreator::Create(const sTableInfo* entries, int count, int orientation, float width,
                                      float height)
{
    // A null array is treated as empty, so no entry is read through it.
    if (!entries || count < 0) count = 0;
    if (m_UseDynamicMatrix)
        CreateDynamic(entries, count, width, height);
    else
        CreateFromList(orientation == 1 || orientation == 3 ? m_Portrait : m_Landscape, entries, count);
}

void cCollectionLayoutCreator::CreateFromList(const Qe::DynamicArray<sLayoutInfo>& list, const sTableInfo* entries,
                                              int count)
{
    // An empty list never enters the loop, so this leaves a 0 x 0 grid instead of the previous
    // result.
    InitLayout(sLayoutInfo{});
    for (m_LayoutIndex = 0; m_LayoutIndex < list.count; ++m_LayoutIndex) {
        const sLayoutInfo& layout = list[m_LayoutIndex];
        InitLayout(layout);
        // An exactly full grid leaves no room for the selection to move
        // into, so the next layout is tried.
        if (PlaceAll(entries, count) && m_Columns * m_Rows != count) return;
    }
    // No layout was accepted, and the loop left the index one past the end. The grid still holds
    // the last attempt, so the index is set back to match it; entries from the first run that did
    // not fit onwards are not shown.
    if (list.count > 0) m_LayoutIndex = list.count - 1;
}

void cCollectionLayoutCreator::CreateDynamic(const sTableInfo* entries, int count, float width, float height)
{
    // An area the input gives as nothing (or not a number) compares every
    // grid on its waste alone.
    if (!std::isfinite(width) || width < 0) width = 0;
    if (!std::isfinite(height) || height < 0) height = 0;
    const float aspect = height > 0 ? width / height : 1.0f;
    // The grid only has as many icons (and matrices) as it creates: a grid
    // with more cells would place entries past them.
    const int cellCap = std::min<int>(std::max<int>(m_MaxSize, 0), MaxIcons);
    float bestCell = 0;
    float bestWaste = 1000;
    sLayoutInfo best{3, 3};
    bool found = false;
    for (int x = 3; x <= 14; ++x)
        for (int y = 3; y <= 14; ++y) {
            // The grid must have at least one cell more than there are entries, as with the listed
            // layouts: 12 entries rule out 4 x 3.
            if (x * y <= count || x * y > cellCap) continue;
            InitLayout(sLayoutInfo{static_cast<s8>(x), static_cast<s8>(y)});
            if (!PlaceAll(entries, count)) continue;
            // The icon size is the smaller side of a cell. For 10 entries on 800 x 600, 3 x 4
            // gives min(266.7, 150) = 150 and 4 x 3 gives 200, so 4 x 3 wins.
            const float cell = std::min(width / static_cast<float>(x), height / static_cast<float>(y));
            // Waste adds the free cells to 50 times the mismatch of grid and area proportions, and
            // decides between cells of nearly equal size. In the same example 4 x 3 scores 2 + 0,
            // and 3 x 4 scores 2 + 50 * 0.583, about 31.
            const float waste = static_cast<float>(x * y - count) +
                                50.0f * std::fabs(static_cast<float>(x) / static_cast<float>(y) - aspect);
            if (cell > bestCell || (std::fabs(cell - bestCell) < 0.01f && waste < bestWaste)) {
                bestCell = cell;
                bestWaste = waste;
                best = sLayoutInfo{static_cast<s8>(x), static_cast<s8>(y)};
                found = true;
            }
        }
    // Only a "MaxSize" under nine leaves even the starting grid too big for
    // the icons; such a collection shows nothing rather than overrun them.
    if (!found && best.columns * best.rows > cellCap) {
        log_menus.write(Qe::ERROR, "menus: collection layout: \"MaxSize\" %n holds no grid; nothing laid out",
                        static_cast<int>(m_MaxSize));
        best = sLayoutInfo{};
    }
    // The grid holds the last size tried, not the best one, so the chosen size has to be laid out
    // again.
    InitLayout(best);
    PlaceAll(entries, count);
}
