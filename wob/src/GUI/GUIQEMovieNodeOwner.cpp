/*
 * Pairs a movie with one of its nodes and turns general calls into calls on the node's own class.
 * The code tests GetKind() before it casts down, so a node's kind and its class have to agree.
 * World borders take the longest path: corner points of a clip area go through the inverse matrix
 * of the target into its local coordinates, and WriteBorder turns them into effect parameters.
 * Models, spaces and text objects exist while their node is shown, so a pointer obtained here has
 * to be fetched again after the node was hidden.
 */
#include "GUI/GUIQEMovieNodeOwner.h"

#include "GUI/Font/GUITextCreator.h"
#include "GUI/GUILog.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "qe/EffectMaterial.h"
#include "qe/HelperShapes.h"
#include "qe/Model.h"
#include "qe/Renderable.h"
#include "qe/Space.h"

#include <cmath>

using GUI::log_gui;

// One line per handle and operation: handles are driven every frame.
void cGUIQEMovieNodeOwner::RefuseOnce(u8 operation, const char* what, const cGUIQEMovieNode* node) const
{
    // One bit stands for one operation, not for one node: a group whose first child refuses a
    // border reports that child, and the handle stays quiet about the next ones. Set and
    // Invalidate leave the bits as they are.
    if (m_Refused & operation) return;
    // The cast is needed because | works on int. With 2 already logged, refusing 16 stores 18, and
    // both operations are quiet from then on.
    m_Refused = static_cast<u8>(m_Refused | operation);
    log_gui.write(Qe::WARNING, "GUI: %n does not apply to movie node %n (kind %n); ignored", what,
                  node ? node->GetName().view() : Qe::PureString("(none)"), node ? static_cast<int>(node->GetKind()) : -1);
}

namespace {

// The kind is the only proof for the static_cast, so a caller has to pass the kind that belongs to
// T. A null node gives null, which lets callers chain without a test of their own.
template <class T>
T* NodeAs(cGUIQEMovieNode* node, s16 kind)
{
    return node && node->GetKind() == kind ? static_cast<T*>(node) : nullptr;
}

cGUIQETextNode* TextOf(cGUIQEMovieNode* node)
{
    return NodeAs<cGUIQETextNode>(node, cGUIQEMovieNode::Kind_Text);
}

// Gives 2.0, a value beyond the segment's 0 to 1, when there is nothing to hit. Callers can
// therefore compare results for the nearest one without a separate flag. The surface that was hit
// is dropped.
float RenderableHit(Qe::Fp::Space* space, const Qe::Point3_float& start, const Qe::Vector3_float& dir)
{
    if (!space || !space->renderable) return 2.0f;
    const Qe::Fp::RenderableSurface* hit = nullptr;
    return space->renderable->intersectSegmentMin(*space, start, dir, hit);
}

} // namespace

void cGUIQEMovieNodeOwner::Set(const Qe::SharedPointer<cGUIQEMovie>& movie, const Qe::PureString& path)
{
    // The movie is held even when the path finds nothing, so GetMovie can be valid while IsValid
    // is false.
    m_Movie = movie;
    cGUIQEMovieNode* root = movie ? movie->GetRoot() : nullptr;
    m_Node = root ? root->GetNode(path) : nullptr;
}

// The node is taken as given and not looked up in the movie. The handle keeps just the movie
// alive, so the node has to belong to that movie or be kept alive by the caller.
void cGUIQEMovieNodeOwner::Set(const Qe::SharedPointer<cGUIQEMovie>& movie, cGUIQEMovieNode* node)
{
    m_Movie = movie;
    m_Node = node;
}

void cGUIQEMovieNodeOwner::Invalidate()
{
    // The node pointer goes first: dropping what may be the last reference to the movie can
    // destroy the tree the node is part of.
    m_Node = nullptr;
    m_Movie.reset();
}

