/*
 * Draws one view of a model into an RGBA buffer without a window and can report where named spaces
 * land in the picture. renderView loads the main model and any added ones, finds or makes the
 * camera, applies the requested hiding, showing, material and light settings, then uploads
 * everything to a headless GL context, draws and reads the pixels back. Models may come from a
 * model file, a text description or a package member. Until drawing starts, an ok flag carries
 * failures to one shared clean-up. The engine's material and bitmap repositories are global state,
 * which that clean-up and the normal end both clear.
 */
#include "qcontent/Render.h"
#include "Text.h"

#include "qcontent/Build.h"
#include "qcontent/Diagnostics.h"
#include "qcontent/LogLines.h"
#include "qcontent/Model.h"
#include "qe/Light.h"
#include "table/Table.h"
#include "qe/Camera.h"
#include "qe/Display.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/ModelMeta.h"
#include "qe/Texture.h"
#include "qe/FrameBuffer.h"
#include "qe/Gl.h"
#include "qe/GlslManager.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/Scene.h"
#include "qe/Stream.h"
#include "qe/System.h"
#include "qe/TypeInfo.h"
#include "qe/UploadRepository.h"
#include "qepack/PackageWriter.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace QContent {

namespace {

// The model's bytes from a .qem file, a description or a package member;
// `name` is the path the engine loads it under (a member's is
// "PACKAGE|MEMBER", so the textures it names come from the package).
bool modelBytes(RenderRequest const& request, std::string const& from, Bytes& qem, std::string& name, std::string& why)
{
    name = from;
    // "main.qep:table.qem" means the member table.qem of main.qep and is loaded under the name
    // "main.qep|table.qem". Only the first colon is looked at, and when the part before it does
    // not end in .qep the whole text is taken as a file path.
    size_t const colon = from.find(':');
    if (colon != std::string::npos && endsWith(from.substr(0, colon), ".qep")) {
        Bytes package;
        std::vector<PackageMember> members;
        if (!QePack::readFile(from.substr(0, colon), package) || !readPackage(package, members)) {
            why = "cannot read the package " + from.substr(0, colon);
            return false;
        }
        for (PackageMember& m : members)
            if (m.name == from.substr(colon + 1)) {
                qem = std::move(m.data);
                name = from.substr(0, colon) + "|" + m.name;
                return true;
            }
        why = "the package has no member " + from.substr(colon + 1);
        return false;
    }
    Bytes source;
    if (!QePack::readFile(from, source)) {
        why = "cannot read " + from;
        return false;
    }
    if (endsWith(from, ".qem")) {
        qem = std::move(source);
        return true;
    }
    // Without a data folder in the request, the one two levels above the description is used:
    // "data/models/ball.txt" gives "data". When nothing is left of the path, the current folder
    // stands in.
    std::string const dataDir = !request.dataDir.empty() ? request.dataDir
                                                          : fs::path(from).parent_path().parent_path().generic_string();
    Diagnostics diagnostics;
    if (!buildModel(from, source, dataDir.empty() ? "." : dataDir, qem, diagnostics)) {
        // Trailing newlines are cut because the text becomes a single reason string that the
        // caller prints in its own way.
        why = diagnostics.text();
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        return false;
    }
    return true;
}

// Sets the number parameter of one effect material from a text such as "Lamp.color=0.5,1,0". On
// failure why says what was wrong, and numbers read before a bad one have already been stored in
// the model.
bool applySet(Qe::Fp::Model& model, std::string const& set, std::string& why)
{
    size_t const dot = set.find('.');
    size_t const equals = set.find('=');
    // The first dot must come before the first equals sign. That refuses "Lamp=0.5", whose only
    // dot belongs to the number, while dots in the values after the sign do no harm.
    if (dot == std::string::npos || equals == std::string::npos || dot > equals) {
        why = "--set takes MATERIAL.PARAMETER=VALUES, not '" + set + "'";
        return false;
    }
    std::string const materialName = set.substr(0, dot);
    std::string const parameterName = set.substr(dot + 1, equals - dot - 1);
    auto* material = dynamic_cast<Qe::EffectMaterial*>(model.findMaterialByName(Qe::PureString(materialName.c_str())));
    if (!material) {
        why = "no effect material '" + materialName + "' in the model";
        return false;
    }
    for (Qe::EffectMaterial::Parameter& p : material->parameters) {
        if (!(p.name == parameterName.c_str()))
            continue;
        // The parameter's kind decides how many numbers are read, from one to four. Other kinds,
        // such as textures and lights, give 0 and are refused.
        int const count = p.kind == Qe::EffectMaterial::Kind_Float    ? 1
                          : p.kind == Qe::EffectMaterial::Kind_Float2 ? 2
                          : p.kind == Qe::EffectMaterial::Kind_Float3 ? 3
                          : p.kind == Qe::EffectMaterial::Kind_Float4 ? 4
                                                                      : 0;
        if (count == 0) {
            why = materialName + "." + parameterName + " is not a number parameter";
            return false;
        }
        std::string values = set.substr(equals + 1);
        // Each round reads one number and keeps what follows the comma. Fewer numbers than the
        // kind holds leave the later ones as they were: "0.5,1" on a three-number parameter
        // changes the first two.
        for (int i = 0; i < count && !values.empty(); ++i) {
            char* end = nullptr;
            float const v = std::strtof(values.c_str(), &end);
            if (end == values.c_str() || (*end != 0 && *end != ',')) {
                why = "'" + set + "': the values are numbers between commas";
                return false;
            }
            p.setFloatValue(i, v);
            // end points into values, so the remainder is built as a separate string before it
            // replaces the old one.
            values = *end ? std::string(end + 1) : std::string();
        }
        return true;
    }
    why = "effect material '" + materialName + "' has no parameter '" + parameterName + "'";
    return false;
}

// "LIGHT=INTENSITY": the intensity every material following the light uses.
bool applyLight(Qe::Fp::Model& model, std::string const& light, std::string& why)
{
    // The position is tested before it is used, since adding to npos would give a meaningless
    // address. Afterwards end tells whether a number was read at all and whether anything was left
    // behind it.
    size_t const equals = light.find('=');
    char* end = nullptr;
    float const value = equals == std::string::npos ? 0.0f : std::strtof(light.c_str() + equals + 1, &end);
    if (equals == std::string::npos || end == light.c_str() + equals + 1 || *end != 0) {
        why = "--light takes LIGHT=INTENSITY, not '" + light + "'";
        return false;
    }
    std::string const name = light.substr(0, equals);
    Qe::Fp::Space* space = model.findSpaceByName(Qe::PureString(name.c_str()));
    if (!space) {
        why = "no light '" + name + "' in the model";
        return false;
    }
    // The light itself, which the materials read as they draw, and the
    // values they copied from it.
    if (auto* directional = dynamic_cast<Qe::Fp::DirectionalLight*>(space))
        directional->intensity = value;
    Qe::ModelMeta meta;
    model.getModelMeta(meta);
    // Materials are tied to the light by the space pointer in their light parameters. Counting
    // them lets a light that no material follows be reported as an error, instead of giving a
    // picture the setting did not change.
    int followers = 0;
    for (int i = 0; i < meta.materials.count; ++i)
        if (auto* effect = dynamic_cast<Qe::EffectMaterial*>(meta.materials[i].get()))
            for (Qe::EffectMaterial::Parameter& p : effect->parameters)
                if ((p.kind == Qe::EffectMaterial::Kind_Light || p.kind == Qe::EffectMaterial::Kind_LightScaled) &&
                    p.space == space) {
                    p.setFloatValue(7, value);
                    ++followers;
                }
    if (followers == 0) {
        why = "no material follows the light '" + name + "'";
        return false;
    }
    return true;
}

// The space named, or the first camera under it.
Qe::Fp::Camera* cameraAt(Qe::Fp::Space* space)
{
    // Searches depth first, the space itself before its children and those in sibling order. Null
    // is accepted and returned, so the caller can pass on a failed lookup directly.
    if (!space)
        return nullptr;
    if (auto* camera = dynamic_cast<Qe::Fp::Camera*>(space))
        return camera;
    for (Qe::Fp::Space* child = space->firstChild; child; child = child->nextSibling)
        if (Qe::Fp::Camera* camera = cameraAt(child))
            return camera;
    return nullptr;
}

// A loaded model and what it was loaded from.
struct Loaded {
    // Held by pointer so that the model keeps its address when the vector of Loaded grows;
    // renderView holds a reference and raw pointers into these models. It also calls destroy() on
    // each one before the vector goes away.
    std::unique_ptr<Qe::Fp::Model> model = std::make_unique<Qe::Fp::Model>();
    std::string name;
};

// Gets the bytes first and then loads them under the name modelBytes chose. Unlike modelLoads, log
// lines do not fail the load here; they only add detail to why when the loader refuses.
bool load(RenderRequest const& request, std::string const& from, Loaded& out, std::string& why)
{
    Bytes qem;
    if (!modelBytes(request, from, qem, out.name, why))
        return false;
    LogLines log;
    Qe::MemoryInputStream stream(qem.data(), static_cast<int>(qem.size()));
    if (!out.model->loadWithHeader(Qe::PureString(out.name.c_str()), stream, nullptr, nullptr)) {
        why = "the engine does not load the model " + from + (log.text.empty() ? "" : ": " + log.text);
        return false;
    }
    return true;
}

} // namespace

