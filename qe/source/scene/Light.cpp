// Directional and ambient lights.
#include "qe/Light.h"

#include "qe/Graphics.h"
#include "qe/Log.h"
#include "qe/Stream.h"

namespace Qe {
namespace Fp {

namespace {

const Space_creator abstractLightCreator;
const SpaceLoader<DirectionalLight> directionalLightCreator;
const SpaceLoader<AmbientLight> ambientLightCreator;

bool readColor(InputStream& stream, ColorRgba4f& c)
{
    return stream.read_float(c.r) && stream.read_float(c.g) && stream.read_float(c.b) && stream.read_float(c.a);
}

} // namespace

DirectionalLight::DirectionalLight(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    if (!readFailed && !load_(stream, meta)) {
        log_scene.write(ERROR, "directional light %n: the data ends inside its colours", name);
        readFailed = true;
    }
}

bool DirectionalLight::load_(InputStream& stream, ModelMeta&)
{
    return readColor(stream, ambientColor) && readColor(stream, diffuseColor) && readColor(stream, specularColor) &&
           stream.read_float(intensity);
}

void DirectionalLight::animatableSet(int valueIndex, float value)
{
    if (valueIndex == IntensityValue)
        intensity = value;
    else
        Transformable::animatableSet(valueIndex, value);
}

void DirectionalLight::animatableSet(int valueIndex, Point3_float const& value)
{
    if (valueIndex != ColorValue) {
        Transformable::animatableSet(valueIndex, value);
        return;
    }
    for (ColorRgba4f* c : {&diffuseColor, &specularColor}) {
        c->r = value.x;
        c->g = value.y;
        c->b = value.z;
    }
}

Space* DirectionalLight::clone(unsigned flags, const ModelMeta&, ModelMeta&) const
{
    auto* copy = new DirectionalLight;
    copyTo_(*copy, flags);
    copy->enabled = true;
    copy->ambientColor = ambientColor;
    copy->diffuseColor = diffuseColor;
    copy->specularColor = specularColor;
    copy->intensity = intensity;
    return copy;
}

void DirectionalLight::setOn(int& lightCount, Graphics& graphics)
{
    graphics.setModelMatrix(getWorldMatrix());
    ++lightCount;
}

AmbientLight::AmbientLight(InputStream& stream, ModelMeta& meta) : Base(stream, meta)
{
    if (!readFailed && !stream.read_u32(ambientValue)) {
        log_scene.write(ERROR, "ambient light %n: the data ends before its value", name);
        readFailed = true;
    }
}

} // namespace Fp

template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::Light, Fp::SpaceDerivedInfo, Fp::Transformable>::m_stypeInfo{
    Fp::Light::TypeId, "Fp::Light", const_cast<Fp::SpaceDerivedInfo&>(Fp::Transformable::m_stypeInfo),
    Fp::abstractLightCreator};
template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::DirectionalLight, Fp::SpaceDerivedInfo, Fp::Light>::m_stypeInfo{
    Fp::DirectionalLight::TypeId, "Fp::DirectionalLight", const_cast<Fp::SpaceDerivedInfo&>(Fp::Light::m_stypeInfo),
    Fp::directionalLightCreator};
template <>
const Fp::SpaceDerivedInfo TypeInfoableDerived<Fp::AmbientLight, Fp::SpaceDerivedInfo, Fp::Light>::m_stypeInfo{
    Fp::AmbientLight::TypeId, "Fp::AmbientLight", const_cast<Fp::SpaceDerivedInfo&>(Fp::Light::m_stypeInfo),
    Fp::ambientLightCreator};

namespace ForceLink::Fp {
extern const unsigned char light = 1;
} // namespace ForceLink::Fp

} // namespace Qe
