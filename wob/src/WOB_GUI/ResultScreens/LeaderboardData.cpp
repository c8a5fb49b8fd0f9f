/*
 * Fills the leaderboard lists with rows and decides which board and page they show. A data source
 * binds row components to the numbered nodes of a movie and pushes the board id and filter to its
 * scoreboard viewer once enabled. It then polls the viewer's version to notice new data. SetupRow
 * hands one viewer entry to one row, which writes the texts and keeps copies of them. PostUpdate
 * then measures the ranks of the rows and gives them a common rank column. It therefore has to run
 * after the rows are filled, and again when their ranks change.
 */
#include "WOB_GUI/ResultScreens/LeaderboardData.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "GUI/RenderableTextObject.h"
#include "Process/Online/ScoreboardProcesses.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/ResultScreens/LBScreen.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "qe/HelperShapes.h"
#include "shell/Net.h"
#include "shell/ScoreText.h"

#include <algorithm>
#include <cstdio>

tAbstractClassRTI<cBasicLeaderboardData> cBasicLeaderboardData::s_ClassRTI("cBasicLeaderboardData");

// "NameKey" and "Type" go through setters because their values are checked before they are stored.
// The other properties are written straight into their fields, and OnPostSerialize derives the
// board id and type from them.
tClassRTI<cOnlineHighscoreData> cOnlineHighscoreData::s_ClassRTI("cOnlineHighscoreData", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicLeaderboardData>();
    using S = cOnlineHighscoreData;
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("DataRow", RTI_OFFSET(S, m_RowClassName)));
    rti.AddProperty(new tManualRTIProperty<S, Qe::PureString>("NameKey", &S::SetNameKey, &S::GetNameKey));
    rti.AddProperty(new tManualRTIProperty<S, int>("Type", &S::SetTypeValue, &S::GetTypeValue));
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("LBID", RTI_OFFSET(S, m_FixedLeaderboardID)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Superscore", RTI_OFFSET(S, m_Superscore)));
    rti.AddProperty(new tSimpleRTIProperty<void*, s32>("Wizardscore", RTI_OFFSET(S, m_Wizardscore)));
});

// The parent links of the row classes matter at run time: MakeRow accepts a configured class by
// its descent from this one, and OnMovieChanged uses this record to pick the rows out of the
// group. A new row class without the link would be refused.
tAbstractClassRTI<cBasicLeaderboardDataRow> cBasicLeaderboardDataRow::s_ClassRTI(
    "cBasicLeaderboardDataRow", [](tChildRTIClass& rti) { rti.AddParent<cBasicGUIComponent>(); });

tClassRTI<cBasicLeaderboardDataDefaultRow> cBasicLeaderboardDataDefaultRow::s_ClassRTI(
    "cBasicLeaderboardDataDefaultRow", [](tChildRTIClass& rti) { rti.AddParent<cBasicLeaderboardDataRow>(); });

tClassRTI<cPSOnlineLBDataRow> cPSOnlineLBDataRow::s_ClassRTI(
    "cPSOnlineLBDataRow", [](tChildRTIClass& rti) { rti.AddParent<cBasicLeaderboardDataDefaultRow>(); });

namespace {

constexpr long long kScoreMillionLimit = 1000000000LL;
// Node names carry a two-digit number, so the rows run from "Row01" to "Row99" at most.
constexpr int kMaxRowNodes = 99;

Qe::PureUcs2 Text(const std::u16string& s)
{
    return Qe::PureUcs2(reinterpret_cast<const u16*>(s.data()), static_cast<int>(s.size()));
}

// A null data pointer is replaced by an empty literal, so the string is never built from null.
std::u16string Copy(const Qe::PureUcs2& s)
{
    return std::u16string(s.data() ? reinterpret_cast<const char16_t*>(s.data()) : u"", static_cast<size_t>(s.length()));
}

Qe::PureUcs2 EmptyText()
{
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    return holder ? holder->GetEmptyText() : Qe::PureUcs2();
}

void ShowIf(cGUIQEMovieNodeOwner& node, bool shown)
{
    if (!node.IsValid()) return;
    if (shown)
        node.Show();
    else
        node.Hide();
}

} // namespace

