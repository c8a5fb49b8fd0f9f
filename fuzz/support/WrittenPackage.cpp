#include "support/WrittenPackage.h"
#include "support/SeedHelpers.h"

#include <cstring>

namespace QeFuzz {

WrittenPackage writePackageOf(uint8_t how, const uint8_t* data, size_t size) {
    WrittenPackage out;
    out.content.assign(data, data + size);
    if ((how & 0x20) && size > 0) {
        size_t const lengths[] = {65535, 65536, 65537, 131073, 262145};
        size_t const length = lengths[size % 5];
        out.content.reserve(length);
        while (out.content.size() < length)
            out.content.push_back(data[out.content.size() % size]);
    }
    int const mode = (how & 7) % 5;
    out.package = package({{"m.bin", out.content, mode, (how & 8) != 0}, {"n.bin", bytesOf("next member"), 0, false}},
                          (how & 0x10) ? 2 : 1);
    return out;
}

void expectMember(const WrittenPackage& written, const uint8_t* got, size_t n, const char* what) {
    if (n != written.content.size() || (n > 0 && std::memcmp(got, written.content.data(), n) != 0))
        fault(what);
}

} // namespace QeFuzz
