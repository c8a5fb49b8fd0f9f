#include "GUI/GraphicsLib.h"

void cGraphicsLib::PreInit(const Qe::PureString& graphicsPath, Qe::Config&)
{
    m_GraphicsPath = Qe::String(graphicsPath);
    ++m_PreInitCount;
}

void cGraphicsLib::Initialize(bool)
{
    ++m_InitializeCount;
}

void cGraphicsLib::Upload()
{
    ++m_UploadCount;
}

void cGraphicsLib::Upload(Qe::UploadRepository&)
{
    ++m_UploadCount;
}

void cGraphicsLib::PostInitialize()
{
    ++m_PostInitializeCount;
}
