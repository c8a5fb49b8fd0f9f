// Material data of a model: the material-library list (indices into the
// model's material table, which holds one empty entry) and the base material
// payload read through a material that draws nothing. Every input goes
// through both readers; a payload that reads is then uploaded and drawn on
// the recording GL table.
#include "FuzzTarget.h"
#include "support/RecordingDraw.h"

#include "../tests/qe/graphics/MaterialTestSupport.h"
#include "qe/Material.h"
#include "qe/ModelMeta.h"
#include "qe/Stream.h"

#include <memory>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using Material = MaterialTest::Drawless<Qe::Material>;

void run(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
    std::copy(data, data + size, exact.get());
    {
        Qe::ModelMeta meta;
        Qe::SharedPointer<Qe::Material> a(new Material);
        Qe::SharedPointer<Qe::Material> b(new Material);
        meta.add(*a);
        meta.add(*b);
        meta.materials.add(Qe::SharedPointer<Qe::Material>());
        Qe::MemoryInputStream stream(exact.get(), static_cast<int>(size));
        Qe::MaterialLib lib;
        if (lib.load(stream, meta)) {
            for (int i = 0; i < lib.materials.count; ++i)
                if (!lib.materials[i].get())
                    QeFuzz::fault("a loaded library holds an empty material");
            Qe::ModelMeta other;
            lib.addTo(other);
        } else if (lib.materials.count != 0) {
            QeFuzz::fault("a failed library load kept materials");
        }
    }
    {
        Qe::ModelMeta meta;
        Qe::MemoryInputStream stream(exact.get(), static_cast<int>(size));
        Qe::SharedPointer<Qe::Material> m(new Material(stream, meta));
        if (stream.available() < 0)
            QeFuzz::fault("the payload read went past its data");
        if (!m->readFailed)
            QeFuzz::drawMaterial(*m);
    }
}

void put32(QeFuzz::Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

QeFuzz::Bytes words(std::initializer_list<uint32_t> list) {
    QeFuzz::Bytes out;
    for (uint32_t w : list)
        put32(out, w);
    return out;
}

QeFuzz::Bytes payload(uint32_t nameLength, const std::string& name, uint32_t priority, int flags) {
    QeFuzz::Bytes out;
    put32(out, nameLength);
    out.insert(out.end(), name.begin(), name.end());
    put32(out, priority);
    out.push_back(static_cast<uint8_t>(flags));
    return out;
}

void seeds(QeFuzz::Seeds& out) {
    out.add("library_three", words({3, 1, 0, 1}));
    out.add("library_empty", words({0}));
    out.add("library_empty_entry", words({1, 2}));
    out.add("payload_named", payload(6, "Chrome", 7, 0x81));
    out.add("payload_no_name", payload(0xFFFFFFFFu, "", 3, 1));
}

} // namespace

QE_FUZZ_TARGET(material, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
