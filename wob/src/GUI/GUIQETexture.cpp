#include "GUI/GUIQETexture.h"

#include "GUI/GUI.h"
#include "GUI/GUILog.h"
#include "GUI/GUIParamHolder.h"
#include "qe/BitmapLoader.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/GraphicsContext.h"
#include "qe/Renderable.h"
#include "qe/Space.h"
#include "qe/Texture.h"
#include "qe/UploadRepository.h"

namespace {

Qe::GraphicsContext* ContextOf(GUI::cGUI& root)
{
    return root.GetParamHolder() ? root.GetParamHolder()->GetGraphicsContext() : nullptr;
}

// The effect material of a space's surface and its sampler parameter.
Qe::EffectMaterial* SamplerOf(Qe::Fp::Space* space, int surface, int& parameter)
{
    parameter = -1;
    if (!space || !space->renderable.get() || surface < 0 || surface >= space->renderable->nSurfaces()) return nullptr;
    Qe::Fp::RenderableSurface* s = space->renderable->surface(surface);
    auto* material = s ? dynamic_cast<Qe::EffectMaterial*>(s->material()) : nullptr;
    if (!material) return nullptr;
    parameter = material->findParameterIndexByName("textureSampler");
    if (parameter < 0) {
        GUI::log_gui.write(Qe::ERROR, "GUI: plane material %n has no \"textureSampler\"; its texture stays",
                           material->name.view());
        return nullptr;
    }
    return material;
}

} // namespace

// ---- texture object ----------------------------------------------------------------

TextureObject::~TextureObject()
{
    DestroyTexture();
    delete[] pixels;
}

void TextureObject::DestroyTexture(GUI::cGUI* root)
{
    if (!texture) return;
    GUI::cGUI& r = root ? *root : GUI::gGUI;
    if (uploaded)
        if (Qe::GraphicsContext* context = ContextOf(r)) texture->destroyOn(*context);
    // The repository's release must not delete it under us: it goes here,
    // whatever counts are left.
    texture->addReference();
    if (texture->repositoryIndex >= 0) Qe::bitmapRepository.remove(*texture);
    delete texture;
    texture = nullptr;
    uploaded = false;
}

// ---- handle --------------------------------------------------------------------------

cGUIQETexture::cGUIQETexture(GUI::cGUI* root) : m_Root(root) {}

cGUIQETexture::cGUIQETexture(const cGUIQETexture& other) : m_Root(other.m_Root)
{
    m_TextureId = other.m_TextureId;
    Hold(other.m_Texture);
    m_Object = other.m_Object;
    m_Name = other.m_Name;
    m_Path = other.m_Path;
    if (other.m_Uploaded) Upload();
}

cGUIQETexture::~cGUIQETexture()
{
    Destroy();
}

GUI::cGUI& cGUIQETexture::Root() const
{
    return m_Root ? *m_Root : GUI::gGUI;
}

void cGUIQETexture::Hold(Qe::Texture* texture)
{
    m_Texture = texture;
    if (texture) texture->addReference();
}

void cGUIQETexture::Drop()
{
    Qe::Texture* texture = m_Texture;
    m_Texture = nullptr;
    m_Uploaded = false;
    if (texture && texture->releaseReference() == 1) delete texture;
}

