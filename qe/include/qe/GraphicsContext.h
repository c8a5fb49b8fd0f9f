#pragma once
// A graphics context: one GL context with its cached render state and the
// per-context tables (bitmap manager). The device layer completes it; the
// texture storage side only needs the type.

namespace Qe {

class GraphicsContext {
public:
    GraphicsContext() = default;
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
};

} // namespace Qe
