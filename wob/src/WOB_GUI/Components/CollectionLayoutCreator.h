#pragma once
// Decides how many columns and rows the table collection grid uses for a list
// of catalogue entries and which cell each entry takes: either the first
// configured layout of the orientation that holds every entry with room to
// spare, or the grid that gives the largest icons. The entries of one pack
// stay together in one row.
//
// The catalogue and its layout configuration are downloaded, so every size
// read here is outside input: listed layouts beyond the grid's 15 x 15 cells
// are refused when read, and a dynamic grid never has more cells than icons
// exist to fill it.
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/Array.h"
#include "qe/Config.h"
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {
class PlaneTexture;
}

class cCollectionLayoutCreator;

// The record of the creator: a configuration block's "Landscape" and
// "Portrait" lists go to the creator's list reader.
class tCollectionLayoutCreatorClassRTI : public tClassRTI<cCollectionLayoutCreator> {
public:
    using tClassRTI<cCollectionLayoutCreator>::tClassRTI;
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
};

class cCollectionLayoutCreator {
public:
    static constexpr int MaxRows = 15;
    static constexpr int MaxColumns = 15;
    // The grid creates at most this many icons, whatever "MaxSize" says.
    static constexpr int MaxIcons = 64;

    struct sLayoutInfo {
        s8 columns = 0;
        s8 rows = 0;
    };
    // One entry to lay out.
    struct sTableInfo {
        s32 contextID = -1;
        s8 packID = -1;  // -1: no pack
        s8 kind = 0;     // 2 offered and not installed, 0 installed
        Qe::PlaneTexture* texture = nullptr;
    };
    struct sRow {
        s32 cells[MaxColumns];
        s32 count = 0;
    };

    static tCollectionLayoutCreatorClassRTI s_ClassRTI;

    cCollectionLayoutCreator();
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cCollectionLayoutCreator() = default;

    // Reads the layout lists from the GUI configuration file `file` (under
    // the GUI configuration path). A missing file or "Landscape" list is
    // logged and leaves the lists empty.
    void Initialize(Qe::PureString file);
    // Empties `which` and reads a list value into it: each block gives one
    // layout {"X", "Y"}; other elements are skipped, and layouts outside
    // 0..15 columns or rows are refused with a log.
    void ReadLayoutList(Qe::DynamicArray<sLayoutInfo>& which, const Qe::ConfigValue& list, Qe::PureString name);

    int GetMaxSize() const;
    // Chooses the grid for `count` entries on an area W x H in a GUI
    // orientation (0 and 2 landscape, 1 and 3 portrait).
    void Create(const sTableInfo* entries, int count, int orientation, float width, float height);
    void InitLayout(const sLayoutInfo& layout);
    // Places the run of entries starting at `cursor` (one entry, or with
    // "KeepGroupsInLine" the entries sharing its pack id) in the first row
    // with room for all of it; the cursor moves past it. False when no row
    // holds it (the cursor then stays).
    bool AddTable(int& cursor, const sTableInfo* entries, int count);

    int GetColumns() const { return m_Columns; }
    int GetRows() const { return m_Rows; }
    int GetRowsInUse() const { return m_RowsInUse; }
    const sRow& GetRow(int row) const { return m_Grid[row]; }
    // The entry index in a cell, or -1 (also outside the grid).
    int GetCell(int row, int column) const;

    bool m_UseDynamicMatrix = false;
    bool m_KeepGroupsInLine = true;
    s16 m_MaxSize = 64;
    Qe::DynamicArray<sLayoutInfo> m_Landscape;
    Qe::DynamicArray<sLayoutInfo> m_Portrait;

private:
    // Places every entry; false when one does not fit.
    bool PlaceAll(const sTableInfo* entries, int count);
    void CreateFromList(const Qe::DynamicArray<sLayoutInfo>& list, const sTableInfo* entries, int count);
    void CreateDynamic(const sTableInfo* entries, int count, float width, float height);

    sRow m_Grid[MaxRows];
    int m_RowsInUse = 0;
    int m_Columns = 0;
    int m_Rows = 0;
    int m_LayoutIndex = 0;
};
