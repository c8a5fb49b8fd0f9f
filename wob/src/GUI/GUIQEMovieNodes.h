#pragma once
// The node classes of UI movies, under the names movie files give in
// "Class":
//
//   cGUIQEModelNode         a model of the graphics library (File, PosDummy,
//                           Abstract)
//   cGUIModelInterfaceNode  a model code supplies
//   cGUIQELinkedGroupNode   a subtree hung into another movie (ParentNode)
//   cGUIQEAnimNode          an animation on an ancestor's model (File,
//                           Target, TimeCorrection, AutoLoop, ClipIndex)
//   cGUIQESpaceOwnerNode    one space of the model (SpaceName,
//                           RenderPriority, Hidden)
//   cGUIQEMaterialNode      one material (Material, Color, RenderPriority)
//   cGUIQEPlaneNode         a textured plane (Plane, DefaultTextureName,
//                           RenderPriority, Hidden)
//   cGUIDummyLinkNode       a dummy space whose world matrix code follows
//   cGUIQEDynamicTextNode, cGUIQEStaticTextNode, cGUIQESubTextNode
//                           texts on a rectangle space
//   cGUIQETextGroupNode     rectangle, font and material of sub texts
//   cGUIQEGroupNode         transparent grouping
//   cGUIQERectangleAreaNode a rectangle for hit tests
//   cGUIQEClipAreaNode      a border band texts and planes fade in
//   cGUIQEDataNode          raw configuration data for screen code
//
// Every node that works on a model sits below a model-kind node (through
// groups, which hand their own parent to their children). What a name
// refers to and the model may be missing: the node then leaves the objects
// concerned alone, with a log line, and never dereferences null.
#include "GUI/GUIQEAnim.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIQETexture.h"
#include "GUI/GraphicsLib.h"
#include "qe/Config.h"
#include "qe/Matrix.h"
#include "qe/Vector.h"

namespace Qe {
class Material;
class EffectMaterial;
namespace Fp {
class Model;
class Transformable;
class Transformable_MaxRectangle;
} // namespace Fp
} // namespace Qe

namespace GUI {
class cGUIBasicFont;
}

class cRenderableTextObject;

// Sets a space's visibility switch, marking it for the scene's visibility
// pass when it changed.
void GUIApplyVisibility(Qe::Fp::Space* space, bool visible);

// ---- model kinds -----------------------------------------------------------------

class cGUIQEModelNode : public cGUIQEMovieNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQEModelNode> s_ClassRTI;

    cGUIQEModelNode() : cGUIQEMovieNode(Kind_Model, Flag_Processed | Flag_Visible) {}
    ~cGUIQEModelNode() override;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib) override;
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void PostInitialize() override { PostInitializeNodes(); }
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void Process(float dt) override;
    void ValidateWorldMatrix() override;
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool visible) override;
    void InvalidateWorldMatrix() override { m_WorldValid = false; }
    void SetParent(cGUIQEMovieNode* parent) override;
    cGUIQEMovieNode* GetParent() const override { return m_ParentModel; }

    // The shown model; null while hidden.
    virtual Qe::Fp::Model* GetModel() const;
    // The model of graphics-library index `index` among this node and its
    // model ancestors.
    virtual Qe::Fp::Model* GetModel(int index) const;
    // The space in this model, else up the chain of model nodes; else, for
    // "ParentRoot", the root space of the topmost model.
    Qe::Fp::Space* FindSpaceByName(const Qe::PureString& name) const;
    void SetPositionDummyName(const Qe::PureString& name);
    // Follows `space` (a layout's reference) until the next Show; null
    // stops following.
    void SetPositionSpace(Qe::Fp::Space* space)
    {
        m_PosDummy = space;
        InvalidateWorldMatrix();
    }
    // The model's root then follows the dummy with this transform applied
    // first. Show clears it.
    void SetOffsetMatrix(const Qe::Matrix_float& matrix);

    bool IsWorldValid() const { return m_WorldValid; }
    bool IsAbstract() const { return m_Abstract; }
    int GetModelIndex() const { return m_ModelIndex; }
    cGUIQEModelNode* GetParentModel() const { return m_ParentModel; }
    const cGraphicsLib::sModelRef& GetModelRef() const { return m_ModelRef; }
    const Qe::Matrix_float& GetOffsetMatrix() const { return m_Offset; }
    bool IsOffsetSet() const { return m_OffsetSet; }

    // Properties.
    void SetFile(Qe::PureString file);
    Qe::PureString GetFile() const { return Qe::PureString(); }
    void SetPosDummyKey(Qe::PureString name) { m_PosDummyName = name; }
    Qe::PureString GetPosDummyKey() const { return m_PosDummyName; }

    bool m_Abstract = false;