bool renderView(RenderRequest const& request, std::vector<u8>& rgba, std::string& why, std::vector<ProbePoint>* probes)
{
    // Checked before anything is created. The upper limit also bounds the pixel buffer, which at
    // 4096 by 4096 takes 67108864 bytes.
    if (request.width < 1 || request.height < 1 || request.width > 4096 || request.height > 4096) {
        why = "the size must be 1 to 4096 pixels a side";
        return false;
    }
    // The engine's start hooks once per process: the bitmap repository's
    // missing texture, which unbound texture parameters sample.
    static bool const started = [] {
        Qe::System::initialize();
        return true;
    }();
    (void)started;
    // Mesa's software rasteriser, whatever the machine has: renders are the
    // same everywhere.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    Qe::DisplayConfig config{};
    config.width = request.width;
    config.height = request.height;
    config.scale = 1.0f;
    config.backend = Qe::ViewBackend::headless;
    Qe::Display display(config);
    std::unique_ptr<Qe::GraphicsContext> context(Qe::GraphicsContext::create(display));
    if (!context) {
        why = "no headless GL context (EGL surfaceless on llvmpipe)";
        return false;
    }
    Qe::materialRepository.shutdown();
    Qe::TypeInfo::update();
    // The main model is entry 0, and the model for addedAt[i] is entry i + 1. From here to the
    // clean-up below, a failure sets ok to false instead of returning, because the models and
    // repositories need explicit release.
    std::vector<Loaded> models(1);
    bool ok = load(request, request.model, models[0], why);
    std::vector<std::string> addedAt;
    for (size_t i = 0; ok && i < request.adds.size(); ++i) {
        // Searches from the end, so the path may itself contain '@'. "data/ball.qem@Start" splits
        // into the file and the space Start; an empty part on either side is refused.
        size_t const at = request.adds[i].rfind('@');
        if (at == std::string::npos || at == 0 || at + 1 == request.adds[i].size()) {
            why = "--add takes MODEL@SPACE, not '" + request.adds[i] + "'";
            ok = false;
            break;
        }
        models.emplace_back();
        addedAt.push_back(request.adds[i].substr(at + 1));
        ok = load(request, request.adds[i].substr(0, at), models.back(), why);
    }
    Qe::Fp::Model& model = *models[0].model;
    // The texture files the materials name, from the model's folder.
    if (ok)
        Qe::bitmapRepository.loadTextures_(nullptr, true);
    Qe::Fp::Space* view = ok ? model.findSpaceByName(Qe::PureString(request.camera.c_str())) : nullptr;
    Qe::Fp::Camera* camera = cameraAt(view);
    // A plain view space (a table's fixed camera spaces) is seen through the
    // game's table camera placed at it: 0.9 radians across, 5 cm to 10 m.
    Qe::Fp::PerspectiveCamera atView;
    if (ok && view && !camera) {
        // The 0.6 is only a starting aspect ratio; the one of the requested picture replaces it
        // further down. atView is declared outside this block because camera points to it until
        // the scene has been drawn.
        atView.perspectiveFrustum.set(0.9f, 0.6f, 0.05f, 10.0f);
        atView.setWorldMatrix(view->getWorldMatrix());
        camera = &atView;
    }
    if (ok && !camera) {
        why = "no camera space '" + request.camera + "' in the model";
        ok = false;
    }
    for (size_t i = 0; ok && i < addedAt.size(); ++i) {
        // Places are looked up in the main model only, so one added model cannot be placed at a
        // space of another.
        Qe::Fp::Space* place = model.findSpaceByName(Qe::PureString(addedAt[i].c_str()));
        Qe::Fp::Model& added = *models[i + 1].model;
        if (!place || !added.root) {
            why = !place ? "no space '" + addedAt[i] + "' in the model to add " + request.adds[i] + " at"
                         : request.adds[i] + " has no root";
            ok = false;
            break;
        }
        auto* root = dynamic_cast<Qe::Fp::Transformable*>(added.root);
        if (!root) {
            why = request.adds[i] + ": its root cannot be placed";
            ok = false;
            break;
        }
        // Only the position is taken from the space. The matrix starts as identity, so a turned or
        // scaled space does not turn or scale the added model.
        Qe::Matrix_float at = Qe::Matrix_float::identity;
        at.setTranslation(place->getWorldMatrix().getTranslation());
        root->setWorldMatrix(at);
    }
    for (size_t i = 0; ok && i < request.hide.size(); ++i) {
        Qe::Fp::Space* space = model.findSpaceByName(Qe::PureString(request.hide[i].c_str()));
        if (!space) {
            why = "no space '" + request.hide[i] + "' in the model to hide";
            ok = false;
        } else {
            space->setVisible(false);
        }
    }
    // Runs after the hiding, so a space named in both lists ends up visible.
    for (size_t i = 0; ok && i < request.show.size(); ++i) {
        Qe::Fp::Space* space = model.findSpaceByName(Qe::PureString(request.show[i].c_str()));
        if (!space) {
            why = "no space '" + request.show[i] + "' in the model to show";
            ok = false;
        } else {
            space->setVisible(true);
        }
    }
    // The first setting that fails ends the loop and leaves its reason in why. Settings are
    // applied in the order given, so the later of two for the same parameter wins.
    for (size_t i = 0; ok && i < request.sets.size(); ++i)
        ok = applySet(model, request.sets[i], why);
    for (size_t i = 0; ok && i < request.lights.size(); ++i)
        ok = applyLight(model, request.lights[i], why);
    std::vector<Qe::Fp::Space*> probed;
    for (size_t i = 0; ok && i < request.probes.size(); ++i) {
        // Names are resolved now, while a failure can still take the shared clean-up; the
        // positions are worked out later, once the camera has its final shape.
        probed.push_back(model.findSpaceByName(Qe::PureString(request.probes[i].c_str())));
        if (!probed.back()) {
            why = "no space '" + request.probes[i] + "' in the model to find";
            ok = false;
        }
    }
    // The shared way out for everything that went wrong since loading began. Models are destroyed
    // before the repositories are cleared, in the same order as at the normal end, and rgba and
    // probes have not been touched.
    if (!ok) {
        for (Loaded& m : models)
            m.model->destroy();
        Qe::materialRepository.shutdown();
        Qe::bitmapRepository.cleanup();
        return false;
    }
    // A perspective view as the game draws one of that shape (Table::fieldFor).
    float const aspect = static_cast<float>(request.width) / static_cast<float>(request.height);
    // The frustum is fitted to the picture's shape while its near and far planes are kept. This
    // must come before the probes, because project() depends on it. Other kinds of camera keep
    // their horizontal extent.
    if (auto* perspective = dynamic_cast<Qe::Fp::PerspectiveCamera*>(camera)) {
        Qe::Fp::PerspectiveFrustum& f = perspective->perspectiveFrustum;
        f.set(Table::fieldFor(f.horizontalFov, aspect), aspect, f.nearPlane, f.farPlane);
    } else {
        camera->setAspectRatio_keepHorizontal(aspect);
    }
    if (probes) {
        probes->clear();
        for (Qe::Fp::Space* space : probed) {
            // Starts from the space's own origin and moves to the centre of the bounding sphere
            // when the space draws something, since the origin may lie away from the visible
            // shape.
            Qe::Point3_float centre = space->getWorldMatrix().getTranslation();
            if (space->renderable) {
                Qe::BoundingSphere_float sphere;
                space->renderable->getBoundingSphere(*space, sphere);
                centre = sphere.center;
            }
            Qe::Point3_float const eye = camera->getViewMatrix().transformPoint(centre);
            Qe::Point3_float const ndc = camera->project(centre);
            // Maps -1..1 to pixels: in a picture 800 wide, x = 0 gives 400 and x = -0.5 gives 200.
            // Height is counted from the bottom, matching the rows that glReadPixels delivers. The
            // last field is true when the point lies in front of the camera, which looks along
            // negative z.
            probes->push_back({(ndc.x + 1.0f) * 0.5f * static_cast<f32>(request.width),
                               (ndc.y + 1.0f) * 0.5f * static_cast<f32>(request.height), eye.z < 0.0f});
        }
    }

    // The order counts from here on: the managers are brought up to date, the models queue their
    // data, and the queue is then emptied before anything is drawn.
    Qe::UploadRepository uploads;
    uploads.addGraphicsContext(*context);
    Qe::materialRepository.updateMaterialManagers();
    // The context's texture table covers every texture loaded before any
    // is uploaded.
    Qe::bitmapRepository.updateBitmapManagers();
    for (Loaded& m : models)
        m.model->addTo(uploads);
    // Repeats until upload() reports that it is done; the work happens in the condition, so the
    // body is empty.
    while (!uploads.upload(Qe::SmallTime(-1), false)) {
    }
    // Textures are reached through the effect materials' parameters and uploaded directly.
    // Parameters without a texture are passed over.
    for (Loaded& m : models) {
        Qe::ModelMeta meta;
        m.model->getModelMeta(meta);
        for (int i = 0; i < meta.materials.count; ++i)
            if (auto* effect = dynamic_cast<Qe::EffectMaterial*>(meta.materials[i].get()))
                for (Qe::EffectMaterial::Parameter& p : effect->parameters)
                    if (p.kind == Qe::EffectMaterial::Kind_Texture && p.texture)
                        p.texture->upload(*context, false);
    }
    // Declared outside the block because it is removed from the context after the block ends, when
    // the graphics and scene objects are already gone.
    Qe::FrameBuffer* target = nullptr;
    {
        Qe::Graphics graphics(*context);
        graphics.lock();
        Qe::FrameBufferConfig frame;
        frame.width = request.width;
        frame.height = request.height;
        frame.colorFormat = Qe::RGBA8888;
        frame.depthFormat = 0;  // any format: a 16-bit depth render buffer
        target = context->addFrameBuffer(frame);
        context->setFrameBuffer(*target);
        graphics.setViewport(0, 0, request.width, request.height);
        Qe::Fp::Scene scene;
        for (Loaded& m : models)
            scene.add(*m.model);
        // Makes the scene draw through the camera chosen above, which may be the local atView and
        // so belong to none of the models.
        scene.explicitCamera = camera;
        Qe::RenderFlags flags{};
        // Depth writes on (and the state cache told) before the clear, or
        // the depth buffer keeps what it held and hides everything.
        scene.preRender(graphics, flags);
        Qe::gl.clearColor(0, 0, 0, 1);
        Qe::gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.render(graphics, flags);
        // Four bytes per pixel, so 800 by 600 takes 1920000 bytes. The buffer has to reach its
        // full size before readPixels writes into it.
        rgba.assign(static_cast<size_t>(request.width) * static_cast<size_t>(request.height) * 4, 0);
        // Rows are packed without padding. With an alignment of 8, a picture 3 pixels wide would
        // need 16 bytes a row instead of 12 and run past the buffer.
        Qe::gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
        Qe::gl.readPixels(0, 0, request.width, request.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // The scene lets go of the models while both still exist; the models are destroyed only
        // further down.
        for (Loaded& m : models)
            scene.remove(*m.model);
    }
    // GL resources are released while the context is still alive, and the models themselves are
    // destroyed after that. context and display are locals and end with the function.
    for (Loaded& m : models)
        m.model->removeFrom(*context);
    context->glslManager->cleanup();
    context->removeFrameBuffer(target);
    for (Loaded& m : models)
        m.model->destroy();
    Qe::materialRepository.shutdown();
    // The textures the model loaded, now held by the repository alone.
    Qe::bitmapRepository.cleanup();
    return true;
}

} // namespace QContent
