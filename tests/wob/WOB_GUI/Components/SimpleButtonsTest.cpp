// The simple, plane and tile-style buttons: clicks and focus, the grey of a
// disabled tile, the plane button's selected icon and its texture changed
// while inactive.
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "GUI/GUIComponent.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIQETexture.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/Components/SimpleButtons.h"
#include "qe/EffectMaterial.h"
#include "qe/Model.h"
#include "qe/Space.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using Events = MenuRig::ComponentEvents;

// Sends pad, touch and gesture input to four kinds of button and checks the events they raise and
// the nodes they show. SetUp connects the event recorder to the group, so events.Count tells how
// often a kind was raised: here 0 goes with a click, 1 with gaining the focus and 2 with losing
// it. Each test builds its button on a node of the shared movie, activates the group and then
// sends the input, since an inactive button is hidden and lets touches pass.
class SimpleButtonsTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        // The listener is set before a button exists, so an event raised during a button's first
        // activation is recorded as well.
        group.SetListener(GUI::cGUIComponentGroup::Listener::create<Events, &Events::OnComponentEvent>(&events));
        movie = Movie("simple.cfg",
                      MenuRig::ButtonNode("Simple", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n") +
                          MenuRig::ButtonNode("Tile", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                                                      "    Selection = { Class = cGUIQESpaceOwnerNode SpaceName = clip }\n"
                                                      "    Icon = { Class = cGUIQEPlaneNode Plane = button }\n"
                                                      "    Caption = { Class = cGUIQEDynamicTextNode Rectangle = caption "
                                                      "Font = test.guifont }\n") +
                          MenuRig::ButtonNode("Back", "    Area = { Class = cGUIQERectangleAreaNode Rectangle = area }\n"
                                                      "    Icon = { Class = cGUIQEPlaneNode Plane = plane "
                                                      "DefaultTextureName = pic.tga }\n") +
                          MenuRig::ButtonNode("Plane", ""));
    }
    static GUI::sTouchEventData Touch(int kind)
    {
        GUI::sTouchEventData t;
        t.touchId = 3;
        t.kind = kind;
        t.flags = GUI::sTouchEventData::FlagRay;
        // The ray starts at z = 10 and runs 20 units down, so it crosses z = 0 halfway. Its x and
        // y keep their defaults.
        t.rayOrigin[2] = 10;
        t.rayDirection[2] = -20;
        return t;
    }
    static GUI::sGestureData Tap()
    {
        GUI::sGestureData g;
        // The tap carries no ray, so the id is what ties it to a button: it must equal the id in
        // Touch, and the touch has to begin before the tap is sent.
        g.touchId = 3;
        g.kind = 1;
        return g;
    }
    static GUI::sButtonEventData Confirm()
    {
        GUI::sButtonEventData e;
        e.button = 0;
        return e;
    }
    static float Red(cMETROButtonComponent& b)
    {
        // Works only while the icon's first material is an EffectMaterial with a "color"
        // parameter. Component 0 of that colour is the red part.
        auto* effect = dynamic_cast<Qe::EffectMaterial*>(b.m_Icon.AsPlane()->GetMaterial(0));
        const int at = effect->findParameterIndexByName("color");
        return effect->parameters[at].floatValue(0);
    }

    GUI::cGUIComponentGroup group;
    Events events;
    Qe::SharedPointer<cGUIQEMovie> movie;
};

TEST_F(SimpleButtonsTest, ASimpleButtonClicksByPadAndTapAndShowsOnlyWhileActive)
{
    auto* b = new cSimpleGUIButtonComponent(&group, movie, "Root.Simple", 4);
    b->PostInitialize();
    EXPECT_FALSE(b->GetNodeOwner().GetNode()->IsVisibleFlag());
    group.Activate();
    EXPECT_TRUE(b->GetNodeOwner().GetNode()->IsVisibleFlag());
    GUI::sButtonEventData confirm = Confirm();
    EXPECT_TRUE(b->OnButtonEvent(confirm));
    GUI::sTouchEventData down = Touch(GUI::sTouchEventData::Begin);
    EXPECT_TRUE(b->m_TouchNode.OnTouchEvent(down));
    GUI::sGestureData tap = Tap();
    b->m_TouchNode.OnGesture(tap);
    // One click comes from the pad's confirm and one from the tap; the beginning of the touch
    // raises none by itself.
    EXPECT_EQ(events.Count(0), 2);
    group.Deactivate();
    group.Deactivated();
    EXPECT_FALSE(b->GetNodeOwner().GetNode()->IsVisibleFlag());
}

