#pragma once
// A layer is a named, prioritised, reference-counted piece of user
// interface (a screen collection, a pop-up, an overlay). The root processes
// and draws layers from the lowest priority up and offers input from the
// highest down. Layers are built from configuration by their class records.
#include "GUI/RTISystem/ClassRTI.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "qe/Array.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"
#include "qe/Types.h"

class cGraphicsLib;

namespace Qe {
class LoadRepository;
class UploadRepository;
} // namespace Qe

namespace GUI {

struct sButtonEventData;
struct sTouchEventData;
struct sGestureData;

class cGUILayer : public Qe::VSharedObject {
public:
    static constexpr int MaxNameLength = 64;

    static tAbstractClassRTI<cGUILayer> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    ~cGUILayer() override = default;
    // Keys no property claims: a layer that reads none reports each one
    // to the serializer as unknown.
    virtual void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer);
    virtual void Destroy() = 0;
    // Names the layer's resources for loading.
    virtual void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) = 0;
    virtual void Upload(Qe::UploadRepository& repository) = 0;
    virtual void PostInitialize() = 0;
    virtual void Process(float dt) = 0;
    virtual void PreRender() {}
    virtual void Render() {}
    virtual bool IsActive() const = 0;
    // Whether input is offered to the layer.
    virtual bool HandleInput() const = 0;
    // True when consumed.
    virtual bool OnButtonEvent(sButtonEventData&) { return false; }
    virtual bool OnTouchEvent(sTouchEventData&) { return false; }
    virtual void OnGestureEvent(sGestureData&) {}
    virtual void PrepareForOrientationChange() = 0;
    virtual bool IsReadyForOrientationChange() const = 0;
    virtual void BeReadyForOrientationChangeNow() = 0;
    virtual void ChangeOrientation(int orientation) = 0;
    virtual void OnResolutionChanged() = 0;

    // The layer seen as an interface its class record offers, or null.
    template <class I>
    I* GetInterface()
    {
        return cObjectPtr(this, GetClass()).GetInterface(&I::s_ClassRTI).template Get<I>();
    }

    // Names longer than 64 bytes are cut to 64 (logged).
    void SetLayerName(Qe::PureString name);
    Qe::PureString GetLayerName() const { return Qe::PureString(m_Name, m_NameLength); }
    s16 GetPriority() const { return m_Priority; }
    void SetPriority(s16 priority) { m_Priority = priority; }

    // Builds the objects of the configuration file at `path` and appends
    // each top-level layer, in file order, to `out`; objects that are not
    // layers are logged and destroyed. Nothing is sorted or initialised.
    static void CreateLayersFrom(const Qe::PureString& path, Qe::DynamicArray<Qe::SharedPointer<cGUILayer>>& out);
    // The same for the objects a serializer has just built.
    static void TakeLayers(const cConfigSerializer& serializer, Qe::DynamicArray<Qe::SharedPointer<cGUILayer>>& out);

    s16 m_Priority = 0;
    s32 m_NameLength = 0;
    char m_Name[MaxNameLength] = {};
};

// The record of a concrete layer class: a layer built from a block is named
// after the block before the block's own keys ("LayerName" among them) are
// applied.
//
//   tGUILayerClassRTI<cMyLayer> cMyLayer::s_ClassRTI("cMyLayer", [](tChildRTIClass& rti) {
//       rti.AddParent<GUI::cGUILayer>();
//   });
template <class T>
class tGUILayerClassRTI : public tClassRTI<T> {
public:
    using tClassRTI<T>::tClassRTI;

    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, bool fromTemplate,
                       cConfigSerializer* serializer) override
    {
        SerializeFrom(object, node.value, fromTemplate, serializer);
    }
    void SerializeFrom(cObjectPtr object, const Qe::ConfigValue& block, bool fromTemplate,
                       cConfigSerializer* serializer) override
    {
        // Templates are applied first (not "from template"), the block then.
        if (!fromTemplate && serializer) {
            const Qe::PureString path = serializer->GetCurrentPath();
            int start = path.length();
            while (start > 0 && path[start - 1] != ':') --start;
            static_cast<cGUILayer*>(static_cast<T*>(object.m_Object))->SetLayerName(path.sub(start, path.length() - start));
        }
        tClassRTI<T>::SerializeFrom(object, block, fromTemplate, serializer);
    }
    // Keys no property claims go to the layer's own SerializeCustom (a
    // screen layer takes its child blocks as screens).
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        static_cast<cGUILayer*>(static_cast<T*>(object.m_Object))->SerializeCustom(node, serializer);
    }
};

} // namespace GUI
