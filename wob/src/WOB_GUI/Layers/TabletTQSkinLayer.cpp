/*
 * Carries a skin's textures from its folder onto the materials of the menu model, in step with the
 * model's animation. The changer loads the files into a texture set but leaves the materials alone
 * until that set is applied. The layer picks the loaded set up in OnSkinLoaded, parks it as
 * pending and applies it in FinishSkinChange, at once or after the hide clip has run out in
 * Process. Each matched material keeps a handle to its own texture, so dropping the applied set
 * brings the old look back. A definition's index in m_MaterialDefs links materials, set entries
 * and files.
 */
#include "WOB_GUI/Layers/TabletTQSkinLayer.h"

#include "GUI/GUI.h"
#include "GUI/GUIQEAnim.h"
#include "WOB_GUI/MenusLog.h"
#include "WOB_GUI/WOBGUIParamHolder.h"
#include "WOB_GUI/WOBMenuObject.h"
#include "qe/BitmapRepository.h"
#include "qe/Config.h"
#include "qe/EffectMaterial.h"
#include "qe/FileSystem.h"
#include "qe/MaterialRepository.h"

#include <algorithm>
#include <cstring>

cTabletTQTextureChanger::cTabletTQTextureChangerRTIClass cTabletTQTextureChanger::s_ClassRTI(
    "cTabletTQTextureChanger", [](tChildRTIClass& rti) { rti.AddParent<cGUISkinChangerInterface>(); });

GUI::tGUILayerClassRTI<cTabletTQSkinLayer> cTabletTQSkinLayer::s_ClassRTI("cTabletTQSkinLayer", [](tChildRTIClass& rti) {
    rti.AddParent<cWOBGUILayer>();
});

// ---- the texture set ------------------------------------------------------------------

cTabletTQSkinTextureSet::~cTabletTQSkinTextureSet()
{
    // The set owns its entries through plain pointers, so each texture handle is let go and its
    // entry deleted here.
    for (int i = 0; i < m_Entries.count; ++i) {
        m_Entries[i]->texture.Destroy();
        delete m_Entries[i];
    }
}

void cTabletTQSkinTextureSet::Apply()
{
    // Makes a second shared pointer from this, so the set must already be held by a shared pointer
    // when Apply is called.
    if (m_Changer) m_Changer->ApplyTextureSet(Qe::SharedPointer<cTabletTQSkinTextureSet>(this));
}

cGUIQETexture* cTabletTQSkinTextureSet::Find(int definition)
{
    // Entries carry their definition index because a set can have gaps: with three definitions and
    // no file for the second, the entries are 0 and 2, and Find(1) gives null.
    for (int i = 0; i < m_Entries.count; ++i)
        if (m_Entries[i]->definition == definition) return &m_Entries[i]->texture;
    return nullptr;
}

// ---- the texture changer --------------------------------------------------------------

cTabletTQTextureChanger::~cTabletTQTextureChanger()
{
    // The materials may be gone already: only the handles are let go.
    ClearNodes();
}

bool cTabletTQTextureChanger::AddDefinition(Qe::PureString material, Qe::PureString texture)
{
    // The limit matches the fixed arrays of sMaterialDef. A name of exactly 64 characters fills
    // its array with no terminator, which is why the lengths are stored and the names are read
    // back through them.
    if (material.length() <= 0 || material.length() > MaxName) {
        log_menus.write(Qe::ERROR, "menus: tablet skin: material name \"%n\" refused (1 to 64 characters)", material);
        return false;
    }
    // Texture files come from downloaded skin folders: one plain name only.
    if (!IsPlainSkinFileName(texture, MaxName, Qe::PureString(".qet"))) {
        log_menus.write(Qe::ERROR, "menus: tablet skin: texture \"%n\" of material %n is no plain file name; skipped",
                        texture, material);
        return false;
    }
    sMaterialDef def;
    def.materialLength = material.length();
    std::memcpy(def.material, material.data(), static_cast<size_t>(material.length()));
    def.textureLength = texture.length();
    std::memcpy(def.texture, texture.data(), static_cast<size_t>(texture.length()));
    m_MaterialDefs.add(def);
    return true;
}