cGUIQEMovieNode* cGUIQEMovieNodeOwner::FindNodeByName(const Qe::PureString& path) const
{
    if (!m_Node) return nullptr;
    // Children are asked in list order with the whole path. If two share a name, the later one
    // gets its turn only when the path misses below the earlier one.
    for (int i = 0; i < m_Node->GetChildren().count; ++i)
        if (cGUIQEMovieNode* found = m_Node->GetChildren()[i]->GetNode(path)) return found;
    return nullptr;
}

Qe::Fp::Model* cGUIQEMovieNodeOwner::AsModel() const
{
    auto* model = NodeAs<cGUIQEModelNode>(m_Node, cGUIQEMovieNode::Kind_Model);
    // A model node has its model only between Show and Hide, so a valid handle can still give null
    // here.
    return model ? model->GetModel() : nullptr;
}

cGameGUIQEAnim* cGUIQEMovieNodeOwner::AsAnim() const
{
    auto* anim = NodeAs<cGUIQEAnimNode>(m_Node, cGUIQEMovieNode::Kind_Anim);
    // The player is a member of the node: the pointer is not owned by the caller and lasts as long
    // as the node does.
    return anim ? &anim->m_Player : nullptr;
}

cGUIQEPlaneNode* cGUIQEMovieNodeOwner::AsPlane() const
{
    return NodeAs<cGUIQEPlaneNode>(m_Node, cGUIQEMovieNode::Kind_Plane);
}

Qe::Fp::Space* cGUIQEMovieNodeOwner::AsSpace() const
{
    // A node has one kind, so the order of these tests does not matter. The result is still null
    // for a matching node that is hidden or whose name was not resolved.
    if (auto* area = NodeAs<cGUIQERectangleAreaNode>(m_Node, cGUIQEMovieNode::Kind_RectangleArea))
        return area->GetRectangle();
    if (auto* plane = NodeAs<cGUIQEPlaneNode>(m_Node, cGUIQEMovieNode::Kind_Plane)) return plane->GetSpace();
    if (auto* owner = NodeAs<cGUIQESpaceOwnerNode>(m_Node, cGUIQEMovieNode::Kind_SpaceOwner)) return owner->GetSpace();
    return nullptr;
}

cRenderableTextObject* cGUIQEMovieNodeOwner::AsText() const
{
    cGUIQETextNode* text = TextOf(m_Node);
    return text ? text->GetTextObject() : nullptr;
}

cGUIQERectangleAreaNode* cGUIQEMovieNodeOwner::AsArea() const
{
    return NodeAs<cGUIQERectangleAreaNode>(m_Node, cGUIQEMovieNode::Kind_RectangleArea);
}

const Qe::Config* cGUIQEMovieNodeOwner::AsData() const
{
    auto* data = NodeAs<cGUIQEDataNode>(m_Node, cGUIQEMovieNode::Kind_Data);
    return data ? data->GetData() : nullptr;
}

// The index picks a surface on space owners and planes. Material and text nodes have a single
// material and ignore it.
Qe::Material* cGUIQEMovieNodeOwner::AsMaterial(int i) const
{
    if (!m_Node) return nullptr;
    switch (m_Node->GetKind()) {
    case cGUIQEMovieNode::Kind_SpaceOwner: return static_cast<cGUIQESpaceOwnerNode*>(m_Node)->GetMaterial(i);
    case cGUIQEMovieNode::Kind_Material: return static_cast<cGUIQEMaterialNode*>(m_Node)->GetMaterial();
    case cGUIQEMovieNode::Kind_Plane: return static_cast<cGUIQEPlaneNode*>(m_Node)->GetMaterial(i);
    case cGUIQEMovieNode::Kind_Text: {
        cRenderableTextObject* text = AsText();
        return text ? text->GetMaterial() : nullptr;
    }
    default: return nullptr;
    }
}

