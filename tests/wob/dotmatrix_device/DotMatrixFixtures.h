#pragma once
// Images, fonts and movies for the dot-matrix tests, made with the writer
// and read through the loaders from memory.
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "qe/Loadable.h"
#include "qe/Stream.h"
#include "qedmd/DmdWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DmdTest {

inline QeDmd::Bytes imageFile(const QeDmd::Art& art) {
    QeDmd::Bytes bytes;
    std::string error;
    EXPECT_TRUE(QeDmd::writeImage(art, bytes, error)) << error;
    return bytes;
}

// A plain image read from its file; it lives in the block allocator, freed
// with the device that frees the rest (the tests keep one alive).
inline DotMatrixImage* loadImage(const QeDmd::Bytes& bytes) {
    DotMatrixImage* image = dmxNew<DotMatrixImage>();
    Qe::MemoryInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    const char* why = nullptr;
    EXPECT_TRUE(image->read(in, why)) << (why ? why : "");
    return image;
}

inline DotMatrixImage* loadImage(const QeDmd::Art& art) { return loadImage(imageFile(art)); }

// Loads bytes into a loadable as the repository would hand them over.
template <class T>
bool loadBytes(T& loadable, const QeDmd::Bytes& bytes) {
    Qe::MemoryInputStream in(bytes.data(), static_cast<int>(bytes.size()));
    Qe::NullInputStreamErrorHandler quiet;
    in.setErrorHandler(&quiet);
    return loadable.loadableLoad("test/dotmatrix/file", in, nullptr);
}

// The present buffer as art, one string per row ('0', '1', '2').
inline std::string row(const DotMatrixDevice& d, int y, int x0 = 0, int x1 = DotMatrixDevice::kWidth) {
    std::string s;
    for (int x = x0; x < x1; ++x) s += static_cast<char>('0' + d.presentBuffer()[y * DotMatrixDevice::kWidth + x]);
    return s;
}

// Each test's device, queueing on a repository of its own; the shared
// image copies go when it does.
struct DeviceTest : ::testing::Test {
    DeviceTest() { device->setLoadRepository(&repository); }
    void TearDown() override {
        device.reset();
        dotMatrixImageRepository.destroy();
    }
    Qe::LoadRepository repository;
    std::unique_ptr<DotMatrixDevice> device = std::make_unique<DotMatrixDevice>();
};

} // namespace DmdTest
