#pragma once
// Rendered message texts of the dot-matrix logic: the device's text buffer
// with a reference count, a counted handle to one, and the pool they are
// recycled through (a live message holds its text through a handle; the
// buffer goes back to the pool, not the heap, with its last reference).
#include "CTessel/Common/Memory/Shutdownable.h"
#include "dotmatrix_device/DotMatrixText.h"
#include "qe/Array.h"

class TSDotMatrixText : public DotMatrixText {
public:
    void AddRef() { ++m_RefCount; }
    // The last release hands the buffer back to the pool.
    void RemoveRef();
    int GetRefCount() const { return m_RefCount; }

private:
    int m_RefCount = 0;
};

class TSDotMatrixTextRef {
public:
    TSDotMatrixTextRef() = default;
    explicit TSDotMatrixTextRef(TSDotMatrixText* text) { Set(text); }
    ~TSDotMatrixTextRef() { Set(nullptr); }
    TSDotMatrixTextRef(const TSDotMatrixTextRef& other) { Set(other.m_Text); }
    TSDotMatrixTextRef& operator=(const TSDotMatrixTextRef& other) {
        Set(other.m_Text);
        return *this;
    }

    // Takes a reference on the new text, then releases the old one.
    void Set(TSDotMatrixText* text);
    TSDotMatrixText* Get() const { return m_Text; }
    TSDotMatrixText* operator->() const { return m_Text; }

private:
    TSDotMatrixText* m_Text = nullptr;
};

class TSDotMatrixTextPool : public Shutdownable {
public:
    static TSDotMatrixTextPool& Get();
    // Runs Shutdown on the pool (the logic's memory clean-up).
    static void CleanupGlobalMemory();

    TSDotMatrixTextPool() = default;
    ~TSDotMatrixTextPool() override;

    // The last buffer released, or a new one; no references yet.
    TSDotMatrixText* Acquire();
    void Release(TSDotMatrixText* text);
    // Deletes the buffers on the free list; buffers still held stay valid
    // and come back to the list when released.
    void Shutdown() override;
    int FreeCount() const { return m_Free.count; }

private:
    Qe::DynamicArray<TSDotMatrixText*> m_Free;
};
