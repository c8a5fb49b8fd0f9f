/*
 * Exposes a layer's name and priority to configuration and turns configuration files into layers.
 * CreateLayersFrom parses one file with a serializer of its own, then TakeLayers sorts out the
 * resulting objects and appends the layers to the caller's list.
 */
#include "GUI/GUILayer.h"

#include "GUI/GUILog.h"
#include "GUI/RTISystem/RTIProperty.h"

#include <cstring>

namespace GUI {


tAbstractClassRTI<cGUILayer> cGUILayer::s_ClassRTI("cGUILayer", [](tChildRTIClass& rti) {
    // The name goes through its setter because length and bytes must change together; the priority
    // is written straight into its field.
    rti.AddProperty(new tManualRTIProperty<cGUILayer, Qe::PureString>("LayerName", &cGUILayer::SetLayerName,
                                                                      &cGUILayer::GetLayerName));
    rti.AddProperty(new tSimpleRTIProperty<void*, s16>("Priority", RTI_OFFSET(cGUILayer, m_Priority)));
});

void cGUILayer::SetLayerName(Qe::PureString name)
{
    s32 length = name.length() > 0 ? name.length() : 0;
    if (length > MaxNameLength) {
        log_gui.write(Qe::WARNING, "GUI: layer name \"%n\" is longer than %n bytes; cut", name, MaxNameLength);
        length = MaxNameLength;
    }
    if (length > 0) std::memcpy(m_Name, name.data(), static_cast<size_t>(length));
    // No terminator is stored: a 70-byte name is cut to 64 and fills m_Name completely, so
    // m_NameLength alone marks its end.
    m_NameLength = length;
}

void cGUILayer::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    if (serializer) serializer->UnknownKey(cObjectPtr(this, GetClass()), node);
}

void cGUILayer::TakeLayers(const cConfigSerializer& serializer, Qe::DynamicArray<Qe::SharedPointer<cGUILayer>>& out)
{
    const Qe::DynamicArray<cObjectPtr>& objects = serializer.GetObjects();
    for (int i = 0; i < objects.count; ++i) {
        cObjectPtr object = objects[i];
        if (object.IsNull()) continue;
        // The class check must come before the cast below, which starts from an untyped pointer.
        if (!object.IsInstanceOf(&s_ClassRTI)) {
            // Configuration is outside data: what is not a layer is dropped.
            log_gui.write(Qe::ERROR, "GUI: object of class %n is not a layer; left out",
                          object.GetClass() ? object.GetClass()->GetClassName() : Qe::PureString("?"));
            object.Delete();
            continue;
        }
        out.add(Qe::SharedPointer<cGUILayer>(static_cast<cGUILayer*>(object.GetObject())));
    }
}

void cGUILayer::CreateLayersFrom(const Qe::PureString& path, Qe::DynamicArray<Qe::SharedPointer<cGUILayer>>& out)
{
    cConfigSerializer serializer;
    // On failure `out` keeps what it held, so several files can be gathered into one list.
    if (!serializer.Create(path)) {
        log_gui.write(Qe::ERROR, "GUI: layer file %n does not load; no layers from it", path);
        return;
    }
    TakeLayers(serializer, out);
}

} // namespace GUI