bool cGUIQETexture::Create(const Qe::PureString& name, bool loadNow)
{
    // What the handle held before goes first: a counted texture would
    // otherwise never be given back.
    Destroy();
    bool folder = false;
    for (char c : name) folder = folder || c == '/' || c == '\\' || c == '|';
    const bool absolute = !name.isEmpty() && (name[0] == '/' || name[0] == '\\' || (name.length() > 1 && name[1] == ':'));
    if (name.isEmpty() || absolute || name.firstIndexOf("..") >= 0) {
        GUI::log_gui.write(Qe::ERROR, "GUI: texture name \"%n\" is empty, absolute or leaves its folder; refused",
                           name);
        return false;
    }
    Qe::String path;
    if (folder) {
        path = name;
    } else {
        const GUI::cGUIParamHolder* holder = Root().GetParamHolder();
        path = holder ? holder->GetGFxPath() : Qe::PureString("");
        path += name;
    }
    if (path.length() > MaxPath) {
        GUI::log_gui.write(Qe::ERROR, "GUI: texture path %n is longer than %n bytes; refused", name, MaxPath);
        return false;
    }
    m_Name = name;
    m_Path = path;
    if (!loadNow) {
        m_TextureId = Qe::bitmapRepository.addTexture(path, false);
        return true;
    }
    const int found = Qe::bitmapRepository.findTexture(path);
    if (found >= 0) {
        m_TextureId = found;
        if (Qe::bitmapRepository.hasTexture(found)) Hold(Qe::bitmapRepository.texture(found));
        return true;
    }
    Qe::Texture* texture = Qe::BitmapLoader::sloadTexture(path, nullptr, nullptr);
    if (!texture) {
        GUI::log_gui.write(Qe::ERROR, "GUI: texture %n does not load; the handle stays empty", path);
        return false;
    }
    m_TextureId = Qe::bitmapRepository.add(*texture, false);
    // Named, so that other handles on the file find it.
    Qe::bitmapRepository.entries[m_TextureId].name = path;
    Hold(texture);
    return true;
}

void cGUIQETexture::Create(const cGUIQETexture& other)
{
    Destroy();
    m_TextureId = other.m_TextureId;
    m_Name = other.m_Name;
    m_Path = other.m_Path;
    Hold(other.m_Texture);
    // A copy of a handle on a texture with other users has them too.
    m_KeepPixels = other.m_KeepPixels;
}

void cGUIQETexture::CreateRef(Qe::PlaneTexture* texture)
{
    // What the handle held before goes first, as for Create.
    if (texture == m_Texture) return;
    Destroy();
    Hold(texture);
    m_KeepPixels = texture != nullptr;
    Upload();
}

void cGUIQETexture::CreateRef(Qe::Fp::Space* space, int surface)
{
    int parameter = -1;
    Qe::EffectMaterial* material = SamplerOf(space, surface, parameter);
    Qe::Texture* texture = material ? material->parameters[parameter].texture.get() : nullptr;
    // What the handle held before goes first, as for Create.
    if (texture == m_Texture && texture) return;
    Destroy();
    Hold(texture);
}

void cGUIQETexture::Set(const Qe::SharedPointer<TextureObject>& object)
{
    Destroy();
    m_Object = object;
    if (m_Object && m_Object->texture) Hold(m_Object->texture);
    Upload();
}

void cGUIQETexture::SetPlane(Qe::Fp::Space* space, int surface) const
{
    int parameter = -1;
    if (Qe::EffectMaterial* material = SamplerOf(space, surface, parameter))
        material->setParameterValue(parameter, m_Texture);
}

bool cGUIQETexture::IsLoaded()
{
    if (m_Texture) return true;
    if (!m_Object) {
        // A file registered for the repository's next load: loaded once the
        // repository has it.
        if (m_TextureId >= 0 && Qe::bitmapRepository.hasTexture(m_TextureId))
            Hold(Qe::bitmapRepository.texture(m_TextureId));
        return m_Texture != nullptr;
    }
    if (!m_Object->texture) return false;
    Hold(m_Object->texture);
    if (m_Object->uploaded && Root().IsInitialized()) Upload();
    return m_Texture != nullptr;
}

