/*
 * Changes the look of the menu to suit a table by fading textures, gliding colours and creating a
 * model holder. RefreshGUISkin records the wanted id, Process_Read starts one cLoadSkinJob at a
 * time for it, and the job leads the changers through OnStartLoad, OnLoad and OnLoadFinished,
 * which pass their results on in the changers' own fields. Process then moves weights and colours
 * a little per call until they reach their targets. UpdateMaterials tells the changers which
 * materials exist; they keep raw pointers to them, so it has to run again when materials come or
 * go.
 */
#include "WOB_GUI/GUISkinHandler.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/FileSystem.h"
#include "qe/Light.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "shell/GameFlow.h"
#include "tablelist/TableList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

cGUISkinHandler gGUISkinHandler;

tAbstractClassRTI<cGUISkinChangerInterface> cGUISkinChangerInterface::s_ClassRTI("cGUISkinChangerInterface");
tAbstractClassRTI<cGUISkinModelHolder> cGUISkinModelHolder::s_ClassRTI("cGUISkinModelHolder");

// Only the first weight index is a property. The weights of the second and third slot are taken
// from the two parameters right after it, so the three have to stay adjacent in the effect.
tClassRTI<cGUISkinTextureChanger> cGUISkinTextureChanger::s_ClassRTI("cGUISkinTextureChanger", [](tChildRTIClass& rti) {
    rti.AddParent<cGUISkinChangerInterface>();
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("FirstTexture", RTI_OFFSET(cGUISkinTextureChanger, m_FirstTexture)));
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("SecondTexture", RTI_OFFSET(cGUISkinTextureChanger, m_SecondTexture)));
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("ThirdTexture", RTI_OFFSET(cGUISkinTextureChanger, m_ThirdTexture)));
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("FirstTextureW", RTI_OFFSET(cGUISkinTextureChanger, m_FirstTextureW)));
});

tClassRTI<cGUISkinColorChanger> cGUISkinColorChanger::s_ClassRTI("cGUISkinColorChanger", [](tChildRTIClass& rti) {
    rti.AddParent<cGUISkinChangerInterface>();
    rti.AddProperty(new tManualRTIProperty<cGUISkinColorChanger, int>("DefaultColor1", &cGUISkinColorChanger::SetDefaultColor1,
                                                                        &cGUISkinColorChanger::GetDefaultColor1));
    rti.AddProperty(new tManualRTIProperty<cGUISkinColorChanger, int>("DefaultColor2", &cGUISkinColorChanger::SetDefaultColor2,
                                                                        &cGUISkinColorChanger::GetDefaultColor2));
});

tClassRTI<cGUISkinModelChanger> cGUISkinModelChanger::s_ClassRTI("cGUISkinModelChanger", [](tChildRTIClass& rti) {
    rti.AddParent<cGUISkinChangerInterface>();
    rti.AddProperty(new tManualRTIProperty<cGUISkinModelChanger, Qe::String>("Holder", &cGUISkinModelChanger::SetHolder,
                                                                               &cGUISkinModelChanger::GetHolder));
});

// Accepts a bare file name that ends in the extension, compared case-sensitively, and has at least
// one character before it. With ".qet", "a.qet" passes, while ".qet" is too short, "a..qet" has a
// double dot and "x/a.qet" has a separator.
bool IsPlainSkinFileName(Qe::PureString name, int maxLength, Qe::PureString extension)
{
    if (name.length() <= extension.length() || name.length() > maxLength) return false;
    for (int i = 0; i < name.length(); ++i) {
        const char c = name.data()[i];
        if (c == '/' || c == '\\' || c == '|' || c == '\0') return false;
        if (c == '.' && i + 1 < name.length() && name.data()[i + 1] == '.') return false;
    }
    return extension.length() == 0 ||
           std::memcmp(name.data() + name.length() - extension.length(), extension.data(), extension.length()) == 0;
}

