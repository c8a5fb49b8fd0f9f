#pragma once
// The store of the GUI's models, animations, fonts, text materials and
// preloaded textures. So far it only keeps what the GUI root asks of it, so
// the root's start-up order can be followed and checked: the graphics path
// and how often each step ran.
#include "qe/String.h"

namespace Qe {
class Config;
class UploadRepository;
} // namespace Qe

class cGraphicsLib {
public:
    void PreInit(const Qe::PureString& graphicsPath, Qe::Config& config);
    void Initialize(bool usePackage);
    void Upload();
    void Upload(Qe::UploadRepository& repository);
    void PostInitialize();

    const Qe::String& GetGraphicsPath() const { return m_GraphicsPath; }
    int GetPreInitCount() const { return m_PreInitCount; }
    int GetInitializeCount() const { return m_InitializeCount; }
    int GetUploadCount() const { return m_UploadCount; }
    int GetPostInitializeCount() const { return m_PostInitializeCount; }

private:
    Qe::String m_GraphicsPath;
    int m_PreInitCount = 0;
    int m_InitializeCount = 0;
    int m_UploadCount = 0;
    int m_PostInitializeCount = 0;
};
