#pragma once
// The sample table's models for the targets whose tables need real spaces
// and balls: their bytes for a table folder, and the loading the table flow
// does (only the models: other resources stay missing on purpose).
#include "FuzzTarget.h"

#include "CTessel/RGX/TSTable.h"
#include "qe/Loadable.h"
#include "qe/TypeInfo.h"
#include "qe/UploadRepository.h"
#include "qemodel/QemWriter.h"
#include "table/PlayTable.h"
#include "table_sample/SampleTable.h"

#include <string>
#include <utility>
#include <vector>

namespace QeFuzz {

inline std::string modelBytes(const QeModel::Model& model) {
    const QeModel::Bytes bytes = QeModel::QemWriter::write(model);
    return std::string(bytes.begin(), bytes.end());
}

// "table.qem" and "ball.qem" for a TableFolder.
inline std::vector<std::pair<std::string, std::string>> sampleModelFiles() {
    return {{"table.qem", modelBytes(SampleTable::tableModel())}, {"ball.qem", modelBytes(SampleTable::ballModel())}};
}

// The FuzzTable hook that loads the folder's models into the play table.
inline void loadModels(TSTable& table) {
    Qe::TypeInfo::update();
    Qe::LoadRepository repository;
    table.AddToLoadRepository(repository, "table.qem", "score.qem");
    Qe::DynamicArray<Qe::Loadable*> models;
    for (int i = 0; i < repository.loadables.count; ++i) {
        const Qe::IString& name = repository.loadables[i]->name;
        const int n = name.data() ? name.length() : 0;
        if (n >= 4 && std::string(name.data() + n - 4, 4) == ".qem") models.add(repository.loadables[i]);
    }
    repository.loadables = models;
    if (!repository.load_(nullptr, true)) fault("the sample models do not load");
    Qe::UploadRepository uploads;
    table.GetPlayTable()->initialize(uploads);
}

} // namespace QeFuzz
