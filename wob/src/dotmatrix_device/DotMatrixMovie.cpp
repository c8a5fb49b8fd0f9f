/*
 * Plays a sequence of images by advancing a float position, counted in frames from 0, while the
 * movie sits on its device's playing list. Loading fills one block of frames from the game
 * allocator; update() moves the position, wraps it at the loop's end and goes idle past the last
 * frame; currentFrame() turns the position into an index. After construction, list changes go
 * through setPlaying_(), which keeps m_Playing in step with the list the movie is on.
 */
#include "dotmatrix_device/DotMatrixMovie.h"

#include "dotmatrix_device/DotMatrixImage.h"
#include "dotmatrix_device/DotMatrixLog.h"
#include "qe/Stream.h"

#include <bit>
#include <cmath>

DotMatrixMovie::DotMatrixMovie(DmxProcessDump& playing, DmxProcessDump& idle, DmxSafeDump&, float frameRate)
    : m_PlayingList(playing), m_IdleList(idle), m_Speed(frameRate) {
    // Matches m_Playing, which starts false.
    m_IdleList.addNode(this);
}

DotMatrixMovie::~DotMatrixMovie() { freeFrames_(); }

void DotMatrixMovie::freeFrames_() {
    // The frames were built with placement new, so their destructors are called by hand before the
    // block goes back.
    for (int i = 0; i < m_FrameCount; ++i) m_Frames[i].~DotMatrixImage();
    if (m_Frames) gameAllocator.free(m_Frames);
    m_Frames = nullptr;
    m_FrameCount = 0;
}

const DotMatrixImage& DotMatrixMovie::frame(int i) const { return m_Frames[i]; }

void DotMatrixMovie::setPlaying_(bool playing) {
    // Without this test a repeated call would remove the movie from a list it is not on.
    if (playing == m_Playing) return;
    if (playing) {
        m_IdleList.remNode(this);
        m_PlayingList.addNode(this);
    } else {
        m_PlayingList.remNode(this);
        m_IdleList.addNode(this);
    }
    m_Playing = playing;
}

// Leaves the loop fields and the current list alone; a playing movie goes on from frame 0.
void DotMatrixMovie::reset() {
    m_Position = 0.0f;
    m_Speed = std::fabs(m_Speed);
}

void DotMatrixMovie::playForward(int frame) {
    m_Position = static_cast<float>(frame);
    m_Speed = std::fabs(m_Speed);
    setPlaying_(true);
}

// The position stays, so currentImage() keeps giving the frame the movie stopped at.
void DotMatrixMovie::stop() { setPlaying_(false); }

void DotMatrixMovie::update(float dt) {
    m_Position += m_Speed * dt;
    // The end frame belongs to the loop and gets its full time, hence the + 1. A negative loop
    // count repeats without being counted down.
    if (m_LoopsRemaining != 0 && m_Position >= static_cast<float>(m_LoopEnd) + 1.0f) {
        // Every jump moves back by the loop's length; the jumps a large step
        // needs are taken at once. A loop whose jump would not move the
        // position back (start after end), or a position no longer finite,
        // ends the looping instead of repeating for ever.
        const double length = static_cast<double>(m_LoopEnd) + 1.0 - m_LoopStart;
        if (!(length > 0.0) || !std::isfinite(m_Position)) {
            m_LoopsRemaining = 0;
        } else {
            // Loop 2 to 5 at position 14.5: length 4, over 8.5, so 3 jumps lead to 2.5. With only
            // 2 loops left it takes 2 jumps, lands on 6.5 and plays on past the loop.
            const double over = static_cast<double>(m_Position) - (static_cast<double>(m_LoopEnd) + 1.0);
            double jumps = std::floor(over / length) + 1.0;
            if (m_LoopsRemaining > 0 && jumps > m_LoopsRemaining) jumps = m_LoopsRemaining;
            m_Position = static_cast<float>(static_cast<double>(m_Position) - jumps * length);
            if (m_LoopsRemaining > 0) m_LoopsRemaining -= static_cast<int>(jumps);
        }
    }
    // With 10 frames the movie goes idle above 10.0, once frame 9 has had its time.
    if (m_Playing && m_Position > static_cast<float>(m_FrameCount)) setPlaying_(false);
}

