// The button layer: the icons of its "Buttons" list (and refused ids), the
// row built and rebuilt only on a real change, the background around it,
// taps reaching the set's function, and a rotation keeping the set.
#include "wob/WOB_GUI/rig/ComponentFixture.h"

#include "GUI/GUI.h"
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GraphicsLib.h"
#include "WOB_GUI/Components/ShortcutButton.h"
#include "WOB_GUI/Layers/ButtonLayer.h"
#include "qe/EffectMaterial.h"
#include "qe/HelperShapes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

// Stands in for the game code behind a button set. Each call is kept as a pair, event first and id
// second, so a test can check how many calls came as well as what they carried.
struct Calls {
    void On(int event, int id) { seen.emplace_back(event, id); }
    std::vector<std::pair<int, int>> seen;
};

class ButtonLayerTest : public MenuRig::ComponentFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because it prepares the rig. The strings give each caption
        // key its shown text, and the width checks later depend on those texts.
        ComponentFixture::SetUp();
        rig.SetStrings("hello=Hello\nOK=Ok\nBACK=Back\nMORE=More words\n");
        set.m_Function = Qe::Delegate<void(int, int)>::create<Calls, &Calls::On>(&calls);
    }
    void TearDown() override
    {
        // The pointer is null in a test that never calls Build. Destroy has to come before
        // removeAll, since layer only borrows the object that the array holds.
        if (layer) layer->Destroy();
        layers.removeAll();
        ComponentFixture::TearDown();
    }
    void Build()
    {
        // Takes one layer from its configuration through loading, the library's Initialize and
        // PostInitialize, in that order. An ASSERT in here leaves only Build, not the test that
        // called it.
        GUI::cGUILayer::CreateLayersFrom("gui_cfg.qep|buttonlayer.cfg", layers);
        ASSERT_EQ(layers.count, 1);
        layer = static_cast<cButtonLayer*>(layers[0].get());
        // Shown in the test's own scene, apart from the menus' scene.
        layer->SetScene(&scene);
        cWOBGUIParamHolder& holder = MenuRig::Rig::Holder();
        cGraphicsLib& lib = GUI::gGUI.GetGraphicsLib();
        layer->Initialize(holder.GetLoadRepository(), &lib);
        lib.Initialize(false);
        // (no upload: nothing here draws)
        layer->PostInitialize();
    }
    void Run(float seconds)
    {
        // Steps of 0.05 seconds, so Run(1.0f) makes about twenty Process calls. The layer sees
        // small frames, as in play, and not one long jump.
        for (float t = 0; t < seconds; t += 0.05f) layer->Process(0.05f);
    }
    void Show()
    {
        // The layer is given the set before it is activated, and it keeps the set's address
        // (GetButtonSet returns that same object). The set must therefore outlive its use, which
        // is why it is a fixture member.
        layer->ChangeButtons(set, nullptr);
        layer->Activate(0);
        Run(1.0f);
        ASSERT_EQ(layer->GetLayerState(), cButtonLayer::Shown);
    }
    cGameGUIQEAnim* Anim() { return layer->m_Anim.AsAnim(); }
    // A ray onto the left of shortcut button i's caption.
    static GUI::sTouchEventData TouchOn(cGUIShortcutButton& button, int kind)
    {
        GUI::sTouchEventData t;
        t.touchId = 4;
        t.kind = kind;
        t.flags = GUI::sTouchEventData::FlagRay;
        const cGUIQERectangleAreaNode* area = button.m_Area.AsArea();
        const Qe::Matrix_float& m = area->GetRectangle()->getWorldMatrix();
        // A point 0.05 inside the left edge, in the area's own space: a width of 2 gives x =
        // -0.95. The next lines carry it into the world with the matrix's x axis (m[0], m[1]) and
        // its translation (m[12] to m[14]).
        const float x = -area->GetWidth() / 2 + 0.05f;
        t.rayOrigin[0] = m[12] + m[0] * x;
        t.rayOrigin[1] = m[13] + m[1] * x;
        t.rayOrigin[2] = m[14] + 10;
        // The ray starts 10 in front of the area and runs 20 back along z, so it crosses the
        // area's plane halfway. This suits a row that faces along z, as no tilt is taken into
        // account.
        t.rayDirection[2] = -20;
        return t;
    }

    Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> layers;
    cButtonLayer* layer = nullptr;
    cButtonLayer::cButtonSet set;
    Calls calls;
};

