#pragma once
// Audio-session interruptions (another program or the system takes the
// audio device for a while): the handler stops the audio output when an
// interruption begins and starts it again when it ends. The sound manager
// owns the output and forwards the interruptions to the handler (on Linux it
// turns window focus changes into them).

namespace Qe {

// The audio output the handler stops and restarts.
class AudioOutputUnit {
public:
    virtual ~AudioOutputUnit() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace Qe

class AudioNotifyHandler {
public:
    enum InterruptionType : int {
        InterruptionEnded = 0,
        InterruptionBegan = 1,
    };

    explicit AudioNotifyHandler(Qe::AudioOutputUnit* output = nullptr) : m_output(output) {}

    // The output to drive; null leaves interruptions without effect.
    void setOutput(Qe::AudioOutputUnit* output) { m_output = output; }
    Qe::AudioOutputUnit* output() const { return m_output; }

    // Began: stops the output. Ended: starts it again. Any other type is
    // ignored.
    void handleInterruption(int interruptionType);

private:
    Qe::AudioOutputUnit* m_output;
};
