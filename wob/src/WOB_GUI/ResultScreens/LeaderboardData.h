#pragma once
// The leaderboard screen's lists: data sources that feed a list box
// (cGUIListBox) with the entries of one leaderboard, and the rows that paint
// one entry each.
//
// A data source is declared as a child block of the screen's configuration,
// one per category. cOnlineHighscoreData reads one leaderboard of the
// platform game service through a scoreboard viewer; the board follows the
// table shown by the screen ("Type") or stays fixed ("LBID", "Superscore",
// "Wizardscore"). Keys: "DataRow" (the row class), "NameKey" (the caption's
// string-table key, at most 64 bytes), "Type" (0 all-time, 1 weekly, 2
// multiplayer, 3 all-time, 4 fixed), "LBID", "Superscore", "Wizardscore".
//
// Rows are made from the list node's children "Row01", "Row02", ... with
// the children "BackgroundOn", "BackgroundOff", "NamePlate.Rank",
// "NamePlate.Name", "Score.Number" and optionally "Avatar" and the meta
// texts and flags (hidden by these rows). Ranks line up at one right edge
// for the whole list; the signed-in player's own row is highlighted.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/Components/GUIListBox.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "Process/PlatformLib/GameServerProfile.h"
#include "Process/PlatformLib/OnlineID.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "qe/Array.h"
#include "qe/Ucs2.h"

#include <string>

class cBasicLeaderboardDataRow;
class cConfigSerializer;
class cGUIQETextNode;
class cLBScreen;
class cMenuButtonComponent;
class cPinballScoreboardViewerBase;

// Fixed boards shared by every table.
constexpr int kSuperScoreLeaderboardID = 900001;
constexpr int kWizardScoreLeaderboardID = 900002;

// The gap between a list's right-aligned ranks and its names, for letters
// of `letterSize`: 0.05 at the size it was chosen at (24), as much larger
// for larger letters (the upright lists), so a name never runs into its
// rank's dot.
float RankNameGap(float letterSize);

// The text node a row's node owner holds, or null.
cGUIQETextNode* TextNodeOf(const cGUIQEMovieNodeOwner& owner);

class cBasicLeaderboardData : public cGUIListBox::cHandlerInterface {
public:
    static tAbstractClassRTI<cBasicLeaderboardData> s_ClassRTI;

    cBasicLeaderboardData() = default;
    ~cBasicLeaderboardData() override;
    cBasicLeaderboardData(const cBasicLeaderboardData&) = delete;
    cBasicLeaderboardData& operator=(const cBasicLeaderboardData&) = delete;

    // The list box's side: rows bound to the list node's "Row%02d" children.
    int Initialize(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch, cGUIQEMovieNodeOwner& node) override;
    int OnMovieChanged(GUI::cGUIComponentGroup& rows, GUI::cGUITouchHandler& touch,
                       cGUIQEMovieNodeOwner& node) override;
    void PostUpdate() override;
    void SetFocused(GUI::cGUIComponentGroup& rows, int row, int item) override;

    // The screen's side.
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual void OnPostSerialize() {}
    virtual void Activate(int) {}
    virtual void Update() {}
    virtual void Enable() {}
    virtual void Disable() {}
    virtual void Refresh() {}
    virtual void OnTableChanged(int contextId, int tableIndex) = 0;
    virtual bool IsVisible() const { return true; }
    virtual Qe::PureUcs2 GetName() const = 0;
    virtual Qe::PureUcs2 GetEmptyText() const = 0;
    virtual bool HasFilters() const { return true; }
    virtual void SetFilter(int) {}
    // Every row and the empty text clipped to the list's clip area.
    virtual void UpdateClipArea();
    // This build never shows the overlay: it is hidden and its connect
    // button put away.
    virtual void SetFBOverlay(cGUIQEMovieNodeOwner& overlay, cMenuButtonComponent* connect);

    void SetOwner(cLBScreen* owner) { m_Owner = owner; }
    cLBScreen* GetOwner() const { return m_Owner; }
    void SetListBox(cGUIListBox* list) { m_ListBox = list; }
    cGUIListBox* GetListBox() const { return m_ListBox; }
    int GetRowCount() const { return m_Rows.count; }
    cBasicLeaderboardDataRow* GetRow(int i) const { return m_Rows[i]; }
    int GetFocusedRow() const { return m_FocusedRow; }
    float GetRankWidth() const { return m_RankWidth; }
    // The text the "EmptyText" node shows now (empty while hidden).
    const std::u16string& GetShownEmptyText() const { return m_ShownEmptyText; }
    const cGUIQEMovieNodeOwner& GetEmptyTextNode() const { return m_EmptyText; }

