/*
 * Holds a short friends' ranking around the player and draws it into the rows of a movie.
 * OnMovieChanged has to come first, because the number of rows it finds decides which entries
 * CheckLB and SetScoreboard choose. CheckLB compares the order before and after a game; when the
 * player has climbed, the rows stay in their starting arrangement, already carrying the new ranks,
 * while MoveRow shifts the texts. FinishPlaceChange then reorders the rows to match. For drawing,
 * SetupRow fills the texts and gathers the widest rank, which PostUpdate uses to align the
 * columns.
 */
#include "WOB_GUI/ResultScreens/SingleResultLBDesc.h"

#include "GUI/Components/TextComponents.h"
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/ResultScreens/LeaderboardData.h"
#include "qe/HelperShapes.h"
#include "shell/Net.h"
#include "shell/ScoreText.h"

#include <algorithm>
#include <cstdio>

namespace {

std::u16string ShownText(const Qe::PureUcs2& s)
{
    return std::u16string(s.data() ? reinterpret_cast<const char16_t*>(s.data()) : u"", static_cast<size_t>(s.length()));
}

// The entry's index in the order, -1 when the player has none there.
int IndexOf(const FriendsLBInfoHolder::sFriendLBEntry* order, int count, const PlatformLib::OnlineID& player)
{
    // An id of -1 means no player; without this check it would match any entry that has no id
    // either.
    if (player.id == -1) return -1;
    for (int i = 0; i < count; ++i)
        if (order[i].id.id == player.id) return i;
    return -1;
}

// The row heights a place-change step moves a row by, per step fraction.
constexpr float RowStep = 1.15f;

// The text object of a row's text node with its rectangle, or null.
cRenderableTextObject* RowText(const cGUIQEMovieNodeOwner& node, Qe::Fp::Transformable_MaxRectangle** rect)
{
    // `rect` is written only on success, so callers must test the returned pointer before using
    // it.
    auto* text = dynamic_cast<cGUIQETextNode*>(node.GetNode());
    if (!text || !text->GetTextObject() || !text->GetRectangle()) return nullptr;
    *rect = text->GetRectangle();
    return text->GetTextObject();
}

// The text object placed again on its rectangle with its new offsets.
void Replace(cRenderableTextObject& text, const Qe::Fp::Transformable_MaxRectangle& rect)
{
    text.SetWorldMatrix(rect.getWorldMatrix());
}

} // namespace

PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> SingleResultLBDesc::FriendsView(int leaderboard)
{
    // A table without a leaderboard has no friends' view to ask for.
    if (leaderboard < 0) return PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode>();
    return FriendsLBInfoHolder::Get()->GetLBData(leaderboard, -1);
}

int SingleResultLBDesc::Initialize(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch, cGUIQEMovieNodeOwner& node)
{
    const int count = OnMovieChanged(rows, touch, node);
    m_OwnRow = -1;
    return count;
}

// Rows are taken from Row1 upwards until the first missing name. Three nodes are stored per row
// even if a child is not found, because the other methods reach rank, name and score as row * 3 +
// 0, 1 and 2. The ranking entries are kept.
int SingleResultLBDesc::OnMovieChanged(GUI::cGUIComponentGroup&, GUI::cGUITouchHandler&, cGUIQEMovieNodeOwner& node)
{
    m_Nodes.removeAll();
    m_VisibleRows = 0;
    for (int n = 1; n <= MaxRows; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "Row%d", n);
        cGUIQEMovieNodeOwner row;
        row.Set(node.GetMovie(), node.IsValid() ? node.FindNodeByName(Qe::PureString(name)) : nullptr);
        if (!row.IsValid()) break;
        for (const char* child : {"Rank", "Name", "Score"}) {
            cGUIQEMovieNodeOwner& text = m_Nodes.add();
            text.Set(row.GetMovie(), row.FindNodeByName(Qe::PureString(child)));
        }
        ++m_VisibleRows;
    }
    m_DividerNode.Set(node.GetMovie(), node.IsValid() ? node.FindNodeByName(Qe::PureString("Divider")) : nullptr);
    if (m_DividerNode.IsValid()) m_DividerNode.Hide();
    return m_VisibleRows;
}

