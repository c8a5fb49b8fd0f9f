#pragma once
// The store of the graphics UI movies share: models of buttons and frames
// (one node per file, each holding ready copies so shown nodes take and
// return instances instead of copying), their animations, the GUI fonts,
// textures preloaded at start, the materials texts are drawn with, and a
// pool of renderable texts. It also keeps the handler every GUI object with
// data in the graphics context registers with, so one call uploads them
// all again.
//
// Files come in packages: a missing or broken model or animation leaves
// only its node unloaded (logged), and such a node hands out no model; a
// bad configuration entry is skipped with a log.
#include "GUI/Font/GUIFontStorage.h"
#include "GUI/GUIManagedGraphicsResource.h"
#include "qe/Array.h"
#include "qe/Loadable.h"
#include "qe/String.h"

#include <vector>

namespace Qe {
class Config;
class SimpleMemoryFileSystem;
class ConfigValue;
class Material;
class UploadRepository;
namespace Fp {
class Animation;
class Model;
} // namespace Fp
} // namespace Qe

namespace GUI {
class cGUI;
}

class cGUIQETexture;
class cRenderableTextObject;

// One instance of a library model.
class cGUIManagedModelResource : public cGUIManagedGraphicsResource {
public:
    cGUIManagedModelResource(Qe::Fp::Model* model, bool source, GUI::cGUI* root);
    ~cGUIManagedModelResource() override;

    void AddRenderableTo(Qe::Fp::Scene* scene) override;
    void RemoveRenderableFrom(Qe::Fp::Scene* scene) override;
    // Instances go back to their node through cGraphicsLib::ReleaseModel.
    void Release() override;
    void OnUpload(Qe::GraphicsContext& context) override;
    void OnRemoveFrom(Qe::GraphicsContext& context) override;
    void Destroy();

    Qe::Fp::Model* GetModel() const { return m_Model; }
    bool IsSource() const { return m_Source; }

private:
    Qe::Fp::Model* m_Model;  // owned
    bool m_Source;           // the one read from the file, copied from
    GUI::cGUI* m_Root;
};

class cGraphicsLib {
public:
    // File and material names hold 64 bytes, the graphics path 256; longer
    // ones are cut (logged).
    static constexpr int MaxName = 64;
    static constexpr int MaxPath = 256;

    struct sModelNode {
        Qe::String fileName;
        s32 index = 0;
        Qe::Fp::Model* model = nullptr;  // the source instance's model
        s32 copyFlags = 1;
        bool copyMaterial = false;
        bool noReload = false;
        bool loaded = false;
        bool failed = false;             // its file did not load: no instances
        u8 instanceCount = 1;
        Qe::DynamicArray<cGUIManagedModelResource*> freeInstances;
    };
    struct sAnimationNode {
        Qe::String fileName;
        s32 index = 0;
        Qe::Fp::Animation* animation = nullptr;
        bool loaded = false;
        bool failed = false;
    };
    struct sTextMaterial {
        s32 modelNodeIndex = -1;
        Qe::String materialName;
        Qe::Material* material = nullptr;
    };
    struct sModelRef {
        s32 nodeIndex = -1;
        cGUIManagedModelResource* instance = nullptr;
    };

    explicit cGraphicsLib(GUI::cGUI* root = nullptr);  // null: the global root
    cGraphicsLib(const cGraphicsLib&) = delete;
    cGraphicsLib& operator=(const cGraphicsLib&) = delete;
    // Deletes everything it made: instances (handed out or not), models,
    // animations, preloaded textures and text objects.
    ~cGraphicsLib();

    void PreInit(const Qe::PureString& graphicsPath, Qe::Config& config);
    // Loads every node not loaded yet and makes its instances. With
    // loadPackageAtOnce and a graphics path "NAME.qep|", the package is read
    // whole first and its files served from memory for this call (the
    // bitmap repository's pending textures too).
    void Initialize(bool loadPackageAtOnce);
    // Every pending texture into the repository, for the stage switcher.
    void Upload(Qe::UploadRepository& repository);
    void Upload();
    void PostInitialize();
    void RemoveFrom() {}
    // Deletes every model instance, clip, text object and preloaded texture
    // the library made and forgets its nodes: for the end of a program
    // whose root is a static that outlives the engine's repositories.
    void Release();

