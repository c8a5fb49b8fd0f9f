#pragma once
// An output stream that collects everything written to it, for tests that
// check what a printer or logger produced.
#include "qe/Stream.h"

#include <cstring>
#include <string>

namespace QeTest {

class TextSink : public Qe::OutputStream {
public:
    std::string bytes;

    void close() override {}
    int writeRaw(void const* p, int n) override {
        writeSafe(p, n);
        return n;
    }
    void writeSafe(void const* p, int n) override { bytes.append(static_cast<const char*>(p), static_cast<size_t>(n)); }
    int position() const override { return static_cast<int>(bytes.size()); }

    // The bytes read as 16-bit units, for the 16-bit printers.
    std::u16string units() const {
        std::u16string out(bytes.size() / 2, u'\0');
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }
};

} // namespace QeTest