protected:
    // For the classes that share the model node's members.
    explicit cGUIQEModelNode(u16 flags) : cGUIQEMovieNode(Kind_Model, flags) {}
    // The model's root space, placeable.
    void PlaceRoot(const Qe::Matrix_float& world) const;

    s32 m_ModelIndex = -1;
    cGraphicsLib::sModelRef m_ModelRef;
    cGUIQEModelNode* m_ParentModel = nullptr;
    Qe::IString m_PosDummyName;
    Qe::Fp::Space* m_PosDummy = nullptr;
    Qe::Matrix_float m_Offset = Qe::Matrix_float::identity;
    bool m_OffsetSet = false;
    bool m_WorldValid = false;
};

class cGUIModelInterfaceNode : public cGUIQEModelNode {
public:
    static tGUIMovieNodeClassRTI<cGUIModelInterfaceNode> s_ClassRTI;

    cGUIModelInterfaceNode() : cGUIQEModelNode(Flag_Processed | Flag_Visible) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    // Not copied: the model belongs to code (logged; the clone leaves it out).
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void Process(float dt) override { ProcessNodes(dt); }
    void ValidateWorldMatrix() override;
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool visible) override { SetNodesVisibility(visible); }

    Qe::Fp::Model* GetModel() const override { return m_Model; }
    // Not supported: null (logged once).
    Qe::Fp::Model* GetModel(int index) const override;

    Qe::Fp::Model* m_Model = nullptr;  // assigned by code
};

class cGUIQELinkedGroupNode : public cGUIQEModelNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQELinkedGroupNode> s_ClassRTI;

    cGUIQELinkedGroupNode() : cGUIQEModelNode(Flag_Processed | Flag_Visible) {}
    ~cGUIQELinkedGroupNode() override;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib) override;
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    // Hangs itself under the node at ParentNode of the parent movie; a path
    // that leads to no model-kind node leaves it unshown (logged).
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void Process(float dt) override { ProcessNodes(dt); }
    void ValidateWorldMatrix() override;
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool visible) override { SetNodesVisibility(visible); }

    Qe::Fp::Model* GetModel() const override;
    Qe::Fp::Model* GetModel(int index) const override;

    void SetParentNodeKey(Qe::PureString path) { m_ParentNodePath = path; }
    Qe::PureString GetParentNodeKey() const { return m_ParentNodePath; }

    Qe::SharedPointer<cGUIQEMovie> m_ParentMovie;  // given by the movie at Show
    Qe::IString m_ParentNodePath;
};

// ---- animation -------------------------------------------------------------------

class cGUIQEAnimNode : public cGUIQEMovieNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQEAnimNode> s_ClassRTI;

    cGUIQEAnimNode() : cGUIQEMovieNode(Kind_Anim, Flag_Processed | Flag_Visible) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib*) override { m_Parent = parent; }
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void PostInitialize() override {}
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void Process(float dt) override;
    void ValidateWorldMatrix() override {}
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool) override {}
    cGUIQEMovieNode* GetParent() const override { return m_Parent; }

    void SetFile(Qe::PureString file);
    void SetTarget(Qe::PureString file);
    Qe::PureString GetNoText() const { return Qe::PureString(); }

    float m_TimeCorrection = 1.0f;
    bool m_AutoLoop = false;
    s8 m_ClipIndex = -1;
    s32 m_AnimIndex = -1;
    s32 m_TargetIndex = -1;
    cGameGUIQEAnim m_Player;
    cGUIQEMovieNode* m_Parent = nullptr;
};

// ---- space, material, plane, dummy -----------------------------------------------------

