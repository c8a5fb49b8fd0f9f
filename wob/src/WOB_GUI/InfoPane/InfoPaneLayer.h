#pragma once
// The info-pane layer: a framed box beside the menus ("Root.PaneBox" of its
// movie) that pages through panes about the table selected in the menus,
// one at a time, slid by a dial under the finger. Screens switch it on and
// off by name through cWOBActivatableLayerInterface; while shown it holds
// the info-pane spot of the screen layer "Screens". Left alone it pages by
// itself once 20 s after it was shown and once 120 s after the player paged.
//
// Keys: "SupportOrientationChange", "Movie", "LandscapeMovie",
// "PortraitMovie", "Indicator", "ScrollBar", "DialSwitch" (class names; the
// dial defaults to cInfoPaneDefaultDialSwitch), "IndicatorMinSize". Every
// child block is a pane: its name is the pane screen's, "Handler" a block or
// a class name (a cInfoPane), "Movie" and "MovieP" its movies.
#include "GUI/GUIComponent.h"
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUITouchInputHandler.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"
#include "qe/Array.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

class cDynamicTextComponent;
class cGUIScrollBar;
class cIndicatorInterface;
class cInfoPane;
class cInfoPaneDialSwitchBase;
class cTableIconComponent;
class cWOBScreenLayer;

namespace Qe {
class PlaneTexture;
}

namespace GUI {
class cGUIScreen;
}

namespace Qe::Fp {
class Scene;
class Space;
}

class cInfoPaneLayer : public cWOBGUILayer {
public:
    enum : s32 {
        StateInactive = 0,
        StateAsked = 1,
        StateActivating = 2,
        StateShown = 3,
        StateSliding = 5,
        StateDeactivating = 6,
    };
    // Component ids in the layer's group.
    enum : int {
        IndicatorId = 0,
        DialSwitchId = 1,
        ScrollBarId = 2,
        TableIconId = 3,
        HeaderId = 4,
        ArrowLeftId = 5,
        ArrowRightId = 6,
        PanelNameId = 9,
        SkillzButtonId = 10,
    };
    static constexpr float FirstAdvanceTime = 20.0f;
    static constexpr float UserAdvanceTime = 120.0f;
    static constexpr s8 KeyboardPriority = 10;
    static constexpr s8 KeyboardId = 110;

    static GUI::tGUILayerClassRTI<cInfoPaneLayer> s_ClassRTI;

