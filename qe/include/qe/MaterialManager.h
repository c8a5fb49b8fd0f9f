#pragma once
// The per-context tables of materials and of compiled GLSL objects. Only
// their place in the graphics context exists so far; the material
// repository and the shader programs fill them in.

namespace Qe {

class GraphicsContext;

class MaterialManager {
public:
    explicit MaterialManager(GraphicsContext& context_) : context(&context_) {}
    MaterialManager(const MaterialManager&) = delete;
    MaterialManager& operator=(const MaterialManager&) = delete;

    GraphicsContext* context;
};

class GlslManager {
public:
    explicit GlslManager(GraphicsContext& context_) : context(&context_) {}
    GlslManager(const GlslManager&) = delete;
    GlslManager& operator=(const GlslManager&) = delete;

    GraphicsContext* context;
};

} // namespace Qe
