/*
 * Implements the nodes of a UI movie and the class records through which their keys are read.
 * While a movie is built, file and font names become indices in the graphics library; Initialize
 * links nodes to their parents, and Show turns names and indices into live models, spaces,
 * materials and text objects. A model node takes its instance before showing its children, because
 * they look their spaces up in it and in the models above it. Movement is passed on lazily: a
 * model marked invalid lets its children see that mark during ValidateWorldMatrix and clears it
 * afterwards. Hide restores changed materials and drops the live pointers, while Clone copies
 * settings and leaves live objects out.
 */
#include "GUI/GUIQEMovieNodes.h"

#include "GUI/Font/GUITextCreator.h"
#include "GUI/GUI.h"
#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/RenderableTextObject.h"
#include "qe/EffectElement.h"
#include "qe/EffectMaterial.h"
#include "qe/HelperShapes.h"
#include "qe/Material.h"
#include "qe/Mesh.h"
#include "qe/Model.h"
#include "qe/ParticleEmitter.h"
#include "qe/Renderable.h"
#include "qe/Scene.h"
#include "qe/Space.h"
#include "qe/Ucs2.h"

using GUI::log_gui;

// ---- helpers ---------------------------------------------------------------------

void GUIApplyVisibility(Qe::Fp::Space* space, bool visible)
{
    // Null is accepted because a name that was not found leaves a node without a space, and such
    // nodes still get visibility calls.
    if (!space) return;
    const u8 value = visible ? 1 : 0;
    // An unchanged value leaves without raising the dirty flag, so setting the same visibility
    // each frame costs nothing further.
    if (space->visible == value) return;
    space->visible = value;
    if (!(space->dirtyFlags() & Qe::Fp::Space::VisibilityDirty)) space->setDirty_(Qe::Fp::Space::VisibilityDirty);
}

namespace {

cGUIQEModelNode* ModelNodeOf(cGUIQEMovieNode* node)
{
    return node && node->GetKind() == cGUIQEMovieNode::Kind_Model ? static_cast<cGUIQEModelNode*>(node) : nullptr;
}

// The named space of the parent's model chain, or the parent model's root
// space for an empty name; null (logged) when there is none.
Qe::Fp::Space* ResolveSpace(cGUIQEMovieNode* parent, const Qe::IString& name, const Qe::IString& node)
{
    cGUIQEModelNode* model = ModelNodeOf(parent);
    Qe::Fp::Space* space = nullptr;
    if (model) {
        if (name.length() == 0) {
            Qe::Fp::Model* m = model->GetModel();
            space = m ? m->root : nullptr;
        } else {
            space = model->FindSpaceByName(name);
        }
    }
    if (!space)
        log_gui.write(Qe::WARNING, "GUI: movie node %n: no space \"%n\" in its model; it leaves it alone", node.view(),
                      name.view());
    return space;
}

Qe::Fp::Transformable_MaxRectangle* ResolveRectangle(cGUIQEMovieNode* parent, const Qe::IString& name,
                                                      const Qe::IString& node)
{
    // An empty name is refused before the lookup: ResolveSpace would answer it with the model's
    // root space, which is not what a rectangle key asks for.
    if (name.length() == 0) {
        log_gui.write(Qe::WARNING, "GUI: movie node %n names no rectangle", node.view());
        return nullptr;
    }
    // The result is null both for a missing space and for a space of another type. ResolveSpace
    // logs the first case, the second passes quietly here.
    auto* rect = dynamic_cast<Qe::Fp::Transformable_MaxRectangle*>(ResolveSpace(parent, name, node));
    return rect;
}

// Applied when at least the threshold, else read from the material.
void ApplyOrReadPriority(Qe::Material* material, s32& priority, int threshold)
{
    // The priority works in both directions. With a threshold of 1, a node at 0 takes over the
    // material's own value, say 7, and keeps it as its base for offsets and for the next Show.
    // With a threshold of 0, a 0 is a real priority and only negative values mean unset.
    if (!material) return;
    if (priority >= threshold)
        material->renderPriority = priority;
    else
        priority = material->renderPriority;
}

Qe::Material* SurfaceMaterial(Qe::Fp::Space* space, int i)
{
    // Any index may be passed, negative or too large, since both ends are checked before the
    // surface is touched.
    if (!space || !space->renderable || i < 0 || i >= space->renderable->nSurfaces()) return nullptr;
    Qe::Fp::RenderableSurface* surface = space->renderable->surface(i);
    return surface ? surface->material() : nullptr;
}

// The movie's keys register with the library building it.
cGraphicsLib* BuildLib()
{
    return sGUIMovieBuild::Library();
}

int ClaimFont(Qe::PureString name)
{
    // Without a library, or for an unknown name, the index is -1. The movie still builds.
    cGraphicsLib* lib = BuildLib();
    const int index = lib ? lib->GetFontStorage().ClaimFontIndex(name) : -1;
    if (index < 0) log_gui.write(Qe::WARNING, "GUI: movie font %n is not in the font table; its texts stay empty", name);
    return index;
}

GUI::cGUIBasicFont* FontAt(cGraphicsLib* lib, int index)
{
    // Before Initialize a node has no library of its own yet; the one building the movie serves
    // until then.
    if (!lib) lib = BuildLib();
    return lib ? lib->GetFontStorage().GetFont(index) : nullptr;
}

Qe::Material* TextMaterialAt(cGraphicsLib* lib, int index)
{
    if (!lib || index < 0 || index >= lib->GetTextMaterials().count) return nullptr;
    return lib->GetTextMaterials()[index].material;
}

// The property knows the field only by its byte offset, so T has to be the field's exact type. A
// field whose type changes needs its record changed with it.
template <class C, class T>
cRTIProperty* Member(const char* name, s64 offset)
{
    return new tSimpleRTIProperty<void*, T>(name, offset);
}

// Runs a setter instead of writing a field, so reading a key can do work at once, such as looking
// a file up in the library.
template <class C>
cRTIProperty* Text(const char* name, void (C::*setter)(Qe::PureString), Qe::PureString (C::*getter)() const)
{
    return new tManualRTIProperty<C, Qe::PureString>(name, setter, getter);
}

} // namespace

// ---- class records ---------------------------------------------------------------------

tGUIMovieNodeClassRTI<cGUIQEModelNode> cGUIQEModelNode::s_ClassRTI("cGUIQEModelNode", [](tChildRTIClass& r) {
    r.AddParent<cGUIQEMovieNode>();
    r.AddProperty(Text<cGUIQEModelNode>("File", &cGUIQEModelNode::SetFile, &cGUIQEModelNode::GetFile));
    r.AddProperty(
        Text<cGUIQEModelNode>("PosDummy", &cGUIQEModelNode::SetPosDummyKey, &cGUIQEModelNode::GetPosDummyKey));
    r.AddProperty(Member<cGUIQEModelNode, bool>("Abstract", RTI_OFFSET(cGUIQEModelNode, m_Abstract)));
});

// Its block holds Class and children only: the model node's keys are not
// accepted.
tGUIMovieNodeClassRTI<cGUIModelInterfaceNode> cGUIModelInterfaceNode::s_ClassRTI(
    "cGUIModelInterfaceNode", [](tChildRTIClass& r) { r.AddParent<cGUIQEMovieNode>(); });

tGUIMovieNodeClassRTI<cGUIQELinkedGroupNode> cGUIQELinkedGroupNode::s_ClassRTI(
    "cGUIQELinkedGroupNode", [](tChildRTIClass& r) {
        // The parent record is the model node's, so a linked group also accepts File, PosDummy and
        // Abstract.
        r.AddParent<cGUIQEModelNode>();
        r.AddProperty(Text<cGUIQELinkedGroupNode>("ParentNode", &cGUIQELinkedGroupNode::SetParentNodeKey,
                                                  &cGUIQELinkedGroupNode::GetParentNodeKey));
    });

tGUIMovieNodeClassRTI<cGUIQEAnimNode> cGUIQEAnimNode::s_ClassRTI("cGUIQEAnimNode", [](tChildRTIClass& r) {
    r.AddParent<cGUIQEMovieNode>();
    // SetFile and SetTarget keep an index and not the text, hence the getter that has no text to
    // give.
    r.AddProperty(Text<cGUIQEAnimNode>("File", &cGUIQEAnimNode::SetFile, &cGUIQEAnimNode::GetNoText));
    r.AddProperty(Text<cGUIQEAnimNode>("Target", &cGUIQEAnimNode::SetTarget, &cGUIQEAnimNode::GetNoText));
    r.AddProperty(Member<cGUIQEAnimNode, float>("TimeCorrection", RTI_OFFSET(cGUIQEAnimNode, m_TimeCorrection)));
    r.AddProperty(Member<cGUIQEAnimNode, bool>("AutoLoop", RTI_OFFSET(cGUIQEAnimNode, m_AutoLoop)));
    r.AddProperty(Member<cGUIQEAnimNode, s8>("ClipIndex", RTI_OFFSET(cGUIQEAnimNode, m_ClipIndex)));
});

