#pragma once
// A dot-matrix movie: frame images played at a speed in frames per second,
// with an optional loop. A movie is on exactly one of its device's two
// process lists: the playing list, which the device advances every frame,
// or the idle list.
#include "dotmatrix_device/DmxDump.h"
#include "qe/Loadable.h"
#include "qe/String.h"

class DotMatrixImage;

namespace Qe {
class InputStream;
class OutputStream;
} // namespace Qe

class DotMatrixMovie : public DmxProcessable, public Qe::Loadable {
public:
    DotMatrixMovie(DmxProcessDump& playing, DmxProcessDump& idle, DmxSafeDump& safeList, float frameRate);
    ~DotMatrixMovie() override;

    void reset();
    // Position at the frame, speed positive; joins the playing list once.
    void playForward(int frame);
    void stop();
    void update(float dt) override;
    // floor(position) clamped to the frames (0 without frames).
    int currentFrame() const;
    // The frame to draw; null for a movie without frames.
    const DotMatrixImage* currentImage() const;

    // One state record: flags, then position, speed and the loop fields
    // where their flag says (big-endian).
    void saveState(Qe::OutputStream& out) const;
    // False for a record cut short or with a position or speed that is
    // not finite; the movie is then left as it was.
    bool loadState(Qe::InputStream& in);

    // Opens the file the device named; a missing or broken file is logged
    // and leaves the movie without frames. Always true.
    bool loadableLoad(Qe::LoadEvents* events) override;
    bool loadableLoad(const Qe::PureString& path, Qe::InputStream& stream, Qe::LoadEvents* events) override;
    void loadableDestroy() override {}

    bool isPlaying() const { return m_Playing; }
    int frameCount() const { return m_FrameCount; }
    const DotMatrixImage& frame(int i) const;

    DmxProcessDump& m_PlayingList;
    DmxProcessDump& m_IdleList;
    bool m_Playing = false;
    DotMatrixImage* m_Frames = nullptr;
    int m_FrameCount = 0;
    float m_Position = 0.0f;
    float m_Speed;
    int m_LoopStart = 0;
    int m_LoopEnd = 0;
    int m_LoopsRemaining = 0;
    Qe::String m_Path;

private:
    void setPlaying_(bool playing);
    void freeFrames_();
};
