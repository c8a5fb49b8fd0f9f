#pragma once
// An output stream over a file descriptor: files the engine writes, and the
// standard output and error (`Qe::ostr`, `Qe::estr`).
//
// On files every failure (write, seek, position, close) is fatal: a writer
// that goes on after a lost write produces a corrupt file. On the standard
// streams failures are ignored, since there is nobody left to tell.
#include "qe/Stream.h"
#include "qe/String.h"

namespace Qe {

class FileOutputStream : public OutputStream {
public:
    FileOutputStream() = default;
    // create(path).
    explicit FileOutputStream(const PureString& path);
    // Does not close: owners call close() first.
    ~FileOutputStream() override = default;

    // Creates or truncates the file (mode 0666 before the process's mask).
    // When it cannot be created the stream stays closed (descriptor -1) and
    // the first write is a fatal error. A path with a zero byte inside it is
    // refused, so the name written is always the name asked for.
    void create(const PureString& path);
    void connectToStandardOutput() { m_fd = 1; }
    void connectToStandardError() { m_fd = 2; }

    // Closes descriptors above 2 (the standard streams stay open); the
    // stream is closed (-1) afterwards in every case.
    void close() override;
    // One write; the count written (0 for size 0).
    int writeRaw(void const* data, int size) override;
    // Writes all bytes, going on after partial writes and interruptions.
    void writeSafe(void const* data, int size) override;
    int position() const override;
    bool seekSet(int offset) override;
    bool seekCurrent(int delta) override;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

    int m_fd = -1;

private:
    bool isStandard() const { return m_fd == 1 || m_fd == 2; }
};

// The standard output and standard error, connected by the system start-up.
extern FileOutputStream ostr;
extern FileOutputStream estr;

} // namespace Qe
