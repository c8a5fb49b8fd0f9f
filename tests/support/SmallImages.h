#pragma once
// The smallest pictures the engine's loaders read, for fixtures that need a
// texture file and do not care about its looks.
#include <string>

namespace QeTest {

// A 2 x 2 uncompressed 32-bit TGA, every byte `value`.
inline std::string SmallTga(unsigned char value = 0x7f)
{
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = 2;
    t[14] = 2;
    t[16] = 32;
    t[17] = 8;
    t += std::string(16, static_cast<char>(value));
    return t;
}

} // namespace QeTest
