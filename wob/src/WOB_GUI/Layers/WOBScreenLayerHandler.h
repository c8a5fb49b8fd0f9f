#pragma once
// The handler every screen layer owns: it creates the layer's screens from
// its child blocks and runs what all screens of the layer share (title,
// back and home buttons, background animation). This base does nothing in
// each operation and consumes no event; the tablet handlers derive from it.
#include "GUI/RTISystem/ClassRTI.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "qe/Config.h"
#include "qe/SharedPointer.h"

class cGraphicsLib;
class cGUIQEMovie;
class cWOBScreenLayer;

namespace Qe {
class LoadRepository;
} // namespace Qe

namespace GUI {
class cGUIComponentGroup;
class cGUITouchHandler;
struct sButtonEventData;
struct sTouchEventData;
struct sGestureData;
} // namespace GUI

class cWOBScreenLayerHandler {
public:
    static tAbstractClassRTI<cWOBScreenLayerHandler> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cWOBScreenLayerHandler() = default;
    virtual void Initialize(Qe::LoadRepository&, cGraphicsLib*) {}
    virtual void PostInitialize() {}
    virtual void Activate(int) {}
    virtual void Deactivate(int) {}
    virtual void Deactivated() {}
    virtual void Destroy() {}
    virtual void Update(float) {}
    virtual bool OnButtonEvent(GUI::sButtonEventData&) { return false; }
    virtual bool OnTouchEvent(GUI::sTouchEventData&) { return false; }
    virtual void OnGestureEvent(GUI::sGestureData&) {}
    virtual void SetMovie(const Qe::SharedPointer<cGUIQEMovie>&) {}
    // Builds the screen of one child block and adds it to the layer.
    virtual void CreateScreen(const Qe::ConfigNode& node, cConfigSerializer* serializer) = 0;
    virtual void SetResolution() {}

    // Keeps the layer, its component group and its touch handler.
    void SetLayer(cWOBScreenLayer* layer);
    cWOBScreenLayer* GetLayer() const { return m_Layer; }

protected:
    cWOBScreenLayer* m_Layer = nullptr;
    GUI::cGUIComponentGroup* m_ComponentGroup = nullptr;
    GUI::cGUITouchHandler* m_TouchHandler = nullptr;
};
