#pragma once
// Keyframe animation files and their playing side.
//
// Animation is one loaded `.qea` file: a length in frames, a frame rate, a
// loop flag, named clips (frame ranges) and channels that name their
// targets. AnimationInstance binds the channels to the animatables of one
// model; AnimationIterator plays an instance at a time in seconds and writes
// the values into the targets; AnimationState captures every channel's
// value at one time so two poses can be cross-faded. Callers pass seconds,
// channels work in frames (seconds x frames per second).
//
// Playing allocates nothing: iterators and states size their buffers in
// `initialize` and reuse them.
//
// Clip files arrive with downloaded tables: loading checks every count and
// length against the bytes left, logs what is wrong with a malformed file,
// frees what it built and fails; nothing in the reader stops the program.
#include "qe/AnimationChannel.h"
#include "qe/Array.h"
#include "qe/IString.h"
#include "qe/Loadable.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

namespace Qe {

class InputStream;

namespace Fp {

class Animation : public Loadable {
public:
    static constexpr u32 Version = 64;
    // Clip names are at most this long.
    enum { MaxClipName = 24 };

    struct Clip {
        u8 nameLength = 0;
        char name[MaxClipName] = {};
        float start = 0.0f;
        float end = 0.0f;

        PureString nameView() const { return PureString(name, nameLength); }
    };

    struct Node {
        // Below 0x100000 an index into the model's animatables, else a
        // category whose objects named `name` take the channel.
        s32 key = 0;
        IString name;
        s32 valueIndex = 0;
        SharedPointer<AnimationChannel_float> channel;
    };

    Animation() = default;
    ~Animation() override;

    // Reads the magic and version, then `load`. False (logged, nothing
    // kept) for a malformed file.
    bool loadableLoad(const PureString& path, InputStream& stream, LoadEvents* events) override;
    using Loadable::loadableLoad;
    // Reads the rest after the version.
    bool load(InputStream& stream, LoadEvents* events);
    // Releases the name, the clips and the channels.
    void loadableDestroy() override;

    // The first clip with the same length and bytes. A missing name is a
    // fatal error: for clips the data must contain.
    int clipIndexByName(const PureString& name) const;
    // The same, -1 when absent: for names from downloaded descriptions.
    int findClipIndexByName(const PureString& name) const;

    float length = 0.0f;
    float framesPerSecond = 1.0f;
    u32 loopMode = 0;
    DynamicArray<Clip> clips;
    DynamicArray<Node> nodes;

private:
    void clear_();
};

class AnimationInstance {
public:
    struct Node {
        Animatable* animatable = nullptr;
        s32 valueIndex = 0;
        SharedPointer<AnimationChannel_float> channel;
    };

    // Appends a node holding a reference on the channel.
    void add(Animatable& target, int valueIndex, AnimationChannel_float& channel);
    // Drops the node at `index`; iterators and states on the instance must
    // be initialised again.
    void remove(int index);
    void removeAll() { nodes.resize(0); }
    // Whether every bound channel supports states, so a caller with data
    // from a file can check before cross-fading.
    bool supportsStates() const;

    float length = 0.0f;
    float framesPerSecond = 1.0f;
    u32 loopMode = 0;
    DynamicArray<Node> nodes;
};

class AnimationIterator {
public:
    AnimationIterator() = default;
    AnimationIterator(const AnimationIterator&) = delete;
    AnimationIterator& operator=(const AnimationIterator&) = delete;

    // Binds the instance (which must outlive the iterator) and sizes the
    // cache to the channels' cursors; an equal size keeps the buffer.
    void initialize(const AnimationInstance& instance);
    // Positions every channel at `time` seconds by searching, and writes.
    void setToAndApply(float time);
    // The same for a later time, stepping the cursors; a time that did not
    // grow (equal, earlier, wrapped round) searches again.
    void forwardToAndApply(float time);

    const AnimationInstance* instance = nullptr;
    float time = 0.0f;
    float localTime = 0.0f;
    DynamicArray<u8> cache;

private:
    float localTime_(float t) const;
};

class AnimationState {
public:
    AnimationState() = default;
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    // Binds the instance and sizes the buffer to the channels' values.
    void initialize(const AnimationInstance& instance);
    // Every channel's value at `time` seconds (no looping).
    void set(float time);
    // Channel by channel, from at weight 0 to `to` at weight 1. All three
    // states are bound to instances with the same channels in order.
    void setInterpolated(float weight, const AnimationState& from, const AnimationState& to);
    // Writes the stored values into the targets.
    void apply() const;

    const AnimationInstance* instance = nullptr;
    DynamicArray<u8> buffer;
};

} // namespace Fp
} // namespace Qe
