// The table collection's layout: the catalogue and the layout block come
// with the download. The input is a header (orientation, area width and
// height, entry count), one pack id per entry, then configuration text whose
// "CLC" block configures the layout creator ("UseDynamicMatrix",
// "KeepGroupsInLine", "MaxSize", "Landscape" and "Portrait" lists). The
// creator lays the entries out; every cell must name an entry once, no row
// may be longer than the grid is wide, and a computed grid must fit the
// icons the collection creates.
//
// The same entries then form a catalogue (each entry's state and group
// follow from its pack byte): the grid chooses its entries, cells and pack
// selections, the carousel builds its options and the linear collection
// its rows; no cell, matrix, selection slot or row may run past its array.
#include "FuzzTarget.h"

#include "GUI/RTISystem/ConfigSerializer.h"
#include "Catalogue/TableInfoHolder.h"
#include "WOB_GUI/Components/CTRTableCollectionComponent.h"
#include "WOB_GUI/Components/CollectionLayoutCreator.h"
#include "WOB_GUI/Components/TableCollectionComponent.h"
#include "WOB_GUI/Components/TableSwitchComponent.h"
#include "shell/Globals.h"
#include "qe/Config.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Creator = cCollectionLayoutCreator;

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "collection_layout: %s\n", what);
    std::abort();
}

void runComponents(const std::vector<Creator::sTableInfo>& entries, Creator& creator, int selected);

void run(const uint8_t* data, size_t size)
{
    if (size < 4) return;
    const int orientation = data[0] & 3;
    const float width = static_cast<float>(data[1]) / 16.0f;
    const float height = static_cast<float>(data[2]) / 16.0f;
    const int count = std::min<int>(data[3], static_cast<int>(size) - 4);
    std::vector<Creator::sTableInfo> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        entries[i].contextID = 1000 + i;
        entries[i].packID = static_cast<s8>(data[4 + i]);
    }
    const std::string text(reinterpret_cast<const char*>(data) + 4 + count, size - 4 - static_cast<size_t>(count));

    Creator::s_ClassRTI.InitClass();
    Creator creator;
    Qe::Config config;
    Qe::TextFileMessages messages{Qe::PureString("clc")};
    if (config.load(Qe::ConstString(text.c_str()), messages))
        if (const Qe::ConfigValue* block = config.findConfigValue("CLC"))
            if (block->isBlock()) {
                cConfigSerializer serializer;
                Creator::s_ClassRTI.SerializeFrom(cObjectPtr(&creator, &Creator::s_ClassRTI), *block, false,
                                                  &serializer);
            }
    messages.destroy();

    for (const auto* list : {&creator.m_Landscape, &creator.m_Portrait})
        for (int i = 0; i < list->count; ++i)
            check((*list)[i].columns >= 0 && (*list)[i].columns <= Creator::MaxColumns && (*list)[i].rows >= 0 &&
                      (*list)[i].rows <= Creator::MaxRows,
                  "a listed layout is outside the grid");
    check(creator.GetMaxSize() >= 0, "negative icon count");

    creator.Create(entries.data(), count, orientation, width, height);
    check(creator.GetColumns() >= 0 && creator.GetColumns() <= Creator::MaxColumns, "columns outside the grid");
    check(creator.GetRows() >= 0 && creator.GetRows() <= Creator::MaxRows, "rows outside the grid");
    check(creator.GetRowsInUse() >= 0 && creator.GetRowsInUse() <= Creator::MaxRows, "rows in use outside the grid");
    if (creator.m_UseDynamicMatrix)
        check(creator.GetColumns() * creator.GetRows() <= std::min<int>(std::max<int>(creator.m_MaxSize, 0), Creator::MaxIcons) ||
                  creator.GetColumns() * creator.GetRows() == 0,
              "a computed grid has more cells than icons");
    std::vector<bool> seen(static_cast<size_t>(count), false);
    for (int r = 0; r < creator.GetRowsInUse(); ++r) {
        const Creator::sRow& row = creator.GetRow(r);
        check(row.count >= 0 && row.count <= creator.GetColumns(), "a row is longer than the grid is wide");
        for (int c = 0; c < row.count; ++c) {
            const int index = row.cells[c];
            check(index >= 0 && index < count, "a cell names no entry");
            check(!seen[static_cast<size_t>(index)], "an entry takes two cells");
            seen[static_cast<size_t>(index)] = true;
        }
    }
    runComponents(entries, creator, count > 0 ? data[4] : 0);
}

