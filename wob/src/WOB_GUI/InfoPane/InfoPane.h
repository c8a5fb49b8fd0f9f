#pragma once
// The base of the info panes and the dial that slides them. A pane is the
// handler of a screen of its own inside the info-pane layer; it says
// whether it has something to show (panes without data are skipped when
// paging) and whether it is still loading, and slides between the layer's
// right, main and left dummy spaces while the player pages. The dial holds
// one option per pane with data (and the focused pane), in configuration
// order, each one "Area" width wide.
#include "GUI/Components/DialSwitchBaseComponent.h"
#include "GUI/Components/GUIScrollBar.h"
#include "GUI/GUIModelAnimation.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "WOB_GUI/Screens/PSP2/DelayedActivationScreen.h"
#include "qe/Array.h"
#include "qe/String.h"

class cGUIScrollBar;
class cIndicatorInterface;
class cInfoPaneLayer;
class cSimpleLabelComponent;
class cTableIconComponent;

namespace Qe {
class PlaneTexture;
}

namespace GUI {
class cGUIScreen;
}
namespace Qe::Fp {
class Space;
}
class cGUIQEMaterialNode;

class cInfoPane : public cOrientedScreenHandler {
public:
    enum : s32 {
        PaneNew = -1,
        PaneSlidingIn = 0,
        PaneIdle = 1,
        PaneDeactivating = 2,
        PaneAwaitingScrollEnd = 3,
    };
    // Component ids in the pane screen's group.
    enum : int { ScrollBarId = 128, HeaderId = 129, TableIconId = 130, IndicatorId = 131, PanelNameId = 132 };
    // The activation of a pane that slides in under the finger.
    static constexpr unsigned TouchScrollActivation = 2;
    static constexpr int MaxPanelName = 64;

    static tAbstractClassRTI<cInfoPane> s_ClassRTI;

    cInfoPane() = default;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void OnInitialize(Qe::LoadRepository& repository) override;
    void Activate(int mode) override { ActivatePane(static_cast<unsigned>(mode)); }
    void Deactivate(int mode) override { DeActivatePane(static_cast<unsigned>(mode)); }
    bool OnActivate(float dt) override;
    bool OnDeactivate(float dt) override;
    void Deactivated() override;
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }
    bool OnTouchEvent(GUI::sTouchEventData&) override { return false; }
    void OnGestureEvent(GUI::sGestureData&) override {}
    void SetupNodes() override;
    int GetOrientation() override;

    // Re-examines the table selected in the menus; sets the data-valid and
    // loading flags.
    virtual void ProcessPane(bool online, int tableContextId, int catalogueIndex) = 0;
    virtual bool IsDataValid() const { return m_DataValid; }
    virtual bool IsLoading() const { return m_Loading; }
    // Activation finished (after the slide).
    virtual void Activated();
    virtual bool OnKeyEvent(GUI::sButtonEventData&) { return false; }
    virtual void OnGainKeyboardFocus() {}
    virtual void OnLoseKeyboardFocus() {}
    virtual void OnFocusLost() {}
    virtual void OnFocused();
    virtual Qe::PureUcs2 GetHeaderText() const = 0;
    virtual Qe::PureUcs2 GetPanelNameText() const { return Qe::PureUcs2(m_PanelName, m_PanelNameLength); }
    // True: the layer leaves the table icon to the pane.
    virtual bool HasIconOverride() const { return false; }
    // False (logged with the pane's name) for a configuration the pane
    // cannot serve; the layer then leaves the pane out.
    virtual bool CheckConfiguration(Qe::PureString) const { return true; }

    void ActivatePane(unsigned mode);
    void DeActivatePane(unsigned mode);
    // The slide after a touch scroll has settled on this pane.
    void TouchActivationFinished();
    void SetHeaderText(const Qe::PureUcs2& text);
    void SetPanelNameText(const Qe::PureUcs2& text);
    void SetTableIcon(int contextId);
    void SetTableIcon(Qe::PlaneTexture* texture);
    void SetScrollbarTarget(cGUIScrollBar::cScrollableInterface* target);
    const cGUIQEMovieNodeOwner& GetContentClipArea() const;
    const cGUIQEMovieNodeOwner& GetHeaderClipArea() const;

    void SetLayer(cInfoPaneLayer* layer, int index)
    {
        m_Layer = layer;
        m_PaneIndex = index;
    }
    cInfoPaneLayer* GetLayer() const { return m_Layer; }
    int GetPaneIndex() const { return m_PaneIndex; }
    int GetPaneState() const { return m_PaneState; }
    bool IsPaneActive() const { return m_Active; }
    bool UsesQEA() const { return m_UseQEA; }
    cGUIBasicModelAnimation& GetSlideAnimation() { return m_SlideAnimation; }
    GUI::cGUIScreen* GetScreen() const { return m_Screen; }

    cInfoPaneLayer* m_Layer = nullptr;
    s32 m_PaneIndex = -1;
    bool m_UseQEA = false;
    bool m_DataValid = true;
    bool m_Loading = false;
    bool m_Active = false;
    Qe::String m_ContentRoot;
    s32 m_PaneState = PaneNew;
    cGUIBasicModelAnimation m_SlideAnimation;
    cGUIQEMovieNodeOwner m_ContentClipArea;
    cGUIQEMovieNodeOwner m_HeaderClipArea;
    cGUIQEMovieNodeOwner m_ListBoxClipArea;
    cGUIScrollBar* m_ScrollBar = nullptr;
    Qe::String m_ScrollBarClass;
    cIndicatorInterface* m_Indicator = nullptr;
    Qe::String m_IndicatorClass;
    cSimpleLabelComponent* m_HeaderLabel = nullptr;
    cSimpleLabelComponent* m_PanelNameLabel = nullptr;
    cTableIconComponent* m_TableIcon = nullptr;
    s32 m_PanelNameLength = 0;
    u16 m_PanelName[MaxPanelName] = {};
};

