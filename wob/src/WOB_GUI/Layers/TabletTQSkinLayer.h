#pragma once
// The tablet menus stand in front of a skinned 3D model. When the GUI skin
// changes, the skin layer plays the model's hide clip, swaps the textures of
// the model's materials for the skin's texture set and plays the show clip.
// The textures come from cTabletTQTextureChanger, a skin changer the skin
// handler runs like the others: its configuration names which material takes
// which texture file, and for each skin it loads those files from the skin
// folder ("meta/skin/" of the table) into a cTabletTQSkinTextureSet.
#include "GUI/GUIQEMovie.h"
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQETexture.h"
#include "WOB_GUI/GUISkinHandler.h"
#include "WOB_GUI/Layers/WOBGUILayer.h"
#include "qe/Array.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

namespace Qe {
class EffectMaterial;
namespace Fp {
class Scene;
}
} // namespace Qe

class cTabletTQTextureChanger;
class cGameGUIQEAnim;

// The textures one skin gives the model's materials.
class cTabletTQSkinTextureSet : public Qe::SharedObject {
public:
    struct sTextureSetEntry {
        int definition = 0;
        cGUIQETexture texture;
    };

    explicit cTabletTQSkinTextureSet(cTabletTQTextureChanger* changer) : m_Changer(changer) {}
    ~cTabletTQSkinTextureSet();
    cTabletTQSkinTextureSet(const cTabletTQSkinTextureSet&) = delete;
    cTabletTQSkinTextureSet& operator=(const cTabletTQSkinTextureSet&) = delete;

    void Apply();
    // The texture of a definition, null when the set has none.
    cGUIQETexture* Find(int definition);

    Qe::DynamicArray<sTextureSetEntry*> m_Entries;
    cTabletTQTextureChanger* m_Changer;
    bool m_Applied = false;
};

// Its record hands each child block of the changer's configuration to the
// changer (the "Materials" list).
template <class T>
class tTabletTQTextureChangerRTIClass : public tClassRTI<T> {
public:
    using tClassRTI<T>::tClassRTI;
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override
    {
        static_cast<T*>(object.m_Object)->SerializeCustom(node, serializer);
    }
};

class cTabletTQTextureChanger : public cGUISkinChangerInterface {
public:
    using cTabletTQTextureChangerRTIClass = tTabletTQTextureChangerRTIClass<cTabletTQTextureChanger>;
    static cTabletTQTextureChangerRTIClass s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    static constexpr int MaxName = 64;
    static constexpr int MaxFolder = 1024;

    struct sMaterialNode {
        Qe::EffectMaterial* material = nullptr;
        s16 parameter = 0;
        s16 definition = 0;
        cGUIQETexture remembered;
    };
    struct sMaterialDef {
        s32 materialLength = 0;
        char material[MaxName] = {};
        s32 textureLength = 0;
        char texture[MaxName] = {};
        Qe::PureString Material() const { return Qe::PureString(material, materialLength); }
        Qe::PureString Texture() const { return Qe::PureString(texture, textureLength); }
    };

    cTabletTQTextureChanger() = default;
    ~cTabletTQTextureChanger() override;

    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer);
    void UpdateMaterials(Qe::Fp::Model* model, bool all) override;
    void Process(float) override {}
    void OnStartLoad(int skin, Qe::LoadRepository& repository, Qe::FileSystem* fileSystem) override;
    void OnLoad(Qe::LoadRepository& repository, Qe::FileSystem* fileSystem) override;
    void OnLoadFinished(int skin) override;
    void OnRefreshSkin(int) override {}

    void UpdateTextures(int first);
    void ApplyTextureSet(const Qe::SharedPointer<cTabletTQSkinTextureSet>& set);
    void SetDefaultTextures();
    // Matches a material against the definitions (the first of its name
    // decides); false when none names it or it has no "textureSampler".
    bool AddMaterial(Qe::EffectMaterial& material);
    // Appends a definition; false (logged) for a name the rules refuse.
    bool AddDefinition(Qe::PureString material, Qe::PureString texture);

    const Qe::SharedPointer<cTabletTQSkinTextureSet>& GetLoadedSet() const { return m_LoadedSet; }
    const Qe::SharedPointer<cTabletTQSkinTextureSet>& GetAppliedSet() const { return m_AppliedSet; }
    Qe::PureString GetSkinFolder() const { return Qe::PureString(m_SkinFolder, m_SkinFolderLength); }

    Qe::DynamicArray<sMaterialNode*> m_MaterialNodes;
    Qe::DynamicArray<sMaterialDef> m_MaterialDefs;
    Qe::SharedPointer<cTabletTQSkinTextureSet> m_AppliedSet;
    Qe::SharedPointer<cTabletTQSkinTextureSet> m_LoadedSet;
    s32 m_SkinFolderLength = 0;
    char m_SkinFolder[MaxFolder] = {};

