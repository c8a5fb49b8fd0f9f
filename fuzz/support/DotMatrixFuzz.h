#pragma once
// A dot-matrix device for one fuzz input: its own load repository, the
// input as a quiet stream, and the shared image copies freed when it goes.
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qe/Loadable.h"
#include "qe/Stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace QeFuzz {

struct DotMatrixInput {
    DotMatrixInput(const uint8_t* data, size_t size) : stream(data, static_cast<int>(size)) {
        device->setLoadRepository(&repository);
        stream.setErrorHandler(&quiet);
    }
    ~DotMatrixInput() {
        device.reset();
        dotMatrixImageRepository.destroy();
    }
    DotMatrixInput(const DotMatrixInput&) = delete;
    DotMatrixInput& operator=(const DotMatrixInput&) = delete;

    Qe::LoadRepository repository;
    std::unique_ptr<DotMatrixDevice> device = std::make_unique<DotMatrixDevice>();
    Qe::MemoryInputStream stream;
    Qe::NullInputStreamErrorHandler quiet;
};

} // namespace QeFuzz
