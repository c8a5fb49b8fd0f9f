/*
 * Loads, shares and uploads the models, animations, fonts and textures a GUI draws with. PreInit
 * turns the config into nodes that are still empty, Initialize reads their files and makes the
 * spare model copies, Upload puts resources on the graphics context and finds the text materials,
 * and PostInitialize uploads the preloaded textures. After that, GetModel lends instances from a
 * free list per node and ReleaseModel puts them back, while animations are shared. The library
 * owns all models, animations, text objects and preloaded textures until Release.
 */
#include "GUI/GraphicsLib.h"

#include "GUI/GUI.h"
#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQETexture.h"
#include "GUI/RenderableTextObject.h"
#include "qe/Animation.h"
#include "qe/BitmapRepository.h"
#include "qe/Config.h"
#include "qe/FileSystem.h"
#include "qe/Stream.h"
#include "qe/Texture.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/Scene.h"
#include "shell/ShellHooks.h"

using GUI::log_gui;

namespace {

// The value's entries: a list's elements, or the value itself.
template <class F>
void ForEachEntry(const Qe::ConfigValue& value, F&& f)
{
    if (value.isList())
        for (int i = 0; i < value.count(); ++i) f(value[i]);
    else if (!value.isNone())
        f(value);
}

// A name cut to its capacity, with a log when it was longer.
Qe::String Bounded(Qe::PureString text, int capacity, const char* what)
{
    // A text of exactly the capacity passes whole. Lookups cut their names through this function
    // too, so a name that was cut when stored is still found.
    if (text.length() <= capacity) return Qe::String(text);
    log_gui.write(Qe::WARNING, "GUI: %n \"%n\" is longer than %n bytes; cut", what, text, capacity);
    return Qe::String(text.sub(0, capacity));
}

// On failure the output keeps what the caller put there, and Number passes that on. Optional keys
// rely on it for their defaults.
bool Text(const Qe::Config& block, const char* key, Qe::PureString& out)
{
    const Qe::ConfigNode* node = block.findNode(key);
    if (!node || !node->value.isText()) return false;
    out = node->value.getString();
    return true;
}

bool Number(const Qe::Config& block, const char* key, int& out)
{
    Qe::PureString text;
    // Config numbers arrive as text, so a value that does not parse as a 32-bit integer is treated
    // like a missing key.
    if (!Text(block, key, text) || !text.isS32()) return false;
    out = text.asS32();
    return true;
}

} // namespace

// ---- model instances ------------------------------------------------------------

cGUIManagedModelResource::cGUIManagedModelResource(Qe::Fp::Model* model, bool source, GUI::cGUI* root)
    : m_Model(model), m_Source(source), m_Root(root)
{
}

// Deletes the model of a source and of a copy alike, so a model node's own pointer to its source
// model must not be deleted as well.
cGUIManagedModelResource::~cGUIManagedModelResource()
{
    if (m_Model) Destroy();
}

void cGUIManagedModelResource::AddRenderableTo(Qe::Fp::Scene* scene)
{
    if (scene && m_Model) scene->add(*m_Model);
}

void cGUIManagedModelResource::RemoveRenderableFrom(Qe::Fp::Scene* scene)
{
    if (scene && m_Model) scene->remove(*m_Model);
}

// Only logs and keeps the model: an instance goes back to its node's free list through
// cGraphicsLib::ReleaseModel.
void cGUIManagedModelResource::Release()
{
    log_gui.write(Qe::ERROR, "GUI: a model instance is given back through its node, not released");
}

