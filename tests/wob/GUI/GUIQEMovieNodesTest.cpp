// The nodes that change what a model shows: texts on its rectangles, text
// groups, clip areas, planes that swap pictures, materials and spaces with
// their render priorities, and the handle operations on them (colours,
// borders, priorities over a subtree).
#include "wob/GUI/support/MovieFixture.h"

#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIQETexture.h"
#include "GUI/RenderableTextObject.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/HelperShapes.h"
#include "qe/Model.h"
#include "qe/Renderable.h"
#include "qe/Space.h"
#include "qe/Texture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Shows small movies written inline and checks what their text, clip, plane, material and space
// nodes do to the shared test model. A typical case loads a configuration through the fixture,
// shows the movie, binds cGUIQEMovieNodeOwner handles to dotted paths and reads the result back
// from the effect parameters and the scene's list. Param and Sampler do that reading, so a node is
// judged by what reaches the material. Text objects and model spaces are reached through the
// handles between Show and Hide; the handle to a text gives null once its movie is hidden.
// Textures made in a case are destroyed after the movie that shows them is hidden.
class GUIQEMovieNodesTest : public GUITest::MovieFixture {
protected:
    // A null material, one that is no effect, or a parameter name it does not have all give
    // -12345, a value no case expects as a real one. A comparison then fails instead of reading
    // past the parameters, and the border case uses the same number to show that a parameter is
    // absent.
    static float Param(Qe::Material* material, const char* name, int i)
    {
        auto* effect = dynamic_cast<Qe::EffectMaterial*>(material);
        const int at = effect ? effect->findParameterIndexByName(name) : -1;
        return at >= 0 ? effect->parameters[at].floatValue(i) : -12345.0f;
    }
    // Null has two meanings here: the material has no textureSampler, or it has one with nothing
    // bound. A check for null needs another check beside it that finds a texture in the same
    // material.
    static Qe::Texture* Sampler(Qe::Material* material)
    {
        auto* effect = dynamic_cast<Qe::EffectMaterial*>(material);
        const int at = effect ? effect->findParameterIndexByName("textureSampler") : -1;
        return at >= 0 ? effect->parameters[at].texture.get() : nullptr;
    }
    // Unlike the two readers above, this one checks neither the cast nor the index: the caller
    // must pass an effect material that has a textureSampler. It writes behind the plane node's
    // back, and the cases use that to see whether the node binds again.
    static void SetSampler(Qe::Material* material, Qe::Texture* texture)
    {
        auto* effect = static_cast<Qe::EffectMaterial*>(material);
        effect->setParameterValue(effect->findParameterIndexByName("textureSampler"), texture);
    }
    // Compares addresses, so it finds one particular instance and not just a space of the same
    // name from another copy of the model. Empty slots in the list match no real space.
    static bool InScene(const Qe::Fp::Scene& scene, const Qe::Fp::Space* space)
    {
        for (int i = 0; i < scene.renderables.count; ++i)
            if (scene.renderables[i] == space) return true;
        return false;
    }
};

