#pragma once
// The creators and type records of the animation channel classes, shared by
// the files that define channels.
#include "qe/AnimationChannel.h"
#include "qe/Stream.h"

namespace Qe {

// Creates T and lets it read its payload; null (and nothing kept) when the
// payload is malformed.
template <class T>
class ChannelLoader : public AnimationChannel_creator {
public:
    AnimationChannel* create(InputStream& stream, int depth) const override
    {
        T* channel = new T;
        bool ok;
        if constexpr (requires { channel->read(stream, depth); })
            ok = channel->read(stream, depth);
        else
            ok = channel->read(stream);
        if (!ok) {
            delete channel;
            return nullptr;
        }
        return channel;
    }
};

} // namespace Qe

// Each class's creator is named after it.
#define QE_CHANNEL_CREATOR(Class, Creator)                                                                   \
    namespace Qe {                                                                                           \
    class Creator : public ChannelLoader<Class> {};                                                          \
    const Creator Creator##_instance;                                                                        \
    }

#define QE_CHANNEL_TYPE(Class, Parent, Creator)                                                              \
    template <>                                                                                              \
    const Qe::AnimationChannelDerivedInfo                                                                    \
        Qe::TypeInfoableDerived<Qe::Class, Qe::AnimationChannelDerivedInfo, Qe::Parent>::m_stypeInfo{        \
            static_cast<int>(Qe::Class::TypeId), #Class,                                                     \
            const_cast<Qe::AnimationChannelDerivedInfo&>(Qe::Parent::m_stypeInfo), Qe::Creator##_instance};

