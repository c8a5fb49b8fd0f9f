#pragma once
// A whole table for the targets that read table states: a table folder
// holding a logic description (and further files), written once per
// process, and a started TSTable of it on a bare play table (no model is
// loaded) whose pinball host goes with it.
#include "FuzzTarget.h"

#include "CTessel/Common/TSData.h"
#include "CTessel/RGX/RGXInterface.h"
#include "CTessel/RGX/TSTable.h"
#include "qe/FileSystem.h"
#include "tablelist/TableInfo.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace QeFuzz {

struct TableFolder {
    // `files`: (name below the folder, content) pairs.
    TableFolder(const char* prefix, const char* description,
                const std::vector<std::pair<std::string, std::string>>& files = {}) {
        path = (std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))).string() + "/";
        std::filesystem::create_directories(path + "game/TS");
        std::ofstream(path + "game/TS/skeleton_00.py") << description;
        for (const auto& file : files) std::ofstream(path + file.first, std::ios::binary) << file.second;
    }
    ~TableFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TableFolder(const TableFolder&) = delete;
    TableFolder& operator=(const TableFolder&) = delete;

    // Ends in a slash, as a table's data path does.
    std::string path;
};

class FuzzTable {
public:
    static constexpr f32 kFrame = 1.0f / 60.0f;

    // A table of the folder in a multiplayer mode; `beforeStart` (when
    // given) runs between its construction and its Initialize.
    FuzzTable(const std::string& folder, int mode, void (*beforeStart)(TSTable&) = nullptr) {
        Qe::fileSystem->setNMaxOpenedFiles(16);
        m_Info.dataPath = Qe::String(Qe::PureString(folder.data(), int(folder.size())));
        TSInterface::CreateInterface<RGXInterface>();
        m_Table = new TSTable(&m_Info, mode, 1, 0);
        if (!m_Table->IsLoaded()) fault("the fixture table no longer loads");
        if (beforeStart) beforeStart(*m_Table);
        m_Table->Initialize();
    }
    ~FuzzTable() {
        m_Table->Shutdown();
        delete m_Table;
        TSInterface::DestroyInterface();
    }
    FuzzTable(const FuzzTable&) = delete;
    FuzzTable& operator=(const FuzzTable&) = delete;

    TSTable& operator*() { return *m_Table; }
    TSTable* operator->() { return m_Table; }
    // One frame in which the physics ran.
    void frame() {
        m_Table->PreProcess(kFrame);
        m_Table->PostProcess(kFrame, true);
    }
    // The object of that short id (null when there is none).
    TSTarget* find(const char* id) { return m_Table->FindObjectByShortID(TSStr(id)); }
    // A slot called as a signal would call it; a fault when the fixture lost
    // the object or the slot.
    void call(const char* id, const char* slot) {
        TSTarget* object = find(id);
        const unsigned index = object ? object->FindSlot(TSStr(slot)) : TSTarget::kNotFound;
        if (index == TSTarget::kNotFound) fault("the fixture lost an object or slot");
        const s64 zero = 0;
        TSConnector(object, int(index))._Call(nullptr, &zero);
    }
    // The logic state with its hash, as the table saves it.
    std::vector<u8> save() {
        std::vector<u8> bytes(1 << 16);
        DataBufferIOHandler out(bytes.data(), int(bytes.size()));
        m_Table->Save(out, true);
        bytes.resize(size_t(out.GetPosition()));
        return bytes;
    }

private:
    TableInfo m_Info;
    TSTable* m_Table = nullptr;
};

} // namespace QeFuzz