void cGUIManagedModelResource::OnUpload(Qe::GraphicsContext& context)
{
    if (!m_Model) return;
    // Nothing is freed from main memory after the upload, whatever the
    // root's FreeTexturesFromMainMemory says: a copy shares its meshes'
    // geometry with the source and every other copy, and the repository
    // shares one texture among every model that names it, while each menu
    // takes the whole library off the context when it goes and the next
    // puts it back. Data freed at the first upload would come back empty:
    // the pause screen's button plates (the main menu's button model)
    // drew nothing once the player came from the main menu, and a texture
    // both orientations' backgrounds share drew black. A texture the model
    // shares with a handle the stage's uploads freed (the collection's
    // default icon) is read again before it goes up anew.
    for (int index : m_Model->textures)
        if (Qe::Texture* texture = Qe::bitmapRepository.texture(index))
            cGUIQETexture::RestoreFreedPixels(*texture, context, Qe::PureString(""));
    m_Model->upload(context, false);
    m_Model->uploadTextures(context, false);
}

void cGUIManagedModelResource::OnRemoveFrom(Qe::GraphicsContext& context)
{
    if (!m_Model) return;
    m_Model->removeFrom(context);
    m_Model->removeTexturesFrom(context);
}

// Takes the model off the graphics context, if there is one, while the model still exists.
// Clearing m_Model afterwards turns the later calls that test it, such as upload or adding to a
// scene, into no-ops.
void cGUIManagedModelResource::Destroy()
{
    const GUI::cGUIParamHolder* holder = (m_Root ? *m_Root : GUI::gGUI).GetParamHolder();
    if (Qe::GraphicsContext* context = holder ? holder->GetGraphicsContext() : nullptr) RemoveFrom(*context);
    delete m_Model;
    m_Model = nullptr;
}

// ---- library ----------------------------------------------------------------------

cGraphicsLib::cGraphicsLib(GUI::cGUI* root) : m_Root(root) {}

cGraphicsLib::~cGraphicsLib()
{
    Release();
}

// Ownership decides what is deleted here. Deleting the instances also deletes each node's source
// model, so m_ModelNodes is just emptied, whereas animations belong to their nodes and are deleted
// one by one. m_PendingTextures holds borrowed pointers and is emptied without deleting. Model
// references and animations handed out earlier are dangling after this call.
void cGraphicsLib::Release()
{
    for (int i = 0; i < m_TextObjects.count; ++i) delete m_TextObjects[i];
    for (int i = 0; i < m_PreloadedTextures.count; ++i) delete m_PreloadedTextures[i];
    for (int i = 0; i < m_Instances.count; ++i) delete m_Instances[i];
    for (int i = 0; i < m_AnimationNodes.count; ++i) delete m_AnimationNodes[i].animation;
    m_TextObjects.destroy();
    m_PreloadedTextures.destroy();
    m_Instances.destroy();
    m_AnimationNodes.destroy();
    m_ModelNodes.destroy();
    m_TextMaterials.destroy();
    m_PendingTextures.destroy();
    m_FontStorage.Release();
}

GUI::cGUI& cGraphicsLib::Root() const
{
    return m_Root ? *m_Root : GUI::gGUI;
}

// Joins the two parts without a separator, so the graphics path must bring its own: "x.qep|" and
// "a" give "x.qep|a".
Qe::String cGraphicsLib::NodePath(const Qe::String& file) const
{
    Qe::String path(m_GraphicsPath);
    path += file;
    return path;
}

// Adds to the nodes already there and loads no model or animation file. An empty config still sets
// the path and the font storage but returns before the texture flag is reset, so preloaded
// textures are not uploaded again on its account.
void cGraphicsLib::PreInit(const Qe::PureString& graphicsPath, Qe::Config& config)
{
    ++m_PreInitCount;
    m_GraphicsPath = Bounded(graphicsPath, MaxPath, "graphics path");
    m_FontStorage.Initialize(Root().GetParamHolder());
    if (config.nodes.count == 0) return;
    // Models come before MaterialLib because FindModelNode makes a node with default copy settings
    // for a file it does not know. In the other order that node would exist first, and ReadModels,
    // which does not look for duplicates, would add a second one.
    if (const Qe::ConfigNode* n = config.findNode("Models")) ReadModels(n->value);
    if (const Qe::ConfigNode* n = config.findNode("MaterialLib")) ReadMaterialLib(n->value);
    if (const Qe::ConfigNode* n = config.findNode("Animations")) ReadAnimations(n->value);
    if (const Qe::ConfigNode* n = config.findNode("Fonts")) ReadFonts(n->value);
    if (const Qe::ConfigNode* n = config.findNode("Textures")) ReadTextures(n->value);
    m_PreloadedTexturesUploaded = false;
}