TEST_F(GUIQEMovieNodesTest, TextsTakeTheirColourAlphaAndSizeFromTheirKeys)
{
    // The Text key in the configuration holds a name, and this entry is what the name title leads
    // to.
    holder->texts["title"] = u"Hi";
    auto movie = Load("texts.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                   "  White = { Class = cGUIQEDynamicTextNode Rectangle = box Font = test.guifont }\n"
                                   "  Red = { Class = cGUIQEStaticTextNode Rectangle = box Font = test.guifont\n"
                                   "    Text = title Color = 0xFF0000 Alpha = 0.75 SelectionAlpha = 0.25\n"
                                   "    SelectionColor = 0x0000FF FontSize = 0 }\n"
                                   "  Empty = { Class = cGUIQEStaticTextNode Rectangle = box Color = 0x00FF00 }\n"
                                   "}\n");
    movie->Show();
    cGUIQEMovieNodeOwner white, red, empty;
    white.Set(movie, "Root.White");
    red.Set(movie, "Root.Red");
    empty.Set(movie, "Root.Empty");
    // The cast is unchecked and rests on the Class given in the block above; changing that class
    // means changing this line too.
    auto* whiteNode = static_cast<cGUIQETextNode*>(white.GetNode());
    ASSERT_NE(white.AsText(), nullptr);
    Qe::Material* m = white.AsMaterial(0);
    EXPECT_FLOAT_EQ(Param(m, "color", 0), 1);
    EXPECT_FLOAT_EQ(Param(m, "color", 1), 1);
    EXPECT_FLOAT_EQ(Param(m, "color", 2), 1) << "Color -1 is white";
    // White sets neither Alpha nor SelectionAlpha, so 0.5 is the default alpha, and the selection
    // alpha below takes the same value from it.
    EXPECT_FLOAT_EQ(Param(m, "alpha", 0), 0.5f);
    EXPECT_FLOAT_EQ(whiteNode->m_SelectionAlpha, 0.5f) << "no SelectionAlpha: the Alpha";
    EXPECT_TRUE(InScene(scene, &white.AsText()->GetRenderable()));
    // While shown the text names its node and the scene it is drawn in (the
    // layout checks find a text's node and project it through them).
    EXPECT_EQ(white.AsText()->GetOwner(), whiteNode);
    EXPECT_EQ(white.AsText()->GetScene(), &scene);

    // FontSize 0 starts the shrink at the font's own size (20), so the text
    // is laid out at a size that was tried.
    ASSERT_NE(red.AsText(), nullptr);
    EXPECT_EQ(red.AsText()->GetLaidOutSize(), 20);
    EXPECT_TRUE(red.AsText()->IsTextValid());
    // The top byte of 0xFF0000 is red: component 0 becomes 255 / 255 = 1, and component 2, blue,
    // becomes 0.
    EXPECT_FLOAT_EQ(Param(red.AsMaterial(0), "color", 0), 1);
    EXPECT_FLOAT_EQ(Param(red.AsMaterial(0), "color", 2), 0);

    // The selection colour, and back.
    red.AnimateSelectionColor(1, true);
    // A factor of 1 goes all the way to SelectionColor 0x0000FF, so red drops to 0 and blue rises
    // to 1. The true flag takes the alpha along, from 0.75 to SelectionAlpha 0.25.
    EXPECT_FLOAT_EQ(Param(red.AsMaterial(0), "color", 0), 0);
    EXPECT_FLOAT_EQ(Param(red.AsMaterial(0), "color", 2), 1);
    EXPECT_FLOAT_EQ(Param(red.AsMaterial(0), "alpha", 0), 0.25f);
    // Halfway between red 1 and red 0 is 0.5. An alpha blended by the same factor would be 0.5
    // too, midway between 0.75 and 0.25, so finding 0.25 proves that it was not touched.
    red.AnimateSelectionColor(0.5f, false);
    EXPECT_FLOAT_EQ(Param(red.AsMaterial(0), "color", 0), 0.5f);
    EXPECT_FLOAT_EQ(Param(red.AsMaterial(0), "alpha", 0), 0.25f) << "alpha only when asked";
    // Brings back the colour and, with true, the Alpha key's 0.75, which the two calls above had
    // left at 0.25.
    red.SetDefaultTextColor(true);
    EXPECT_FLOAT_EQ(Param(red.AsMaterial(0), "color", 0), 1);
    EXPECT_FLOAT_EQ(Param(red.AsMaterial(0), "alpha", 0), 0.75f);

    // An empty Text still gives an initialised, coloured object in the scene.
    ASSERT_NE(empty.AsText(), nullptr);
    EXPECT_TRUE(empty.AsText()->IsInitialized());
    // 0x00FF00 is green, component 1. The node has no Text and no Font key either, yet its colour
    // must have reached the material.
    EXPECT_FLOAT_EQ(Param(empty.AsMaterial(0), "color", 1), 1);
    EXPECT_FLOAT_EQ(Param(empty.AsMaterial(0), "color", 0), 0);
    EXPECT_TRUE(InScene(scene, &empty.AsText()->GetRenderable()));

    // The address is kept because the handle returns null after Hide. The object itself survives
    // in the pool, which is why its fields can still be read below.
    cRenderableTextObject* object = white.AsText();
    movie->Hide();
    EXPECT_FALSE(object->IsInUse()) << "back in the library's pool";
    EXPECT_EQ(object->GetOwner(), nullptr) << "no node shows it";
    EXPECT_EQ(object->GetScene(), nullptr);
    EXPECT_EQ(white.AsText(), nullptr);
    EXPECT_FALSE(InScene(scene, &object->GetRenderable()));
}

