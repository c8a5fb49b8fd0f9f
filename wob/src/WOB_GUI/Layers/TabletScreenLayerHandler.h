#pragma once
// The screen-layer handlers of the menus. The tablet handler draws what
// every screen of its layer shares: the title, the back and home buttons,
// the looping background animation; it routes the back key and the two
// buttons to the active screen and leaves screens that need the network
// when the player is offline. The TQ, HRB and KP3 variants change node
// names and add background effects.
//
// Configuration key of the tablet handlers: "ComponentPrefix" (default
// "Root"). Each child block of the screen layer is one screen, with keys
// "Handler" (a block, a ".cfg" file name or a class name), "Movie",
// "MovieP" (only with orientation support), "Independent",
// "PlayBackgroundAnim"; a block with "Template" takes the keys it lacks,
// the screen logic's own among them, from that template.
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "WOB_GUI/Layers/WOBScreenLayerHandler.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

class cDelayedActivationScreen;
class cDynamicTextComponent;
class cGUIMsgBoxProcess;
class cGUIMultiScreenButton;
class cOrientedScreenHandler;

namespace GUI {
class cGUIScreen;
class cGUIScreenCollection;
class cGUINavigationNode;
} // namespace GUI

// The screen logic of a "Handler" value: a block built in place, a ".cfg"
// file's first object, or a class of that name. Anything that is no
// cOrientedScreenHandler is destroyed again (null, logged with `screen`).
cOrientedScreenHandler* MakeScreenHandler(const Qe::ConfigValue& value, cConfigSerializer* serializer,
                                          Qe::PureString screen);
// The screen of a child block with that logic (taken): with orientation
// support a cOrientedScreen over the block's "Movie" and "MovieP", else a
// cWOBGUIScreen over "Movie"; a key the block lacks is taken from `shared`
// (its template), when given.
GUI::cGUIScreen* MakeScreenOfBlock(cOrientedScreenHandler* logic, const Qe::ConfigNode& node, bool oriented,
                                   GUI::cGUIScreenCollection* collection, const Qe::Config* shared = nullptr);

// An abstract level with no behaviour of its own.
class cPSScreenLayerHandler : public cWOBScreenLayerHandler {
public:
    static tAbstractClassRTI<cPSScreenLayerHandler> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
};

class cTabletScreenLayerHandler : public cPSScreenLayerHandler {
public:
    static tClassRTI<cTabletScreenLayerHandler> s_ClassRTI;

    // Component ids in the layer's group.
    enum : int { TitleId = 0, HomeId = 1, BackId = 2 };
    static constexpr int KeyboardPriority = 10;

    cTabletScreenLayerHandler();
    ~cTabletScreenLayerHandler() override;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // The title (only when its node exists) and the home and back buttons.
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void PostInitialize() override;
    void Activate(int flags) override;
    void Deactivated() override;
    void Destroy() override;
    // Leaves a fully active screen that needs the network while the player
    // is offline ("GO_ONLINE", one box at a time).
    void Update(float dt) override;
    // The tablet's size on the back and home plates of the portrait background.
    void PlaceButtonsForTablet();
    // The back key (GUI buttons 1 and 12) goes to the active screen's
    // OnDefaultBack; swallowed even without one.
    bool OnButtonEvent(GUI::sButtonEventData& event) override;
    void SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie) override;
    void CreateScreen(const Qe::ConfigNode& node, cConfigSerializer* serializer) override;

    virtual void SetTitle(const Qe::PureUcs2& text, int);
    virtual void HideTitle(bool clear);
    virtual void SetTooltip(const Qe::PureUcs2&) {}
    virtual void HideTooltip(bool) {}
    virtual void ShowBackButton(GUI::cGUINavigationNode* node);
    virtual void HideBackButton();
    virtual void ShowHomeButton(GUI::cGUINavigationNode* node);
    virtual void HideHomeButton();
    virtual void ShowDarkenScreen() {}
    virtual void HideDarkenScreen() {}
    virtual void ChangeBGState(int state) { m_BGState = state; }
    virtual void OnStartLoad() {}
    virtual void OnLoadEnd() {}

    // The home and back buttons and the title of the layer's group.
    void OnComponentEvent(int event, int componentId);

    cDynamicTextComponent* GetTitle() const { return m_Title; }
    cGUIMultiScreenButton* GetHomeButton() const { return m_Home; }
    cGUIMultiScreenButton* GetBackButton() const { return m_Back; }
    int GetBGState() const { return m_BGState; }
    const Qe::SharedPointer<cGUIQEMovie>& GetMovie() const { return m_Movie; }
    GUI::cGUIFocusableKeyboardEventDispatcher& GetKeyboardDispatcher() { return m_Keyboard; }
    cGUIQEMovieNodeOwner& GetBackgroundAnim() { return m_BackgroundAnim; }
    // The screen-logic of the layer's fully active current screen, when it
    // is a cDelayedActivationScreen.
    cDelayedActivationScreen* GetActiveFullScreen() const;
    // The "GO_ONLINE" box of the last offline check, while it lasts.
    bool IsGoOnlineBoxOpen() const;
    const cGUIMsgBoxProcess* GetGoOnlineBox() const { return m_GoOnlineBox.Get(); }

    void SetComponentPrefix(Qe::PureString prefix) { m_ComponentPrefix = prefix; }
    Qe::PureString GetComponentPrefix() const
    {
        return Qe::PureString(m_ComponentPrefix.data(), m_ComponentPrefix.length());
    }

    Qe::EmbeddedString<64> m_ComponentPrefix = "Root";
    // On the tablet the back and home plates of the portrait background
    // are drawn this many times their size on their places ("TabletScale";
    // the phone and the landscape background keep the model's size).
    float m_TabletScale = 1.0f;
    void SetTabletScale(float scale) { m_TabletScale = scale > 0.0f ? scale : 1.0f; }
    float GetTabletScale() const { return m_TabletScale; }

