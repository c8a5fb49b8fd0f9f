/*
 * Builds the camera the GUI scene is drawn with from one found in a movie. Setup measures the
 * display's aspect ratio, tells the camera's kind by its type id, copies frustum and world matrix
 * into the member of that kind and then reshapes the copy. The source camera stays unchanged, and
 * the result points into this object, so the next call with the same kind overwrites it.
 */
#include "WOB_GUI/WOBRenderCamera.h"

#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "WOB_GUI/MenusLog.h"
#include "shell/DisplayManager.h"

namespace {

float displayAspect()
{
    int width = displayManager.m_Width;
    int height = displayManager.m_Height;
    if (const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder()) {
        width = holder->GetDisplayWidth();
        height = holder->GetDisplayHeight();
    }
    // A height of zero or below gives a square ratio instead of a division by zero; 1920 x 1080
    // gives about 1.78.
    return height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
}

} // namespace

Qe::Fp::Camera* cWOBRenderCamera::Setup(Qe::Fp::Camera* camera, bool, bool fit, int orientation)
{
    if (!camera) return nullptr;
    const bool landscape = (orientation & 1) == 0;
    const float aspect = displayAspect();
    const u32 kind = static_cast<u32>(camera->typeInfo().id());
    if (kind == Qe::Fp::PerspectiveCamera::TypeId) {
        const auto& source = static_cast<const Qe::Fp::PerspectiveCamera&>(*camera);
        m_Perspective.set(source.perspectiveFrustum);
        m_Perspective.setWorldMatrix(source.getWorldMatrix());
        // With a display of 1.33 and a camera of 1.78, fit keeps the horizontal field, since
        // keeping the vertical one would cut off the sides.
        const bool keepHorizontal = fit ? aspect < source.perspectiveFrustum.aspectRatio : landscape;
        if (keepHorizontal)
            m_Perspective.setAspectRatio_keepHorizontal(aspect);
        else
            m_Perspective.setAspectRatio_keepVertical(aspect);
        return &m_Perspective;
    }
    if (kind == Qe::Fp::OrthoCamera::TypeId) {
        const auto& source = static_cast<const Qe::Fp::OrthoCamera&>(*camera);
        m_Ortho.set(source.orthoFrustum);
        m_Ortho.setWorldMatrix(source.getWorldMatrix());
        const bool keepHorizontal = fit ? landscape : !landscape;
        if (keepHorizontal)
            m_Ortho.setAspectRatio_keepHorizontal(aspect);
        else
            m_Ortho.setAspectRatio_keepVertical(aspect);
        return &m_Ortho;
    }
    log_menus.write(Qe::ERROR, "menus: the render camera takes perspective and orthographic cameras only");
    return camera;
}
