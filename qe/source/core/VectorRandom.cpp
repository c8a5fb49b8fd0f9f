// Random unit vectors for particle emitters.
#include "qe/Random.h"
#include "qe/Vector.h"

#include <bit>
#include <cmath>

namespace Qe {

namespace {

// One generator step as a float in [0, 1): the top 23 bits of the new state
// become the mantissa of a float in [1, 2).
float nextUnit(FastRandom& random) {
    // getU32 with the full mask draws exactly once and returns the whole state.
    u32 state = random.getU32(0xFFFFFFFFu);
    return std::bit_cast<float>(0x3F800000u | (state >> 9)) - 1.0f;
}

void setOnSphere(Vector3_float& v, float u1, float z) {
    float phi = 6.2831855f * u1;
    float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    v.set(std::sin(phi) * r, std::cos(phi) * r, z);
}

} // namespace

void Vector3_float::setToRandom_unit(FastRandom& random) {
    float u1 = nextUnit(random);
    float u2 = nextUnit(random);
    setOnSphere(*this, u1, 2.0f * u2 - 1.0f);
}

void Vector3_float::setToRandom_unit_z(FastRandom& random, float angle1, float angle2) {
    float u1 = nextUnit(random);
    float u2 = nextUnit(random);
    float c1 = std::cos(angle1);
    float c2 = std::cos(angle2);
    setOnSphere(*this, u1, c2 + (c1 - c2) * u2);
}

} // namespace Qe