class cGUIQESpaceOwnerNode : public cGUIQEMovieNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQESpaceOwnerNode> s_ClassRTI;

    cGUIQESpaceOwnerNode() : cGUIQEMovieNode(Kind_SpaceOwner, Flag_Visible) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib) override;
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void PostInitialize() override;
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void Process(float) override {}
    void ValidateWorldMatrix() override {}
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool visible) override;
    cGUIQEMovieNode* GetParent() const override { return m_Parent; }

    // Material i of the space's mesh, the emitter's material, else null.
    Qe::Material* GetMaterial(int i) const;
    Qe::Fp::Space* GetSpace() const { return m_Space; }

    void SetSpaceNameKey(Qe::PureString name) { m_SpaceName = name; }
    Qe::PureString GetSpaceNameKey() const { return m_SpaceName; }

    s32 m_RenderPriority = -1;
    bool m_Hidden = false;
    cGUIQEMovieNode* m_Parent = nullptr;
    Qe::IString m_SpaceName;
    Qe::Fp::Space* m_Space = nullptr;
};

class cGUIQEMaterialNode : public cGUIQEMovieNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQEMaterialNode> s_ClassRTI;

    cGUIQEMaterialNode() : cGUIQEMovieNode(Kind_Material, Flag_Visible) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib) override;
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void PostInitialize() override {}
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void Process(float) override {}
    void ValidateWorldMatrix() override {}
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool visible) override { SetFlag(Flag_Visible, visible); }
    cGUIQEMovieNode* GetParent() const override { return m_Parent; }

    Qe::Material* GetMaterial() const { return m_Material; }

    void SetMaterialKey(Qe::PureString name) { m_MaterialName = name; }
    Qe::PureString GetMaterialKey() const { return m_MaterialName; }

    s32 m_RenderPriority = -1;
    cGUIQEMovieNode* m_Parent = nullptr;
    Qe::IString m_MaterialName;
    Qe::Material* m_Material = nullptr;
    s32 m_Color = -1;
};

class cGUIQEPlaneNode : public cGUIQEMovieNode {
public:
    // Which texture the plane shows.
    enum : s32 { State_Original = 0, State_Default = 1, State_Current = 2 };

    static tGUIMovieNodeClassRTI<cGUIQEPlaneNode> s_ClassRTI;

    cGUIQEPlaneNode() : cGUIQEMovieNode(Kind_Plane, Flag_Processed | Flag_Visible) {}
    ~cGUIQEPlaneNode() override;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib) override;
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void PostInitialize() override;
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    // Binds an assigned texture once it has loaded.
    void Process(float dt) override;
    void ValidateWorldMatrix() override {}
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool visible) override;
    cGUIQEMovieNode* GetParent() const override { return m_Parent; }

    Qe::Material* GetMaterial(int i) const;
    bool HasSurface(int i) const;
    // Not owned. Null shows the default texture; one not loaded yet shows
    // the default until it loads.
    void SetTexture(cGUIQETexture* texture);
    void SetDefaultTexture(bool force);
    void SetOriginalTexture(bool force);
    cGUIQETexture* GetDefaultTexture() { return m_Default ? m_Default : &m_Original; }
    cGUIQETexture* GetCurrentTexture() const { return m_Current; }
    int GetTextureState() const { return m_TextureState; }
    Qe::Fp::Space* GetSpace() const { return m_Space; }

    void SetPlaneKey(Qe::PureString name) { m_PlaneName = name; }
    Qe::PureString GetPlaneKey() const { return m_PlaneName; }
    // Loaded at once from the graphics folder; one that does not load is
    // dropped (logged) and the plane keeps the model's own texture.
    void SetDefaultTextureName(Qe::PureString name);
    Qe::PureString GetDefaultTextureName() const { return m_Default ? Qe::PureString(m_Default->GetName()) : Qe::PureString(); }

    s32 m_RenderPriority = -1;
    bool m_Hidden = false;
    Qe::IString m_PlaneName;
    Qe::Fp::Space* m_Space = nullptr;
    cGUIQEMovieNode* m_Parent = nullptr;
    cGUIQETexture m_Original;
    cGUIQETexture* m_Default = nullptr;  // owned
    cGUIQETexture* m_Current = nullptr;
    s32 m_TextureState = State_Original;
    cGraphicsLib* m_Lib = nullptr;  // where the default waits for its upload

