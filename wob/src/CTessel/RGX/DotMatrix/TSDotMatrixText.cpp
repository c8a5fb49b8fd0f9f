/*
 * Counts references to text buffers and recycles them: the last release puts a buffer on the free
 * list, and Acquire takes from that list before it allocates.
 */
#include "CTessel/RGX/DotMatrix/TSDotMatrixText.h"

void TSDotMatrixText::RemoveRef() {
    if (--m_RefCount == 0) TSDotMatrixTextPool::Get().Release(this);
}

void TSDotMatrixTextRef::Set(TSDotMatrixText* text) {
    // Counting up first matters when both are the same text with a count of 1: the other order
    // would pool a buffer still in use.
    if (text) text->AddRef();
    TSDotMatrixText* old = m_Text;
    m_Text = text;
    if (old) old->RemoveRef();
}

TSDotMatrixTextPool& TSDotMatrixTextPool::Get() {
    static TSDotMatrixTextPool pool;
    return pool;
}

void TSDotMatrixTextPool::CleanupGlobalMemory() { Get().Shutdown(); }

TSDotMatrixTextPool::~TSDotMatrixTextPool() { Shutdown(); }

TSDotMatrixText* TSDotMatrixTextPool::Acquire() {
    if (m_Free.count == 0) return new TSDotMatrixText;
    TSDotMatrixText* text = m_Free[m_Free.count - 1];
    m_Free.remove();
    return text;
}

void TSDotMatrixTextPool::Release(TSDotMatrixText* text) { m_Free.add(text); }

void TSDotMatrixTextPool::Shutdown() {
    for (TSDotMatrixText* text : m_Free) delete text;
    m_Free.destroy();
}
