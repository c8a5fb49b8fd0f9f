#pragma once
// The oracle of the package readers: a package the project's writer makes
// from fuzzed bytes must read back as those bytes.
#include "FuzzTarget.h"

#include <string>

namespace QeFuzz {

// The member "m.bin" (followed by a small stored "n.bin", so a reader that
// runs past its member's end is seen) and the package holding it.
struct WrittenPackage {
    Bytes content;
    Bytes package;
};

// `how` picks the form: bits 0-2 the mode (0 stored, 1-4 compressed; taken
// modulo 5), bit 3 block checks, bit 4 variant 2, bit 5 large: the bytes
// repeated to a length around the 64 KiB chunks readers work in (64 KiB - 1
// up to 256 KiB + 1, chosen by the bytes' length).
WrittenPackage writePackageOf(uint8_t how, const uint8_t* data, size_t size);

// Stops with `what` and the form when `got` is not the member.
void expectMember(const WrittenPackage& written, const uint8_t* got, size_t n, const char* what);

} // namespace QeFuzz