void cGraphicsLib::ReadModels(const Qe::ConfigValue& value)
{
    ForEachEntry(value, [&](const Qe::ConfigValue& entry) {
        const Qe::Config* block = entry.getConfig();
        if (!block) return;
        Qe::PureString file;
        int copyFlags = 0, copyMaterial = 0, noReload = 0, num = 1;
        if (!Text(*block, "File", file) || !Number(*block, "CopyFlags", copyFlags) ||
            !Number(*block, "CopyMaterial", copyMaterial) || !Number(*block, "NoReload", noReload)) {
            log_gui.write(Qe::ERROR, "GUI: a \"Models\" entry lacks \"File\", \"CopyFlags\", \"CopyMaterial\" or "
                                     "\"NoReload\", or one is not a number; skipped");
            return;
        }
        // "Num" is optional and counts all instances, the source included. A bad value may already
        // be in num, so it is set back to 1. The upper limit matters because the count is stored
        // in a u8, where 300 would become 44.
        if (block->findNode("Num") && (!Number(*block, "Num", num) || num < 1 || num > 255)) {
            log_gui.write(Qe::ERROR, "GUI: model %n has \"Num\" that is not 1 to 255; one instance made", file);
            num = 1;
        }
        sModelNode& node = m_ModelNodes.add();
        node.index = m_ModelNodes.count - 1;
        node.fileName = Bounded(file, MaxName, "model file name");
        node.model = new Qe::Fp::Model();
        node.copyFlags = copyFlags;
        node.copyMaterial = copyMaterial != 0;
        node.noReload = noReload != 0;
        auto* source = new cGUIManagedModelResource(node.model, true, &Root());
        m_Instances.add(source);
        // The source model is lent out like any copy, so it starts as the first free instance. The
        // same object sits in m_Instances, which is the list that owns it.
        node.freeInstances.add(source);
        m_ResourceHandler.Add(source);
        node.instanceCount = static_cast<u8>(num);
    });
}

void cGraphicsLib::ReadMaterialLib(const Qe::ConfigValue& value)
{
    ForEachEntry(value, [&](const Qe::ConfigValue& entry) {
        const Qe::Config* block = entry.getConfig();
        Qe::PureString file, material;
        if (!block || !Text(*block, "File", file) || !Text(*block, "TextMaterial", material)) {
            log_gui.write(Qe::ERROR, "GUI: a \"MaterialLib\" entry lacks \"File\" or \"TextMaterial\"; skipped");
            return;
        }
        sTextMaterial& text = m_TextMaterials.add();
        // Only the node's index is kept here, and the node is created if the file is new. The
        // material itself can be looked up only once the model is loaded, which Upload does.
        text.modelNodeIndex = FindModelNode(file);
        text.materialName = Bounded(material, MaxName, "text material name");
    });
}

void cGraphicsLib::ReadAnimations(const Qe::ConfigValue& value)
{
    ForEachEntry(value, [&](const Qe::ConfigValue& entry) {
        const Qe::Config* block = entry.getConfig();
        if (!block) return;
        Qe::PureString file;
        if (!Text(*block, "File", file)) {
            log_gui.write(Qe::ERROR, "GUI: an \"Animations\" entry lacks \"File\"; skipped");
            return;
        }
        // Adds a node without searching for an existing one; FindAnimNode is the call that
        // searches first.
        CreateAnimNode(file);
    });
}

