/*
 * Turns a board's scores into list entries and paints them into the rows of a movie. The data
 * object binds its rows to the movie's nodes first, then is filled from friends, a fetched page or
 * the local profile, and the list box asks it for a size and has it set up row by row. Each refill
 * raises a change counter, and a change of board also raises a reset counter. Rows keep no entry:
 * each SetData call hands them one, or null for a slot to be blanked or a placeholder.
 */
#include "WOB_GUI/InfoPane/LBPaneData.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/ResultScreens/ResultScreenHelpers.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "qe/Fatal.h"
#include "qe/Print.h"
#include "shell/Net.h"
#include "shell/ScoreText.h"
#include "shell/UserProfile.h"
#include "shell/UserProfileSections.h"

#include <algorithm>
#include <cstdio>

// The parent chains registered here matter beyond type names: MakeRow refuses a row class that
// does not descend from cLBPaneRowBase, and OnMovieChanged finds existing rows in the group by the
// same class.
tAbstractClassRTI<cLBPaneRowBase> cLBPaneRowBase::s_ClassRTI("cLBPaneRowBase", [](tChildRTIClass& rti) {
    rti.AddParent<cBasicGUIComponent>();
    rti.AddParent<GUI::cGUIComponent>();
});
tAbstractClassRTI<cLBPaneDefaultRow> cLBPaneDefaultRow::s_ClassRTI(
    "cLBPaneDefaultRow", [](tChildRTIClass& rti) { rti.AddParent<cLBPaneRowBase>(); });
tClassRTI<cPSLBPaneOnlineRow> cPSLBPaneOnlineRow::s_ClassRTI(
    "cPSLBPaneOnlineRow", [](tChildRTIClass& rti) { rti.AddParent<cLBPaneDefaultRow>(); });
tClassRTI<cPSLBPaneLocalRow> cPSLBPaneLocalRow::s_ClassRTI(
    "cPSLBPaneLocalRow", [](tChildRTIClass& rti) { rti.AddParent<cLBPaneDefaultRow>(); });

namespace {

constexpr long long kPaneMillionLimit = 1000000000LL;
constexpr float kMinTextSize = 12.0f;
// More row nodes than any list shows means a broken movie.
constexpr int kMaxPaneRows = 99;

// A handle that is not bound is skipped, so a movie may lack one of the row's nodes.
void ShowNode(cGUIQEMovieNodeOwner& node, bool shown)
{
    if (!node.IsValid()) return;
    if (shown) node.Show();
    else node.Hide();
}

// Null when the handle holds no node or one that is not a text node; callers test for it before
// painting.
cGUIQETextNode* PaneTextNode(const cGUIQEMovieNodeOwner& owner)
{
    return dynamic_cast<cGUIQETextNode*>(owner.GetNode());
}

} // namespace

// ---- data ------------------------------------------------------------------------------------------

int LBPaneData::GetDataSize() const
{
    // Every visible row shows a placeholder; the two partly visible slots
    // stay out.
    if (m_Loading) return std::max(m_Rows.count - 2, 0);
    // With 10 bound rows, loading reports 8 items while m_Entries is empty; afterwards the size is
    // the entry count.
    return m_Entries.count;
}

// Rows are bound before the focus is reset, because OnMovieChanged only clamps the old focus.
// Entries already held are kept.
int LBPaneData::Initialize(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch, cGUIQEMovieNodeOwner& node)
{
    const int n = OnMovieChanged(rows, touch, node);
    m_FocusedRow = -1;
    m_OwnIndex = -1;
    m_Loading = false;
    return n;
}

