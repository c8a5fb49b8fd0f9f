#include "qcontent/Render.h"

#include "qcontent/Build.h"
#include "qcontent/Diagnostics.h"
#include "qcontent/LogLines.h"
#include "qcontent/Model.h"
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

bool endsWith(std::string const& text, char const* suffix)
{
    std::string const s = suffix;
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// The model's bytes from a .qem file, a description or a package member.
bool modelBytes(RenderRequest const& request, Bytes& qem, std::string& why)
{
    std::string const& from = request.model;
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
    std::string const dataDir = !request.dataDir.empty() ? request.dataDir
                                                          : fs::path(from).parent_path().parent_path().generic_string();
    Diagnostics diagnostics;
    if (!buildModel(from, source, dataDir.empty() ? "." : dataDir, qem, diagnostics)) {
        why = diagnostics.text();
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        return false;
    }
    return true;
}

bool applySet(Qe::Fp::Model& model, std::string const& set, std::string& why)
{
    size_t const dot = set.find('.');
    size_t const equals = set.find('=');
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
        for (int i = 0; i < count && !values.empty(); ++i) {
            char* end = nullptr;
            float const v = std::strtof(values.c_str(), &end);
            if (end == values.c_str() || (*end != 0 && *end != ',')) {
                why = "'" + set + "': the values are numbers between commas";
                return false;
            }
            p.setFloatValue(i, v);
            values = *end ? std::string(end + 1) : std::string();
        }
        return true;
    }
    why = "effect material '" + materialName + "' has no parameter '" + parameterName + "'";
    return false;
}

} // namespace

bool renderView(RenderRequest const& request, std::vector<u8>& rgba, std::string& why)
{
    if (request.width < 1 || request.height < 1 || request.width > 4096 || request.height > 4096) {
        why = "the size must be 1 to 4096 pixels a side";
        return false;
    }
    Bytes qem;
    if (!modelBytes(request, qem, why))
        return false;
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
    LogLines log;
    Qe::materialRepository.shutdown();
    Qe::TypeInfo::update();
    Qe::Fp::Model model;
    Qe::MemoryInputStream stream(qem.data(), static_cast<int>(qem.size()));
    if (!model.loadWithHeader(Qe::PureString(request.model.c_str()), stream, nullptr, nullptr)) {
        why = "the engine does not load the model " + request.model + (log.text.empty() ? "" : ": " + log.text);
        return false;
    }
    // The texture files the materials name, from the model's folder.
    Qe::bitmapRepository.loadTextures_(nullptr, true);
    auto* camera = dynamic_cast<Qe::Fp::Camera*>(model.findSpaceByName(Qe::PureString(request.camera.c_str())));
    bool ok = camera != nullptr;
    if (!ok)
        why = "no camera space '" + request.camera + "' in the model";
    for (size_t i = 0; ok && i < request.sets.size(); ++i)
        ok = applySet(model, request.sets[i], why);
    if (!ok) {
        model.destroy();
        Qe::materialRepository.shutdown();
        Qe::bitmapRepository.cleanup();
        return false;
    }
    camera->setAspectRatio_keepHorizontal(static_cast<float>(request.width) / static_cast<float>(request.height));

    Qe::UploadRepository uploads;
    uploads.addGraphicsContext(*context);
    Qe::materialRepository.updateMaterialManagers();
    model.addTo(uploads);
    while (!uploads.upload(Qe::SmallTime(-1), false)) {
    }
    Qe::bitmapRepository.updateBitmapManagers();
    {
        Qe::ModelMeta meta;
        model.getModelMeta(meta);
        for (int i = 0; i < meta.materials.count; ++i)
            if (auto* effect = dynamic_cast<Qe::EffectMaterial*>(meta.materials[i].get()))
                for (Qe::EffectMaterial::Parameter& p : effect->parameters)
                    if (p.kind == Qe::EffectMaterial::Kind_Texture && p.texture)
                        p.texture->upload(*context, false);
    }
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
        scene.add(model);
        scene.explicitCamera = camera;
        Qe::RenderFlags flags{};
        // Depth writes on (and the state cache told) before the clear, or
        // the depth buffer keeps what it held and hides everything.
        scene.preRender(graphics, flags);
        Qe::gl.clearColor(0, 0, 0, 1);
        Qe::gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.render(graphics, flags);
        rgba.assign(static_cast<size_t>(request.width) * static_cast<size_t>(request.height) * 4, 0);
        Qe::gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
        Qe::gl.readPixels(0, 0, request.width, request.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        scene.remove(model);
    }
    model.removeFrom(*context);
    context->glslManager->cleanup();
    context->removeFrameBuffer(target);
    model.destroy();
    Qe::materialRepository.shutdown();
    // The textures the model loaded, now held by the repository alone.
    Qe::bitmapRepository.cleanup();
    return true;
}

} // namespace QContent
