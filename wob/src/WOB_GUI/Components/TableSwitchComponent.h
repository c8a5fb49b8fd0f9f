#pragma once
// The table carousel: table icons on a straight line that the player turns
// with the pad, a drag or a tap; the icon under the dial's reference point
// is the selected table. The leaderboard and trophy screens choose their
// table with it and may add entries of their own (an owner's callback
// appends options with their own icons).
//
// The movie supplies a fixed number of icon nodes under "Icons"; they are
// recycled as options scroll in and out, so options without a free node
// are not shown. Fillers (context id -1) before and after the tables let
// the first and last table reach the middle.
//
// Component events: 1 focus gained, 2 focus lost, 4 the selected option
// changed (or the selection taken on activation was confirmed).
#include "GUI/Components/DialSwitchBaseComponent.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/Components/AutoNav.h"
#include "qe/Array.h"
#include "qe/Delegate.h"

class cGameGUIQEAnim;
class cTableSwitchComponent;

// What a screen asks of its table carousel.
class cTableSwitchInterface {
public:
    static tAbstractClassRTI<cTableSwitchInterface> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cTableSwitchInterface() = default;
    virtual bool IsActive() const = 0;
    virtual void Prev() = 0;
    virtual void Next() = 0;
    // The table to select when the options are next built.
    virtual void SetSelectedTable(int contextId) = 0;
    // The context id of the selected option; -1 for a filler or none.
    virtual int GetSelectedTable() const = 0;
    // Builds the options again, keeping the selected table.
    virtual void RefreshList() = 0;
    virtual void RefreshSelection() = 0;
    virtual GUI::cGUINavigationNode* GetNavNode() = 0;
};

template <class T>
class tTableSwitchInterface : public cTableSwitchInterface {
public:
    explicit tTableSwitchInterface(T* owner) : m_Owner(owner) {}
    bool IsActive() const override { return m_Owner->IsActive(); }
    void Prev() override { m_Owner->Prev(); }
    void Next() override { m_Owner->Next(); }
    void SetSelectedTable(int contextId) override { m_Owner->SetSelectedTable(contextId); }
    int GetSelectedTable() const override { return m_Owner->GetSelectedTable(); }
    void RefreshList() override { m_Owner->RefreshList(); }
    void RefreshSelection() override { m_Owner->RefreshSelection(); }
    GUI::cGUINavigationNode* GetNavNode() override { return m_Owner->GetNavNode(); }

    T* m_Owner;
};

class cTableSwitchComponent : public cLinearSwitchBaseComponent {
public:
    static constexpr int MaxTrophies = 5;
    enum eCatalogueMode : s8 { Catalogue_Offered = 0, Catalogue_Installed = 1, Catalogue_None = 2 };
    enum eAnimState : s8 {
        Anim_Rest = 0,
        Anim_Selecting = 1,
        Anim_Selected = 2,
        Anim_Deselecting = 3,
        Anim_FocusGained = 4,
        Anim_FocusLost = 5,
    };
    // The auto-change flag lives in the component's flag word.
    static constexpr s32 StateAutoChangeFilter = 0x80;

    struct sOption {
        float position = 0;
        float size = 0;
        s32 contextID = -1;                   // -1: a filler
        Qe::PlaneTexture* texture = nullptr;  // an owner's own icon
    };
    using tOptionList = Qe::DynamicArray<sOption>;
    // Appends an owner's options (context id and icon); positions and sizes
    // are given afterwards.
    using tOptionListCallback = Qe::Delegate<void(tOptionList&)>;
    static void AppendOption(tOptionList& list, int contextId, Qe::PlaneTexture* texture);

    struct sTableNode {
        sTableNode();
        ~sTableNode();
        sTableNode(const sTableNode&) = delete;
        sTableNode& operator=(const sTableNode&) = delete;

        cGUIQEMovieNodeOwner root;
        cGUIQEMovieNodeOwner icon;
        cGUIQEMovieNodeOwner anim;
        cGUIQEMovieNodeOwner focusAnim;
        cGUIQEMovieNodeOwner flashAnim;
        cGUIQEMovieNodeOwner selection;
        cGUIQEMovieNodeOwner flash;
        cGUIQEMovieNodeOwner particle;
        cGUIQEMovieNodeOwner area;
        cGUIQEMovieNodeOwner trophies[MaxTrophies];
        s32 trophyCount = 0;
        cGUIQETexture texture;
        s32 contextID = -1;
        s32 option = -1;
        bool inUse = false;
        bool selected = false;
        s8 animState = Anim_Rest;
    };

    static tClassRTI<cTableSwitchComponent> s_ClassRTI;