int SingleResultLBDesc::TopRows() const
{
    // The window around the player needs a row of its own below the top
    // rows and the divider: a larger show-top count is cut to fit.
    return std::clamp(m_ShowTop, 0, std::max(0, m_VisibleRows - 2));
}

// The change count rises here as it does when the rows are rebuilt or reordered.
void SingleResultLBDesc::Clear()
{
    m_Count = 0;
    m_PlaceChange = 0;
    m_Moved = 0;
    m_Leaderboard = -1;
    ++m_ChangeCount;
}

// The rank comes from the caller and replaces the entry's own. Entries beyond MaxRows are dropped,
// and the player's entry is noted as the own row.
void SingleResultLBDesc::Add(const sFriendLBEntry& entry, int rank)
{
    if (m_Count >= MaxRows) return;
    sFriendLBEntry& row = m_Rows[m_Count];
    row = entry;
    row.rank = rank;
    if (entry.id.id != -1 && entry.id.id == m_Player.id) m_OwnRow = m_Count;
    ++m_Count;
}

// Returns false while the friends' view has no data, leaving the rows as they are. With data, the
// rows are built if there are none yet or if `value` lifts the player above the place held with
// `previous`.
bool SingleResultLBDesc::CheckLB(int leaderboard, long long previous, long long value)
{
    m_Player = net.GetUserOnlineID();
    if (m_Count == 0) m_Divider = 0;
    PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> node = FriendsView(leaderboard);
    if (node.IsNull() || !node->HasData()) return false;
    const FriendsLBInfoHolder::FriendLBData& view = *node->m_Data;
    const int count = std::min(view.GetCount(), FriendsLBInfoHolder::MaxEntries);
    const int userIndex = view.GetUserIndex();

    sFriendLBEntry player;
    player.id = m_Player;
    player.rank = UnrankedRank;
    const Qe::PureUcs2 alias = net.GetUserOnlineName();
    const int length = std::min<int>(alias.length(), player.name.capacity());
    std::copy_n(alias.data(), length, player.name.data());
    player.name.setLength(length);

    // Both orders hold the same entries and differ only in the player's score.
    Qe::DynamicArray<sFriendLBEntry> newOrder, oldOrder;
    for (int i = 0; i < count; ++i) {
        newOrder.add(view.GetEntry(i));
        oldOrder.add(view.GetEntry(i));
    }
    if (userIndex >= 0 && userIndex < count) {
        newOrder[userIndex].score = value;
        oldOrder[userIndex].score = previous;
    } else {
        // A player missing from the view is appended to both orders.
        player.score = value;
        newOrder.add(player);
        player.score = previous;
        oldOrder.add(player);
    }
    std::stable_sort(newOrder.items, newOrder.items + newOrder.count, FriendsLBInfoHolder::ByScore());
    // An appended player stays last in the old order, so a first score climbs from the bottom:
    // behind 4 friends the old index is 4, whatever `previous` is. The stable sort keeps equal
    // scores in their earlier order.
    if (userIndex >= 0 && userIndex < count)
        std::stable_sort(oldOrder.items, oldOrder.items + oldOrder.count, FriendsLBInfoHolder::ByScore());
    // Without an id for the player both indices become 0, which counts as no place change.
    const int pn = std::max(0, IndexOf(newOrder.items, newOrder.count, m_Player));
    const int po = std::max(0, IndexOf(oldOrder.items, oldOrder.count, m_Player));

    if (pn < po) m_PlaceChange = 1;
    else if (m_Count > 0) return true;
    m_Count = 0;
    m_OwnRow = -1;
    m_Leaderboard = leaderboard;
    BuildCompared(newOrder.items, newOrder.count, pn, oldOrder.items, oldOrder.count, po, previous, value);
    ++m_ChangeCount;
    return true;
}

