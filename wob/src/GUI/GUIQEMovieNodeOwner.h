#pragma once
// The typed handle through which screens, layers and components reach one
// node of a UI movie. It keeps the movie alive, converts the node to what the
// caller needs (model, clip player, plane, space, text object, area, data,
// material) and carries the operations on a node and, for groups, on its
// subtree: fading borders against a clip area, world matrices, render
// priority offsets, shrink-to-fit text and text colours, visibility.
//
// Operations on a node of a kind they do not serve do nothing (logged once
// per handle and operation); conversions to another kind give null.
#include "GUI/GUIQEMovie.h"
#include "qe/Matrix.h"
#include "qe/SharedPointer.h"
#include "qe/Ucs2.h"
#include "qe/Vector.h"
#include "qe/Vector2.h"

namespace Qe {
class Config;
class Material;
namespace Fp {
class Model;
class Space;
} // namespace Fp
} // namespace Qe

class cGameGUIQEAnim;
class cGUIQEPlaneNode;
class cGUIQERectangleAreaNode;
class cRenderableTextObject;

class cGUIQEMovieNodeOwner {
public:
    cGUIQEMovieNodeOwner() = default;
    virtual ~cGUIQEMovieNodeOwner() = default;

    // The node at a dotted path from "Root"; null on a miss.
    void Set(const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path);
    void Set(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node);
    bool IsValid() const { return m_Node != nullptr; }
    void Invalidate();
    cGUIQEMovieNode* GetNode() const { return m_Node; }
    const Qe::SharedPointer<cGUIQEMovie>& GetMovie() const { return m_Movie; }

    // The first child's GetNode(path): the path starts with a child's name.
    cGUIQEMovieNode* FindNodeByName(const Qe::PureString& path) const;
    cGUIQEMovieNode* GetNodeByName(const Qe::PureString& path) const { return FindNodeByName(path); }

    Qe::Fp::Model* AsModel() const;
    cGameGUIQEAnim* AsAnim() const;
    cGUIQEPlaneNode* AsPlane() const;
    Qe::Fp::Space* AsSpace() const;
    // Null while hidden, or for a text without a rectangle.
    cRenderableTextObject* AsText() const;
    cGUIQERectangleAreaNode* AsArea() const;
    const Qe::Config* AsData() const;
    Qe::Material* AsMaterial(int i) const;
    // The nearest hit along the segment (0 at start, 1 at start + dir); 2.0
    // for no hit and for kinds without geometry.
    float IntersectSegmentMin(const Qe::Point3_float& start, const Qe::Vector3_float& dir) const;

    // Fades the node against the clip area another handle holds.
    void SetWorldBorder(const cGUIQEMovieNodeOwner& clip, int surface);
    void SetWorldBorder(cGUIQEMovieNode* node, const Qe::Point3_float& tlFrom, const Qe::Point3_float& tlTo,
                        const Qe::Point3_float& brFrom, const Qe::Point3_float& brTo, int surface);
    // The same with points in the node's local coordinates.
    void SetBorder(cGUIQEMovieNode* node, const Qe::Vector2_float& tlFrom, const Qe::Vector2_float& tlTo,
                   const Qe::Vector2_float& brFrom, const Qe::Vector2_float& brTo, int surface);
    void SetWorldMatrix(const Qe::Matrix_float& matrix) { SetWorldMatrix(m_Node, matrix); }
    void SetWorldMatrix(cGUIQEMovieNode* node, const Qe::Matrix_float& matrix);
    void InvalidateWorldMatrix() { InvalidateWorldMatrix(m_Node); }
    void InvalidateWorldMatrix(cGUIQEMovieNode* node);
    // Every material of the subtree at its node's RenderPriority + offset.
    void SetRenderPriority(int offset) { SetRenderPriority(m_Node, offset); }
    void SetRenderPriority(cGUIQEMovieNode* node, int offset);
    void RestoreRenderPriority() { SetRenderPriority(m_Node, 0); }

    // Text nodes, while shown.
    void SetScaleText(const Qe::PureUcs2& text, float size, float minSize);
    void SetDefaultTextColor(bool withAlpha);
    // Between Color (t = 0) and SelectionColor (t = 1).
    void AnimateSelectionColor(float t, bool withAlpha);

    // The movie is shown and so is the node.
    bool IsVisible() const;
    void Show();
    void Hide();

    // The material's "fadeHorizontal" and "fadeVertical" from local points;
    // a material without both is left alone.
    static void WriteBorder(Qe::Material* material, const Qe::Vector2_float& a, const Qe::Vector2_float& b,
                            const Qe::Vector2_float& c, const Qe::Vector2_float& d);

private:
    enum : u8 {
        Refused_ClipHandle = 1,
        Refused_WorldBorder = 2,
        Refused_Border = 4,
        Refused_WorldMatrix = 8,
        Refused_Text = 16,
        Refused_TextColor = 32,
    };
    void RefuseOnce(u8 operation, const char* what, const cGUIQEMovieNode* node) const;

    Qe::SharedPointer<cGUIQEMovie> m_Movie;
    cGUIQEMovieNode* m_Node = nullptr;
    mutable u8 m_Refused = 0;  // operations already logged as not applying
};
