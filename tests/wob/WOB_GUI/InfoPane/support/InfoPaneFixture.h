#pragma once
// An info-pane layer built from a configuration text on the result rig,
// beside a bare screen layer "Screens" whose info-pane spot it takes.
#include "wob/WOB_GUI/ResultScreens/rig/ResultRig.h"

#include "GUI/GUI.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"

#include <gtest/gtest.h>

#include <string>

namespace InfoPaneRig {

// The box: the dial's area (the rig model's "area") and the dummies of the
// rig's list model.
inline const char* LayerMovie()
{
    return "Root = { Class = cGUIQEModelNode File = ui.qem\n"
           "  PaneBox = { Class = cGUIQEModelNode File = lb.qem\n"
           "    TouchArea = { Class = cGUIQEGroupNode\n"
           "      Area = { Class = cGUIQERectangleAreaNode Rectangle = area } }\n"
           "    Indicator = { Class = cGUIQEGroupNode }\n"
           "  } }\n";
}

class Fixture : public ResultRig::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        screens = Qe::SharedPointer<GUI::cGUILayer>(new cWOBScreenLayer());
        screens->SetLayerName(Qe::PureString("Screens"));
        GUI::gGUI.AddGUILayer(screens.get());
        rig.AddConfig("iplayer.cfg", LayerMovie());
    }
    void TearDown() override
    {
        if (layer) layer->Destroy();
        layers.removeAll();
        GUI::gGUI.RemoveGUILayer(screens.get());
        screens.reset();
        ScreenFixture::TearDown();
    }
    // The layer of the text (one layer block), created only.
    void Create(const std::string& text)
    {
        rig.AddConfig("infopane.cfg", text);
        GUI::cGUILayer::CreateLayersFrom("gui_cfg.qep|infopane.cfg", layers);
        ASSERT_EQ(layers.count, 1);
        layer = static_cast<cInfoPaneLayer*>(layers[0].get());
    }
    // Created, initialised, uploaded and post-initialised.
    void BuildLayer(const std::string& text)
    {
        Create(text);
        if (!layer) return;
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        layer->Initialize(MenuRig::Rig::Holder().GetLoadRepository(), &lib);
        lib.Initialize(false);
        layer->Upload(MenuRig::Rig::Holder().GetUploadRepository());
        layer->PostInitialize();
    }
    void Step(float dt = 1.0f / 60.0f) { layer->Process(dt); }
    void Steps(int n, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < n; ++i) Step(dt);
    }
    cWOBScreenLayer& Screens() const { return *static_cast<cWOBScreenLayer*>(screens.get()); }

    Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> layers;
    cInfoPaneLayer* layer = nullptr;
    Qe::SharedPointer<GUI::cGUILayer> screens;
};

} // namespace InfoPaneRig
