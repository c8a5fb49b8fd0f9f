// Animation files, instances, iterators and cross-fade states.
#include "qe/Animation.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/Stream.h"

#include <cmath>

namespace Qe::Fp {

namespace {

constexpr u32 FileMagic = 0xCD1A4551u;  // "QE", 0x1A, 0xCD read little-endian
constexpr s32 CategoryKeys = 0x100000;

bool malformed(const PureString& path, const char* why)
{
    log_scene.write(ERROR, "animation %n: %n", path, why);
    return false;
}

// Skips a u32 byte count and that many bytes.
bool skipCounted(InputStream& stream)
{
    u32 n;
    if (!stream.read_u32(n)) return false;
    if (!stream.mayHold_(n)) return false;
    return stream.skip(n);
}

} // namespace

Animation::~Animation()
{
    clear_();
}

void Animation::clear_()
{
    clips.resize(0);
    nodes.resize(0);
}

// Magic and version are checked before load writes any member, so a wrong header leaves the object
// as it was. A failure inside load can leave clips and nodes half filled, hence clear_ before the
// error return.
bool Animation::loadableLoad(const PureString& path, InputStream& stream, LoadEvents* events)
{
    u32 magic = 0, version = 0;
    if (!stream.read_u32(magic) || magic != FileMagic) return malformed(path, "not an animation file");
    if (!stream.read_u32(version) || version != Version) return malformed(path, "not version 64");
    if (!load(stream, events)) {
        clear_();
        return malformed(path, "the file is malformed");
    }
    return true;
}

bool Animation::load(InputStream& stream, LoadEvents*)
{
    u32 revision, reserved, flags;
    if (!stream.read_u32(revision) || !stream.read_u32(reserved) || !stream.read_float(length)) return false;
    // Files below revision 7 store no rate. With 1.0 one frame lasts one second, so the loop
    // period equals length.
    framesPerSecond = 1.0f;
    if (revision >= 7 && !stream.read_float(framesPerSecond)) return false;
    if (!stream.read_u32(flags)) return false;
    loopMode = flags & 1;
    if (flags & 2) {
        // The information block is skipped without interpretation.
        for (int i = 0; i < 4; ++i)
            if (!stream.read_u32(reserved)) return false;
        if (!skipCounted(stream) || !skipCounted(stream)) return false;
        for (int i = 0; i < 3; ++i)
            if (!stream.read_u32(reserved)) return false;
    }

    u32 clipCount;
    // A clip record takes at least 9 bytes.
    if (!stream.read_u32(clipCount) || clipCount > 0x7FFFFFF || !stream.mayHold_(static_cast<s64>(clipCount) * 9)) {
        log_scene.write(ERROR, "animation: the clip count exceeds the data");
        return false;
    }
    clips.resize(static_cast<int>(clipCount));
    for (int i = 0; i < clips.count; ++i) {
        Clip& clip = clips[i];
        u8 n;
        if (!stream.read_u8(n)) return false;
        if (n > MaxClipName) {
            log_scene.write(ERROR, "animation: a clip name is longer than %n bytes", static_cast<int>(MaxClipName));
            return false;
        }
        clip.nameLength = n;
        if (stream.read(clip.name, n) != n || !stream.read_float(clip.start) || !stream.read_float(clip.end))
            return false;
    }

    u32 channelCount;
    // A channel record takes at least 12 bytes.
    if (!stream.read_u32(channelCount) || channelCount > 0x7FFFFFF ||
        !stream.mayHold_(static_cast<s64>(channelCount) * 12)) {
        log_scene.write(ERROR, "animation: the channel count exceeds the data");
        return false;
    }
    nodes.resize(static_cast<int>(channelCount));
    for (int i = 0; i < nodes.count; ++i) {
        Node& node = nodes[i];
        if (!stream.read_s32(node.key)) return false;
        node.name = IString();
        if (node.key >= CategoryKeys) {
            u8 n;
            if (!stream.read_u8(n)) return false;
            // A length byte of 255 means no name, so a stored name has at most 254 bytes and fits
            // text. Length 0 passes through the read and gives an empty name.
            if (n != 255) {
                char text[255];
                if (stream.read(text, n) != n) return false;
                node.name = IString(PureString(text, n));
            }
        }
        u32 typeId;
        if (!stream.read_s32(node.valueIndex) || !stream.read_u32(typeId)) return false;
        // Type id 0 marks a node without a channel; no payload follows, so the loop goes straight
        // to the next record. Code that walks nodes must expect a null channel.
        if (typeId == 0) {
            node.channel = nullptr;
            continue;
        }
        AnimationChannel_float* channel = createAnimationChannel(stream, typeId);
        if (!channel) return false;
        node.channel = channel;
    }
    return true;
}

void Animation::loadableDestroy()
{
    name = IString();
    clear_();
}

// Linear search: of several clips with the same name the first wins. Null text and an unknown name
// both give -1, which clipIndexByName turns into a fatal error.
int Animation::findClipIndexByName(const PureString& text) const
{
    if (text.isNull()) return -1;
    for (int i = 0; i < clips.count; ++i)
        if (clips[i].nameView() == text) return i;
    return -1;
}

int Animation::clipIndexByName(const PureString& text) const
{
    int i = findClipIndexByName(text);
    if (i < 0) fatal("Animation: no clip has the name asked for");
    return i;
}

// ---- instances --------------------------------------------------------------------

void AnimationInstance::add(Animatable& target, int valueIndex, AnimationChannel_float& channel)
{
    Node& node = nodes.add();
    node.animatable = &target;
    node.valueIndex = valueIndex;
    node.channel = &channel;
}

// Moves the later nodes down and keeps their order, because iterators and states lay out their
// bytes in node order. index must name an existing node, and bound iterators and states need
// initialize again afterwards.
void AnimationInstance::remove(int index)
{
    for (int i = index; i + 1 < nodes.count; ++i) {
        nodes[i].animatable = nodes[i + 1].animatable;
        nodes[i].valueIndex = nodes[i + 1].valueIndex;
        nodes[i].channel = nodes[i + 1].channel;
    }
    nodes.resize(nodes.count - 1);
}

bool AnimationInstance::supportsStates() const
{
    for (int i = 0; i < nodes.count; ++i)
        if (!nodes[i].channel->supportsStates()) return false;
    return true;
}

// ---- iterators ----------------------------------------------------------------------

void AnimationIterator::initialize(const AnimationInstance& bound)
{
    // Sizes one block for all channels, cacheSize bytes each, in node order. A block of the right
    // size keeps its old bytes, so setToAndApply must run before forwardToAndApply to write fresh
    // positions.
    instance = &bound;
    int total = 0;
    for (int i = 0; i < bound.nodes.count; ++i) total += bound.nodes[i].channel->cacheSize();
    if (total != cache.count) {
        cache.destroy();
        cache.resize_tight(total);
    }
}

// Folds a looping time into one period. Length 30 at 15 frames per second gives a period of 2, so
// t = 4.5 becomes 0.5, which the callers scale to frame 7.5.
float AnimationIterator::localTime_(float t) const
{
    if (instance->loopMode == 0) return t;
    float period = instance->length / instance->framesPerSecond;
    // The negated test catches a NaN period as well as zero, for which fmod would return NaN.
    if (!(period > 0.0f)) return 0.0f;
    return std::fmod(t, period);
}

void AnimationIterator::setToAndApply(float t)
{
    time = t;
    localTime = localTime_(t);
    float frame = localTime * instance->framesPerSecond;
    // One cursor runs through all channels. Each must advance it by its own cacheSize, or the
    // later channels use the wrong bytes.
    Pointer cursor{cache.items};
    for (int i = 0; i < instance->nodes.count; ++i) {
        auto const& node = instance->nodes[i];
        node.channel->setToAndApply(frame, *node.animatable, node.valueIndex, cursor);
    }
}

void AnimationIterator::forwardToAndApply(float t)
{
    time = t;
    float local = localTime_(t);
    // Channels may step onward from their stored position only if the local time grew. With a
    // period of 2, going from 1.9 to 2.1 wraps to 0.1, so they are set afresh instead; an
    // unchanged time does the same.
    bool forward = local > localTime;
    float frame = local * instance->framesPerSecond;
    Pointer cursor{cache.items};
    for (int i = 0; i < instance->nodes.count; ++i) {
        auto const& node = instance->nodes[i];
        if (forward)
            node.channel->forwardToAndApply(frame, *node.animatable, node.valueIndex, cursor);
        else
            node.channel->setToAndApply(frame, *node.animatable, node.valueIndex, cursor);
    }
    localTime = local;
}

// ---- states -------------------------------------------------------------------------

void AnimationState::initialize(const AnimationInstance& bound)
{
    instance = &bound;
    int total = 0;
    for (int i = 0; i < bound.nodes.count; ++i) total += bound.nodes[i].channel->stateSize();
    if (total != buffer.count) {
        buffer.destroy();
        buffer.resize_tight(total);
    }
}

// loopMode plays no part here: t is scaled to frames and passed on as it is.
void AnimationState::set(float t)
{
    float frame = t * instance->framesPerSecond;
    Pointer state{buffer.items};
    for (int i = 0; i < instance->nodes.count; ++i) instance->nodes[i].channel->getState(frame, state);
}

// All three states must be bound to the same node list, as the pointers advance together and no
// sizes are compared. Stepped flags take the value of to at any weight.
void AnimationState::setInterpolated(float weight, const AnimationState& from, const AnimationState& to)
{
    Pointer out{buffer.items};
    ConstPointer a{from.buffer.items};
    ConstPointer b{to.buffer.items};
    for (int i = 0; i < instance->nodes.count; ++i) instance->nodes[i].channel->interpolateState(out, weight, a, b);
}

void AnimationState::apply() const
{
    // Pointer wants writable bytes, hence the cast in a const method. An applyState must only read
    // through it, or apply would alter the state.
    Pointer state{const_cast<u8*>(buffer.items)};
    for (int i = 0; i < instance->nodes.count; ++i) {
        auto const& node = instance->nodes[i];
        node.channel->applyState(state, *node.animatable, node.valueIndex);
    }
}

} // namespace Qe::Fp