void cGUIQETexture::Upload()
{
    if (m_Uploaded) return;
    if (!m_Texture) {
        if (m_Object) {
            if (!m_Object->texture) return;  // the image has not arrived yet
            Hold(m_Object->texture);
        } else if (Qe::bitmapRepository.hasTexture(m_TextureId)) {
            Hold(Qe::bitmapRepository.texture(m_TextureId));
        }
    }
    GUI::cGUI& root = Root();
    if (m_Texture && root.IsInitialized())
        if (Qe::GraphicsContext* context = ContextOf(root)) {
            // A texture the context's bitmap manager does not list yet (made
            // since the repository last published) waits for the next
            // upload of the GUI's resources, which publishes first.
            const Qe::BitmapManager* manager = context->bitmapManager;
            const int index = m_Texture->repositoryIndex;
            if (manager && index >= 0 && index < manager->nodes.count) {
                RestoreFreedPixels(*m_Texture, *context, m_Path);
                m_Texture->upload(*context, root.FreeTexturesFromMainMemory() && !m_KeepPixels);
                m_Uploaded = true;
            }
        }
    if (!m_Hook.IsRegistered()) root.GetGraphicsLib().GetResourceHandler().Add(&m_Hook);
}

void cGUIQETexture::RestoreFreedPixels(Qe::Texture& texture, Qe::GraphicsContext& context,
                                       const Qe::PureString& path)
{
    auto* plane = dynamic_cast<Qe::PlaneTexture*>(&texture);
    const Qe::BitmapManager* manager = context.bitmapManager;
    const int index = texture.repositoryIndex;
    if (!plane || plane->pixels || !manager || index < 0 || index >= manager->nodes.count ||
        manager->nodes[index].useCount != 0)
        return;
    // A handle given the texture itself, or a model naming the file, knows
    // it through the repository's entry.
    Qe::String file(path);
    if (file.isEmpty() && index >= Qe::bitmapRepository.staticCount && Qe::bitmapRepository.texture(index) == plane)
        file = Qe::bitmapRepository.entries[index].name;
    if (file.isEmpty()) return;
    Qe::Texture* fresh = Qe::BitmapLoader::sloadTexture(file, nullptr, nullptr);
    auto* again = dynamic_cast<Qe::PlaneTexture*>(fresh);
    if (again && again->pixels && again->width == plane->width && again->height == plane->height &&
        again->mipmapCount == plane->mipmapCount) {
        plane->replacePixels(again->pixels, again->format);
        again->pixels = nullptr;
    } else {
        GUI::log_gui.write(Qe::WARNING, "GUI: texture %n does not read again as it was; it shows empty", file);
    }
    delete fresh;
}

void cGUIQETexture::Upload(Qe::UploadRepository& repository)
{
    if (!m_Texture && Qe::bitmapRepository.hasTexture(m_TextureId)) Hold(Qe::bitmapRepository.texture(m_TextureId));
    if (m_Texture) repository.add(*m_Texture);  // for the stage switcher to upload
}

void cGUIQETexture::RemoveFrom()
{
    if (m_Texture && m_Uploaded)
        if (Qe::GraphicsContext* context = ContextOf(Root())) m_Texture->removeFrom(*context);
    m_Uploaded = false;
    if (m_Object && m_Texture) Drop();  // taken from the object again at the next upload
}

void cGUIQETexture::Destroy()
{
    if (m_Texture) {
        if (m_Uploaded)
            if (Qe::GraphicsContext* context = ContextOf(Root())) m_Texture->removeFrom(*context);
        // The repository's entry counts one; every other holder (a handle, a
        // material's sampler) one each. Held by this handle and the entry
        // alone, it goes now, as the repository's cleanup would free it;
        // with a material still drawing it the entry stays, and the cleanup
        // of the next flow change frees it once only the entry is left. The
        // repository's own entries (the missing texture that failed loads
        // show) are never given back, nor the texture of a run-time object
        // this handle was given: the object deletes it.
        const int index = m_Texture->repositoryIndex;
        if (m_Texture->getReferenceCount() == 2 && index >= Qe::bitmapRepository.staticCount && !m_Object &&
            Qe::bitmapRepository.texture(index) == m_Texture)
            Qe::bitmapRepository.remove(*m_Texture);
        Drop();
    }
    // Through the hook, not the root: a GUI that ended first (a static
    // holder's icons at exit) took the handle off the context and unlinked
    // the hook, and is not reached.
    m_Hook.Unregister();
    m_Object = nullptr;
    m_TextureId = -1;
    m_KeepPixels = false;
}
