#include "Catalogue/CrossPromotionManager.h"

cCrossPromotionManager& cCrossPromotionManager::Get()
{
    static cCrossPromotionManager instance;
    return instance;
}

void cCrossPromotionManager::LoadFrom(Qe::FileSystem&, Qe::PureString path)
{
    ++m_LoadCount;
    m_LastPath = Qe::String(path);
}
