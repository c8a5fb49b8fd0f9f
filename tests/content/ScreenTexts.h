#pragma once
// Where the texts of the shown screens land on the display, as the GUI lays
// them out, without drawing: every text object the graphics library has
// handed to a shown movie node, its laid-out lines projected through the
// camera of the scene it is drawn in. The layout check and the menus'
// read-backs take their rectangles from here.
#include "GUI/GUI.h"
#include "GUI/GUIParamHolder.h"
#include "GUI/GUIQEMovie.h"
#include "GUI/GraphicsLib.h"
#include "GUI/RenderableTextObject.h"
#include "qe/Camera.h"
#include "qe/Scene.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace ScreenTexts {

// Pixels, y down; right and bottom excluded.
struct Rect {
    float left = 0, top = 0, right = 0, bottom = 0;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    // Shares more than `margin` pixels both ways.
    bool overlaps(Rect const& o, float margin) const
    {
        return std::min(right, o.right) - std::max(left, o.left) > margin &&
               std::min(bottom, o.bottom) - std::max(top, o.top) > margin;
    }
    // Lies inside `o`, `margin` pixels of slack.
    bool inside(Rect const& o, float margin) const
    {
        return left >= o.left - margin && top >= o.top - margin && right <= o.right + margin &&
               bottom <= o.bottom + margin;
    }
    std::string text() const
    {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "(%.0f,%.0f)-(%.0f,%.0f)", left, top, right, bottom);
        return buffer;
    }
};

struct Text {
    std::string node;          // the dotted path from the movie's root
    cGUIQEMovieNode const* root = nullptr;  // one movie, one screen
    cGUIQEMovieNode const* owner = nullptr;  // the text's node
    Qe::Fp::Camera const* camera = nullptr;  // the camera it is drawn through
    Rect glyphs;               // what the laid-out lines cover
    Rect box;                  // the box the text is laid out in
    Rect unfaded;              // where its edge fades (its box's, or a clip area's) leave it whole
    float capitals = 0;        // the capital letters' height in pixels
};

// DejaVu's capital height over its line spacing (0.729 em over 1.164 em):
// the menus' fonts are DejaVu at the line height a layout size gives.
constexpr float CapitalsPerLine = 0.626f;

inline std::string pathOf(cGUIQEMovieNode const* node, cGUIQEMovieNode const*& root)
{
    std::string path;
    for (; node; node = node->GetParent()) {
        Qe::PureString const name = node->GetName();
        std::string part(name.data(), size_t(name.length()));
        path = path.empty() ? part : part + "." + path;
        root = node;
    }
    return path;
}

inline Qe::Fp::Camera* cameraOf(Qe::Fp::Scene const* scene)
{
    if (!scene) return nullptr;
    if (scene->explicitCamera) return scene->explicitCamera;
    if (scene->currentCamera >= 0 && scene->currentCamera < scene->cameras.count)
        return scene->cameras[scene->currentCamera].camera;
    return scene->cameras.count > 0 ? scene->cameras[0].camera : nullptr;
}

// The pixel rectangle of the local rectangle [x0, x1] x [y0, y1] (x right,
// y up) under `world`, through `camera` onto a `width` x `height` display.
inline Rect project(Qe::Matrix_float const& world, Qe::Fp::Camera const& camera, float x0, float y0, float x1,
                    float y1, int width, int height)
{
    Rect r{1e9f, 1e9f, -1e9f, -1e9f};
    float const xs[2] = {x0, x1}, ys[2] = {y0, y1};
    for (float x : xs)
        for (float y : ys) {
            float const* m = world.m;
            Qe::Point3_float p(Qe::Tuple3_float(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13],
                                                m[2] * x + m[6] * y + m[14]));
            Qe::Point3_float const q = camera.project(p);
            float const px = (q.x + 1) / 2 * float(width), py = (1 - q.y) / 2 * float(height);
            r.left = std::min(r.left, px);
            r.right = std::max(r.right, px);
            r.top = std::min(r.top, py);
            r.bottom = std::max(r.bottom, py);
        }
    return r;
}

// Every text drawn now on a `width` x `height` display: shown, visible,
// not faded out, with at least one line.
inline std::vector<Text> shown(int width, int height)
{
    std::vector<Text> texts;
    for (cRenderableTextObject* object : GUI::gGUI.GetGraphicsLib().GetTextObjects()) {
        if (!object->IsInUse() || !object->GetOwner() || !object->IsTextValid()) continue;
        Qe::SimpleDynamicRenderable& renderable = object->GetRenderable();
        GUI::cGUITextCreator::sTextInfo const& info = object->GetTextInfo();
        if (!renderable.visible || info.lineCount <= 0 || !(info.width > 0) || object->GetAlpha() < 0.05f) continue;
        Qe::Fp::Camera* camera = cameraOf(object->GetScene());
        if (!camera) continue;
        Text text;
        text.node = pathOf(object->GetOwner(), text.root);
        text.owner = object->GetOwner();
        text.camera = camera;
        Qe::Matrix_float const& world = renderable.getWorldMatrix();
        text.glyphs = project(world, *camera, info.x, -info.y - info.height, info.x + info.width, -info.y, width,
                              height);
        text.box = project(world, *camera, 0, -object->GetHeight(), object->GetWidth(), 0, width, height);
        float left = 0, bottom = 0, right = 0, top = 0;
        text.unfaded = object->GetUnfaded(left, bottom, right, top)
                           ? project(world, *camera, left, bottom, right, top, width, height)
                           : text.box;
        GUI::cGUIParamHolder const* holder = GUI::gGUI.GetParamHolder();
        float const line = float(object->GetLaidOutSize()) * 0.01f * (holder ? holder->GetFontScale() : 1.0f);
        Rect const one = project(world, *camera, 0, -line, 1, 0, width, height);
        text.capitals = one.height() * CapitalsPerLine;
        texts.push_back(text);
    }
    return texts;
}

} // namespace ScreenTexts
