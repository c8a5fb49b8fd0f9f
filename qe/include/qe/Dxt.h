#pragma once
// The S3TC (DXT) block codec: one 4 x 4 block at a time. Texels are in
// row-major order; colour as R, G, B bytes, alpha as one byte. Colour words
// are little-endian RGB 5:6:5.
//
// The encoder works in a weighted YCbCr space: principal axis, least-squares
// refit of the end points, and for DXT1 the four-colour, three-colour and
// single-colour encodings, the best kept. Every encoder works in local
// storage.
#include "qe/Types.h"

namespace Qe {

namespace Dxt {

// Builds the single-colour tables once (thread-safe); call before coding.
void initialize();

struct ColorPair {
    u8 first;
    u8 second;
};
// For each 8-bit value the pair of 5-bit (6-bit) end points whose
// two-thirds colour comes closest.
extern ColorPair scTable31[256];
extern ColorPair scTable63[256];
extern const float oneWeights[16];

void decompressDxt1(const unsigned char* block, unsigned char* rgb);
void decompressDxt3(const unsigned char* block, unsigned char* rgb, unsigned char* alpha);
void decompressDxt5(const unsigned char* block, unsigned char* rgb, unsigned char* alpha);
void decompressDxt3Alpha(const unsigned char* block, unsigned char* alpha);
void decompressDxt5Alpha(const unsigned char* block, unsigned char* alpha);
// The colour half of a DXT2-5 block: always four colours, whatever the
// order of the end points.
void decompressDxtColor4(const unsigned char* block, unsigned char* rgb);

float compressDxt1_YCbCr(const unsigned char* rgb, unsigned char* block, float x);
float compressDxt5_YCbCr(const unsigned char* rgb, const unsigned char* alpha, unsigned char* block, float x);
int compressDxt5Alpha(const unsigned char* alpha, unsigned char* block);

float compress4Colors_YCbCr(const unsigned char* rgb, const float* weights, unsigned char* block, float x);
float compress3Colors_YCbCr(const unsigned char* rgb, const float* weights, unsigned char* block, float x);
float compressSingleColor_YCbCr(const unsigned char* rgb, const float* weights, unsigned char* block, float x);
int compressDxt5Alpha_m1(const unsigned char* alpha, unsigned char* block);
int compressDxt5Alpha_m2(const unsigned char* alpha, unsigned char* block);

} // namespace Dxt

} // namespace Qe
