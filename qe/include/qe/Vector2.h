#pragma once
// A direction on a plane (screen navigation, stick readings): two floats.
namespace Qe {

struct Vector2_float {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2_float() = default;
    constexpr Vector2_float(float x_, float y_) : x(x_), y(y_) {}
};

} // namespace Qe