    // The row class ("DataRow"); rows of another kind are refused.
    Qe::String m_RowClassName;

protected:
    // Marks the data changed (the list repaints) or replaced (the list goes
    // back to its first item).
    void Changed() { ++m_ChangeCount; }
    void Replaced() { ++m_ResetCount; }
    cBasicLeaderboardDataRow* MakeRow(GUI::cGUIComponentGroup& rows, int id);

    Qe::DynamicArray<cBasicLeaderboardDataRow*> m_Rows;
    cGUIQEMovieNodeOwner m_ClipArea;
    cGUIQEMovieNodeOwner m_EmptyText;
    std::u16string m_ShownEmptyText;
    s32 m_FocusedRow = -1;
    cGUIListBox* m_ListBox = nullptr;
    float m_RankWidth = -1.0f;
    cLBScreen* m_Owner = nullptr;
    bool m_LoggedRowClass = false;
};

class cOnlineHighscoreData : public cBasicLeaderboardData {
public:
    static constexpr int MaxNameKey = 64;
    static constexpr int kNoType = -1;  // unset: every bit of the byte
    enum eType : s8 { Type_AllTime = 0, Type_Weekly = 1, Type_Multi = 2, Type_AllTime2 = 3, Type_Fixed = 4 };

    static tClassRTI<cOnlineHighscoreData> s_ClassRTI;

    cOnlineHighscoreData();
    ~cOnlineHighscoreData() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    int GetDataSize() const override;
    void SetupRow(GUI::cGUIComponentGroup& rows, int row, int item, bool selected) override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnPostSerialize() override;
    void Activate(int arg) override;
    void Update() override;
    void Enable() override;
    void Disable() override { m_Enabled = false; }
    void OnTableChanged(int contextId, int tableIndex) override;
    Qe::PureUcs2 GetName() const override;
    Qe::PureUcs2 GetEmptyText() const override;
    void SetFilter(int filter) override;

    void SetScoreboardID(int id);
    void SetMyCountry(bool mine);

    // Configuration: a key over 64 bytes is refused (logged) and leaves
    // the source without a name.
    void SetNameKey(Qe::PureString key);
    void SetTypeValue(int type);
    int GetTypeValue() const { return m_Type; }
    Qe::PureString GetNameKey() const { return Qe::PureString(m_NameKey, m_NameKeyLength); }
    // Refused: the source shows no leaderboard (a type outside 0 to 4, or
    // one its owner could not serve).
    bool IsRefused() const { return m_Refused; }
    void Refuse(const char* why);

    int GetLeaderboardID() const { return m_LeaderboardID; }
    int GetFilter() const { return m_Filter; }
    int GetType() const { return m_Type; }
    bool IsEnabled() const { return m_Enabled; }
    bool IsJumpPending() const { return m_JumpPending; }
    cPinballScoreboardViewerBase* GetViewer() const { return m_Viewer.Get(); }

    // Configuration fields (the properties write them).
    s8 m_Type = static_cast<s8>(kNoType);
    s32 m_FixedLeaderboardID = -1;
    s32 m_Superscore = 0;
    s32 m_Wizardscore = 0;

private:
    void SelectFirst();

    PlatformLib::RCOReference<cPinballScoreboardViewerBase> m_Viewer;
    s32 m_Filter = -1;
    s32 m_LeaderboardID = -1;
    s32 m_Version = -1;
    bool m_MyCountry = false;
    bool m_Enabled = false;
    bool m_JumpPending = false;
    bool m_Refused = false;
    bool m_LoggedExtraType = false;
    s32 m_NameKeyLength = 0;
    char m_NameKey[MaxNameKey] = {};
};