// `pn` and `po` are the player's indices in the new and old order. With 8 visible rows and 3 top
// rows, r = 8, t = 3, m = 7 (the last visible row), d = 4 and h = 2, so a player far down ends on
// row h + t = 5, with two neighbours above and two below.
void SingleResultLBDesc::BuildCompared(const sFriendLBEntry* newOrder, int newCount, int pn,
                                       const sFriendLBEntry* oldOrder, int oldCount, int po, long long previous,
                                       long long value)
{
    const int r = m_VisibleRows, t = TopRows(), m = r - 1, d = m - t, h = d / 2;
    auto topBlock = [&] {
        for (int i = 0; i < t && i < newCount && m_Count < MaxRows; ++i) Add(newOrder[i], i + 1);
    };
    auto beforePlayer = [&] {
        if (d < 2) return;
        for (int i = std::max(0, pn - h); i < pn && m_Count < m; ++i) Add(newOrder[i], i + 1);
    };
    if (m_PlaceChange) {
        // Old and new place are both visible. With pn = 1 and po = 3 the old rows get ranks 1, 3,
        // 4 and the player, still on row 3, gets rank 2; once the row has climbed the ranks read 1
        // to 4.
        if (pn < r && po < r) {
            m_Divider = 0;
            for (int k = 0; k < oldCount && m_Count < MaxRows; ++k) {
                int rank = k + 1;
                if (pn + 1 <= rank && rank < po + 1) ++rank;
                Add(oldOrder[k], rank);
            }
            if (m_Count > po) {
                m_Rows[po].rank = pn + 1;
                if (value > previous) m_Rows[po].score = value;
                m_From = po;
            } else {
                Add(newOrder[pn], pn + 1);
                m_From = m_Count - 1;
            }
            m_To = pn;
        } else if (pn < r) {
            // The player comes from below the visible rows and starts on the last of them. With r
            // = 8 and pn = 2 the seven rows above show ranks 1, 2, 4, 5, 6, 7, 8 and the player's
            // row shows 3.
            m_Divider = 0;
            if (m > 0)
                for (int k = 0; k < m && k < oldCount && m_Count < MaxRows - 1; ++k) {
                    int rank = k + 1;
                    if (rank >= pn + 1) ++rank;
                    Add(oldOrder[k], rank);
                }
            Add(newOrder[pn], pn + 1);
            m_From = m;
            m_To = pn;
        } else if (po > pn + h) {
            // A long climb: the final neighbours are laid out first and the player starts on the
            // last visible row. With pn = 20 and po = 30 the rows show ranks 1 to 3, 19, 20, 22,
            // 23 and then the player's 21, which climbs from row 7 to row 5.
            m_Divider = 1;
            topBlock();
            beforePlayer();
            for (int i = pn + 1; i < newCount && m_Count < m; ++i) Add(newOrder[i], i + 1);
            Add(newOrder[pn], pn + 1);
            m_From = m_Count - 1;
            m_To = h + t;
        } else {
            // A short climb of at most h places: the friends just overtaken stand directly above
            // the player, and the old order goes on below. With pn = 20 and po = 21 only rank 22
            // is passed, from row 6 to row 5.
            m_Divider = 1;
            topBlock();
            beforePlayer();
            for (int i = pn + 1; i <= po && i < newCount && m_Count < m; ++i) Add(newOrder[i], i + 1);
            m_From = m_Count;
            Add(newOrder[pn], pn + 1);
            for (int k = po + 1; k < oldCount && m_Count < MaxRows; ++k) Add(oldOrder[k], k + 1);
            m_To = h + t;
        }
        return;
    }
    if (po < r) {
        m_Divider = 0;
        for (int i = 0; i < oldCount && m_Count < MaxRows; ++i) Add(oldOrder[i], i + 1);
        if (m_Count < MaxRows && po >= m_Count) Add(newOrder[pn], pn + 1);
        else if (value > previous && po < m_Count) m_Rows[po].score = value;
    } else {
        // No climb and the player is below the visible rows: after the top block the old order
        // starts h entries before the player, which puts the player on row h + t. A higher score
        // is still shown there.
        m_Divider = 1;
        for (int i = 0; i < t && i < oldCount && i < newCount && m_Count < MaxRows; ++i) Add(newOrder[i], i + 1);
        for (int k = std::max(0, po - h); k < oldCount && m_Count < MaxRows; ++k) Add(oldOrder[k], k + 1);
        if (value > previous && h + t < m_Count) m_Rows[h + t].score = value;
    }
}

