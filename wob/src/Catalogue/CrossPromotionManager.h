#pragma once
// The cross promotions of the catalogue package. So far only the reading
// call exists: it records what it was asked to read.
#include "qe/String.h"

namespace Qe {
class FileSystem;
}

class cCrossPromotionManager {
public:
    static cCrossPromotionManager& Get();
    void LoadFrom(Qe::FileSystem& fileSystem, Qe::PureString path);

    int m_LoadCount = 0;
    Qe::String m_LastPath;
};
