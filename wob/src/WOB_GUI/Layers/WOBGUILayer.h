#pragma once
// The application's own layer base and the run-time interfaces a menu
// object looks up on its layers. A layer offers a capability by registering
// the interface in its class record (an interface object inside the layer
// forwards to it); callers ask the record and skip layers that answer null.
#include "GUI/GUILayer.h"
#include "GUI/RTISystem/ClassRTI.h"

class cGUIQEMovie;
class cWOBMenuObject;

namespace Qe::Fp {
class Space;
}

// The interface of a layer that needs its menu object and hears of
// resolution changes.
class cWOBGUILayerInterface {
public:
    static tAbstractClassRTI<cWOBGUILayerInterface> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cWOBGUILayerInterface() = default;
    virtual void SetOwner(cWOBMenuObject*) {}
    virtual void SetResolution() {}
};

template <class L>
class tWOBGUILayerInterface : public cWOBGUILayerInterface {
public:
    explicit tWOBGUILayerInterface(L* layer) : m_Layer(layer) {}
    void SetOwner(cWOBMenuObject* owner) override { m_Layer->SetOwner(owner); }
    void SetResolution() override { m_Layer->SetResolution(); }

    L* m_Layer;
};

// A layer that decides from a pass's render flags whether it draws in it.
class cWOBGUIFlaggedRenderableLayerInterface {
public:
    static tAbstractClassRTI<cWOBGUIFlaggedRenderableLayerInterface> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cWOBGUIFlaggedRenderableLayerInterface() = default;
    virtual void Render(int flags) = 0;
};

template <class L>
class tWOBGUIFlaggedRenderableLayerInterface : public cWOBGUIFlaggedRenderableLayerInterface {
public:
    explicit tWOBGUIFlaggedRenderableLayerInterface(L* layer) : m_Layer(layer) {}
    void Render(int flags) override { m_Layer->Render(flags); }

    L* m_Layer;
};

// What a menu object asks of its main screen layer. The base answers false
// and null to everything.
class cWOBScreenLayerInterface : public cWOBGUILayerInterface {
public:
    static tAbstractClassRTI<cWOBScreenLayerInterface> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    virtual bool IsMainScreenLayer() { return false; }
    virtual Qe::Fp::Space* Get3DCameraSpace() { return nullptr; }
    virtual cGUIQEMovie* GetBackgroundMovie() { return nullptr; }
    virtual cGUIQEMovie* GetLandscapeMovie() { return nullptr; }
    virtual cGUIQEMovie* GetPortraitMovie() { return nullptr; }
};

// A layer that screens switch on and off by name ("InfoPane",
// "GroupInfoPane"); screens skip a layer that does not offer it.
class cWOBActivatableLayerInterface {
public:
    static tAbstractClassRTI<cWOBActivatableLayerInterface> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cWOBActivatableLayerInterface() = default;
    virtual void Activate(unsigned flags) = 0;
    virtual void Deactivate(unsigned flags) = 0;
    // The layer has something to show now (a layer that cannot tell: yes).
    virtual bool HasSomethingToShow() { return true; }
};

template <class L>
class tWOBActivatableLayerInterface : public cWOBActivatableLayerInterface {
public:
    explicit tWOBActivatableLayerInterface(L* layer) : m_Layer(layer) {}
    void Activate(unsigned flags) override { m_Layer->Activate(flags); }
    void Deactivate(unsigned flags) override { m_Layer->Deactivate(flags); }
    bool HasSomethingToShow() override
    {
        if constexpr (requires(L& l) { l.HasSomethingToShow(); })
            return m_Layer->HasSomethingToShow();
        else
            return true;
    }

    L* m_Layer;
};

// Layers drawn by a plain Render() in passes of other platforms' targets;
// registered for configurations that name them, offered by no menu layer.
#define WOB_PLAIN_RENDERABLE_INTERFACE(Name)                               \
    class Name {                                                           \
    public:                                                                \
        static tAbstractClassRTI<Name> s_ClassRTI;                         \
        virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }    \
        explicit Name(GUI::cGUILayer* layer = nullptr) : m_Layer(layer) {} \
        virtual ~Name() = default;                                         \
        virtual void Render()                                              \
        {                                                                  \
            if (m_Layer) m_Layer->Render();                                \
        }                                                                  \
        GUI::cGUILayer* m_Layer;                                           \
    };
WOB_PLAIN_RENDERABLE_INTERFACE(cWOBMenuRenderableLayerInterface)
WOB_PLAIN_RENDERABLE_INTERFACE(cWOBCTRUpperScreenRenderableLayerInterface)
WOB_PLAIN_RENDERABLE_INTERFACE(cWOBDRCOnlyRenderableLayerInterface)
WOB_PLAIN_RENDERABLE_INTERFACE(cWOBGUIDRCOnlyRenderableLayerInterface)
#undef WOB_PLAIN_RENDERABLE_INTERFACE

// The definition for a class C that offers interface I through its member
// `Member` (an object deriving from I).
template <class I, class C, auto Member>
cInterfaceDefinitionBase* MakeWOBMemberInterface()
{
    return new cInterfaceDefinitionBase(&I::s_ClassRTI, [](cObjectPtr object) {
        I* view = &(static_cast<C*>(object.m_Object)->*Member);
        return cObjectPtr(static_cast<void*>(view), &I::s_ClassRTI);
    });
}

// The base of the application's layers that know their menu object and
// react to a resolution change (message-box, button, in-game, info-pane and
// operator-menu layers).
class cWOBGUILayer : public GUI::cGUILayer {
public:
    static tAbstractClassRTI<cWOBGUILayer> s_ClassRTI;

    cWOBGUILayer() = default;
    explicit cWOBGUILayer(Qe::PureString name) { SetLayerName(name); }

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    // SetResolution.
    void OnResolutionChanged() override { SetResolution(); }
    virtual void SetOwner(cWOBMenuObject* owner) = 0;
    virtual void SetResolution() {}

    tWOBGUILayerInterface<cWOBGUILayer> m_LayerInterface{this};
};