TEST_F(ButtonLayerTest, TheButtonsListFillsIconsByIdAndTheSwapExchangesTheFirstTwo)
{
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        // The switch is set before Build because each round checks the icons of a freshly built
        // layer. The layer left from the round before is taken down first.
        rig.SetXOSwitch(swap);
        if (layer) layer->Destroy();
        layers.removeAll();
        Build();
        cGUIQETexture pic, other;
        pic.Create("pic.tga", true);
        other.Create("other.tga", true);
        // The comparison is by texture pointer: creating a texture by the same name is expected to
        // yield the very texture that the layer holds.
        EXPECT_EQ(layer->GetIcon(0).GetTexture(), (swap ? other : pic).GetTexture());
        EXPECT_EQ(layer->GetIcon(1).GetTexture(), (swap ? pic : other).GetTexture());
        // The size moves together with its picture. Id 0 has 0.3 with pic.tga and 0.4 once the
        // swap gives it other.tga.
        EXPECT_FLOAT_EQ(layer->GetIconSize(0), swap ? 0.4f : 0.3f);
        for (int id = 2; id < cButtonLayer::IconCount; ++id) EXPECT_EQ(layer->GetIcon(id).GetTexture(), nullptr) << id;
    }
}

TEST_F(ButtonLayerTest, ASetHoldsFourEntriesOfKnownIdsAndCutsLongCaptions)
{
    // Refused ids come first on purpose. They must take no slot, or the four good entries added
    // after them would not all fit.
    EXPECT_FALSE(set.Add(8, "OK", true));
    EXPECT_FALSE(set.Add(-1, "OK", true));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(set.Add(i, "OK", true));
    EXPECT_FALSE(set.Add(0, "OK", true));
    EXPECT_EQ(set.Count(), 4);
    set.Clear();
    // Eighty letters are more than a caption may hold. The entry is still added, with its text cut
    // to MaxCaption.
    set.Add(0, std::string(80, 'K').c_str(), true);
    EXPECT_EQ(set.Caption(0).length(), cButtonLayer::MaxCaption);
    set.m_Count = 1000;  // written by hand: still four
    EXPECT_EQ(set.Count(), 4);
}

TEST_F(ButtonLayerTest, TheRowIsBuiltOnceAndRebuiltOnlyForARealChange)
{
    Build();
    set.Add(0, "OK", true);
    set.Add(1, "BACK", false);
    Show();
    // Two entries fill the first two of the four shortcut buttons, and the unused ones must be
    // inactive.
    EXPECT_TRUE(layer->GetButton(0)->IsActive());
    EXPECT_TRUE(layer->GetButton(1)->IsActive());
    EXPECT_FALSE(layer->GetButton(2)->IsActive());
    EXPECT_FALSE(layer->GetButton(3)->IsActive());
    EXPECT_GT(layer->GetButton(0)->GetWidth(), layer->GetButton(1)->GetWidth() - 0.35f) << "the first has its icon";

    // The background: the row's half size inside, 0.3 and 0.1 more outside.
    auto* effect = dynamic_cast<Qe::EffectMaterial*>(layer->m_Background.AsPlane()->GetMaterial(0));
    ASSERT_NE(effect, nullptr);
    // Dividing by 200 halves the measured size and scales it down by a hundred, so a row measured
    // 400 wide has a half width of 2 in the movie's units.
    const float w = layer->GetRowLayout().GetMeasuredSize().width / 200.0f;
    const float h = layer->GetRowLayout().GetMeasuredSize().height / 200.0f;
    ASSERT_GT(w, 0.0f);
    const auto& fadeH = effect->parameters[effect->findParameterIndexByName("fadeHorizontal")];
    const auto& fadeV = effect->parameters[effect->findParameterIndexByName("fadeVertical")];
    EXPECT_NEAR(fadeH.floatValue(1), 1 / 0.3f, 1e-3f);
    // Value 1 is a slope and value 0 an offset. For w = 2 they are 3.333 and -2.3 / 0.3 + 1 =
    // -6.667, a line that is 0 at x = 2, the row's edge, and 1 at x = 2.3.
    EXPECT_NEAR(fadeH.floatValue(0), (-w - 0.3f) / 0.3f + 1, 1e-3f);
    // The vertical fade is the same line over 0.1, so its slope is 10. Any error in the height
    // shows ten times over, hence the wider tolerance.
    EXPECT_NEAR(fadeV.floatValue(1), 1 / 0.1f, 1e-2f);
    EXPECT_NEAR(fadeV.floatValue(0), (-h - 0.1f) / 0.1f + 1, 1e-2f);

    // An identical set (another object) changes nothing.
    cButtonLayer::cButtonSet same = set;
    layer->ChangeButtons(same, nullptr);
    EXPECT_EQ(layer->GetLayerState(), cButtonLayer::Shown);
    EXPECT_FALSE(Anim()->m_Playing);

    // Another caption: rebuilt in place, no "in".
    const float before = layer->GetButton(1)->GetWidth();
    cButtonLayer::cButtonSet changed;
    changed.Add(0, "OK", true);
    // The id stays 1 and only the caption differs. "More words" is longer than "Back", which is
    // what the width check below relies on.
    changed.Add(1, "MORE", false);
    layer->ChangeButtons(changed, nullptr);
    // ChangeButtons only notes the change. The row is laid out in the next Process call, after
    // which the layer is back in Shown.
    EXPECT_EQ(layer->GetLayerState(), cButtonLayer::ButtonsChanged);
    layer->Process(0.05f);
    EXPECT_EQ(layer->GetLayerState(), cButtonLayer::Shown);
    EXPECT_FALSE(Anim()->m_Playing);
    EXPECT_GT(layer->GetButton(1)->GetWidth(), before);
    EXPECT_EQ(layer->GetButtonSet(), &changed);

    // Hidden: "out", then the set is dropped.
    layer->Deactivate(0);
    EXPECT_EQ(layer->GetLayerState(), cButtonLayer::PlayingOut);
    Run(1.0f);
    EXPECT_EQ(layer->GetLayerState(), cButtonLayer::Hidden);
    // The dropped pointer matters here: the set is a local of this test and would otherwise be
    // left behind in the layer.
    EXPECT_EQ(layer->GetButtonSet(), nullptr);
    EXPECT_FALSE(layer->GetMovie()->IsShown());
}

