/*
 * Draws one text inside a rectangle of the GUI: it lays the text out, turns the layout into a mesh
 * and styles it through its own clone of a text material. Init has to come first, since it fixes
 * box, offset, font, material and buffer sizes and leaves the text hidden. Then one of the
 * Set...Text methods or SetPlayerName lays the text out with the root's text creator, builds the
 * mesh from that layout and shows it. The creator holds only the current layout, so building must
 * follow directly on laying out. InvalidateText empties and hides the mesh, and Release also drops
 * texture and owner, so that the object can be initialised again.
 */
#include "GUI/RenderableTextObject.h"

#include "GUI/GUI.h"
#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "qe/HelperShapes.h"
#include "qe/MaterialRepository.h"
#include "qe/Scene.h"
#include "qe/Texture.h"

#include <cmath>

namespace {

// Cuts towards zero and does not round: 1.239 becomes 1.23 and -1.239 becomes -1.23.
float Hundredths(float value)
{
    return std::trunc(value * 100.0f) / 100.0f;
}

// Text sizes come from movie files: the size loops run over at most the
// sizes a layout can hold (its size is 16-bit), never forever.
float ClampSize(float size)
{
    return size > 32767.0f ? 32767.0f : (size >= 0.0f ? size : 0.0f);  // NaN gives 0
}

// These values index both m_Parameters and kParameterNames, so the two orders must stay the same.
enum { Alpha, Color, FadeHorizontal, FadeVertical };
const char* const kParameterNames[4] = {"alpha", "color", "fadeHorizontal", "fadeVertical"};

} // namespace

cRenderableTextObject::cRenderableTextObject(int kind, bool flag, GUI::cGUI* root)
    : m_Root(root), m_Flag(flag), m_Kind(kind)
{
    // The elements declared here must match the layout of sVertex, whose size is the stride of the
    // stream.
    m_Renderable.addVertexElement(Qe::VertexElementType_Float3, Qe::VertexElementUsage_Position, 0);
    m_Renderable.addVertexElement(Qe::VertexElementType_Float2, Qe::VertexElementUsage_TexCoord, 0);
    m_Renderable.addStream(static_cast<int>(sizeof(GUI::cGUITextCreator::sVertex)));
    m_Renderable.indexType = 1;
    m_Renderable.setVisible(false);
}

cRenderableTextObject::~cRenderableTextObject()
{
    // The material clone lives on in the material repository: it must not
    // keep a count on the font's texture, which goes with its font.
    ResetText();
    if (Qe::GraphicsContext* context = Context()) RemoveFrom(*context);
}

// A text without a root uses the global GUI, here and in Context and MeshAllowed.
GUI::cGUITextCreator& cRenderableTextObject::Creator() const
{
    return (m_Root ? *m_Root : GUI::gGUI).GetTextCreator();
}

Qe::GraphicsContext* cRenderableTextObject::Context() const
{
    const GUI::cGUIParamHolder* holder = (m_Root ? *m_Root : GUI::gGUI).GetParamHolder();
    return holder ? holder->GetGraphicsContext() : nullptr;
}

// m_Uploaded says that Init_ has run, not that a context holds the buffers: Init_ sets it even
// when there is no context.
bool cRenderableTextObject::MeshAllowed() const
{
    return m_Uploaded && (m_Root ? *m_Root : GUI::gGUI).IsInitialized() && m_Font;
}

// The text box covers the whole rectangle. The offset leads from the rectangle's centre to the
// corner where the layout starts: a width of 200 and a length of 100 give (-100, 50).
void cRenderableTextObject::Init(GUI::cGUIBasicFont* font, Qe::Fp::Transformable_MaxRectangle* rect, float size,
                                 Qe::Material* templateMaterial, bool snap)
{
    m_Width = rect->width;
    m_Height = rect->length;
    m_OffsetX = -rect->width / 2;
    m_OffsetY = rect->length / 2;
    m_Snap = snap;
    m_Size = size;
    m_Font = font;
    Init_(rect, templateMaterial);
}

// Position and scale are fractions of the rectangle, with position counted from the corner that
// the other Init uses. With 200 by 100, position (0.25, 0.5) and scale (0.5, 0.5), the box is 100
// by 50 and the offset (-50, 0).
void cRenderableTextObject::Init(GUI::cGUIBasicFont* font, Qe::Fp::Transformable_MaxRectangle* rect,
                                 const Qe::Vector2_float& position, const Qe::Vector2_float& scale, float size,
                                 Qe::Material* templateMaterial, bool snap)
{
    m_Width = rect->width * scale.x;
    m_Height = rect->length * scale.y;
    m_OffsetX = rect->width * (position.x - 0.5f);
    m_OffsetY = rect->length * (0.5f - position.y);
    m_Snap = snap;
    m_Size = size;
    m_Font = font;
    Init_(rect, templateMaterial);
}

