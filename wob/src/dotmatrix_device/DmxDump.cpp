/*
 * Links and frees the nodes of the two intrusive lists. Both push to the front, so a walk meets
 * the newest node first, and the doubly linked one can also take out a single node without a walk.
 * Neither checks for duplicates: a node must be off every list when it is added, or its old links
 * are lost.
 */
#include "dotmatrix_device/DmxDump.h"

#include "shell/Globals.h"

void DmxSafeDump::addNode(Node* node) {
    node->m_Next = m_Head;
    m_Head = node;
}

void DmxSafeDump::liquidateNodes() {
    Node* node = m_Head;
    // The list already reads as empty while the destructors run, and each link is read before its
    // node is destroyed.
    m_Head = nullptr;
    while (node) {
        Node* next = node->m_Next;
        node->~Node();
        gameAllocator.free(node);
        node = next;
    }
}

int DmxSafeDump::count() const {
    int n = 0;
    for (const Node* node = m_Head; node; node = node->m_Next) ++n;
    return n;
}

void DmxProcessDump::addNode(Node* node) {
    node->m_Prev = nullptr;
    node->m_Next = m_Head;
    if (m_Head) m_Head->m_Prev = node;
    m_Head = node;
}

// The node must be on this list or on none. Clearing its links at the end makes it ready for
// another addNode.
void DmxProcessDump::remNode(Node* node) {
    if (node->m_Prev) node->m_Prev->m_Next = node->m_Next;
    if (node->m_Next) node->m_Next->m_Prev = node->m_Prev;
    if (m_Head == node) m_Head = node->m_Next;
    node->m_Prev = nullptr;
    node->m_Next = nullptr;
}

void DmxProcessDump::liquidateNodes() {
    Node* node = m_Head;
    m_Head = nullptr;
    while (node) {
        Node* next = node->m_Next;
        // Only processables are ever listed.
        static_cast<DmxProcessable*>(node)->~DmxProcessable();
        gameAllocator.free(node);
        node = next;
    }
}

bool DmxProcessDump::contains(const Node* node) const {
    for (const Node* n = m_Head; n; n = n->m_Next)
        if (n == node) return true;
    return false;
}

int DmxProcessDump::count() const {
    int n = 0;
    for (const Node* node = m_Head; node; node = node->m_Next) ++n;
    return n;
}