    void CreateModelNode(const Qe::PureString& file, int copyFlags, bool copyMaterial, bool noReload);
    int FindModelNode(const Qe::PureString& file);
    int CreateAnimNode(const Qe::PureString& file);
    int FindAnimNode(const Qe::PureString& file);
    // An instance of the node's model: a free one, else a new uploaded and
    // skinned copy. A node whose file did not load gives no instance.
    sModelRef GetModel(int nodeIndex);
    void ReleaseModel(const sModelRef& ref);
    Qe::Fp::Animation* GetAnimation(int nodeIndex) const;
    cRenderableTextObject* GetTextObject(int kind, bool flag);
    cGUIQETexture* GetPreloadedTextureByName(const Qe::PureString& name) const;
    // Textures movie planes hand in while initialised; uploaded by
    // Upload(repository).
    void AddPendingTexture(cGUIQETexture* texture) { m_PendingTextures.add(texture); }
    // A texture going away before the next upload leaves the list.
    void RemovePendingTexture(cGUIQETexture* texture);
    // The root this library belongs to (its holder gives paths and texts).
    GUI::cGUI& GetRoot() const { return Root(); }

    const Qe::String& GetGraphicsPath() const { return m_GraphicsPath; }
    const Qe::DynamicArray<sModelNode>& GetModelNodes() const { return m_ModelNodes; }
    const Qe::DynamicArray<sAnimationNode>& GetAnimationNodes() const { return m_AnimationNodes; }
    const Qe::DynamicArray<sTextMaterial>& GetTextMaterials() const { return m_TextMaterials; }
    const Qe::DynamicArray<cRenderableTextObject*>& GetTextObjects() const { return m_TextObjects; }
    // Deletes the pooled texts no node holds now (a menu that went away
    // leaves its texts in the pool).
    void ReleaseUnusedTextObjects();
    const Qe::DynamicArray<cGUIQETexture*>& GetPreloadedTextures() const { return m_PreloadedTextures; }
    GUI::cGUIFontStorage& GetFontStorage() { return m_FontStorage; }
    cGUIManagedGraphicsResourceHandler& GetResourceHandler() { return m_ResourceHandler; }
    bool ArePreloadedTexturesUploaded() const { return m_PreloadedTexturesUploaded; }

    int GetPreInitCount() const { return m_PreInitCount; }
    int GetInitializeCount() const { return m_InitializeCount; }
    int GetUploadCount() const { return m_UploadCount; }
    int GetPostInitializeCount() const { return m_PostInitializeCount; }

private:
    GUI::cGUI& Root() const;
    cGUIManagedModelResource* MakeCopy(sModelNode& node, bool upload);
    void ReadModels(const Qe::ConfigValue& value);
    void ReadMaterialLib(const Qe::ConfigValue& value);
    void ReadAnimations(const Qe::ConfigValue& value);
    void ReadFonts(const Qe::ConfigValue& value);
    void ReadTextures(const Qe::ConfigValue& value);
    Qe::String NodePath(const Qe::String& file) const;
    bool LoadFile(const Qe::String& file, Qe::Loadable& loadable, const char* what);
    // The graphics package, when the path names one the file system has,
    // read into `bytes` and offered by `memory`; false: load file by file.
    bool ServePackageFromMemory(Qe::SimpleMemoryFileSystem& memory, std::vector<u8>& bytes) const;

    Qe::DynamicArray<sModelNode> m_ModelNodes;
    Qe::DynamicArray<sAnimationNode> m_AnimationNodes;
    Qe::DynamicArray<cRenderableTextObject*> m_TextObjects;
    Qe::String m_GraphicsPath;
    Qe::DynamicArray<sTextMaterial> m_TextMaterials;
    Qe::DynamicArray<cGUIQETexture*> m_PreloadedTextures;
    bool m_PreloadedTexturesUploaded = false;
    GUI::cGUIFontStorage m_FontStorage;
    cGUIManagedGraphicsResourceHandler m_ResourceHandler;
    Qe::DynamicArray<cGUIQETexture*> m_PendingTextures;
    Qe::DynamicArray<cGUIManagedModelResource*> m_Instances;  // every instance made, to delete
    GUI::cGUI* m_Root;
    int m_PreInitCount = 0;
    int m_InitializeCount = 0;
    int m_UploadCount = 0;
    int m_PostInitializeCount = 0;
};
