#pragma once
// The material repository: every material the engine knows. Texture loading
// passes end by letting it resolve the texture indices its materials hold.
// Only that step exists so far; the materials themselves come later.

namespace Qe {

class MaterialRepository {
public:
    // Turns the texture indices of unresolved material parameters into
    // textures. Nothing to resolve yet.
    void resolveBitmapReferences() {}
};

extern MaterialRepository materialRepository;

} // namespace Qe