float cGUIQEMovieNodeOwner::IntersectSegmentMin(const Qe::Point3_float& start, const Qe::Vector3_float& dir) const
{
    if (!m_Node) return 2.0f;
    switch (m_Node->GetKind()) {
    case cGUIQEMovieNode::Kind_SpaceOwner:
        return RenderableHit(static_cast<cGUIQESpaceOwnerNode*>(m_Node)->GetSpace(), start, dir);
    case cGUIQEMovieNode::Kind_Plane: return RenderableHit(static_cast<cGUIQEPlaneNode*>(m_Node)->GetSpace(), start, dir);
    case cGUIQEMovieNode::Kind_Text: {
        // A text is hit through its rectangle and not through its letters, so the gaps between and
        // around them count as well.
        Qe::Fp::Transformable_MaxRectangle* rect = static_cast<cGUIQETextNode*>(m_Node)->GetRectangle();
        return rect ? rect->intersectSegmentMin(start, dir) : 2.0f;
    }
    case cGUIQEMovieNode::Kind_RectangleArea:
        return static_cast<cGUIQERectangleAreaNode*>(m_Node)->IntersectSegmentMin(start, dir);
    case cGUIQEMovieNode::Kind_ClipArea:
        return RenderableHit(static_cast<cGUIQEClipAreaNode*>(m_Node)->GetRectangle(), start, dir);
    default: return 2.0f;
    }
}

// ---- borders -------------------------------------------------------------------------

void cGUIQEMovieNodeOwner::WriteBorder(Qe::Material* material, const Qe::Vector2_float& a, const Qe::Vector2_float& b,
                                       const Qe::Vector2_float& c, const Qe::Vector2_float& d)
{
    // A dynamic_cast of null gives null, so SetBorder may hand over a missing material without
    // testing it.
    auto* effect = dynamic_cast<Qe::EffectMaterial*>(material);
    if (!effect) return;
    const int horizontal = effect->findParameterIndexByName("fadeHorizontal");
    const int vertical = effect->findParameterIndexByName("fadeVertical");
    // Both parameters are looked up before either is written, so a material never ends up with a
    // border on one axis only.
    if (horizontal < 0 || vertical < 0) return;
    // Coinciding from and to points give a step instead of a division by 0.
    auto slopes = [](float a, float b, float c, float d, float out[4]) {
        // The results describe two lines: out[0] - x * out[1] is 1 at a and 0 at b, and out[3] - x
        // * out[2] is 1 at d and 0 at c. With a = -50, b = -40, c = 40, d = 50, e is 0.1 and
        // out[0] is -4, so x = -50 gives 1 and x = -40 gives 0.
        const float e = std::fabs(b - a) < 1e-16f ? (d - a < 0 ? -10000.0f : 10000.0f) : 1.0f / (b - a);
        // The replacement slopes take their sign from the direction a to d, as the divisions do.
        // For y, where the top is larger than the bottom, d - a is negative, so e becomes -10000
        // and g becomes 10000.
        const float g = std::fabs(c - d) < 1e-16f ? (d - a > -0.0f ? -10000.0f : 10000.0f) : 1.0f / (c - d);
        out[0] = a * e + 1.0f;
        out[1] = e;
        out[2] = g;
        out[3] = d * g + 1.0f;
    };
    float values[2][4];
    slopes(a.x, b.x, c.x, d.x, values[0]);
    slopes(a.y, b.y, c.y, d.y, values[1]);
    for (int i = 0; i < 4; ++i) {
        effect->parameters[horizontal].setFloatValue(i, values[0][i]);
        effect->parameters[vertical].setFloatValue(i, values[1][i]);
    }
    effect->hashDirty = 1;  // the values changed: uploaded again
}

void cGUIQEMovieNodeOwner::SetWorldBorder(const cGUIQEMovieNodeOwner& clip, int surface)
{
    auto* area = NodeAs<cGUIQEClipAreaNode>(clip.m_Node, cGUIQEMovieNode::Kind_ClipArea);
    if (!area) {
        RefuseOnce(Refused_ClipHandle, "a world border from a handle that holds no clip area", clip.m_Node);
        return;
    }
    // The four points are stored in the order the call below expects: top left from and to, then
    // bottom right from and to. They are computed when the clip area is shown and when its world
    // matrix is validated, so it has to have been shown before.
    const Qe::Point3_float* p = area->m_World;
    SetWorldBorder(m_Node, p[0], p[1], p[2], p[3], surface);
}