namespace {

Qe::SharedPointer<cTableInfoBase> FindEntry(int skin)
{
    return gTableInfoHolder.FindTableInfoPtrByContextID(skin);
}

// The file name after the last '/', then '\\', then '|'.
Qe::PureString BaseName(Qe::PureString path)
{
    // Each separator cuts what the one before left over: "dir/pack.qep|a.qet" becomes
    // "pack.qep|a.qet" at the '/' and "a.qet" at the '|'.
    for (char separator : {'/', '\\', '|'}) {
        for (int i = path.length() - 1; i >= 0; --i)
            if (path.data()[i] == separator) {
                path = Qe::PureString(path.data() + i + 1, path.length() - i - 1);
                break;
            }
    }
    return path;
}

Qe::PureString TextureName(Qe::Texture* texture)
{
    if (!texture) return Qe::PureString();
    return BaseName(Qe::PureString(texture->name));
}

// Byte order, with the shorter name first when one begins with the other. OnLoad sorts with it and
// UpdateMaterialNodes searches with it, so both have to keep using the same comparison.
bool LessName(const Qe::ConstString& a, const Qe::ConstString& b)
{
    const int n = std::min(a.length(), b.length());
    const int c = std::memcmp(a.data(), b.data(), n);
    return c != 0 ? c < 0 : a.length() < b.length();
}

bool IsFlowChanging()
{
    return gameFlow.getFlowManager().isChanging();
}


// Visits the effect materials of one model, or those of the whole material repository when model
// is null. Empty slots and other material kinds are skipped, and the kind check is what makes the
// static_cast valid.
template <class F>
void ForEachMaterial(Qe::Fp::Model* model, F&& f)
{
    if (model) {
        Qe::ModelMeta meta;
        model->getModelMeta(meta);
        for (int i = 0; i < meta.materials.count; ++i) {
            Qe::Material* m = meta.materials[i].get();
            if (m && m->isKindOf(Qe::EffectMaterial::m_stypeInfo)) f(*static_cast<Qe::EffectMaterial*>(m));
        }
        return;
    }
    for (int i = 0; i < Qe::materialRepository.nSlots(); ++i) {
        Qe::Material* m = Qe::materialRepository.material(i);
        if (m && m->isKindOf(Qe::EffectMaterial::m_stypeInfo)) f(*static_cast<Qe::EffectMaterial*>(m));
    }
}

// An equal value returns early, so hashDirty is raised only by a real change and a material at
// rest is left alone.
void SetWeight(Qe::EffectMaterial& material, int index, float value)
{
    Qe::EffectMaterial::Parameter& p = material.parameters[index];
    if (p.floatValue(0) == value) return;
    p.setFloatValue(0, value);
    material.hashDirty = 1;
}

float Weight(const Qe::EffectMaterial& material, int index)
{
    return material.parameters[index].floatValue(0);
}

Qe::Texture* SlotTexture(const Qe::EffectMaterial& material, int index)
{
    return material.parameters[index].texture.get();
}

} // namespace

// Gives the folder with its trailing slash, so a file name can be appended directly. The result is
// empty for skin -1, for an id without a table and for a path longer than maxLength; callers treat
// empty as no skin textures.
Qe::String GUISkinFolderOf(int skin, int maxLength)
{
    const int index = skin == -1 ? -1 : findTableInfoByContextId(skin);
    if (index < 0) return Qe::String();
    Qe::String folder;
    folder.format("%nmeta/skin/", tableInfo[index].dataPath);
    if (folder.length() <= maxLength) return folder;
    log_menus.write(Qe::ERROR, "menus: the skin folder of table %n is too long", skin);
    return Qe::String();
}

// Appends to out without clearing it. The pointers are borrowed, and a null model collects from
// the whole repository.
void CollectGUISkinMaterials(Qe::Fp::Model* model, Qe::DynamicArray<Qe::EffectMaterial*>& out)
{
    ForEachMaterial(model, [&](Qe::EffectMaterial& m) { out.add(&m); });
}

// ---- the load job --------------------------------------------------------------

cLoadSkinJob::cLoadSkinJob(int skin, Qe::FileSystem* fileSystem, const tGUISkinChangerList& changers)
    : PlatformLib::Job("cLoadSkinJob"), m_FileSystem(fileSystem), m_Skin(skin), m_Changers(changers)
{
}

void cLoadSkinJob::OnStart()
{
    for (int i = 0; i < m_Changers.count; ++i) m_Changers[i]->OnStartLoad(m_Skin, m_LoadRepository, m_FileSystem);
}

// The changers go first, so that whatever they put into m_LoadRepository is there when load_ runs.
void cLoadSkinJob::OnRun()
{
    for (int i = 0; i < m_Changers.count; ++i) m_Changers[i]->OnLoad(m_LoadRepository, m_FileSystem);
    m_LoadRepository.load_(nullptr, true);
    Qe::bitmapRepository.loadTextures_(nullptr, true);
}

void cLoadSkinJob::OnFinished()
{
    for (int i = 0; i < m_Changers.count; ++i) m_Changers[i]->OnLoadFinished(m_Skin);
    Qe::bitmapRepository.updateBitmapManagers();
    Qe::materialRepository.updateMaterialManagers();
}