void SingleResultLBDesc::SetScoreboard(int leaderboard)
{
    // Emptied before the view is asked for, so missing data leaves an empty list rather than old
    // rows.
    m_Count = 0;
    m_OwnRow = -1;
    m_Player = net.GetUserOnlineID();
    PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> node = FriendsView(leaderboard);
    if (node.IsNull() || !node->HasData()) return;
    const FriendsLBInfoHolder::FriendLBData& view = *node->m_Data;
    m_Leaderboard = leaderboard;
    m_PlaceChange = 0;
    const int count = view.GetCount();
    const int user = view.GetUserIndex();
    const int top = TopRows();
    const int h = (m_VisibleRows - 1 - top) / 2;
    auto run = [&](int from, int to) {
        for (int i = std::max(0, from); i < to && i < count && m_Count < MaxRows; ++i) {
            // A run ends at the first score below 1, so entries without a score are not listed.
            if (view.GetEntry(i).score < 1) return;
            Add(view.GetEntry(i), i + 1);
        }
    };
    // A player beyond the visible rows gets the top block, the divider and a window starting h
    // entries higher; otherwise the list simply runs from first place.
    if (user >= m_VisibleRows && user < count && view.GetEntry(user).score != 0) {
        run(0, top);
        run(user - h, count);
        m_Divider = 1;
    } else {
        run(0, MaxRows);
        m_Divider = 0;
    }
    ++m_ChangeCount;
}

void SingleResultLBDesc::SetupRow(GUI::cGUIComponentGroup&, int row, int item, bool)
{
    if (row < 0 || row >= m_VisibleRows) return;
    cGUIQEMovieNodeOwner* nodes = &m_Nodes[row * 3];
    sShown& shown = m_Shown[row];
    if (item < 0 || item >= m_Count) {
        // A row without an entry is blanked, so that no text of an earlier item stays on it.
        shown = sShown();
        for (int i = 0; i < 3; ++i)
            if (cGUIQETextNode* node = TextNodeOf(nodes[i]); node && node->GetTextObject())
                node->GetTextObject()->SetText(Qe::PureUcs2(), node->m_VAlign, node->m_HAlign, 1.0f, true, 0.0f);
        return;
    }
    const sFriendLBEntry& entry = m_Rows[item];
    u16 rankBuffer[16];
    Qe::StaticUcs2 rank(rankBuffer, 16);
    rank.format(Qe::PureUcs2(reinterpret_cast<const u16*>(u"%n."), 3), entry.rank);
    u16 scoreBuffer[48];
    Qe::StaticUcs2 score(scoreBuffer, 48);
    getScoreString(entry.score, score, MillionLimit);
    const Qe::PureUcs2 name(entry.name.data(), entry.name.length());
    shown.rank = ShownText(rank);
    shown.name = ShownText(name);
    shown.score = ShownText(score);
    shown.own = item == m_OwnRow;
    for (int i = 0; i < 3; ++i) {
        cGUIQETextNode* node = TextNodeOf(nodes[i]);
        if (!node || !node->GetTextObject()) continue;
        cRenderableTextObject* text = node->GetTextObject();
        if (i == 1)
            text->SetPlayerName(name, node->m_VAlign, node->m_HAlign, node->StartSize(), 1.0f, true, false, 1.0f, true, 0.0f);
        else
            text->SetScaleText(i == 0 ? Qe::PureUcs2(rank) : Qe::PureUcs2(score), node->m_VAlign, node->m_HAlign,
                               node->StartSize(), 1.0f, 1.0f, true, 0.0f);
        // On this list the own row takes the node's "Alpha", the others its
        // "SelectionAlpha".
        text->SetColor(shown.own ? node->GetSelectionColor() : node->GetColor());
        text->SetAlpha(shown.own ? node->m_Alpha : node->m_SelectionAlpha);
        // Collected over all rows set up, for PostUpdate to align them together.
        if (i == 0) m_Widest = std::max(m_Widest, text->GetTextInfo().width);
    }
}