void cTabletTQTextureChanger::SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer*)
{
    // The order of the list matters: it gives each definition its index, and for a repeated
    // material name the earliest entry wins.
    if (!(node.name == "Materials") || !node.value.isList()) return;
    const Qe::ConfigValue& list = node.value;
    for (int i = 0; i < list.count(); ++i) {
        const Qe::Config* block = list[i].getConfig();
        if (!block) continue;
        const Qe::ConfigValue* material = block->findConfigValue("Material");
        const Qe::ConfigValue* texture = block->findConfigValue("Texture");
        if (!material || !texture || !material->isText() || !texture->isText()) {
            log_menus.write(Qe::ERROR, "menus: tablet skin: a \"Materials\" entry lacks Material or Texture; skipped");
            continue;
        }
        AddDefinition(material->getString(), texture->getString());
    }
}

bool cTabletTQTextureChanger::HoldsMaterial(const Qe::EffectMaterial* material) const
{
    // Compares addresses, not names, so two materials that share a name each get a node of their
    // own.
    for (int i = 0; i < m_MaterialNodes.count; ++i)
        if (m_MaterialNodes[i]->material == material) return true;
    return false;
}

bool cTabletTQTextureChanger::AddMaterial(Qe::EffectMaterial& material)
{
    const Qe::PureString name(material.name);
    for (int d = 0; d < m_MaterialDefs.count; ++d) {
        if (!(m_MaterialDefs[d].Material() == name)) continue;
        // The first definition of the name decides.
        const int parameter = material.findParameterIndexByName(Qe::PureString("textureSampler"));
        // The search stops here even if a later definition has the same name.
        if (parameter < 0) return false;
        sMaterialNode* node = new sMaterialNode();
        node->material = &material;
        node->parameter = static_cast<s16>(parameter);
        node->definition = static_cast<s16>(d);
        // Must run while the material still shows its own texture, since this handle is what
        // UpdateTextures falls back to and what a full update puts back.
        if (Qe::Texture* own = material.parameters[parameter].texture.get())
            node->remembered.CreateRef(static_cast<Qe::PlaneTexture*>(own));
        m_MaterialNodes.add(node);
        return true;
    }
    return false;
}

void cTabletTQTextureChanger::ClearNodes()
{
    for (int i = 0; i < m_MaterialNodes.count; ++i) {
        m_MaterialNodes[i]->remembered.Destroy();
        delete m_MaterialNodes[i];
    }
    m_MaterialNodes.removeAll();
}

void cTabletTQTextureChanger::UpdateMaterials(Qe::Fp::Model* model, bool)
{
    Qe::DynamicArray<Qe::EffectMaterial*> materials;
    if (model) {
        // A single model only adds to the list. With 5 nodes held and 2 new materials, first is 5
        // and UpdateTextures(5) touches just nodes 5 and 6.
        const int first = m_MaterialNodes.count;
        CollectGUISkinMaterials(model, materials);
        for (int i = 0; i < materials.count; ++i)
            if (!HoldsMaterial(materials[i])) AddMaterial(*materials[i]);
        if (m_MaterialNodes.count > first) UpdateTextures(first);
        return;
    }
    // A null model rebuilds the whole list. The own textures go back first, because AddMaterial
    // remembers whatever the material holds at that moment and would otherwise take a skin texture
    // for the original.
    for (int i = 0; i < m_MaterialNodes.count; ++i) {
        sMaterialNode& node = *m_MaterialNodes[i];
        node.material->setParameterValue(node.parameter, node.remembered.GetTexture());
    }
    ClearNodes();
    CollectGUISkinMaterials(nullptr, materials);
    for (int i = 0; i < materials.count; ++i) AddMaterial(*materials[i]);
    UpdateTextures(0);
}

