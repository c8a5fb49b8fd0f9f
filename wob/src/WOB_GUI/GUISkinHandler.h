#pragma once
// The menus take on the look of the selected table. A skin is the context id
// of a catalogue entry (-1: no table, the default look). The skin handler
// keeps the skin changers listed in "skin_handlers.cfg"; when the requested
// skin differs from the loaded one it runs a load job in which every changer
// loads the skin's data, and afterwards the changers fade the GUI over a
// little on every frame.
//
// A table's skin comes from its folder "meta/skin/": each ".qet" file there
// re-textures the skinnable GUI materials whose first texture has the same
// file name. Skin folders come with downloaded tables, so only a plain file
// name (at most 64 characters, no '/', '\\', '|', "..", NUL) is loaded.
#include "GUI/GUIQETexture.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "Process/PlatformLib/Event.h"
#include "Process/PlatformLib/Job.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "qe/Array.h"
#include "qe/Loadable.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {
class EffectMaterial;
class FileSystem;
namespace Fp {
class Model;
class Space;
}
} // namespace Qe

// True for a skin file name a folder listing may give: one plain name of at
// most `maxLength` bytes ending in `extension`, without '/', '\\', '|', ".."
// or NUL.
bool IsPlainSkinFileName(Qe::PureString name, int maxLength, Qe::PureString extension);

// The skin folder of a catalogue entry ("meta/skin/" in its data folder);
// empty for a skin that is no entry or a folder longer than `maxLength`
// (logged).
Qe::String GUISkinFolderOf(int skin, int maxLength);

// The effect materials of a model, or of the material repository for a null
// model, appended to `out`.
void CollectGUISkinMaterials(Qe::Fp::Model* model, Qe::DynamicArray<Qe::EffectMaterial*>& out);

class cGUISkinChangerInterface : public Qe::VSharedObject {
public:
    static tAbstractClassRTI<cGUISkinChangerInterface> s_ClassRTI;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }

    ~cGUISkinChangerInterface() override = default;
    virtual void Initialize() {}
    virtual void UpdateMaterials(Qe::Fp::Model* model, bool all) = 0;
    virtual void Process(float dt) = 0;
    virtual void OnStartLoad(int skin, Qe::LoadRepository& repository, Qe::FileSystem* fileSystem) = 0;
    virtual void OnLoad(Qe::LoadRepository& repository, Qe::FileSystem* fileSystem) = 0;
    virtual void OnLoadFinished(int skin) = 0;
    virtual void OnRefreshSkin(int skin) = 0;
};

using tGUISkinChangerList = Qe::DynamicArray<Qe::SharedPointer<cGUISkinChangerInterface>>;

// Lets every changer load a skin: start, run and finish steps of the job.
class cLoadSkinJob : public PlatformLib::Job {
public:
    cLoadSkinJob(int skin, Qe::FileSystem* fileSystem, const tGUISkinChangerList& changers);
    void OnStart() override;
    void OnRun() override;
    void OnFinished() override;

private:
    Qe::LoadRepository m_LoadRepository;
    Qe::FileSystem* m_FileSystem;
    int m_Skin;
    tGUISkinChangerList m_Changers;
};

class cGUISkinHandler {
public:
    cGUISkinHandler() = default;
    cGUISkinHandler(const cGUISkinHandler&) = delete;
    cGUISkinHandler& operator=(const cGUISkinHandler&) = delete;

    // Builds the changers of the configuration file; a missing file leaves
    // none. Objects of other classes are left out (logged).
    void Initialize(const Qe::PureString& path);
    void Process(float dt);
    void Process_Read();
    void SetGuiSkin(int skin) { m_RequestedSkin = skin; }
    void RefreshGUISkin(int skin, bool force);
    bool IsGuiSkinChangePrepared() const { return m_State == 0 && m_LoadedSkin == m_RequestedSkin; }
    cObjectPtr GetHandler(cClassRTIBase* classRecord) const;
    // A null model stands for every material of the material repository.
    void UpdateMaterials(Qe::Fp::Model* model, bool all);
    // Drops the changers and goes back to the state of a new handler (tests
    // and shutdown).
    void Reset();

    int GetLoadedSkin() const { return m_LoadedSkin; }
    int GetRequestedSkin() const { return m_RequestedSkin; }
    int GetState() const { return m_State; }
    const tGUISkinChangerList& GetChangers() const { return m_Changers; }
    // Tests add changers of their own.
    void AddChanger(cGUISkinChangerInterface* changer);

    int m_LoadedSkin = 0;
    int m_RequestedSkin = 0;
    int m_LoadingSkin = 0;
    // The skin and its startable flag as last seen by RefreshGUISkin; two
    // fields, so that every id stays distinct.
    int m_RememberedSkin = 0;
    bool m_RememberedStartable = false;
    int m_State = 0;
    PlatformLib::RCOReference<PlatformLib::Job> m_Job;
    tGUISkinChangerList m_Changers;
    PlatformLib::Event<void(int)> m_SkinLoadedEvent;

private:
    void StartLoadSkin();
    void LoadSkinFinished();
};