protected:
    // The node paths of the three components (prefixed here).
    virtual Qe::String TitlePath() const;
    virtual Qe::String HomePath() const;
    virtual Qe::String BackPath() const;
    // Whether the title is made even without its node.
    virtual bool AlwaysCreateTitle() const { return false; }
    // Neither during a flow change nor while the layer turns.
    bool AcceptsInput() const;
    void ShowButton(cGUIMultiScreenButton* button, int id, GUI::cGUINavigationNode* node);
    void HideButton(cGUIMultiScreenButton* button, int id);
    void StartBackgroundLoop();
    void AddKeyboard();
    void RemoveKeyboard();

    Qe::SharedPointer<cGUIQEMovie> m_Movie;
    cGUIQEMovieNodeOwner m_BackgroundAnim;
    cGUIQEMovieNodeOwner m_SecondNode;
    int m_BGState = 0;
    GUI::cGUIFocusableKeyboardEventDispatcher m_Keyboard;
    cDynamicTextComponent* m_Title = nullptr;
    cGUIMultiScreenButton* m_Home = nullptr;
    cGUIMultiScreenButton* m_Back = nullptr;
    bool m_KeyboardAdded = false;
    PlatformLib::RCOReference<cGUIMsgBoxProcess> m_GoOnlineBox;
};

class cTabletTQScreenLayerHandler : public cTabletScreenLayerHandler {
public:
    static tClassRTI<cTabletTQScreenLayerHandler> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // Links the tablet skin layer's movies to the screen layer's.
    void PostInitialize() override;
    // Also its own state again for 255, the "Skin" layer on, the resolution.
    void Activate(int flags) override;
    void Deactivated() override;
    void Destroy() override;
    void SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie) override;
    // Places the background model's resolution dummies at the camera's
    // corners and tells the active screen.
    void SetResolution() override;
    // Bit value 2 hides the title background.
    void ChangeBGState(int state) override;

    cGUIQEMovieNodeOwner& GetTitleBackground() { return m_SecondNode; }
    cGUIQEMovieNodeOwner& GetModelNode() { return m_ModelNode; }

protected:
    Qe::String TitlePath() const override { return Qe::String("Root.Background.Title.Text"); }
    Qe::String HomePath() const override { return Qe::String("Root.Background.Home"); }
    Qe::String BackPath() const override { return Qe::String("Root.Background.Back"); }
    void ActivateSkinLayer();
    void DeactivateSkinLayer();
    void UnlinkSkinLayer();

    cGUIQEMovieNodeOwner m_ModelNode;
    int m_TQState = 0;
    bool m_SkinLinked = false;
};

class cTabletHRBScreenLayerHandler : public cTabletTQScreenLayerHandler {
public:
    static tClassRTI<cTabletHRBScreenLayerHandler> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie) override;
    // With the panel hidden: plays "in" and rewinds the panel animation.
    void ShowBackButton(GUI::cGUINavigationNode* node) override;
    // With the panel shown: plays "out".
    void HideBackButton() override;

    bool IsBackPanelHidden() const { return m_BackPanelHidden; }

protected:
    cGUIQEMovieNodeOwner m_AnimHomeBack;
    cGUIQEMovieNodeOwner m_AnimPanel;
    bool m_BackPanelHidden = true;
};

class cTabletKP3ScreenLayerHandler : public cTabletScreenLayerHandler {
public:
    static tClassRTI<cTabletKP3ScreenLayerHandler> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void SetMovie(const Qe::SharedPointer<cGUIQEMovie>& movie) override;
    // Shows or hides "Root.BG" (the layer's navigator asks for it).
    void UpdateBackgroundAnimation(bool show);

    cGUIQEMovieNodeOwner& GetBG() { return m_BG; }

protected:
    Qe::String TitlePath() const override { return Qe::String("Root.Title.Text"); }
    Qe::String HomePath() const override { return Qe::String("Root.Home"); }
    Qe::String BackPath() const override { return Qe::String("Root.Back"); }
    bool AlwaysCreateTitle() const override { return true; }

    cGUIQEMovieNodeOwner m_BG;
};
