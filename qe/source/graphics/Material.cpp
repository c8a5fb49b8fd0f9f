// The material base, its payload in model files and material libraries.
#include "qe/Material.h"

#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/ModelMeta.h"
#include "qe/Stream.h"

namespace Qe {

// Reads the part of a material that its derived kinds share, and the index lists by which a
// library picks materials out of its model. A derived constructor runs the stream constructor here
// first and then reads its own data from where that one stopped. Bad data is logged and reported
// through a flag or a false return, so callers have to test for it. The empty methods are defaults
// that a derived kind can replace.
Log log_material(log_qe, "material", NOTICE);

namespace {

const Material_creator materialCreator;

// Reads u32 length and bytes into `name` (0xFFFFFFFF: null). False when the
// stream cannot hold the stated length.
bool readName(InputStream& stream, IString& name)
{
    u32 length = 0;
    if (!stream.read_u32(length))
        return false;
    if (length == 0xFFFFFFFFu) {
        name = IString();
        return true;
    }
    // The limit keeps the cast to int from turning negative, and the stream is asked before the
    // buffer is sized, so a damaged length cannot cause a huge allocation.
    if (length > 0x7FFFFFFFu || !stream.mayHold_(length))
        return false;
    const int n = static_cast<int>(length);
    DynamicArray<char> bytes;
    bytes.resize(n);
    if (n > 0 && stream.read(bytes.items, n) != n)
        return false;
    name.set(n ? bytes.items : "", n);
    return true;
}

} // namespace

template <>
const MaterialInfo TypeInfoableRoot<Material, MaterialInfo>::m_stypeInfo{Material::TypeId, "Material",
                                                                        materialCreator};

Material* Material_creator::create(InputStream&, ModelMeta&) const
{
    fatal("Material: the abstract material cannot be read from a file");
}

Material::Material() = default;

Material::Material(InputStream& stream, ModelMeta&) : hashDirty(1)
{
    u32 priority = 0;
    u8 flagByte = 0;
    if (!readName(stream, name)) {
        log_material.write(ERROR, "material: the name is longer than the data left");
        // The stream now stands at an undefined place in the record, so a derived constructor must
        // test this flag before it reads on.
        readFailed = true;
        return;
    }
    if (!stream.read_u32(priority) || !stream.read_u8(flagByte)) {
        log_material.write(ERROR, "material %n: the data ends inside the priority and flags", name);
        readFailed = true;
        return;
    }
    renderPriority = static_cast<s32>(priority);
    flags = flagByte;
}

Material::~Material() = default;

u32 Material::sortHint(GraphicsContext&, unsigned int) const
{
    return 0;
}

void Material::addTo(ModelMeta& meta)
{
    meta.add(*this);
}

void Material::resolveReferences(ModelMeta&) {}
void Material::resolveBitmapReferences() {}
void Material::changeReferences(ModelMeta const&, ModelMeta const&) {}

u32 Material::calculateInstanceHash()
{
    return 0;
}

// The slot is not copied, because it ties one object to its place in the repository.
void Material::copyTo_(Material& other) const
{
    other.prototypeIndex = prototypeIndex;
    other.name = name;
    other.renderPriority = renderPriority;
    other.flags = flags;
    other.hashDirty = 1;
}

// Names are left out, so two materials that differ only in name count as equal.
bool Material::equals__(Material const& other) const
{
    return renderPriority == other.renderPriority && flags == other.flags;
}

// ---- material libraries ---------------------------------------------------------

bool MaterialLib::load(InputStream& stream, ModelMeta& meta)
{
    u32 count = 0;
    // Each entry takes 4 bytes; the limit keeps even the byte total, 0x1FFFFFFF * 4 = 0x7FFFFFFC,
    // within 31 bits.
    if (!stream.read_u32(count) || count > 0x1FFFFFFFu || !stream.mayHold_(s64(count) * 4)) {
        log_material.write(ERROR, "material library: the count is larger than the data left");
        materials.resize(0);
        return false;
    }
    materials.resize(static_cast<int>(count));
    for (int i = 0; i < materials.count; ++i) {
        u32 index = 0;
        if (!stream.read_u32(index)) {
            log_material.write(ERROR, "material library: the data ends at entry %n", i);
            materials.resize(0);
            return false;
        }
        // The model's materials must be loaded before its libraries, since entries are resolved at
        // once and an empty place is refused too.
        if (index >= static_cast<u32>(meta.materials.count) || !meta.materials[static_cast<int>(index)]) {
            log_material.write(ERROR, "material library: entry %n names material %n, which the model lacks", i,
                               index);
            materials.resize(0);
            return false;
        }
        materials[i] = meta.materials[static_cast<int>(index)];
    }
    return true;
}

void MaterialLib::addTo(ModelMeta& meta)
{
    for (SharedPointer<Material>& material : materials)
        if (material)
            material->addTo(meta);
}

} // namespace Qe
