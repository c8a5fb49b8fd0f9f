#pragma once
// Headless renders: a model drawn from one of its camera spaces on a
// surfaceless context on Mesa's software rasteriser (llvmpipe), so an author
// (and a test) sees what a change did without a display.
#include "qe/Types.h"

#include <string>
#include <vector>

namespace QContent {

struct RenderRequest {
    // A .qem file, a model description (.cfg, the qemodel language), or
    // PACKAGE:MEMBER naming a .qem member of a package.
    std::string model;
    std::string dataDir;  // a description's effect sources; default: its folder's parent
    std::string camera = "camera";
    int width = 480;
    int height = 800;
    // "MATERIAL.PARAMETER=V1,V2,..." set before drawing (float parameters).
    std::vector<std::string> sets;
    // Spaces left out of the drawing, with everything under them.
    std::vector<std::string> hide;
    // Spaces the model keeps hidden drawn after all (the operator menu's
    // keys, as its GUI layer shows them).
    std::vector<std::string> show;
    // "MODEL@SPACE": another model (the forms of `model`) drawn with its
    // root at the space's place (a ball at cam_center).
    std::vector<std::string> adds;
    // "LIGHT=INTENSITY": the light's intensity as every material that
    // follows it sees it.
    std::vector<std::string> lights;
    // Spaces whose drawn centre (their mesh's bounding sphere's, or their
    // place) is wanted on the frame.
    std::vector<std::string> probes;
};

// Where a probe's centre falls on the frame: pixels from the left and from
// the bottom (rows bottom up, as the frame), and whether it lies in front of
// the camera.
struct ProbePoint {
    f32 x = 0.0f;
    f32 y = 0.0f;
    bool seen = false;
};

// The frame as RGBA bytes, rows bottom up. False with the reason when the
// model does not load, a camera, space, light or material parameter is
// missing, or no headless context can be made. The camera is the space
// named, or the first camera under it.
bool renderView(RenderRequest const& request, std::vector<u8>& rgba, std::string& why,
                std::vector<ProbePoint>* probes = nullptr);

} // namespace QContent
