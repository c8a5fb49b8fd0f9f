#pragma once
// The application's answers to the GUI framework (cWOBGUIParamHolder, the
// one holder the GUI root keeps for the life of the process): paths of the
// GUI files ("gui_cfg.qep|", or "gui_cfg.qep|mirrored/" for right-to-left
// languages; fonts and graphics in "gui.qep|"), the display, texts, menu
// sounds and the keyboard root. It also owns what the whole menu GUI shares:
// the configuration cache, the GUI scene every menu draws into, the
// always-present layers of "layers.cfg", the colour list of "colors.cfg" and
// the pause-opened and pause-closed events.
#include "GUI/GUIKeyboardEventHandler.h"
#include "GUI/GUILayer.h"
#include "GUI/GUIParamHolder.h"
#include "Process/PlatformLib/Event.h"
#include "WOB_GUI/WOBGUIConfigLoader.h"
#include "qe/Array.h"
#include "qe/Scene.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

// A colour of "colors.cfg": a 32-bit number in the engine's syntax (decimal,
// 0x hexadecimal, 0 octal, a sign; hexadecimal words up to 0xFFFFFFFF);
// false for anything else. The content build checks the file with it.
bool WOBParseColor(Qe::PureString text, s32& out);

class cGraphicsLib;

// The layers every menu shares, read from "layers.cfg" once while the menus
// come up.
class cWOBDefaultLayersHolder {
public:
    // Creates the layers of config path + "layers.cfg" when it exists (none
    // otherwise, no error) and initialises them, then the graphics library.
    void addTo(Qe::LoadRepository& repository);
    void initialize(Qe::UploadRepository& repository);
    // Post-initialises them and adds them to the GUI root; "added".
    void postInitialize();
    // Takes them out of the GUI root and destroys them.
    void destroy();
    // The first layer whose class is, or derives from, `record`; null.
    Qe::SharedPointer<GUI::cGUILayer> FindLayer(const cClassRTIBase* record) const;
    template <class L>
    L* FindLayer() const
    {
        return static_cast<L*>(FindLayer(&L::s_ClassRTI).get());
    }
    bool IsAdded() const { return m_Added; }
    const Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>>& GetLayers() const { return m_Layers; }

private:
    Qe::DynamicArray<Qe::SharedPointer<GUI::cGUILayer>> m_Layers;
    bool m_Added = false;
};

class cWOBGUIParamHolder : public GUI::cGUIParamHolder {
public:
    using PauseEvent = PlatformLib::Event<void()>;
    static constexpr int PathCapacity = 128;

    // Publishes the cache in gGUIConfigLoader, picks the paths from the
    // applet's language, makes the keyboard root and reads "colors.cfg".
    cWOBGUIParamHolder();
    // Deletes the keyboard root and frees the whole cache; gGUIConfigLoader
    // names the loader it named before this holder again.
    ~cWOBGUIParamHolder() override;
    cWOBGUIParamHolder(const cWOBGUIParamHolder&) = delete;
    cWOBGUIParamHolder& operator=(const cWOBGUIParamHolder&) = delete;

    // Destroys the default layers.
    void PreDestroy() override;
    int GetDisplayWidth() const override;
    int GetDisplayHeight() const override;
    // The controller's screen orientation, 0 to 3.
    int GetOrientation() const override;
    bool OSRotateDisplay() const override { return true; }
    Qe::GraphicsContext* GetGraphicsContext() const override;
    Qe::Graphics* GetGraphics() const override;
    bool FreeTexturesFromMainMemory() const override { return true; }
    GUI::cGUIKeyboardEventDispatcher* GetKeyEventHandlersRoot() const override { return m_KeyRoot; }
    Qe::PureUcs2 GetText(const Qe::PureString& key) const override;
    Qe::PureUcs2 GetEmptyText() const override;
    // The display's font scale clamped to 0.5 .. 2.0.
    float GetFontScale() const override;
    Qe::PureString GetConfigPath() const override { return m_ConfigPath; }
    Qe::PureString GetFontPath() const override { return m_FontPath; }
    Qe::PureString GetGFxPath() const override { return m_GFxPath; }
    Qe::PureString GetInitCfgName() const override { return m_InitCfgName; }
    // The applet's language code.
    Qe::PureUcs2 GetLanguage() const override;
    Qe::LoadRepository& GetLoadRepository() const override;
    Qe::UploadRepository& GetUploadRepository() const override;
    bool IsXOSwitch() const override;
    bool IsMirrored() const override { return m_Mirrored; }
    // -1 plays nothing.
    void PlaySFX(int id) const override;
    // The menu step sound.
    void PlayDefaultStepSFX() const override;

    cWOBGUIConfigLoader& GetConfigLoader() { return m_ConfigLoader; }
    GUI::cGUIFocusableKeyboardEventDispatcher& GetFocusableDispatcher() { return m_FocusableDispatcher; }
    Qe::Fp::Scene& GetScene() { return m_Scene; }
    cWOBDefaultLayersHolder& GetDefaultLayers() { return m_DefaultLayers; }
    const Qe::DynamicArray<s32>& GetColors() const { return m_Colors; }
    PauseEvent& GetPauseOpenedEvent() { return m_PauseOpened; }
    PauseEvent& GetPauseClosedEvent() { return m_PauseClosed; }

    // The holder the GUI root keeps, when it is this application's; null
    // before the boot made it.
    static cWOBGUIParamHolder* Get();
    // Reads the "Colors" list of "colors.cfg" afresh (tests that set one).
    void LoadColors();

private:

    Qe::EmbeddedString<PathCapacity> m_ConfigPath;
    Qe::EmbeddedString<PathCapacity> m_FontPath;
    Qe::EmbeddedString<PathCapacity> m_GFxPath;
    Qe::EmbeddedString<PathCapacity> m_InitCfgName;
    bool m_Mirrored = false;
    GUI::cGUIKeyboardEventDispatcher* m_KeyRoot = nullptr;
    GUI::cGUIFocusableKeyboardEventDispatcher m_FocusableDispatcher{10, 1};
    cWOBGUIConfigLoader m_ConfigLoader;
    Qe::Fp::Scene m_Scene;
    cWOBDefaultLayersHolder m_DefaultLayers;
    Qe::DynamicArray<s32> m_Colors;
    PauseEvent m_PauseOpened;
    PauseEvent m_PauseClosed;
    mutable Qe::Ucs2 m_Language;
    cGUIDefaultConfigLoader* m_PreviousLoader = nullptr;
};
