#pragma once
// The GUI's parameter holder for tests: display size, orientation, the
// X/O switch and the rest as plain fields a test sets, files and texts
// served from memory, and every sound it is asked to play recorded.
#include "GUI/GUIParamHolder.h"
#include "qe/FileSystem.h"
#include "qe/Loadable.h"
#include "qe/UploadRepository.h"

#include <memory>
#include <string>
#include <vector>

namespace GUITest {

// Files in memory, installed as the engine's file system for their
// lifetime (the previous one is put back).
class MemoryFiles {
public:
    MemoryFiles() : m_Previous(Qe::fileSystem)
    {
        m_Fs.setNMaxOpenedFiles(8);
        Qe::fileSystem = &m_Fs;
    }
    ~MemoryFiles()
    {
        Qe::fileSystem = m_Previous;
        m_Fs.destroy();
    }
    MemoryFiles(const MemoryFiles&) = delete;
    MemoryFiles& operator=(const MemoryFiles&) = delete;

    void add(const char* path, std::string text)
    {
        m_Texts.push_back(std::make_unique<std::string>(std::move(text)));
        const std::string& kept = *m_Texts.back();
        m_Fs.m_files.add(Qe::SimpleMemoryFileSystem::File{Qe::String(path), kept.data(), static_cast<s32>(kept.size())});
    }
    // The file at `path` rewritten (added when it is not there).
    void replace(const char* path, std::string text)
    {
        for (Qe::SimpleMemoryFileSystem::File& file : m_Fs.m_files)
            if (file.name == Qe::PureString(path)) {
                m_Texts.push_back(std::make_unique<std::string>(std::move(text)));
                file.data = m_Texts.back()->data();
                file.size = static_cast<s32>(m_Texts.back()->size());
                return;
            }
        add(path, std::move(text));
    }

private:
    Qe::SimpleMemoryFileSystem m_Fs;
    Qe::FileSystem* m_Previous;
    std::vector<std::unique_ptr<std::string>> m_Texts;
};

class TestParamHolder : public GUI::cGUIParamHolder {
public:
    // The sound id asked for; DefaultStep for the default step sound.
    static constexpr int DefaultStep = -1000;

    void PreDestroy() override {}
    int GetDisplayWidth() const override { return width; }
    int GetDisplayHeight() const override { return height; }
    int GetOrientation() const override { return orientation; }
    bool OSRotateDisplay() const override { return osRotateDisplay; }
    Qe::GraphicsContext* GetGraphicsContext() const override { return graphicsContext; }
    Qe::Graphics* GetGraphics() const override { return nullptr; }
    bool FreeTexturesFromMainMemory() const override { return freeTextures; }
    GUI::cGUIKeyboardEventDispatcher* GetKeyEventHandlersRoot() const override { return keyRoot; }
    Qe::PureUcs2 GetText(const Qe::PureString& key) const override
    {
        return key == "hello" ? Qe::PureUcs2(u"Hello") : Qe::PureUcs2(u"");
    }
    Qe::PureUcs2 GetEmptyText() const override { return Qe::PureUcs2(u""); }
    float GetFontScale() const override { return fontScale; }
    Qe::PureString GetConfigPath() const override { return "gui/"; }
    Qe::PureString GetFontPath() const override { return "gui/fonts/"; }
    Qe::PureString GetGFxPath() const override { return "gui/gfx/"; }
    Qe::PureString GetInitCfgName() const override { return Qe::PureString(initCfgName.data(), static_cast<s32>(initCfgName.size())); }
    Qe::PureUcs2 GetLanguage() const override { return Qe::PureUcs2(u"en"); }
    Qe::LoadRepository& GetLoadRepository() const override { return loadRepository; }
    Qe::UploadRepository& GetUploadRepository() const override { return uploadRepository; }
    bool IsXOSwitch() const override { return xoSwitch; }
    bool IsMirrored() const override { return false; }
    void PlaySFX(int id) const override { sounds.push_back(id); }
    void PlayDefaultStepSFX() const override { sounds.push_back(DefaultStep); }

    int width = 1024;
    int height = 768;
    int orientation = 0;
    bool osRotateDisplay = false;
    bool xoSwitch = false;
    bool freeTextures = true;
    float fontScale = 1.0f;
    std::string initCfgName;
    GUI::cGUIKeyboardEventDispatcher* keyRoot = nullptr;
    Qe::GraphicsContext* graphicsContext = nullptr;  // none: texts are laid out, not meshed
    mutable std::vector<int> sounds;
    mutable Qe::LoadRepository loadRepository;
    mutable Qe::UploadRepository uploadRepository;
};

} // namespace GUITest
