// Must-succeed reads of the math types: floats in field order, 4 bytes each.
#include "qe/BoundingVolume.h"
#include "qe/Matrix.h"
#include "qe/Stream.h"
#include "qe/Vector.h"

namespace Qe {

// Each read advances the stream, so the three statements must stay in this order; 12 bytes in all.
void Tuple3_float::read_le(InputStream& in) {
    x = in.fread_float();
    y = in.fread_float();
    z = in.fread_float();
}

void Tuple3_float::read_be(InputStream& in) {
    x = in.fread_be_float();
    y = in.fread_be_float();
    z = in.fread_be_float();
}

// Two corners of 12 bytes each, min first.
void Aabb_float::read_le(InputStream& in) {
    min.read_le(in);
    max.read_le(in);
}

// The radius follows the 12 bytes of the center, 16 bytes in all.
void BoundingSphere_float::read_le(InputStream& in) {
    center.read_le(in);
    radius = in.fread_float();
}

void BoundingSphere_float::read_be(InputStream& in) {
    center.read_be(in);
    radius = in.fread_be_float();
}

void Matrix_float::read_le(InputStream& in) {
    // Index order means axis 0 with its fourth element comes first; 64 bytes.
    for (float& e : m) e = in.fread_float();
}

void Matrix_float::read_be(InputStream& in) {
    for (float& e : m) e = in.fread_be_float();
}

} // namespace Qe
