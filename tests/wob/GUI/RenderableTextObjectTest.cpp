// Renderable texts: shrink-to-fit and player-name sizes, the ellipsis and
// the marker, snapping, the default border fades, material marks, meshes
// that wait for upload and the GUI, and layouts that are always the text's
// own.
#include "wob/GUI/support/GUIFixture.h"
#include "wob/GUI/support/TestFonts.h"
#include "qe/graphics/GlTestSupport.h"

#include "GUI/GUI.h"
#include "GUI/RenderableTextObject.h"
#include "qe/EffectMaterial.h"
#include "qe/HelperShapes.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// The text material's parameters, by hand.
Qe::SharedPointer<Qe::EffectMaterial> TextMaterial()
{
    Qe::SharedPointer<Qe::EffectMaterial> m(new Qe::EffectMaterial);
    m->name = "text";
    for (const char* name : {"alpha", "color", "fadeHorizontal", "fadeVertical", "textureSampler"}) {
        Qe::EffectMaterial::Parameter& p = m->parameters.add();
        p.name = name;
        p.kind = std::string(name) == "textureSampler" ? Qe::EffectMaterial::Kind_Texture
                                                       : Qe::EffectMaterial::Kind_Float4;
        // No file, as the loader marks it: otherwise the material's clones,
        // which the material repository keeps, would take whatever texture
        // sits at bitmap index 0 when references are next resolved (a font
        // of a later case, gone before the program ends).
        if (p.kind == Qe::EffectMaterial::Kind_Texture) p.value[0] = 0xFFFFFFFFu;
    }
    return m;
}

std::u16string Text(Qe::PureUcs2 text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), static_cast<size_t>(text.length()));
}

class RenderableTextObjectTest : public GUITest::GUIFixture {
protected:
    void SetUp() override
    {
        GUIFixture::SetUp();
        root.Initialize(NewHolder());
        rect.width = 100;
        rect.length = 100;
        text = root.GetGraphicsLib().GetTextObject(0, false);
        text->Init(&font, &rect, 1000, material.get(), true);
    }
    float Param(const char* name, int i) const
    {
        const Qe::EffectMaterial& m = *text->GetMaterial();
        return m.parameters[m.findParameterIndexByName(name)].floatValue(i);
    }

    GUI::cGUI root;
    GUITest::FixedFont font;
    Qe::Fp::Transformable_MaxRectangle rect;
    Qe::SharedPointer<Qe::EffectMaterial> material = TextMaterial();
    cRenderableTextObject* text = nullptr;
};

TEST_F(RenderableTextObjectTest, ScaleTextTakesTheLargestSizeThatFitsOrTheSmallest)
{
    // At size s a character is s / 100 wide, in a 1 x 1 box.
    struct Case {
        std::u16string text;
        int expected;
    } cases[] = {{u"abcd", 24}, {u"abcdefghij", 20}, {u"ab", 30}};
    rect.width = rect.length = 1;
    text->Init(&font, &rect, 30, material.get(), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        text->SetScaleText(Qe::PureUcs2(c.text.c_str()), GUI::eAlign_Top, GUI::eAlign_Left, 30, 20, 0, true, 0);
        EXPECT_EQ(text->GetLaidOutSize(), c.expected);
        EXPECT_TRUE(text->IsTextValid());
    }
}