private:
    void Bind(const cGUIQETexture& texture) const;
};

class cGUIDummyLinkNode : public cGUIQEMovieNode {
public:
    static tGUIMovieNodeClassRTI<cGUIDummyLinkNode> s_ClassRTI;

    cGUIDummyLinkNode() : cGUIQEMovieNode(Kind_DummyLink, Flag_Visible) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib*) override { m_Parent = parent; }
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void PostInitialize() override {}
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void Process(float) override {}
    void ValidateWorldMatrix() override;
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool) override {}
    cGUIQEMovieNode* GetParent() const override { return m_Parent; }

    void SetDummyNameKey(Qe::PureString name) { m_DummyName = name; }
    Qe::PureString GetDummyNameKey() const { return m_DummyName; }

    Qe::IString m_DummyName;
    Qe::Fp::Space* m_Dummy = nullptr;
    Qe::Fp::Transformable* m_LinkedTransformable = nullptr;  // assigned by code
    cGUIQEMovieNode* m_LinkedNode = nullptr;                 // assigned by code
    cGUIQEMovieNode* m_Parent = nullptr;
};

// ---- texts -----------------------------------------------------------------------

class cGUIQETextGroupNode;

class cGUIQETextNode : public cGUIQEMovieNode {
public:
    static tAbstractClassRTI<cGUIQETextNode> s_ClassRTI;

    cGUIQETextNode() : cGUIQEMovieNode(Kind_Text, Flag_Visible) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib) override;
    void PostInitialize() override {}
    void Process(float) override {}
    void ValidateWorldMatrix() override;
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool visible) override;
    cGUIQEMovieNode* GetParent() const override { return m_Parent; }
    virtual GUI::cGUIBasicFont* GetFont() const = 0;

    // Red, green, blue of bits 16-23, 8-15, 0-7, each / 255.
    Qe::Tuple3_float GetColor() const { return ColorOf(m_Color); }
    Qe::Tuple3_float GetSelectionColor() const { return ColorOf(m_SelectionColor); }
    static Qe::Tuple3_float ColorOf(s32 color);
    cRenderableTextObject* GetTextObject() const { return m_TextObject; }
    Qe::Fp::Transformable_MaxRectangle* GetRectangle() const { return m_Rectangle; }
    // The size a layout starts from: FontSize when positive, else the
    // font's own.
    float StartSize() const;

    // Alignments outside their sets are refused (logged); the default stays.
    void SetVAlignKey(s16 align);
    s16 GetVAlignKey() const { return m_VAlign; }
    void SetHAlignKey(s16 align);
    s16 GetHAlignKey() const { return m_HAlign; }
    void SetFontKey(Qe::PureString name);
    Qe::PureString GetNoText() const { return Qe::PureString(); }

    float m_FontSize = -1.0f;
    s16 m_VAlign = 2;
    s16 m_HAlign = 4;
    s16 m_RenderPriority = -1;
    float m_Alpha = 0.5f;
    float m_SelectionAlpha = -1.0f;
    bool m_ToUpperCase = false;
    bool m_Large = false;
    bool m_CorrectPixels = true;
    s8 m_MaterialIndex = 0;
    s8 m_LineSpacing = 0;
    s32 m_Color = -1;
    s32 m_SelectionColor = -1;
    cRenderableTextObject* m_TextObject = nullptr;
    Qe::Fp::Transformable_MaxRectangle* m_Rectangle = nullptr;
    cGUIQEMovieNode* m_Parent = nullptr;
    s32 m_FontIndex = 0;

protected:
    // A pooled text object laid out on the rectangle; none without one
    // (logged).
    bool TakeTextObject(cGraphicsLib* lib, const Qe::PureString& rectangleName);
    // Alpha, colour, render priority, into the scene, visibility.
    void FinishShow(Qe::Fp::Scene& scene);
    void CopyTextTo(cGUIQETextNode& target, cGUIQEMovieNode* parent) const;
    cGraphicsLib* m_Lib = nullptr;
};

class cGUIQEDynamicTextNode : public cGUIQETextNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQEDynamicTextNode> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    GUI::cGUIBasicFont* GetFont() const override;

    void SetRectangleKey(Qe::PureString name) { m_RectangleName = name; }
    Qe::PureString GetRectangleKey() const { return m_RectangleName; }

    Qe::IString m_RectangleName;
};