// ---- the handler ------------------------------------------------------------------

void cGUISkinHandler::Reset()
{
    // Loaded and requested id are both 0 afterwards, so Process_Read finds nothing to do until
    // RefreshGUISkin asks for a skin.
    m_Job = PlatformLib::RCOReference<PlatformLib::Job>();
    m_Changers.removeAll();
    m_LoadedSkin = m_RequestedSkin = m_LoadingSkin = 0;
    m_RememberedSkin = 0;
    m_RememberedStartable = false;
    m_State = 0;
}

// The handler's shared pointer takes over the changer. Initialize comes after the properties have
// been read, which the colour changer needs because it copies its default colours there.
void cGUISkinHandler::AddChanger(cGUISkinChangerInterface* changer)
{
    m_Changers.add(Qe::SharedPointer<cGUISkinChangerInterface>(changer));
    changer->Initialize();
}

void cGUISkinHandler::Initialize(const Qe::PureString& path)
{
    Reset();
    // An absent file is no error: the handler stays without changers and logs nothing.
    if (!Qe::fileSystem || Qe::fileSystem->eexists(path) != 0) return;
    cConfigSerializer serializer;
    if (!serializer.Create(path)) {
        log_menus.write(Qe::ERROR, "menus: skin handlers \"%n\" could not be read", path);
        return;
    }
    const Qe::DynamicArray<cObjectPtr>& objects = serializer.GetObjects();
    for (int i = 0; i < objects.count; ++i) {
        cObjectPtr object = objects[i];
        if (object.IsNull()) continue;
        if (!object.IsInstanceOf(&cGUISkinChangerInterface::s_ClassRTI)) {
            const Qe::PureString name = object.GetClass()->GetClassName();
            log_menus.write(Qe::ERROR, "menus: skin handlers: class \"%n\" is no skin changer, left out", name);
            // A refused object never reaches m_Changers, so it has to be deleted here.
            object.Delete();
            continue;
        }
        AddChanger(static_cast<cGUISkinChangerInterface*>(object.GetObject()));
    }
}

void cGUISkinHandler::Process(float dt)
{
    Process_Read();
    for (int i = 0; i < m_Changers.count; ++i) m_Changers[i]->Process(dt);
}

// Moves the load state on without waiting. State 1 means a job is out, and nothing new starts
// until it is finished. If skin 12 is requested while 7 loads, the end of the job sets
// m_LoadedSkin to 7, and the next call sees 12 differ from 7 and starts it.
void cGUISkinHandler::Process_Read()
{
    for (;;) {
        if (m_State == 1) {
            if (m_Job.Get() && m_Job->IsFinished()) LoadSkinFinished();
            return;
        }
        if (m_RequestedSkin == m_LoadedSkin) return;
        // A flow change only holds back the start of a load; one already running is still
        // completed above.
        if (IsFlowChanging()) return;
        m_LoadingSkin = m_RequestedSkin;
        // The loop goes round once more after this. Without changers the skin already counts as
        // loaded and the ids match; otherwise state 1 leads to the check of the job.
        StartLoadSkin();
    }
}

void cGUISkinHandler::StartLoadSkin()
{
    if (m_Changers.count == 0) {
        LoadSkinFinished();
        return;
    }
    cLoadSkinJob* job = new cLoadSkinJob(m_LoadingSkin, Qe::fileSystem, m_Changers);
    m_Job = PlatformLib::RCOReference<PlatformLib::Job>(job);
    m_State = 1;
    job->Start("FileIO");
}

// The state is idle and the id is set before the event fires, so a listener that asks for another
// skin from inside it finds a handler ready to start.
void cGUISkinHandler::LoadSkinFinished()
{
    m_Job = PlatformLib::RCOReference<PlatformLib::Job>();
    m_LoadedSkin = m_LoadingSkin;
    m_State = 0;
    m_SkinLoadedEvent.Trigger(m_LoadedSkin);
}

// Does nothing if the skin is loaded, its table was the last one remembered and IsStartable still
// gives the same answer. A change in any of these, or force, tells the changers and requests a
// load.
void cGUISkinHandler::RefreshGUISkin(int skin, bool force)
{
    const Qe::SharedPointer<cTableInfoBase> entry = FindEntry(skin);
    bool changed = false;
    if (entry.get())
        changed = m_RememberedSkin != skin || m_RememberedStartable != entry->IsStartable();
    if (m_LoadedSkin == skin && !changed && !force) return;
    for (int i = 0; i < m_Changers.count; ++i) m_Changers[i]->OnRefreshSkin(skin);
    // For a skin other than -1 this makes the loaded and requested ids differ, which is what lets
    // an idle handler load the same skin a second time.
    m_LoadedSkin = -1;
    m_RequestedSkin = skin;
    if (entry.get()) {
        m_RememberedSkin = skin;
        m_RememberedStartable = entry->IsStartable();
    }
    Process_Read();
}