// The common end of both Inits. They must set the offsets and the font before calling it, because
// the world matrix and the sampler are derived from them here.
void cRenderableTextObject::Init_(Qe::Fp::Transformable_MaxRectangle* rect, Qe::Material* templateMaterial)
{
    auto* effect = dynamic_cast<Qe::EffectMaterial*>(templateMaterial);
    // The first Init clones the template, so colour, alpha, fades and font texture belong to this
    // text alone. A later Init keeps that clone and takes over just the template's render
    // priority.
    if (!m_Material && effect) {
        m_Material = static_cast<Qe::EffectMaterial*>(effect->clone());
        Qe::materialRepository.add(*m_Material, true);
        if (Qe::GraphicsContext* context = Context()) {
            m_Material->upload(*context, false);
            // Remembered because OnRemoveFrom acts only on the context noted here.
            m_UploadedTo = context;
        }
        m_Renderable.setMaterial(*m_Material);
        for (int i = 0; i < 4; ++i)
            m_Parameters[i] = static_cast<s8>(m_Material->findParameterIndexByName(kParameterNames[i]));
        for (int i = 0; i < 4; ++i)
            if (m_Parameters[i] < 0)
                GUI::log_gui.write(Qe::ERROR, "GUI: text material %n has no \"%n\"; it is left as it is",
                                   m_Material->name.view(), kParameterNames[i]);
    } else if (m_Material && templateMaterial) {
        m_Material->renderPriority = templateMaterial->renderPriority;
    } else if (!templateMaterial) {
        GUI::log_gui.write(Qe::ERROR, "GUI: a text has no text material; it is laid out but not drawn");
    }
    m_OffsetX = Hundredths(m_OffsetX);
    m_OffsetY = Hundredths(m_OffsetY);

    // Colour and alpha go back to defaults on each Init, so a reused object does not show its
    // former user's values.
    const float white[3] = {1, 1, 1};
    SetParameter(m_Parameters[Color], white, 3, false);
    const float half = 0.5f;
    SetParameter(m_Parameters[Alpha], &half, 1, true);

    GUI::cGUITextCreator::cRenderable target(&m_Renderable, m_VertexCapacity, m_IndexCapacity, Context());
    target.resize(80, 120);
    // The target works on copies of the capacities and may enlarge them, so they are stored back
    // after each use.
    m_VertexCapacity = static_cast<s16>(target.vertexCapacity);
    m_IndexCapacity = static_cast<s16>(target.indexCapacity);
    m_Renderable.vertexCount = 0;
    m_Renderable.indexCount = 0;

    if (m_Material) {
        const int sampler = m_Material->findParameterIndexByName("textureSampler");
        // Bound on each Init, since the font may be another one and ResetText clears the sampler.
        if (sampler >= 0) m_Material->setParameterValue(sampler, m_Font ? m_Font->GetTexture() : nullptr);
    }
    SetWorldMatrix(rect->getWorldMatrix());
    SetDefaultBorder(rect, -0.05f, 0, 1, 1.05f, -0.05f, 0, 1, 1.05f);
    m_Uploaded = true;
    m_Initialized = true;
    InvalidateText();
}

// A missing material or parameter is ignored, so callers need not check the indices found by
// Init_. With onlyWhenChanged, equal values leave the hash alone and cause no new upload.
void cRenderableTextObject::SetParameter(int index, const float* values, int count, bool onlyWhenChanged)
{
    if (!m_Material || index < 0 || index >= m_Material->parameters.count) return;
    Qe::EffectMaterial::Parameter& p = m_Material->parameters[index];
    if (onlyWhenChanged) {
        bool same = true;
        for (int i = 0; i < count; ++i) same = same && p.floatValue(i) == values[i];
        if (same) return;
    }
    for (int i = 0; i < count; ++i) p.setFloatValue(i, values[i]);
    m_Material->hashDirty = 1;  // the values changed: uploaded again
}

void cRenderableTextObject::SetColor(const Qe::Tuple3_float& rgb)
{
    const float values[3] = {rgb.x, rgb.y, rgb.z};
    SetParameter(m_Parameters[Color], values, 3, false);
}

void cRenderableTextObject::SetAlpha(float alpha)
{
    SetParameter(m_Parameters[Alpha], &alpha, 1, true);
}