class cGUIQEStaticTextNode : public cGUIQETextNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQEStaticTextNode> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    GUI::cGUIBasicFont* GetFont() const override;

    void SetRectangleKey(Qe::PureString name) { m_RectangleName = name; }
    Qe::PureString GetRectangleKey() const { return m_RectangleName; }
    void SetTextKey(Qe::PureString key) { m_TextKey = key; }
    Qe::PureString GetTextKey() const { return m_TextKey; }

    Qe::IString m_RectangleName;
    Qe::IString m_TextKey;
    s16 m_MinFontSize = 12;
};

class cGUIQESubTextNode : public cGUIQETextNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQESubTextNode> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void ValidateWorldMatrix() override;
    // The text group's font.
    GUI::cGUIBasicFont* GetFont() const override;
    cGUIQETextGroupNode* GetGroup() const;

    float m_OffsetX = 0;
    float m_OffsetY = 0;
    float m_SizeX = 0;
    float m_SizeY = 0;
};

class cGUIQETextGroupNode : public cGUIQEMovieNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQETextGroupNode> s_ClassRTI;

    cGUIQETextGroupNode() : cGUIQEMovieNode(Kind_TextGroup, Flag_Visible) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib) override;
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void PostInitialize() override {}
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void Process(float) override {}
    void ValidateWorldMatrix() override;
    void InvalidateWorldMatrix() override { m_WorldValid = false; }
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool visible) override { SetNodesVisibility(visible); }
    cGUIQEMovieNode* GetParent() const override { return m_Parent; }

    GUI::cGUIBasicFont* GetFont() const;

    void SetRectangleKey(Qe::PureString name) { m_RectangleName = name; }
    Qe::PureString GetRectangleKey() const { return m_RectangleName; }
    void SetFontKey(Qe::PureString name);
    Qe::PureString GetNoText() const { return Qe::PureString(); }

    s8 m_MaterialIndex = 0;
    s8 m_LineSpacing = 0;
    cGUIQEMovieNode* m_Parent = nullptr;
    Qe::IString m_RectangleName;
    s32 m_FontIndex = 0;
    Qe::Fp::Transformable_MaxRectangle* m_Rectangle = nullptr;
    Qe::Material* m_TextMaterial = nullptr;
    bool m_WorldValid = false;
    cGraphicsLib* m_Lib = nullptr;
};

// ---- group, areas, data --------------------------------------------------------------

class cGUIQEGroupNode : public cGUIQEMovieNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQEGroupNode> s_ClassRTI;

    cGUIQEGroupNode() : cGUIQEMovieNode(Kind_Group, Flag_Processed | Flag_Visible) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    // The children are bound to the group's parent: the group is invisible
    // to them.
    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib) override;
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void PostInitialize() override { PostInitializeNodes(); }
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void Process(float dt) override { ProcessNodes(dt); }
    void ValidateWorldMatrix() override { ValidateNodes(); }
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    // The children's; the group's own flags stay.
    void SetVisibility(bool visible) override { SetNodesVisibility(visible); }
    cGUIQEMovieNode* GetParent() const override { return m_Parent; }

    cGUIQEMovieNode* m_Parent = nullptr;
};

class cGUIQERectangleAreaNode : public cGUIQEMovieNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQERectangleAreaNode> s_ClassRTI;

    cGUIQERectangleAreaNode() : cGUIQEMovieNode(Kind_RectangleArea, Flag_Visible) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib*) override { m_Parent = parent; }
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void PostInitialize() override {}
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void Process(float) override {}
    void ValidateWorldMatrix() override {}
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool) override {}
    cGUIQEMovieNode* GetParent() const override { return m_Parent; }

    float GetWidth() const;
    float GetHeight() const;
    // 2.0 without a rectangle.
    float IntersectSegmentMin(const Qe::Point3_float& start, const Qe::Vector3_float& dir) const;
    // start + t dir in the rectangle's local coordinates.
    Qe::Point3_float GetDistance(const Qe::Point3_float& start, const Qe::Vector3_float& dir, float t) const;
    Qe::Fp::Transformable_MaxRectangle* GetRectangle() const { return m_Rectangle; }

    void SetRectangleKey(Qe::PureString name) { m_RectangleName = name; }
    Qe::PureString GetRectangleKey() const { return m_RectangleName; }

    Qe::IString m_RectangleName;
    Qe::Fp::Transformable_MaxRectangle* m_Rectangle = nullptr;
    cGUIQEMovieNode* m_Parent = nullptr;
};