tGUIMovieNodeClassRTI<cGUIQESpaceOwnerNode> cGUIQESpaceOwnerNode::s_ClassRTI(
    "cGUIQESpaceOwnerNode", [](tChildRTIClass& r) {
        r.AddParent<cGUIQEMovieNode>();
        r.AddProperty(Text<cGUIQESpaceOwnerNode>("SpaceName", &cGUIQESpaceOwnerNode::SetSpaceNameKey,
                                                 &cGUIQESpaceOwnerNode::GetSpaceNameKey));
        r.AddProperty(
            Member<cGUIQESpaceOwnerNode, s32>("RenderPriority", RTI_OFFSET(cGUIQESpaceOwnerNode, m_RenderPriority)));
        r.AddProperty(Member<cGUIQESpaceOwnerNode, bool>("Hidden", RTI_OFFSET(cGUIQESpaceOwnerNode, m_Hidden)));
    });

tGUIMovieNodeClassRTI<cGUIQEMaterialNode> cGUIQEMaterialNode::s_ClassRTI("cGUIQEMaterialNode", [](tChildRTIClass& r) {
    r.AddParent<cGUIQEMovieNode>();
    r.AddProperty(Member<cGUIQEMaterialNode, s32>("Color", RTI_OFFSET(cGUIQEMaterialNode, m_Color)));
    r.AddProperty(Member<cGUIQEMaterialNode, s32>("RenderPriority", RTI_OFFSET(cGUIQEMaterialNode, m_RenderPriority)));
    r.AddProperty(
        Text<cGUIQEMaterialNode>("Material", &cGUIQEMaterialNode::SetMaterialKey, &cGUIQEMaterialNode::GetMaterialKey));
});

tGUIMovieNodeClassRTI<cGUIQEPlaneNode> cGUIQEPlaneNode::s_ClassRTI("cGUIQEPlaneNode", [](tChildRTIClass& r) {
    r.AddParent<cGUIQEMovieNode>();
    r.AddProperty(Text<cGUIQEPlaneNode>("Plane", &cGUIQEPlaneNode::SetPlaneKey, &cGUIQEPlaneNode::GetPlaneKey));
    r.AddProperty(Text<cGUIQEPlaneNode>("DefaultTextureName", &cGUIQEPlaneNode::SetDefaultTextureName,
                                        &cGUIQEPlaneNode::GetDefaultTextureName));
    r.AddProperty(Member<cGUIQEPlaneNode, s32>("RenderPriority", RTI_OFFSET(cGUIQEPlaneNode, m_RenderPriority)));
    r.AddProperty(Member<cGUIQEPlaneNode, bool>("Hidden", RTI_OFFSET(cGUIQEPlaneNode, m_Hidden)));
});

tGUIMovieNodeClassRTI<cGUIDummyLinkNode> cGUIDummyLinkNode::s_ClassRTI("cGUIDummyLinkNode", [](tChildRTIClass& r) {
    r.AddParent<cGUIQEMovieNode>();
    r.AddProperty(
        Text<cGUIDummyLinkNode>("DummyName", &cGUIDummyLinkNode::SetDummyNameKey, &cGUIDummyLinkNode::GetDummyNameKey));
});

// Holds the keys shared by dynamic, static and sub texts. The record is abstract, so a movie uses
// one of those three and not this class itself.
tAbstractClassRTI<cGUIQETextNode> cGUIQETextNode::s_ClassRTI("cGUIQETextNode", [](tChildRTIClass& r) {
    r.AddParent<cGUIQEMovieNode>();
    r.AddProperty(Member<cGUIQETextNode, float>("FontSize", RTI_OFFSET(cGUIQETextNode, m_FontSize)));
    r.AddProperty(Member<cGUIQETextNode, s32>("Color", RTI_OFFSET(cGUIQETextNode, m_Color)));
    r.AddProperty(Member<cGUIQETextNode, s32>("SelectionColor", RTI_OFFSET(cGUIQETextNode, m_SelectionColor)));
    r.AddProperty(Member<cGUIQETextNode, float>("Alpha", RTI_OFFSET(cGUIQETextNode, m_Alpha)));
    r.AddProperty(Member<cGUIQETextNode, float>("SelectionAlpha", RTI_OFFSET(cGUIQETextNode, m_SelectionAlpha)));
    // The alignments go through setters so that a value outside the accepted set is refused
    // instead of stored.
    r.AddProperty(new tManualRTIProperty<cGUIQETextNode, s16>("VAlign", &cGUIQETextNode::SetVAlignKey,
                                                              &cGUIQETextNode::GetVAlignKey));
    r.AddProperty(new tManualRTIProperty<cGUIQETextNode, s16>("HAlign", &cGUIQETextNode::SetHAlignKey,
                                                              &cGUIQETextNode::GetHAlignKey));
    r.AddProperty(Member<cGUIQETextNode, s16>("RenderPriority", RTI_OFFSET(cGUIQETextNode, m_RenderPriority)));
    r.AddProperty(Member<cGUIQETextNode, bool>("ToUpperCase", RTI_OFFSET(cGUIQETextNode, m_ToUpperCase)));
    r.AddProperty(Member<cGUIQETextNode, bool>("Large", RTI_OFFSET(cGUIQETextNode, m_Large)));
    r.AddProperty(Member<cGUIQETextNode, bool>("CorrectPixels", RTI_OFFSET(cGUIQETextNode, m_CorrectPixels)));
    r.AddProperty(Member<cGUIQETextNode, s8>("MaterialIndex", RTI_OFFSET(cGUIQETextNode, m_MaterialIndex)));
    r.AddProperty(Member<cGUIQETextNode, s8>("LineSpacing", RTI_OFFSET(cGUIQETextNode, m_LineSpacing)));
});

tGUIMovieNodeClassRTI<cGUIQEDynamicTextNode> cGUIQEDynamicTextNode::s_ClassRTI(
    "cGUIQEDynamicTextNode", [](tChildRTIClass& r) {
        r.AddParent<cGUIQETextNode>();
        r.AddProperty(Text<cGUIQEDynamicTextNode>("Rectangle", &cGUIQEDynamicTextNode::SetRectangleKey,
                                                  &cGUIQEDynamicTextNode::GetRectangleKey));
        // Font is added here and for static texts rather than in the shared text record, because a
        // sub text uses the font of its group.
        r.AddProperty(Text<cGUIQETextNode>("Font", &cGUIQETextNode::SetFontKey, &cGUIQETextNode::GetNoText));
    });

tGUIMovieNodeClassRTI<cGUIQEStaticTextNode> cGUIQEStaticTextNode::s_ClassRTI(
    "cGUIQEStaticTextNode", [](tChildRTIClass& r) {
        r.AddParent<cGUIQETextNode>();
        r.AddProperty(Text<cGUIQEStaticTextNode>("Rectangle", &cGUIQEStaticTextNode::SetRectangleKey,
                                                 &cGUIQEStaticTextNode::GetRectangleKey));
        r.AddProperty(
            Text<cGUIQEStaticTextNode>("Text", &cGUIQEStaticTextNode::SetTextKey, &cGUIQEStaticTextNode::GetTextKey));
        r.AddProperty(Text<cGUIQETextNode>("Font", &cGUIQETextNode::SetFontKey, &cGUIQETextNode::GetNoText));
        r.AddProperty(
            Member<cGUIQEStaticTextNode, s16>("MinFontSize", RTI_OFFSET(cGUIQEStaticTextNode, m_MinFontSize)));
    });

tGUIMovieNodeClassRTI<cGUIQESubTextNode> cGUIQESubTextNode::s_ClassRTI("cGUIQESubTextNode", [](tChildRTIClass& r) {
    r.AddParent<cGUIQETextNode>();
    r.AddProperty(Member<cGUIQESubTextNode, float>("OffsetX", RTI_OFFSET(cGUIQESubTextNode, m_OffsetX)));
    r.AddProperty(Member<cGUIQESubTextNode, float>("OffsetY", RTI_OFFSET(cGUIQESubTextNode, m_OffsetY)));
    r.AddProperty(Member<cGUIQESubTextNode, float>("SizeX", RTI_OFFSET(cGUIQESubTextNode, m_SizeX)));
    r.AddProperty(Member<cGUIQESubTextNode, float>("SizeY", RTI_OFFSET(cGUIQESubTextNode, m_SizeY)));
});