// Finds the first changer that is of the class or derives from it, in the order they were added;
// the result is a null object pointer if there is none.
cObjectPtr cGUISkinHandler::GetHandler(cClassRTIBase* classRecord) const
{
    for (int i = 0; i < m_Changers.count; ++i) {
        cGUISkinChangerInterface* changer = m_Changers[i].get();
        if (changer->GetClass()->IsInstanceOf(classRecord)) return cObjectPtr(changer, changer->GetClass());
    }
    return cObjectPtr();
}

void cGUISkinHandler::UpdateMaterials(Qe::Fp::Model* model, bool all)
{
    for (int i = 0; i < m_Changers.count; ++i) m_Changers[i]->UpdateMaterials(model, all);
}

// ---- texture changer -------------------------------------------------------------

cGUISkinTextureChanger::~cGUISkinTextureChanger()
{
    ClearNodes();
    DestroyTextures(m_SkinTextures);
    DestroyTextures(m_PendingTextures);
}

// The list owns its handles, so each is destroyed and deleted before the list is emptied.
void cGUISkinTextureChanger::DestroyTextures(Qe::DynamicArray<cGUIQETexture*>& list)
{
    for (int i = 0; i < list.count; ++i) {
        list[i]->Destroy();
        delete list[i];
    }
    list.removeAll();
}

// Frees the handles and the node records but leaves the materials' parameters as they are; a
// caller that wants the slots reset has to do that itself.
void cGUISkinTextureChanger::ClearNodes()
{
    for (int i = 0; i < m_Nodes.count; ++i) {
        for (cGUIQETexture& t : m_Nodes[i]->textures) t.Destroy();
        delete m_Nodes[i];
    }
    m_Nodes.removeAll();
}

bool cGUISkinTextureChanger::HoldsMaterial(const Qe::EffectMaterial* material) const
{
    for (int i = 0; i < m_Nodes.count; ++i)
        if (m_Nodes[i]->material == material) return true;
    return false;
}

// Takes on a material only if the configured indexes fit it, the third weight is named "tw3" and
// the first slot has a texture. All checks come before the first write, so a refused material is
// unchanged. An accepted one starts with its own texture in all three slots and weights 1, 0, 0,
// which shows no difference until a skin is faded in.
bool cGUISkinTextureChanger::AddMaterial(Qe::EffectMaterial& material)
{
    const int w = m_FirstTextureW;
    if (material.parameters.count < 8) return false;
    for (int index : {m_FirstTexture, m_SecondTexture, m_ThirdTexture, w, w + 1, w + 2})
        if (index < 0 || index >= material.parameters.count) return false;
    if (Qe::PureString(material.parameters[w + 2].name) != Qe::PureString("tw3")) return false;
    Qe::Texture* own = SlotTexture(material, m_FirstTexture);
    if (!own) return false;
    material.setParameterValue(m_SecondTexture, own);
    material.setParameterValue(m_ThirdTexture, own);
    SetWeight(material, w, 1.0f);
    SetWeight(material, w + 1, 0.0f);
    SetWeight(material, w + 2, 0.0f);
    sMaterialNode* node = new sMaterialNode();
    node->material = &material;
    node->textures[0].CreateRef(static_cast<Qe::PlaneTexture*>(own));
    m_Nodes.add(node);
    return true;
}

// With a model, only materials not yet known are added, and only their nodes are matched to the
// skin, so fades under way elsewhere go on undisturbed. Without one, the node list is rebuilt from
// the repository and the weights start again at 1, 0, 0.
void cGUISkinTextureChanger::UpdateMaterials(Qe::Fp::Model* model, bool all)
{
    if (!gGUISkinHandler.IsGuiSkinChangePrepared()) return;
    if (model) {
        const int first = m_Nodes.count;
        ForEachMaterial(model, [&](Qe::EffectMaterial& m) {
            if (!HoldsMaterial(&m)) AddMaterial(m);
        });
        if (m_Nodes.count > first) UpdateMaterialNodes(first);
        return;
    }
    // This writes through the pointers of the old nodes, so with all set their materials must
    // still exist.
    if (all)
        for (int i = 0; i < m_Nodes.count; ++i) {
            m_Nodes[i]->material->setParameterValue(m_SecondTexture, nullptr);
            m_Nodes[i]->material->setParameterValue(m_ThirdTexture, nullptr);
        }
    ClearNodes();
    ForEachMaterial(nullptr, [&](Qe::EffectMaterial& m) { AddMaterial(m); });
    UpdateMaterialNodes(0);
}

