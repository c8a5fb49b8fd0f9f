#pragma once
// From the end of the boot to the main menu, and back to it after a table:
//
//   cGUIStarterObject -> cGUISplashObjectP1 (the splash loads and starts)
//   -> cGUISplashObjectP2 (the main menu loads behind the splash)
//   -> cGUIMainMenuGameFlowObject (the main menu runs)
//
// Each change is taken in the first frame in which the flow manager is
// idle and no change is pending; P2 waits for clip 0 of the splash to end.
// Leaving a table goes straight to a new cGUIMainMenuGameFlowObject.
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "shell/GameFlow.h"
#include "qe/SharedPointer.h"

class cSplashLayer;
class cWOBScreenLayer;
class cWOBDefaultLayersHolder;
class cGUIMsgBoxProcess;

// The starter's menu object: no layers; only its render is used.
class cGUIStarterMenuObject : public cWOBMenuObject {
public:
    int addTo(Qe::LoadRepository&) override { return 0; }
    void initialize(Qe::UploadRepository&) override {}
    void upload() override {}
    void postInitialize() override {}
    void removeFrom() override {}
    void destroy() override {}
    void process(float) override {}
    void prerender() override {}
    // The main frame buffer and viewport without clearing, the empty scene
    // and the post effect.
    void render() override;
};

// The splash's menu object: one layer, the "SplashPlayer".
class cSplashMenuObject : public cWOBMenuObject {
public:
    cSplashMenuObject();
    void upload() override;
    void postInitialize() override;
    void removeFrom() override;
    void render() override;

    cSplashLayer* GetSplash() const { return m_Splash.get(); }

private:
    Qe::SharedPointer<cSplashLayer> m_Splash;
};

// The main menu: the layers of "main_menu.cfg"; opens the first screen on
// its main screen layer.
class cGUIMainMenuObject : public cWOBMenuObject {
public:
    static tWOBMenuObjectClassRTI<cGUIMainMenuObject> s_ClassRTI;

    explicit cGUIMainMenuObject(bool firstStart = false);
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void postInitialize() override;
    void destroy() override;
    void process(float dt) override;
    void render() override;
    Qe::Fp::Space* Get3DCameraSpace() override;
    void RenderGUIToPrimaryAfterPost(int flags);

    bool IsFirstStart() const { return m_FirstStart; }
    cWOBScreenLayer* GetMainScreenLayer() const { return m_MainScreenLayer.get(); }
    // The profile box of the first start, while it lasts.
    cGUIMsgBoxProcess* GetProfileBox() const { return m_ProfileBox.Get(); }

private:
    void OnCatalogueChanged();
    void OnProfileBoxOk(cGUIMsgBoxProcess*);

    bool m_FirstStart;
    PlatformLib::EventHandler<void()> m_CatalogueHandler;
    Qe::SharedPointer<cWOBScreenLayer> m_MainScreenLayer;
    PlatformLib::RCOReference<cGUIMsgBoxProcess> m_ProfileBox;
};

class cGUIStarterObject : public GameFlowObject {
public:
    void removeFrom() override;
    void process(float dt) override;
    void render() override;
    void onResolutionChanged() override;

    bool IsArmed() const { return m_Armed; }

private:
    cGUIStarterMenuObject m_Menu;
    bool m_Armed = true;
};

class cGUISplashObjectP1 : public GameFlowObject {
public:
    cGUISplashObjectP1();
    int addTo(Qe::LoadRepository& repository) override;
    void initialize(Qe::UploadRepository& uploads) override;
    void upload() override;
    void postInitialize() override;
    void removeFrom() override;
    void destroy() override {}
    void process(float dt) override;
    void prerender() override;
    void render() override;
    void onResolutionChanged() override;

    cSplashMenuObject* GetSplashMenu() const { return m_Splash; }

private:
    cSplashMenuObject* m_Splash;  // handed on to P2
    bool m_Armed = false;
};

class cGUISplashObjectP2 : public GameFlowObject {
public:
    explicit cGUISplashObjectP2(cSplashMenuObject* splash);
    // The default layers and "main_menu.cfg" load behind the splash.
    int addTo(Qe::LoadRepository& repository) override;
    void initialize(Qe::UploadRepository&) override {}
    void upload() override;
    void removeFrom() override;
    void destroy() override;
    void process(float dt) override;
    void prerender() override;
    void render() override;
    void onResolutionChanged() override;

    cSplashMenuObject* GetSplashMenu() const { return m_Splash; }
    cGUIMainMenuObject* GetMainMenu() const { return m_MainMenu; }

private:
    cSplashMenuObject* m_Splash;
    cGUIMainMenuObject* m_MainMenu;
    cWOBDefaultLayersHolder* m_Layers;
};

class cGUIMainMenuGameFlowObject : public GameFlowObject {
public:
    // With a menu object, it and the holder are used as they are (built);
    // without, a new cGUIMainMenuObject(firstStart) and the holder's default
    // layers (unless already added) are built here.
    cGUIMainMenuGameFlowObject(cGUIMainMenuObject* menu, cWOBDefaultLayersHolder* layers, bool firstStart);
    ~cGUIMainMenuGameFlowObject() override;
    int addTo(Qe::LoadRepository& repository) override;
    void initialize(Qe::UploadRepository& uploads) override;
    void upload() override;
    void postInitialize() override;
    void removeFrom() override;
    void destroy() override;
    void process(float dt) override;
    void prerender() override;
    void render() override;
    void onResolutionChanged() override;

    cGUIMainMenuObject* GetMenu() const { return m_Menu; }

private:
    cGUIMainMenuObject* m_Menu;
    cWOBDefaultLayersHolder* m_Layers;
    bool m_OwnsBuilding;
};