tGUIMovieNodeClassRTI<cGUIQETextGroupNode> cGUIQETextGroupNode::s_ClassRTI(
    "cGUIQETextGroupNode", [](tChildRTIClass& r) {
        r.AddParent<cGUIQEMovieNode>();
        r.AddProperty(Text<cGUIQETextGroupNode>("Rectangle", &cGUIQETextGroupNode::SetRectangleKey,
                                                &cGUIQETextGroupNode::GetRectangleKey));
        r.AddProperty(
            Text<cGUIQETextGroupNode>("Font", &cGUIQETextGroupNode::SetFontKey, &cGUIQETextGroupNode::GetNoText));
        r.AddProperty(
            Member<cGUIQETextGroupNode, s8>("MaterialIndex", RTI_OFFSET(cGUIQETextGroupNode, m_MaterialIndex)));
    });

tGUIMovieNodeClassRTI<cGUIQEGroupNode> cGUIQEGroupNode::s_ClassRTI("cGUIQEGroupNode", [](tChildRTIClass& r) {
    r.AddParent<cGUIQEMovieNode>();
});

tGUIMovieNodeClassRTI<cGUIQERectangleAreaNode> cGUIQERectangleAreaNode::s_ClassRTI(
    "cGUIQERectangleAreaNode", [](tChildRTIClass& r) {
        r.AddParent<cGUIQEMovieNode>();
        r.AddProperty(Text<cGUIQERectangleAreaNode>("Rectangle", &cGUIQERectangleAreaNode::SetRectangleKey,
                                                    &cGUIQERectangleAreaNode::GetRectangleKey));
    });

tGUIMovieNodeClassRTI<cGUIQEClipAreaNode> cGUIQEClipAreaNode::s_ClassRTI("cGUIQEClipAreaNode", [](tChildRTIClass& r) {
    r.AddParent<cGUIQEMovieNode>();
    r.AddProperty(
        Text<cGUIQEClipAreaNode>("Rectangle", &cGUIQEClipAreaNode::SetRectangleKey, &cGUIQEClipAreaNode::GetRectangleKey));
    static const char* const names[8] = {"TopLeftFromX",     "TopLeftFromY",     "TopLeftToX",     "TopLeftToY",
                                         "BottomRightFromX", "BottomRightFromY", "BottomRightToX", "BottomRightToY"};
    // The names must stay in the order of the array, as the offset is counted from its start:
    // TopLeftToY has index 3 and lands 12 bytes in. OnWorldMatrixChanged reads the same array as
    // four pairs of x and y.
    for (int i = 0; i < 8; ++i)
        r.AddProperty(Member<cGUIQEClipAreaNode, float>(
            names[i], RTI_OFFSET(cGUIQEClipAreaNode, m_Fractions) + static_cast<s64>(i * sizeof(float))));
});

tGUIMovieDataNodeClassRTI cGUIQEDataNode::s_ClassRTI("cGUIQEDataNode", [](tChildRTIClass& r) {
    r.AddParent<cGUIQEMovieNode>();
});

cClassRTIBase* cGUIQEDataNode::GetClass() const
{
    return &s_ClassRTI;
}

// ---- model node ----------------------------------------------------------------------

cGUIQEModelNode::~cGUIQEModelNode() = default;

void cGUIQEModelNode::SetFile(Qe::PureString file)
{
    cGraphicsLib* lib = BuildLib();
    // The lookup happens once, at build time. Later code works with the index, and -1 stands for
    // no model.
    m_ModelIndex = lib ? lib->FindModelNode(file) : -1;
}

void cGUIQEModelNode::Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib)
{
    SetParent(parent);
    InitializeNodes(this, lib);
}

void cGUIQEModelNode::SetParent(cGUIQEMovieNode* parent)
{
    // Only a model node counts as a parent model. Under another kind of parent the chain of models
    // ends here.
    m_ParentModel = ModelNodeOf(parent);
}

Qe::Fp::Model* cGUIQEModelNode::GetModel() const
{
    // Null until Show has taken an instance and again after Hide, which is why callers test it
    // each time.
    return m_ModelRef.instance ? m_ModelRef.instance->GetModel() : nullptr;
}

Qe::Fp::Model* cGUIQEModelNode::GetModel(int index) const
{
    // Climbs from this node towards the top and stops at the first shown model with the index. An
    // animation uses this to drive a model above its direct parent. An index of -1 matches
    // nothing.
    if (index >= 0 && index == m_ModelIndex && GetModel()) return GetModel();
    return m_ParentModel ? m_ParentModel->GetModel(index) : nullptr;
}

Qe::Fp::Space* cGUIQEModelNode::FindSpaceByName(const Qe::PureString& name) const
{
    // The nearest model wins, so a space in an inner model hides one of the same name further out.
    for (const cGUIQEModelNode* node = this; node; node = node->m_ParentModel)
        if (Qe::Fp::Model* model = node->GetModel())
            if (Qe::Fp::Space* space = model->findSpaceByName(name)) return space;
    // The reserved name is tried after the search, so a real space called ParentRoot comes first.
    // Otherwise it stands for the root of the topmost model in the chain.
    if (name == "ParentRoot") {
        const cGUIQEModelNode* top = this;
        while (top->m_ParentModel) top = top->m_ParentModel;
        Qe::Fp::Model* model = top->GetModel();
        return model ? model->root : nullptr;
    }
    return nullptr;
}

void cGUIQEModelNode::PlaceRoot(const Qe::Matrix_float& world) const
{
    Qe::Fp::Model* model = GetModel();
    // A root that is not transformable has no matrix to set and stays where it is.
    if (auto* root = model ? dynamic_cast<Qe::Fp::Transformable*>(model->root) : nullptr) root->setWorldMatrix(world);
}

void cGUIQEModelNode::SetPositionDummyName(const Qe::PureString& name)
{
    // The name is kept even while hidden, and Show looks it up then.
    m_PosDummyName = name;
    if (!GetModel() || !m_ParentModel) return;
    // The search starts at the parent model, so a model cannot be told to follow one of its own
    // spaces. An empty name drops the dummy, and the model stays where it last was.
    m_PosDummy = name.length() > 0 ? m_ParentModel->FindSpaceByName(name) : nullptr;
    // Invalidating first makes the validation place the root at once instead of at the next
    // regular pass.
    InvalidateWorldMatrix();
    ValidateWorldMatrix();
}

void cGUIQEModelNode::SetOffsetMatrix(const Qe::Matrix_float& matrix)
{
    // The offset counts only together with a position dummy, and Show discards it, so it has to be
    // set again after each Show.
    m_Offset = matrix;
    m_OffsetSet = true;
    InvalidateWorldMatrix();
}

void cGUIQEModelNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    m_ModelRef = lib ? lib->GetModel(m_ModelIndex) : cGraphicsLib::sModelRef();
    if (!GetModel())
        log_gui.write(Qe::WARNING, "GUI: movie model %n has no model to show (no File, or it did not load)",
                      m_Name.view());
    SetFlag(Flag_Shown, true);
    m_PosDummy = nullptr;
    // The dummy lies in a parent model. This works because a parent takes its instance before it
    // shows its children.
    if (m_ParentModel && m_PosDummyName.length() > 0) m_PosDummy = m_ParentModel->FindSpaceByName(m_PosDummyName);
    Qe::Fp::Model* model = GetModel();
    if (model) GUIApplyVisibility(model->root, IsVisibleFlag());
    // A pooled instance may come back from another movie that placed it:
    // without a dummy to follow it starts at the origin.
    if (m_PosDummy)
        PlaceRoot(m_PosDummy->getWorldMatrix());
    else if (m_ModelRef.instance)
        PlaceRoot(Qe::Matrix_float::identity);
    // An offset from an earlier showing does not carry over. The matrix counts as valid because
    // the root was placed just above.
    m_OffsetSet = false;
    m_WorldValid = true;
    // Children come after the placing, since a clip area reads world matrices as soon as it is
    // shown.
    ShowNodes(lib, scene);
    // An abstract model is not drawn itself, but its instance is still taken, so children can find
    // spaces and materials in it.
    if (!m_Abstract && m_ModelRef.instance) m_ModelRef.instance->AddRenderableTo(&scene);
}

void cGUIQEModelNode::Process(float dt)
{
    // Child nodes run first: animation nodes have moved the model before its own processables take
    // their step.
    ProcessNodes(dt);
    if (Qe::Fp::Model* model = GetModel())
        for (int i = 0; i < model->processables.count; ++i) model->processables[i]->process(dt);
}