void cGraphicsLib::ReadFonts(const Qe::ConfigValue& value)
{
    ForEachEntry(value, [&](const Qe::ConfigValue& entry) {
        const Qe::Config* block = entry.getConfig();
        if (!block) return;
        Qe::PureString type, file, name, defaultFile;
        if (!Text(*block, "Type", type)) {
            log_gui.write(Qe::ERROR, "GUI: a \"Fonts\" entry lacks \"Type\"; skipped");
        } else if (type == "QE") {
            if (Text(*block, "File", file))
                m_FontStorage.CreateQEFont(file);
            else
                log_gui.write(Qe::ERROR, "GUI: a \"QE\" font lacks \"File\"; skipped");
        } else if (type == "Embedded") {
            if (Text(*block, "Name", name) && Text(*block, "Default", defaultFile))
                m_FontStorage.CreateEmbeddedFont(name, defaultFile);
            else
                log_gui.write(Qe::ERROR, "GUI: an \"Embedded\" font lacks \"Name\" or \"Default\"; skipped");
        } else {
            log_gui.write(Qe::ERROR, "GUI: font type \"%n\" is neither \"QE\" nor \"Embedded\"; skipped", type);
        }
    });
}

void cGraphicsLib::ReadTextures(const Qe::ConfigValue& value)
{
    ForEachEntry(value, [&](const Qe::ConfigValue& entry) {
        if (!entry.isText()) {
            log_gui.write(Qe::ERROR, "GUI: a \"Textures\" entry is not a name; skipped");
            return;
        }
        auto* texture = new cGUIQETexture(&Root());
        // Listed before Create runs, so Release frees the texture however Create turns out. The
        // upload waits for PostInitialize.
        m_PreloadedTextures.add(texture);
        texture->Create(entry.getString(), true);
    });
}

void cGraphicsLib::CreateModelNode(const Qe::PureString& file, int copyFlags, bool copyMaterial, bool noReload)
{
    const Qe::String name = Bounded(file, MaxName, "model file name");
    // A file that already has a node keeps that node and its settings; the flags passed in this
    // time are ignored.
    for (int i = 0; i < m_ModelNodes.count; ++i)
        if (m_ModelNodes[i].fileName == name) return;
    sModelNode& node = m_ModelNodes.add();
    node.index = m_ModelNodes.count - 1;
    node.fileName = name;
    node.model = new Qe::Fp::Model();
    node.copyFlags = copyFlags;
    node.copyMaterial = copyMaterial;
    node.noReload = noReload;
    auto* source = new cGUIManagedModelResource(node.model, true, &Root());
    m_Instances.add(source);
    node.freeInstances.add(source);
    m_ResourceHandler.Add(source);
}

// Returns a valid index for any name, creating the node when needed. A node created after
// Initialize has run stays unloaded, and GetModel gives nothing for it, until Initialize runs
// again.
int cGraphicsLib::FindModelNode(const Qe::PureString& file)
{
    const Qe::String name = Bounded(file, MaxName, "model file name");
    for (int i = 0; i < m_ModelNodes.count; ++i)
        if (m_ModelNodes[i].fileName == name) return i;
    CreateModelNode(name, 1, false, false);
    // No node matched the cut name, so CreateModelNode is sure to have appended one and the last
    // index is the new node's.
    return m_ModelNodes.count - 1;
}

int cGraphicsLib::CreateAnimNode(const Qe::PureString& file)
{
    sAnimationNode& node = m_AnimationNodes.add();
    node.index = m_AnimationNodes.count - 1;
    node.fileName = Bounded(file, MaxName, "animation file name");
    node.animation = new Qe::Fp::Animation();
    return node.index;
}

// Works as FindModelNode does: the name is cut first, then searched, and an unknown file gets a
// new node that the next Initialize loads.
int cGraphicsLib::FindAnimNode(const Qe::PureString& file)
{
    const Qe::String name = Bounded(file, MaxName, "animation file name");
    for (int i = 0; i < m_AnimationNodes.count; ++i)
        if (m_AnimationNodes[i].fileName == name) return i;
    return CreateAnimNode(name);
}

