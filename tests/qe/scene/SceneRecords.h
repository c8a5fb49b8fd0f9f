#pragma once
// Byte records of scene objects as model files hold them, built in tests,
// and the creators that read them.
#include "qe/ModelMeta.h"
#include "qe/Space.h"
#include "qe/Stream.h"

#include <cstring>
#include <string>
#include <vector>

namespace SceneTest {

struct Record {
    std::vector<unsigned char> bytes;

    Record& u8(unsigned v)
    {
        bytes.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    Record& u32(unsigned v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    Record& f32(float v)
    {
        unsigned u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    Record& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The node part: state word, the ignored word, name (255: none), flags,
    // no user properties, no user data.
    Record& node(unsigned state = 0, const char* name = nullptr, unsigned nodeFlags = 0, unsigned userFlags = 0)
    {
        u32(state).u32(0);
        if (name)
            u8(static_cast<unsigned>(std::strlen(name))).text(name);
        else
            u8(255);
        return u32(nodeFlags).u32(userFlags).u32(0xFFFFFFFFu).u32(0);
    }
    Record& matrix(const float* m)
    {
        for (int i = 0; i < 16; ++i)
            f32(m[i]);
        return *this;
    }
    // The node part, an identity local matrix, no constraints.
    Record& transformable(const char* name = nullptr)
    {
        node(0, name);
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        return matrix(identity).u32(0);
    }
};

// Runs the creator registered for `typeId` under the node root.
inline Qe::Fp::Space* createNode(unsigned typeId, const Record& record, Qe::ModelMeta& meta)
{
    Qe::MemoryInputStream stream(record.bytes.data(), static_cast<int>(record.bytes.size()));
    const Qe::Fp::SpaceInfo* info = Qe::Fp::Space::m_stypeInfo.findWithCreator(typeId);
    if (!info)
        return nullptr;
    return info->creator().create(stream, meta);
}

// Deletes the nodes a test made (children first is not needed: nodes
// detach themselves).
struct Nodes {
    std::vector<Qe::Fp::Space*> list;
    template <class T>
    T* add(T* node)
    {
        list.push_back(node);
        return node;
    }
    ~Nodes()
    {
        for (Qe::Fp::Space* n : list)
            delete n;
    }
};

} // namespace SceneTest