class cGUIQEClipAreaNode : public cGUIQEMovieNode {
public:
    static tGUIMovieNodeClassRTI<cGUIQEClipAreaNode> s_ClassRTI;

    cGUIQEClipAreaNode() : cGUIQEMovieNode(Kind_ClipArea, Flag_Visible) {}
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void Initialize(cGUIQEMovieNode* parent, cGraphicsLib*) override { m_Parent = parent; }
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void PostInitialize() override {}
    void Show(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void Process(float) override {}
    void ValidateWorldMatrix() override;
    void Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene) override;
    void SetVisibility(bool) override {}
    cGUIQEMovieNode* GetParent() const override { return m_Parent; }

    // The four corner points from the rectangle's place and size.
    void OnWorldMatrixChanged();
    Qe::Fp::Transformable_MaxRectangle* GetRectangle() const { return m_Rectangle; }

    void SetRectangleKey(Qe::PureString name) { m_RectangleName = name; }
    Qe::PureString GetRectangleKey() const { return m_RectangleName; }

    // Corner points: top-left from, top-left to, bottom-right from,
    // bottom-right to.
    enum { TopLeftFrom, TopLeftTo, BottomRightFrom, BottomRightTo };

    Qe::Fp::Transformable_MaxRectangle* m_Rectangle = nullptr;
    cGUIQEMovieNode* m_Parent = nullptr;
    Qe::IString m_RectangleName;
    float m_Fractions[8] = {-0.05f, -0.05f, 0.0f, 0.0f, 1.0f, 1.0f, 1.05f, 1.05f};
    Qe::Point3_float m_Local[4] = {};
    Qe::Point3_float m_World[4] = {};
};

class tGUIMovieDataNodeClassRTI;

class cGUIQEDataNode : public cGUIQEMovieNode {
public:
    static tGUIMovieDataNodeClassRTI s_ClassRTI;

    cGUIQEDataNode() : cGUIQEMovieNode(Kind_Data, Flag_Visible) {}
    cClassRTIBase* GetClass() const override;

    void Initialize(cGUIQEMovieNode*, cGraphicsLib*) override {}
    cGUIQEMovieNode* Clone(cGUIQEMovieNode* parent) const override;
    void PostInitialize() override {}
    void Show(cGraphicsLib*, Qe::Fp::Scene&) override { SetFlag(Flag_Shown, true); }
    void Process(float) override {}
    void ValidateWorldMatrix() override {}
    void Hide(cGraphicsLib*, Qe::Fp::Scene&) override { SetFlag(Flag_Shown, false); }
    void SetVisibility(bool) override {}

    // The whole block, Class included; a template is ignored (logged).
    void SerializeFrom(const Qe::ConfigNode& node, cConfigSerializer* serializer);
    void SerializeFrom(const Qe::ConfigValue& block, bool fromTemplate, cConfigSerializer* serializer);
    // The block as a configuration; null when the node holds none.
    const Qe::Config* GetData() const { return m_Value.getConfig(); }

    Qe::ConfigValue m_Value;
};

// The data node's record: the block is the node's data, not its keys.
class tGUIMovieDataNodeClassRTI : public tClassRTI<cGUIQEDataNode> {
public:
    using tClassRTI<cGUIQEDataNode>::tClassRTI;

    void SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, bool, cConfigSerializer* serializer) override
    {
        static_cast<cGUIQEDataNode*>(object.m_Object)->SerializeFrom(node, serializer);
    }
    void SerializeFrom(cObjectPtr object, const Qe::ConfigValue& block, bool fromTemplate,
                       cConfigSerializer* serializer) override
    {
        static_cast<cGUIQEDataNode*>(object.m_Object)->SerializeFrom(block, fromTemplate, serializer);
    }
    void SerializeCustom(cObjectPtr, const Qe::ConfigNode&, cConfigSerializer*) override {}
};
