/*
 * Creates the layers named in the init configuration and drives them frame by frame. Initialize
 * stores the holder before anything else, because layer creation reads it through m_Holder. Two
 * lists share the layers: the full one, changed at once by adding and removing, and the active
 * one, which Process walks and then rebuilds from the full one. PreRender and an orientation
 * change work on the rebuilt list, so they reach layers that Process has not yet run.
 */
#include "GUI/GUI.h"

#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "qe/BitmapRepository.h"
#include "qe/Config.h"

namespace GUI {

Qe::Log log_gui(Qe::log, "gui", Qe::INFO);

cGUI gGUI;

namespace {

// Lowest priority first, the order in which layers are processed; input walks the same order from
// the end.
struct ByPriority {
    bool operator()(const Qe::SharedPointer<cGUILayer>& a, const Qe::SharedPointer<cGUILayer>& b) const
    {
        return a->GetPriority() < b->GetPriority();
    }
};

// The folder part of a path (up to and including its last separator).
Qe::PureString folderOf(Qe::PureString path)
{
    // One past the last separator so far: in gui/main.cfg the separator at index 3 gives 4 and the
    // result gui/. A path without a separator leaves 0, an empty folder.
    int end = 0;
    for (int i = 0; i < path.length(); ++i)
        if (path[i] == '|' || path[i] == '/' || path[i] == '\\') end = i + 1;
    return path.sub(0, end);
}

} // namespace

cGUI::~cGUI()
{
    // What the graphics library's objects keep on the context goes while
    // the holder still names the context.
    if (Qe::GraphicsContext* context = m_Holder ? m_Holder->GetGraphicsContext() : nullptr)
        m_GraphicsLib.GetResourceHandler().RemoveFrom(*context);
    delete m_Holder;
    // The members are destroyed after this body, and the graphics library was given a pointer to
    // this root, so the holder must read as null by then.
    m_Holder = nullptr;
}

void cGUI::Initialize(cGUIParamHolder* holder)
{
    m_Initialized = true;
    m_Holder = holder;
    m_FreeTextures = holder && holder->FreeTexturesFromMainMemory();
    m_Input.Initialize(holder);
    m_TextCreator.SetParamHolder(holder);
    m_Orientation = holder ? holder->GetOrientation() : 0;
    m_OrientationChangePending = false;
    if (!holder) return;

    Qe::Config empty;
    Qe::Config* config = nullptr;
    cGUIDefaultConfigLoader defaultLoader;
    // gGUIConfigLoader, when set, takes precedence over the local default. One reference keeps the
    // choice, because the loader that loaded the configuration also has to release it, and only
    // after the layers are built from it.
    cGUIDefaultConfigLoader& loader = gGUIConfigLoader ? *gGUIConfigLoader : defaultLoader;
    const Qe::PureString name = holder->GetInitCfgName();
    if (!name.isEmpty()) {
        config = loader.LoadConfig(name, nullptr);
        if (!config) log_gui.write(Qe::ERROR, "GUI: init configuration %n does not load; no layers from it", name);
    }
    Qe::Config& keys = config ? *config : empty;
    m_GraphicsLib.PreInit(holder->GetGFxPath(), keys);

    if (const Qe::ConfigValue* layers = keys.findNode("Layers") ? &keys.findNode("Layers")->value : nullptr) {
        if (layers->isBlock())
            CreateLayersFromConfig(*layers, folderOf(name));
        else
            log_gui.write(Qe::ERROR, "GUI: \"Layers\" of %n is not a block; no layers from it", name);
    }
    if (config) loader.ReleaseConfig(*config);

    m_GraphicsLib.Initialize(false);
    Qe::bitmapRepository.loadTextures_(nullptr, false);
    m_GraphicsLib.Upload();
}

void cGUI::CreateLayersFromConfig(const Qe::ConfigValue& layers, Qe::PureString configPath)
{
    cConfigSerializer serializer;
    // Includes inside the block are relative to the configuration's folder.
    serializer.SetDefaultPath(configPath);
    // The serializer's tree is its own copy: it may keep or release it.
    Qe::Config block(*layers.getConfig());
    serializer.Create(block);
    // The loops below start here, so layers added before this call are not initialised or uploaded
    // a second time.
    const int first = m_Layers.count;
    cGUILayer::TakeLayers(serializer, m_Layers);
    for (int i = first; i < m_Layers.count; ++i) {
        m_Layers[i]->Initialize(m_Holder->GetLoadRepository(), &m_GraphicsLib);
        m_Layers[i]->Upload(m_Holder->GetUploadRepository());
    }
    // Runs once, after all new layers have uploaded and before the first PostInitialize, so a
    // PostInitialize can count on every new layer having been through Initialize and Upload.
    Qe::bitmapRepository.updateBitmapManagers();
    for (int i = first; i < m_Layers.count; ++i) m_Layers[i]->PostInitialize();
}

void cGUI::Process(float dt)
{
    // While this is set, both RemoveGUILayer methods leave the active list alone; otherwise a
    // layer removing itself or another would shift the entries under the loop and the input
    // dispatch below.
    m_Processing = true;
    m_LastFrameTime = dt;

    if (!m_OrientationChangePending && m_Holder && m_Holder->GetOrientation() != m_Orientation) {
        // Grace time: one second for the layers to get ready, or -1 when the system rotates the
        // display itself, which forces the change in this very frame.
        m_OrientationTimer = m_Holder->OSRotateDisplay() ? -1.0f : 1.0f;
        m_OrientationChangePending = true;
        for (int i = 0; i < m_ActiveLayers.count; ++i) m_ActiveLayers[i]->PrepareForOrientationChange();
    }

    for (int i = 0; i < m_ActiveLayers.count; ++i) m_ActiveLayers[i]->Process(dt);
    m_Input.Update(dt, m_Orientation, m_ActiveLayers);
    m_Processing = false;

    // Layers that turned active this frame are drawn this frame and
    // processed from the next one on.
    m_ActiveLayers.removeAll();
    for (int i = 0; i < m_Layers.count; ++i)
        if (m_Layers[i]->IsActive()) m_ActiveLayers.add(m_Layers[i]);

    if (!m_OrientationChangePending) return;
    m_OrientationTimer -= m_LastFrameTime;
    // Cleared first so that it already reads false while the layers change; a layer that is not
    // ready sets it again. With frames of 0.25 s the timer goes 0.75, 0.5, 0.25, 0, and the fourth
    // frame forces the change.
    m_OrientationChangePending = false;
    if (m_OrientationTimer > 0) {
        for (int i = 0; i < m_ActiveLayers.count; ++i)
            if (!m_ActiveLayers[i]->IsReadyForOrientationChange()) {
                m_OrientationChangePending = true;  // waits for a later frame
                return;
            }
    } else {
        if (m_Holder) m_Orientation = m_Holder->GetOrientation();
        for (int i = 0; i < m_ActiveLayers.count; ++i)
            if (!m_ActiveLayers[i]->IsReadyForOrientationChange()) m_ActiveLayers[i]->BeReadyForOrientationChangeNow();
    }
    ChangeOrientationNow();
}

void cGUI::ChangeOrientationNow()
{
    // The orientation of this moment, not necessarily the one first seen.
    if (m_Holder) m_Orientation = m_Holder->GetOrientation();
    onOrientationChanged(m_Orientation);
    for (int i = 0; i < m_ActiveLayers.count; ++i) m_ActiveLayers[i]->ChangeOrientation(m_Orientation);
}

void cGUI::PreRender()
{
    for (int i = 0; i < m_ActiveLayers.count; ++i) m_ActiveLayers[i]->PreRender();
}

void cGUI::OnResolutionChanged()
{
    for (int i = 0; i < m_Layers.count; ++i) m_Layers[i]->OnResolutionChanged();
}

void cGUI::AddGUILayer(cGUILayer* layer)
{
    if (!layer) return;
    m_Layers.add(Qe::SharedPointer<cGUILayer>(layer));
    if (m_Layers.count >= 2) m_Layers.quickSort(ByPriority());
}

void cGUI::RemoveGUILayer(cGUILayer* layer)
{
    if (!layer) return;
    // By identity: another layer may bear the same name.
    for (int i = 0; i < m_Layers.count; ++i)
        if (m_Layers[i].get() == layer) {
            m_Layers.removeAt(i);
            break;
        }
    if (m_Processing) return;
    // The removal above may have dropped the last reference to the layer, so from here on the
    // pointer is only compared, never followed.
    for (int i = 0; i < m_ActiveLayers.count; ++i)
        if (m_ActiveLayers[i].get() == layer) {
            m_ActiveLayers.removeAt(i);
            break;
        }
}

void cGUI::RemoveGUILayer(const Qe::PureString& name)
{
    const int index = FindGUILayer(name);
    if (index >= 0) m_Layers.removeAt(index);
    if (m_Processing) return;
    for (int i = 0; i < m_ActiveLayers.count; ++i)
        if (m_ActiveLayers[i]->GetLayerName() == name) {
            m_ActiveLayers.removeAt(i);
            break;
        }
}

int cGUI::FindGUILayer(const Qe::PureString& name) const
{
    for (int i = 0; i < m_Layers.count; ++i)
        if (m_Layers[i]->GetLayerName() == name) return i;
    return -1;
}

Qe::SharedPointer<cGUILayer> cGUI::GetGUILayerByName(const Qe::PureString& name) const
{
    const int index = FindGUILayer(name);
    return index < 0 ? Qe::SharedPointer<cGUILayer>() : m_Layers[index];
}

} // namespace GUI