// Null when the owner holds no node or a node that is not text. Callers test the result, and then
// the node's text object, before they use either.
cGUIQETextNode* TextNodeOf(const cGUIQEMovieNodeOwner& owner)
{
    return dynamic_cast<cGUIQETextNode*>(owner.GetNode());
}

// The gap stays at 0.05 up to letter size 24 and grows in proportion above it: size 48 gives 0.1,
// size 12 still 0.05.
float RankNameGap(float letterSize)
{
    return 0.05f * std::max(1.0f, letterSize / 24.0f);
}

// ---- data sources ------------------------------------------------------------------------------

cBasicLeaderboardData::~cBasicLeaderboardData() = default;

// Creates a row of the class named by the configuration and hands it to the group, where later
// OnMovieChanged calls find it again. An empty or unknown name, a class that cannot be created and
// a class that is no row all give null. That is logged once per source, since each movie change
// would try again.
cBasicLeaderboardDataRow* cBasicLeaderboardData::MakeRow(GUI::cGUIComponentGroup& rows, int id)
{
    cClassRTIBase* record = m_RowClassName.isEmpty() ? nullptr
                                                     : cClassRTIRegistry::GetInstance().GetClass(m_RowClassName);
    if (!record || !record->CanCreate() || !record->IsInstanceOf(&cBasicLeaderboardDataRow::s_ClassRTI)) {
        if (!m_LoggedRowClass)
            log_results.write(Qe::ERROR, "results: the row class \"%n\" is no leaderboard row; the list has no rows",
                              Qe::PureString(m_RowClassName));
        m_LoggedRowClass = true;
        return nullptr;
    }
    cObjectPtr object = record->CreateObject();
    auto* row = object.Get<cBasicLeaderboardDataRow>();
    // An object that does not yield a row goes back to its class record, or nothing would hold it
    // any more.
    if (!row) {
        record->DestroyObject(object);
        return nullptr;
    }
    row->SetRowId(id);
    rows.AddComponent(row);
    return row;
}

int cBasicLeaderboardData::Initialize(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch,
                                      cGUIQEMovieNodeOwner& node)
{
    const int n = OnMovieChanged(rows, touch, node);
    // OnMovieChanged keeps the focused row where it can, so a fresh start has to clear it
    // afterwards.
    m_FocusedRow = -1;
    m_RankWidth = -1.0f;
    return n;
}

