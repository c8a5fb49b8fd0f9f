#pragma once
// The cross promotions of the catalogue package. So far the reading call
// records what it was asked to read, and no promotion is ever active
// unless a caller (a test) sets one.
#include "qe/SharedPointer.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

namespace Qe {
class FileSystem;
class PlaneTexture;
}

// One promotion the collection screen's promotion button shows.
class cCrossPromotionBase : public Qe::VSharedObject {
public:
    virtual bool IsAvailable() const { return true; }
    virtual void OnActivated() {}
    virtual void OnClick() {}
    virtual Qe::PureUcs2 GetText() const { return Qe::PureUcs2(); }
    virtual Qe::PlaneTexture* GetPicture() const { return nullptr; }
};

class cCrossPromotionManager {
public:
    static cCrossPromotionManager& Get();
    void LoadFrom(Qe::FileSystem& fileSystem, Qe::PureString path);
    // The promotion to show now, or none.
    Qe::SharedPointer<cCrossPromotionBase> FindActivePromotion() const { return m_Active; }

    int m_LoadCount = 0;
    Qe::String m_LastPath;
    Qe::SharedPointer<cCrossPromotionBase> m_Active;
};
