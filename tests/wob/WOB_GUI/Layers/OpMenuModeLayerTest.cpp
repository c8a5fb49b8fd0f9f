// The operator-menu keys over a running table: taps become player 1's pad
// bits, the confirm/back swap changes only the icons, the layer takes every
// key while on, and the table's operator-menu modes switch it by name.
#include "wob/WOB_GUI/rig/ComponentFixture.h"
#include "wob/WOB_GUI/rig/RunningTable.h"

#include "GUI/GUIKeyboardEventHandler.h"
#include "WOB_GUI/Components/SimpleButtons.h"
#include "WOB_GUI/Layers/OpMenuModeLayer.h"
#include "WOB_GUI/MenusInstall.h"
#include "shell/Applet.h"
#include "shell/Controller.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

class OpMenuLayerTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        packages.graphics["gui_icon_ok.qet"] = MenuRig::GreyQet(0x30);
        packages.graphics["gui_icon_cancel.qet"] = MenuRig::GreyQet(0xA0);
        packages.config["opmenu.cfg"] = "OpMenuLayer = { Class = cOpMenuModeLayer Priority = 40 }\n";
        rig.Mount(packages);
        rig.SetDisplay(1280, 720);
        controller.m_Nodes[0].guiPressedButtons = 0;
        controller.m_TouchDisabled = 0;
        table = std::make_unique<MenuRig::RunningTable>();
    }
    void TearDown() override
    {
        if (layer) layer->Destroy();
        layers.removeAll();
        table.reset();
        ComponentFixture::TearDown();
    }
    void Build()
    {
        layer = MenuRig::RunningTable::BuildOpMenuLayer(layers);
        ASSERT_NE(layer, nullptr);
    }
    // A tap at the display point over the key at x: down, the tap gesture,
    // up, given to the layer as the GUI root would.
    void TapKey(float x)
    {
        float px = 0, py = 0;
        MenuRig::RunningTable::ScreenPoint(x, 0, 1280, 720, px, py);
        MenuRig::RunningTable::Tap(*layer, static_cast<int>(px), static_cast<int>(py));
    }
    Qe::Texture* IconShown(int key) const
    {
        cGUIQETexture shown;
        shown.CreateRef(layer->GetButton(key)->m_IconSpace, 0);
        Qe::Texture* texture = shown.GetTexture();
        shown.Destroy();
        return texture;
    }
    static GUI::cGUIKeyboardEventDispatcher& KeyRoot() { return *MenuRig::Rig::Holder().GetKeyEventHandlersRoot(); }
    static int KeyHandlers(s8 id)
    {
        int n = 0;
        for (int i = 0; i < KeyRoot().GetHandlers().count; ++i) n += KeyRoot().GetHandlers()[i]->GetId() == id;
        return n;
    }

    std::unique_ptr<MenuRig::RunningTable> table;
    Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> layers;
    cOpMenuModeLayer* layer = nullptr;
};

TEST_F(OpMenuLayerTest, TapsOnTheFourKeysAddTheirPadBits)
{
    Build();
    layer->Activate(0);
    ASSERT_TRUE(layer->IsActive());
    EXPECT_EQ(controller.m_TouchDisabled, 1) << "the table's own touch controls are off";
    struct Case {
        int key;
        u32 bit;
    } cases[] = {{0, 0x40}, {1, 0x20}, {2, 0x1}, {3, 0x2}};
    for (const Case& c : cases) {
        controller.m_Nodes[0].guiPressedButtons = 0;
        TapKey(MenuRig::RunningTable::KeyX[c.key]);
        layer->Process(0.016f);
        EXPECT_EQ(controller.m_Nodes[0].guiPressedButtons, c.bit) << "key " << c.key;
    }
    controller.m_Nodes[0].guiPressedButtons = 0;
    TapKey(0.0f);  // between the keys
    EXPECT_EQ(controller.m_Nodes[0].guiPressedButtons, 0u);

    layer->Deactivate(0);
    EXPECT_FALSE(layer->IsActive());
    EXPECT_EQ(controller.m_TouchDisabled, 0);
    TapKey(MenuRig::RunningTable::KeyX[2]);
    EXPECT_EQ(controller.m_Nodes[0].guiPressedButtons, 0u) << "off: taps do nothing";
}