extern cGUISkinHandler gGUISkinHandler;

class cGUISkinTextureChanger : public cGUISkinChangerInterface {
public:
    static tClassRTI<cGUISkinTextureChanger> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    static constexpr float Step = 0.03f;
    static constexpr int MaxFolder = 1024;
    static constexpr int MaxFileName = 64;

    struct sMaterialNode {
        Qe::EffectMaterial* material = nullptr;
        cGUIQETexture textures[3];
        s8 target = 0;
        u8 done = 0;  // bit n: slot n reached its end weight; 7 complete
    };

    ~cGUISkinTextureChanger() override;
    void UpdateMaterials(Qe::Fp::Model* model, bool all) override;
    void Process(float dt) override;
    void OnStartLoad(int skin, Qe::LoadRepository& repository, Qe::FileSystem* fileSystem) override;
    void OnLoad(Qe::LoadRepository& repository, Qe::FileSystem* fileSystem) override;
    void OnLoadFinished(int skin) override;
    void OnRefreshSkin(int) override {}

    bool AddMaterial(Qe::EffectMaterial& material);
    void UpdateMaterialNodes(int first);

    Qe::DynamicArray<Qe::ConstString> m_BaseNames;
    Qe::DynamicArray<cGUIQETexture*> m_SkinTextures;
    int m_FirstTexture = 4;
    int m_SecondTexture = 2;
    int m_ThirdTexture = 3;
    int m_FirstTextureW = 5;
    Qe::DynamicArray<sMaterialNode*> m_Nodes;
    int m_Fading = 0;
    Qe::String m_SkinFolder;
    Qe::DynamicArray<cGUIQETexture*> m_PendingTextures;

private:
    bool HoldsMaterial(const Qe::EffectMaterial* material) const;
    void ReleaseHiddenSlots();
    void ClearNodes();
    static void DestroyTextures(Qe::DynamicArray<cGUIQETexture*>& list);
};

class cGUISkinColorChanger : public cGUISkinChangerInterface {
public:
    static tClassRTI<cGUISkinColorChanger> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    struct MaterialNode {
        Qe::EffectMaterial* material;
        int color1;
        int color2;
    };
    struct Color {
        float r = 1.0f, g = 1.0f, b = 1.0f;
    };

    static Color FromRGB(int value);

    void Initialize() override;
    void UpdateMaterials(Qe::Fp::Model* model, bool all) override;
    void Process(float dt) override;
    void OnStartLoad(int skin, Qe::LoadRepository&, Qe::FileSystem*) override { SetTargets(skin); }
    void OnLoad(Qe::LoadRepository&, Qe::FileSystem*) override {}
    void OnLoadFinished(int) override {}
    void OnRefreshSkin(int skin) override { SetTargets(skin); }

    bool AddMaterial(Qe::EffectMaterial& material);
    void SetDefaultColor1(int value) { m_DefaultColor1 = FromRGB(value); }
    void SetDefaultColor2(int value) { m_DefaultColor2 = FromRGB(value); }
    int GetDefaultColor1() const { return 0; }
    int GetDefaultColor2() const { return 0; }

    Qe::DynamicArray<MaterialNode> m_MaterialNodes;
    // Lamp lights: the space of a light parameter of a skin lamp material.
    Qe::DynamicArray<Qe::EffectMaterial*> m_LightNodes;
    Color m_Target1, m_Target2, m_Current1, m_Current2, m_DefaultColor1, m_DefaultColor2;

private:
    void SetTargets(int skin);
};

// A per-skin object the model changer creates; the system defines none.
class cGUISkinModelHolder : public Qe::VSharedObject {
public:
    static tAbstractClassRTI<cGUISkinModelHolder> s_ClassRTI;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual void OnStartLoad(int skin, Qe::LoadRepository& repository, Qe::FileSystem* fileSystem) = 0;
    virtual void OnLoad(Qe::LoadRepository& repository, Qe::FileSystem* fileSystem) = 0;
    virtual void OnLoadFinished(int skin) = 0;
    virtual void OnRefreshSkin(int skin) = 0;
};

class cGUISkinModelChanger : public cGUISkinChangerInterface {
public:
    static tClassRTI<cGUISkinModelChanger> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void UpdateMaterials(Qe::Fp::Model*, bool) override {}
    void Process(float) override {}
    void OnStartLoad(int skin, Qe::LoadRepository& repository, Qe::FileSystem* fileSystem) override;
    void OnLoad(Qe::LoadRepository& repository, Qe::FileSystem* fileSystem) override;
    void OnLoadFinished(int skin) override;
    void OnRefreshSkin(int skin) override;

    // A class name; one that is no holder class is refused (logged).
    void SetHolder(Qe::String name);
    Qe::String GetHolder() const;

    Qe::SharedPointer<cGUISkinModelHolder> m_Holder;
    cClassRTIBase* m_HolderClass = nullptr;
};
