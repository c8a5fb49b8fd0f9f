// Random unit vectors for particle emitters.
#include "qe/Random.h"
#include "qe/Vector.h"

#include <cmath>

namespace Qe {

namespace {

// Turns random numbers into unit vectors: u1 picks the angle around the z axis and z the height.
// Equal steps in z cover equal areas of the sphere, so an even z gives an even spread.
void setOnSphere(Vector3_float& v, float u1, float z) {
    float phi = 6.2831855f * u1;
    // Rounding may push z * z just above 1; the clamp keeps sqrt from returning NaN.
    float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    v.set(std::sin(phi) * r, std::cos(phi) * r, z);
}

} // namespace

void Vector3_float::setToRandom_unit(FastRandom& random) {
    float u1 = random.nextUnit();
    float u2 = random.nextUnit();
    setOnSphere(*this, u1, 2.0f * u2 - 1.0f);
}

void Vector3_float::setToRandom_unit_z(FastRandom& random, float angle1, float angle2) {
    float u1 = random.nextUnit();
    float u2 = random.nextUnit();
    float c1 = std::cos(angle1);
    float c2 = std::cos(angle2);
    // Runs from cos(angle2) at u2 = 0 to cos(angle1) at u2 = 1: angles 0 and pi/2 give heights 0
    // to 1, a half sphere.
    setOnSphere(*this, u1, c2 + (c1 - c2) * u2);
}

} // namespace Qe
