#pragma once
// Fixtures of the 3D table tests: models written with the model writer and
// loaded from memory, the sample table, and a table that records the
// physical sounds it is asked to play.
#include "physics/TestTable.h"
#include "qe/EffectMaterial.h"
#include "qe/FileSystem.h"
#include "qe/MaterialRepository.h"
#include "qe/Qep.h"
#include "qe/Stream.h"
#include "qe/TypeInfo.h"
#include "qe/UploadRepository.h"
#include "qemodel/QemWriter.h"
#include "support/FatalTrap.h"
#include "support/SoundFixtures.h"
#include "table/Table.h"
#include "table_sample/SampleTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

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

// One mesh node of the given name holding a closed box, 0.2 wide, 0.05 high
// and 0.4 long, standing at x 0.5.
inline QeModel::Model boxModel(const char* name, u32 material = 0) {
    QeModel::Model m;
    const Physics::TriangleMesh box = Physics::makeBoxMesh({-0.1f, 0.0f, -0.2f}, {0.1f, 0.05f, 0.2f});
    QeModel::Surface s;
    s.indexFormat = 1;
    QeModel::VertexStream stream;
    stream.elements.push_back(QeModel::Element{});
    for (int i = 0; i < box.vertexCount(); ++i) stream.f32(box.vertex(i).x).f32(box.vertex(i).y).f32(box.vertex(i).z);
    s.streams.push_back(stream);
    for (int t = 0; t < box.triangleCount(); ++t)
        for (int k = 0; k < 3; ++k) s.indices.push_back(box.triangle(t)[k]);
    QeModel::StaticMesh mesh;
    mesh.surfaces.push_back(s);
    m.meshes.push_back(mesh);
    SampleTable::addEffectMaterials(m, {"m"});
    m.root.name = "root";
    QeModel::Node n;
    n.type = QeModel::Transformable_Mesh;
    n.name = name;
    n.collisionMaterial = material;
    n.matrix[12] = 0.5f;
    m.root.children.push_back(n);
    return m;
}

// A temporary folder as the file system, with OpenAL Soft pointed at its
// null backend: where the table's sound tests write and load their waves.
// `close` puts the earlier file system back and removes the folder.
struct SoundFolder {
    void open(const std::string& prefix) {
        path = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        QeTest::useNullSoundBackend(path);
        Qe::qepManager.setSize(16);
        fs.setNMaxOpenedFiles(16);
        fs.m_baseFolder = Qe::String((path.string() + "/").c_str());
        saved = Qe::fileSystem;
        Qe::fileSystem = &fs;
    }
    void close() {
        Qe::fileSystem = saved;
        fs.destroy();
        std::filesystem::remove_all(path);
    }
    // A table wave of `seconds` of square wave, loaded from the folder.
    Sfx wave(const std::string& name, int seconds) {
        const std::string file = name + ".wav";
        std::ofstream(path / file, std::ios::binary) << QeTest::pcmWave(seconds * 22050, 22050, 6000);
        return sfxManager.loadWave(Qe::ConstString(file.c_str()), fs, SfxManager::Style_Table);
    }

    std::filesystem::path path;
    Qe::FileSystem_General fs;
    Qe::FileSystem* saved = nullptr;
};

} // namespace TableTest
