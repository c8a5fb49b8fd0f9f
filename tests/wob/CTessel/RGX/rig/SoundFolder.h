#pragma once
// The waves' folder of the sound tests: a folder of their own that the load
// repository searches, with the sound manager open on OpenAL Soft's null
// backend (a test machine has no sound card).
//
//   SoundFolder folder;
//   folder.Write("kick.wav", 110);   // a wave of 110 frames at 22050 Hz
//   SoundFolder::Load(rig);          // the table's samples named and read
#include "rig/TableRig.h"
#include "shell/GameFlow.h"
#include "shell/SoundManager.h"
#include "support/SoundFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Unless a case chose its backend before, the null backend. Everything is
// put back when it goes.
class SoundFolder {
public:
    explicit SoundFolder(bool chooseNullBackend = true) {
        static int counter = 0;
        m_Path = (std::filesystem::temp_directory_path() /
                  ("sound_folder_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                     .string();
        std::filesystem::create_directories(m_Path);
        if (const char* conf = std::getenv("ALSOFT_CONF")) m_Conf = conf;
        if (chooseNullBackend) QeTest::useNullSoundBackend(m_Path);
        Qe::LoadRepository& repository = gameFlow.getLoadRepository();
        m_Paths = repository.searchPaths.count;
        repository.addSearchPath(Qe::PureString((m_Path + "/").c_str()));
        EXPECT_TRUE(sfxManager.init(16, 2)) << "no sound device";
        sfxManager.setVolume(SfxManager::Type_Sfx, 1.0f);
        sfxManager.setVolume(SfxManager::Type_Physical, 1.0f);
    }
    ~SoundFolder() {
        Qe::LoadRepository& repository = gameFlow.getLoadRepository();
        repository.removeAll();
        sfxManager.shutdown();
        for (int type = 0; type < SfxManager::TypeCount; ++type) sfxManager.setVolume(type, SfxManager::DefaultVolume);
        while (repository.searchPaths.count > m_Paths) repository.searchPaths.removeAt(repository.searchPaths.count - 1);
        if (m_Conf.empty())
            ::unsetenv("ALSOFT_CONF");
        else
            ::setenv("ALSOFT_CONF", m_Conf.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    SoundFolder(const SoundFolder&) = delete;
    SoundFolder& operator=(const SoundFolder&) = delete;

    // A wave file in the folder (the name as written).
    void Write(const std::string& file, int frames, int amplitude = 8000) {
        std::filesystem::create_directories(std::filesystem::path(m_Path + "/" + file).parent_path());
        std::ofstream(m_Path + "/" + file, std::ios::binary) << QeTest::pcmWave(frames, 22050, amplitude);
    }
    // The table's samples named to the manager and their waves read, as the
    // table flow's loading does.
    static void Load(TableRig& rig) {
        rig.Table().AddToLoadRepository(Qe::PureString(""), Qe::PureString(""));
        EXPECT_TRUE(gameFlow.getLoadRepository().load_(nullptr, true));
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
    std::string m_Conf;
    int m_Paths = 0;
};

