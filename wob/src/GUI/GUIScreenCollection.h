#pragma once
// A screen collection is a layer holding named screens of which at most one
// is current. It keeps a navigation history (forward to a named screen, back
// again), lets leaving screens finish deactivating while the next one
// activates, and routes the layer's input to the current screen only. Which
// screens stay active beneath the current one is the navigator's policy.
#include "GUI/GUILayer.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/Array.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

namespace Qe::Fp {
class Scene;
}

namespace GUI {

class cGUIScreen;
class cGUIScreenCollection;

// The flag arguments are passed unchanged to the screens' Activate and
// Deactivate.
class cGUIScreenCollectionNavigationInterface : public Qe::VSharedObject {
public:
    static tAbstractClassRTI<cGUIScreenCollectionNavigationInterface> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    ~cGUIScreenCollectionNavigationInterface() override = default;
    virtual void NavForward(const Qe::PureString& name, unsigned activateFlags, unsigned deactivateFlags) = 0;
    virtual void NavBack(unsigned count, unsigned activateFlags, unsigned deactivateFlags) = 0;
    virtual void NavBackPrevious(unsigned activateFlags, unsigned deactivateFlags) = 0;
    virtual void NavBackTo(const Qe::PureString& name, unsigned activateFlags, unsigned deactivateFlags) = 0;
    virtual void NavBackToEntryPoint(unsigned activateFlags, unsigned deactivateFlags) = 0;
    virtual void NavToEntryPoint(const Qe::PureString& name, unsigned activateFlags, unsigned deactivateFlags) = 0;
    virtual void NavForwardFromEntryPoint(const Qe::PureString& entry, const Qe::PureString& name,
                                          unsigned activateFlags, unsigned deactivateFlags) = 0;

    void SetCollection(cGUIScreenCollection* collection) { m_Collection = collection; }
    cGUIScreenCollection* GetCollection() const { return m_Collection; }

protected:
    // When there is a current screen: its Deactivate, and into the
    // background list while it still winds down.
    void DeactivateAndParkCurrent(unsigned deactivateFlags);

    cGUIScreenCollection* m_Collection = nullptr;
};

// Every collection's own navigator: one current screen, the others winding
// down.
class cDefaultGUIScreenCollectionNavigator : public cGUIScreenCollectionNavigationInterface {
public:
    static tClassRTI<cDefaultGUIScreenCollectionNavigator> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void NavForward(const Qe::PureString& name, unsigned activateFlags, unsigned deactivateFlags) override;
    void NavBack(unsigned count, unsigned activateFlags, unsigned deactivateFlags) override;
    // This navigator keeps no visit log: nothing happens.
    void NavBackPrevious(unsigned activateFlags, unsigned deactivateFlags) override;
    void NavBackTo(const Qe::PureString& name, unsigned activateFlags, unsigned deactivateFlags) override;
    void NavBackToEntryPoint(unsigned activateFlags, unsigned deactivateFlags) override;
    // A name no screen bears changes nothing (logged). To the screen already
    // current and active: the history is cut to it, and it is not activated
    // again.
    void NavToEntryPoint(const Qe::PureString& name, unsigned activateFlags, unsigned deactivateFlags) override;
    void NavForwardFromEntryPoint(const Qe::PureString& entry, const Qe::PureString& name, unsigned activateFlags,
                                  unsigned deactivateFlags) override;
};

// For a tablet layer whose independent screens stay active (processed and
// drawn, without input) beneath pop-up screens.
class cKP3GUIScreenCollectionNavigator : public cDefaultGUIScreenCollectionNavigator {
public:
    static tClassRTI<cKP3GUIScreenCollectionNavigator> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void NavForward(const Qe::PureString& name, unsigned activateFlags, unsigned deactivateFlags) override;
    // Always keeps the entry point.
    void NavBack(unsigned count, unsigned activateFlags, unsigned deactivateFlags) override;
    void NavBackPrevious(unsigned activateFlags, unsigned deactivateFlags) override;

private:
    void UpdateBackground();
};

class cGUIScreenCollection : public cGUILayer {
public:
    static tAbstractClassRTI<cGUIScreenCollection> s_ClassRTI;

    cGUIScreenCollection();
    ~cGUIScreenCollection() override;
    cGUIScreenCollection(const cGUIScreenCollection&) = delete;
    cGUIScreenCollection& operator=(const cGUIScreenCollection&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void Upload(Qe::UploadRepository& repository) override;
    void PostInitialize() override;
    void Process(float dt) override;
    void PreRender() override;
    void Render() override;
    bool IsActive() const override;
    bool HandleInput() const override { return true; }
    bool OnButtonEvent(sButtonEventData& event) override;
    bool OnTouchEvent(sTouchEventData& event) override;
    void OnGestureEvent(sGestureData& gesture) override;
    virtual void Activate(const Qe::PureString& screenName, unsigned flags);
    virtual void Deactivate(unsigned flags);
    virtual void Deactivated();
    // Shows or hides what plays beneath the screens; the alternative
    // navigator calls it with the new current screen's PlayBackgroundAnim.
    virtual void UpdateBackgroundAnimation(bool) {}

    void NavToEntryPoint(const Qe::PureString& name, unsigned activateFlags, unsigned deactivateFlags);
    void NavForward(const Qe::PureString& name, unsigned activateFlags, unsigned deactivateFlags);
    void NavBack(unsigned count, unsigned activateFlags, unsigned deactivateFlags);
    void NavBackToEntryPoint(unsigned activateFlags, unsigned deactivateFlags);

    // Takes the screen (deleted by Destroy).
    void AddScreen(cGUIScreen* screen) { m_Screens.add(screen); }
    cGUIScreen* GetScreenByName(const Qe::PureString& name) const;
    int FindScreenByName(const Qe::PureString& name) const;
    int GetOrientation() const;
    int GetActiveScreenNum() const;
    void RemoveFromActiveList(cGUIScreen* screen);

    // Binds the navigator to this collection and keeps it.
    void SetNavigator(const Qe::SharedPointer<cGUIScreenCollectionNavigationInterface>& navigator);
    cGUIScreenCollectionNavigationInterface* GetNavigator() const { return m_Navigator.get(); }
    void SetScene(Qe::Fp::Scene* scene) { m_Scene = scene; }
    Qe::Fp::Scene* GetScene() const { return m_Scene; }
    cGUIScreen* GetCurrentScreen() const { return m_Current; }

    Qe::DynamicArray<cGUIScreen*> m_Screens;
    Qe::DynamicArray<cGUIScreen*> m_History;
    Qe::DynamicArray<cGUIScreen*> m_VisitLog;
    cGUIScreen* m_Current = nullptr;
    Qe::DynamicArray<cGUIScreen*> m_Background;
    Qe::Fp::Scene* m_Scene = nullptr;
    Qe::SharedPointer<cGUIScreenCollectionNavigationInterface> m_Navigator;
};

} // namespace GUI