void cGUIQEModelNode::ValidateWorldMatrix()
{
    // Runs while the parent is still marked invalid, so a moved parent also invalidates this
    // model.
    if (m_ParentModel && !m_ParentModel->m_WorldValid) m_WorldValid = false;
    // Without a dummy the root is not touched, yet the children below still see the invalid mark
    // and update themselves.
    if (m_PosDummy && !m_WorldValid) {
        const Qe::Matrix_float& dummy = m_PosDummy->getWorldMatrix();
        if (m_OffsetSet) {
            // The offset first, then the dummy's place.
            Qe::Matrix_float world;
            Qe::multiply(&world, &dummy, &m_Offset);
            PlaceRoot(world);
        } else {
            PlaceRoot(dummy);
        }
    }
    ValidateNodes();
    // Set after the children have been visited. Set any earlier, they would take the model as
    // unmoved and keep their old places.
    m_WorldValid = true;
}

void cGUIQEModelNode::Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    // Makes a second Hide harmless: the instance is released once.
    if (!IsShown()) return;
    // The instance leaves the scene before it goes back to the library, where another movie may
    // pick it up.
    if (!m_Abstract && m_ModelRef.instance) m_ModelRef.instance->RemoveRenderableFrom(&scene);
    if (lib) lib->ReleaseModel(m_ModelRef);
    m_ModelRef = cGraphicsLib::sModelRef();
    m_PosDummy = nullptr;
    HideNodes(lib, scene);
    SetFlag(Flag_Shown, false);
}

// The flag is stored even while hidden and applied by the next Show. Unlike a plane or a space
// owner, a model also passes the change on to its child nodes.
void cGUIQEModelNode::SetVisibility(bool visible)
{
    SetFlag(Flag_Visible, visible);
    if (IsShown())
        if (Qe::Fp::Model* model = GetModel()) GUIApplyVisibility(model->root, visible);
    SetNodesVisibility(visible);
}

cGUIQEMovieNode* cGUIQEModelNode::Clone(cGUIQEMovieNode* parent) const
{
    // The index is copied instead of looked up again, so cloning works without a library being
    // built. The copy knows its parent, but adding it to the parent's list is left to the caller.
    auto* copy = new cGUIQEModelNode();
    CopyBaseTo(*copy);
    copy->m_ModelIndex = m_ModelIndex;
    copy->m_PosDummyName = m_PosDummyName;
    copy->SetParent(parent);
    CloneNodesTo(copy);
    return copy;
}

// ---- model interface --------------------------------------------------------------------

cGUIQEMovieNode* cGUIModelInterfaceNode::Clone(cGUIQEMovieNode*) const
{
    log_gui.write(Qe::WARNING, "GUI: model interface %n is not copied with its movie", m_Name.view());
    // Code that clones children has to expect null; the group node leaves such a child out.
    return nullptr;
}

Qe::Fp::Model* cGUIModelInterfaceNode::GetModel(int) const
{
    // The flag is static and so shared by all interface nodes: the first one to be asked logs, the
    // others stay silent.
    static bool logged = false;
    if (!logged) log_gui.write(Qe::WARNING, "GUI: model interface %n cannot look models up by index", m_Name.view());
    logged = true;
    return nullptr;
}

void cGUIModelInterfaceNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    // Takes no instance from the library and adds nothing to the scene; the rest is the dummy
    // lookup and the children.
    SetFlag(Flag_Shown, true);
    m_PosDummy = nullptr;
    if (m_ParentModel && m_PosDummyName.length() > 0) m_PosDummy = m_ParentModel->FindSpaceByName(m_PosDummyName);
    m_WorldValid = true;
    ShowNodes(lib, scene);
}

void cGUIModelInterfaceNode::ValidateWorldMatrix()
{
    // Marked invalid on each pass, so children that test the parent's mark update themselves every
    // time.
    m_WorldValid = false;
    ValidateNodes();
    m_WorldValid = true;
}

void cGUIModelInterfaceNode::Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    if (!IsShown()) return;
    m_PosDummy = nullptr;
    HideNodes(lib, scene);
    SetFlag(Flag_Shown, false);
}

// ---- linked group -------------------------------------------------------------------------

cGUIQELinkedGroupNode::~cGUIQELinkedGroupNode()
{
    // Still hung in a host: leave its list before going.
    if (m_ParentModel) m_ParentModel->RemoveNode(this);
}

void cGUIQELinkedGroupNode::Initialize(cGUIQEMovieNode*, cGraphicsLib* lib)
{
    // The parent passed in is ignored, because the host is looked up by path when the group is
    // shown.
    InitializeNodes(this, lib);
}

Qe::Fp::Model* cGUIQELinkedGroupNode::GetModel() const
{
    // The group answers with the model of its host, so its children resolve their spaces there.
    // While it hangs nowhere, the answer is null.
    return m_ParentModel ? m_ParentModel->GetModel() : nullptr;
}

Qe::Fp::Model* cGUIQELinkedGroupNode::GetModel(int index) const
{
    return m_ParentModel ? m_ParentModel->GetModel(index) : nullptr;
}

namespace {

// The node itself counts as contained, then the subtree is searched depth first.
bool Contains(const cGUIQEMovieNode* tree, const cGUIQEMovieNode* node)
{
    if (tree == node) return true;
    for (int i = 0; i < tree->GetChildren().count; ++i)
        if (Contains(tree->GetChildren()[i], node)) return true;
    return false;
}

} // namespace

void cGUIQELinkedGroupNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    // Showing twice would hang the group in the host's list a second time.
    if (IsShown()) return;
    cGUIQEMovieNode* root = m_ParentMovie ? m_ParentMovie->GetRoot() : nullptr;
    cGUIQEMovieNode* host = root ? root->GetNode(m_ParentNodePath) : nullptr;
    cGUIQEModelNode* model = ModelNodeOf(host);
    // Hanging the group below one of its own descendants would close a circle, and walks over the
    // tree would not end.
    if (!model || Contains(this, model)) {
        log_gui.write(Qe::WARNING, "GUI: linked group %n: \"%n\" is no model node of its parent movie; not shown",
                      m_Name.view(), m_ParentNodePath.view());
        return;
    }
    // A host left over from before is left first, so the group is in one list at most.
    if (m_ParentModel) m_ParentModel->RemoveNode(this);
    SetFlag(Flag_Shown, true);
    m_ParentModel = model;
    // From here on the host's walks over its children reach this group too.
    model->AddChild(this);
    m_WorldValid = true;
    m_OffsetSet = false;
    ShowNodes(lib, scene);
}

void cGUIQELinkedGroupNode::ValidateWorldMatrix()
{
    // An invalid mark set earlier survives, and a missing or moved host sets it as well. The
    // children see it before it is cleared below.
    m_WorldValid = m_WorldValid && m_ParentModel && m_ParentModel->IsWorldValid();
    ValidateNodes();
    m_WorldValid = true;
}

void cGUIQELinkedGroupNode::Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    if (!IsShown()) return;
    // The group leaves the host and forgets it; the next Show resolves the path again and may find
    // another node.
    if (m_ParentModel) m_ParentModel->RemoveNode(this);
    m_ParentModel = nullptr;
    HideNodes(lib, scene);
    SetFlag(Flag_Shown, false);
}

cGUIQEMovieNode* cGUIQELinkedGroupNode::Clone(cGUIQEMovieNode*) const
{
    // The parent is not used here either: a copy starts unhung, with the movie and the path from
    // which Show finds its host.
    auto* copy = new cGUIQELinkedGroupNode();
    CopyBaseTo(*copy);
    copy->m_ParentMovie = m_ParentMovie;
    copy->m_ParentNodePath = m_ParentNodePath;
    copy->m_ModelIndex = m_ModelIndex;
    CloneNodesTo(copy);
    return copy;
}

// ---- animation node -----------------------------------------------------------------------

void cGUIQEAnimNode::SetFile(Qe::PureString file)
{
    cGraphicsLib* lib = BuildLib();
    m_AnimIndex = lib ? lib->FindAnimNode(file) : -1;
}

void cGUIQEAnimNode::SetTarget(Qe::PureString file)
{
    cGraphicsLib* lib = BuildLib();
    // Target names a model file, not a node. Its index is compared with those of the parent models
    // when the animation is shown.
    m_TargetIndex = lib ? lib->FindModelNode(file) : -1;
}

void cGUIQEAnimNode::Show(cGraphicsLib* lib, Qe::Fp::Scene&)
{
    SetFlag(Flag_Shown, true);
    cGUIQEModelNode* parent = ModelNodeOf(m_Parent);
    // Without a target the parent's own model is animated, otherwise the nearest shown model up
    // the chain with that index.
    Qe::Fp::Model* model = parent ? (m_TargetIndex < 0 ? parent->GetModel() : parent->GetModel(m_TargetIndex)) : nullptr;
    Qe::Fp::Animation* animation = lib ? lib->GetAnimation(m_AnimIndex) : nullptr;
    if (!model || !animation) {
        log_gui.write(Qe::WARNING, "GUI: movie animation %n has no %n; it plays nothing", m_Name.view(),
                      model ? "animation" : "model");
        // Releasing keeps the player from holding on to a model of an earlier showing.
        m_Player.Release();
        return;
    }
    m_Player.Init(*model, animation);
    // Without AutoLoop the player is bound to its model but idle, and waits for a caller to start
    // a clip.
    if (!m_AutoLoop) return;
    // A negative index means no single clip: the whole animation runs.
    if (m_ClipIndex < 0)
        m_Player.ActivateWhole();
    else
        m_Player.ActivateClip(m_ClipIndex);
    m_Player.m_Loop = true;
    m_Player.m_Playing = true;
}

