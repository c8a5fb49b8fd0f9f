#pragma once
// The GUI root: the one object through which the application drives the
// user interface. It keeps the layers sorted by priority and the list of
// those active this frame, runs them every frame (processed and drawn from
// the lowest priority up, input from the highest down), carries out
// orientation changes once every active layer is ready (or its grace time
// is over), and owns the GUI input, the graphics library, the text creator
// and the application's parameter holder.
//
// Each frame the current menu flow object calls
//   GUI::gGUI.Process(dt); GUI::gGUI.PreRender(); GUI::gGUI.RenderSpecific<I>(flags);
#include "GUI/Font/GUITextCreator.h"
#include "GUI/GUIInput.h"
#include "GUI/GUILayer.h"
#include "GUI/GraphicsLib.h"
#include "qe/Array.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"
#include "shell/ShellHooks.h"

namespace GUI {

class cGUIParamHolder;

class cGUI {
public:
    cGUI() = default;
    cGUI(const cGUI&) = delete;
    cGUI& operator=(const cGUI&) = delete;
    // Deletes the parameter holder.
    virtual ~cGUI();

    // Takes ownership of the holder; reads the init configuration's graphics
    // keys and "Layers" block, initialises, uploads and post-initialises
    // those layers, then the graphics library. Bad configuration is logged
    // and left out; the rest runs.
    void Initialize(cGUIParamHolder* holder);
    void Process(float dt);
    void PreRender();
    // For every active layer offering the interface I: its Render(flags).
    template <class I>
    void RenderSpecific(int flags)
    {
        for (int i = 0; i < m_ActiveLayers.count; ++i)
            if (I* renderable = m_ActiveLayers[i]->template GetInterface<I>()) renderable->Render(flags);
    }
    void OnResolutionChanged();

    // Adds and sorts the list by priority; null is ignored.
    void AddGUILayer(cGUILayer* layer);
    // Removes this very layer (null is ignored).
    void RemoveGUILayer(cGUILayer* layer);
    // Removes the first layer of that name. While the root is processing the
    // active list keeps the layer until it is rebuilt at the frame's end.
    void RemoveGUILayer(const Qe::PureString& name);
    int FindGUILayer(const Qe::PureString& name) const;
    Qe::SharedPointer<cGUILayer> GetGUILayerByName(const Qe::PureString& name) const;
    void SetControllerDeviceIndex(int index) { m_Input.SetControllerDeviceIndex(index); }

    const GUILayerList& GetLayers() const { return m_Layers; }
    const GUILayerList& GetActiveLayers() const { return m_ActiveLayers; }
    cGUIInput& GetInput() { return m_Input; }
    cGUIParamHolder* GetParamHolder() const { return m_Holder; }
    cGraphicsLib& GetGraphicsLib() { return m_GraphicsLib; }
    cGUITextCreator& GetTextCreator() { return m_TextCreator; }
    bool IsProcessing() const { return m_Processing; }
    bool IsInitialized() const { return m_Initialized; }
    bool FreeTexturesFromMainMemory() const { return m_FreeTextures; }
    bool IsOrientationChangePending() const { return m_OrientationChangePending; }
    int GetOrientation() const { return m_Orientation; }
    float GetLastFrameTime() const { return m_LastFrameTime; }

    // Runs once per carried-out orientation change, with the new
    // orientation, before the layers are told (the menus raise their
    // orientation event from here).
    HookSlot<void(int)> onOrientationChanged;

private:
    void ChangeOrientationNow();
    void CreateLayersFromConfig(const Qe::ConfigValue& layers, Qe::PureString configPath);

    GUILayerList m_Layers;
    GUILayerList m_ActiveLayers;
    cGUIInput m_Input;
    cGUIParamHolder* m_Holder = nullptr;
    bool m_Processing = false;
    float m_OrientationTimer = 0;
    bool m_FreeTextures = false;
    bool m_OrientationChangePending = false;
    bool m_Initialized = false;
    float m_LastFrameTime = 0;
    s32 m_Orientation = 0;
    cGraphicsLib m_GraphicsLib{this};
    cGUITextCreator m_TextCreator;
};

extern cGUI gGUI;

} // namespace GUI