TEST_F(OpMenuLayerTest, TheSwapShowsTheOtherIconsWhileTheOkSpaceStillConfirms)
{
    for (bool swapped : {false, true}) {
        rig.SetXOSwitch(swapped);
        Build();
        layer->Activate(0);
        EXPECT_EQ(IconShown(2), (swapped ? layer->GetCancelIcon() : layer->GetOkIcon()).GetTexture()) << swapped;
        EXPECT_EQ(IconShown(3), (swapped ? layer->GetOkIcon() : layer->GetCancelIcon()).GetTexture()) << swapped;
        EXPECT_NE(layer->GetOkIcon().GetTexture(), nullptr);
        controller.m_Nodes[0].guiPressedButtons = 0;
        TapKey(MenuRig::RunningTable::KeyX[2]);
        EXPECT_EQ(controller.m_Nodes[0].guiPressedButtons, 0x1u) << swapped;
        layer->Destroy();
        layers.removeAll();
        layer = nullptr;
    }
    rig.SetXOSwitch(false);
}

TEST_F(OpMenuLayerTest, SwitchingIsIdempotentAndEveryKeyIsSwallowedWhileOn)
{
    Build();
    const int cursor = gApplet.GetCursorRequests();
    layer->Activate(0);
    layer->Activate(0);
    EXPECT_EQ(gApplet.GetCursorRequests(), cursor + 1);
    EXPECT_EQ(KeyHandlers(cOpMenuModeLayer::KeyboardHandlerId), 1);
    EXPECT_EQ(layer->GetKeyboardHandler().GetPriority(), 40);
    for (int button : {0, 1, 5, 6, 8, 31}) {
        GUI::sButtonEventData key;
        key.button = button;
        EXPECT_TRUE(KeyRoot().OnKeyEvent(key)) << button;
    }
    EXPECT_EQ(controller.m_Nodes[0].guiPressedButtons, 0u) << "keys are swallowed, not turned into bits";

    layer->Deactivate(0);
    EXPECT_EQ(KeyHandlers(cOpMenuModeLayer::KeyboardHandlerId), 0);
    EXPECT_EQ(gApplet.GetCursorRequests(), cursor);
    // Off already: someone else's touch block stays.
    controller.m_TouchDisabled = 1;
    layer->Deactivate(0);
    EXPECT_EQ(controller.m_TouchDisabled, 1);
    EXPECT_EQ(gApplet.GetCursorRequests(), cursor);
}

TEST_F(OpMenuLayerTest, TheTablesOperatorMenuModesSwitchTheLayerByName)
{
    Build();
    installMenus();
    GUI::gGUI.AddGUILayer(layer);
    PlayTable& play = table->Table();
    struct Step {
        int mode;
        bool on;
    } steps[] = {{1, true}, {0, false}, {2, true}, {3, false}, {2, true}, {0, false}};
    for (const Step& s : steps) {
        play.setOperatorMenuMode(static_cast<PlayTable::OperatorMenuMode>(s.mode), false);
        EXPECT_EQ(layer->IsActive(), s.on) << "mode " << s.mode;
    }
    GUI::gGUI.RemoveGUILayer(layer);
    removeMenus();
}

// The program ending while the operator menu runs: the table goes before
// the shared layers, and its keys go off with it, so the layer never
// touches the model's spaces after the model is gone.
TEST_F(OpMenuLayerTest, ATableGoingInItsOperatorMenuSwitchesTheKeysOffFirst)
{
    Build();
    installMenus();
    GUI::gGUI.AddGUILayer(layer);
    table->Table().setOperatorMenuMode(1, false);
    ASSERT_TRUE(layer->IsActive());
    table.reset();
    EXPECT_FALSE(layer->IsActive());
    EXPECT_EQ(controller.m_TouchDisabled, 0) << "the next table's touch controls are on";
    layer->Destroy();  // the shared layers' release at the end: nothing left to touch
    GUI::gGUI.RemoveGUILayer(layer);
    removeMenus();
}

} }  // namespace QE_TEST_FILE_SCOPE
