// The framed channel's cutter over any received bytes: every frame it hands
// out lies within the bytes, and the cut never claims more than it was given.
#include "FuzzTarget.h"

#include "Process/PlatformLib/TCPChannel.h"

#include <cstring>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

struct Span {
    const char* begin;
    const char* end;
    long total = 0;
};

void visit(void* context, const char* message, int size) {
    Span& span = *static_cast<Span*>(context);
    if (size < 0 || message < span.begin || message + size > span.end)
        QeFuzz::fault("a frame outside the received bytes");
    span.total += size;
}

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return;
    // An exact copy, so reading past the end is caught.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Span span{bytes.data(), bytes.data() + bytes.size()};
    const int used = PlatformLib::TCPChannel::CutFrames(bytes.data(), static_cast<int>(size), visit, &span);
    if (used < 0 || used > static_cast<int>(size) || span.total > used)
        QeFuzz::fault("the cut claims bytes it was not given");
}

// A frame as the channel writes one: length (2 bytes, high first), padding
// count (1 byte), payload.
std::string frame(const std::string& body, int padding = 0) {
    const unsigned n = static_cast<unsigned>(body.size());
    return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF), static_cast<char>(padding)} + body;
}

void seeds(QeFuzz::Seeds& out) {
    out.add("one_frame", frame("{\"a\":1}"));
    out.add("two_frames_and_a_part", frame("hello") + frame("") + frame("world").substr(0, 6));
    out.add("padded", frame(std::string("block\0\0\0", 8), 3) + frame("xx", 2));
    out.add("empty", std::string());
}

} // namespace

QE_FUZZ_TARGET(tcp_frames, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