// Picks the slot each node from first on should fade to. A skin texture belongs to a material if
// its file name equals that of the material's own texture; with no match, or no skin textures,
// target 0 fades back to the own texture.
void cGUISkinTextureChanger::UpdateMaterialNodes(int first)
{
    // m_BaseNames runs parallel to m_SkinTextures, so an index found in one is valid in the other.
    // The binary search below relies on OnLoad having sorted the files by name.
    m_BaseNames.removeAll();
    for (int i = 0; i < m_SkinTextures.count; ++i) {
        // The file name the handle was made from; a handle on a texture
        // made elsewhere goes by the texture's own name.
        const cGUIQETexture& t = *m_SkinTextures[i];
        const Qe::PureString name = t.GetName().length() > 0 ? Qe::PureString(t.GetName()) : TextureName(t.GetTexture());
        m_BaseNames.add(Qe::ConstString(BaseName(name)));
    }
    for (int i = first; i < m_Nodes.count; ++i) {
        sMaterialNode& node = *m_Nodes[i];
        Qe::EffectMaterial& material = *node.material;
        if (m_SkinTextures.count > 0 && !SlotTexture(material, m_FirstTexture)) continue;
        node.target = 0;
        node.done = 0;
        if (m_SkinTextures.count == 0) continue;
        const Qe::ConstString own(TextureName(node.textures[0].GetTexture()));
        const Qe::ConstString* found = std::lower_bound(m_BaseNames.begin(), m_BaseNames.end(), own, LessName);
        // lower_bound gives the first name not less than the wanted one, which may be a different
        // name; the second test rejects that.
        if (found == m_BaseNames.end() || LessName(own, *found)) continue;
        cGUIQETexture& skin = *m_SkinTextures[static_cast<int>(found - m_BaseNames.begin())];
        Qe::Texture* t = skin.GetTexture();
        if (!t) continue;
        if (SlotTexture(material, m_FirstTexture) == t) continue;
        // The texture is still in a slot, perhaps half faded out, so turning the target round is
        // enough and its weight goes on from where it stands.
        if (SlotTexture(material, m_SecondTexture) == t) {
            node.target = 1;
            continue;
        }
        if (SlotTexture(material, m_ThirdTexture) == t) {
            node.target = 2;
            continue;
        }
        // The new texture goes into the less visible of the two skin slots, so the swap shows
        // least. With weights 0.7 and 0.0 slot 2 is taken; with both at 0 it is slot 1.
        const int slot = Weight(material, m_FirstTextureW + 1) > Weight(material, m_FirstTextureW + 2) ? 2 : 1;
        material.setParameterValue(slot == 1 ? m_SecondTexture : m_ThirdTexture, t);
        SetWeight(material, m_FirstTextureW + slot, 0.0f);
        node.textures[slot].Destroy();
        // The node needs a handle of its own, because OnLoadFinished destroys those of the skin
        // list when the next skin arrives.
        node.textures[slot].Create(skin);
        node.target = static_cast<s8>(slot);
    }
    m_Fading = 1;
}

