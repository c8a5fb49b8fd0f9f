#pragma once
// Fixtures of the 3D table tests: models written with the model writer and
// loaded from memory, the sample table, and a table that records the
// physical sounds it is asked to play.
#include "qe/EffectMaterial.h"
#include "qe/MaterialRepository.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qe/UploadRepository.h"
#include "qemodel/QemWriter.h"
#include "support/FatalTrap.h"
#include "table/Table.h"
#include "table_sample/SampleTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace TableTest {

using Qe::Point3_float;
using Qe::Vector3_float;

inline bool loadInto(const QeModel::Model& description, Qe::Loadable& model, const char* path = "t/table.qem") {
    Qe::TypeInfo::update();
    const QeModel::Bytes bytes = QeModel::QemWriter::write(description);
    Qe::MemoryInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    Qe::NullInputStreamErrorHandler quiet;
    stream.setErrorHandler(&quiet);
    return model.loadableLoad(Qe::PureString(path), stream, nullptr);
}

// A plain transformable node at a point.
inline QeModel::Node node(const char* name, Point3_float at = {}) {
    QeModel::Node n;
    n.name = name;
    n.matrix[12] = at.x;
    n.matrix[13] = at.y;
    n.matrix[14] = at.z;
    return n;
}

// A sphere helper node of that radius.
inline QeModel::Node sphereNode(const char* name, float radius) {
    QeModel::Node n = node(name);
    n.type = 0x1004;
    uint32_t bits;
    std::memcpy(&bits, &radius, 4);
    for (int i = 0; i < 4; ++i) n.payload.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return n;
}

// A table whose physical sounds are recorded instead of played.
class RecordingTable : public Table {
public:
    struct Played {
        Sfx wave;
        f32 volume;
        Point3_float position;
        u32 frame;
    };
    using Table::Table;
    void playPhysicalSound(Sfx wave, f32 volume, const Point3_float& position) override {
        played.push_back({wave, volume, position, frameNumber()});
    }
    std::vector<Played> played;
};

// The sample table, built; released before the material repository.
class SampleFixture : public testing::Test {
protected:
    void SetUp() override {
        sample = std::make_unique<SampleTable>();
        ASSERT_TRUE(sample->build());
    }
    void TearDown() override {
        sample.reset();
        Qe::materialRepository.shutdown();
    }
    Table& table() { return sample->table; }

    std::unique_ptr<SampleTable> sample;
};

// Runs frames of 1/60 s.
inline void run(Table& table, int frames, f32 timeScale = 1.0f) {
    for (int i = 0; i < frames; ++i) {
        const bool ran = table.process(1.0f / 60.0f, timeScale);
        table.postProcess(ran, ran ? timeScale / 60.0f : 0.0f);
    }
}

} // namespace TableTest