TEST_F(SimpleButtonsTest, ATileIsGreyWhileDisabledAndShowsFocusWithoutAFocusLostEvent)
{
    auto* b = new cMETROButtonComponent(&group, movie, "Root.Tile", 5);
    b->PostInitialize();
    group.Activate();
    EXPECT_FLOAT_EQ(Red(*b), 1.0f);
    b->Disable();
    // 0x88 is 136, so the red part drops from 1.0 to 136 / 255, about 0.53.
    EXPECT_FLOAT_EQ(Red(*b), 0x88 / 255.0f);
    ASSERT_NE(b->m_Caption.AsText(), nullptr);
    // A disabled tile also drops out of the pad navigation, so the focus cannot move onto it.
    EXPECT_FALSE(b->IsNavigationActive());
    b->Enable();
    EXPECT_FLOAT_EQ(Red(*b), 1.0f);

    b->OnFocused();
    EXPECT_TRUE(b->m_Selection.GetNode()->IsVisibleFlag());
    b->OnFocusLost();
    EXPECT_FALSE(b->m_Selection.GetNode()->IsVisibleFlag());
    EXPECT_EQ(events.Count(1), 1);
    // Losing the focus hides the selection but raises nothing, so a listener cannot wait for event
    // 2 from a tile.
    EXPECT_EQ(events.Count(2), 0);
    GUI::sButtonEventData confirm = Confirm();
    EXPECT_TRUE(b->OnButtonEvent(confirm));
    EXPECT_EQ(events.Count(0), 1);
}

TEST_F(SimpleButtonsTest, TheTileBackButtonShowsFocusByItsIconTexture)
{
    auto* b = new cMETROBackButton(&group, movie, "Root.Back", 6);
    b->PostInitialize();
    group.Activate();
    cGUIQEPlaneNode* icon = b->m_Icon.AsPlane();
    // Reads the texture in slot 0 of the icon's space anew at each call, because gaining and
    // losing the focus rebinds that slot.
    auto bound = [&] {
        cGUIQETexture t;
        t.CreateRef(icon->GetSpace(), 0);
        return t.GetTexture();
    };
    // Without this check the comparison after OnFocused could pass with null on both sides.
    ASSERT_NE(icon->GetDefaultTexture()->GetTexture(), nullptr);
    b->OnFocused();
    EXPECT_EQ(bound(), icon->GetDefaultTexture()->GetTexture());
    b->OnFocusLost();
    EXPECT_NE(bound(), icon->GetDefaultTexture()->GetTexture());
    EXPECT_EQ(events.Count(2), 0);
}

TEST_F(SimpleButtonsTest, APlaneButtonShowsItsSelectedIconWhileTouchedAndClicksOnlyWhileActive)
{
    auto* b = new cGUIQEPlaneButton(&group, 9);
    // The node only supplies the model here. The button itself is built without a movie path and
    // gets its spaces through BindToSpace; a missing node leaves model null, and the assertion
    // stops the test before it is used.
    auto* node = static_cast<cGUIQEModelNode*>(movie->GetRoot()->GetNode("Root.Plane"));
    Qe::Fp::Model* model = node ? node->GetModel() : nullptr;
    ASSERT_NE(model, nullptr);
    Qe::Fp::Space* icon = model->findSpaceByName("plane");
    Qe::Fp::Space* selected = model->findSpaceByName("button");
    // The order is normal icon, selected icon, touch area. Binding to an inactive button hides the
    // icon until the group is activated.
    b->BindToSpace(icon, selected, model->findSpaceByName("area"));
    EXPECT_FALSE(icon->visible);

    // Inactive: the touch passes.
    GUI::sTouchEventData down = Touch(GUI::sTouchEventData::Begin);
    EXPECT_FALSE(b->m_TouchNode.OnTouchEvent(down));
    group.Activate();
    EXPECT_TRUE(icon->visible);
    // The same touch that passed a moment ago is taken now, so the activation alone makes the
    // difference.
    EXPECT_TRUE(b->m_TouchNode.OnTouchEvent(down));
    EXPECT_TRUE(selected->visible);
    GUI::sGestureData tap = Tap();
    // The click comes with the tap, while the selected icon stays until the touch ends.
    b->m_TouchNode.OnGesture(tap);
    EXPECT_EQ(events.Count(0), 1);
    GUI::sTouchEventData up = Touch(GUI::sTouchEventData::End);
    b->m_TouchNode.OnTouchEvent(up);
    EXPECT_FALSE(selected->visible);

    // A texture changed while inactive shows at the next activation.
    group.Deactivate();
    group.Deactivated();
    cGUIQETexture other;
    ASSERT_TRUE(other.Create("other.tga", true));
    b->ChangeTexture(other);
    cGUIQETexture shown;
    // The reference is taken again after each step, so that it names the texture bound at that
    // moment.
    shown.CreateRef(icon, 0);
    EXPECT_NE(shown.GetTexture(), other.GetTexture());
    group.Activate();
    shown.CreateRef(icon, 0);
    EXPECT_EQ(shown.GetTexture(), other.GetTexture());
    // The changed texture lasts for one activation: deactivating puts the default back into the
    // icon's space.
    group.Deactivate();
    group.Deactivated();
    shown.CreateRef(icon, 0);
    EXPECT_NE(shown.GetTexture(), other.GetTexture()) << "the default is back";
}

} }  // namespace QE_TEST_FILE_SCOPE
