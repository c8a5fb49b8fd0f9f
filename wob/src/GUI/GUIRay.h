#pragma once
// The world rays of touch and gesture records: as engine points, and made
// from a scene's camera when the record has none yet.
#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEMovie.h"
#include "qe/Scene.h"
#include "qe/Vector.h"

namespace GUI {

inline Qe::Point3_float RayPoint(const float* v)
{
    return Qe::Point3_float(Qe::Tuple3_float(v[0], v[1], v[2]));
}

inline Qe::Vector3_float RayVector(const float* v)
{
    return Qe::Vector3_float(Qe::Tuple3_float(v[0], v[1], v[2]));
}

// Gives the event a ray through the scene's explicit or current camera at
// the display size; nothing without a scene, a camera or a holder.
template <class E>
void ConvertToSceneRay(E& event, const Qe::Fp::Scene* scene)
{
    if (!scene) return;
    const Qe::Fp::Camera* camera = scene->explicitCamera;
    if (!camera && scene->currentCamera >= 0 && scene->currentCamera < scene->cameras.count)
        camera = scene->cameras[scene->currentCamera].camera;
    const cGUIParamHolder* holder = gGUI.GetParamHolder();
    if (!camera || !holder) return;
    cGUIInput::ConvertTouchTo(event, *camera, holder->GetDisplayWidth(), holder->GetDisplayHeight());
}

// The same for an event that has no ray yet, through the camera of the
// scene `movie` is shown in.
template <class E>
void EnsureMovieRay(E& event, const cGUIQEMovie* movie)
{
    if (event.flags & E::FlagRay) return;
    ConvertToSceneRay(event, movie ? movie->GetScene() : nullptr);
}

} // namespace GUI
