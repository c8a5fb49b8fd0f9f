#pragma once
// The cross promotions of the catalogue package: banners for other games,
// each a picture, a text key and a store link. "CrossPromotion.cfg" holds
// one block read into the manager; its list `CrossPromotions` builds
// objects of any promotion class (by `Class`, `Type` or `Template`; the
// element at index i is named "CrossPromotion_i"), its list `Promotions`
// builds game promotions from plain blocks:
//
//   CrossPromotionManager = {
//     Promotions = [ { Texture = banner.qet TextKey = PROMO_TEXT
//                      StoreURL = "https://store.example/game"
//                      PingURL = "https://ping.example/?id=%n&kind=%n" } ]
//   }
//
// The screens keep the promotion they show while it stays available and
// otherwise ask FindActivePromotion for one. Links are checked by
// isLinkAllowed and are at most 511 bytes; the ping link's two "%n" are
// replaced literally by the account id and its kind, the rest of the text
// is not interpreted.
#include "GUI/GUIQETexture.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/Array.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

namespace Qe {
class FileSystem;
}
class cCrossPromotionManager;

class tCrossPromotionClassRTI : public tClassRTI<cCrossPromotionManager> {
public:
    tCrossPromotionClassRTI();
    void SerializeCustom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer) override;
};

class cCrossPromotionBase : public Qe::VSharedObject {
public:
    static tAbstractClassRTI<cCrossPromotionBase> s_ClassRTI;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    ~cCrossPromotionBase() override = default;

    // Loads the picture: from the bitmap repository, else "TableCatalog.qep|
    // <name>" in the builder's file system, else the game data folder.
    virtual void PostSerialize(cConfigSerializer& serializer);
    virtual bool IsAvailable() = 0;
    virtual void OnActivated() = 0;
    virtual void OnClick() = 0;

    // The text key's text; the table's empty text for no key.
    Qe::PureUcs2 GetText() const;
    Qe::Texture* GetTexture() const { return m_Picture.GetTexture(); }

    Qe::String m_Texture;
    Qe::String m_TextKey;
    cGUIQETexture m_Picture;
    // The name the object builder made it under (empty for a plain block).
    Qe::String m_Name;
};

class cGameCrossPromotion : public cCrossPromotionBase {
public:
    static constexpr int MaxLink = 511;
    static tClassRTI<cGameCrossPromotion> s_ClassRTI;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    bool IsAvailable() override;
    void OnActivated() override {}
    void OnClick() override;

    // The ping link for an account: the first "%n" the id, the second the
    // kind; empty when the result would be over MaxLink.
    Qe::String FormatPing(u64 accountId, Qe::PureString kind) const;

    Qe::String m_StoreURL;
    Qe::String m_PingURL;
};

class cCrossPromotionManager {
public:
    static tCrossPromotionClassRTI s_ClassRTI;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cCrossPromotionManager();

    static cCrossPromotionManager& Get();
    // Reads the promotions of a package file; a missing or unparsable file
    // (or a limited device) leaves the promotions as they are.
    void LoadFrom(Qe::PureString path, Qe::FileSystem& fileSystem);
    // One available promotion (later ones more likely), or null.
    Qe::SharedPointer<cCrossPromotionBase> FindActivePromotion() const;
    void SerializeCustom(const Qe::ConfigNode& node, cConfigSerializer* serializer);
    // Drops every promotion (tests, shutdown).
    void Clear() { m_Promotions.destroy(); }

    Qe::DynamicArray<Qe::SharedPointer<cCrossPromotionBase>> m_Promotions;
    int m_LoadCount = 0;
    Qe::String m_LastPath;
    // The file system of the file being read (for the pictures).
    static Qe::FileSystem* s_LoadFileSystem;
};