// Expects the rectangle's own matrix, not one returned from here, because the offset is added on
// each call. Call it again when the rectangle moves, as only the result is kept.
void cRenderableTextObject::SetWorldMatrix(const Qe::Matrix_float& matrix)
{
    Qe::Matrix_float offset = Qe::Matrix_float::identity;
    offset.m[12] = m_OffsetX;
    offset.m[13] = m_OffsetY;
    Qe::Matrix_float world;
    Qe::multiply(&world, &matrix, &offset);  // the offset in the rectangle's own space
    if (m_Snap) {
        world.m[12] = Hundredths(world.m[12]);
        world.m[13] = Hundredths(world.m[13]);
    }
    m_Renderable.setWorldMatrix(world);
}

// Stores four linear ramps as fractions of the box: opacity rises from a to b and falls from c to
// d across, and likewise e to f and g to h downwards. The two ends of a ramp must differ and the
// rectangle must have a size, or the divisions are by zero. For a width of 200 and Init_'s values,
// horizontal is about {0, 0.1, -0.1, -20}: zero at x = -10, whole from 0 to 200, zero again at
// 210.
void cRenderableTextObject::SetDefaultBorder(Qe::Fp::Transformable_MaxRectangle* rect, float a, float b, float c,
                                             float d, float e, float f, float g, float h)
{
    const float w = rect->width, hh = rect->length;
    const float horizontal[4] = {1 + a / (b - a), 1 / ((b - a) * w), 1 / ((c - d) * w), 1 + d / (c - d)};
    const float vertical[4] = {1 - h / (h - g), 1 / ((h - g) * hh), 1 / ((e - f) * hh), 1 - e / (e - f)};
    SetParameter(m_Parameters[FadeHorizontal], horizontal, 4, false);
    SetParameter(m_Parameters[FadeVertical], vertical, 4, false);
}

// The 0.01 absorbs rounding: in a box 100 wide, a text ending at 100.005 still fits and one ending
// at 100.02 does not.
bool cRenderableTextObject::Fits(const GUI::cGUITextCreator::sTextInfo& info, bool oneLine) const
{
    return !info.broken && info.x >= 0 && info.y >= 0 && info.x + info.width - 0.01f < m_Width &&
           info.y + info.height - 0.01f < m_Height && (!oneLine || info.lineCount == 1);
}

void cRenderableTextObject::Show()
{
    if (!m_Renderable.visible) m_Renderable.setVisible(true);
}

// Meshes whatever the creator laid out last, so no other text may use the creator in between. When
// a mesh is not allowed, the renderable stays as it was.
void cRenderableTextObject::BuildMesh()
{
    if (!MeshAllowed()) return;
    GUI::cGUITextCreator::cRenderable target(&m_Renderable, m_VertexCapacity, m_IndexCapacity, Context());
    Creator().CreateRenderable(target, *m_Font);
    m_VertexCapacity = static_cast<s16>(target.vertexCapacity);
    m_IndexCapacity = static_cast<s16>(target.indexCapacity);
}

// Lays out at the one size given by Init, cut to a whole number, and does not shrink to fit.
// Without a font the text counts as valid, with an empty text info.
void cRenderableTextObject::SetText(const Qe::PureUcs2& text, int vertical, int horizontal, float letterSpacing,
                                    bool trimSpaces, float lineSpacing)
{
    m_TextValid = true;
    m_TextInfo = GUI::cGUITextCreator::sTextInfo();
    if (!m_Font) return;
    GUI::cGUITextCreator& creator = Creator();
    m_LaidOutSize = static_cast<int>(ClampSize(m_Size));
    creator.WrapText(text, *m_Font, m_LaidOutSize, m_Width, m_Height, letterSpacing, trimSpaces, lineSpacing);
    creator.SetAlign(vertical, horizontal, m_Width, m_Height, Qe::PureUcs2(), 0);
    BuildMesh();
    creator.GetTextInfo(m_TextInfo);
    Show();
}

// The creator lays out and meshes in a single call here, so the target is passed in and
// MeshAllowed becomes an argument. The size used is the creator's choice and is read back. Without
// a font nothing changes.
void cRenderableTextObject::SetListText(const Qe::PureUcs2& text, const Qe::PureUcs2& bullet, int vertical,
                                        int horizontal, float minSize, bool trimSpaces, float lineSpacing)
{
    if (!m_Font) return;
    GUI::cGUITextCreator& creator = Creator();
    GUI::cGUITextCreator::cRenderable target(&m_Renderable, m_VertexCapacity, m_IndexCapacity, Context());
    creator.CreateListText(text, bullet, target, *m_Font, static_cast<int>(ClampSize(m_Size)),
                           static_cast<int>(ClampSize(minSize)),
                           m_Width, m_Height, vertical, horizontal, trimSpaces, lineSpacing, MeshAllowed());
    m_VertexCapacity = static_cast<s16>(target.vertexCapacity);
    m_IndexCapacity = static_cast<s16>(target.indexCapacity);
    m_LaidOutSize = creator.GetSize();
    m_TextValid = true;
    creator.GetTextInfo(m_TextInfo);
    Show();
}

