#pragma once
// The leaderboard pane's list: the list box's data source and row painter.
// It holds the entries built from the friends' view of a board, from a
// fetched page of top scores or from the profile's local high scores, makes
// one row per "Row%n" node (1, 2, ...) of the list node, and paints them.
// While loading, every visible row shows "LOADING" with its number.
//
// Rows bind "Rank", "NameScore.Name", "NameScore.Score", "BackgroundOn" and
// "BackgroundOff" under their row node. Online rows highlight the signed-in
// player's own entry (and only it); local rows are never highlighted.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/GUIListBox.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "Process/Online/FriendsLBInfoHolder.h"
#include "Process/PlatformLib/GameServerProfile.h"
#include "Process/PlatformLib/OnlineID.h"
#include "qe/Array.h"
#include "qe/Ucs2.h"

#include <string>

class cLBPaneRowBase;

class LBPaneData : public cGUIListBox::cHandlerInterface {
public:
    static constexpr int MaxName = 32;

    struct sEntry {
        PlatformLib::OnlineID player;
        s32 rank = 0;
        s64 score = 0;
        Qe::EmbeddedUcs2<MaxName> name;
        PlatformLib::RCOReference<PlatformLib::DataBuffer> extra;
    };

    explicit LBPaneData(cClassRTIBase* rowClass = nullptr, bool superscore = false)
        : m_RowClass(rowClass), m_Superscore(superscore)
    {
    }
    LBPaneData(const LBPaneData&) = delete;
    LBPaneData& operator=(const LBPaneData&) = delete;

    int GetDataSize() const override;
    int Initialize(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch, cGUIQEMovieNodeOwner& node) override;
    int OnMovieChanged(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch,
                       cGUIQEMovieNodeOwner& node) override;
    void SetupRow(GUI::cGUIComponentGroup& rows, int row, int item, bool selected) override;
    void SetFocused(GUI::cGUIComponentGroup& rows, int row, int item) override;

    // Friends' entries in the view's order; friends without a score are left
    // out and the others keep their positions as ranks.
    void CreateEntries(const FriendsLBInfoHolder::FriendLBData* friends);
    // A fetched page of top scores.
    void CreateEntries(PlatformLib::ScoreboardCache* page);
    // The profile's high scores of a table (nothing for a group or an id
    // without a catalogue entry).
    void CreateLocalHighscoreEntries(int contextId);
    void AddEntry(const FriendsLBInfoHolder::sFriendLBEntry& entry, int rank);
    // Loading: placeholders instead of entries; `newBoard` also sends the
    // selection back to the top.
    void StartLoading(bool newBoard);
    // Leaves loading and keeps the entries (the list repaints).
    void StopLoading();
    // No entries, not loading.
    void Clear();

    const Qe::DynamicArray<sEntry>& GetEntries() const { return m_Entries; }
    int GetOwnIndex() const { return m_OwnIndex; }
    bool IsLoading() const { return m_Loading; }
    bool IsSuperscore() const { return m_Superscore; }
    int GetRowCount() const { return m_Rows.count; }
    cLBPaneRowBase* GetRow(int i) const { return m_Rows[i]; }
    int GetFocusedRow() const { return m_FocusedRow; }

private:
    cLBPaneRowBase* MakeRow(GUI::cGUIComponentGroup& rows, int id);

    Qe::DynamicArray<cLBPaneRowBase*> m_Rows;
    cClassRTIBase* m_RowClass = nullptr;
    s32 m_FocusedRow = -1;
    Qe::DynamicArray<sEntry> m_Entries;
    s32 m_OwnIndex = -1;
    bool m_Superscore = false;
    bool m_Loading = false;
    s32 m_FriendsVersion = -1;
    bool m_LoggedRowClass = false;
};

class cLBPaneRowBase : public tBasicTouchComponent<tBasicTouchNode<cLBPaneRowBase, false>> {
public:
    static tAbstractClassRTI<cLBPaneRowBase> s_ClassRTI;

    cLBPaneRowBase() { m_TouchNode.m_Component = this; }
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Activate() override;
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override;
    void OnTouchEnter(int) override {}
    void OnTouchLeave(int) override {}
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData&) const override { return false; }
    void AddTo(GUI::cGUITouchHandler*) override {}

    // `superscore` is handed on for rows that show the board's kind.
    virtual void SetData(LBPaneData::sEntry* entry, int item, int superscore, bool selected, bool loading) = 0;
    virtual void SetEmpty() = 0;
    virtual void SetFocused(bool on) = 0;
    virtual void UpdateClipArea(const cGUIQEMovieNodeOwner& clip) = 0;

    void SetRowId(int id) { m_Id = id; }
};

class cLBPaneDefaultRow : public cLBPaneRowBase {
public:
    static tAbstractClassRTI<cLBPaneDefaultRow> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetNode(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node) override;
    using cLBPaneRowBase::SetNode;
    void SetupNodes() override;
    void SetData(LBPaneData::sEntry*, int, int, bool, bool) override;
    void SetEmpty() override;
    void SetFocused(bool on) override;
    void UpdateClipArea(const cGUIQEMovieNodeOwner& clip) override;

    void SetRowData(int rank, const Qe::PureUcs2& name, long long score);

    // What the row shows (kept for callers that cannot read the nodes).
    const std::u16string& GetRankText() const { return m_RankText; }
    const std::u16string& GetNameText() const { return m_NameText; }
    const std::u16string& GetScoreText() const { return m_ScoreText; }
    bool IsHighlighted() const { return m_Highlighted; }
    bool IsEmpty() const { return m_Empty; }

    cGUIQEMovieNodeOwner m_Rank;
    cGUIQEMovieNodeOwner m_Name;
    cGUIQEMovieNodeOwner m_Score;
    cGUIQEMovieNodeOwner m_BackgroundOn;
    cGUIQEMovieNodeOwner m_BackgroundOff;

protected:
    // The text shrunk to fit from the node's size down to 12.
    void SetFitText(cGUIQEMovieNodeOwner& node, std::u16string& kept, const Qe::PureUcs2& text);
    void ShowTexts();

    std::u16string m_RankText;
    std::u16string m_NameText;
    std::u16string m_ScoreText;
    bool m_Highlighted = false;
    bool m_Empty = true;
};

class cPSLBPaneOnlineRow : public cLBPaneDefaultRow {
public:
    static tClassRTI<cPSLBPaneOnlineRow> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetData(LBPaneData::sEntry* entry, int item, int superscore, bool selected, bool loading) override;
};

class cPSLBPaneLocalRow : public cLBPaneDefaultRow {
public:
    static tClassRTI<cPSLBPaneLocalRow> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetData(LBPaneData::sEntry* entry, int item, int superscore, bool selected, bool loading) override;
    void SetFocused(bool) override {}
};