void cGUIQEMovieNodeOwner::SetWorldBorder(cGUIQEMovieNode* node, const Qe::Point3_float& tlFrom,
                                          const Qe::Point3_float& tlTo, const Qe::Point3_float& brFrom,
                                          const Qe::Point3_float& brTo, int surface)
{
    if (!node) return;
    Qe::Material* material = nullptr;
    const Qe::Matrix_float* world = nullptr;
    switch (node->GetKind()) {
    case cGUIQEMovieNode::Kind_Model:
    case cGUIQEMovieNode::Kind_Group:
        // The surface index counts for the starting node alone; children are always faded on
        // surface 0.
        for (int i = 0; i < node->GetChildren().count; ++i)
            SetWorldBorder(node->GetChildren()[i], tlFrom, tlTo, brFrom, brTo, 0);
        return;
    // These kinds are passed over without a log, so a subtree may contain them beside nodes that
    // can fade.
    case cGUIQEMovieNode::Kind_Anim:
    case cGUIQEMovieNode::Kind_Material:
    case cGUIQEMovieNode::Kind_RectangleArea:
    case cGUIQEMovieNode::Kind_ClipArea: return;
    case cGUIQEMovieNode::Kind_SpaceOwner: {
        Qe::Fp::Space* space = static_cast<cGUIQESpaceOwnerNode*>(node)->GetSpace();
        material = static_cast<cGUIQESpaceOwnerNode*>(node)->GetMaterial(0);
        world = space ? &space->getWorldMatrix() : nullptr;
        break;
    }
    case cGUIQEMovieNode::Kind_Plane: {
        auto* plane = static_cast<cGUIQEPlaneNode*>(node);
        // HasSurface also proves that the plane has a space, which is what allows GetSpace() to be
        // dereferenced two lines below.
        if (!plane->HasSurface(surface)) return;
        material = plane->GetMaterial(surface);
        world = &plane->GetSpace()->getWorldMatrix();
        break;
    }
    case cGUIQEMovieNode::Kind_Text: {
        cRenderableTextObject* text = static_cast<cGUIQETextNode*>(node)->GetTextObject();
        if (!text) return;
        material = text->GetMaterial();
        // The matrix is that of the text object's own renderable, not that of the rectangle node
        // it was placed by.
        world = &text->GetRenderable().getWorldMatrix();
        break;
    }
    default: {
        RefuseOnce(Refused_WorldBorder, "a world border", node);
        return;
    }
    }
    if (!material || !world) return;
    Qe::Matrix_float inverse;
    // A matrix without an inverse, such as one scaled to 0, leaves the border as it was.
    if (!world->getInverse(inverse)) return;
    // For a node moved to x = 100 without rotation or scale, a world point at x = 60 becomes -40.
    // The local z is dropped, since a border is described in the node's own x and y.
    const Qe::Point3_float a = inverse.transformPoint(tlFrom);
    const Qe::Point3_float b = inverse.transformPoint(tlTo);
    const Qe::Point3_float c = inverse.transformPoint(brFrom);
    const Qe::Point3_float d = inverse.transformPoint(brTo);
    WriteBorder(material, {a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y});
}

