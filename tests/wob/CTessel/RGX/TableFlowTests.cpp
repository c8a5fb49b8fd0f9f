// A table with a logic description entered through the table flow, as the
// program enters it: loaded on the sample's model and run, refused without
// a description, and the sample's own factory answering before it.
#include "CTessel/RGX/RGXInterface.h"
#include "CTessel/RGX/TSTable.h"
#include "LogCapture.h"
#include "qe/FileSystem.h"
#include "qe/TypeInfo.h"
#include "rig/TableRig.h"
#include "shell/StringTable.h"
#include "table_sample/SampleRulesTable.h"
#include "wob/table/TableFlowTestHelpers.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace TableFlowTest;

// The fixture behind the table flow tests. enter() takes a GameFlowObject_Table through its start
// in order: setMetaInfo, addTo, load_, initialize, upload, postInitialize. Tests then read the
// outcome from isLoaded(), logicTable() and the message boxes noted by the hook.
class TableLogicFlow : public HookFixture {
protected:
    void SetUp() override {
        HookFixture::SetUp();
        Qe::fileSystem->setNMaxOpenedFiles(16);  // as the engine's start does
        TSInterface::CreateInterface<RGXInterface>();
        tableGuiHooks.createPauseMenu.add(HookRank::Default, +[]() -> TablePauseMenu* { return new FakePauseMenu(); });
        tableGuiHooks.showMessageBox.add(HookRank::Default, +[](const TableMessageBox& box) {
            note("message box " + std::string(box.text.data(), size_t(box.text.length())));
        });
        // Ranked ten past Default, so a factory added at plain Default is asked before this one;
        // the last test relies on that gap.
        tableGuiHooks.createLogicTable.add(HookRank::Default + 10, &TSTable::create);
    }
    void TearDown() override {
        // The flow goes down before the interface made in SetUp, the reverse of the order in which
        // they came up.
        if (flow) flow->destroy();
        flow.reset();
        TSInterface::DestroyInterface();
        // Both string tables are globals that outlive the fixture; a text left in them would still
        // be found by a later test.
        tableStringTable.clear();
        tableStringTable_eng.clear();
        if (!folder.empty()) TableRig::RemoveFolder(folder);
        HookFixture::TearDown();
    }
    // A failed ASSERT in here returns from enter() only, and the calling test carries on, so
    // callers check isLoaded() themselves.
    void enter(const std::vector<std::pair<std::string, std::string>>& files) {
        folder = TableRig::MakeFolder(files);
        TableInfo info = SampleTable::info();
        info.dataPath = Qe::String(Qe::PureString(folder.data(), int(folder.size())));
        info.soundFolder = Qe::String();
        flow = std::make_unique<GameFlowObject_Table>();
        flow->setMetaInfo(info, 0, "table.qem", "score.qem");
        ASSERT_EQ(flow->addTo(repository), 0);
        Qe::TypeInfo::update();  // the model reader knows its material types
        // Each captured line becomes a failure, but the lines are read right after load_, so what
        // initialize and the later stages log does not fail the test.
        QeTest::LogCapture log(Qe::WARNING);
        const bool loaded = repository.load_(nullptr, true);
        for (const std::string& line : log.lines) ADD_FAILURE() << line;
        ASSERT_TRUE(loaded);
        flow->initialize(uploads);
        flow->upload();
        flow->postInitialize();
    }

    std::string folder;
    Qe::LoadRepository repository;
    Qe::UploadRepository uploads;
    std::unique_ptr<GameFlowObject_Table> flow;
};

TEST_F(TableLogicFlow, ADescriptionOnTheSampleModelLoadsAndRuns) {
    auto files = TableRig::SampleModels();
    files.push_back({"game/TS/skeleton_00.py", TableRig::Minimal()});
    files.push_back({"strings_eng.lst", "TABLE_OWN=own text\n"});
    enter(files);
    ASSERT_TRUE(flow->isLoaded());
    auto* table = dynamic_cast<TSTable*>(flow->logicTable(0));
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->FindSpaceByName(Qe::PureString("col_playfield")), nullptr);
    // Each process call counts one frame, so three calls give a counter of 3.
    for (int i = 0; i < 3; ++i) flow->process(1.0f / 60.0f);
    EXPECT_EQ(table->m_FrameCounter, 3);
    EXPECT_GT(table->GetLogicTime(), 0.0f);
    // The table's own texts reach the logic's host.
    EXPECT_EQ(tableStringTable_eng.getIndex(Qe::PureString("TABLE_OWN")) >= 0, true);
    EXPECT_EQ(count(std::string("message box ") + GameFlowObject_Table::kNotLoadedText), 0);
}

TEST_F(TableLogicFlow, AFolderWithoutADescriptionGoesBackToTheMenus) {
    // The load itself must still succeed without warnings, as enter() checks; the missing
    // description only shows afterwards, as an unloaded flow and exactly one message box.
    enter(TableRig::SampleModels());
    EXPECT_FALSE(flow->isLoaded());
    EXPECT_EQ(count(std::string("message box ") + GameFlowObject_Table::kNotLoadedText), 1);
}

TEST_F(TableLogicFlow, TheSamplesOwnFactoryAnswersFirst) {
    tableGuiHooks.createLogicTable.add(HookRank::Default, &SampleRulesTable::create);
    flow = std::make_unique<GameFlowObject_Table>();
    flow->setMetaInfo(SampleTable::info(), 0, "table.qem", "score.qem");
    // The logic table can be asked for after addTo; no load is needed, so no folder is made
    // either.
    ASSERT_EQ(flow->addTo(repository), 0);
    EXPECT_NE(dynamic_cast<SampleRulesTable*>(flow->logicTable(0)), nullptr);
}

} }  // namespace QE_TEST_FILE_SCOPE