void cGUIQEAnimNode::Process(float dt)
{
    if (!m_Player.m_Playing) return;
    // TimeCorrection scales the speed: with 0.5, a frame of 0.04 advances the animation by 0.02.
    m_Player.Update(m_TimeCorrection * dt);
    // The animation may have moved dummies and rectangles, so nodes that follow them have to
    // update at the next validation.
    if (m_Parent) m_Parent->InvalidateWorldMatrix();
}

void cGUIQEAnimNode::Hide(cGraphicsLib*, Qe::Fp::Scene&)
{
    m_Player.m_Playing = false;
    if (m_AutoLoop) m_Player.m_Loop = false;
    // The model goes back to its pool: the player lets go of it.
    m_Player.Release();
    SetFlag(Flag_Shown, false);
}

cGUIQEMovieNode* cGUIQEAnimNode::Clone(cGUIQEMovieNode* parent) const
{
    auto* copy = new cGUIQEAnimNode();
    CopyBaseTo(*copy);
    copy->m_Parent = parent;
    copy->m_AnimIndex = m_AnimIndex;
    copy->m_AutoLoop = m_AutoLoop;
    copy->m_ClipIndex = m_ClipIndex;
    copy->m_TargetIndex = m_TargetIndex;
    return copy;
}

// ---- space owner ------------------------------------------------------------------------

void cGUIQESpaceOwnerNode::Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib)
{
    m_Parent = parent;
    InitializeNodes(this, lib);
}

void cGUIQESpaceOwnerNode::PostInitialize()
{
    // Hidden sets the starting state only. SetVisibility can bring the node up later, and Hide
    // returns it to invisible for the next showing.
    if (m_Hidden) {
        SetFlag(Flag_Visible, false);
        SetFlag(Flag_Detached, true);
    }
    PostInitializeNodes();
}

Qe::Material* cGUIQESpaceOwnerNode::GetMaterial(int i) const
{
    if (!m_Space) return nullptr;
    // A mesh has one material per surface and uses the index. A particle emitter has a single
    // material and ignores it; other spaces have none to offer.
    if (dynamic_cast<Qe::Fp::Transformable_Mesh*>(m_Space)) return SurfaceMaterial(m_Space, i);
    if (auto* emitter = dynamic_cast<Qe::Fp::EffectElement_ParticleEmitter*>(m_Space))
        return emitter->emitter() ? emitter->emitter()->material() : nullptr;
    return nullptr;
}

void cGUIQESpaceOwnerNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    SetFlag(Flag_Shown, true);
    m_Space = ResolveSpace(m_Parent, m_SpaceName, m_Name);
    // Needs the space resolved above. A priority below 1 is replaced by the material's own.
    ApplyOrReadPriority(GetMaterial(0), m_RenderPriority, 1);
    GUIApplyVisibility(m_Space, IsVisibleFlag());
    ShowNodes(lib, scene);
}

void cGUIQESpaceOwnerNode::Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    // Undoes an offset set through a handle, since the material stays behind in the instance. This
    // has to come before the space is cleared, because GetMaterial starts from it.
    if (IsShown())
        if (Qe::Material* material = GetMaterial(0)) material->renderPriority = m_RenderPriority;
    HideNodes(lib, scene);
    m_Space = nullptr;
    if (m_Hidden) SetFlag(Flag_Visible, false);
    SetFlag(Flag_Shown, false);
}

void cGUIQESpaceOwnerNode::SetVisibility(bool visible)
{
    SetFlag(Flag_Visible, visible);
    // Affects this one space; the flags of child nodes stay as they are.
    if (IsShown()) GUIApplyVisibility(m_Space, visible);
}

cGUIQEMovieNode* cGUIQESpaceOwnerNode::Clone(cGUIQEMovieNode* parent) const
{
    auto* copy = new cGUIQESpaceOwnerNode();
    CopyBaseTo(*copy);
    copy->m_Parent = parent;
    copy->m_SpaceName = m_SpaceName;
    // A node that has been shown may hold a priority read from its material, and the copy then
    // starts with that value.
    copy->m_RenderPriority = m_RenderPriority;
    CloneNodesTo(copy);
    return copy;
}

// ---- material node -----------------------------------------------------------------------

void cGUIQEMaterialNode::Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib)
{
    m_Parent = parent;
    InitializeNodes(this, lib);
}

void cGUIQEMaterialNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    SetFlag(Flag_Shown, true);
    cGUIQEModelNode* parent = ModelNodeOf(m_Parent);
    Qe::Fp::Model* model = parent ? parent->GetModel() : nullptr;
    // An empty name is not searched for and ends in the warning below.
    m_Material = model && m_MaterialName.length() > 0 ? model->findMaterialByName(m_MaterialName) : nullptr;
    if (!m_Material) {
        log_gui.write(Qe::WARNING, "GUI: movie material %n: no material \"%n\" in its model; left alone",
                      m_Name.view(), m_MaterialName.view());
    } else {
        // The threshold is 0 here, so unlike for planes and space owners a priority of 0 is
        // applied.
        ApplyOrReadPriority(m_Material, m_RenderPriority, 0);
        // -1 means that no colour was given. White is written as 0xFFFFFF, which is a different
        // value.
        if (m_Color != -1) {
            auto* effect = dynamic_cast<Qe::EffectMaterial*>(m_Material);
            const int at = effect ? effect->findParameterIndexByName("color") : -1;
            if (at < 0) {
                log_gui.write(Qe::WARNING, "GUI: movie material %n: \"%n\" has no \"color\"; its colour stays",
                              m_Name.view(), m_MaterialName.view());
            } else {
                const Qe::Tuple3_float rgb = cGUIQETextNode::ColorOf(m_Color);
                // Three components are written; a fourth one, if the parameter has it, keeps its
                // value.
                effect->parameters[at].setFloatValue(0, rgb.x);
                effect->parameters[at].setFloatValue(1, rgb.y);
                effect->parameters[at].setFloatValue(2, rgb.z);
                effect->hashDirty = 1;  // the values changed: uploaded again
            }
        }
    }
    ShowNodes(lib, scene);
}

void cGUIQEMaterialNode::Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    // The priority goes back to the stored base while the material pointer is still there.
    if (IsShown() && m_Material) m_Material->renderPriority = m_RenderPriority;
    m_Material = nullptr;
    HideNodes(lib, scene);
    SetFlag(Flag_Shown, false);
}

cGUIQEMovieNode* cGUIQEMaterialNode::Clone(cGUIQEMovieNode* parent) const
{
    auto* copy = new cGUIQEMaterialNode();
    CopyBaseTo(*copy);
    copy->m_Parent = parent;
    copy->m_Color = m_Color;
    copy->m_MaterialName = m_MaterialName;
    copy->m_RenderPriority = m_RenderPriority;
    CloneNodesTo(copy);
    return copy;
}

// ---- plane ---------------------------------------------------------------------------------

cGUIQEPlaneNode::~cGUIQEPlaneNode()
{
    // The library's pending list refers to this texture, so it has to come off that list before it
    // is deleted.
    if (m_Default && m_Lib) m_Lib->RemovePendingTexture(m_Default);
    delete m_Default;
}

void cGUIQEPlaneNode::SetDefaultTextureName(Qe::PureString name)
{
    cGraphicsLib* lib = BuildLib();
    if (!lib) return;
    // A repeated key replaces the earlier texture, with the same order of removal and deletion as
    // in the destructor.
    if (m_Default && m_Lib) m_Lib->RemovePendingTexture(m_Default);
    delete m_Default;
    m_Default = nullptr;
    Qe::String path;
    // The two parts are joined without a separator, so the graphics path has to end with one.
    path.format("%n%n", lib->GetGraphicsPath(), name);
    auto* texture = new cGUIQETexture(&lib->GetRoot());
    if (!texture->Create(path, true) || !texture->GetTexture()) {
        log_gui.write(Qe::WARNING, "GUI: movie plane %n: default texture %n does not load; the model's own stays",
                      m_Name.view(), path);
        // After a failure m_Default stays null, and SetDefaultTexture then falls back to the
        // model's original.
        delete texture;
        return;
    }
    m_Default = texture;
}