TEST_F(RenderableTextObjectTest, PlayerNamesShrinkThenLoseCharactersForAnEllipsis)
{
    struct Case {
        const char* what;
        std::u16string name;
        float width;
        bool ellipsis, marker;
        std::u16string drawn;
        int size;
    } cases[] = {
        {"fits at 24", u"abcd", 1, true, false, u"abcd", 24},
        {"minSize itself is never tried", u"abcde", 1, false, false, u"abcde", 22},
        {"shortened until it fits at 24", u"abcdefgh", 1, true, false, u"abc\u2026", 24},
        {"the marker stays", u"abcdefgh", 1, true, true, u"\u265Cab\u2026", 24},
        {"down to one character", u"abcdef", 0.05f, true, false, u"a\u2026", 22},
        {"down to one character and the marker", u"abcdef", 0.05f, true, true, u"\u265Ca\u2026", 22},
        {"empty: laid out at the size after the last tried", u"", 1, true, false, u"", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rect.width = c.width;
        rect.length = 1;
        text->Init(&font, &rect, 30, material.get(), true);
        text->SetPlayerName(Qe::PureUcs2(c.name.c_str()), GUI::eAlign_Top, GUI::eAlign_Left, 30, 20, c.ellipsis,
                            c.marker, 0, true, 0);
        EXPECT_EQ(Text(text->GetPlayerNameText()), c.drawn);
        EXPECT_EQ(text->GetLaidOutSize(), c.size);
        EXPECT_TRUE(text->IsTextValid());
    }
}

TEST_F(RenderableTextObjectTest, NoSizeToTryLaysTheTextOutOnceItself)
{
    GUI::cGUITextCreator& creator = root.GetTextCreator();
    const std::u16string other = u"something else entirely";
    const std::u16string name = u"abc";
    struct Case {
        const char* what;
        int call;
    } cases[] = {{"player name, max = min", 0}, {"scale text, max < min", 1}, {"list text, size < min", 2}};
    rect.width = rect.length = 1;
    text->Init(&font, &rect, 20, material.get(), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        creator.GetTextInfo(Qe::PureUcs2(other.c_str()), font, 1000, 1000, 1000, 1, 4, 0, true, 0);
        if (c.call == 0)
            text->SetPlayerName(Qe::PureUcs2(name.c_str()), 1, 4, 20, 20, true, false, 0, true, 0);
        else if (c.call == 1)
            text->SetScaleText(Qe::PureUcs2(name.c_str()), 1, 4, 20, 26, 0, true, 0);
        else
            text->SetListText(Qe::PureUcs2(name.c_str()), Qe::PureUcs2(u"- "), 1, 4, 26, true, 0);
        ASSERT_EQ(creator.GetLines().count, 1);
        EXPECT_EQ(creator.GetLines()[0].count, 3) << "the mesh is of this text";
        EXPECT_NEAR(text->GetTextInfo().width, 0.6f, 1e-5);
        EXPECT_EQ(text->GetRenderable().vertexCount, 12);
    }
}

// A packaged text material may lack a parameter. The report names the
// material, whose name is held without a terminating zero: reading it as a
// C string ran past its buffer (seen by the address sanitizer).
TEST_F(RenderableTextObjectTest, AMaterialWithoutAParameterIsReportedAndStillLaysOut)
{
    Qe::SharedPointer<Qe::EffectMaterial> lacking(new Qe::EffectMaterial);
    lacking->name = "text_without_alpha";
    for (const char* name : {"color", "fadeHorizontal", "fadeVertical"}) {
        Qe::EffectMaterial::Parameter& p = lacking->parameters.add();
        p.name = name;
        p.kind = Qe::EffectMaterial::Kind_Float4;
    }
    cRenderableTextObject* other = root.GetGraphicsLib().GetTextObject(0, false);
    ASSERT_NE(other, nullptr);
    other->Init(&font, &rect, 1000, lacking.get(), true);
    ASSERT_NE(other->GetMaterial(), nullptr);
    EXPECT_EQ(other->GetMaterial()->findParameterIndexByName("alpha"), -1);
}

TEST_F(RenderableTextObjectTest, SnapCutsTheTranslationToHundredths)
{
    for (float x : {1.239f, -1.239f}) {
        Qe::Matrix_float m = Qe::Matrix_float::identity;
        m.m[12] = x + 50;  // the box starts 50 left of the rectangle's centre
        m.m[13] = x - 50;
        text->SetWorldMatrix(m);
        const Qe::Matrix_float& world = text->GetRenderable().getWorldMatrix();
        EXPECT_NEAR(world.m[12], x > 0 ? 1.23f : -1.23f, 1e-4) << x;
        EXPECT_NEAR(world.m[13], x > 0 ? 1.23f : -1.23f, 1e-4) << x;
    }
}

TEST_F(RenderableTextObjectTest, MaterialParametersAndTheirChangeMarks)
{
    rect.width = 200;
    rect.length = 40;
    text->Init(&font, &rect, 1000, material.get(), true);
    const float horizontal[4] = {0, 20.0f / 200, -20.0f / 200, -20};
    const float vertical[4] = {-20, 20.0f / 40, -20.0f / 40, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(Param("fadeHorizontal", i), horizontal[i], 1e-4) << i;
        EXPECT_NEAR(Param("fadeVertical", i), vertical[i], 1e-4) << i;
    }
    EXPECT_EQ(Param("alpha", 0), 0.5f);
    EXPECT_EQ(Param("color", 2), 1.0f);
    EXPECT_NE(text->GetMaterial(), material.get()) << "a clone of its own";

    text->GetMaterial()->hashDirty = 0;
    text->SetAlpha(0.5f);
    EXPECT_EQ(text->GetMaterial()->hashDirty, 0) << "the same alpha marks nothing";
    text->SetAlpha(0.25f);
    EXPECT_EQ(text->GetMaterial()->hashDirty, 1);
    text->GetMaterial()->hashDirty = 0;
    text->SetColor({0.1f, 0.2f, 0.3f});
    EXPECT_EQ(text->GetMaterial()->hashDirty, 1);
    EXPECT_EQ(Param("color", 1), 0.2f);
}

// What the layout checks read back: the alpha the text is drawn with and
// the part of its box (top-left at the origin, y up) the edge fades leave
// whole: by default the box itself, with a border of one's own that
// border's inner edges. A material without the parameters reads as a text
// drawn whole.
TEST_F(RenderableTextObjectTest, TheAlphaAndTheUnfadedPartReadAsTheMaterialDrawsThem)
{
    rect.width = 200;
    rect.length = 40;
    text->Init(&font, &rect, 1000, material.get(), true);
    float left = -1, bottom = -1, right = -1, top = -1;
    ASSERT_TRUE(text->GetUnfaded(left, bottom, right, top));
    EXPECT_NEAR(left, 0, 1e-3);
    EXPECT_NEAR(right, 200, 1e-3);
    EXPECT_NEAR(top, 0, 1e-3);
    EXPECT_NEAR(bottom, -40, 1e-3);
    EXPECT_FLOAT_EQ(text->GetAlpha(), 0.5f);

    // Whole from a tenth to four fifths across, a fifth to nine tenths down.
    text->SetDefaultBorder(&rect, -0.1f, 0.1f, 0.8f, 1.0f, -0.05f, 0.2f, 0.9f, 1.1f);
    ASSERT_TRUE(text->GetUnfaded(left, bottom, right, top));
    EXPECT_NEAR(left, 20, 1e-3);
    EXPECT_NEAR(right, 160, 1e-3);
    EXPECT_NEAR(top, -8, 1e-3);
    EXPECT_NEAR(bottom, -36, 1e-3);
    text->SetAlpha(0.25f);
    EXPECT_FLOAT_EQ(text->GetAlpha(), 0.25f);

    for (const char* kept : {"alpha", "fadeHorizontal", "fadeVertical"}) {
        SCOPED_TRACE(kept);
        Qe::SharedPointer<Qe::EffectMaterial> lacking(new Qe::EffectMaterial);
        lacking->name = "text_with_one_parameter";
        Qe::EffectMaterial::Parameter& p = lacking->parameters.add();
        p.name = kept;
        p.kind = Qe::EffectMaterial::Kind_Float4;
        cRenderableTextObject* other = root.GetGraphicsLib().GetTextObject(0, false);
        ASSERT_NE(other, nullptr);
        other->Init(&font, &rect, 1000, lacking.get(), true);
        EXPECT_FALSE(other->GetUnfaded(left, bottom, right, top)) << "no fades to read";
        EXPECT_FLOAT_EQ(other->GetAlpha(), std::string(kept) == "alpha" ? 0.5f : 1.0f);
    }
}

TEST_F(RenderableTextObjectTest, SetTextBeforeTheGUIStartsMeasuresButBuildsNoMesh)
{
    GUI::cGUI idle;
    cRenderableTextObject own(0, false, &idle);
    own.Init(&font, &rect, 1000, material.get(), true);
    const std::u16string ab = u"ab";
    own.SetText(Qe::PureUcs2(ab.c_str()), 1, 4, 0, true, 0);
    EXPECT_FLOAT_EQ(own.GetTextInfo().width, 20);
    EXPECT_EQ(own.GetRenderable().vertexCount, 0);
    EXPECT_TRUE(own.GetRenderable().visible);

    text->SetText(Qe::PureUcs2(ab.c_str()), 1, 4, 0, true, 0);
    EXPECT_EQ(text->GetRenderable().vertexCount, 8);
    text->InvalidateText();
    EXPECT_FALSE(text->IsTextValid());
    EXPECT_EQ(text->GetRenderable().vertexCount, 0);
    EXPECT_FALSE(text->GetRenderable().visible);
}

// On a context the mesh goes through mapped buffers: a text that fits the
// buffers made at Init, and one set after an invalidation, must be written
// and counted, not dropped as a refused mapping.
TEST_F(RenderableTextObjectTest, ShortTextsAreWrittenIntoTheContextsBuffers)
{
    QeTest::RecordingContext recording;
    GUI::cGUI drawn;
    auto* holder = NewHolder();
    holder->graphicsContext = recording.context.get();
    drawn.Initialize(holder);
    cRenderableTextObject* own = drawn.GetGraphicsLib().GetTextObject(0, false);
    own->Init(&font, &rect, 1000, material.get(), true);
    const std::u16string ab = u"ab";
    for (const char* when : {"after Init", "after InvalidateText"}) {
        SCOPED_TRACE(when);
        recording.recorder.clear();
        own->SetText(Qe::PureUcs2(ab.c_str()), 1, 4, 0, true, 0);
        EXPECT_EQ(own->GetRenderable().vertexCount, 8);
        EXPECT_EQ(own->GetRenderable().indexCount, 12);
        EXPECT_EQ(recording.recorder.countOf("glUnmapBufferOES"), 2) << "vertices and indices written";
        ASSERT_GE(recording.recorder.lastUnmapped.count, 12 * 2);
        const u16* indices = reinterpret_cast<const u16*>(recording.recorder.lastUnmapped.items);
        EXPECT_EQ(indices[6], 5) << "the second quad's first index";
        own->InvalidateText();
    }
    own->Release();
}

TEST_F(RenderableTextObjectTest, LongNamesAreCutAndWildSizesBounded)
{
    const std::u16string name(400, u'x');
    text->SetPlayerName(Qe::PureUcs2(name.c_str()), 1, 4, 30, 20, false, true, 0, true, 0);
    EXPECT_EQ(text->GetPlayerNameText().length(), cRenderableTextObject::MaxPlayerName);

    // Sizes from a movie file: the loops end, at sizes a layout holds.
    const std::u16string ab = u"ab";
    const float inf = std::numeric_limits<float>::infinity();
    text->SetScaleText(Qe::PureUcs2(ab.c_str()), 1, 4, 1e9f, -1e9f, 0, true, 0);
    EXPECT_LE(text->GetLaidOutSize(), 32767);
    text->SetPlayerName(Qe::PureUcs2(ab.c_str()), 1, 4, inf, -inf, true, false, 0, true, 0);
    EXPECT_GE(text->GetLaidOutSize(), 0);
    text->SetListText(Qe::PureUcs2(ab.c_str()), Qe::PureUcs2(u"-"), 1, 4, -1e9f, true, 0);
    EXPECT_TRUE(text->IsTextValid());
}

} // namespace

TEST_F(RenderableTextObjectTest, AContextTheTextNeverWentToHasNothingToTakeBack)
{
    // Laid out before there was a context: another context holds nothing
    // of it (its removal once stopped the program).
    QeTest::RecordingContext other;
    ASSERT_TRUE(text->IsUploaded());
    text->RemoveFrom(*other.context);
    EXPECT_FALSE(text->IsUploaded());
}

} }  // namespace QE_TEST_FILE_SCOPE
