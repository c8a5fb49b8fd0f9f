// Bitmap storage and the box down-scalers.
#include "qe/Bitmap.h"

namespace Qe {

// Hands out and takes back blocks through the bitmap's allocator or, without one, the global heap,
// and shrinks images by averaging blocks of pixels. A block has to go back the way it came, so the
// allocator must not change between allocate and free. The two scalers share one template over the
// channel count and write into memory that the caller provides.
void* Bitmap::allocate(int bytes)
{
    if (allocator)
        return allocator->allocate(bytes);
    return new unsigned char[bytes > 0 ? bytes : 0];
}

void Bitmap::free(void* block)
{
    if (allocator) {
        if (block)
            allocator->free(block);
        return;
    }
    delete[] static_cast<unsigned char*>(block);
}

namespace {

template <int N>
void scaleDown(const unsigned char* source, int width, int height, int sourcePitch, unsigned char* target,
               int targetPitch, int lx, int ly)
{
    const int bw = 1 << lx;
    const int bh = 1 << ly;
    const int shift = lx + ly;
    // Half the divisor, so that the shift rounds to nearest: with lx = ly = 1 a sum of 10 gives
    // (10 + 2) >> 2 = 3. Without scaling there is nothing to round.
    const unsigned round = shift > 0 ? 1u << (shift - 1) : 0;
    // Columns and rows that do not fill a block are dropped: width 7 with lx = 1 gives 3.
    const int outWidth = width >> lx;
    const int outHeight = height >> ly;
    for (int y = 0; y < outHeight; ++y) {
        unsigned char* out = target + static_cast<long>(y) * targetPitch;
        for (int x = 0; x < outWidth; ++x) {
            unsigned sum[N] = {};
            for (int by = 0; by < bh; ++by) {
                const unsigned char* row = source + static_cast<long>(y * bh + by) * sourcePitch + x * bw * N;
                for (int bx = 0; bx < bw; ++bx)
                    for (int c = 0; c < N; ++c)
                        sum[c] += row[bx * N + c];
            }
            for (int c = 0; c < N; ++c)
                out[x * N + c] = static_cast<unsigned char>((sum[c] + round) >> shift);
        }
    }
}

} // namespace

void scaleDown_log_rgb888(const unsigned char* source, int width, int height, int sourcePitch, unsigned char* target,
                          int targetPitch, int lx, int ly)
{
    scaleDown<3>(source, width, height, sourcePitch, target, targetPitch, lx, ly);
}

void scaleDown_log_rgba8888(const unsigned char* source, int width, int height, int sourcePitch,
                            unsigned char* target, int targetPitch, int lx, int ly)
{
    scaleDown<4>(source, width, height, sourcePitch, target, targetPitch, lx, ly);
}

} // namespace Qe
