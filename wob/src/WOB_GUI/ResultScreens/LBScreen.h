#pragma once
// The leaderboard screen ("LBScreen"): the online leaderboards browsed
// table by table. A table switch chooses the table; a carousel of
// categories (one per data source of the configuration, cOnlineHighscoreData
// in LeaderboardData.h) slides the lists left and right; one filter value
// (overall or friends) applies to every list. A page indicator, the arrows,
// a scroll bar, a filter chooser, a filter button and the game service's
// dashboard button complete it.
//
// Configuration keys (beside the delayed-activation screen's): "Type" (1,
// the only layout), "Indicator" and "ScrollBar" (component class names,
// none by default), "TableSwitch" (the table switch's class,
// "cTableSwitchComponent"; empty: none). Child blocks: data sources (at most
// 16) and cLBScreenExtraTableListEntry blocks (at most 4, extra entries of
// the table switch with an "ID" below -1, an "AllTimeLBID" and a
// "Texture"); more are refused with a message.
//
// Timings are counted in screen updates: a table chosen in the switch is
// adopted 45 updates after the last change; the carousel advances by itself
// after 20 s without input (120 s after a filter, table, selection or scroll
// change) when there are at least two categories.
#include "GUI/Components/DialSwitchBaseComponent.h"
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUIModelAnimation.h"
#include "WOB_GUI/Components/TableSwitchComponent.h"
#include "WOB_GUI/ResultScreens/LeaderboardData.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "qe/Array.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

#include <deque>
#include <string>

class cDynamicTextComponent;
class cGUIChooser;
class cGUIChooserBase;
class cGUIQETexture;
class cGUIScrollBar;
class cIndicatorInterface;
class cLBScreen;
class cMenuButtonComponent;

// An entry of the table switch that is no table of the catalogue.
class cLBScreenExtraTableListEntry {
public:
    static tClassRTI<cLBScreenExtraTableListEntry> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cLBScreenExtraTableListEntry() = default;
    // The preloaded GUI texture of the graphics path and "Texture"; null
    // when there is none.
    cGUIQETexture* GetTexture() const;

    s32 m_ID = -1;
    s32 m_AllTimeLBID = -1;
    Qe::String m_Texture;
};

// The category carousel: one option per data source, as wide as its "Area".
class cLBScreenDialSwitch : public cDialSwitchBaseComponent {
public:
    struct sOption {
        float centre = 0;
        float width = 0;
        s32 category = 0;
    };

    static tClassRTI<cLBScreenDialSwitch> s_ClassRTI;

    cLBScreenDialSwitch();
    cLBScreenDialSwitch(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                        const Qe::PureString& path, int id);

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnScrollStarted() override;
    void OnSwitchAnimStart() override;
    void OnScrollFinished() override;
    void OnSizeChangeFinished(bool animated) override;
    void StartTouchSwitch() override;
    void InitOptions() override;
    void DeactivateVisibleOptions(bool deactivated) override;
    void DeactivateVisibleOption(int visibleIndex) override;
    void SetupVisibleOption(sVisibleOption& option, float repeatOffset) override;
    void UpdateVisibleOption(const sVisibleOption& option, float offsetFromAreaCentre, float dialPosition) override;
    int GetOptionNum() const override { return m_OptionCount; }
    sOptionInfo GetOptionInfo(int option) const override;

    // A table with another number of categories: fewer animate back to the
    // last remaining one before the strip shrinks.
    void SetOptionNum(int n);
    void SetScreen(cLBScreen* screen) { m_Screen = screen; }
    void SetInitialOption(int option) { m_InitialOption = option; }
    int GetPendingOptionNum() const { return m_PendingCount; }
    float GetSpeed() const { return m_Scroller.m_Velocity; }

    Qe::DynamicArray<sOption> m_Options;
    cLBScreen* m_Screen = nullptr;
    s32 m_InitialOption = -1;
    s32 m_OptionCount = 0;
    s32 m_PendingCount = 0;
    bool m_TouchStarted = false;

private:
    void Configure();
    int CategoryOf(int visibleIndex) const;
};

