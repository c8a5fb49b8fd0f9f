#pragma once
// The result screen's short list of the player's friends on one
// leaderboard, with the player's own row: built from the friends' view of
// the leaderboard (FriendsLBInfoHolder), either as a plain list or by
// comparing the player's place before and after the game. When the game
// moved the player up, the player's row starts at its old place and the
// result queue's place-change line moves it up past the friends it
// overtook (MoveRow, then FinishPlaceChange).
//
// R is the number of visible rows, T the show-top count, M = R - 1,
// D = M - T and H = D / 2: a player beyond the visible rows is shown below
// the top T rows and a divider, in a window whose row H + T holds them.
#include "GUI/Components/GUIListBox.h"
#include "Process/Online/FriendsLBInfoHolder.h"
#include "Process/PlatformLib/OnlineID.h"
#include "qe/Array.h"

#include <string>

class SingleResultLBDesc : public cGUIListBox::cHandlerInterface {
public:
    using sFriendLBEntry = FriendsLBInfoHolder::sFriendLBEntry;
    static constexpr int MaxRows = 20;
    static constexpr long long MillionLimit = 100000000LL;
    // The rank given to a player without an entry.
    static constexpr int UnrankedRank = 101;

    int GetDataSize() const override { return m_Count; }
    int Initialize(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch, cGUIQEMovieNodeOwner& node) override;
    int OnMovieChanged(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch, cGUIQEMovieNodeOwner& node) override;
    void SetupRow(GUI::cGUIComponentGroup& rows, int row, int item, bool selected) override;
    void PostUpdate() override;
    void SetFocused(GUI::cGUIComponentGroup&, int, int) override {}

    // The list compared before (previous value) and after (new value) the
    // game; false without the friends' data for the leaderboard (the rows
    // stay).
    bool CheckLB(int leaderboard, long long previous, long long value);
    // The plain list of the leaderboard.
    void SetScoreboard(int leaderboard);
    // Rows removed, no place change, no leaderboard.
    void Clear();
    // One step of the place change: the row's texts move by `fraction` rows.
    void MoveRow(int row, float fraction);
    void FinishPlaceChange();
    // The friends' view of the leaderboard, not asked to refresh; null for
    // no leaderboard (an id below 0).
    static PlatformLib::RCOReference<FriendsLBInfoHolder::FriendLBNode> FriendsView(int leaderboard);

    void SetShowTop(int count) { m_ShowTop = count; }
    bool HasPlaceChange() const { return m_PlaceChange != 0; }
    int GetFromRow() const { return m_From; }
    int GetToRow() const { return m_To; }
    int GetLeaderboard() const { return m_Leaderboard; }
    int GetOwnRow() const { return m_OwnRow; }
    bool HasDivider() const { return m_Divider != 0; }
    bool AreRowsMoved() const { return m_Moved != 0; }
    int GetVisibleRows() const { return m_VisibleRows; }
    const sFriendLBEntry& GetRow(int i) const { return m_Rows[i]; }
    // The offset (in rows) the place change has moved a visible row by.
    float GetRowOffset(int row) const { return row >= 0 && row < m_VisibleRows ? m_Offsets[row] : 0.0f; }
    // What a visible row shows: rank, name and score text.
    struct sShown {
        std::u16string rank, name, score;
        bool own = false;
    };
    const sShown& GetShown(int row) const { return m_Shown[row]; }

private:
    void Add(const sFriendLBEntry& entry, int rank);
    void BuildCompared(const sFriendLBEntry* newOrder, int newCount, int pn, const sFriendLBEntry* oldOrder, int oldCount,
                       int po, long long previous, long long value);
    // The show-top count the visible rows allow.
    int TopRows() const;

    sFriendLBEntry m_Rows[MaxRows];
    s32 m_Count = 0;
    u8 m_PlaceChange = 0;
    u8 m_Moved = 0;
    u8 m_Divider = 0;
    s32 m_From = 0;
    s32 m_To = 0;
    s32 m_Leaderboard = -1;
    s32 m_OwnRow = -1;
    float m_Widest = 0.0f;
    s32 m_ShowTop = 3;
    PlatformLib::OnlineID m_Player;
    cGUIQEMovieNodeOwner m_DividerNode;
    // Rank, name and score per visible row.
    Qe::DynamicArray<cGUIQEMovieNodeOwner> m_Nodes;
    s32 m_VisibleRows = 0;
    float m_Offsets[MaxRows] = {};
    sShown m_Shown[MaxRows];
};