// Makes one row, numbers it and adds it to the group. Returns null for an unusable class, which
// ends the binding loop in OnMovieChanged.
cLBPaneRowBase* LBPaneData::MakeRow(GUI::cGUIComponentGroup& rows, int id)
{
    if (!m_RowClass || !m_RowClass->CanCreate() || !m_RowClass->IsInstanceOf(&cLBPaneRowBase::s_ClassRTI)) {
        // Logged once per data object, since every later movie change would run into the same
        // class again.
        if (!m_LoggedRowClass)
            log_results.write(Qe::ERROR, "results: the leaderboard pane's row class %n is no pane row; no rows",
                              m_RowClass ? m_RowClass->GetClassName() : Qe::PureString("(none)"));
        m_LoggedRowClass = true;
        return nullptr;
    }
    cObjectPtr object = m_RowClass->CreateObject();
    auto* row = object.Get<cLBPaneRowBase>();
    // The object exists but is no row, so it is destroyed here before giving up on it.
    if (!row) {
        m_RowClass->DestroyObject(object);
        return nullptr;
    }
    row->SetRowId(id);
    rows.AddComponent(row);
    return row;
}

// Binds rows to "Row1", "Row2" and so on, reusing the group's rows in order and making new ones
// when they run out. Returns the number of bound rows, which is also the length of m_Rows at the
// end.
int LBPaneData::OnMovieChanged(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch,
                               cGUIQEMovieNodeOwner& node)
{
    m_Rows.removeAll();
    for (int i = 0; i < rows.GetComponentCount(); ++i)
        if (GUI::cGUIComponent* component = rows.GetComponentByIndex(i, &cLBPaneRowBase::s_ClassRTI))
            m_Rows.add(static_cast<cLBPaneRowBase*>(component));
    int found = 0;
    for (; found < kMaxPaneRows && node.IsValid(); ++found) {
        char name[16];
        std::snprintf(name, sizeof name, "Row%d", found + 1);
        cGUIQEMovieNode* rowNode = node.FindNodeByName(Qe::PureString(name));
        // The first gap ends the search: with Row1, Row2 and Row4 present, only two rows are
        // bound.
        if (!rowNode) break;
        cLBPaneRowBase* row = found < m_Rows.count ? m_Rows[found] : nullptr;
        if (row) {
            row->SetNode(node.GetMovie(), rowNode);
            row->SetupNodes();
        } else {
            row = MakeRow(rows, found);
            if (!row) break;
            row->SetNode(node.GetMovie(), rowNode);
            row->SetupNodes();
            m_Rows.add(row);
            // Only for a row made here, so a reused row is not added to the touch handler again on
            // each movie change.
            row->m_TouchNode.AddTo(&touch);
        }
        row->SetState(row->GetState() | GUI::cGUIComponent::StateActivateWithGroup);
    }
    // Rows left over from a movie with more row nodes lose their node and no longer activate with
    // the group. They leave m_Rows but not the group, so a later, larger movie can pick them up
    // again.
    while (m_Rows.count > found) {
        cLBPaneRowBase* row = m_Rows.last();
        row->SetNode(Qe::SharedPointer<cGUIQEMovie>(), static_cast<cGUIQEMovieNode*>(nullptr));
        row->SetState(row->GetState() & ~GUI::cGUIComponent::StateActivateWithGroup);
        m_Rows.removeAt(m_Rows.count - 1);
    }
    // Keeps the focus inside the new row count; with no rows it becomes -1.
    m_FocusedRow = std::min(m_FocusedRow, m_Rows.count - 1);
    return found;
}

void LBPaneData::SetupRow(GUI::cGUIComponentGroup&, int row, int item, bool selected)
{
    // `row` is a slot on screen, `item` a position in the data. The loading case has to come
    // before the lookup in m_Entries, because the size then counts placeholders and there are no
    // entries to index.
    if (row < 0 || row >= m_Rows.count) return;
    // The partly visible slots beyond the placeholders stay empty: no
    // "0." above the first row.
    if (item < 0 || item >= GetDataSize())
        m_Rows[row]->SetData(nullptr, item, m_Superscore, selected, false);
    else if (m_Loading)
        m_Rows[row]->SetData(nullptr, item, m_Superscore, selected, true);
    else
        m_Rows[row]->SetData(&m_Entries[item], item, m_Superscore, selected, false);
    if (selected) m_FocusedRow = row;
}

