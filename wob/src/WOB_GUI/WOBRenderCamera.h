#pragma once
// Turns a camera found in a UI movie into the camera the GUI scene is drawn
// with, fitted to the display's aspect ratio and orientation: the camera is
// copied (frustum and placement) and one extent is kept while the other
// follows the display.
#include "qe/Camera.h"

class cWOBRenderCamera {
public:
    // Orientation 0 and 2 are landscape, 1 and 3 portrait. Perspective:
    // without `fit` the horizontal field is kept in landscape and the
    // vertical one in portrait; with it the horizontal one when the display
    // is narrower than the camera, else the vertical one. Orthographic:
    // without `fit` the vertical extent in landscape and the horizontal one
    // in portrait; with it the other way round. Answers the filled member;
    // a null camera gives null, a camera of another kind is answered as it
    // is (logged).
    Qe::Fp::Camera* Setup(Qe::Fp::Camera* camera, bool ignored, bool fit, int orientation);

    Qe::Fp::OrthoCamera m_Ortho;
    Qe::Fp::PerspectiveCamera m_Perspective;
};
