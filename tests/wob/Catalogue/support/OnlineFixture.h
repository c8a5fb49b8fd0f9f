#pragma once
// A fixture over the table list, the catalogue package handler and the
// table catalogue: per-test application, Library and Library/Caches
// folders, and every global of theirs put back afterwards.
#include "wob/Catalogue/support/CatalogueFiles.h"

#include "Catalogue/OnlineServices.h"
#include "Catalogue/PTSHandler.h"
#include "Catalogue/TableInfoHolder.h"
#include "GUI/RTISystem/ClassRTI.h"
#include "Process/PlatformLib/_linux/Device.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "qe/Qep.h"
#include "shell/Applet.h"
#include "shell/UserProfile.h"
#include "tablelist/TableList.h"

#include <gtest/gtest.h>

#include <string>

namespace CatalogueTest {

class OnlineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As the engine's start does.
        Qe::fileSystem->setNMaxOpenedFiles(16);
        Qe::qepManager.setSize(16);
        cClassRTIRegistry::GetInstance().Initialize();
        setDocumentPathOverride((folder / "docs").c_str());
        setCachePathOverride((folder / "cache").c_str());
        tableListRoots.application = Qe::String((folder / "app").c_str());
        std::filesystem::create_directories(folder / "app");
        userProfile.setDefaults();
        initializeTableInfo();
    }
    void TearDown() override
    {
        removeOnlineServices();
        releaseOnlineServices();
        UserProfile::defaultHighscoresHook = nullptr;
        userProfile.setDefaults();
        tableListRoots = TableListRoots();
        setDocumentPathOverride("");
        setCachePathOverride("");
        Qe::bitmapRepository.cleanup();
        Qe::qepManager.closeCached(0x7FFFFFFF);
    }

    // Where the scan looks, as the platform names them.
    std::filesystem::path App() const { return folder.path() / "app"; }
    std::filesystem::path Library() const { return folder.path() / "docs" / "Library"; }
    std::filesystem::path Caches() const { return folder.path() / "cache"; }

    static std::string Cfg(int contextId, const std::string& more = "")
    {
        return "name=Table " + std::to_string(contextId) + "\ncontextId=" + std::to_string(contextId) + "\n" + more;
    }

    TempFolder folder;
};

} // namespace CatalogueTest