void LBPaneData::SetFocused(GUI::cGUIComponentGroup&, int row, int)
{
    // The old row is released before the new one is set, so focusing the same row twice leaves it
    // focused.
    if (m_FocusedRow >= 0 && m_FocusedRow < m_Rows.count) m_Rows[m_FocusedRow]->SetFocused(false);
    m_FocusedRow = row;
    if (row >= 0 && row < m_Rows.count) m_Rows[row]->SetFocused(true);
}

// A null view leaves the list empty and not loading.
void LBPaneData::CreateEntries(const FriendsLBInfoHolder::FriendLBData* friends)
{
    m_Loading = false;
    ++m_ChangeCount;
    m_Entries.removeAll();
    m_OwnIndex = -1;
    if (!friends) return;
    // A view of another board starts the list over.
    if (friends->GetLeaderboardID() != m_FriendsVersion) {
        ++m_ResetCount;
        m_FriendsVersion = friends->GetLeaderboardID();
    }
    const int n = std::min(friends->GetCount(), FriendsLBInfoHolder::MaxEntries);
    for (int i = 0; i < n; ++i) {
        // The own index is a position in m_Entries, not in the view, so it is taken before the
        // entry is added. With scores 500, 0, 300 and the user at view index 2, the own index is 1
        // while the rank shown is 3. A user without a score keeps -1.
        if (i == friends->GetUserIndex() && friends->GetEntry(i).score != 0) m_OwnIndex = m_Entries.count;
        AddEntry(friends->GetEntry(i), i + 1);
    }
}

void LBPaneData::AddEntry(const FriendsLBInfoHolder::sFriendLBEntry& friendEntry, int rank)
{
    if (friendEntry.score == 0) return;
    sEntry& entry = m_Entries.add();
    friendEntry.GetName(entry.name);
    entry.rank = rank;
    entry.score = friendEntry.score;
    entry.player = friendEntry.id;
}

// Null only ends loading and leaves the entries as they were, unlike the friends' overload. Ranks
// come from the page itself, and the own index stays -1 even if the player is on it; online rows
// compare ids instead.
void LBPaneData::CreateEntries(PlatformLib::ScoreboardCache* page)
{
    m_Loading = false;
    ++m_ChangeCount;
    if (!page) return;
    m_OwnIndex = -1;
    m_Entries.removeAll();
    for (int i = 0; i < page->GetCount(); ++i) {
        const PlatformLib::ScoreboardEntry& row = page->GetEntry(i);
        sEntry& entry = m_Entries.add();
        const Qe::PureString name = row.name.GetText();
        entry.name.setAsUtf8(name.data(), name.length());
        entry.rank = row.rank;
        entry.score = row.score;
        entry.player = row.player;
        entry.extra = row.data[0];
    }
}

void LBPaneData::CreateLocalHighscoreEntries(int contextId)
{
    const Qe::SharedPointer<cTableInfoBase> info = gTableInfoHolder.FindTableInfoPtrByContextID(contextId);
    // Leaves before anything is changed, so the earlier entries and the loading flag stay as they
    // are.
    if (!info.get() || info->IsGroup()) return;
    m_Entries.removeAll();
    ++m_ChangeCount;
    if (contextId != -1) {
        // A table without a profile node ends up with an empty list.
        if (const sTableNodeBase* node = userProfile.tableNode(contextId)) {
            const int n = std::min(node->highScoreCount, sTableNodeBase::MaxHighScores);
            for (int i = 0; i < n; ++i) {
                sEntry& entry = m_Entries.add();
                entry.rank = i + 1;
                entry.name.format(Qe::PureString("%n"), node->highScores[i].getInitials());
                entry.score = node->highScores[i].score;
            }
        }
    }
    m_Loading = false;
}