void SingleResultLBDesc::PostUpdate()
{
    // Ranks right-aligned on the widest of them, the names just after it
    // (a mirrored GUI keeps its own alignment).
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    if (!holder || !holder->IsMirrored()) {
        for (int row = 0; row < m_VisibleRows; ++row) {
            Qe::Fp::Transformable_MaxRectangle* rankRect = nullptr;
            Qe::Fp::Transformable_MaxRectangle* nameRect = nullptr;
            cRenderableTextObject* rank = RowText(m_Nodes[row * 3], &rankRect);
            if (!rank) continue;
            const float half = rankRect->width / 2;
            // Each rank ends at m_Widest - half. With a rectangle 40 wide and a widest rank of 30,
            // a rank 18 wide starts at -8 and the widest at -20; both end at 10, and the name
            // follows at 10 plus the gap.
            rank->SetOffsetX(m_Widest - rank->GetTextInfo().width - half);
            Replace(*rank, *rankRect);
            if (cRenderableTextObject* name = RowText(m_Nodes[row * 3 + 1], &nameRect)) {
                const cGUIQETextNode* nameNode = TextNodeOf(m_Nodes[row * 3 + 1]);
                name->SetOffsetX(m_Widest - half + RankNameGap(nameNode->StartSize()));
                Replace(*name, *nameRect);
            }
        }
    }
    // Starts the next measurement afresh, so a narrower set of ranks is not aligned on an old
    // width. The rows must be set up again before the next call.
    m_Widest = 0.0f;
    if (m_DividerNode.IsValid()) {
        if (m_Divider) m_DividerNode.Show();
        else m_DividerNode.Hide();
    }
}

void SingleResultLBDesc::MoveRow(int row, float fraction)
{
    // Set even for a row outside the visible ones; it tells FinishPlaceChange to put the texts
    // back.
    m_Moved = 1;
    if (row < 0 || row >= m_VisibleRows) return;
    m_Offsets[row] += fraction;
    Qe::Fp::Transformable_MaxRectangle* rankRect = nullptr;
    if (!RowText(m_Nodes[row * 3], &rankRect)) return;
    // A fraction of 1 moves a row by 1.15 times its rank rectangle's length: 23 for a length of
    // 20.
    const float step = fraction * RowStep * rankRect->length;
    for (int i = 0; i < 3; ++i) {
        Qe::Fp::Transformable_MaxRectangle* rect = nullptr;
        if (cRenderableTextObject* text = RowText(m_Nodes[row * 3 + i], &rect)) {
            text->SetOffsetY(text->GetOffsetY() + step);
            Replace(*text, *rect);
        }
    }
}

void SingleResultLBDesc::FinishPlaceChange()
{
    // With no change pending nothing happens, so skipping a line that has already finished does
    // not move the rows twice.
    if (!m_PlaceChange) return;
    m_PlaceChange = 0;
    if (m_From >= 0 && m_From < m_Count && m_To >= 0 && m_To <= m_From) {
        // The player's row is lifted out, the rows between move down by one and it goes in at
        // m_To: A, B, C, P with from 3 and to 1 becomes A, P, B, C. Ranks need no change, as
        // BuildCompared has already set the new ones.
        const sFriendLBEntry taken = m_Rows[m_From];
        for (int i = m_From; i > m_To; --i) m_Rows[i] = m_Rows[i - 1];
        m_Rows[m_To] = taken;
    }
    if (m_Moved) {
        std::fill(std::begin(m_Offsets), std::end(m_Offsets), 0.0f);
        for (int i = 0; i < m_Nodes.count; ++i) {
            Qe::Fp::Transformable_MaxRectangle* rect = nullptr;
            if (cRenderableTextObject* text = RowText(m_Nodes[i], &rect)) {
                // Half the rectangle's length is the resting offset; the reordered rows now stand
                // for the shift the animation had built up.
                text->SetOffsetY(rect->length / 2);
                Replace(*text, *rect);
            }
        }
        m_Moved = 0;
    }
    // The own row follows the player to the new place, so the next SetupRow colours the right one.
    m_OwnRow = m_To;
    ++m_ChangeCount;
}
