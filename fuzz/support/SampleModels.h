#pragma once
// The sample table's models for the targets whose tables need real spaces
// and balls: their bytes for a table folder, and the loading the table flow
// does.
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

// The files the table's logic named, loaded as the table flow loads them:
// the models, and with `clipsAndDotMatrix` the clips and the dot-matrix
// movies and fonts too; sounds and textures stay missing on purpose, as on
// a device that lacks them. False when the run fails (the flow then shows
// its message and plays nothing).
inline bool loadTableFiles(TSTable& table, bool clipsAndDotMatrix) {
    Qe::TypeInfo::update();
    Qe::LoadRepository repository;
    table.AddToLoadRepository(repository, "table.qem", "score.qem");
    Qe::DynamicArray<Qe::Loadable*> chosen;
    for (int i = 0; i < repository.loadables.count; ++i) {
        const Qe::IString& name = repository.loadables[i]->name;
        const int n = name.data() ? name.length() : 0;
        const std::string ext = n >= 4 ? std::string(name.data() + n - 4, 4) : std::string();
        // The dot-matrix device names its files itself: they are the ones
        // listed without a name.
        if (ext == ".qem" || (clipsAndDotMatrix && (ext == ".qea" || name.isNull())))
            chosen.add(repository.loadables[i]);
    }
    repository.loadables = chosen;
    if (!repository.load_(nullptr, true)) return false;
    Qe::UploadRepository uploads;
    table.GetPlayTable()->initialize(uploads);
    return true;
}

// The FuzzTable hook that loads the folder's models into the play table.
inline void loadModels(TSTable& table) {
    if (!loadTableFiles(table, false)) fault("the sample models do not load");
}

} // namespace QeFuzz
