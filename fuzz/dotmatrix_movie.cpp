// Dot-matrix movie files: whatever loads must play, loop and draw every
// frame inside the present buffer; what does not load leaves no frames.
#include "FuzzTarget.h"

#include "qedmd/DmdWriter.h"
#include "support/DotMatrixFuzz.h"
#include "support/SeedHelpers.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

void run(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return;
    QeFuzz::DotMatrixInput input(data, size);
    DotMatrixDevice& device = *input.device;
    DotMatrixMovie* movie = device.createMovie("fuzz.dmm", 30.0f);
    if (!movie->loadableLoad("fuzz.dmm", input.stream, nullptr) && movie->frameCount() != 0)
        QeFuzz::fault("a movie that failed to load kept frames");
    movie->m_LoopStart = 1;
    movie->m_LoopEnd = movie->frameCount() / 2;
    movie->m_LoopsRemaining = size & 1 ? -1 : 2;
    movie->playForward(0);
    for (int frame = 0; frame < 90; ++frame) {
        device.process(1.0f / 60.0f);
        device.clearPresentBuffer(0);
        if (movie->frameCount() == 0 && movie->currentImage()) QeFuzz::fault("a movie without frames drew");
        for (int x : {-3, 60}) device.drawImage(movie->currentImage(), x, -1, 0, 0, 128, 32);
    }
    for (int i = 0; i < DotMatrixDevice::kDots; ++i)
        if (device.presentBuffer()[i] > 2) QeFuzz::fault("a dot outside the levels was drawn");
}

void seeds(QeFuzz::Seeds& out) {
    QeDmd::Bytes bytes;
    std::string error;
    QeDmd::writeMovie({{"#-. ", "    "}, {"....", "####"}, {"#-. ", "    "}}, bytes, error);
    out.add("three_frames.dmm", bytes);
    out.add("odd_sizes.dmm", QeFuzz::Bytes{0x02, 0x00, 0x03, 0x00, 0x01, 0x00, 0x05, 0x00, 0x01, 0x00, 0xE4});
    out.add("no_frames.dmm", QeFuzz::Bytes{0x00, 0x00});
    // The demo table's initials selector.
    for (auto& [name, movie] : QeFuzz::contentMembers(".dmm")) out.add("content_" + name, std::move(movie));
}

} // namespace

QE_FUZZ_TARGET(dotmatrix_movie, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