bool cGraphicsLib::LoadFile(const Qe::String& file, Qe::Loadable& loadable, const char* what)
{
    const Qe::String path = NodePath(file);
    // A missing file system counts as a failed load, just like a file that does not open or does
    // not parse, and the caller marks the node failed.
    Qe::InputStream* stream = Qe::fileSystem ? Qe::fileSystem->eopen(path) : nullptr;
    bool loaded = false;
    if (stream) {
        loaded = loadable.loadableLoad(path, *stream, nullptr);
        Qe::fileSystem->close(*stream);
    }
    if (!loaded) log_gui.write(Qe::ERROR, "GUI: %n %n does not load; the nodes using it stay empty", what, path);
    return loaded;
}

// Reads the whole package into bytes and registers it with memory. The path must end in ".qep|";
// without the bar, "x.qep|" names the package file "x.qep". Each false return leaves memory
// without a file, so the caller falls back to the normal file system. On success the entry points
// into bytes, which the caller must keep alive and unresized while memory is in use.
bool cGraphicsLib::ServePackageFromMemory(Qe::SimpleMemoryFileSystem& memory, std::vector<u8>& bytes) const
{
    const Qe::PureString path = m_GraphicsPath;
    if (!path.endsWith(".qep|") || !Qe::fileSystem) return false;
    const Qe::PureString package = path.sub(0, path.length() - 1);
    // A package the file system does not have is loaded file by file.
    if (Qe::fileSystem->eexists(package) != 0) return false;
    Qe::FileSystemEntryInformation info;
    // An empty package is refused, and so is one above 0x7FFFFFFF bytes, since the read below
    // takes and returns its size as an int.
    if (!Qe::fileSystem->getInformation(package, info) || info.size <= 0 || info.size > 0x7FFFFFFF) return false;
    Qe::InputStream* stream = Qe::fileSystem->eopen(package);
    if (!stream) return false;
    bytes.resize(static_cast<size_t>(info.size));
    const int read = stream->read(bytes.data(), static_cast<int>(info.size));
    Qe::fileSystem->close(*stream);
    if (read != static_cast<int>(info.size)) {
        log_gui.write(Qe::WARNING, "GUI: package %n reads short; its files load one by one", package);
        return false;
    }
    memory.setNMaxOpenedFiles(8);
    memory.m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String(package), bytes.data(), static_cast<s32>(read)});
    return true;
}

// May be called again after new nodes were added: nodes already loaded or failed are skipped, so
// only the new ones read their files.
void cGraphicsLib::Initialize(bool loadPackageAtOnce)
{
    ++m_InitializeCount;
    // With the package option the graphics package is read in one piece and
    // every file below is served from that copy until this call ends.
    Qe::SimpleMemoryFileSystem memory;
    std::vector<u8> package;
    Qe::FileSystem* const previous = Qe::fileSystem;
    const bool inMemory = loadPackageAtOnce && ServePackageFromMemory(memory, package);
    // LoadFile opens through this global, so the swap redirects it without a change there. It has
    // to be undone before the function ends, because memory is a local.
    if (inMemory) Qe::fileSystem = &memory;
    // Each file loads on its own and may fail: a missing or broken file
    // leaves only its node unloaded, and it is not tried again.
    for (int i = 0; i < m_ModelNodes.count; ++i) {
        sModelNode& node = m_ModelNodes[i];
        if (!node.loaded && !node.failed) node.failed = !LoadFile(node.fileName, *node.model, "model");
    }
    for (int i = 0; i < m_AnimationNodes.count; ++i) {
        sAnimationNode& node = m_AnimationNodes[i];
        if (!node.loaded && !node.failed) node.failed = !LoadFile(node.fileName, *node.animation, "animation");
    }
    if (loadPackageAtOnce) Qe::bitmapRepository.loadTextures_(nullptr, false);
    for (int i = 0; i < m_ModelNodes.count; ++i) {
        sModelNode& node = m_ModelNodes[i];
        if (node.loaded || node.failed) continue;
        // Before this a node holds just its source, since GetModel lends nothing from an unloaded
        // node. With "Num" 3 the loop therefore adds two copies. They are not uploaded here;
        // Upload reaches them through the resource handler.
        node.loaded = true;
        while (node.freeInstances.count < node.instanceCount) node.freeInstances.add(MakeCopy(node, false));
    }
    for (int i = 0; i < m_AnimationNodes.count; ++i)
        if (!m_AnimationNodes[i].failed) m_AnimationNodes[i].loaded = true;
    if (inMemory) {
        // The global goes back first, so that nothing can open a file through memory once it is
        // destroyed.
        Qe::fileSystem = previous;
        memory.destroy();
    }
}