void cGUIQEPlaneNode::Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib)
{
    m_Parent = parent;
    // Registers the texture with the library once. A second Initialize with the same library
    // changes nothing; another library takes the texture over from the first.
    if (m_Default && lib && lib != m_Lib) {
        if (m_Lib) m_Lib->RemovePendingTexture(m_Default);
        lib->AddPendingTexture(m_Default);
        m_Lib = lib;
    }
    InitializeNodes(this, lib);
}

void cGUIQEPlaneNode::PostInitialize()
{
    if (m_Default) m_Default->Upload();
    if (m_Hidden) SetFlag(Flag_Visible, false);
    PostInitializeNodes();
}

Qe::Material* cGUIQEPlaneNode::GetMaterial(int i) const
{
    return SurfaceMaterial(m_Space, i);
}

// True also means that the space and its renderable exist, so callers may use GetSpace() without
// testing it again.
bool cGUIQEPlaneNode::HasSurface(int i) const
{
    return m_Space && m_Space->renderable && i >= 0 && i < m_Space->renderable->nSurfaces();
}

void cGUIQEPlaneNode::Bind(const cGUIQETexture& texture) const
{
    // Textures go to surface 0. A call while hidden is dropped, as there is no space to bind to.
    if (IsShown() && m_Space) texture.SetPlane(m_Space, 0);
}

void cGUIQEPlaneNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    SetFlag(Flag_Shown, true);
    m_Space = ResolveSpace(m_Parent, m_PlaneName, m_Name);
    // Keeps hold of the model's own texture before another one is bound, so that Hide can put it
    // back.
    if (m_Space) m_Original.CreateRef(m_Space, 0);
    // Starts from the real state: a call made while hidden can change this value although Bind did
    // nothing.
    m_TextureState = State_Original;
    GUIApplyVisibility(m_Space, IsVisibleFlag());
    ApplyOrReadPriority(GetMaterial(0), m_RenderPriority, 1);
    // A texture chosen while hidden is bound now. With none chosen, the default or the original is
    // used.
    SetTexture(m_Current);
    ShowNodes(lib, scene);
}

void cGUIQEPlaneNode::SetTexture(cGUIQETexture* texture)
{
    // The plane does not own the texture. It must stay alive until another is set or the plane is
    // hidden, as Process reads it.
    m_Current = texture;
    if (!IsShown()) return;
    if (!texture) {
        SetDefaultTexture(false);
        return;
    }
    if (texture->IsLoaded()) {
        Bind(*texture);
        m_TextureState = State_Current;
        return;
    }
    // Not loaded yet: the default meanwhile; Process binds it once loaded.
    SetDefaultTexture(false);
    // SetDefaultTexture has just cleared the pointer. Without setting it again, Process would have
    // nothing to wait for.
    m_Current = texture;
}

void cGUIQEPlaneNode::Process(float dt)
{
    // The state test makes this bind happen once, in the first frame after loading has finished.
    if (IsShown() && m_Current && m_TextureState != State_Current && m_Current->IsLoaded()) {
        Bind(*m_Current);
        m_TextureState = State_Current;
    }
    ProcessNodes(dt);
}

void cGUIQEPlaneNode::SetDefaultTexture(bool force)
{
    // Forgetting the current texture keeps Process from binding it over the default later.
    m_Current = nullptr;
    if (!m_Default) {
        SetOriginalTexture(force);
        return;
    }
    // Skips the bind when the default is already in place; force binds it regardless.
    if (force || m_TextureState != State_Default) {
        Bind(*m_Default);
        m_TextureState = State_Default;
    }
}

void cGUIQEPlaneNode::SetOriginalTexture(bool force)
{
    m_Current = nullptr;
    if (force || m_TextureState != State_Original) {
        Bind(m_Original);
        m_TextureState = State_Original;
    }
}

void cGUIQEPlaneNode::Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    // Both steps need the space, and Bind also needs the shown flag, so those are cleared further
    // down. The original has to be bound before its reference is destroyed.
    if (IsShown()) {
        if (Qe::Material* material = GetMaterial(0)) material->renderPriority = m_RenderPriority;
        Bind(m_Original);
    }
    HideNodes(lib, scene);
    m_TextureState = State_Original;
    m_Current = nullptr;
    m_Space = nullptr;
    m_Original.Destroy();
    if (m_Hidden) SetFlag(Flag_Visible, false);
    SetFlag(Flag_Shown, false);
}

void cGUIQEPlaneNode::SetVisibility(bool visible)
{
    SetFlag(Flag_Visible, visible);
    if (IsShown()) GUIApplyVisibility(m_Space, visible);
}

cGUIQEMovieNode* cGUIQEPlaneNode::Clone(cGUIQEMovieNode* parent) const
{
    auto* copy = new cGUIQEPlaneNode();
    CopyBaseTo(*copy);
    copy->m_Parent = parent;
    copy->m_PlaneName = m_PlaneName;
    if (m_Default) {
        // The copy gets a texture object of its own because each plane deletes its own. The
        // library pointer is left out, so Initialize registers the new one.
        copy->m_Default = new cGUIQETexture(*m_Default);
    }
    CloneNodesTo(copy);
    return copy;
}

// ---- dummy link -----------------------------------------------------------------------

void cGUIDummyLinkNode::Show(cGraphicsLib*, Qe::Fp::Scene&)
{
    SetFlag(Flag_Shown, true);
    m_Dummy = ResolveSpace(m_Parent, m_DummyName, m_Name);
}

void cGUIDummyLinkNode::ValidateWorldMatrix()
{
    cGUIQEModelNode* parent = ModelNodeOf(m_Parent);
    // A valid parent means that the dummy has not moved since the last pass.
    if ((parent && parent->IsWorldValid()) || !m_Dummy) return;
    if (m_LinkedTransformable) m_LinkedTransformable->setWorldMatrix(m_Dummy->getWorldMatrix());
    if (m_LinkedNode) {
        // The linked node may sit anywhere in a tree, so it is marked and validated right here to
        // move in the same pass.
        m_LinkedNode->InvalidateWorldMatrix();
        m_LinkedNode->ValidateWorldMatrix();
    }
}

void cGUIDummyLinkNode::Hide(cGraphicsLib*, Qe::Fp::Scene&)
{
    // The linked objects stay set, so a later Show lets them follow the dummy again.
    m_Dummy = nullptr;
    SetFlag(Flag_Shown, false);
}

cGUIQEMovieNode* cGUIDummyLinkNode::Clone(cGUIQEMovieNode* parent) const
{
    // The links are not carried over; whoever uses the copy has to link its own objects.
    auto* copy = new cGUIDummyLinkNode();
    CopyBaseTo(*copy);
    copy->m_Parent = parent;
    copy->m_DummyName = m_DummyName;
    return copy;
}

// ---- texts -----------------------------------------------------------------------------

Qe::Tuple3_float cGUIQETextNode::ColorOf(s32 color)
{
    // Reads the colour as 0xRRGGBB and ignores the top byte: 0xFF8000 gives 1.0, about 0.502 and
    // 0.0, while -1 gives white.
    return Qe::Tuple3_float{static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                            static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f};
}

void cGUIQETextNode::SetVAlignKey(s16 align)
{
    if (align < 0 || align > 3) {
        log_gui.write(Qe::WARNING, "GUI: movie text %n: VAlign %n is no vertical alignment; kept %n", m_Name.view(),
                      static_cast<int>(align), static_cast<int>(m_VAlign));
        return;
    }
    m_VAlign = align;
}

void cGUIQETextNode::SetHAlignKey(s16 align)
{
    // Accepts 0, 2 and 4 to 7. The values 1 and 3 are refused, and the previous alignment stays.
    if (!(align == 0 || align == 2 || (align >= 4 && align <= 7))) {
        log_gui.write(Qe::WARNING, "GUI: movie text %n: HAlign %n is no horizontal alignment; kept %n", m_Name.view(),
                      static_cast<int>(align), static_cast<int>(m_HAlign));
        return;
    }
    m_HAlign = align;
}

void cGUIQETextNode::SetFontKey(Qe::PureString name)
{
    m_FontIndex = ClaimFont(name);
}

float cGUIQETextNode::StartSize() const
{
    // A FontSize of 0 or less means the font's own height. Without a font the result is 0.
    if (m_FontSize > 0) return m_FontSize;
    const GUI::cGUIBasicFont* font = GetFont();
    return font ? font->GetFontHeight() : 0.0f;
}

void cGUIQETextNode::Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib)
{
    m_Parent = parent;
    m_Lib = lib;
    // A value below -0.5 counts as not given and is replaced by Alpha: -1 with an Alpha of 0.8
    // becomes 0.8. A real 0 is kept.
    if (m_SelectionAlpha < -0.5f) m_SelectionAlpha = m_Alpha;
    InitializeNodes(this, lib);
}