// Tries sizes downwards in steps of 2 and takes the first that fits; several lines are allowed.
// From 20 to 15 it tries 20, 18 and 16, and keeps 16 even if that does not fit.
void cRenderableTextObject::SetScaleText(const Qe::PureUcs2& text, int vertical, int horizontal, float maxSize,
                                         float minSize, float letterSpacing, bool trimSpaces, float lineSpacing)
{
    m_TextInfo = GUI::cGUITextCreator::sTextInfo();
    if (!m_Font) return;
    GUI::cGUITextCreator& creator = Creator();
    const int largest = static_cast<int>(ClampSize(maxSize)), smallest = static_cast<int>(ClampSize(minSize));
    // A largest size below the smallest is laid out as given: the mesh is
    // of this text, never of the creator's last one.
    for (int s = largest; s >= smallest || s == largest; s -= 2) {
        m_LaidOutSize = s;
        m_TextInfo = creator.GetTextInfo(text, *m_Font, s, m_Width, m_Height, vertical, horizontal, letterSpacing,
                                         trimSpaces, lineSpacing);
        if (Fits(m_TextInfo, false) || s - 2 < smallest) break;
    }
    m_TextValid = true;
    BuildMesh();
    Show();
}

// Puts a name on one line: first by smaller sizes, then, if allowed, by cutting its end and trying
// the sizes again. m_Name is a working copy that the cutting changes, and an optional marker in
// front counts towards MaxPlayerName.
void cRenderableTextObject::SetPlayerName(const Qe::PureUcs2& name, int vertical, int horizontal, float maxSize,
                                          float minSize, bool allowEllipsis, bool marker, float letterSpacing,
                                          bool trimSpaces, float lineSpacing)
{
    m_TextInfo = GUI::cGUITextCreator::sTextInfo();
    m_NameLength = 0;
    if (marker) m_Name[m_NameLength++] = Marker;
    for (int i = 0; i < name.length(); ++i) {
        if (m_NameLength == MaxPlayerName) {
            GUI::log_gui.write(Qe::WARNING, "GUI: a player name is longer than %n characters; cut", MaxPlayerName);
            break;
        }
        m_Name[m_NameLength++] = name[i];
    }
    if (!m_Font) return;
    GUI::cGUITextCreator& creator = Creator();
    // The length at which cutting stops: one character and the ellipsis, plus the marker if there
    // is one.
    const int shortest = marker ? 3 : 2;
    auto copy = [&] { return Qe::PureUcs2(m_Name, m_NameLength); };
    maxSize = ClampSize(maxSize);
    minSize = ClampSize(minSize);
    const int largest = static_cast<int>(maxSize);
    float size = maxSize;

    if (!(maxSize > minSize)) {
        // No size to try: this name laid out once at the largest size.
        m_TextInfo = creator.GetTextInfo(copy(), *m_Font, largest, m_Width, m_Height, vertical, horizontal,
                                         letterSpacing, trimSpaces, lineSpacing);
    } else {
        for (;;) {
            bool fitted = false;
            // The smallest size is excluded, unlike in SetScaleText: from 20 to 12 this tries 20,
            // 18, 16 and 14.
            for (size = maxSize; size > minSize; size -= 2) {
                m_TextInfo = creator.GetTextInfo(copy(), *m_Font, static_cast<int>(size), m_Width, m_Height, vertical,
                                                 horizontal, letterSpacing, trimSpaces, lineSpacing);
                if (Fits(m_TextInfo, true)) {
                    fitted = true;
                    break;
                }
            }
            if (fitted || m_NameLength <= shortest || !allowEllipsis) break;
            // Each round makes the name one character shorter. "ABCDEF" loses two characters and
            // gains the ellipsis after "ABCD"; the next round removes that ellipsis and the D, and
            // puts a new one after "ABC".
            m_NameLength -= 2;
            m_Name[m_NameLength++] = Ellipsis;
            size = maxSize;
            m_TextInfo = creator.GetTextInfo(copy(), *m_Font, largest, m_Width, m_Height, vertical, horizontal,
                                             letterSpacing, trimSpaces, lineSpacing);
            // At the largest size a shortened name is accepted on width and line count alone;
            // height is not tested. Otherwise the loop goes through the smaller sizes again.
            if (m_TextInfo.x >= 0 && m_TextInfo.x + m_TextInfo.width - 0.01f < m_Width && m_TextInfo.lineCount == 1)
                break;
        }
    }
    if (m_NameLength == 0)
        m_TextInfo = creator.GetTextInfo(copy(), *m_Font, static_cast<int>(size), m_Width, m_Height, vertical,
                                         horizontal, letterSpacing, trimSpaces, lineSpacing);
    // Asked of the creator because size may have moved on: when 20 down to 12 finds no fit, the
    // last layout is at 14 but size is 12.
    m_LaidOutSize = creator.GetSize();
    m_TextValid = true;
    BuildMesh();
    Show();
}