void cTabletTQTextureChanger::UpdateTextures(int first)
{
    for (int i = std::max(first, 0); i < m_MaterialNodes.count; ++i) {
        sMaterialNode& node = *m_MaterialNodes[i];
        const cGUIQETexture* skin = m_AppliedSet ? m_AppliedSet->Find(node.definition) : nullptr;
        // An entry without a texture falls back to the remembered one, just like a definition the
        // set has no entry for.
        Qe::Texture* texture = skin && skin->GetTexture() ? skin->GetTexture() : node.remembered.GetTexture();
        node.material->setParameterValue(node.parameter, texture);
    }
}

void cTabletTQTextureChanger::RemoveAppliedSet()
{
    if (!m_AppliedSet) return;
    // The flag is cleared before the reset, which may release the last reference to the set.
    m_AppliedSet->m_Applied = false;
    m_AppliedSet.reset();
    // With m_AppliedSet empty this gives every node its remembered texture, so the materials no
    // longer point at the skin's textures when the repositories are cleaned up.
    UpdateTextures(0);
    Qe::materialRepository.cleanup();
    Qe::bitmapRepository.updateBitmapManagers();
    Qe::bitmapRepository.cleanup();
}

void cTabletTQTextureChanger::ApplyTextureSet(const Qe::SharedPointer<cTabletTQSkinTextureSet>& set)
{
    // Applying the set already in place is a no-op; a null set passes on and just removes the
    // current one.
    if (set && set->m_Applied) return;
    // Held here: the caller's reference may be the applied set's last one.
    const Qe::SharedPointer<cTabletTQSkinTextureSet> incoming = set;
    RemoveAppliedSet();
    if (!incoming) return;
    m_AppliedSet = incoming;
    UpdateTextures(0);
    incoming->m_Applied = true;
}

void cTabletTQTextureChanger::SetDefaultTextures()
{
    RemoveAppliedSet();
    // RemoveAppliedSet returns early when no set is applied, so this call restores the textures in
    // that case too.
    UpdateTextures(0);
}

void cTabletTQTextureChanger::OnStartLoad(int skin, Qe::LoadRepository&, Qe::FileSystem*)
{
    // Dropped first, so that a load that ends early in OnLoad leaves no set of the previous skin
    // behind for the layer to pick up.
    m_LoadedSet.reset();
    const Qe::String folder = GUISkinFolderOf(skin, MaxFolder);
    m_SkinFolderLength = std::min(folder.length(), MaxFolder);
    if (m_SkinFolderLength > 0) std::memcpy(m_SkinFolder, folder.data(), static_cast<size_t>(m_SkinFolderLength));
}

void cTabletTQTextureChanger::OnLoad(Qe::LoadRepository&, Qe::FileSystem* fileSystem)
{
    // Without a folder m_LoadedSet stays null, which the layer takes as a return to the model's
    // own textures.
    if (m_SkinFolderLength <= 0 || !fileSystem) return;
    Qe::SharedPointer<cTabletTQSkinTextureSet> set(new cTabletTQSkinTextureSet(this));
    for (int d = 0; d < m_MaterialDefs.count; ++d) {
        Qe::String path;
        // Folder and file name are joined with nothing between them, so the folder must bring its
        // own closing separator.
        path.format("%n%n", GetSkinFolder(), m_MaterialDefs[d].Texture());
        if (path.length() > MaxFolder) continue;
        // A file the skin lacks leaves its material on its own texture.
        if (fileSystem->eexists(Qe::PureString(path)) != 0) continue;
        cTabletTQSkinTextureSet::sTextureSetEntry* entry = new cTabletTQSkinTextureSet::sTextureSetEntry();
        entry->definition = d;
        if (!entry->texture.Create(Qe::PureString(path), true))
            log_menus.write(Qe::ERROR, "menus: tablet skin texture %n did not load", path);
        set->m_Entries.add(entry);
    }
    // Published only once filled. A set with no entries still counts as a set, unlike null, and
    // leaves each material on its remembered texture.
    m_LoadedSet = set;
}