// Entries are dropped at once, since GetDataSize now counts placeholders. Without `newBoard` the
// reset counter stays put, as for a refresh of the same board.
void LBPaneData::StartLoading(bool newBoard)
{
    m_Loading = true;
    m_Entries.removeAll();
    m_OwnIndex = -1;
    ++m_ChangeCount;
    if (newBoard) ++m_ResetCount;
}

// StartLoading has already emptied the list, so unless it was filled since, the size drops to 0
// here.
void LBPaneData::StopLoading()
{
    m_Loading = false;
    ++m_ChangeCount;
}

// The reset counter and the remembered board id are not touched, so showing the same friends'
// board again does not count as a new board.
void LBPaneData::Clear()
{
    m_Loading = false;
    m_Entries.removeAll();
    m_OwnIndex = -1;
    ++m_ChangeCount;
}

// ---- rows ------------------------------------------------------------------------------------------

void cLBPaneRowBase::Activate()
{
    m_State |= StateActive;
    if (m_Node.IsValid()) m_Node.Show();
}

void cLBPaneRowBase::Deactivated()
{
    m_State &= ~StateActive;
    if (m_Node.IsValid() && m_Node.IsVisible()) m_Node.Hide();
}

// Losing the row node also drops the child handles, which belonged to the old movie. After binding
// a new node, SetupNodes must run to look the children up again.
void cLBPaneDefaultRow::SetNode(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node)
{
    if (node) {
        cBasicGUIComponent::SetNode(movie, node);
        return;
    }
    m_Node.Invalidate();
    for (cGUIQEMovieNodeOwner* handle : {&m_Rank, &m_Name, &m_Score, &m_BackgroundOn, &m_BackgroundOff})
        handle->Invalidate();
}

void cLBPaneDefaultRow::SetupNodes()
{
    const std::pair<cGUIQEMovieNodeOwner*, const char*> nodes[] = {
        {&m_Rank, "Rank"},
        {&m_Name, "NameScore.Name"},
        {&m_Score, "NameScore.Score"},
        {&m_BackgroundOn, "BackgroundOn"},
        {&m_BackgroundOff, "BackgroundOff"},
    };
    for (const auto& [handle, name] : nodes)
        handle->Set(m_Node.GetMovie(), m_Node.IsValid() ? m_Node.FindNodeByName(Qe::PureString(name)) : nullptr);
}

// Row classes used for painting must override this; reaching it is fatal.
void cLBPaneDefaultRow::SetData(LBPaneData::sEntry*, int, int, bool, bool)
{
    Qe::fatal("results: a leaderboard pane row of the default class paints nothing");
}

// The kept copy is stored first, so the text getters answer even when the node is missing or is no
// text node.
void cLBPaneDefaultRow::SetFitText(cGUIQEMovieNodeOwner& node, std::u16string& kept, const Qe::PureUcs2& text)
{
    kept = ResultCopy(text);
    cGUIQETextNode* textNode = PaneTextNode(node);
    if (textNode && textNode->GetTextObject())
        textNode->GetTextObject()->SetScaleText(text, textNode->m_VAlign, textNode->m_HAlign, textNode->StartSize(),
                                                kMinTextSize, 1.0f, true, 0.0f);
}

// Undoes the hiding done by SetEmpty for the texts only; the caller sets the backgrounds.
void cLBPaneDefaultRow::ShowTexts()
{
    m_Empty = false;
    for (cGUIQEMovieNodeOwner* text : {&m_Rank, &m_Name, &m_Score}) ShowNode(*text, true);
}