// Only the counts are cleared. The capacities stay, so the next layout can use the same buffers.
void cRenderableTextObject::InvalidateText()
{
    m_TextValid = false;
    m_Renderable.vertexCount = 0;
    m_Renderable.indexCount = 0;
    m_Renderable.ranges[0].count = 0;
    if (m_Renderable.visible) m_Renderable.setVisible(false);
}

void cRenderableTextObject::ResetText()
{
    if (m_Material) {
        const int sampler = m_Material->findParameterIndexByName("textureSampler");
        if (sampler >= 0) m_Material->setParameterValue(sampler, nullptr);
    }
    InvalidateText();
}

// The material clone and the capacities are kept for the next Init, which also binds a font
// texture again.
void cRenderableTextObject::Release()
{
    ResetText();
    m_InUse = false;
    SetOwner(nullptr, nullptr);
}

// Inverts SetDefaultBorder, in units of the layout with y growing upwards. For a 200 by 100
// rectangle with Init_'s borders it gives left 0, right 200, bottom -100 and top 0, up to
// rounding. When it returns false the outputs are untouched.
bool cRenderableTextObject::GetUnfaded(float& left, float& bottom, float& right, float& top) const
{
    // Each factor is clamp(1 - k0 + k1 v): whole where k1 v >= k0.
    const int h = m_Parameters[FadeHorizontal], v = m_Parameters[FadeVertical];
    if (!m_Material || h < 0 || v < 0 || h >= m_Material->parameters.count || v >= m_Material->parameters.count)
        return false;
    const Qe::EffectMaterial::Parameter& ph = m_Material->parameters[h];
    const Qe::EffectMaterial::Parameter& pv = m_Material->parameters[v];
    auto bound = [](float k0, float k1) { return k1 != 0 ? k0 / k1 : 0.0f; };
    left = bound(ph.floatValue(0), ph.floatValue(1));
    right = bound(ph.floatValue(3), ph.floatValue(2));
    bottom = bound(pv.floatValue(0), pv.floatValue(1));
    top = bound(pv.floatValue(3), pv.floatValue(2));
    return true;
}

// Without a material or an alpha parameter the text counts as opaque.
float cRenderableTextObject::GetAlpha() const
{
    const int index = m_Parameters[Alpha];
    if (!m_Material || index < 0 || index >= m_Material->parameters.count) return 1.0f;
    return m_Material->parameters[index].floatValue(0);
}

void cRenderableTextObject::OnUpload(Qe::GraphicsContext& context)
{
    if (!m_Initialized) return;
    m_UploadedTo = &context;
    // The counts are raised to the capacities during the upload so that it covers the whole
    // buffers, not just the current text, and are zero afterwards.
    m_Renderable.vertexCount = m_VertexCapacity;
    m_Renderable.indexCount = m_IndexCapacity;
    m_Renderable.upload(context, false);
    if (m_Material) m_Material->upload(context, false);
    m_Renderable.vertexCount = 0;
    m_Renderable.indexCount = 0;
}

void cRenderableTextObject::OnRemoveFrom(Qe::GraphicsContext& context)
{
    // Only from the context it went to: a text laid out before there was a
    // context has nothing on another one to take back.
    if (!m_Initialized || m_UploadedTo != &context) return;
    // Cleared so that a second call for the same context does nothing.
    m_UploadedTo = nullptr;
    m_Renderable.removeFrom(context);
    if (m_Material) m_Material->removeFrom(context);
}

// A text without a material is not added, as there is nothing to draw it with. Removal does not
// test the material.
void cRenderableTextObject::AddRenderableTo(Qe::Fp::Scene* scene)
{
    if (scene && m_Material) scene->addRenderable(m_Renderable);
}

void cRenderableTextObject::RemoveRenderableFrom(Qe::Fp::Scene* scene)
{
    if (scene) scene->removeRenderable(m_Renderable);
}
