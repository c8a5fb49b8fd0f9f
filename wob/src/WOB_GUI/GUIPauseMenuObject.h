#pragma once
// The GUI side of a running table: the layers of "pause_menu.cfg" (the
// in-game layer "InGameGUI", the info panes "InfoPane" and a main screen
// layer holding the pause, skin-only, loading and guide screens), taken
// through the table's stages, asked every frame whether the table is
// paused and drawn, and told when the player asks for the pause menu.
//
//   tableGuiHooks.createPauseMenu -> new cGUIPauseMenuObject()
//
// The in-game layer shows while the player plays; OnPause opens the pause
// screen of the player mode ("PauseScreen", "MultiPauseScreen" for online
// play, "SSPauseScreen" for two tables) on the main screen layer, whose
// screens close it again (OnDeactivatePauseMenu) or leave the table
// (ChangeToMainMenu through its "LoadingScreen"). "SkinOnlyScreen" shows
// without pausing, and a running table guide keeps the table running and
// drawn behind the guide.
//
// A configuration without "InGameGUI" or without a main screen layer is
// refused at postInitialize (logged): the table then runs without pause
// menu, and leaving it goes straight to a new main menu. "InfoPane" and
// "SkinOnlyScreen" may be missing.
//
// Render-target flags: 0x1 primary pass, 0x2 secondary pass, 0x4 the GUI
// scene in the primary pass, 0x8 in the secondary pass, 0x10 no secondary
// pass; the others are the menu object's (WOBMenuObject.h).
#include "WOB_GUI/WOBMenuObject.h"
#include "table/TableGuiHooks.h"

class cInGameGUILayer;
class cWOBDefaultLayersHolder;
class cWOBScreenLayer;

namespace GUI {
class cGUIScreen;
class cGUIScreenCollection;
} // namespace GUI

class cGUIPauseMenuObject : public cWOBMenuObject, public TablePauseMenu {
public:
    static tWOBMenuObjectClassRTI<cGUIPauseMenuObject> s_ClassRTI;
    static constexpr const char* ConfigFile = "pause_menu.cfg";

    // Render-target flags of the table's frame.
    static constexpr int PrimaryPass = 0x1;
    static constexpr int SecondaryPass = 0x2;
    static constexpr int SceneToPrimary = 0x4;
    static constexpr int SceneToSecondary = 0x8;
    static constexpr int NoSecondaryPass = 0x10;

    // 3D capable.
    cGUIPauseMenuObject();
    ~cGUIPauseMenuObject() override;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    // The running table's pause menu when it is one of these, else null.
    static cGUIPauseMenuObject* Running();

    // ---- the table's stages ----
    // The layers of "pause_menu.cfg", then the base's addTo. A table
    // entered before any menu loaded the shared layers ("layers.cfg": the
    // message boxes, the button layer, the operator menu's keys, the info
    // panes; the splash loads them otherwise, as with --table) brings them
    // up with its own, through the same stages; they stay for the process
    // as the splash's do, so a main menu after the table finds them.
    void addTo(Qe::LoadRepository& repository, cHotSeatMetaGame* metaGame, LogicTable* first,
               LogicTable* second) override;
    int addTo(Qe::LoadRepository& repository) override { return cWOBMenuObject::addTo(repository); }
    void initialize(Qe::UploadRepository& uploads) override;
    void upload() override { cWOBMenuObject::upload(); }
    // The shared layers it brought join the GUI root first; then its own
    // layers; the in-game layer shows, the screen layers start hidden.
    void postInitialize() override;
    // Whether this table brought the shared layers up.
    bool BroughtSharedLayers() const { return m_BroughtSharedLayers; }
    bool isPostInitialized() const override { return m_PostInitialized; }
    void removeFrom() override { cWOBMenuObject::removeFrom(); }
    // Hides the in-game layer, then the base's destroy.
    void destroy() override;
    void setPlayerMode(int mode) override { m_PlayerMode = mode; }
    int GetPlayerMode() const { return m_PlayerMode; }