void cLBPaneDefaultRow::SetRowData(int rank, const Qe::PureUcs2& name, long long score)
{
    ShowTexts();
    u16 rankBuffer[16];
    Qe::StaticUcs2 rankText(rankBuffer, 16);
    // A rank of 0 or less leaves the rank text blank.
    if (rank > 0) rankText.format(Qe::PureUcs2(u"%n."), rank);
    SetFitText(m_Rank, m_RankText, rankText);
    // The name is painted through SetPlayerName rather than SetFitText, so its copy has to be kept
    // here.
    m_NameText = ResultCopy(name);
    if (cGUIQETextNode* node = PaneTextNode(m_Name); node && node->GetTextObject())
        node->GetTextObject()->SetPlayerName(name, node->m_VAlign, node->m_HAlign, node->StartSize(), kMinTextSize,
                                             true, false, 1.0f, true, 0.0f);
    u16 scoreBuffer[64];
    Qe::StaticUcs2 scoreText(scoreBuffer, 64);
    // Zero and negative scores are written as "0" directly and never reach getScoreString.
    if (score < 1) {
        scoreBuffer[0] = u'0';
        scoreText.setLength(1);
    } else {
        getScoreString(score, scoreText, kPaneMillionLimit);
    }
    SetFitText(m_Score, m_ScoreText, scoreText);
}

// Exactly one of the two backgrounds is on after this call, whereas SetEmpty hides both.
void cLBPaneDefaultRow::SetFocused(bool on)
{
    m_Highlighted = on;
    for (cGUIQEMovieNodeOwner* text : {&m_Rank, &m_Name, &m_Score})
        if (text->AsText()) text->AnimateSelectionColor(on ? 1.0f : 0.0f, true);
    ShowNode(m_BackgroundOn, on);
    ShowNode(m_BackgroundOff, !on);
}

void cLBPaneDefaultRow::SetEmpty()
{
    m_Empty = true;
    m_Highlighted = false;
    m_RankText.clear();
    m_NameText.clear();
    m_ScoreText.clear();
    for (cGUIQEMovieNodeOwner* node : {&m_Rank, &m_Name, &m_Score, &m_BackgroundOn, &m_BackgroundOff})
        ShowNode(*node, false);
}

void cLBPaneDefaultRow::UpdateClipArea(const cGUIQEMovieNodeOwner& clip)
{
    if (!m_Node.IsValid() || !clip.IsValid()) return;
    for (cGUIQEMovieNodeOwner* node : {&m_Rank, &m_Name, &m_Score, &m_BackgroundOn, &m_BackgroundOff})
        if (node->IsValid()) node->SetWorldBorder(clip, 0);
}

void cPSLBPaneOnlineRow::SetData(LBPaneData::sEntry* entry, int item, int, bool selected, bool loading)
{
    // Checked before the entry, because a placeholder also comes with a null entry. Item 0 is
    // shown as "1.", and the score stays blank.
    if (loading) {
        ShowTexts();
        u16 buffer[16];
        Qe::StaticUcs2 rank(buffer, 16);
        rank.format(Qe::PureUcs2(u"%n."), item + 1);
        SetFitText(m_Rank, m_RankText, rank);
        SetFitText(m_Name, m_NameText, WOBMenuText(Qe::PureString("LOADING")));
        SetFitText(m_Score, m_ScoreText, Qe::PureUcs2());
        SetFocused(selected);
        return;
    }
    if (!entry) {
        SetEmpty();
        return;
    }
    SetRowData(entry->rank, entry->name, entry->score);
    // The player's own row is always highlighted, the others never.
    const s64 own = net.GetUserOnlineID().id;
    // Ruling out -1 first keeps an entry whose id is also -1 from being highlighted.
    SetFocused(own != -1 && entry->player.id == own);
}

// Does not look at the loading flag: a null entry blanks the row either way.
void cPSLBPaneLocalRow::SetData(LBPaneData::sEntry* entry, int, int, bool, bool)
{
    if (!entry) {
        SetEmpty();
        return;
    }
    // SetFocused does nothing in this class, so the plain colours and the unlit background are set
    // here on each paint.
    for (cGUIQEMovieNodeOwner* text : {&m_Rank, &m_Name, &m_Score})
        if (text->AsText()) text->SetDefaultTextColor(true);
    ShowNode(m_BackgroundOn, false);
    ShowNode(m_BackgroundOff, true);
    m_Highlighted = false;
    SetRowData(entry->rank, entry->name, entry->score);
}