    cTableSwitchComponent();
    cTableSwitchComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                          const Qe::PureString& path, int id);
    ~cTableSwitchComponent() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie) override;
    void SetupNodes() override;
    bool IsNavigationActive() const override;
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void OnFocused() override;
    void OnFocusLost() override;
    void OnGesture(GUI::sGestureData& gesture) override;
    void Next() override;
    void Prev() override;
    void OnScrollStarted() override;
    void OnScrollFinished() override;
    void OnDialPositionChanged() override;
    void InitOptions() override;
    void DeactivateVisibleOptions(bool deactivated) override;
    void DeactivateVisibleOption(int visibleIndex) override;
    void SetupVisibleOption(sVisibleOption& option, float repeatOffset) override;
    void UpdateVisibleOption(const sVisibleOption& option, float offsetFromAreaCentre, float dialPosition) override;
    int GetOptionNum() const override { return m_Options.count; }
    sOptionInfo GetOptionInfo(int option) const override;
    virtual void RefreshSelection();
    // Fillers on each side for an option spacing.
    virtual int GetFillerNum(float spacing) const;

    // Settings.
    void SetFilter(int axis) { m_Axis = axis; }
    void SetAutoChangeFilter(bool on);
    void SetFocusable(bool on) { m_Focusable = on; }
    void SetShowTrophies(bool on) { m_ShowTrophies = on; }
    void SetCatalogueMode(int mode) { m_CatalogueMode = static_cast<s8>(mode); }
    void SetOptionListCallback(const tOptionListCallback& callback) { m_OptionListCallback = callback; }

    // The interface's questions.
    bool IsActive() const { return (m_State & StateActive) != 0; }
    void SetSelectedTable(int contextId) { m_PreferredID = contextId; }
    int GetSelectedTable() const;
    void RefreshList();

    cTableSwitchInterface* GetTableSwitchInterface() { return &m_Interface; }
    const cGUIQEMovieNodeOwner& GetAutoNavArea() const { return m_Area; }
    const tOptionList& GetOptions() const { return m_Options; }
    int GetSelectedIndex() const { return m_SelectedIndex; }
    int GetTableOptionCount() const { return m_TableOptions; }
    float GetIconScale() const { return m_IconScale; }
    bool IsSelectionPending() const { return m_SelectionPending; }
    int GetTableNodeCount() const { return m_TableNodes.count; }
    const sTableNode& GetTableNode(int i) const { return *m_TableNodes[i]; }

    tTableSwitchInterface<cTableSwitchComponent> m_Interface;
    tWOBAutoNavInterface<cTableSwitchComponent> m_AutoNav;

protected:
    void Construct();
    void SetupTableNode(int optionIndex);
    void UpdateSelection(int optionIndex);
    sTableNode* NodeOfOption(int optionIndex) const;
    bool IsTableOption(int optionIndex) const;
    void SetNodeSelected(sTableNode& node, bool animated);
    void SetNodeDeselected(sTableNode& node, bool animated);
    void ResetAnimState(sTableNode& node);
    void HideNode(sTableNode& node);
    void AddOption(int contextId, Qe::PlaneTexture* texture, float spacing);
    bool HasFocusAnim(const sTableNode& node) const { return node.focusAnim.IsValid(); }

    s32 m_ConfiguredAxis = Axis_Horizontal;
    s32 m_PreferredID = -1;
    s32 m_SelectedIndex = -1;
    float m_IconScale = 1.0f;
    s8 m_CatalogueMode = Catalogue_Offered;
    bool m_ShowTrophies = false;
    bool m_Focusable = false;
    s8 m_TableOptions = 0;
    bool m_TouchSelection = false;
    bool m_SelectionPending = false;
    s32 m_SelectClip = -1;
    s32 m_DefaultClip = -1;
    s32 m_FocusOnClip = -1;
    s32 m_FocusOffClip = -1;
    tOptionListCallback m_OptionListCallback;
    cGUIQEMovieNodeOwner m_ClipArea;
    Qe::DynamicArray<sTableNode*> m_TableNodes;
    tOptionList m_Options;
};

// The carousel whose movie's own animation "Anim" moves the icons: the
// options in a window around the selection sit on the model's spaces
// "dummy_table_icon01", "dummy_table_icon02", ...
class cWIIUTableSwitchComponent : public cTableSwitchComponent {
public:
    static tClassRTI<cWIIUTableSwitchComponent> s_ClassRTI;

    using cTableSwitchComponent::cTableSwitchComponent;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Activate() override;
    void OnDialPositionChanged() override;
    void UpdateVisibleOption(const sVisibleOption&, float, float) override {}
    int GetFillerNum(float spacing) const override;

    int GetSpaceCount() const { return m_Spaces.count; }

protected:
    cGUIQEMovieNodeOwner m_CarouselAnim;
    Qe::DynamicArray<Qe::Fp::Space*> m_Spaces;
};

// The carousel of one catalogue group: every option visible at once on a
// wrapping dial, the component's "Anim" posed by the dial's phase.
class cKP2TableSwitchComponent : public cTableSwitchComponent {
public:
    static tClassRTI<cKP2TableSwitchComponent> s_ClassRTI;

    using cTableSwitchComponent::cTableSwitchComponent;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Disable() override;
    void Enable() override;
    void UpdateDialAnim(const Qe::Vector2_float& position) override;
    void OnDialPositionChanged() override;
    void InitOptions() override;
    void UpdateVisibleOption(const sVisibleOption& option, float offsetFromAreaCentre, float dialPosition) override;

    void SetGroup(int group) { m_Group = group; }
    int GetGroup() const { return m_Group; }

protected:
    cGUIQEMovieNodeOwner m_CarouselAnim;
    s32 m_Group = -1;
};