// Fades by a fixed Step per call and ignores the elapsed time, so the speed depends on how often
// it is called. Each slot sets its bit in done once it passes its end value. Going from weights 1,
// 0, 0 to target 1, slot 2 drops below zero at once and sets 4; slots 0 and 1 add 1 and 2 when
// they arrive, and 7 means complete.
void cGUISkinTextureChanger::Process(float)
{
    if (!m_Fading) return;
    // Cleared first and set again by any node still on its way, so the call that completes the
    // last node also ends the work.
    m_Fading = 0;
    const bool prepared = gGUISkinHandler.IsGuiSkinChangePrepared();
    bool allComplete = true;
    for (int i = 0; i < m_Nodes.count; ++i) {
        sMaterialNode& node = *m_Nodes[i];
        if (node.done == 7) continue;
        Qe::EffectMaterial& material = *node.material;
        for (int slot = 0; slot < 3; ++slot) {
            const int index = m_FirstTextureW + slot;
            float w = Weight(material, index);
            if (slot == node.target) {
                w += Step;
                if (w > 1.0f) {
                    w = 1.0f;
                    node.done |= 1 << slot;
                }
            } else {
                w -= Step;
                if (w < 0.0f) {
                    w = 0.0f;
                    node.done |= 1 << slot;
                }
            }
            SetWeight(material, index, w);
        }
        if (node.done != 7) {
            allComplete = false;
            m_Fading = 1;
            continue;
        }
        // Complete: the hidden slots go back to the material's own texture.
        Qe::Texture* own = node.textures[0].GetTexture();
        // The parameter is put back to the own texture before the handle is dropped, so the
        // material no longer refers to the skin texture by then. If no skin change is prepared,
        // the handle stays until ReleaseHiddenSlots.
        if (node.target != 1) {
            material.setParameterValue(m_SecondTexture, own);
            SetWeight(material, m_FirstTextureW + 1, 0.0f);
            if (prepared) node.textures[1].Destroy();
        }
        if (node.target != 2) {
            material.setParameterValue(m_ThirdTexture, own);
            SetWeight(material, m_FirstTextureW + 2, 0.0f);
            if (prepared) node.textures[2].Destroy();
        }
    }
    if (allComplete && !IsFlowChanging()) Qe::bitmapRepository.cleanup();
}

// Only completed nodes qualify. During a fade a slot that is not the target may still be visible
// and needs its texture.
void cGUISkinTextureChanger::ReleaseHiddenSlots()
{
    for (int i = 0; i < m_Nodes.count; ++i) {
        sMaterialNode& node = *m_Nodes[i];
        if (node.done != 7) continue;
        if (node.target != 1) node.textures[1].Destroy();
        if (node.target != 2) node.textures[2].Destroy();
    }
}

// An empty folder is a valid outcome: OnLoad then adds nothing, OnLoadFinished swaps in an empty
// list and the nodes fade back to their own textures.
void cGUISkinTextureChanger::OnStartLoad(int skin, Qe::LoadRepository&, Qe::FileSystem*)
{
    m_SkinFolder = GUISkinFolderOf(skin, MaxFolder);
    ReleaseHiddenSlots();
}

void cGUISkinTextureChanger::OnLoad(Qe::LoadRepository&, Qe::FileSystem* fileSystem)
{
    if (m_SkinFolder.length() == 0 || !fileSystem) return;
    Qe::FileList list;
    // A folder that cannot be listed counts as an empty one.
    if (fileSystem->getFileList(Qe::PureString(m_SkinFolder), list, 1) != 0) list.removeAll();
    // Sorted by LessName because UpdateMaterialNodes does a binary search over the names in this
    // order.
    std::sort(list.begin(), list.end(), [](const Qe::String& a, const Qe::String& b) {
        return LessName(Qe::ConstString(Qe::PureString(a)), Qe::ConstString(Qe::PureString(b)));
    });
    for (int i = 0; i < list.count; ++i) {
        Qe::PureString name(list[i]);
        // A listed name may start with a separator. It is removed before the check below, which
        // would otherwise refuse the name.
        if (name.length() > 0 && name.data()[0] == '\\') name = Qe::PureString(name.data() + 1, name.length() - 1);
        if (name.length() > 0 && name.data()[0] == '/') name = Qe::PureString(name.data() + 1, name.length() - 1);
        // Other file types are passed over silently; only a .qet file with an unusable name is
        // logged.
        if (name.length() < 4 || std::memcmp(name.data() + name.length() - 4, ".qet", 4) != 0) continue;
        if (!IsPlainSkinFileName(name, MaxFileName, Qe::PureString(".qet"))) {
            log_menus.write(Qe::ERROR, "menus: skin folder %n: \"%n\" is no plain file name, skipped", m_SkinFolder, name);
            continue;
        }
        Qe::String path;
        path.format("%n%n", m_SkinFolder, name);
        if (path.length() > MaxFolder) continue;
        cGUIQETexture* texture = new cGUIQETexture();
        if (!texture->Create(Qe::PureString(path), true) || !texture->GetTexture()) {
            log_menus.write(Qe::ERROR, "menus: skin texture %n did not load", path);
            texture->Destroy();
            delete texture;
            continue;
        }
        m_PendingTextures.add(texture);
    }
}

// After the swap the pending list holds the previous skin's handles, which are then destroyed and
// leave the list empty for the next load. The new textures are uploaded before UpdateMaterialNodes
// puts them into materials.
void cGUISkinTextureChanger::OnLoadFinished(int)
{
    Qe::bitmapRepository.updateBitmapManagers();
    Qe::materialRepository.updateMaterialManagers();
    std::swap(m_PendingTextures, m_SkinTextures);
    for (int i = 0; i < m_SkinTextures.count; ++i) m_SkinTextures[i]->Upload();
    DestroyTextures(m_PendingTextures);
    ReleaseHiddenSlots();
    UpdateMaterialNodes(0);
}