// The node counts as shown even when this returns false, and its children are shown all the same.
// True guarantees a rectangle, a library and a text object.
bool cGUIQETextNode::TakeTextObject(cGraphicsLib* lib, const Qe::PureString& rectangleName)
{
    SetFlag(Flag_Shown, true);
    m_Rectangle = ResolveRectangle(m_Parent, Qe::IString(rectangleName), m_Name);
    if (!m_Rectangle || !lib) {
        log_gui.write(Qe::WARNING, "GUI: movie text %n has no rectangle; it draws nothing", m_Name.view());
        return false;
    }
    // The text object is borrowed from the library; Hide gives it back with Release.
    m_TextObject = lib->GetTextObject(m_MaterialIndex, m_Large);
    m_TextObject->Init(GetFont(), m_Rectangle, StartSize(), TextMaterialAt(lib, m_MaterialIndex), m_CorrectPixels);
    return true;
}

void cGUIQETextNode::FinishShow(Qe::Fp::Scene& scene)
{
    if (!m_TextObject) return;
    m_TextObject->SetAlpha(m_Alpha);
    m_TextObject->SetColor(GetColor());
    if (Qe::Material* material = m_TextObject->GetMaterial()) {
        // The helper works on an s32 while texts store an s16, hence the way through a local
        // variable and back.
        s32 priority = m_RenderPriority;
        ApplyOrReadPriority(material, priority, 1);
        m_RenderPriority = static_cast<s16>(priority);
    }
    m_TextObject->AddRenderableTo(&scene);
    m_TextObject->SetOwner(this, &scene);
    GUIApplyVisibility(&m_TextObject->GetRenderable(), IsVisibleFlag());
}

void cGUIQETextNode::Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    if (m_TextObject) {
        // The text object can go on to another node, so its priority is restored and it leaves the
        // scene before it is released.
        if (Qe::Material* material = m_TextObject->GetMaterial()) material->renderPriority = m_RenderPriority;
        m_TextObject->RemoveRenderableFrom(&scene);
        m_TextObject->Release();
    }
    m_TextObject = nullptr;
    m_Rectangle = nullptr;
    HideNodes(lib, scene);
    SetFlag(Flag_Shown, false);
}

void cGUIQETextNode::SetVisibility(bool visible)
{
    SetFlag(Flag_Visible, visible);
    if (IsShown() && m_TextObject) GUIApplyVisibility(&m_TextObject->GetRenderable(), visible);
}

void cGUIQETextNode::ValidateWorldMatrix()
{
    cGUIQEModelNode* parent = ModelNodeOf(m_Parent);
    // A text object has its own matrix, which must be copied from the rectangle whenever the model
    // moved. A valid parent means nothing has changed.
    if ((parent && parent->IsWorldValid()) || !m_TextObject || !m_Rectangle) return;
    m_TextObject->SetWorldMatrix(m_Rectangle->getWorldMatrix());
}

void cGUIQETextNode::CopyTextTo(cGUIQETextNode& target, cGUIQEMovieNode* parent) const
{
    CopyBaseTo(target);
    target.m_Parent = parent;
    target.m_FontSize = m_FontSize;
    target.m_VAlign = m_VAlign;
    target.m_HAlign = m_HAlign;
    target.m_RenderPriority = m_RenderPriority;
    target.m_Alpha = m_Alpha;
    target.m_SelectionAlpha = m_SelectionAlpha;
    target.m_ToUpperCase = m_ToUpperCase;
    target.m_Large = m_Large;
    target.m_CorrectPixels = m_CorrectPixels;
    target.m_MaterialIndex = m_MaterialIndex;
    target.m_LineSpacing = m_LineSpacing;
    target.m_Color = m_Color;
    target.m_SelectionColor = m_SelectionColor;
    // The index belongs to the font table of one library, so the library is copied along with it.
    target.m_FontIndex = m_FontIndex;
    target.m_Lib = m_Lib;
}

GUI::cGUIBasicFont* cGUIQEDynamicTextNode::GetFont() const
{
    return FontAt(m_Lib, m_FontIndex);
}

void cGUIQEDynamicTextNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    if (TakeTextObject(lib, m_RectangleName)) {
        FinishShow(scene);
        // lib is not null here, because TakeTextObject returns true only with one. The holder's
        // empty text stands in until a caller sets a real one.
        const GUI::cGUIParamHolder* holder = lib->GetRoot().GetParamHolder();
        m_TextObject->SetText(holder ? holder->GetEmptyText() : Qe::PureUcs2(u""), GUI::eAlign_Top, GUI::eAlign_Left,
                              1.0f, true, 0.0f);
    }
    ShowNodes(lib, scene);
}

cGUIQEMovieNode* cGUIQEDynamicTextNode::Clone(cGUIQEMovieNode* parent) const
{
    auto* copy = new cGUIQEDynamicTextNode();
    CopyTextTo(*copy, parent);
    copy->m_RectangleName = m_RectangleName;
    CloneNodesTo(copy);
    return copy;
}

GUI::cGUIBasicFont* cGUIQEStaticTextNode::GetFont() const
{
    return FontAt(m_Lib, m_FontIndex);
}

void cGUIQEStaticTextNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    if (TakeTextObject(lib, m_RectangleName)) {
        // Without a Text key no text is set, but the object is still shown with its colour and
        // priority.
        if (m_TextKey.length() > 0) {
            const GUI::cGUIParamHolder* holder = lib->GetRoot().GetParamHolder();
            Qe::PureUcs2 text = holder ? holder->GetText(m_TextKey) : Qe::PureUcs2(u"");
            // The buffer has to outlive the if, since text may refer to it in the call below.
            u16 upper[256];
            Qe::StaticUcs2 buffer(upper, 256);
            if (m_ToUpperCase) {
                GUI::cGUITextCreator::MakeUpper(text, buffer);
                text = buffer;
            }
            // A size that is not positive starts at the font's own: the
            // shrink then has sizes to try.
            m_TextObject->SetScaleText(text, m_VAlign, m_HAlign, StartSize(), m_MinFontSize, 1.0f, true,
                                       m_LineSpacing);
        }
        FinishShow(scene);
    }
    ShowNodes(lib, scene);
}

cGUIQEMovieNode* cGUIQEStaticTextNode::Clone(cGUIQEMovieNode* parent) const
{
    auto* copy = new cGUIQEStaticTextNode();
    CopyTextTo(*copy, parent);
    copy->m_RectangleName = m_RectangleName;
    copy->m_TextKey = m_TextKey;
    CloneNodesTo(copy);
    return copy;
}

cGUIQETextGroupNode* cGUIQESubTextNode::GetGroup() const
{
    // Null under a parent that is no text group; the callers below then have no font or rectangle.
    return m_Parent && m_Parent->GetKind() == Kind_TextGroup ? static_cast<cGUIQETextGroupNode*>(m_Parent) : nullptr;
}

GUI::cGUIBasicFont* cGUIQESubTextNode::GetFont() const
{
    const cGUIQETextGroupNode* group = GetGroup();
    return group ? group->GetFont() : nullptr;
}

void cGUIQESubTextNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    SetFlag(Flag_Shown, true);
    cGUIQETextGroupNode* group = GetGroup();
    // The rectangle is shared with the group, which resolves it before it shows its children.
    m_Rectangle = group ? group->m_Rectangle : nullptr;
    if (!m_Rectangle || !lib) {
        log_gui.write(Qe::WARNING, "GUI: movie sub text %n has no text group rectangle; it draws nothing",
                      m_Name.view());
    } else {
        // Line spacing and material come from the group and replace what the node held before.
        m_LineSpacing = group->m_LineSpacing;
        m_MaterialIndex = group->m_MaterialIndex;
        m_TextObject = lib->GetTextObject(m_MaterialIndex, m_Large);
        // Offset and size describe the part of the group's rectangle that this text fills.
        m_TextObject->Init(GetFont(), m_Rectangle, Qe::Vector2_float{m_OffsetX, m_OffsetY},
                           Qe::Vector2_float{m_SizeX, m_SizeY}, StartSize(), group->m_TextMaterial, m_CorrectPixels);
        FinishShow(scene);
    }
    ShowNodes(lib, scene);
}

void cGUIQESubTextNode::ValidateWorldMatrix()
{
    const cGUIQETextGroupNode* group = GetGroup();
    // Follows the group's mark instead of a model's, because the direct parent is the group.
    if ((group && group->m_WorldValid) || !m_TextObject || !m_Rectangle) return;
    m_TextObject->SetWorldMatrix(m_Rectangle->getWorldMatrix());
}

cGUIQEMovieNode* cGUIQESubTextNode::Clone(cGUIQEMovieNode* parent) const
{
    auto* copy = new cGUIQESubTextNode();
    CopyTextTo(*copy, parent);
    // These two are reset instead of copied: Show fills them from the group of the copy.
    copy->m_MaterialIndex = 0;
    copy->m_LineSpacing = 0;
    copy->m_OffsetX = m_OffsetX;
    copy->m_OffsetY = m_OffsetY;
    copy->m_SizeX = m_SizeX;
    copy->m_SizeY = m_SizeY;
    CloneNodesTo(copy);
    return copy;
}