class cBasicLeaderboardDataRow
    : public tBasicTouchComponent<tBasicTouchNode<cBasicLeaderboardDataRow, false> > {
public:
    static tAbstractClassRTI<cBasicLeaderboardDataRow> s_ClassRTI;

    cBasicLeaderboardDataRow() { m_TouchNode.m_Component = this; }
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Activate() override;
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override;
    // Rows ignore touch.
    void OnTouchEnter(int) override {}
    void OnTouchLeave(int) override {}
    void OnGesture(GUI::sGestureData&) override {}
    bool CheckTouch(const GUI::sTouchEventData&) const override { return false; }
    void AddTo(GUI::cGUITouchHandler*) override {}

    virtual void SetData(PlatformLib::ScoreboardEntry* entry, int item, int leaderboardId, bool selected,
                         bool loading) = 0;
    virtual void SetEmpty() = 0;
    virtual void SetFocused(bool on) = 0;
    virtual void UpdateClipArea(const cGUIQEMovieNodeOwner& clip) = 0;
    virtual float GetMinRankWidth() = 0;
    virtual float GetRankWidth() = 0;
    virtual void SetRankWidth(float width) = 0;
    virtual PlatformLib::OnlineID GetOnlineID() const = 0;

    // Rows made from a class record take their slot as id.
    void SetRowId(int id) { m_Id = id; }
};

class cBasicLeaderboardDataDefaultRow : public cBasicLeaderboardDataRow {
public:
    enum eRowState : s32 { Row_None = 0, Row_Empty = 1, Row_Loading = 2, Row_Data = 3 };

    static tClassRTI<cBasicLeaderboardDataDefaultRow> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetNode(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node) override;
    using cBasicLeaderboardDataRow::SetNode;
    void SetupNodes() override;
    void SetData(PlatformLib::ScoreboardEntry*, int, int, bool, bool) override {}
    void SetEmpty() override;
    void SetFocused(bool on) override;
    void UpdateClipArea(const cGUIQEMovieNodeOwner& clip) override;
    float GetMinRankWidth() override;
    float GetRankWidth() override;
    void SetRankWidth(float width) override;
    PlatformLib::OnlineID GetOnlineID() const override { return PlatformLib::OnlineID(); }

    void SetRank(int rank);
    void SetScore(long long score);
    void SetRowData(int rank, const Qe::PureUcs2& name, long long score);
    void SetLoadingRow(int rank);

    int GetRowState() const { return m_RowState; }
    bool IsHighlighted() const { return m_Highlighted; }
    const std::u16string& GetRankText() const { return m_RankText; }
    const std::u16string& GetNameText() const { return m_NameText; }
    const std::u16string& GetScoreText() const { return m_ScoreText; }
    // Where the last SetRankWidth put the rank and the name (node units).
    float GetRankX() const { return m_RankX; }
    float GetNameX() const { return m_NameX; }

    cGUIQEMovieNodeOwner m_BackgroundOn;
    cGUIQEMovieNodeOwner m_BackgroundOff;
    cGUIQEMovieNodeOwner m_Rank;
    cGUIQEMovieNodeOwner m_Name;
    cGUIQEMovieNodeOwner m_Score;
    cGUIQEMovieNodeOwner m_Avatar;
    cGUIQEMovieNodeOwner m_MetaTextF;
    cGUIQEMovieNodeOwner m_MetaFlagF;
    cGUIQEMovieNodeOwner m_MetaTextB;
    cGUIQEMovieNodeOwner m_MetaFlagB;

protected:
    void HideExtras();
    void SetText(cGUIQEMovieNodeOwner& node, std::u16string& kept, const Qe::PureUcs2& text);
    // Moves a text along x in its node (left edge at `x` from the centre),
    // also for every later placement of the node's text.
    static void PlaceText(cGUIQEMovieNodeOwner& node, float x);

    s32 m_RowState = Row_None;
    bool m_Highlighted = false;
    std::u16string m_RankText;
    std::u16string m_NameText;
    std::u16string m_ScoreText;
    float m_RankX = 0;
    float m_NameX = 0;
};

class cPSOnlineLBDataRow : public cBasicLeaderboardDataDefaultRow {
public:
    static tClassRTI<cPSOnlineLBDataRow> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetData(PlatformLib::ScoreboardEntry* entry, int item, int leaderboardId, bool selected,
                 bool loading) override;
    void SetEmpty() override;
    PlatformLib::OnlineID GetOnlineID() const override { return m_OnlineID; }

private:
    PlatformLib::OnlineID m_OnlineID;
};
