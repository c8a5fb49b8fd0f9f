#pragma once
// What the GUI keeps in the graphics context (model instances, GUI
// textures, renderable texts) registers with the graphics library's handler,
// so one call uploads all of it again after the context was lost.
namespace Qe {
class GraphicsContext;
namespace Fp {
class Scene;
}
} // namespace Qe

class cGUIManagedGraphicsResourceHandler;

class cGUIManagedGraphicsResource {
public:
    cGUIManagedGraphicsResource() = default;
    cGUIManagedGraphicsResource(const cGUIManagedGraphicsResource&) = delete;
    cGUIManagedGraphicsResource& operator=(const cGUIManagedGraphicsResource&) = delete;
    // Leaves its handler's list: the handler never walks a freed resource.
    virtual ~cGUIManagedGraphicsResource();

    // When not uploaded: OnUpload, then uploaded.
    virtual void Upload(Qe::GraphicsContext& context);
    // When uploaded: OnRemoveFrom, then not uploaded.
    virtual void RemoveFrom(Qe::GraphicsContext& context);
    virtual bool IsUploaded() const { return m_Uploaded; }
    virtual void AddRenderableTo(Qe::Fp::Scene*) {}
    virtual void RemoveRenderableFrom(Qe::Fp::Scene*) {}
    virtual void Release() {}
    virtual void OnUpload(Qe::GraphicsContext& context) = 0;
    virtual void OnRemoveFrom(Qe::GraphicsContext& context) = 0;

    bool IsRegistered() const { return m_Handler != nullptr; }
    // Leaves the handler's list it is on, if any. A handler that went first
    // unlinked it already, so this never reaches a handler that is gone.
    void Unregister();

protected:
    bool m_Uploaded = false;

private:
    friend class cGUIManagedGraphicsResourceHandler;
    cGUIManagedGraphicsResource* m_Next = nullptr;
    cGUIManagedGraphicsResource* m_Previous = nullptr;
    cGUIManagedGraphicsResourceHandler* m_Handler = nullptr;
};

// A list threaded through the resources; it does not own them.
class cGUIManagedGraphicsResourceHandler {
public:
    cGUIManagedGraphicsResourceHandler() = default;
    cGUIManagedGraphicsResourceHandler(const cGUIManagedGraphicsResourceHandler&) = delete;
    cGUIManagedGraphicsResourceHandler& operator=(const cGUIManagedGraphicsResourceHandler&) = delete;
    // Unlinks what is still listed.
    virtual ~cGUIManagedGraphicsResourceHandler();

    // Appends at the end; a resource listed elsewhere moves here.
    void Add(cGUIManagedGraphicsResource* resource);
    void Remove(cGUIManagedGraphicsResource* resource);
    // Upload of every resource, first to last.
    void Upload(Qe::GraphicsContext& context);
    void RemoveFrom(Qe::GraphicsContext& context);
    int GetCount() const;
    cGUIManagedGraphicsResource* GetFirst() const { return m_First; }

private:
    cGUIManagedGraphicsResource* m_First = nullptr;
    cGUIManagedGraphicsResource* m_Last = nullptr;
};
