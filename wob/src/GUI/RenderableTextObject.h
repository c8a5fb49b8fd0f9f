#pragma once
// The drawable text of a UI movie text node: a mesh of glyph quads in the
// node's rectangle with its own copy of the text material (colour, alpha,
// edge fades, font texture). Texts are laid out through the GUI root's text
// creator: plain, bulleted lists, shrunk to fit, and player names (shrunk,
// then shortened with an ellipsis). The graphics library pools these by
// (kind, flag).
#include "GUI/Font/GUITextCreator.h"
#include "GUI/GUIManagedGraphicsResource.h"
#include "qe/Vector.h"
#include "qe/EffectMaterial.h"
#include "qe/Matrix.h"
#include "qe/SharedPointer.h"
#include "qe/SimpleDynamicRenderable.h"
#include "qe/Vector2.h"

namespace Qe {
class Material;
namespace Fp {
class Transformable_MaxRectangle;
}
} // namespace Qe

namespace GUI {
class cGUI;
}
class cGUIQEMovieNode;

class cRenderableTextObject : public cGUIManagedGraphicsResource {
public:
    // Player names hold at most this many characters, marker included.
    static constexpr int MaxPlayerName = 256;
    static constexpr u16 Ellipsis = 0x2026;
    static constexpr u16 Marker = 0x265C;

    cRenderableTextObject(int kind, bool flag, GUI::cGUI* root = nullptr);  // null: the global root
    ~cRenderableTextObject() override;

    // The box is the whole rectangle, from its top-left corner.
    void Init(GUI::cGUIBasicFont* font, Qe::Fp::Transformable_MaxRectangle* rect, float size,
              Qe::Material* templateMaterial, bool snap);
    // The box at `position` (its top-left corner in fractions of the
    // rectangle, y down), `scale` of the rectangle's size.
    void Init(GUI::cGUIBasicFont* font, Qe::Fp::Transformable_MaxRectangle* rect, const Qe::Vector2_float& position,
              const Qe::Vector2_float& scale, float size, Qe::Material* templateMaterial, bool snap);

    void SetColor(const Qe::Tuple3_float& rgb);
    void SetAlpha(float alpha);
    void SetWorldMatrix(const Qe::Matrix_float& matrix);
    // The box's offset from the rectangle's centre along y (world units, up),
    // taken by the next SetWorldMatrix: a scrolled text moves it.
    float GetOffsetY() const { return m_OffsetY; }
    void SetOffsetY(float y) { m_OffsetY = y; }
    // The same along x (right); a list lines its columns up with it.
    float GetOffsetX() const { return m_OffsetX; }
    void SetOffsetX(float x) { m_OffsetX = x; }
    void SetDefaultBorder(Qe::Fp::Transformable_MaxRectangle* rect, float a, float b, float c, float d, float e,
                          float f, float g, float h);

    void SetText(const Qe::PureUcs2& text, int vertical, int horizontal, float letterSpacing, bool trimSpaces,
                 float lineSpacing);
    void SetListText(const Qe::PureUcs2& text, const Qe::PureUcs2& bullet, int vertical, int horizontal,
                     float minSize, bool trimSpaces, float lineSpacing);
    // The largest size from maxSize down to minSize (step 2) that fits;
    // the smallest tried when none does.
    void SetScaleText(const Qe::PureUcs2& text, int vertical, int horizontal, float maxSize, float minSize,
                      float letterSpacing, bool trimSpaces, float lineSpacing);
    // One line: sizes from maxSize down to above minSize, then (allowEllipsis)
    // characters dropped from the end for an ellipsis. With marker the name
    // follows U+265C, which is never dropped.
    void SetPlayerName(const Qe::PureUcs2& name, int vertical, int horizontal, float maxSize, float minSize,
                       bool allowEllipsis, bool marker, float letterSpacing, bool trimSpaces, float lineSpacing);

    void InvalidateText();
    void ResetText();
    void Release() override;
    bool IsInstanceOf(int kind, bool flag) const { return kind == m_Kind && flag == m_Flag; }
    void OnUpload(Qe::GraphicsContext& context) override;
    void OnRemoveFrom(Qe::GraphicsContext& context) override;
    void AddRenderableTo(Qe::Fp::Scene* scene) override;
    void RemoveRenderableFrom(Qe::Fp::Scene* scene) override;

    bool IsInUse() const { return m_InUse; }
    void SetInUse(bool inUse) { m_InUse = inUse; }
    bool IsTextValid() const { return m_TextValid; }
    bool IsInitialized() const { return m_Initialized; }
    const GUI::cGUITextCreator::sTextInfo& GetTextInfo() const { return m_TextInfo; }
    // The size the last layout used (hundredths of a unit).
    int GetLaidOutSize() const { return m_LaidOutSize; }
    // The text the last player-name layout drew (marker and ellipsis included).
    Qe::PureUcs2 GetPlayerNameText() const { return Qe::PureUcs2(m_Name, m_NameLength); }
    Qe::SimpleDynamicRenderable& GetRenderable() { return m_Renderable; }
    Qe::EffectMaterial* GetMaterial() const { return m_Material.get(); }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    float GetAlpha() const;
    // The part of the box (its top-left at the origin, x right, y up) where
    // the edge fades leave the text whole; false without fade parameters.
    bool GetUnfaded(float& left, float& bottom, float& right, float& top) const;
    // The movie node that shows this text and the scene it is drawn in,
    // while it is shown (null otherwise): the layout checks name a text by
    // its node and project it with the scene's camera.
    void SetOwner(cGUIQEMovieNode* node, Qe::Fp::Scene* scene)
    {
        m_Owner = node;
        m_Scene = scene;
    }
    cGUIQEMovieNode* GetOwner() const { return m_Owner; }
    Qe::Fp::Scene* GetScene() const { return m_Scene; }

private:
    void Init_(Qe::Fp::Transformable_MaxRectangle* rect, Qe::Material* templateMaterial);
    void Show();
    void BuildMesh();
    bool Fits(const GUI::cGUITextCreator::sTextInfo& info, bool oneLine) const;
    void SetParameter(int index, const float* values, int count, bool onlyWhenChanged);
    GUI::cGUITextCreator& Creator() const;
    bool MeshAllowed() const;
    Qe::GraphicsContext* Context() const;

    GUI::cGUI* m_Root;
    GUI::cGUIBasicFont* m_Font = nullptr;
    float m_Size = 0;
    float m_OffsetX = 0;
    float m_OffsetY = 0;
    float m_Width = 0;
    float m_Height = 0;
    Qe::SharedPointer<Qe::EffectMaterial> m_Material;
    Qe::SimpleDynamicRenderable m_Renderable;
    s16 m_VertexCapacity = 0;
    s16 m_IndexCapacity = 0;
    s8 m_Parameters[4] = {-1, -1, -1, -1};  // alpha, color, fadeHorizontal, fadeVertical
    bool m_Initialized = false;
    Qe::GraphicsContext* m_UploadedTo = nullptr;  // where its material and buffers went
    bool m_Flag;
    bool m_InUse = false;
    bool m_Snap = true;
    s32 m_Kind;
    bool m_TextValid = false;
    GUI::cGUITextCreator::sTextInfo m_TextInfo;
    int m_LaidOutSize = 0;
    cGUIQEMovieNode* m_Owner = nullptr;
    Qe::Fp::Scene* m_Scene = nullptr;
    u16 m_Name[MaxPlayerName];
    int m_NameLength = 0;
};