// ---- text group ---------------------------------------------------------------------------

void cGUIQETextGroupNode::SetFontKey(Qe::PureString name)
{
    m_FontIndex = ClaimFont(name);
}

GUI::cGUIBasicFont* cGUIQETextGroupNode::GetFont() const
{
    return FontAt(m_Lib, m_FontIndex);
}

void cGUIQETextGroupNode::Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib)
{
    m_Parent = parent;
    m_Lib = lib;
    InitializeNodes(this, lib);
}

void cGUIQETextGroupNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    SetFlag(Flag_Shown, true);
    m_Rectangle = ResolveRectangle(m_Parent, m_RectangleName, m_Name);
    // Rectangle and material must be ready before the children are shown, since the sub texts read
    // both from here.
    m_TextMaterial = TextMaterialAt(lib, m_MaterialIndex);
    ShowNodes(lib, scene);
    // The first validation then places the sub texts even when the model above is already valid.
    m_WorldValid = false;
}

void cGUIQETextGroupNode::ValidateWorldMatrix()
{
    cGUIQEModelNode* parent = ModelNodeOf(m_Parent);
    // Takes over the model's mark, lets the sub texts see it and clears it only afterwards.
    if (parent && !parent->IsWorldValid()) m_WorldValid = false;
    ValidateNodes();
    m_WorldValid = true;
}

void cGUIQETextGroupNode::Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    m_Rectangle = nullptr;
    HideNodes(lib, scene);
    SetFlag(Flag_Shown, false);
}

cGUIQEMovieNode* cGUIQETextGroupNode::Clone(cGUIQEMovieNode* parent) const
{
    auto* copy = new cGUIQETextGroupNode();
    CopyBaseTo(*copy);
    copy->m_Parent = parent;
    copy->m_Lib = m_Lib;
    copy->m_RectangleName = m_RectangleName;
    copy->m_FontIndex = m_FontIndex;
    copy->m_MaterialIndex = m_MaterialIndex;
    copy->m_LineSpacing = m_LineSpacing;
    CloneNodesTo(copy);
    return copy;
}

// ---- group -------------------------------------------------------------------------------

void cGUIQEGroupNode::Initialize(cGUIQEMovieNode* parent, cGraphicsLib* lib)
{
    m_Parent = parent;
    // The children receive the group's own parent, not the group. They look for a model in their
    // direct parent, so the group stays invisible to their lookups.
    InitializeNodes(parent, lib);
}

cGUIQEMovieNode* cGUIQEGroupNode::Clone(cGUIQEMovieNode* parent) const
{
    auto* copy = new cGUIQEGroupNode();
    CopyBaseTo(*copy);
    copy->m_Parent = parent;
    for (int i = 0; i < m_Children.count; ++i)
        if (cGUIQEMovieNode* child = m_Children[i]->Clone(parent)) copy->AddChild(child);
    return copy;
}

void cGUIQEGroupNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    SetFlag(Flag_Shown, true);
    ShowNodes(lib, scene);
}

void cGUIQEGroupNode::Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    HideNodes(lib, scene);
    SetFlag(Flag_Shown, false);
}

// ---- rectangle area ---------------------------------------------------------------------------

void cGUIQERectangleAreaNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    SetFlag(Flag_Shown, true);
    m_Rectangle = ResolveRectangle(m_Parent, m_RectangleName, m_Name);
    ShowNodes(lib, scene);
}

void cGUIQERectangleAreaNode::Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    m_Rectangle = nullptr;
    HideNodes(lib, scene);
    SetFlag(Flag_Shown, false);
}

float cGUIQERectangleAreaNode::GetWidth() const
{
    // Width and height are 0 while the area is hidden or its rectangle was not found.
    return m_Rectangle ? m_Rectangle->width : 0.0f;
}

float cGUIQERectangleAreaNode::GetHeight() const
{
    return m_Rectangle ? m_Rectangle->length : 0.0f;
}

float cGUIQERectangleAreaNode::IntersectSegmentMin(const Qe::Point3_float& start, const Qe::Vector3_float& dir) const
{
    return m_Rectangle ? m_Rectangle->intersectSegmentMin(start, dir) : 2.0f;
}

Qe::Point3_float cGUIQERectangleAreaNode::GetDistance(const Qe::Point3_float& start, const Qe::Vector3_float& dir,
                                                      float t) const
{
    // With a start z of 10, a dir z of -20 and t = 0.5 the point lies at z = 0.
    const Qe::Point3_float p{start.x + t * dir.x, start.y + t * dir.y, start.z + t * dir.z};
    if (!m_Rectangle) return p;
    Qe::Matrix_float inverse;
    // Without a rectangle or an inverse the world point is returned as it is. Otherwise the point
    // is relative to the rectangle: one at x = 130 on an unrotated rectangle at x = 100 gives 30.
    if (!m_Rectangle->getWorldMatrix().getInverse(inverse)) return p;
    return inverse.transformPoint(p);
}

cGUIQEMovieNode* cGUIQERectangleAreaNode::Clone(cGUIQEMovieNode* parent) const
{
    auto* copy = new cGUIQERectangleAreaNode();
    CopyBaseTo(*copy);
    copy->m_Parent = parent;
    copy->m_RectangleName = m_RectangleName;
    CloneNodesTo(copy);
    return copy;
}

// ---- clip area ---------------------------------------------------------------------------

void cGUIQEClipAreaNode::Show(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    SetFlag(Flag_Shown, true);
    m_Rectangle = ResolveRectangle(m_Parent, m_RectangleName, m_Name);
    // The points are computed at once, so a border can be set from this area right after Show,
    // before the first validation.
    OnWorldMatrixChanged();
    ShowNodes(lib, scene);
}

void cGUIQEClipAreaNode::ValidateWorldMatrix()
{
    cGUIQEModelNode* parent = ModelNodeOf(m_Parent);
    if (parent && parent->IsWorldValid()) return;
    OnWorldMatrixChanged();
}

void cGUIQEClipAreaNode::OnWorldMatrixChanged()
{
    // Without a rectangle the points keep their last values.
    if (!m_Rectangle) return;
    const Qe::Matrix_float& world = m_Rectangle->getWorldMatrix();
    const float w = m_Rectangle->width;
    const float h = m_Rectangle->length;
    for (int i = 0; i < 4; ++i) {
        const float fx = m_Fractions[2 * i];
        const float fy = m_Fractions[2 * i + 1];
        // Fractions run from the top left corner, x to the right and y down, while local
        // coordinates start at the centre with y up. For 200 by 100, the fractions 0.1 and 0.2
        // give x = -80 and y = 30.
        m_Local[i] = Qe::Point3_float{w * (fx - 0.5f), h * (0.5f - fy), 0.0f};
        m_World[i] = world.transformPoint(m_Local[i]);
    }
}

void cGUIQEClipAreaNode::Hide(cGraphicsLib* lib, Qe::Fp::Scene& scene)
{
    m_Rectangle = nullptr;
    HideNodes(lib, scene);
    SetFlag(Flag_Shown, false);
}

cGUIQEMovieNode* cGUIQEClipAreaNode::Clone(cGUIQEMovieNode* parent) const
{
    auto* copy = new cGUIQEClipAreaNode();
    CopyBaseTo(*copy);
    copy->m_Parent = parent;
    copy->m_RectangleName = m_RectangleName;
    for (int i = 0; i < 8; ++i) copy->m_Fractions[i] = m_Fractions[i];
    CloneNodesTo(copy);
    return copy;
}

// ---- data node ---------------------------------------------------------------------------

void cGUIQEDataNode::SerializeFrom(const Qe::ConfigNode& node, cConfigSerializer*)
{
    SetName(node.name);
    // The value is kept whole, without matching its keys against properties, so a data node can
    // carry any content for its reader.
    m_Value = node.value;
}

void cGUIQEDataNode::SerializeFrom(const Qe::ConfigValue& block, bool fromTemplate, cConfigSerializer* serializer)
{
    // This form gets no node to read a name from, so the name comes from the serializer; without
    // one the present name stays.
    if (serializer) SetName(serializer->GetCurrentName());
    if (fromTemplate)
        log_gui.write(Qe::WARNING, "GUI: movie data node %n takes only its own block; its template is ignored",
                      m_Name.view());
    m_Value = block;
}

cGUIQEMovieNode* cGUIQEDataNode::Clone(cGUIQEMovieNode*) const
{
    auto* copy = new cGUIQEDataNode();
    CopyBaseTo(*copy);
    copy->m_Value = m_Value;
    return copy;
}