template <class T>
class tLBScreenClass : public tClassRTI<T> {
public:
    using tClassRTI<T>::tClassRTI;
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        static_cast<T*>(object.m_Object)->SerializeCustom(node, serializer);
    }
};

class cLBScreen : public cDelayedActivationScreen {
public:
    static tLBScreenClass<cLBScreen> s_ClassRTI;

    static constexpr int MaxCategories = 16;
    static constexpr int MaxExtraEntries = 4;
    static constexpr int MaxFilters = 5;
    static constexpr int MaxVisibleLists = 3;
    static constexpr int TableChangeFrames = 45;
    static constexpr float IdleTime = 20.0f;
    static constexpr float InteractionIdleTime = 120.0f;
    enum : int {
        TableSwitchId = 0,
        CategorySwitchId = 1,
        ScrollBarId = 2,
        FilterChooserId = 3,
        IndicatorId = 4,
        CategoryTextId = 5,
        FilterButtonId = 6,
        DashboardId = 7,
        ArrowLeftId = 8,
        ArrowRightId = 9,
        FirstListId = 128,
        FirstConnectId = 256,
    };

    // One list slot: a list box moved between its left (0), centre (0.5)
    // and right (1) places.
    struct sLBComponent {
        cGUIListBox* list = nullptr;
        cGUIBasicModelAnimation animation;
        cGUIQEMovieNodeOwner node;
        cGUIQEMovieNodeOwner category;
        cGUIQEMovieNodeOwner filter;
        cGUIQEMovieNodeOwner overlay;
        cMenuButtonComponent* connect = nullptr;
        Qe::SharedPointer<cBasicLeaderboardData> data;
        u8 used = 0;
        // The captions' texts as shown.
        std::u16string categoryText;
        std::u16string filterText;
    };
    struct sActiveLB {
        s32 category = -1;
        s32 slot = -1;
    };