// ---- colour changer ------------------------------------------------------------------

cGUISkinColorChanger::Color cGUISkinColorChanger::FromRGB(int value)
{
    // The value is read as 0xRRGGBB and higher bits are ignored: 0xFF8000 gives 1.0, about 0.502
    // and 0.
    Color c;
    c.r = static_cast<float>((value >> 16) & 0xFF) / 255.0f;
    c.g = static_cast<float>((value >> 8) & 0xFF) / 255.0f;
    c.b = static_cast<float>(value & 0xFF) / 255.0f;
    return c;
}

// Current and target start equal, so the menu opens in the default colours without a glide.
void cGUISkinColorChanger::Initialize()
{
    m_Current1 = m_Target1 = m_DefaultColor1;
    m_Current2 = m_Target2 = m_DefaultColor2;
}

// A lamp material can end up in both lists, since it goes on to the colour check after its light
// is noted. An index of -1 stands for a colour the material lacks, and WriteColor skips it.
bool cGUISkinColorChanger::AddMaterial(Qe::EffectMaterial& material)
{
    const Qe::PureString name(material.name);
    if (name.length() >= 13 && std::memcmp(name.data(), "gui_skin_lamp", 13) == 0) {
        bool listed = false;
        // UpdateMaterials looks for known materials only in m_MaterialNodes. A lamp without skin
        // colours is not in there and comes through here again, so duplicates have to be caught at
        // this point.
        for (int i = 0; i < m_LightNodes.count; ++i) listed = listed || m_LightNodes[i] == &material;
        bool hasLight = false;
        for (int i = 0; i < material.parameters.count; ++i)
            hasLight = hasLight || (material.parameters[i].kind == Qe::EffectMaterial::Kind_LightScaled &&
                                    material.parameters[i].space);
        if (hasLight && !listed) m_LightNodes.add(&material);
    } else if (name == Qe::PureString("gui_table_icon_back")) {
        return false;
    }
    const int c1 = material.findParameterIndexByName(Qe::PureString("skinColor1"));
    const int c2 = material.findParameterIndexByName(Qe::PureString("skinColor2"));
    if (c1 == -1 && c2 == -1) return false;
    m_MaterialNodes.add(MaterialNode{&material, c1, c2});
    return true;
}

// Only the lists change. The current colours stay, so a rebuild does not restart a glide, and the
// next Process writes them to the new materials.
void cGUISkinColorChanger::UpdateMaterials(Qe::Fp::Model* model, bool)
{
    if (model) {
        ForEachMaterial(model, [&](Qe::EffectMaterial& m) {
            for (int i = 0; i < m_MaterialNodes.count; ++i)
                if (m_MaterialNodes[i].material == &m) return;
            AddMaterial(m);
        });
        return;
    }
    m_MaterialNodes.removeAll();
    m_LightNodes.removeAll();
    ForEachMaterial(nullptr, [&](Qe::EffectMaterial& m) { AddMaterial(m); });
}

// Sets only the targets, to the defaults if the skin has no entry; Process moves the visible
// colours there.
void cGUISkinColorChanger::SetTargets(int skin)
{
    const Qe::SharedPointer<cTableInfoBase> entry = FindEntry(skin);
    if (!entry.get()) {
        m_Target1 = m_DefaultColor1;
        m_Target2 = m_DefaultColor2;
        return;
    }
    const f32* c1 = entry->GetSkinColor1();
    const f32* c2 = entry->GetSkinColor2();
    m_Target1 = Color{c1[0], c1[1], c1[2]};
    m_Target2 = Color{c2[0], c2[1], c2[2]};
}

