#pragma once
// The table's look: where the playfield's art lies on the layout, the
// occlusion baked into the playfield's map, the underlay an artist
// draws the art over, and the numbers a look check reads off a render.
#include "qcontent/TableLayout.h"
#include "qcontent/Texture.h"

#include <array>
#include <string>
#include <vector>

namespace QContent {

// The playfield art's texture coordinate of the playfield point (x, z): the
// outline's bounding box across the whole picture, (0, 0) at its top-left
// (the far left corner of the table, seen from the player).
std::array<f32, 2> playfieldUv(TableLayout const& layout, f32 x, f32 z);

// How open the playfield is at (x, z), 1 open to 0 shut: walls, posts,
// slingshots, bumpers and targets darken it within 3 cm of their faces
// (more the taller they stand), plates (the plastics) over it darken it
// beneath them.
f32 bakeOcclusion(TableLayout const& layout, f32 x, f32 z);

// Where the playfield's occlusion map lies: `width` x `height` texels (powers
// of two, so it takes mips) of about `texelsPerMetre` over the outline's
// bounding box, with kOcclusionRim texels beyond it on every side, so a
// bilinear read at the playfield's edge (and the first mips') never wraps
// round to the opposite one. The map's coordinates are the art's
// (playfieldUv) times (frame[0], frame[1]) plus (frame[2], frame[3]).
constexpr int kOcclusionRim = 2;
struct OcclusionMapping {
    int width = 1;
    int height = 1;
    std::array<f32, 4> frame{1.0f, 1.0f, 0.0f, 0.0f};
};
OcclusionMapping occlusionMapping(TableLayout const& layout, f32 texelsPerMetre = 200.0f);

// The map itself: each texel grey at bakeOcclusion of its centre's place
// (255 open), alpha 255, rows from the playfield's far end (v = 0) down.
Picture bakeOcclusionPicture(TableLayout const& layout, OcclusionMapping const& mapping);

// The layout's outlines (playfield, walls, posts, slingshots, flippers at
// rest, bumpers, targets, the spinner, the ramp, lamps with their names,
// plates) as an SVG document of `width` x `height` pixels over the
// playfield's art (playfieldUv), to draw the art over.
std::string writeUnderlay(TableLayout const& layout, int width = 1024, int height = 2048);

// What a render looks like, over its central region (the middle 60 % of
// each side): pixels of saturation 0.3 or more and value 0.2 or more
// counted in twelve hue bins of 30 degrees, the luminance's mean and spread
// (its standard deviation), and the pixels of luminance 0.95 or more. The
// whole frame's brightest luminance too.
struct LookStats {
    std::array<int, 12> hueBins{};
    int saturated = 0;
    int pixels = 0;      // in the central region
    double meanLuminance = 0.0;
    double luminanceSpread = 0.0;
    int highlights = 0;  // over the whole frame
    double brightest = 0.0;
    // The hue bins holding at least `share` of the central region's pixels.
    int binsFilled(double share = 0.01) const;
};

// `rgba`: width x height pixels, 8 bits a channel (rows in either order).
LookStats measureLook(std::vector<u8> const& rgba, int width, int height);

// Luminance (Rec. 709 weights) of an 8-bit RGB pixel, 0 to 1.
double luminanceOf(u8 const* rgb);

} // namespace QContent