    cLBScreen();
    ~cLBScreen() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnPostInitialize() override;
    void Activate(int arg) override;
    void StartActivation() override;
    bool OnActivate(float dt) override;
    void OnUpdate(float dt) override;
    void Deactivate(int arg) override;
    bool OnDeactivate(float dt) override;
    void Deactivated() override;
    void OnComponentEvent(int event, int id) override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnPreRender() override;
    void OnOrientationChanged(int orientation) override;
    void SetupNodes() override;
    bool OnKeyEvent(GUI::sButtonEventData& event) override;
    void OnGainKeyboardFocus() override;
    void OnLoseKeyboardFocus() override {}
    // A child block: a data source or an extra entry (more than the screen
    // holds are refused); other objects are left out.
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer);

    void OnFilterChanged(bool fromChooser);
    void OnTableChanged();
    static Qe::PureUcs2 GetFilterName(int filter);
    void UpdateFilterText(bool fromChooser);
    void UpdateFilter();
    void StepFilter();
    int OnFilterStep(int current, int step, cGUIChooserBase* chooser);
    // The table switch's extra options: one per extra entry with a
    // preloaded texture.
    void AddExtraLBs(cTableSwitchComponent::tOptionList& options);

    // The list slots and the carousel's operations.
    void SetupLBs();
    void SetupLBAnim();
    void ActivateLB(int category);
    void DeactivateLB(int category);
    void DeactivateLBByIndex(int visibleIndex);
    void SetLBPosition(int category, float position);
    void SetActiveLB(int category);
    void OnScrollStarted();
    void OnScrollFinished(bool touch);
    void SetIndicatorSize(int n);

    const cLBScreenExtraTableListEntry* FindExtraEntry(int contextId) const;
    int GetCategoryCount() const { return m_Categories.count; }
    cBasicLeaderboardData* GetCategory(int i) const
    {
        return i >= 0 && i < m_Categories.count ? m_Categories[i].get() : nullptr;
    }
    int GetExtraEntryCount() const { return m_ExtraEntries.count; }
    cLBScreenExtraTableListEntry* GetExtraEntry(int i) const { return m_ExtraEntries[i]; }
    int GetSlotCount() const { return static_cast<int>(m_Slots.size()); }
    const sLBComponent& GetSlot(int i) const { return m_Slots[i]; }
    int GetVisibleCount() const { return m_VisibleCount; }
    const sActiveLB& GetVisible(int i) const { return m_Visible[i]; }
    // The slot showing the category, -1 when it is not visible.
    int FindSlot(int category) const;
    cLBScreenDialSwitch* GetDial() const { return m_Dial; }
    cTableSwitchInterface* GetTableSwitch() const { return m_TableSwitch; }

    // Configuration.
    s32 m_Type = 1;
    Qe::String m_IndicatorClass;
    Qe::String m_ScrollBarClass;
    Qe::String m_TableSwitchClass;

    // Run time.
    cGUIQEMovieNodeOwner m_RootAnim;
    cGUIQEMovieNodeOwner m_Leaderboards;
    cGUIQEMovieNodeOwner m_ScrollArea;
    cGUIQEMovieNodeOwner m_CaptionClip;
    cGUIQEMovieNodeOwner m_FilterText;
    cGUIQEMovieNodeOwner m_IndicatorLine;
    std::u16string m_FilterCaption;  // as "Root.Leaderboards.Filter" shows it
    cTableSwitchInterface* m_TableSwitch = nullptr;
    s32 m_ContextID = -1;
    s32 m_TableIndex = -1;
    s32 m_TableCountdown = 0;
    s32 m_ReportedContextID = -1;
    s32 m_ReportedCategory = -1;
    s32 m_ReportedFilter = -1;
    s32 m_CurrentCategory = -1;
    s32 m_Filter = 2;
    s32 m_Filters[MaxFilters] = {};
    s32 m_FilterCount = 0;
    cIndicatorInterface* m_Indicator = nullptr;
    cGUIScrollBar* m_ScrollBar = nullptr;
    cGUIChooser* m_Chooser = nullptr;
    cDynamicTextComponent* m_CategoryText = nullptr;
    cMenuButtonComponent* m_FilterButton = nullptr;
    cLBScreenDialSwitch* m_Dial = nullptr;
    // Slots stay where they are made: the list boxes and animations refer
    // to their nodes.
    std::deque<sLBComponent> m_Slots;
    sActiveLB m_Visible[MaxVisibleLists];
    s32 m_VisibleCount = 0;
    s32 m_SavedItem[MaxCategories] = {};
    s32 m_SavedPlace[MaxCategories] = {};
    Qe::DynamicArray<Qe::SharedPointer<cBasicLeaderboardData>> m_Categories;
    Qe::DynamicArray<cLBScreenExtraTableListEntry*> m_ExtraEntries;
    s32 m_Scrolling = 0;
    float m_IdleTimer = IdleTime;
    bool m_Initialized = false;
    GUI::tGUIFocusableKeyboardEventHandler<cLBScreen> m_ListKeys{this};

    // The keyboard handler's names for focus.
    void OnFocused() { OnGainKeyboardFocus(); }
    void OnFocusLost() { OnLoseKeyboardFocus(); }

protected:
    bool NodeExists(const char* path) const;
    void CreateSlots();
    void ClipSlots();
    void ReportFilter();
    void SelectTable(int contextId);
    cBasicLeaderboardData* CurrentData() const { return GetCategory(m_CurrentCategory); }
    void SetCaption(cGUIQEMovieNodeOwner& node, std::u16string& kept, const Qe::PureUcs2& text);
    // The arrows while the table switch or the carousel holds the focus;
    // true when consumed.
    bool OnArrowAtCarousel(const GUI::sButtonEventData& event);
    // A scroll to the next or previous category, unless one runs.
    void SlideBoards(bool next);
};
