#pragma once
// The two intrusive lists through which a dot-matrix device owns what it
// created. Objects live in the game's block allocator; liquidating a list
// runs each destructor and hands the memory back to the allocator.
#include "shell/Globals.h"

#include <new>

class DmxSafeDump {
public:
    class Node {
    public:
        Node() = default;
        virtual ~Node() = default;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        Node* m_Next = nullptr;
    };

    // Pushes to the front.
    void addNode(Node* node);
    void liquidateNodes();
    int count() const;

    Node* m_Head = nullptr;
};

class DmxProcessDump {
public:
    class Node {
    public:
        Node() = default;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        Node* m_Prev = nullptr;
        Node* m_Next = nullptr;

    protected:
        ~Node() = default;
    };

    void addNode(Node* node);
    void remNode(Node* node);
    void liquidateNodes();
    bool contains(const Node* node) const;
    int count() const;

    Node* m_Head = nullptr;
};

// A node of a process list that the device advances once per frame.
class DmxProcessable : public DmxProcessDump::Node {
public:
    virtual void update(float dt) = 0;
    virtual ~DmxProcessable() = default;
};

// Makes a T in the game's block allocator; the lists above free it.
template <class T, class... Args>
T* dmxNew(Args&&... args) {
    return new (gameAllocator.allocate(static_cast<int>(sizeof(T)))) T(static_cast<Args&&>(args)...);
}