void cGUIQEMovieNodeOwner::SetBorder(cGUIQEMovieNode* node, const Qe::Vector2_float& tlFrom,
                                     const Qe::Vector2_float& tlTo, const Qe::Vector2_float& brFrom,
                                     const Qe::Vector2_float& brTo, int surface)
{
    if (!node) return;
    Qe::Material* material = nullptr;
    switch (node->GetKind()) {
    case cGUIQEMovieNode::Kind_SpaceOwner: material = static_cast<cGUIQESpaceOwnerNode*>(node)->GetMaterial(0); break;
    case cGUIQEMovieNode::Kind_Material: return;
    case cGUIQEMovieNode::Kind_Plane: material = static_cast<cGUIQEPlaneNode*>(node)->GetMaterial(surface); break;
    case cGUIQEMovieNode::Kind_Text: {
        cRenderableTextObject* text = static_cast<cGUIQETextNode*>(node)->GetTextObject();
        material = text ? text->GetMaterial() : nullptr;
        break;
    }
    case cGUIQEMovieNode::Kind_Group:
        // The children receive the same numbers, each reading them from its own origin. Nodes at
        // different places therefore fade at different world positions, unlike with
        // SetWorldBorder.
        for (int i = 0; i < node->GetChildren().count; ++i)
            SetBorder(node->GetChildren()[i], tlFrom, tlTo, brFrom, brTo, 0);
        return;
    default: {
        RefuseOnce(Refused_Border, "a local border", node);
        return;
    }
    }
    WriteBorder(material, tlFrom, tlTo, brFrom, brTo);
}

// ---- world matrices and priorities --------------------------------------------------------

void cGUIQEMovieNodeOwner::SetWorldMatrix(cGUIQEMovieNode* node, const Qe::Matrix_float& matrix)
{
    if (!node) return;
    switch (node->GetKind()) {
    case cGUIQEMovieNode::Kind_Model: {
        auto* model = static_cast<cGUIQEModelNode*>(node);
        Qe::Fp::Model* m = model->GetModel();
        // Only a transformable root can be moved. The model is then marked invalid so that
        // dependent nodes follow at the next ValidateWorldMatrix. A model bound to a position
        // dummy is put back on that dummy by the same call.
        if (auto* root = m ? dynamic_cast<Qe::Fp::Transformable*>(m->root) : nullptr) root->setWorldMatrix(matrix);
        model->InvalidateWorldMatrix();
        return;
    }
    case cGUIQEMovieNode::Kind_Plane:
        if (auto* space = dynamic_cast<Qe::Fp::Transformable*>(static_cast<cGUIQEPlaneNode*>(node)->GetSpace()))
            space->setWorldMatrix(matrix);
        return;
    case cGUIQEMovieNode::Kind_RectangleArea:
        if (auto* rect = static_cast<cGUIQERectangleAreaNode*>(node)->GetRectangle()) rect->setWorldMatrix(matrix);
        return;
    case cGUIQEMovieNode::Kind_Group:
        // The matrix is absolute and handed on unchanged, so the children of a group all land on
        // the same place.
        for (int i = 0; i < node->GetChildren().count; ++i) SetWorldMatrix(node->GetChildren()[i], matrix);
        return;
    default: {
        RefuseOnce(Refused_WorldMatrix, "a world matrix", node);
        return;
    }
    }
}

// Marks models and lets groups pass the mark on; other kinds are skipped silently. Nothing moves
// here, that waits for ValidateWorldMatrix.
void cGUIQEMovieNodeOwner::InvalidateWorldMatrix(cGUIQEMovieNode* node)
{
    if (!node) return;
    if (node->GetKind() == cGUIQEMovieNode::Kind_Model) {
        node->InvalidateWorldMatrix();
    } else if (node->GetKind() == cGUIQEMovieNode::Kind_Group) {
        for (int i = 0; i < node->GetChildren().count; ++i) InvalidateWorldMatrix(node->GetChildren()[i]);
    }
}