namespace {

// The channel with the largest gap moves by dt and the others in proportion, so all three arrive
// together. With gaps of 0.5 and 0.25 and a dt of 0.1, the steps are 0.1 and 0.05, and both need
// five. Gaps under 0.001 are left, which also keeps the division away from zero.
void MoveToward(cGUISkinColorChanger::Color& current, const cGUISkinColorChanger::Color& target, float dt)
{
    float* c[3] = {&current.r, &current.g, &current.b};
    const float t[3] = {target.r, target.g, target.b};
    float m = 0.0f;
    for (int i = 0; i < 3; ++i) m = std::max(m, std::fabs(t[i] - *c[i]));
    if (m < 0.001f) return;
    for (int i = 0; i < 3; ++i) {
        const float d = t[i] - *c[i];
        const float step = d * dt / m;
        *c[i] = std::fabs(step) >= std::fabs(d) ? t[i] : *c[i] + step;
    }
}

void WriteColor(Qe::EffectMaterial& material, int index, const cGUISkinColorChanger::Color& c)
{
    if (index < 0) return;
    Qe::EffectMaterial::Parameter& p = material.parameters[index];
    const float v[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i)
        if (p.floatValue(i) != v[i]) {
            p.setFloatValue(i, v[i]);
            material.hashDirty = 1;
        }
}

} // namespace

void cGUISkinColorChanger::Process(float dt)
{
    MoveToward(m_Current1, m_Target1, dt);
    MoveToward(m_Current2, m_Target2, dt);
    for (int i = 0; i < m_MaterialNodes.count; ++i) {
        WriteColor(*m_MaterialNodes[i].material, m_MaterialNodes[i].color1, m_Current1);
        WriteColor(*m_MaterialNodes[i].material, m_MaterialNodes[i].color2, m_Current2);
    }
    // Lights follow the second skin colour, and only directional ones; other kinds fail the cast
    // and are left as they are.
    const Qe::Point3_float colour(m_Current2.r, m_Current2.g, m_Current2.b);
    for (int i = 0; i < m_LightNodes.count; ++i) {
        Qe::EffectMaterial& material = *m_LightNodes[i];
        for (int k = 0; k < material.parameters.count; ++k) {
            const Qe::EffectMaterial::Parameter& p = material.parameters[k];
            if (p.kind != Qe::EffectMaterial::Kind_LightScaled || !p.space) continue;
            if (auto* light = dynamic_cast<Qe::Fp::DirectionalLight*>(p.space))
                light->animatableSet(Qe::Fp::DirectionalLight::ColorValue, colour);
        }
    }
}

// ---- model changer -------------------------------------------------------------------

void cGUISkinModelChanger::SetHolder(Qe::String name)
{
    // Cleared first, so a refused name leaves no class and OnStartLoad creates no holder. The
    // checks below are what CreateObject and the cast to cGUISkinModelHolder rely on later.
    m_HolderClass = nullptr;
    cClassRTIBase* record = cClassRTIRegistry::GetInstance().GetClass(Qe::PureString(name));
    if (!record) {
        log_menus.write(Qe::ERROR, "menus: skin model changer: no class \"%n\"", name);
        return;
    }
    if (!record->CanCreate() || !record->IsInstanceOf(&cGUISkinModelHolder::s_ClassRTI)) {
        log_menus.write(Qe::ERROR, "menus: skin model changer: class \"%n\" is no model holder, left out", name);
        return;
    }
    m_HolderClass = record;
}

Qe::String cGUISkinModelChanger::GetHolder() const
{
    return m_HolderClass ? Qe::String(m_HolderClass->GetClassName()) : Qe::String();
}

void cGUISkinModelChanger::OnStartLoad(int skin, Qe::LoadRepository& repository, Qe::FileSystem* fileSystem)
{
    // The old holder is let go before anything else, so a skin without an entry or a skin path
    // ends with none, and the later calls do nothing.
    m_Holder = Qe::SharedPointer<cGUISkinModelHolder>();
    if (skin == -1 || !m_HolderClass) return;
    const Qe::SharedPointer<cTableInfoBase> entry = FindEntry(skin);
    if (!entry.get() || entry->GetSkinPath().length() == 0) return;
    cObjectPtr object = m_HolderClass->CreateObject();
    if (object.IsNull()) return;
    m_Holder = Qe::SharedPointer<cGUISkinModelHolder>(static_cast<cGUISkinModelHolder*>(object.GetObject()));
    m_Holder->OnStartLoad(skin, repository, fileSystem);
}

void cGUISkinModelChanger::OnLoad(Qe::LoadRepository& repository, Qe::FileSystem* fileSystem)
{
    if (m_Holder.get()) m_Holder->OnLoad(repository, fileSystem);
}

void cGUISkinModelChanger::OnLoadFinished(int skin)
{
    if (m_Holder.get()) m_Holder->OnLoadFinished(skin);
}

// RefreshGUISkin calls this before it starts a load, so it reaches the holder made by the latest
// OnStartLoad, not one for the newly requested skin.
void cGUISkinModelChanger::OnRefreshSkin(int skin)
{
    if (m_Holder.get()) m_Holder->OnRefreshSkin(skin);
}