class cInfoPaneDialSwitchBase : public cDialSwitchBaseComponent {
public:
    struct sOption {
        float centre = 0;
        float width = 0;
        GUI::cGUIScreen* screen = nullptr;
        cInfoPane* pane = nullptr;
        cGUIQEMovieNodeOwner root;
    };

    static tAbstractClassRTI<cInfoPaneDialSwitchBase> s_ClassRTI;

    cInfoPaneDialSwitchBase();
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void OnScrollStarted() override;
    void OnSwitchAnimStart() override {}
    void OnScrollFinished() override;
    void InitOptions() override;
    void DeactivateVisibleOptions(bool deactivated) override;
    void DeactivateVisibleOption(int visibleIndex) override;
    void SetupVisibleOption(sVisibleOption& option, float repeatOffset) override;
    int GetOptionNum() const override { return m_Options.count; }
    sOptionInfo GetOptionInfo(int option) const override;
    virtual void InitAnimations(const cGUIQEMovieNodeOwner& paneBox) = 0;
    // Centres the dial on the screen's option; settles the dial when forced
    // or while it moves.
    virtual void UpdateDialPos_Silent(GUI::cGUIScreen* screen, bool force);
    // Rebuilds the options when the mask of the panes with data changed.
    virtual void CheckOptions(unsigned mask);

    void SetLayer(cInfoPaneLayer* layer) { m_Layer = layer; }
    const Qe::DynamicArray<sOption>& GetOptions() const { return m_Options; }
    unsigned GetOptionMask() const { return m_OptionMask; }

    cInfoPaneLayer* m_Layer = nullptr;
    Qe::DynamicArray<sOption> m_Options;
    u32 m_OptionMask = 0;
    bool m_UserScrollStarted = false;
    // The dial has had a first option to centre on.
    bool m_DialPositionSet = false;

protected:
    void DeactivateScreen(GUI::cGUIScreen* screen);
    // The page sound for a focus change, by the scroller's direction.
    void PlayPageTurn();
};

class cInfoPaneDefaultDialSwitch : public cInfoPaneDialSwitchBase {
public:
    static tClassRTI<cInfoPaneDefaultDialSwitch> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void InitAnimations(const cGUIQEMovieNodeOwner& paneBox) override;
    void UpdateVisibleOption(const sVisibleOption& option, float offsetFromAreaCentre, float dialPosition) override;
};

// Plays an animation of the dial's own model ("Anim") as the panes pass and
// puts the visible panes on the model's page spaces "dummy_info_page1", ...;
// the materials of the nodes "ColorMat1", ... take the GUI colour list from
// the first visible pane on. A model without page spaces hides the panes
// while they slide and leaves the settled pane where it is.
class cInfoPaneQEADialSwitch : public cInfoPaneDialSwitchBase {
public:
    static tClassRTI<cInfoPaneQEADialSwitch> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetupNodes() override;
    void Activate() override;
    void InitAnimations(const cGUIQEMovieNodeOwner&) override {}
    void UpdateVisibleOption(const sVisibleOption& option, float offsetFromAreaCentre, float dialPosition) override;
    void OnScrollFinished() override;
    // Material i takes colour (start + i) mod m, m the smaller of the colour
    // count and the option count.
    void SetColors(int start);

    int GetPageSpaceCount() const { return m_PageSpaces.count; }
    int GetMaterialCount() const { return m_Materials.count; }
    cGUIQEMaterialNode* GetMaterial(int i) const { return m_Materials[i]; }

    cGUIQEMovieNodeOwner m_Anim;

private:
    void SetAnimTime(float f);
    void PlaceOnPage(const sOption& option, int page, int priority);

    Qe::DynamicArray<Qe::Fp::Space*> m_PageSpaces;
    Qe::DynamicArray<cGUIQEMaterialNode*> m_Materials;
};