void cTabletTQTextureChanger::OnLoadFinished(int)
{
    Qe::bitmapRepository.updateBitmapManagers();
    Qe::materialRepository.updateMaterialManagers();
    if (!m_LoadedSet) return;
    for (int i = 0; i < m_LoadedSet->m_Entries.count; ++i) m_LoadedSet->m_Entries[i]->texture.Upload();
}

// ---- the layer -------------------------------------------------------------------------

cTabletTQSkinLayer::~cTabletTQSkinLayer()
{
    Destroy();
}

void cTabletTQSkinLayer::Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics)
{
    // A scene given earlier through SetOwner or SetScene takes precedence over the holder's.
    if (!m_Scene)
        if (cWOBGUIParamHolder* holder = cWOBGUIParamHolder::Get()) m_Scene = &holder->GetScene();
    m_LandscapeMovie = Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie(Qe::PureString("skin.cfg")));
    m_PortraitMovie = Qe::SharedPointer<cGUIQEMovie>(new cGUIQEMovie(Qe::PureString("skin_p.cfg")));
    m_LandscapeMovie->Initialize(repository, graphics, m_Scene);
    m_PortraitMovie->Initialize(repository, graphics, m_Scene);
}

void cTabletTQSkinLayer::PostInitialize()
{
    if (m_LandscapeMovie) m_LandscapeMovie->PostInitialize();
    if (m_PortraitMovie) m_PortraitMovie->PostInitialize();
    m_ChangeState = Idle;
    // The delegate holds a plain pointer to this layer, so Destroy has to detach the handler
    // before the layer goes.
    m_SkinLoadedHandler.SetDelegate(
        Qe::Delegate<void(int)>::create<cTabletTQSkinLayer, &cTabletTQSkinLayer::OnSkinLoaded>(this));
    m_SkinLoadedHandler.Attach(&gGUISkinHandler.m_SkinLoadedEvent);
}

void cTabletTQSkinLayer::Destroy()
{
    m_SkinLoadedHandler.Detach();
    if (m_CurrentMovie && m_CurrentMovie->IsShown()) m_CurrentMovie->Hide();
    // The node owner refers into the current movie and is invalidated before the movies are
    // released.
    m_SkinnedModelAnim.Invalidate();
    m_CurrentMovie.reset();
    m_LandscapeMovie.reset();
    m_PortraitMovie.reset();
    m_Active = false;
}

void cTabletTQSkinLayer::SetOwner(cWOBMenuObject* owner)
{
    SetScene(owner ? owner->GetScene() : nullptr);
}

void cTabletTQSkinLayer::SetScene(Qe::Fp::Scene* scene)
{
    m_Scene = scene;
    if (m_LandscapeMovie) m_LandscapeMovie->SetScene(scene);
    if (m_PortraitMovie) m_PortraitMovie->SetScene(scene);
}

void cTabletTQSkinLayer::Activate()
{
    if (m_Active) return;
    // Runs while m_Active is still false, so it only selects the movie and binds its animation;
    // showing is left to the line below.
    ChangeOrientation(GUI::gGUI.GetOrientation());
    m_Active = true;
    if (m_CurrentMovie && !m_CurrentMovie->IsShown()) m_CurrentMovie->Show();
    m_ChangeState = Idle;
}

void cTabletTQSkinLayer::Deactivate()
{
    if (!m_Active) return;
    m_Active = false;
    if (m_CurrentMovie && m_CurrentMovie->IsShown()) m_CurrentMovie->Hide();
}

void cTabletTQSkinLayer::Process(float dt)
{
    if (!m_Active) return;
    if (m_CurrentMovie) m_CurrentMovie->Process(dt);
    // Comes after the movie's step, so the change is judged by the animation's state in this
    // frame.
    ProcessSkinChange();
}

