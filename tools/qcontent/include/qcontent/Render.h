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
};

// The frame as RGBA bytes, rows bottom up. False with the reason when the
// model does not load, the camera or a material parameter is missing, or no
// headless context can be made.
bool renderView(RenderRequest const& request, std::vector<u8>& rgba, std::string& why);

} // namespace QContent