// Matches row components to the movie's row nodes by position and returns how many are bound. With
// 3 rows in the group and 5 nodes, rows 3 and 4 are created. With 5 rows and 3 nodes, the last two
// are detached. It can be called again for each new movie.
int cBasicLeaderboardData::OnMovieChanged(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch,
                                          cGUIQEMovieNodeOwner& node)
{
    // A negative width means not measured yet: PostUpdate starts again from the minimum, as the
    // new movie's texts may have other sizes.
    m_RankWidth = -1.0f;
    m_ClipArea.Set(node.GetMovie(), Qe::PureString("Root.Leaderboards.ClipArea"));
    m_Rows.removeAll();
    for (int i = 0; i < rows.GetComponentCount(); ++i) {
        GUI::cGUIComponent* component = rows.GetComponentByIndex(i, &cBasicLeaderboardDataRow::s_ClassRTI);
        if (component) m_Rows.add(static_cast<cBasicLeaderboardDataRow*>(component));
    }
    int bound = 0;
    for (; bound < kMaxRowNodes && node.IsValid(); ++bound) {
        char name[16];
        std::snprintf(name, sizeof name, "Row%02d", bound + 1);
        cGUIQEMovieNode* rowNode = node.FindNodeByName(Qe::PureString(name));
        // The first missing number ends the list, so a gap in the numbering hides all rows after
        // it.
        if (!rowNode) break;
        cBasicLeaderboardDataRow* row = bound < m_Rows.count ? m_Rows[bound] : nullptr;
        if (!row) {
            // Only a new row gets PostInitialize and is added to the touch handler; a row from the
            // group has been through both and just needs its new node. The node is set first, so
            // that PostInitialize finds it.
            row = MakeRow(rows, bound);
            if (!row) break;
            m_Rows.add(row);
            row->SetNode(node.GetMovie(), rowNode);
            row->PostInitialize();
            row->m_TouchNode.AddTo(&touch);
        } else {
            row->SetNode(node.GetMovie(), rowNode);
        }
        row->SetState(row->GetState() | GUI::cGUIComponent::StateActivateWithGroup);
    }
    // Surplus rows leave m_Rows but stay in the group, without a node and without the activation
    // flag. A later movie with more row nodes takes them up again.
    while (m_Rows.count > bound) {
        cBasicLeaderboardDataRow* row = m_Rows.last();
        row->SetNode(Qe::SharedPointer<cGUIQEMovie>(), static_cast<cGUIQEMovieNode*>(nullptr));
        row->SetState(row->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
        m_Rows.removeAt(m_Rows.count - 1);
    }
    // With 3 rows left, a focus on row 4 moves to row 2; with no rows it becomes -1, which means
    // none.
    m_FocusedRow = std::min(m_FocusedRow, m_Rows.count - 1);
    m_EmptyText.Set(node.GetMovie(), node.IsValid() ? node.FindNodeByName(Qe::PureString("EmptyText")) : nullptr);
    return m_Rows.count;
}

// Needs two passes, because no row can be placed before the widest rank is known. The width only
// grows until a movie change resets it, so the names do not jump back when shorter ranks scroll
// in.
void cBasicLeaderboardData::PostUpdate()
{
    if (m_Rows.count > 0) {
        if (m_RankWidth < 0) m_RankWidth = m_Rows[0]->GetMinRankWidth();
        for (cBasicLeaderboardDataRow* row : m_Rows) m_RankWidth = std::max(m_RankWidth, row->GetRankWidth());
        for (cBasicLeaderboardDataRow* row : m_Rows) row->SetRankWidth(m_RankWidth);
    }
    if (!m_EmptyText.IsValid()) return;
    // While the online source loads, its size counts at least the rows of its list box, so the
    // empty text waits for a load that really brought no entries.
    if (GetDataSize() == 0) {
        const Qe::PureUcs2 text = GetEmptyText();
        m_ShownEmptyText = Copy(text);
        if (cGUIQETextNode* node = TextNodeOf(m_EmptyText); node && node->GetTextObject())
            node->GetTextObject()->SetText(text, node->m_VAlign, node->m_HAlign, 1.0f, true, 0.0f);
        m_EmptyText.Show();
    } else {
        m_ShownEmptyText.clear();
        m_EmptyText.Hide();
    }
}

// The old row loses its highlight before the new one gets it. A row with no item behind it is
// still remembered as focused but not highlighted, so a list shorter than its rows shows no
// highlight on a blank line.
void cBasicLeaderboardData::SetFocused(GUI::cGUIComponentGroup&, int row, int item)
{
    if (m_FocusedRow >= 0 && m_FocusedRow < m_Rows.count) m_Rows[m_FocusedRow]->SetFocused(false);
    m_FocusedRow = row;
    if (row >= 0 && row < m_Rows.count && item >= 0 && item < GetDataSize()) m_Rows[row]->SetFocused(true);
}

void cBasicLeaderboardData::UpdateClipArea()
{
    if (!m_ClipArea.IsValid()) return;
    for (cBasicLeaderboardDataRow* row : m_Rows) row->UpdateClipArea(m_ClipArea);
    if (m_EmptyText.AsText()) m_EmptyText.SetWorldBorder(m_ClipArea, 0);
}

// The default for a source that needs no overlay: it is hidden and the connect button switched
// off. Either may be absent.
void cBasicLeaderboardData::SetFBOverlay(cGUIQEMovieNodeOwner& overlay, cMenuButtonComponent* connect)
{
    if (overlay.IsValid()) overlay.Hide();
    if (connect) connect->Deactivated();
}

// ---- the online source ---------------------------------------------------------------------------

cOnlineHighscoreData::cOnlineHighscoreData()
{
    // The default row class, which the "DataRow" property can replace.
    m_RowClassName = "cPSOnlineLBDataRow";
    m_Viewer = cPinballScoreboardViewerBase::Create(100);
}

cOnlineHighscoreData::~cOnlineHighscoreData()
{
    if (!m_Viewer.IsNull()) m_Viewer->Cancel();
}

// A key that does not fit the buffer is refused whole, not cut, since a shortened key would look
// up another text. Its length becomes 0, for which GetName returns the empty text. No terminator
// is written here, so the stored length decides where the key ends.
void cOnlineHighscoreData::SetNameKey(Qe::PureString key)
{
    if (key.length() > MaxNameKey) {
        log_results.write(Qe::ERROR, "results: the leaderboard name key %n is over %n bytes; the list has no name",
                          key, MaxNameKey);
        m_NameKeyLength = 0;
        return;
    }
    m_NameKeyLength = key.length();
    std::copy(key.data(), key.data() + key.length(), m_NameKey);
}

// The range is tested before the cast because a plain cast could turn a bad value into a valid
// type: 257 would become 1.
void cOnlineHighscoreData::SetTypeValue(int type)
{
    // Kept in a byte; values a byte cannot hold read as no type.
    m_Type = type >= -128 && type <= 127 ? static_cast<s8>(type) : static_cast<s8>(kNoType);
}

// Logs the first reason only. m_Refused makes OnTableChanged return at once, so no table choice
// replaces the id of -1.
void cOnlineHighscoreData::Refuse(const char* why)
{
    if (!m_Refused) log_results.write(Qe::ERROR, "results: leaderboard %n shows no board: %n", GetNameKey(), why);
    m_Refused = true;
    m_LeaderboardID = -1;
}

// Needs the properties already read. "Superscore" and "Wizardscore" override both "LBID" and
// "Type", and "Wizardscore" wins when both are set. The fixed id is the starting board until a
// table is chosen.
void cOnlineHighscoreData::OnPostSerialize()
{
    if (m_Superscore != 0) {
        m_FixedLeaderboardID = kSuperScoreLeaderboardID;
        m_Type = Type_Fixed;
    }
    if (m_Wizardscore != 0) {
        m_FixedLeaderboardID = kWizardScoreLeaderboardID;
        m_Type = Type_Fixed;
    }
    m_LeaderboardID = m_FixedLeaderboardID;
    if (m_Type < Type_AllTime || m_Type > Type_Fixed) Refuse("its \"Type\" is not 0 to 4");
}

void cOnlineHighscoreData::SelectFirst()
{
    if (m_ListBox) m_ListBox->SetSelection(0);
}

void cOnlineHighscoreData::Activate(int arg)
{
    // With 255 the selection, the pending jump and the viewer stay as they are.
    if (arg == 255) return;
    // Asks Update to move the selection to the player's own rank once the data is there; until
    // then the list stands on its first item.
    m_JumpPending = true;
    SelectFirst();
    if (!m_Viewer.IsNull()) m_Viewer->Reset();
}

// Sends the viewer what SetScoreboardID and SetFilter merely stored while the source was disabled.
void cOnlineHighscoreData::Enable()
{
    if (m_Enabled) return;
    m_Enabled = true;
    // An id or filter of -1 is not set yet. m_Enabled is already true here, so a later
    // SetScoreboardID or SetFilter reaches the viewer directly.
    if (m_LeaderboardID == -1 || m_Filter == -1 || m_Viewer.IsNull()) return;
    // Coming back to the board and filter the viewer holds keeps its page.
    if (m_Viewer->GetScoreboardID() == m_LeaderboardID && m_Viewer->GetFilter() == m_Filter) return;
    m_Viewer->SetScoreboardID(m_LeaderboardID);
    m_Viewer->SetFilter(m_Filter);
    m_Viewer->SetMyCountry(m_MyCountry);
    m_JumpPending = true;
    Replaced();
    SelectFirst();
}

// While disabled, the id is just stored and the viewer left alone; Enable passes it on later.
void cOnlineHighscoreData::SetScoreboardID(int id)
{
    m_LeaderboardID = id;
    if (!m_Enabled || m_Viewer.IsNull()) return;
    m_Viewer->SetScoreboardID(id);
    m_JumpPending = true;
    Replaced();
    SelectFirst();
}

void cOnlineHighscoreData::SetFilter(int filter)
{
    m_Filter = filter;
    if (!m_Enabled || m_Viewer.IsNull()) return;
    m_Viewer->SetFilter(filter);
    Replaced();
    SelectFirst();
    m_JumpPending = true;
}

// Unlike the board id and the filter, this reaches the viewer even while the source is disabled,
// which is why Enable does not compare it.
void cOnlineHighscoreData::SetMyCountry(bool mine)
{
    m_MyCountry = mine;
    Replaced();
    if (!m_Viewer.IsNull()) m_Viewer->SetMyCountry(mine);
}

// A contextId of 0 or more is a catalogue table, looked up by tableIndex; an index out of range or
// a null entry leaves the board as it was. An id of -1 keeps the present board, and ids below -1
// are extra entries of the table switch.
void cOnlineHighscoreData::OnTableChanged(int contextId, int tableIndex)
{
    if (m_Refused) return;
    if (contextId >= 0) {
        if (tableIndex < 0 || tableIndex >= gTableInfoHolder.GetTableInfoCount()) return;
        const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.GetTableInfo(tableIndex);
        if (!entry.get()) return;
        switch (m_Type) {
        case Type_AllTime:
        case Type_AllTime2: m_LeaderboardID = entry->m_AllTimeLBID; break;
        case Type_Weekly: m_LeaderboardID = entry->GetWeeklyLeaderboardID(); break;
        case Type_Multi: m_LeaderboardID = entry->m_MultiLBID; break;
        // A fixed board does not depend on the table.
        default: m_LeaderboardID = m_FixedLeaderboardID; break;
        }
    } else if (contextId != -1) {
        // An extra entry of the table switch: only the all-time and the
        // fixed boards are known for it.
        if (m_Type == Type_Fixed) {
            m_LeaderboardID = m_FixedLeaderboardID;
        } else if (m_Type == Type_AllTime) {
            const cLBScreenExtraTableListEntry* extra = m_Owner ? m_Owner->FindExtraEntry(contextId) : nullptr;
            m_LeaderboardID = extra ? extra->m_AllTimeLBID : -1;
        } else {
            if (!m_LoggedExtraType)
                log_results.write(Qe::ERROR, "results: leaderboard %n (type %n) has no board for extra table entries",
                                  GetNameKey(), static_cast<int>(m_Type));
            m_LoggedExtraType = true;
            m_LeaderboardID = -1;
        }
    }
    // Runs even when the id is unchanged, so an enabled source goes back to its first item and
    // asks for the jump again.
    SetScoreboardID(m_LeaderboardID);
}

// Does nothing until the viewer's version differs from the last one seen. The new version is
// stored before anything else, so each one is handled once, and a jump has to wait for a version
// that arrives with loading finished.
void cOnlineHighscoreData::Update()
{
    if (!m_ListBox || m_Viewer.IsNull()) return;
    const int version = m_Viewer->GetVersion();
    if (version == m_Version) return;
    m_Version = version;
    Changed();
    if (m_Viewer->IsLoading() || !m_JumpPending) return;
    const int rank = m_Viewer->GetUserRank();
    // Ranks count from 1 and list items from 0, so rank 37 selects item 36. With this filter the
    // jump is spent on the first finished load, even if the player has no rank in the data.
    if (m_Filter == 2) {
        m_JumpPending = false;
        if (rank >= 1 && rank - 1 < GetDataSize()) {
            m_ListBox->SetSelection(rank - 1);
            if (m_ListBox->IsActive()) m_ListBox->Refresh();
        }
    } else if (m_Filter == 1) {
        if (rank == 0) {
            m_JumpPending = false;
        } else if (rank >= 1 && rank - 1 < GetDataSize()) {
            m_ListBox->SetSelection(rank - 1);
            if (m_ListBox->IsActive()) m_ListBox->Refresh();
        }
    }
}

// While loading, the size is at least the number of rows in the list box, so that SetupRow paints
// loading rows: with no entries yet and 8 rows it returns 8. Once loaded, the viewer's own size
// counts, and 0 brings up the empty text.
int cOnlineHighscoreData::GetDataSize() const
{
    if (m_Viewer.IsNull()) return 0;
    const int size = m_Viewer->GetScoreboardSize();
    if (m_Viewer->IsLoading() && m_ListBox) return std::max(size, m_ListBox->GetRows());
    return size;
}

// The viewer numbers its entries from 1, hence item + 1. A missing viewer gives a size of 0, so
// the size test also keeps the null viewer from being used. Rows past the end of the data are
// emptied, or they would keep the texts of earlier items.
void cOnlineHighscoreData::SetupRow(GUI::cGUIComponentGroup&, int row, int item, bool selected)
{
    if (row < 0 || row >= m_Rows.count) return;
    cBasicLeaderboardDataRow* painted = m_Rows[row];
    if (item >= 0 && item < GetDataSize())
        painted->SetData(m_Viewer->GetEntry(item + 1), item, m_LeaderboardID, selected, m_Viewer->IsLoading());
    else
        painted->SetEmpty();
    if (selected) m_FocusedRow = row;
}

Qe::PureUcs2 cOnlineHighscoreData::GetName() const
{
    if (m_NameKeyLength == 0) return EmptyText();
    return WOBMenuText(GetNameKey());
}

Qe::PureUcs2 cOnlineHighscoreData::GetEmptyText() const
{
    if (m_Filter == 2) return WOBMenuText(Qe::PureString("SBNOFRIENDS"));
    if (m_Filter == 0 || m_Filter == 1) return WOBMenuText(Qe::PureString("LBNOTRANKEDYET"));
    return EmptyText();
}

bool cOnlineHighscoreData::OnButtonEvent(GUI::sButtonEventData& event)
{
    // The focused player's card is not offered on this platform: the press
    // is taken and nothing opens.
    if (event.button != 2 || event.type == GUI::sButtonEventData::Held) return false;
    if (m_FocusedRow < 0 || m_FocusedRow >= m_Rows.count) return false;
    (void)m_Rows[m_FocusedRow]->GetOnlineID();
    return true;
}

// ---- rows ------------------------------------------------------------------------------------------

void cBasicLeaderboardDataRow::Activate()
{
    m_State |= StateActive;
    if (m_Node.IsValid()) m_Node.Show();
}

void cBasicLeaderboardDataRow::Deactivated()
{
    m_State &= ~StateActive;
    if (m_Node.IsValid() && m_Node.IsVisible()) m_Node.Hide();
}

// A null node releases the handles of the child nodes too, as they belong to the movie being left.
// The row state returns to none because the texts of a new movie have not been filled.
void cBasicLeaderboardDataDefaultRow::SetNode(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node)
{
    m_RowState = Row_None;
    if (node) {
        cBasicGUIComponent::SetNode(movie, node);
        return;
    }
    m_Node.Invalidate();
    for (cGUIQEMovieNodeOwner* handle : {&m_BackgroundOn, &m_BackgroundOff, &m_Rank, &m_Name, &m_Score, &m_Avatar,
                                         &m_MetaTextF, &m_MetaFlagF, &m_MetaTextB, &m_MetaFlagB})
        handle->Invalidate();
}

// Looks up the child nodes by name. Rows may lack the avatar and meta nodes without a message; a
// missing required node is logged, but not when the row itself has no node.
void cBasicLeaderboardDataDefaultRow::SetupNodes()
{
    const Qe::SharedPointer<cGUIQEMovie>& movie = m_Node.GetMovie();
    auto bind = [&](cGUIQEMovieNodeOwner& handle, const char* name, bool required) {
        handle.Set(movie, m_Node.IsValid() ? m_Node.FindNodeByName(Qe::PureString(name)) : nullptr);
        if (required && m_Node.IsValid() && !handle.IsValid())
            log_results.write(Qe::ERROR, "results: a leaderboard row lacks its node %n", name);
    };
    bind(m_BackgroundOn, "BackgroundOn", true);
    bind(m_BackgroundOff, "BackgroundOff", true);
    bind(m_Rank, "NamePlate.Rank", true);
    bind(m_Name, "NamePlate.Name", true);
    bind(m_Score, "Score.Number", true);
    bind(m_Avatar, "Avatar", false);
    bind(m_MetaTextF, "MetaTextF", false);
    bind(m_MetaFlagF, "MetaFlagF", false);
    bind(m_MetaTextB, "MetaTextB", false);
    bind(m_MetaFlagB, "MetaFlagB", false);
}

// The copy is kept even when the node has no text object. GetMinRankWidth and the width methods
// rely on the copy of the rank to know what is shown.
void cBasicLeaderboardDataDefaultRow::SetText(cGUIQEMovieNodeOwner& node, std::u16string& kept, const Qe::PureUcs2& text)
{
    kept = Copy(text);
    cGUIQETextNode* textNode = TextNodeOf(node);
    if (textNode && textNode->GetTextObject())
        textNode->GetTextObject()->SetText(text, textNode->m_VAlign, textNode->m_HAlign, 1.0f, true, 0.0f);
}

void cBasicLeaderboardDataDefaultRow::HideExtras()
{
    // The four meta nodes are treated as one set, present when m_MetaTextF is.
    if (m_MetaTextF.IsValid())
        for (cGUIQEMovieNodeOwner* meta : {&m_MetaTextF, &m_MetaFlagF, &m_MetaTextB, &m_MetaFlagB}) ShowIf(*meta, false);
    ShowIf(m_Avatar, false);
}

// Rank 12 shows as "12."; 0 or less formats nothing. Ten digits and the dot fit the 16 characters.
// The layout values here have to match those in GetMinRankWidth, which measures and restores this
// same text.
void cBasicLeaderboardDataDefaultRow::SetRank(int rank)
{
    u16 buffer[16];
    Qe::StaticUcs2 text(buffer, 16);
    if (rank > 0) text.format(Qe::PureUcs2(u"%n."), rank);
    m_RankText = Copy(text);
    cGUIQETextNode* node = TextNodeOf(m_Rank);
    if (node && node->GetTextObject()) node->GetTextObject()->SetText(text, 2, 4, 1.0f, true, 0.0f);
}

void cBasicLeaderboardDataDefaultRow::SetScore(long long score)
{
    u16 buffer[64];
    Qe::StaticUcs2 text(buffer, 64);
    getScoreString(score, text, kScoreMillionLimit);
    m_ScoreText = Copy(text);
    cGUIQETextNode* node = TextNodeOf(m_Score);
    if (node && node->GetTextObject())
        node->GetTextObject()->SetScaleText(text, 2, 5, node->StartSize(), 1.0f, 1.0f, true, 0.0f);
}

void cBasicLeaderboardDataDefaultRow::SetRowData(int rank, const Qe::PureUcs2& name, long long score)
{
    SetRank(rank);
    m_NameText = Copy(name);
    if (cGUIQETextNode* node = TextNodeOf(m_Name); node && node->GetTextObject())
        node->GetTextObject()->SetPlayerName(name, node->m_VAlign, node->m_HAlign, node->StartSize(), 1.0f, true,
                                             false, 1.0f, true, 0.0f);
    SetScore(score);
    HideExtras();
    m_RowState = Row_Data;
}

// Shows the rank before the entry has arrived, so the list keeps its numbering while a page loads.
void cBasicLeaderboardDataDefaultRow::SetLoadingRow(int rank)
{
    SetRank(rank);
    SetText(m_Name, m_NameText, WOBMenuText(Qe::PureString("LOADING")));
    SetText(m_Score, m_ScoreText, Qe::PureUcs2());
    HideExtras();
    m_RowState = Row_Loading;
}

// Row_Empty makes SetFocused ignore the row until new data comes; otherwise a focus change would
// show a background behind a blank line.
void cBasicLeaderboardDataDefaultRow::SetEmpty()
{
    SetText(m_Rank, m_RankText, Qe::PureUcs2());
    SetText(m_Name, m_NameText, Qe::PureUcs2());
    SetText(m_Score, m_ScoreText, Qe::PureUcs2());
    ShowIf(m_BackgroundOn, false);
    ShowIf(m_BackgroundOff, false);
    HideExtras();
    m_Highlighted = false;
    m_RowState = Row_Empty;
}

void cBasicLeaderboardDataDefaultRow::SetFocused(bool on)
{
    if (m_RowState == Row_Empty) return;
    m_Highlighted = on;
    for (cGUIQEMovieNodeOwner* text : {&m_Rank, &m_Name, &m_Score, &m_MetaTextF, &m_MetaTextB})
        if (text->AsText()) text->AnimateSelectionColor(on ? 1.0f : 0.0f, true);
    ShowIf(m_BackgroundOn, on);
    ShowIf(m_BackgroundOff, !on);
}

void cBasicLeaderboardDataDefaultRow::UpdateClipArea(const cGUIQEMovieNodeOwner& clip)
{
    if (!m_Node.IsValid() || !clip.IsValid()) return;
    for (cGUIQEMovieNodeOwner* node : {&m_BackgroundOn, &m_BackgroundOff, &m_Rank, &m_Name, &m_Score, &m_Avatar})
        if (node->IsValid()) node->SetWorldBorder(clip, 0);
    if (m_MetaTextF.IsValid())
        for (cGUIQEMovieNodeOwner* meta : {&m_MetaTextF, &m_MetaFlagF, &m_MetaTextB, &m_MetaFlagB})
            if (meta->IsValid()) meta->SetWorldBorder(clip, 0);
}

// Measures by writing "000." into the rank's own text object and then restoring the text from
// m_RankText. This makes the column at least three digits wide, so lists with ranks 1 to 9 and 100
// to 999 start with the same minimum.
float cBasicLeaderboardDataDefaultRow::GetMinRankWidth()
{
    cGUIQETextNode* node = TextNodeOf(m_Rank);
    cRenderableTextObject* object = node ? node->GetTextObject() : nullptr;
    if (!object) return 0;
    object->SetText(Qe::PureUcs2(u"000."), 2, 4, 1.0f, true, 0.0f);
    const float width = object->GetTextInfo().width;
    object->SetText(Text(m_RankText), 2, 4, 1.0f, true, 0.0f);
    return width;
}

// A hidden or empty rank counts as 0 and so does not widen the column.
float cBasicLeaderboardDataDefaultRow::GetRankWidth()
{
    cRenderableTextObject* object = m_Rank.AsText();
    if (!object || !m_Rank.IsVisible() || m_RankText.empty()) return 0;
    return object->GetTextInfo().width;
}

void cBasicLeaderboardDataDefaultRow::PlaceText(cGUIQEMovieNodeOwner& node, float x)
{
    cGUIQETextNode* textNode = TextNodeOf(node);
    if (!textNode || !textNode->GetTextObject() || !textNode->GetRectangle()) return;
    cRenderableTextObject* object = textNode->GetTextObject();
    // The text's own offset in its box, which every later placement on the
    // box keeps: a list that moves (a board sliding in) lays its texts out
    // on their boxes again, and the column stays.
    object->SetOffsetX(x - object->GetTextInfo().x);
    object->SetWorldMatrix(textNode->GetRectangle()->getWorldMatrix());
}

// Aligns the rank to the right of the column and starts the name after it. Positions count from
// the centre of the box, whose left edge is at -half.
void cBasicLeaderboardDataDefaultRow::SetRankWidth(float width)
{
    // Also while the list is hidden (a board about to slide in): its rows
    // show with their columns in place.
    if (!m_Rank.IsValid()) return;
    cGUIQETextNode* node = TextNodeOf(m_Rank);
    if (!node || !node->GetRectangle() || !node->GetTextObject()) return;
    const float half = node->GetRectangle()->width / 2;
    const float own = m_RankText.empty() ? 0.0f : node->GetTextObject()->GetTextInfo().width;
    // Example with a box 2 wide, a column of 0.6, a rank of 0.4 and letter size 24: the rank
    // starts at 0.6 - 0.4 - 1 = -0.8 and ends at -0.4, and the name starts at -0.4 + 0.05 = -0.35.
    m_RankX = width - own - half;
    m_NameX = width - half + RankNameGap(node->StartSize());
    PlaceText(m_Rank, m_RankX);
    PlaceText(m_Name, m_NameX);
}

// A missing entry is painted like one still loading, with its rank taken from the list position; a
// real entry shows its own rank.
void cPSOnlineLBDataRow::SetData(PlatformLib::ScoreboardEntry* entry, int item, int, bool, bool loading)
{
    if (!entry || loading) {
        SetLoadingRow(item + 1);
        // Clears the id so that the row does not go on naming the player it showed before.
        m_OnlineID = PlatformLib::OnlineID();
    } else {
        const PlatformLib::tPinballUserNameString<32> converted(entry->name.GetText(), nullptr);
        // Limits the name to 32 characters, whatever count the conversion reports.
        const int n = std::min(converted.GetCount(), 32);
        m_OnlineID = entry->player;
        SetRowData(entry->rank, Qe::PureUcs2(converted.GetData(), n), entry->score);
    }
    // The player's own row is highlighted wherever the selection is.
    const s64 own = net.GetUserOnlineID().id;
    // Has to follow the painting above, because SetFocused ignores a row still marked empty. The
    // call is made with false as well, to clear the highlight when the row is reused for another
    // player. An own id of -1 matches no entry.
    SetFocused(entry && !loading && own != -1 && own == entry->player.id);
}

void cPSOnlineLBDataRow::SetEmpty()
{
    cBasicLeaderboardDataDefaultRow::SetEmpty();
    m_OnlineID = PlatformLib::OnlineID();
}
