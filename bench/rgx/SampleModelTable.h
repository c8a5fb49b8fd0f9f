#pragma once
// A table of the benchmarks built from a description on the sample table's
// models (its col_* spaces), loaded and started as the table flow does,
// without its threads; more files of the table folder (clips) may be given.
#include "BenchReport.h"
#include "BenchTable.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/Loadable.h"
#include "qe/TypeInfo.h"
#include "qe/UploadRepository.h"
#include "qemodel/QemWriter.h"
#include "physics/Ball.h"
#include "table/PlayTable.h"
#include "table_sample/SampleTable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace RGXBench {

class SampleModelTable {
public:
    // `descriptionFile`: "skeleton_00.py" for a text description,
    // "skeleton.bts" for a compiled one.
    SampleModelTable(const char* name, const std::string& description,
                     const std::vector<std::pair<std::string, std::string>>& files = {},
                     const char* descriptionFile = "skeleton_00.py")
        : m_Folder(name, descriptionFile, description) {
        write("table.qem", SampleTable::tableModel());
        write("ball.qem", SampleTable::ballModel());
        for (const auto& [file, content] : files) std::ofstream(m_Folder.path + file, std::ios::binary) << content;
        m_Table = std::make_unique<TSTable>(&m_Folder.info, 0, 1, 0);
        if (!m_Table->IsLoaded()) return;
        Qe::TypeInfo::update();
        Qe::LoadRepository repository;
        m_Table->AddToLoadRepository(repository, "table.qem", "score.qem");
        if (!repository.load_(nullptr, true)) return;
        Qe::UploadRepository uploads;
        m_Table->GetPlayTable()->initialize(uploads);
        m_Table->Initialize();
        m_Ready = true;
    }
    ~SampleModelTable() {
        for (auto& ball : m_Balls) m_Table->GetPlayTable()->physics().remove(*ball);
        if (m_Table) m_Table->Shutdown();
    }

    // Four balls in the scene, spread over the playfield.
    void AddBalls() {
        for (int i = 0; i < 4; ++i) {
            auto& ball = m_Balls.emplace_back(std::make_unique<Physics::Ball>());
            ball->m_Position = {-0.1f + 0.06f * f32(i), 0.05f, 0.1f * f32(i)};
            m_Table->GetPlayTable()->physics().add(*ball);
        }
    }
    Physics::Ball* Ball(int i) const { return m_Balls[size_t(i)].get(); }

    // The benchmark's frames: the physics step (plain), then `fill` gives
    // the bodies what a step records (untimed), then the logic step (ours).
    template <class Fill>
    void RunBesidePhysicsStep(benchmark::State& state, Fill fill) {
        constexpr float kStep = 1.0f / 60.0f;
        Physics::Scene& scene = m_Table->GetPlayTable()->physics();
        double ours = 0.0, plain = 0.0;
        u32 frame = 0;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            scene.step(kStep);
            plain += LogicBench::seconds(start);
            fill(frame++);
            start = std::chrono::steady_clock::now();
            m_Table->ProcessCoreTS(kStep);
            ours += LogicBench::seconds(start);
        }
        LogicBench::report(state, ours, plain);
    }

    // False when the description or the models did not load.
    bool Ready() const { return m_Ready; }
    TSTable& Table() { return *m_Table; }
    template <class T>
    T* Get(const std::string& shortId) {
        return static_cast<T*>(m_Table->FindObjectByShortID(TSStr(shortId.c_str())));
    }

private:
    void write(const char* file, const QeModel::Model& model) {
        const QeModel::Bytes bytes = QeModel::QemWriter::write(model);
        std::ofstream(m_Folder.path + file, std::ios::binary) << std::string(bytes.begin(), bytes.end());
    }

    Host m_Host;
    Folder m_Folder;
    std::unique_ptr<TSTable> m_Table;
    std::vector<std::unique_ptr<Physics::Ball>> m_Balls;
    bool m_Ready = false;
};

} // namespace RGXBench