// Copies the node's source model by the node's copy settings and registers the copy for later
// uploads and for deletion in Release. Pass upload as true when the copy is needed at once, after
// the library's own Upload; without a graphics context that step is left out.
cGUIManagedModelResource* cGraphicsLib::MakeCopy(sModelNode& node, bool upload)
{
    auto* model = new Qe::Fp::Model();
    node.model->copyTo(*model, static_cast<unsigned>(node.copyFlags), node.copyMaterial);
    auto* copy = new cGUIManagedModelResource(model, false, &Root());
    m_Instances.add(copy);
    m_ResourceHandler.Add(copy);
    if (upload) {
        // Copied materials are new to the material repository, so its managers are updated before
        // the copy is uploaded.
        if (node.copyMaterial) Qe::materialRepository.updateMaterialManagers();
        const GUI::cGUIParamHolder* holder = Root().GetParamHolder();
        if (Qe::GraphicsContext* context = holder ? holder->GetGraphicsContext() : nullptr) copy->Upload(*context);
    }
    return copy;
}

// Lends one instance until ReleaseModel. A bad index or an unloaded node gives a reference with no
// instance, which the caller has to test for.
cGraphicsLib::sModelRef cGraphicsLib::GetModel(int nodeIndex)
{
    sModelRef ref;
    if (nodeIndex < 0 || nodeIndex >= m_ModelNodes.count) return ref;
    sModelNode& node = m_ModelNodes[nodeIndex];
    if (!node.loaded) return ref;  // not loaded yet, or its file did not load
    ref.nodeIndex = nodeIndex;
    if (node.freeInstances.count > 0) {
        // Taking the last entry avoids moving the others. When the list is empty a further copy is
        // made, and it joins the list once given back: a node with two instances that lends three
        // at a time ends up with three free ones.
        ref.instance = node.freeInstances[node.freeInstances.count - 1];
        node.freeInstances.removeAt(node.freeInstances.count - 1);
        return ref;
    }
    ref.instance = MakeCopy(node, true);
    shellHooks.guiSkinUpdateMaterials(ref.instance->GetModel());
    return ref;
}

// Give each reference back once. A second return would list the same instance twice, and two later
// GetModel calls would then share it. An empty reference is ignored.
void cGraphicsLib::ReleaseModel(const sModelRef& ref)
{
    if (ref.nodeIndex < 0 || ref.nodeIndex >= m_ModelNodes.count || !ref.instance) return;
    m_ModelNodes[ref.nodeIndex].freeInstances.add(ref.instance);
}

// Callers share one animation object per node, unlike models, and must not delete it. Null means a
// bad index or a file that is not loaded.
Qe::Fp::Animation* cGraphicsLib::GetAnimation(int nodeIndex) const
{
    if (nodeIndex < 0 || nodeIndex >= m_AnimationNodes.count || !m_AnimationNodes[nodeIndex].loaded) return nullptr;
    return m_AnimationNodes[nodeIndex].animation;
}

// Uploads the textures waiting in m_PendingTextures and empties the list, so each entry goes up
// once. The textures themselves stay with their owners.
void cGraphicsLib::Upload(Qe::UploadRepository& repository)
{
    ++m_UploadCount;
    for (int i = 0; i < m_PendingTextures.count; ++i) m_PendingTextures[i]->Upload(repository);
    m_PendingTextures.removeAll();
}

