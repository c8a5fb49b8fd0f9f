#include "dotmatrix_device/DotMatrixDevice.h"

#include <cstring>

DotMatrixDevice::DotMatrixDevice() : m_PresentBuffer(new u8[kDots]) {}

DotMatrixDevice::~DotMatrixDevice() {
    delete[] m_PresentBuffer;
    for (DotMatrixDisplay* d : m_Displays) delete d;
}

DotMatrixDisplay* DotMatrixDevice::createDisplay() { return m_Displays.add(new DotMatrixDisplay()); }

void DotMatrixDevice::clearPresentBuffer(unsigned int value) {
    std::memset(m_PresentBuffer, static_cast<int>(value & 0xFFu), kDots);
}

void DotMatrixDevice::process(float) {}

void DotMatrixDevice::saveState(Qe::OutputStream&) const {}

bool DotMatrixDevice::loadState(Qe::InputStream&) { return true; }