// The offset is added to the priority stored in the node, not to the one in the material, so calls
// do not add up. With a stored 10, an offset of 5 gives 15 however often it is set, and an offset
// of 0 brings back 10.
void cGUIQEMovieNodeOwner::SetRenderPriority(cGUIQEMovieNode* node, int offset)
{
    if (!node) return;
    switch (node->GetKind()) {
    case cGUIQEMovieNode::Kind_SpaceOwner: {
        auto* owner = static_cast<cGUIQESpaceOwnerNode*>(node);
        if (Qe::Material* material = owner->GetMaterial(0)) material->renderPriority = owner->m_RenderPriority + offset;
        break;
    }
    case cGUIQEMovieNode::Kind_Material: {
        auto* material = static_cast<cGUIQEMaterialNode*>(node);
        if (material->GetMaterial()) material->GetMaterial()->renderPriority = material->m_RenderPriority + offset;
        // Returns instead of breaking, so children of a material node are not visited.
        return;
    }
    case cGUIQEMovieNode::Kind_Plane: {
        auto* plane = static_cast<cGUIQEPlaneNode*>(node);
        if (Qe::Material* material = plane->GetMaterial(0)) material->renderPriority = plane->m_RenderPriority + offset;
        break;
    }
    case cGUIQEMovieNode::Kind_Text: {
        auto* text = static_cast<cGUIQETextNode*>(node);
        if (cRenderableTextObject* object = text->GetTextObject())
            if (Qe::Material* material = object->GetMaterial()) material->renderPriority = text->m_RenderPriority + offset;
        break;
    }
    default: break;
    }
    for (int i = 0; i < node->GetChildren().count; ++i) SetRenderPriority(node->GetChildren()[i], offset);
}

// ---- texts --------------------------------------------------------------------------------

void cGUIQEMovieNodeOwner::SetScaleText(const Qe::PureUcs2& text, float size, float minSize)
{
    cGUIQETextNode* node = TextOf(m_Node);
    cRenderableTextObject* object = node ? node->GetTextObject() : nullptr;
    if (!object) {
        RefuseOnce(Refused_Text, "a text (the node is no shown text)", m_Node);
        return;
    }
    // A size of 0 or less asks for the node's own FontSize or, without one, the height of its
    // font.
    if (size <= 0) size = node->StartSize();
    Qe::PureUcs2 shown = text;
    // The buffer is declared outside the if because shown may refer to it until SetScaleText has
    // run.
    u16 upper[2048];
    Qe::StaticUcs2 buffer(upper, 2048);
    if (node->m_ToUpperCase) {
        GUI::cGUITextCreator::MakeUpper(text, buffer);
        shown = buffer;
    }
    object->SetScaleText(shown, node->m_VAlign, node->m_HAlign, size, minSize, 1.0f, true, 0.0f);
}

void cGUIQEMovieNodeOwner::SetDefaultTextColor(bool withAlpha)
{
    AnimateSelectionColor(0.0f, withAlpha);
}

// t is not clamped. A channel of 0.2 in Color and 0.8 in SelectionColor gives 0.35 at t = 0.25. A
// node without its own SelectionAlpha received its Alpha at Initialize, so fading between the two
// then keeps the alpha steady.
void cGUIQEMovieNodeOwner::AnimateSelectionColor(float t, bool withAlpha)
{
    cGUIQETextNode* node = TextOf(m_Node);
    cRenderableTextObject* object = node ? node->GetTextObject() : nullptr;
    if (!object) {
        RefuseOnce(Refused_TextColor, "a text colour (the node is no shown text)", m_Node);
        return;
    }
    const Qe::Tuple3_float a = node->GetColor();
    const Qe::Tuple3_float b = node->GetSelectionColor();
    object->SetColor(Qe::Tuple3_float{(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z});
    if (withAlpha) object->SetAlpha((1 - t) * node->m_Alpha + t * node->m_SelectionAlpha);
}

// ---- visibility ------------------------------------------------------------------------------

bool cGUIQEMovieNodeOwner::IsVisible() const
{
    return m_Movie && m_Movie->IsShown() && m_Node && m_Node->IsShown();
}

// Switches visibility only. Unlike the node's own Show and Hide, this takes no objects from the
// library and gives none back.
void cGUIQEMovieNodeOwner::Show()
{
    if (m_Node) m_Node->SetVisibility(true);
}

void cGUIQEMovieNodeOwner::Hide()
{
    if (m_Node) m_Node->SetVisibility(false);
}