void cTabletTQSkinLayer::ChangeOrientation(int orientation)
{
    // Only the low two bits count: 1 and 3 mean portrait, 0 and 2 landscape. A value of 6 gives 6
    // & 3 = 2, landscape.
    const bool portrait = (orientation & 3) == 1 || (orientation & 3) == 3;
    const Qe::SharedPointer<cGUIQEMovie>& wanted = portrait ? m_PortraitMovie : m_LandscapeMovie;
    if (!(wanted == m_CurrentMovie)) {
        if (m_CurrentMovie && m_CurrentMovie->IsShown()) m_CurrentMovie->Hide();
        m_CurrentMovie = wanted;
        // Bound again for each movie, so a skin change that is under way goes on with the new
        // movie's animation.
        m_SkinnedModelAnim.Set(m_CurrentMovie, Qe::PureString("Root.SkinnedModel.Anim"));
    }
    if (m_Active && m_CurrentMovie && !m_CurrentMovie->IsShown()) m_CurrentMovie->Show();
}

cGameGUIQEAnim* cTabletTQSkinLayer::BoundAnimation() const
{
    // Null when the node is invalid, is no animation or is not bound; callers must test for it.
    cGameGUIQEAnim* anim = m_SkinnedModelAnim.IsValid() ? m_SkinnedModelAnim.AsAnim() : nullptr;
    return anim && anim->IsBound() ? anim : nullptr;
}

void cTabletTQSkinLayer::OnSkinLoaded(int)
{
    if (!gGUISkinHandler.IsGuiSkinChangePrepared()) return;
    const cObjectPtr found = gGUISkinHandler.GetHandler(&cTabletTQTextureChanger::s_ClassRTI);
    cTabletTQTextureChanger* changer = found.IsNull() ? nullptr : static_cast<cTabletTQTextureChanger*>(found.GetObject());
    // Replaces a set still waiting, so if a second skin arrives during the hide clip, the newest
    // one is applied at its end.
    m_PendingSet = changer ? changer->GetLoadedSet() : Qe::SharedPointer<cTabletTQSkinTextureSet>();
    if (m_CurrentMovie && m_CurrentMovie->IsShown() && BoundAnimation())
        StartSkinChange();
    else
        FinishSkinChange();
}

void cTabletTQSkinLayer::StartSkinChange()
{
    // Refuses only while Hiding, so a running hide is not started over; a show in progress is
    // turned around.
    if (m_ChangeState != Idle && m_ChangeState != Showing) return;
    if (cGameGUIQEAnim* anim = BoundAnimation()) anim->InvertClip(1, 0);
    m_ChangeState = Hiding;
}

void cTabletTQSkinLayer::ProcessSkinChange()
{
    cGameGUIQEAnim* anim = BoundAnimation();
    if (m_ChangeState == Hiding) {
        // Waits for the clip to end and for the skin handler to be prepared. Without an animation
        // only the second condition holds it back.
        if ((anim && anim->m_Playing) || !gGUISkinHandler.IsGuiSkinChangePrepared()) return;
        // Resets the state to Idle and the animation to 0, so the show clip and the Showing state
        // must be set after it.
        FinishSkinChange();
        if (anim) {
            anim->ActivateClip(1);
            anim->m_Playing = true;
            m_ChangeState = Showing;
        }
    } else if (m_ChangeState == Showing) {
        if (!anim || !anim->m_Playing) m_ChangeState = Idle;
    }
}

void cTabletTQSkinLayer::FinishSkinChange()
{
    // Only needed when nothing replaces the old set, as Apply removes the previous one itself. It
    // must come before the assignment below, because the changer is reached through the old set.
    if (m_AppliedSet && !m_PendingSet && m_AppliedSet->m_Changer) m_AppliedSet->m_Changer->SetDefaultTextures();
    m_AppliedSet = m_PendingSet;
    m_PendingSet.reset();
    if (m_AppliedSet) m_AppliedSet->Apply();
    m_ChangeState = Idle;
    if (m_CurrentMovie && m_CurrentMovie->IsShown())
        if (cGameGUIQEAnim* anim = BoundAnimation()) anim->SetTo(0);
}
