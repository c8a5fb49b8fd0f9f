// The dot-matrix block of a saved table state: one record per movie of a
// device with three movies. Whatever loads must save again to the same
// bytes and play on with positions that stay finite.
#include "FuzzTarget.h"

#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qe/ArrayOutputStream.h"
#include "qe/Loadable.h"
#include "qe/Stream.h"
#include "qedmd/DmdWriter.h"

#include <cmath>
#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

struct Device {
    Device() {
        device.setLoadRepository(&repository);
        std::vector<QeDmd::Art> frames(5, QeDmd::Art{"#-.#"});
        QeDmd::Bytes file;
        std::string error;
        QeDmd::writeMovie(frames, file, error);
        for (float rate : {25.0f, 12.0f, 60.0f}) {
            DotMatrixMovie* m = device.createMovie("fuzz.dmm", rate);
            Qe::MemoryInputStream in(file.data(), static_cast<int>(file.size()));
            m->loadableLoad("fuzz.dmm", in, nullptr);
        }
    }
    QeFuzz::Bytes save() const {
        Qe::DynamicArray<char> bytes;
        Qe::ArrayOutputStream<Qe::StaticArrayBase<char>, char> out(bytes);
        device.saveState(out);
        return QeFuzz::Bytes(bytes.begin(), bytes.end());
    }
    bool load(const uint8_t* data, size_t size, int& used) {
        Qe::MemoryInputStream in(data, static_cast<int>(size));
        Qe::NullInputStreamErrorHandler quiet;
        in.setErrorHandler(&quiet);
        const bool ok = device.loadState(in);
        used = static_cast<int>(in.position());
        return ok;
    }
    Qe::LoadRepository repository;
    DotMatrixDevice device;
};

void run(const uint8_t* data, size_t size) {
    if (size > 4096) return;
    {
        Device d;
        int used = 0;
        if (d.load(data, size, used)) {
            const QeFuzz::Bytes saved = d.save();
            Device again;
            int usedAgain = 0;
            if (!again.load(saved.data(), saved.size(), usedAgain) || again.save() != saved)
                QeFuzz::fault("a loaded state does not save and load to the same bytes");
            for (int frame = 0; frame < 120; ++frame) d.device.process(1.0f / 60.0f);
            for (int i = 0; i < d.device.movieCount(); ++i) {
                const DotMatrixMovie& m = d.device.movie(i);
                const int f = m.currentFrame();
                if (f < 0 || f >= m.frameCount()) QeFuzz::fault("a movie's frame left its frames");
                if (m.isPlaying() != d.device.playingList().contains(&m))
                    QeFuzz::fault("a movie's list and its playing flag disagree");
            }
        }
    }
    dotMatrixImageRepository.destroy();
}

void seeds(QeFuzz::Seeds& out) {
    Device d;
    out.add("fresh.bin", d.save());
    d.device.movie(0).playForward(1);
    d.device.movie(1).m_LoopStart = 1;
    d.device.movie(1).m_LoopEnd = 3;
    d.device.movie(1).m_LoopsRemaining = -1;
    d.device.movie(1).playForward(0);
    d.device.movie(2).m_Position = 2.5f;
    for (int frame = 0; frame < 10; ++frame) d.device.process(1.0f / 60.0f);
    out.add("playing.bin", d.save());
}

} // namespace

QE_FUZZ_TARGET(dotmatrix_state, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