private:
    bool HoldsMaterial(const Qe::EffectMaterial* material) const;
    void ClearNodes();
    void RemoveAppliedSet();
};

class cTabletTQSkinLayer : public cWOBGUILayer {
public:
    enum eChangeState : s32 { Idle = 0, Showing = 1, Hiding = 2 };

    static GUI::tGUILayerClassRTI<cTabletTQSkinLayer> s_ClassRTI;

    cTabletTQSkinLayer() = default;
    ~cTabletTQSkinLayer() override;
    cTabletTQSkinLayer(const cTabletTQSkinLayer&) = delete;
    cTabletTQSkinLayer& operator=(const cTabletTQSkinLayer&) = delete;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void Destroy() override;
    void Initialize(Qe::LoadRepository& repository, cGraphicsLib* graphics) override;
    void Upload(Qe::UploadRepository&) override {}
    void PostInitialize() override;
    void Process(float dt) override;
    void PreRender() override {}
    void Render() override {}
    bool IsActive() const override { return m_Active; }
    bool HandleInput() const override { return false; }
    bool OnButtonEvent(GUI::sButtonEventData&) override { return false; }
    bool OnTouchEvent(GUI::sTouchEventData&) override { return false; }
    void OnGestureEvent(GUI::sGestureData&) override {}
    void PrepareForOrientationChange() override {}
    bool IsReadyForOrientationChange() const override { return true; }
    void BeReadyForOrientationChangeNow() override {}
    void ChangeOrientation(int orientation) override;
    void SetOwner(cWOBMenuObject* owner) override;

    void Activate();
    void Deactivate();
    void SetScene(Qe::Fp::Scene* scene);
    void OnSkinLoaded(int skin);

    cGUIQEMovie* GetLandscapeMovie() const { return m_LandscapeMovie.get(); }
    cGUIQEMovie* GetPortraitMovie() const { return m_PortraitMovie.get(); }
    cGUIQEMovie* GetCurrentMovie() const { return m_CurrentMovie.get(); }
    cGUIQEMovieNodeOwner& GetSkinnedModelAnim() { return m_SkinnedModelAnim; }
    const Qe::SharedPointer<cTabletTQSkinTextureSet>& GetAppliedSet() const { return m_AppliedSet; }
    const Qe::SharedPointer<cTabletTQSkinTextureSet>& GetPendingSet() const { return m_PendingSet; }
    int GetChangeState() const { return m_ChangeState; }
    Qe::Fp::Scene* GetScene() const { return m_Scene; }

private:
    void ProcessSkinChange();
    void StartSkinChange();
    void FinishSkinChange();
    cGameGUIQEAnim* BoundAnimation() const;

    Qe::SharedPointer<cGUIQEMovie> m_CurrentMovie;
    Qe::SharedPointer<cGUIQEMovie> m_LandscapeMovie;
    Qe::SharedPointer<cGUIQEMovie> m_PortraitMovie;
    cGUIQEMovieNodeOwner m_SkinnedModelAnim;
    Qe::SharedPointer<cTabletTQSkinTextureSet> m_AppliedSet;
    Qe::SharedPointer<cTabletTQSkinTextureSet> m_PendingSet;
    bool m_Active = false;
    PlatformLib::EventHandler<void(int)> m_SkinLoadedHandler;
    Qe::Fp::Scene* m_Scene = nullptr;
    s32 m_ChangeState = Idle;
};