TEST_F(ButtonLayerTest, ATapReachesTheFunctionOnlyOnATouchableEntry)
{
    Build();
    // The ids 3 and 5 differ from the positions 0 and 1, so the check on the recorded call can
    // tell an id from a position.
    set.Add(3, "BACK", false);
    set.Add(5, "OK", true);
    Show();
    for (int i : {0, 1}) {
        cGUIShortcutButton& button = *layer->GetButton(i);
        GUI::sTouchEventData down = TouchOn(button, GUI::sTouchEventData::Begin);
        // The result of the finger going down is kept for the check after the whole tap. The
        // gesture and the release carry the same touch id, 4, which ties the three events into one
        // tap.
        const bool taken = layer->OnTouchEvent(down);
        GUI::sGestureData tap;
        tap.touchId = 4;
        tap.kind = 1;
        layer->OnGestureEvent(tap);
        GUI::sTouchEventData up = TouchOn(button, GUI::sTouchEventData::End);
        layer->OnTouchEvent(up);
        EXPECT_EQ(taken, i == 1) << i;
    }
    // Two taps were made, yet one call came: the first entry was added as not touchable, so its
    // tap went nowhere.
    ASSERT_EQ(calls.seen.size(), 1u);
    EXPECT_EQ(calls.seen[0], std::make_pair(0, 5)) << "event 0 with the entry's id";
    // Pad buttons pass through.
    GUI::sButtonEventData confirm;
    EXPECT_FALSE(layer->OnButtonEvent(confirm));
}

TEST_F(ButtonLayerTest, ARotationKeepsTheSetAndShowsItInTheOtherMovie)
{
    Build();
    set.Add(0, "OK", true);
    Show();
    cGUIQEMovie* landscape = layer->GetMovie();
    layer->PrepareForOrientationChange();
    // The row first has to play its "out" clip, so the layer cannot be ready in the same frame.
    EXPECT_FALSE(layer->IsReadyForOrientationChange());
    Run(1.0f);
    EXPECT_TRUE(layer->IsReadyForOrientationChange());
    // The rig turns before the layer is told, so that both agree on the orientation by the time
    // the layer brings up the other movie.
    rig.SetOrientation(1);
    layer->ChangeOrientation(1);
    Run(1.0f);
    EXPECT_EQ(layer->GetLayerState(), cButtonLayer::Shown);
    EXPECT_NE(layer->GetMovie(), landscape);
    EXPECT_TRUE(layer->GetMovie()->IsShown());
    // Unlike Deactivate, which ends with the set dropped, the "out" played for a rotation keeps
    // it, and the row returns without a new ChangeButtons call.
    EXPECT_EQ(layer->GetButtonSet(), &set);
    EXPECT_TRUE(layer->GetButton(0)->IsActive());
    // The button must have moved to a node of the new movie. One still tied to the old movie would
    // not appear with the row.
    EXPECT_EQ(layer->GetButton(0)->GetNodeOwner().GetMovie().get(), layer->GetMovie());
    rig.SetOrientation(0);
}

} }  // namespace QE_TEST_FILE_SCOPE