    // ---- every frame ----
    bool IsActive() override { return true; }
    // Shows the in-game layer while the pause menu is closed, hides it
    // while it is open (with the pause-closed and pause-opened events),
    // then the GUI root's frame.
    void process(float dt) override;
    // The main screen layer shows another screen than "SkinOnlyScreen".
    bool IsPauseMenuActive() override;
    // Open and no table guide running.
    bool IsTablePaused() override;
    // The pause screen of the player mode, the press sound, the pause event
    // and the frame statistics' flush.
    void OnPause() override;
    // The main screen layer and the info panes close.
    void OnDeactivatePauseMenu();
    // The loading screen takes a new main menu and opens; the exit-session
    // event. Refused: a new main menu at once.
    void ChangeToMainMenu() override;
    // The screen opens on the main screen layer: as an entry point while
    // the layer shows, else as the layer's first screen. False (logged)
    // without a main screen layer or without that screen.
    bool Activate(Qe::PureString screen, int param);

    // ---- drawing ----
    bool RenderTable() override;
    int GetRenderTargetFlags() override;
    void setRenderFlags(int flags) override { m_RenderFlags = flags; }
    void prerender() override { cWOBMenuObject::prerender(); }
    // The GUI alone, with the stored render flags.
    void render() override;
    void RenderGUIToPrimary(int flags) override;
    void RenderGUIToSecondary(int flags);
    void RenderGUIToPrimaryAfterPost(int flags);
    void RenderGUIToSecondaryAfterPost(int flags);
    // The table's own viewport while a rectangle is set and the object is
    // post-initialised (w / h), else the display's aspect; GetViewportInfo
    // answers the same without setting the viewport.
    void SetTableViewport(float& aspect, bool& custom) override;
    void GetViewportInfo(float& aspect, bool& custom);
    void SetTableViewport(int x, int y, int w, int h);
    void ResetTableViewport() { m_CustomViewport = false; }
    void PreRenderTableGUI() override;
    Qe::Fp::Space* Get3DCameraSpace() override;

    // ---- the guide ----
    void SetTableGuideRunning(bool running) { m_TableGuideRunning = running; }
    bool IsTableGuideRunning() const { return m_TableGuideRunning; }

    // ---- the competition notices (the in-game layer's) ----
    bool IsNotifyWindowRdy();
    bool IsNotifyCounterActive() override;
    void ResetNotify() override;
    void OnResetTable() override;
    void SetNotify(const Qe::PureUcs2& text) override;

    // ---- what the table's GUI holds ----
    bool IsRefused() const { return m_Refused; }
    cWOBScreenLayer* GetMainScreenLayer() const;
    GUI::cGUILayer* GetInGameGUILayer() const { return m_InGameGUILayer.get(); }
    GUI::cGUILayer* GetInfoPaneLayer() const { return m_InfoPaneLayer.get(); }
    GUI::cGUIScreen* GetSkinOnlyScreen() const { return m_SkinOnlyScreen; }
    int GetRenderFlags() const { return m_RenderFlags; }

private:
    void ShowInGameLayer(bool show);
    static void SetLayerShown(GUI::cGUILayer* layer, bool show);
    cInGameGUILayer* InGame() const;

    Qe::SharedPointer<GUI::cGUILayer> m_MainScreenLayer;
    Qe::SharedPointer<GUI::cGUILayer> m_InGameGUILayer;
    Qe::SharedPointer<GUI::cGUILayer> m_InfoPaneLayer;
    // The holder's shared layers while this table brings them up.
    cWOBDefaultLayersHolder* m_SharedLayers = nullptr;
    bool m_BroughtSharedLayers = false;
    bool m_TableGuideRunning = false;
    bool m_CustomViewport = false;
    bool m_PostInitialized = false;
    bool m_Refused = false;
    bool m_RefusalReported = false;
    GUI::cGUIScreen* m_SkinOnlyScreen = nullptr;
    int m_ViewportX = 0;
    int m_ViewportY = 0;
    int m_ViewportW = 0;
    int m_ViewportH = 0;
    int m_PlayerMode = 0;
    int m_RenderFlags = 0;
};
