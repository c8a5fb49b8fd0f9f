// The device side of textures stands here until the GL layer is linked in:
// its definitions replace these (weak) ones. Without a device, putting a
// texture on a context is a programming error.
#include "qe/Fatal.h"
#include "qe/Texture.h"

namespace Qe {

namespace {
[[noreturn]] void noDevice()
{
    fatal("texture: no graphics device in this build");
}
} // namespace

__attribute__((weak)) void PlaneTexture::upload(GraphicsContext&, bool) { noDevice(); }
__attribute__((weak)) void PlaneTexture::removeFrom(GraphicsContext&) { noDevice(); }
__attribute__((weak)) void PlaneTexture::createOn(GraphicsContext&) { noDevice(); }
__attribute__((weak)) void PlaneTexture::setMipmap(GraphicsContext&, int, unsigned char*) { noDevice(); }
__attribute__((weak)) void PlaneTexture::destroyOn(GraphicsContext&) { noDevice(); }
__attribute__((weak)) void CubeTexture::upload(GraphicsContext&, bool) { noDevice(); }
__attribute__((weak)) void CubeTexture::removeFrom(GraphicsContext&) { noDevice(); }

} // namespace Qe
