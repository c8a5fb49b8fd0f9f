#pragma once
// Lights exported with a model: a directional light with three colours and
// an intensity, and an ambient light with one stored value. Colour,
// intensity and transform can be animated. Nothing draws with them yet.
#include "qe/Color.h"
#include "qe/Space.h"

namespace Qe {

class Graphics;

namespace Fp {

class Light : public TypeInfoableDerived<Light, SpaceDerivedInfo, Transformable> {
    using Base = TypeInfoableDerived<Light, SpaceDerivedInfo, Transformable>;

public:
    static constexpr u32 TypeId = 0x1100;

    Light() = default;
    Light(InputStream& stream, ModelMeta& meta) : Base(stream, meta) {}

    // Hands the light to the graphics front end, counting the lights set.
    virtual void setOn(int& lightCount, Graphics& graphics) = 0;
    using Transformable::addTo;
    // A light joins the scene's lights (leaving one it is not in is fatal).
    void addTo(Scene& scene) override;
    void removeFrom(Scene& scene) override;

    bool enabled = true;  // nothing reads it
};

class DirectionalLight : public TypeInfoableDerived<DirectionalLight, SpaceDerivedInfo, Light> {
    using Base = TypeInfoableDerived<DirectionalLight, SpaceDerivedInfo, Light>;

public:
    static constexpr u32 TypeId = 0x1101;
    // Value indices: the diffuse and specular colour (a point), the intensity.
    static constexpr int ColorValue = 1024;
    static constexpr int IntensityValue = 1040;

    DirectionalLight() = default;
    // The transformable record, then thirteen floats: ambient, diffuse and
    // specular colour (red, green, blue, alpha each) and the intensity.
    DirectionalLight(InputStream& stream, ModelMeta& meta);
    bool load_(InputStream& stream, ModelMeta& meta);

    using Transformable::animatableSet;
    void animatableSet(int valueIndex, float value) override;
    // Red, green and blue of both the diffuse and the specular colour; the
    // alphas stay.
    void animatableSet(int valueIndex, Point3_float const& value) override;
    Space* clone(unsigned flags, const ModelMeta& from, ModelMeta& to) const override;
    // Sets the world matrix as the model matrix and counts one light.
    void setOn(int& lightCount, Graphics& graphics) override;

    ColorRgba4f ambientColor;
    ColorRgba4f diffuseColor;
    ColorRgba4f specularColor;
    float intensity = 0.0f;
};

// Its copy is a plain transformable.
class AmbientLight : public TypeInfoableDerived<AmbientLight, SpaceDerivedInfo, Light> {
    using Base = TypeInfoableDerived<AmbientLight, SpaceDerivedInfo, Light>;

public:
    static constexpr u32 TypeId = 0x1102;

    AmbientLight() = default;
    // The transformable record, then one 32-bit value.
    AmbientLight(InputStream& stream, ModelMeta& meta);

    void setOn(int&, Graphics&) override {}

    u32 ambientValue = 0;  // stored as read; nothing interprets it
};

} // namespace Fp
} // namespace Qe