int DotMatrixMovie::currentFrame() const {
    // Written so that a position that is not a number, or past the int
    // range, never converts.
    if (m_FrameCount <= 0 || !(m_Position >= 1.0f)) return 0;
    // With 10 frames, 9.7 and 12.0 both give frame 9, so a movie that ran out holds its last
    // image.
    if (m_Position >= static_cast<float>(m_FrameCount)) return m_FrameCount - 1;
    return static_cast<int>(m_Position);
}

const DotMatrixImage* DotMatrixMovie::currentImage() const {
    return m_FrameCount > 0 ? &m_Frames[currentFrame()] : nullptr;
}

namespace {
void writeBe32(Qe::OutputStream& out, u32 v) {
    const u8 b[4] = {static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
    out.writeSafe(b, 4);
}
} // namespace

void DotMatrixMovie::saveState(Qe::OutputStream& out) const {
    const bool loops = m_LoopsRemaining != 0;
    // Fields that are zero are left out, and loadState() restores them as zero. Playing at
    // position 2.5 and speed 30 without a loop gives flags 7 and a record of 9 bytes. The loop's
    // start and end are dropped once no loops remain.
    const u8 flags = static_cast<u8>((m_Playing ? 1 : 0) | (m_Position != 0.0f ? 2 : 0) | (m_Speed != 0.0f ? 4 : 0) |
                                     (loops ? 8 : 0));
    out.writeSafe(&flags, 1);
    if (flags & 2) writeBe32(out, std::bit_cast<u32>(m_Position));
    if (flags & 4) writeBe32(out, std::bit_cast<u32>(m_Speed));
    if (loops) {
        writeBe32(out, static_cast<u32>(m_LoopStart));
        writeBe32(out, static_cast<u32>(m_LoopEnd));
        writeBe32(out, static_cast<u32>(m_LoopsRemaining));
    }
}

bool DotMatrixMovie::loadState(Qe::InputStream& in) {
    u8 flags = 0;
    if (!in.read_u8(flags)) return false;
    // Everything is read into locals first, so a bad record returns before the movie is touched.
    float position = 0.0f, speed = 0.0f;
    s32 loopStart = 0, loopEnd = 0, loops = 0;
    if ((flags & 2) && (!in.read_be_float(position) || !std::isfinite(position))) return false;
    if ((flags & 4) && (!in.read_be_float(speed) || !std::isfinite(speed))) return false;
    if ((flags & 8) && (!in.read_be_s32(loopStart) || !in.read_be_s32(loopEnd) || !in.read_be_s32(loops)))
        return false;
    m_Position = position;
    m_Speed = speed;
    m_LoopStart = loopStart;
    m_LoopEnd = loopEnd;
    m_LoopsRemaining = loops;
    setPlaying_((flags & 1) != 0);
    return true;
}

bool DotMatrixMovie::loadableLoad(Qe::LoadEvents* events) {
    Qe::InputStream* stream = DotMatrixFiles::open(m_Path);
    if (!stream) return true;
    loadableLoad(m_Path, *stream, events);
    DotMatrixFiles::close(*stream);
    return true;
}

bool DotMatrixMovie::loadableLoad(const Qe::PureString& path, Qe::InputStream& stream, Qe::LoadEvents*) {
    freeFrames_();
    const char* why = nullptr;
    u16 count = 0;
    if (!stream.read_u16(count)) why = "the frame count is cut short";
    // A frame is at least its 4-byte size: refuse counts the file cannot
    // back before allocating the frames.
    else if (!stream.mayHold_(4ll * count)) why = "the frame count is larger than the file";
    if (!why && count > 0) {
        m_Frames = static_cast<DotMatrixImage*>(gameAllocator.allocate(static_cast<int>(sizeof(DotMatrixImage)) * count));
        // All frames are constructed before the count is set and the first one is read, so
        // freeFrames_() can destroy the whole set if a read fails.
        for (int i = 0; i < count; ++i) new (&m_Frames[i]) DotMatrixImage();
        m_FrameCount = count;
        // New frames have border -1, so read() takes the plain form. The first bad frame ends the
        // loop and costs the movie all its frames.
        for (int i = 0; i < count && !why; ++i) m_Frames[i].read(stream, why);
    }
    if (why) {
        log_dotmatrix.write(Qe::ERROR, "movie %n: %n; the movie stays without frames", path, why);
        freeFrames_();
    }
    m_Position = 0.0f;
    m_Speed = std::fabs(m_Speed);
    return why == nullptr;
}