// Upper-casing is judged by measured width, not by comparing strings. The upper-case pair is
// expected to be twice as wide as the lower-case one, which takes both letters: if one stayed
// lower-case it would keep its narrow width.
TEST_F(GUIQEMovieNodesTest, UpperCaseTextsCoverAccentedLettersAndAreCutToTheirBuffer)
{
    // The first letter is an e with an acute accent, outside ASCII. A conversion limited to a to z
    // would change the second letter and miss this one.
    holder->texts["word"] = u"\u00e9a";
    // 300 letters are there to exceed the buffer used for upper-casing. The check further down
    // asks that the text is still valid after that, not at which letter it was cut.
    holder->texts["long"] = std::u16string(300, u'a');
    // FontSize and MinFontSize are both 20, which leaves the shrink no choice of size. Otherwise
    // the wider upper-case text might be laid out smaller, and the two widths could not be
    // compared.
    auto movie = Load("upper.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                   "  Plain = { Class = cGUIQEStaticTextNode Rectangle = box Font = test.guifont\n"
                                   "    Text = word FontSize = 20 MinFontSize = 20 }\n"
                                   "  Upper = { Class = cGUIQEStaticTextNode Rectangle = box Font = test.guifont\n"
                                   "    Text = word FontSize = 20 MinFontSize = 20 ToUpperCase = 1 }\n"
                                   "  Long = { Class = cGUIQEStaticTextNode Rectangle = box Font = test.guifont\n"
                                   "    Text = long FontSize = 20 MinFontSize = 20 ToUpperCase = 1 }\n"
                                   "}\n");
    movie->Show();
    cGUIQEMovieNodeOwner plain, upper, longText;
    plain.Set(movie, "Root.Plain");
    upper.Set(movie, "Root.Upper");
    longText.Set(movie, "Root.Long");
    ASSERT_NE(plain.AsText(), nullptr);
    ASSERT_NE(upper.AsText(), nullptr);
    const float width = plain.AsText()->GetTextInfo().width;
    // With a width of 0 the doubled width would be 0 as well, and the comparisons below would pass
    // without showing anything.
    ASSERT_GT(width, 0);
    // Positions are cut to hundredths.
    EXPECT_NEAR(upper.AsText()->GetTextInfo().width, 2 * width, 0.011f) << "\u00c9A: both letters upper-case";
    EXPECT_TRUE(longText.AsText()->IsTextValid());

    // The handle's shrink-to-fit upper-cases too, and takes FontSize for a
    // size that is not positive.
    const std::u16string word = u"\u00e9a";
    // Size 0 is not positive, so the node's FontSize 20 is the start. The two letters fit at that
    // size, and the shrink ends there instead of going down towards 10.
    upper.SetScaleText(Qe::PureUcs2(word.c_str()), 0, 10);
    EXPECT_EQ(upper.AsText()->GetLaidOutSize(), 20);
    EXPECT_NEAR(upper.AsText()->GetTextInfo().width, 2 * width, 0.011f);
    movie->Hide();
    upper.SetScaleText(Qe::PureUcs2(word.c_str()), 0, 10);  // hidden: nothing
}

TEST_F(GUIQEMovieNodesTest, TextGroupsGiveSubTextsTheirRectangleFontAndLineSpacing)
{
    // One asks for LineSpacing 9 and MaterialIndex 3 on purpose. The group sets neither, so the
    // zeros found later can come from the group but not from One's own keys. Its SizeX of 0.5 is a
    // fraction of the group's rectangle: 0.5 * 4 = 2.
    auto movie = Load("group.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                   "  Lines = { Class = cGUIQETextGroupNode Rectangle = box Font = test.guifont\n"
                                   "    One = { Class = cGUIQESubTextNode LineSpacing = 9 MaterialIndex = 3\n"
                                   "      OffsetX = 0.5 SizeX = 0.5 SizeY = 1 }\n"
                                   "  }\n"
                                   "  Orphan = { Class = cGUIQESubTextNode }\n"
                                   "}\n");
    // The capture starts after Load, so what it holds was logged while showing the movie or later,
    // not while reading the file.
    QeTest::LogCapture log(Qe::WARNING);
    movie->Show();
    cGUIQEMovieNodeOwner one, orphan;
    one.Set(movie, "Root.Lines.One");
    orphan.Set(movie, "Root.Orphan");
    auto* node = static_cast<cGUIQESubTextNode*>(one.GetNode());
    ASSERT_NE(one.AsText(), nullptr);
    EXPECT_EQ(node->m_LineSpacing, 0) << "the group's line spacing";
    EXPECT_EQ(node->m_MaterialIndex, 0) << "the group's material";
    EXPECT_NE(node->GetFont(), nullptr);
    EXPECT_FLOAT_EQ(one.AsText()->GetWidth(), 2) << "half the group's 4-wide rectangle";
    EXPECT_EQ(orphan.AsText(), nullptr) << "no group: no rectangle, no text object";
    EXPECT_FALSE(log.lines.empty());
    movie->Hide();
}

TEST_F(GUIQEMovieNodesTest, AlignmentsOutsideTheirSetsAreRefusedAndTheDefaultKept)
{
    QeTest::LogCapture log(Qe::WARNING);
    // Good takes values that are allowed, 3 and 7. VAlign 4 and -1 lie just outside its range,
    // while HAlign 1 and 3 are refused although they are below 7: the horizontal set has gaps, so
    // a plain range check would let them through.
    auto movie = Load("align.cfg", "Root = { Class = cGUIQEGroupNode\n"
                                   "  Good = { Class = cGUIQEDynamicTextNode VAlign = 3 HAlign = 7 }\n"
                                   "  Bad = { Class = cGUIQEDynamicTextNode VAlign = 4 HAlign = 1 }\n"
                                   "  Worse = { Class = cGUIQEDynamicTextNode VAlign = -1 HAlign = 3 }\n"
                                   "  Words = { Class = cGUIQEDynamicTextNode VAlign = top HAlign = 0x }\n"
                                   "}\n");
    struct Case {
        const char* path;
        // The expected 2 and 4 in the three bad rows are the defaults a node keeps when its key is
        // refused.
        s16 v, h;
    } cases[] = {{"Root.Good", 3, 7}, {"Root.Bad", 2, 4}, {"Root.Worse", 2, 4}, {"Root.Words", 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The movie is never shown here. Alignments are settled while the file is read, so the
        // fields can be checked on the nodes straight after Load.
        auto* text = static_cast<cGUIQETextNode*>(movie->GetRoot()->GetNode(c.path));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->m_VAlign, c.v);
        EXPECT_EQ(text->m_HAlign, c.h);
    }
    // Three bad blocks with two refused keys each make six lines: VAlign 4 and HAlign 1, VAlign -1
    // and HAlign 3, then the two values that are no numbers.
    EXPECT_GE(log.lines.size(), 6u);
}

TEST_F(GUIQEMovieNodesTest, ClipAreaCornersSitAtTheirFractionsOfTheRectangle)
{
    auto movie = Load("clip.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                  "  Clip = { Class = cGUIQEClipAreaNode Rectangle = clip }\n"
                                  "  Plane = { Class = cGUIQEPlaneNode Plane = plane }\n"
                                  "}\n");
    movie->Show();
    cGUIQEMovieNodeOwner clip, plane;
    clip.Set(movie, "Root.Clip");
    plane.Set(movie, "Root.Plane");
    auto* area = static_cast<cGUIQEClipAreaNode*>(clip.GetNode());
    // The 2 x 2 rectangle at x 10: fractions (-0.05, -0.05), (0, 0), (1, 1),
    // (1.05, 1.05), y growing downwards in fractions and upwards in space.
    const float expected[4][2] = {{-1.1f, 1.1f}, {-1, 1}, {1, -1}, {1.1f, -1.1f}};
    // m_Local is measured from the rectangle's centre and m_World adds its place. For corner 0, x
    // is -1 - 0.05 * 2 = -1.1 locally and 10 - 1.1 = 8.9 in the world; y is 1 + 0.1 = 1.1 in both,
    // as the rectangle is only moved along x.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(area->m_Local[i].x, expected[i][0], 1e-5f);
        EXPECT_NEAR(area->m_Local[i].y, expected[i][1], 1e-5f);
        EXPECT_NEAR(area->m_World[i].x, 10 + expected[i][0], 1e-5f);
        EXPECT_NEAR(area->m_World[i].y, expected[i][1], 1e-5f);
    }

    // The plane (identity world) fades against it.
    plane.SetWorldBorder(clip, 0);
    // The left fade runs from corner 0 at x 8.9 to corner 1 at x 9: slope 1 / 0.1 = 10, and offset
    // 8.9 * 10 + 1 = 90. Vertically it runs from 1.1 down to 1, which gives 1 / (1 - 1.1) = -10.
    // The tolerances are wide because dividing by so small a difference magnifies float rounding.
    Qe::Material* m = plane.AsMaterial(0);
    EXPECT_NEAR(Param(m, "fadeHorizontal", 1), 10, 1e-2f) << "1 / (9 - 8.9)";
    EXPECT_NEAR(Param(m, "fadeHorizontal", 0), 8.9f * 10 + 1, 1e-1f);
    EXPECT_NEAR(Param(m, "fadeVertical", 1), -10, 1e-2f);

    // Moving the model moves the corners at the next frame.
    Qe::Matrix_float moved = Qe::Matrix_float::identity;
    // Element 13 is the y translation. Corner 1 has local y 1, so it must end at 1 + 3 = 4, but
    // m_World is renewed during Process and has to be read after it.
    moved[13] = 3;
    cGUIQEMovieNodeOwner root;
    root.Set(movie, "Root");
    root.SetWorldMatrix(moved);
    movie->Process(0.1f);
    EXPECT_NEAR(area->m_World[1].y, 4, 1e-5f);
    movie->Hide();
}

TEST_F(GUIQEMovieNodesTest, CoincidingBorderPointsGiveSteepSlopes)
{
    auto movie = Load("border.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                    "  Plane = { Class = cGUIQEPlaneNode Plane = plane }\n"
                                    "  Button = { Class = cGUIQESpaceOwnerNode SpaceName = button }\n"
                                    "}\n");
    movie->Show();
    cGUIQEMovieNodeOwner plane, button;
    plane.Set(movie, "Root.Plane");
    button.Set(movie, "Root.Button");
    // The slopes are e = 1 / (b - a) on the left and g = 1 / (c - d) on the right; in the ordinary
    // row 1 / 0.5 = 2 and 1 / (2 - 2.5) = -2. Where the two points of an edge coincide that would
    // divide by zero, and 10000 stands in. Its sign then comes from which side the other edge lies
    // on: a = b = 1 gives 10000 with the right edge at 2, and -10000 with it at 0.
    struct Case {
        const char* what;
        float a, b, c, d;  // x of top-left from, to, bottom-right from, to
        float e, g;
    } cases[] = {
        {"ordinary", 0, 0.5f, 2, 2.5f, 2, -2},
        {"left edge coincides, right of it", 1, 1, 2, 3, 10000, -1},
        {"left edge coincides, to point left of it", 1, 1, 0, -1, -10000, 1},
        {"right edge coincides, right of the left", 0, 1, 3, 3, 1, -10000},
        {"right edge coincides, left of the left", 0, 1, -3, -3, 1, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The y values are 0, 1, 2, 3 in every row, so the vertical slope stays 1 / (1 - 0) = 1
        // whatever happens to x.
        plane.SetBorder(plane.GetNode(), {c.a, 0}, {c.b, 1}, {c.c, 2}, {c.d, 3}, 0);
        Qe::Material* m = plane.AsMaterial(0);
        EXPECT_FLOAT_EQ(Param(m, "fadeHorizontal", 1), c.e);
        EXPECT_FLOAT_EQ(Param(m, "fadeHorizontal", 2), c.g);
        // Components 0 and 3 are offsets belonging to the slopes in 1 and 2: the outer point times
        // its slope, plus 1. The ordinary row gives 0 * 2 + 1 = 1 and 2.5 * -2 + 1 = -4.
        EXPECT_FLOAT_EQ(Param(m, "fadeHorizontal", 0), c.a * c.e + 1);
        EXPECT_FLOAT_EQ(Param(m, "fadeHorizontal", 3), c.d * c.g + 1);
        EXPECT_FLOAT_EQ(Param(m, "fadeVertical", 1), 1);
    }
    // A material without the fades is left alone; so are unsupported kinds.
    QeTest::LogCapture log(Qe::WARNING);
    button.SetBorder(button.GetNode(), {0, 0}, {1, 1}, {2, 2}, {3, 3}, 0);
    // -12345 is Param's answer for a missing parameter, so the button's material has no fade to
    // write and the call above must have passed over it.
    EXPECT_FLOAT_EQ(Param(button.AsMaterial(0), "fadeHorizontal", 0), -12345.0f);
    cGUIQEMovieNodeOwner root;
    root.Set(movie, "Root");
    root.SetBorder(root.GetNode(), {0, 0}, {1, 1}, {2, 2}, {3, 3}, 0);
    // Two calls were made but one line is expected: a material without fades is skipped silently,
    // while a node kind that takes no border is refused with a message.
    EXPECT_EQ(log.lines.size(), 1u) << "refused, logged";
    movie->Hide();
}

TEST_F(GUIQEMovieNodesTest, APlaneShowsTheDefaultUntilItsTextureHasLoaded)
{
    auto movie = Load("plane.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                   "  Plane = { Class = cGUIQEPlaneNode Plane = plane DefaultTextureName = other.tga }\n"
                                   "}\n");
    cGUIQEMovieNodeOwner handle;
    handle.Set(movie, "Root.Plane");
    cGUIQEPlaneNode* plane = handle.AsPlane();
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(plane->m_Default, nullptr);
    Qe::Texture* fallback = plane->m_Default->GetTexture();
    ASSERT_NE(fallback, nullptr) << "loaded when the file was read";
    movie->Show();
    EXPECT_EQ(plane->GetTextureState(), cGUIQEPlaneNode::State_Default);
    EXPECT_EQ(Sampler(handle.AsMaterial(0)), fallback);

    cGUIQETexture picture(&root);
    // With false the picture is not loaded yet when Create returns. Cases that pass true use its
    // texture right away.
    ASSERT_TRUE(picture.Create("pic.tga", false));
    plane->SetTexture(&picture);
    // Two frames go by with nothing loaded, to show that time alone does not make the plane
    // switch.
    movie->Process(0.1f);
    movie->Process(0.1f);
    EXPECT_EQ(Sampler(handle.AsMaterial(0)), fallback) << "not loaded yet";
    // Does the pending loading now. The plane looks for the finished texture during Process, so
    // its sampler still holds the default until the frame after this.
    Qe::bitmapRepository.loadTextures_(nullptr, false);
    EXPECT_EQ(Sampler(handle.AsMaterial(0)), fallback) << "until the next frame";
    movie->Process(0.1f);
    ASSERT_NE(picture.GetTexture(), nullptr);
    EXPECT_EQ(Sampler(handle.AsMaterial(0)), picture.GetTexture());
    EXPECT_EQ(plane->GetTextureState(), cGUIQEPlaneNode::State_Current);

    // The default again: bound once; forced, bound again.
    plane->SetDefaultTexture(false);
    EXPECT_EQ(Sampler(handle.AsMaterial(0)), fallback);
    // Clearing the sampler by hand makes a second binding visible. The plane goes by its own
    // state, which already says default, so the unforced call leaves the null in place and the
    // forced one repairs it.
    SetSampler(handle.AsMaterial(0), nullptr);
    plane->SetDefaultTexture(false);
    EXPECT_EQ(Sampler(handle.AsMaterial(0)), nullptr) << "already the default: not bound again";
    plane->SetDefaultTexture(true);
    EXPECT_EQ(Sampler(handle.AsMaterial(0)), fallback);
    // Hiding comes before Destroy, so the plane no longer shows the picture when it goes.
    movie->Hide();
    picture.Destroy();
}

TEST_F(GUIQEMovieNodesTest, WithoutADefaultAPlaneFallsBackToTheModelsOwnTexture)
{
    cGUIQETexture own(&root);
    ASSERT_TRUE(own.Create("other.tga", true));
    const int node = lib().FindModelNode("ui.qem");
    lib().Initialize(false);
    // Fetches the pooled instance that the coming Show is expected to take and gives its plane a
    // texture first. The node then finds that texture in the sampler and has something of the
    // model's own to fall back to.
    Qe::Fp::Model* model = NextInstance(node);
    ASSERT_NE(model, nullptr);
    Qe::Fp::Space* planeSpace = model->findSpaceByName("plane");
    Qe::Material* material = planeSpace->renderable->surface(0)->material();
    SetSampler(material, own.GetTexture());

    auto movie = Load("own.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                 "  Plane = { Class = cGUIQEPlaneNode Plane = plane }\n"
                                 "}\n");
    movie->Show();
    cGUIQEMovieNodeOwner handle;
    handle.Set(movie, "Root.Plane");
    // Everything below looks at the material fetched before the movie existed. Had Show picked
    // another instance, those checks would be watching a model that nobody changes.
    ASSERT_EQ(handle.AsSpace(), planeSpace) << "the instance prepared above";
    cGUIQETexture picture(&root);
    ASSERT_TRUE(picture.Create("pic.tga", true));
    // The picture is already loaded, so it is bound within the call, with no Process between.
    handle.AsPlane()->SetTexture(&picture);
    EXPECT_EQ(Sampler(material), picture.GetTexture());
    handle.AsPlane()->SetTexture(nullptr);
    EXPECT_EQ(Sampler(material), own.GetTexture()) << "null: the model's own";
    cGUIQETexture later(&root);
    ASSERT_TRUE(later.Create("ui/later.tga", false));
    // The loaded picture is set first so that the sampler differs from the model's own texture.
    // The fallback after setting the unloaded one is then a change that can be seen.
    handle.AsPlane()->SetTexture(&picture);
    handle.AsPlane()->SetTexture(&later);
    EXPECT_EQ(Sampler(material), own.GetTexture()) << "not loaded: the model's own meanwhile";
    movie->Hide();
    EXPECT_EQ(Sampler(material), own.GetTexture()) << "hiding puts the model's own back";
    SetSampler(material, nullptr);  // the library's models outlive this case
    later.Destroy();
    picture.Destroy();
}

TEST_F(GUIQEMovieNodesTest, BadPlaneAndMaterialKeysLeaveTheModelAlone)
{
    // Captures from before Load, since some of these keys are refused while reading and others can
    // fail only once there is a model to search.
    QeTest::LogCapture log(Qe::WARNING);
    auto movie = Load("badplane.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                      "  Missing = { Class = cGUIQEPlaneNode Plane = plane DefaultTextureName = no.tga }\n"
                                      "  NoSampler = { Class = cGUIQEPlaneNode Plane = button }\n"
                                      "  NoSpace = { Class = cGUIQEPlaneNode Plane = nowhere }\n"
                                      "  NoMaterial = { Class = cGUIQEMaterialNode Material = nothing Color = 0xFF }\n"
                                      "  NoColor = { Class = cGUIQEMaterialNode Material = planeMat Color = 0xFF }\n"
                                      "  Escape = { Class = cGUIQEPlaneNode Plane = plane DefaultTextureName = ../../x.tga }\n"
                                      "}\n");
    cGUIQEMovieNodeOwner missing, noSampler, noSpace, escape;
    missing.Set(movie, "Root.Missing");
    noSampler.Set(movie, "Root.NoSampler");
    noSpace.Set(movie, "Root.NoSpace");
    escape.Set(movie, "Root.Escape");
    EXPECT_EQ(missing.AsPlane()->m_Default, nullptr) << "a default that does not load is dropped";
    EXPECT_EQ(escape.AsPlane()->m_Default, nullptr) << "a name leaving the folder is refused";
    movie->Show();
    cGUIQETexture picture(&root);
    ASSERT_TRUE(picture.Create("pic.tga", true));
    // These calls have no expectations of their own. They must get through on planes without a
    // sampler, without a space and without a default, and so must the frame after them.
    noSampler.AsPlane()->SetTexture(&picture);
    noSpace.AsPlane()->SetTexture(&picture);
    missing.AsPlane()->SetTexture(nullptr);
    movie->Process(0.1f);
    EXPECT_EQ(noSpace.AsSpace(), nullptr);
    EXPECT_EQ(noSpace.AsMaterial(0), nullptr);
    EXPECT_FALSE(log.lines.empty());
    movie->Hide();
    picture.Destroy();
}

TEST_F(GUIQEMovieNodesTest, PrioritiesAreReadOrWrittenAtShowAndRestoredOverASubtree)
{
    auto movie = Load("priority.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                      "  Group = { Class = cGUIQEGroupNode\n"
                                      "    Button = { Class = cGUIQESpaceOwnerNode SpaceName = button RenderPriority = 0 }\n"
                                      "    Plane = { Class = cGUIQEPlaneNode Plane = plane }\n"
                                      "    Text = { Class = cGUIQEDynamicTextNode Rectangle = box RenderPriority = 6 }\n"
                                      "  }\n"
                                      "  Zero = { Class = cGUIQEMaterialNode Material = planeMat RenderPriority = 0 }\n"
                                      "  Red = { Class = cGUIQEMaterialNode Material = buttonMat Color = 0xFF8000 }\n"
                                      "}\n");
    movie->Show();
    cGUIQEMovieNodeOwner group, button, plane, text, zero, red;
    group.Set(movie, "Root.Group");
    button.Set(movie, "Root.Group.Button");
    plane.Set(movie, "Root.Group.Plane");
    text.Set(movie, "Root.Group.Text");
    zero.Set(movie, "Root.Zero");
    red.Set(movie, "Root.Red");
    EXPECT_EQ(static_cast<cGUIQESpaceOwnerNode*>(button.GetNode())->m_RenderPriority, 3)
        << "0 is below the space owner's threshold: the material's priority is read";
    // Zero and Plane reach the same material, as the next check confirms, so the 0 written by the
    // one is seen through the handle of the other.
    EXPECT_EQ(plane.AsMaterial(0)->renderPriority, 0) << "a material node with 0 writes 0";
    EXPECT_EQ(zero.AsMaterial(0), plane.AsMaterial(0));
    EXPECT_EQ(text.AsMaterial(0)->renderPriority, 6);
    EXPECT_FLOAT_EQ(Param(red.AsMaterial(0), "color", 0), 1);
    // The middle byte of 0xFF8000 is 0x80 = 128, which makes green 128 / 255, about 0.502.
    EXPECT_NEAR(Param(red.AsMaterial(0), "color", 1), 128 / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(Param(red.AsMaterial(0), "color", 2), 0);

    // The argument is added to the priority each node has stored and does not replace it: the
    // button goes from 3 to 3 + 2 = 5, the text from 6 to 8. Calling it on the group reaches the
    // nodes below.
    group.SetRenderPriority(2);
    EXPECT_EQ(button.AsMaterial(0)->renderPriority, 5);
    EXPECT_EQ(text.AsMaterial(0)->renderPriority, 8);
    // Read after the shift, and the material is still expected at this value plus 2. So the stored
    // priority must stay unshifted, or RestoreRenderPriority would have nothing to go back to.
    const int planePriority = static_cast<cGUIQEPlaneNode*>(plane.GetNode())->m_RenderPriority;
    EXPECT_EQ(plane.AsMaterial(0)->renderPriority, planePriority + 2);
    group.RestoreRenderPriority();
    EXPECT_EQ(button.AsMaterial(0)->renderPriority, 3);
    EXPECT_EQ(text.AsMaterial(0)->renderPriority, 6);
    EXPECT_EQ(plane.AsMaterial(0)->renderPriority, planePriority);
    movie->Hide();
}

TEST_F(GUIQEMovieNodesTest, HandlesConvertOnlyToWhatTheirNodeIs)
{
    auto movie = Load("kinds.cfg", "Root = { Class = cGUIQEModelNode File = ui.qem\n"
                                   "  Area = { Class = cGUIQERectangleAreaNode Rectangle = box }\n"
                                   "  Data = { Class = cGUIQEDataNode }\n"
                                   "  Link = { Class = cGUIDummyLinkNode DummyName = dummy }\n"
                                   "}\n");
    movie->Show();
    cGUIQEMovieNodeOwner root, area, data, link;
    root.Set(movie, "Root");
    area.Set(movie, "Root.Area");
    data.Set(movie, "Root.Data");
    link.Set(movie, "Root.Link");
    EXPECT_NE(root.AsModel(), nullptr);
    EXPECT_EQ(area.AsModel(), nullptr);
    EXPECT_EQ(root.AsArea(), nullptr);
    EXPECT_EQ(data.AsAnim(), nullptr);
    EXPECT_EQ(data.AsPlane(), nullptr);
    EXPECT_EQ(data.AsText(), nullptr);
    EXPECT_EQ(root.AsData(), nullptr);
    EXPECT_EQ(link.AsSpace(), nullptr);
    EXPECT_EQ(area.AsSpace(), area.AsArea()->GetRectangle());
    // A data node has no geometry and gives 2.0, the same answer as a ray that misses. Hits are
    // fractions of the segment from 0 to 1, so 2 cannot be mistaken for one.
    EXPECT_FLOAT_EQ(data.IntersectSegmentMin({0, 0, 1}, {0, 0, -2}), 2.0f);

    // A ray down through the 4 x 1 rectangle at the origin.
    EXPECT_NEAR(area.IntersectSegmentMin({0, 0, 1}, {0, 0, -2}), 0.5f, 1e-5f);
    // The rectangle reaches 2 to either side of the origin, and x 3 is past it. The ray above
    // starts at z 1 and travels -2, so it meets z 0 at 1 - 2t = 0, t = 0.5.
    EXPECT_NEAR(area.IntersectSegmentMin({3, 0, 1}, {0, 0, -2}), 2.0f, 1e-5f) << "beside it";
    // The result is a point in the rectangle's own space, not a length. At fraction 0.5 the ray is
    // at (1, 0.25, 0), and the rectangle lies at the origin, so the local x and y are the same
    // numbers.
    const Qe::Point3_float local = area.AsArea()->GetDistance({1, 0.25f, 1}, {0, 0, -2}, 0.5f);
    EXPECT_NEAR(local.x, 1, 1e-5f);
    EXPECT_NEAR(local.y, 0.25f, 1e-5f);

    // The dummy link hands its dummy's place on to what code linked to it.
    Qe::Fp::Transformable follower;
    auto* dummyLink = static_cast<cGUIDummyLinkNode*>(link.GetNode());
    dummyLink->m_LinkedTransformable = &follower;
    // The root's matrix is made stale first, so that validating the link has a place to work out
    // and pass on. The dummy sits at x 1, y 2, found in elements 12 and 13.
    root.InvalidateWorldMatrix();
    dummyLink->ValidateWorldMatrix();
    EXPECT_FLOAT_EQ(follower.getWorldMatrix()[12], 1);
    EXPECT_FLOAT_EQ(follower.getWorldMatrix()[13], 2);
    // The node holds the bare address of a local variable. It is cleared before the movie goes on
    // to use the node in Hide.
    dummyLink->m_LinkedTransformable = nullptr;

    // Operations a kind does not serve do nothing.
    QeTest::LogCapture log(Qe::WARNING);
    data.SetWorldMatrix(Qe::Matrix_float::identity);
    data.SetWorldMatrix(Qe::Matrix_float::identity);
    EXPECT_EQ(log.lines.size(), 1u) << "logged once";
    movie->Hide();
}

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