    cInfoPaneLayer();
    ~cInfoPaneLayer() override;
    cInfoPaneLayer(const cInfoPaneLayer&) = delete;
    cInfoPaneLayer& operator=(const cInfoPaneLayer&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void Upload(Qe::UploadRepository& repository) override;
    void PostInitialize() override;
    void Process(float dt) override;
    void PreRender() override;
    void Render() override;
    bool IsActive() const override { return m_State != StateInactive; }
    bool HandleInput() const override { return true; }
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    bool OnTouchEvent(GUI::sTouchEventData& event) override;
    void OnGestureEvent(GUI::sGestureData& gesture) override;
    void PrepareForOrientationChange() override;
    bool IsReadyForOrientationChange() const override { return m_State == StateAsked; }
    void BeReadyForOrientationChangeNow() override;
    void ChangeOrientation(int) override {}
    // The layer is never given a menu object: one given is refused with a
    // message (a layer in a menu's file is a data fault).
    void SetOwner(cWOBMenuObject* owner) override;

    void Activate(unsigned flags);
    void Deactivate(unsigned flags);
    // Some pane has data about the selected table (each pane asked as
    // every frame asks it): a box without any would show an empty frame.
    bool HasSomethingToShow();
    void Deactivated();

    // Appends a pane (the layer owns the handler from here on).
    void AddPane(Qe::PureString name, Qe::PureString movie, Qe::PureString portraitMovie, cInfoPane* pane);
    // Lets every pane re-examine the selected table and the online state,
    // rebuilds the valid panes and pages on when the time has come.
    void UpdatePanes(float dt);
    void OnNextPane(bool user);
    void OnPrevPane(bool user);
    void OnScrollStarted(bool user);
    void OnScrollFinished();
    // False when the screen is focused already.
    bool SetFocusedPane(GUI::cGUIScreen* screen);
    void AddToActivePanes(GUI::cGUIScreen* screen);
    void RemoveFromActivePanes(GUI::cGUIScreen* screen);
    void HideScrollbar();
    void OnComponentEvent(int event, int componentId);

    // The keyboard handler's side: the focused pane first, then paging.
    bool OnKeyEvent(GUI::sButtonEventData& event);
    void OnFocused() { OnGainKeyboardFocus(); }
    void OnFocusLost() { OnLoseKeyboardFocus(); }
    void OnGainKeyboardFocus();
    void OnLoseKeyboardFocus();
    GUI::tGUIFocusableKeyboardEventHandler<cInfoPaneLayer>& GetKeyboardHandler() { return m_KeyboardHandler; }

    void SetHeaderText(const Qe::PureUcs2& text, bool force);
    void SetPanelNameText(const Qe::PureUcs2& text, bool force);
    void SetTableIcon(int contextId);
    void SetTableIcon(Qe::PlaneTexture* texture);
    Qe::Fp::Space* GetDummySpaceLeft() const;
    Qe::Fp::Space* GetDummySpaceMain() const;
    Qe::Fp::Space* GetDummySpaceRight() const;
    const cGUIQEMovieNodeOwner& GetContentClipArea() const { return m_ContentClipArea; }
    const cGUIQEMovieNodeOwner& GetHeaderClipArea() const { return m_HeaderClipArea; }
    // The box's header and pane-name texts (null without their nodes).
    const cDynamicTextComponent* GetHeader() const { return m_Header; }
    const cDynamicTextComponent* GetPanelName() const { return m_PanelName; }
    cGUIScrollBar* GetScrollBar() const { return m_ScrollBar; }

    // A component of a configured class on `path` of the movie, added to the
    // group with that id; null without class or node, or for a class that
    // is no component (logged with `owner`).
    static GUI::cGUIComponent* CreateConfiguredComponent(GUI::cGUIComponentGroup& group,
                                                         const Qe::SharedPointer<cGUIQEMovie>& movie,
                                                         const Qe::String& className, const char* path, int id,
                                                         Qe::PureString owner);
    static bool MovieHasNode(const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path);
    // The pane of a pane screen (null for none).
    static cInfoPane* PaneOf(const GUI::cGUIScreen* screen);
    int PaneIndexOf(const GUI::cGUIScreen* screen) const;
    const Qe::DynamicArray<GUI::cGUIScreen*>& GetPanes() const { return m_Panes; }
    const Qe::DynamicArray<GUI::cGUIScreen*>& GetValidPanes() const { return m_ValidPanes; }
    const Qe::DynamicArray<GUI::cGUIScreen*>& GetActivePanes() const { return m_ActivePanes; }
    GUI::cGUIScreen* GetFocusedPane() const { return m_FocusedPane; }
    cInfoPaneDialSwitchBase* GetDialSwitch() const { return m_DialSwitch; }
    int GetState() const { return m_State; }
    float GetAdvanceTimer() const { return m_AdvanceTimer; }
    int GetShownTableID() const { return m_ShownTableID; }
    int GetIconTableID() const { return m_IconTableID; }
    cTableIconComponent* GetTableIcon() const { return m_TableIcon; }
    // The current slide was started by the player.
    bool IsUserScroll() const { return m_UserScroll; }
    // The leaderboard pane that last reported its board after a player's
    // slide.
    const Qe::String& GetLastReportedLBPane() const { return m_LastReportedLBPane; }
    void SetLastReportedLBPane(const Qe::String& name) { m_LastReportedLBPane = name; }
    cGUIQEMovieNodeOwner& GetTouchArea() { return m_TouchArea; }
    int GetOrientation() const { return m_Orientation; }
    const Qe::SharedPointer<cGUIQEMovie>& GetMovie() const { return m_Movie; }

    void SetMovieName(Qe::PureString name);
    Qe::PureString GetMovieName() const;
    void SetLandscapeMovieName(Qe::PureString name);
    Qe::PureString GetLandscapeMovieName() const;
    void SetPortraitMovieName(Qe::PureString name);
    Qe::PureString GetPortraitMovieName() const;

    bool m_SupportOrientationChange = false;
    Qe::String m_IndicatorClass;
    Qe::String m_ScrollBarClass;
    Qe::String m_DialSwitchClass;
    float m_IndicatorMinSize = 0.34f;

    tWOBActivatableLayerInterface<cInfoPaneLayer> m_ActivatableInterface{this};

private:
    void StartActivate();
    void SetupNodes();
    void SelectMovie();
    // Plays "out", or turns a playing clip round.
    void PlayOut();
    void DeactivateActivePanes();
    void RemoveKeyboardHandler();
    Qe::Fp::Space* DummySpace(const cGUIQEMovieNodeOwner& node, const char* modelSpace) const;
    bool AnimPlaying() const;

    Qe::DynamicArray<GUI::cGUIScreen*> m_Panes;
    Qe::DynamicArray<GUI::cGUIScreen*> m_ValidPanes;
    Qe::DynamicArray<GUI::cGUIScreen*> m_ActivePanes;
    GUI::cGUIScreen* m_FocusedPane = nullptr;
    bool m_AnimationsInitialised = false;
    u8 m_Orientation = 0;
    bool m_Reactivate = false;
    // Asked for while the box still stood in the spot of a screen layer
    // that has gone: shown again in the new layer's spot once it is free.
    bool m_AskedElsewhere = false;
    // The screen layer whose info-pane spot the box holds (compared only).
    const cWOBScreenLayer* m_SpotLayer = nullptr;
    float m_AdvanceTimer = FirstAdvanceTime;
    bool m_UserScroll = false;
    Qe::String m_LastReportedLBPane;
    Qe::Fp::Scene* m_Scene = nullptr;
    Qe::SharedPointer<cGUIQEMovie> m_Movie;
    Qe::SharedPointer<cGUIQEMovie> m_ConfiguredMovie;
    Qe::SharedPointer<cGUIQEMovie> m_LandscapeMovie;
    Qe::SharedPointer<cGUIQEMovie> m_PortraitMovie;
    cGUIQEMovieNodeOwner m_Anim;
    cGUIQEMovieNodeOwner m_PaneBox;
    cGUIQEMovieNodeOwner m_TouchArea;
    cGUIQEMovieNodeOwner m_LeftTouchArea;
    cGUIQEMovieNodeOwner m_RightTouchArea;
    cGUIQEMovieNodeOwner m_ContentClipArea;
    cGUIQEMovieNodeOwner m_HeaderClipArea;
    cGUIQEMovieNodeOwner m_ListBoxClipArea;
    cGUIQEMovieNodeOwner m_DummySpaceLeft;
    cGUIQEMovieNodeOwner m_DummySpaceMain;
    cGUIQEMovieNodeOwner m_DummySpaceRight;
    cGUIQEMovieNodeOwner m_Focus;
    GUI::cGUIComponentGroup m_Group;
    GUI::cGUITouchHandler m_TouchHandler;
    s32 m_State = StateInactive;
    s32 m_ShownTableID = -1;
    s32 m_IconTableID = -1;
    cIndicatorInterface* m_Indicator = nullptr;
    cGUIScrollBar* m_ScrollBar = nullptr;
    cInfoPaneDialSwitchBase* m_DialSwitch = nullptr;
    cDynamicTextComponent* m_Header = nullptr;
    cDynamicTextComponent* m_PanelName = nullptr;
    cTableIconComponent* m_TableIcon = nullptr;
    GUI::tGUIFocusableKeyboardEventHandler<cInfoPaneLayer> m_KeyboardHandler{this};
};
