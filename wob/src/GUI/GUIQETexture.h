#pragma once
// The GUI's counted handle to one texture: a file loaded through the bitmap
// repository, a texture a model's plane already uses, one produced at run
// time (a TextureObject, such as a downloaded avatar), or a bare engine
// texture. It uploads once the GUI is initialised and registers with the
// graphics library's resource handler, so it is uploaded again after the
// context was lost; Destroy gives everything back.
#include "GUI/GUIManagedGraphicsResource.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"
#include "qe/Types.h"

namespace Qe {
class GraphicsContext;
class PlaneTexture;
class Texture;
class UploadRepository;
namespace Fp {
class Space;
}
} // namespace Qe

namespace GUI {
class cGUI;
}

// A texture produced asynchronously; the producer fills the texture, its
// pixels and the uploaded flag.
class TextureObject : public Qe::SharedObject {
public:
    TextureObject() = default;
    TextureObject(const TextureObject&) = delete;
    TextureObject& operator=(const TextureObject&) = delete;
    ~TextureObject();

    // Takes the texture out of the context and the repository and deletes it.
    void DestroyTexture(GUI::cGUI* root = nullptr);

    Qe::PlaneTexture* texture = nullptr;
    unsigned char* pixels = nullptr;  // owned, array new
    s32 producerValue = 0;
    bool uploaded = false;
};

class cGUIQETexture {
public:
    // Paths hold at most this many bytes; longer names are refused.
    static constexpr int MaxPath = 256;

    explicit cGUIQETexture(GUI::cGUI* root = nullptr);  // null: the global root
    cGUIQETexture(const cGUIQETexture& other);
    cGUIQETexture& operator=(const cGUIQETexture&) = delete;
    virtual ~cGUIQETexture();

    // A name with '/', '\\' or '|' is a path as it is; a bare name lives in
    // the graphics folder. Absolute names and names with ".." are refused.
    // loadNow: loaded at once (a file that does not load leaves the handle
    // empty); otherwise registered for the repository's next load.
    bool Create(const Qe::PureString& name, bool loadNow);
    void Create(const cGUIQETexture& other);
    void CreateRef(Qe::PlaneTexture* texture);
    // The texture bound to the "textureSampler" of the space's surface.
    void CreateRef(Qe::Fp::Space* space, int surface);
    void Set(const Qe::SharedPointer<TextureObject>& object);
    // Binds this handle's texture (null allowed) to the surface's material.
    void SetPlane(Qe::Fp::Space* space, int surface) const;
    bool IsLoaded();
    void Upload();
    void Upload(Qe::UploadRepository& repository);
    void RemoveFrom();
    void Destroy();

    Qe::Texture* GetTexture() const { return m_Texture; }
    s32 GetTextureId() const { return m_TextureId; }
    bool IsUploaded() const { return m_Uploaded; }
    bool IsRegistered() const { return m_Hook.IsRegistered(); }
    // The name Create was given, and the path it made of it.
    const Qe::String& GetName() const { return m_Name; }
    const Qe::String& GetPath() const { return m_Path; }

    // A plane texture whose pixels an earlier upload freed, and which has
    // left the context since (its menu went, another came), would be put up
    // again empty and show black: its pixels are read again from `path`, or
    // from the file its repository entry names. Anything else stays as it is.
    static void RestoreFreedPixels(Qe::Texture& texture, Qe::GraphicsContext& context, const Qe::PureString& path);

private:
    class cResourceInterface : public cGUIManagedGraphicsResource {
    public:
        explicit cResourceInterface(cGUIQETexture& owner) : m_Owner(owner) {}
        void OnUpload(Qe::GraphicsContext&) override { m_Owner.Upload(); }
        void OnRemoveFrom(Qe::GraphicsContext&) override { m_Owner.RemoveFrom(); }
        // The handle decides: a lost context leaves the hook to upload again.
        bool IsUploaded() const override { return m_Owner.m_Uploaded; }
        void Upload(Qe::GraphicsContext& context) override { OnUpload(context); }
        void RemoveFrom(Qe::GraphicsContext& context) override { OnRemoveFrom(context); }

    private:
        cGUIQETexture& m_Owner;
    };

    GUI::cGUI& Root() const;
    void Hold(Qe::Texture* texture);
    void Drop();

    Qe::Texture* m_Texture = nullptr;
    s32 m_TextureId = -1;
    bool m_Uploaded = false;
    // A texture taken by reference (CreateRef) has other users, who may
    // take it off the context and need its pixels to put it back: it is
    // uploaded without freeing them.
    bool m_KeepPixels = false;
    Qe::SharedPointer<TextureObject> m_Object;
    cResourceInterface m_Hook{*this};
    GUI::cGUI* m_Root;
    Qe::String m_Name;
    Qe::String m_Path;
};