// Must be called before a waiting texture is deleted, or the next Upload would use a dead pointer.
void cGraphicsLib::RemovePendingTexture(cGUIQETexture* texture)
{
    // Walking backwards keeps removeAt from shifting an unvisited entry past the index, so
    // repeated entries are removed as well.
    for (int i = m_PendingTextures.count - 1; i >= 0; --i)
        if (m_PendingTextures[i] == texture) m_PendingTextures.removeAt(i);
}

// Can run again whenever the resources have to return to a context. Bitmap and material managers
// are updated before the resources that use them. With no context the resources are skipped, but
// fonts and text materials are still handled.
void cGraphicsLib::Upload()
{
    ++m_UploadCount;
    Qe::bitmapRepository.updateBitmapManagers();
    Qe::materialRepository.updateMaterialManagers();
    const GUI::cGUIParamHolder* holder = Root().GetParamHolder();
    if (Qe::GraphicsContext* context = holder ? holder->GetGraphicsContext() : nullptr)
        m_ResourceHandler.Upload(*context);
    m_FontStorage.Upload();
    for (int i = 0; i < m_TextMaterials.count; ++i) {
        sTextMaterial& text = m_TextMaterials[i];
        // A material found earlier is kept. One whose model is not loaded, or whose name was not
        // found, is tried again at the next Upload.
        if (text.material || text.modelNodeIndex < 0) continue;
        const sModelNode& node = m_ModelNodes[text.modelNodeIndex];
        if (node.loaded) text.material = node.model->findMaterialByName(text.materialName);
    }
}

void cGraphicsLib::PostInitialize()
{
    ++m_PostInitializeCount;
    // The flag limits this to one upload per PreInit that had config nodes, and the whole texture
    // list goes up then, including textures from earlier PreInit calls.
    if (!m_PreloadedTexturesUploaded) {
        for (int i = 0; i < m_PreloadedTextures.count; ++i) m_PreloadedTextures[i]->Upload();
        m_PreloadedTexturesUploaded = true;
    }
    shellHooks.guiSkinUpdateMaterials(nullptr);
}

// Packs the objects in use to the front and deletes the rest. Since kept is at most i, no unread
// entry is overwritten: used, free, used becomes two entries in their old order. Pointers to
// objects not in use are invalid afterwards.
void cGraphicsLib::ReleaseUnusedTextObjects()
{
    int kept = 0;
    for (int i = 0; i < m_TextObjects.count; ++i) {
        cRenderableTextObject* object = m_TextObjects[i];
        if (object->IsInUse())
            m_TextObjects[kept++] = object;
        else
            delete object;
    }
    m_TextObjects.count = kept;
}

// Reuses a free object of the same kind and flag before making a new one. The object is marked in
// use before it is returned, so that neither another request nor ReleaseUnusedTextObjects takes
// it; clearing that mark gives it back.
cRenderableTextObject* cGraphicsLib::GetTextObject(int kind, bool flag)
{
    for (int i = 0; i < m_TextObjects.count; ++i) {
        cRenderableTextObject* object = m_TextObjects[i];
        if (!object->IsInUse() && object->IsInstanceOf(kind, flag)) {
            object->SetInUse(true);
            return object;
        }
    }
    auto* object = new cRenderableTextObject(kind, flag, &Root());
    m_ResourceHandler.Add(object);
    m_TextObjects.add(object);
    object->SetInUse(true);
    return object;
}

// Finds only textures from the config's "Textures" list. The result stays owned by the library,
// and an unknown name gives null.
cGUIQETexture* cGraphicsLib::GetPreloadedTextureByName(const Qe::PureString& name) const
{
    for (int i = 0; i < m_PreloadedTextures.count; ++i)
        if (m_PreloadedTextures[i]->GetName() == name) return m_PreloadedTextures[i];
    return nullptr;
}