// The grid, the carousel and the linear collection over a catalogue of the
// entries: state 1, 2, 3 or 6 and visibility from the pack byte.
void runComponents(const std::vector<Creator::sTableInfo>& entries, Creator& creator, int selected)
{
    static const s8 states[] = {1, 2, 3, 6};
    for (size_t i = 0; i < entries.size(); ++i) {
        Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetCreateTableInfo(entries[i].contextID);
        const int pack = entries[i].packID;
        entry->m_State = states[(pack & 0x30) >> 4];
        entry->m_Installed = entry->m_State == 6;
        entry->m_GroupID = static_cast<s8>(pack);
        entry->m_Visible = (pack & 0x40) == 0;
    }
    const int count = static_cast<int>(entries.size());
    gActiveTableID = count > 0 ? 1000 + selected % count : -1;
    gActiveGroupID = -1;

    {
        cTableCollectionComponent grid(nullptr, Qe::SharedPointer<cGUIQEMovie>(), Qe::PureString("Root.Matrix"),
                                       &creator, 14);
        const int icons = std::min(creator.GetMaxSize(), cTableCollectionComponent::MaxEntries);
        for (int i = 0; i < icons; ++i)
            new cCollectionIconComponent(&grid.GetIconGroup(), Qe::SharedPointer<cGUIQEMovie>(), i);
        grid.CreateMatrix();
        check(grid.GetEntryCount() >= 0 && grid.GetEntryCount() <= cTableCollectionComponent::MaxEntries,
              "the grid holds more entries than its list");
        check(grid.GetShownEntries() <= grid.GetIconCount(), "the grid shows more cells than icons");
        check(grid.GetMatrixCount() <= grid.GetShownEntries(), "more matrices than shown cells");
        for (int cell = 0; cell < grid.GetShownEntries(); ++cell) {
            const Creator::sTableInfo* entry = grid.GetCellEntry(cell);
            check(!entry || (entry >= &grid.GetEntry(0) && entry < &grid.GetEntry(0) + grid.GetEntryCount()),
                  "a cell names an entry past the list");
            grid.SelectGroup(entry ? entry->packID : -1, cell);
            check(grid.GetSelectionCount() >= 0 && grid.GetSelectionCount() <= cTableCollectionComponent::MaxSelection,
                  "more selected icons than selection slots");
            for (int k = 0; k < grid.GetSelectionCount(); ++k)
                check(grid.GetSelection(k) >= 0 && grid.GetSelection(k) < grid.GetShownEntries(),
                      "a selected icon past the shown cells");
        }
        grid.SelectGroup(-1, -1);
        check(grid.GetSelectionCount() == 0, "the selection does not clear");
    }
    {
        cTableSwitchComponent carousel(nullptr, Qe::SharedPointer<cGUIQEMovie>(), Qe::PureString("Root.S"), 0);
        carousel.SetCatalogueMode(selected % 3);
        carousel.SetSelectedTable(gActiveTableID);
        carousel.InitOptions();
        check(carousel.GetSelectedIndex() >= 0 && carousel.GetSelectedIndex() < carousel.GetOptionNum(),
              "the carousel selects no option");
        check(carousel.GetTableOptionCount() <= carousel.GetOptionNum(), "more tables than options");
        const int id = carousel.GetSelectedTable();
        check(id == -1 || (id >= 1000 && id < 1000 + count), "the carousel selects an unknown table");
    }
    {
        cCTRTableCollectionComponent band(nullptr, Qe::SharedPointer<cGUIQEMovie>(), Qe::PureString("Root.B"), 3);
        band.CreateMatrix();
        int placed = 0;
        for (int r = 0; r < cCTRTableCollectionComponent::Rows; ++r) {
            const cCTRTableCollectionComponent::sRow& row = band.GetRow(r);
            check(row.count >= 1 && row.count <= cCTRTableCollectionComponent::CellsPerRow,
                  "a row holds more cells than it stores");
            for (int c = 1; c < row.count; ++c) {
                check(row.cells[c] >= 1000 && row.cells[c] < 1000 + count, "a row cell names no table");
                ++placed;
            }
        }
        check(band.GetLeftOut() >= 0 && placed + band.GetLeftOut() <= count, "tables counted twice");
        const int at = band.FindTable(gActiveTableID);
        check(at >= -1 && at < cCTRTableCollectionComponent::Icons, "a table past the icons");
        band.InitOptions();
        check(band.GetOptionNum() == band.GetLastFirstColumn() + 7, "the band's columns");
    }
    gTableInfoHolder.Reset();
    gActiveTableID = gActiveGroupID = -1;
}

std::string input(int orientation, int width, int height, const std::vector<int>& packs, const std::string& text)
{
    std::string out;
    out += static_cast<char>(orientation);
    out += static_cast<char>(width);
    out += static_cast<char>(height);
    out += static_cast<char>(packs.size());
    for (int pack : packs) out += static_cast<char>(pack);
    return out + text;
}

void seeds(QeFuzz::Seeds& out)
{
    const std::string listed = "CLC = { Landscape = [ { X = 3 Y = 2 } { X = 4 Y = 3 } ] Portrait = [ { X = 2 Y = 4 } ] }\n";
    out.add("listed", input(0, 32, 32, std::vector<int>(6, -1), listed));
    out.add("listed_portrait_packs", input(1, 32, 32, {-1, 7, 7, 7, -1}, listed));
    out.add("groups_apart", input(0, 32, 32, {-1, 7, 7, 7, -1},
                                  "CLC = { KeepGroupsInLine = 0 Landscape = [ { X = 3 Y = 3 } ] }\n"));
    out.add("dynamic_square", input(0, 16, 16, std::vector<int>(8, -1), "CLC = { UseDynamicMatrix = 1 }\n"));
    out.add("dynamic_wide_60", input(2, 255, 144, std::vector<int>(60, -1), "CLC = { UseDynamicMatrix = 1 }\n"));
    out.add("dynamic_small", input(0, 16, 16, {-1, -1, -1}, "CLC = { UseDynamicMatrix = 1 MaxSize = 4 }\n"));
    std::vector<int> catalogue;
    for (int i = 0; i < 30; ++i) catalogue.push_back(i % 5 == 0 ? -1 : (i / 5) | ((i % 4) << 4));
    out.add("catalogue_mixed", input(0, 64, 32, catalogue, "CLC = { UseDynamicMatrix = 1 }\n"));
    out.add("catalogue_one_pack", input(0, 64, 32, std::vector<int>(10, 0x25), listed));
    out.add("oversized_layouts", input(0, 16, 16, std::vector<int>(20, 3),
                                       "CLC = { Landscape = [ { X = 16 Y = 1 } { X = 15 Y = 16 } { X = -3 Y = 2 } "
                                       "{ X = 15 Y = 15 } ] }\n"));
}

} // namespace

QE_FUZZ_TARGET(collection_layout, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
