/*
 * Answers the GUI framework mostly by reading the display, controller, applet and string table at
 * the moment of the call, while text direction and file paths are fixed once in the constructor. A
 * later change of language therefore leaves the paths of a living holder as they were. The
 * constructor also puts its own cache into the global loader pointer and the destructor puts the
 * earlier one back. The default layers pass through addTo, initialize and postInitialize in that
 * order, and PreDestroy takes them down again.
 */
#include "WOB_GUI/WOBGUIParamHolder.h"

#include "GUI/GUI.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/MenusLog.h"
#include "qe/Print.h"
#include "qe/BitmapRepository.h"
#include "qe/FileSystem.h"
#include "shell/Applet.h"
#include "shell/Controller.h"
#include "shell/DisplayManager.h"
#include "shell/GameFlow.h"
#include "shell/StringTable.h"

#include <cerrno>
#include <cstdlib>
#include <string>

bool WOBParseColor(Qe::PureString text, s32& out)
{
    if (text.length() <= 0 || text.length() > 32) return false;
    // strtoll reads up to a terminating zero, which a text given as pointer and length need not
    // have, so it works on a copy.
    const std::string copy(text.data(), static_cast<size_t>(text.length()));
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 0);
    // Refuses a number too large for long long, text without digits, and anything left over after
    // the number, as in "12x".
    if (errno != 0 || end == copy.c_str() || *end != 0) return false;
    // Colours are written as unsigned hexadecimal words (0xFF00FF00) as often
    // as signed numbers: both fit when they fit 32 bits.
    if (value < -2147483648LL || value > 0xFFFFFFFFLL) return false;
    // Keeps the 32 bits and reinterprets the sign: 0xFF00FF00 is 4278255360 and is stored as
    // -16711936, while "-1" and "0xFFFFFFFF" give the same colour.
    out = static_cast<s32>(static_cast<u32>(static_cast<unsigned long long>(value)));
    return true;
}

// ---- cWOBDefaultLayersHolder ---------------------------------------------------

void cWOBDefaultLayersHolder::addTo(Qe::LoadRepository& repository)
{
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    if (!holder) return;
    Qe::String path;
    path.format("%n%n", holder->GetConfigPath(), Qe::PureString("layers.cfg"));
    // The graphics library is initialised below even when there is no file and so no layer.
    if (Qe::fileSystem->exists(Qe::ConstString(path))) GUI::cGUILayer::CreateLayersFrom(path, m_Layers);
    for (int i = 0; i < m_Layers.count; ++i) m_Layers[i]->Initialize(repository, &GUI::gGUI.GetGraphicsLib());
    GUI::gGUI.GetGraphicsLib().Initialize(false);
}

void cWOBDefaultLayersHolder::initialize(Qe::UploadRepository& repository)
{
    for (int i = 0; i < m_Layers.count; ++i) m_Layers[i]->Upload(repository);
    GUI::gGUI.GetGraphicsLib().Upload(repository);
}

void cWOBDefaultLayersHolder::postInitialize()
{
    GUI::gGUI.GetGraphicsLib().PostInitialize();
    for (int i = 0; i < m_Layers.count; ++i) {
        m_Layers[i]->PostInitialize();
        GUI::gGUI.AddGUILayer(m_Layers[i].get());
    }
    m_Added = true;
}

void cWOBDefaultLayersHolder::destroy()
{
    // Each layer leaves the GUI root before its Destroy, so the root never keeps a destroyed
    // layer; the shared pointers are dropped only after the loop.
    for (int i = 0; i < m_Layers.count; ++i) {
        GUI::gGUI.RemoveGUILayer(m_Layers[i].get());
        m_Layers[i]->Destroy();
    }
    m_Layers.destroy();
    m_Added = false;
}

Qe::SharedPointer<GUI::cGUILayer> cWOBDefaultLayersHolder::FindLayer(const cClassRTIBase* record) const
{
    // The order of creation decides when several layers match, and a null entry is skipped.
    for (int i = 0; i < m_Layers.count; ++i)
        if (m_Layers[i] && m_Layers[i]->GetClass()->IsInstanceOf(record)) return m_Layers[i];
    return Qe::SharedPointer<GUI::cGUILayer>();
}

// ---- cWOBGUIParamHolder --------------------------------------------------------

cWOBGUIParamHolder::cWOBGUIParamHolder()
{
    // Remembered before the global is overwritten, because the destructor has to restore it.
    m_PreviousLoader = gGUIConfigLoader;
    gGUIConfigLoader = &m_ConfigLoader;
    // The direction comes first: it selects the configuration path, from which the name of the
    // preinit file and, in LoadColors, the path of the colour file are built.
    m_Mirrored = !gApplet.IsTextFromLeftToRight();
    m_ConfigPath = m_Mirrored ? "gui_cfg.qep|mirrored/" : "gui_cfg.qep|";
    m_FontPath = "gui.qep|";
    m_GFxPath = "gui.qep|";
    m_InitCfgName.format("%n%n", m_ConfigPath.view(), Qe::PureString("preinit.cfg"));
    m_KeyRoot = new GUI::cGUIKeyboardEventDispatcher(-1, -1);
    m_FocusableDispatcher.SetPriority(10);
    m_FocusableDispatcher.SetId(1);
    m_KeyRoot->AddHandler(&m_FocusableDispatcher, true);
    LoadColors();
}

cWOBGUIParamHolder::~cWOBGUIParamHolder()
{
    // Members are destroyed only after this body, so m_FocusableDispatcher, which was registered
    // with the root, still exists while the root is deleted.
    delete m_KeyRoot;
    m_KeyRoot = nullptr;
    m_ConfigLoader.CloseCached(true);
    // Restores the pointer only while it still names this cache; a loader published later by
    // someone else stays in place.
    if (gGUIConfigLoader == &m_ConfigLoader) gGUIConfigLoader = m_PreviousLoader;
}

void cWOBGUIParamHolder::LoadColors()
{
    // Emptied before the file is read, so a failed load leaves no colours instead of the old ones.
    m_Colors.removeAll();
    Qe::String path;
    path.format("%n%n", m_ConfigPath.view(), Qe::PureString("colors.cfg"));
    Qe::Config* tree = nullptr;
    if (m_ConfigLoader.TryLoadConfig(path, tree, Qe::fileSystem) != 0 || !tree) return;
    if (const Qe::ConfigValue* colors = tree->findConfigValue("Colors")) {
        for (int i = 0; i < colors->count(); ++i) {
            const Qe::ConfigValue& entry = (*colors)[i];
            s32 color = 0;
            // A rejected entry takes no slot, so later colours move down: if the second of three
            // is bad, the third gets index 1.
            if (entry.isText() && WOBParseColor(entry.getString(), color))
                m_Colors.add(color);
            else
                log_menus.write(Qe::ERROR, "menus: %n: colour %n is not a number; left out", Qe::PureString(path), i);
        }
    }
    // The colours are copied by now; the tree stays cached without this holder until a sweep.
    m_ConfigLoader.ReleaseConfig(*tree);
}

cWOBGUIParamHolder* cWOBGUIParamHolder::Get()
{
    // The cast gives null both when the GUI root has no holder and when its holder is of another
    // class, so callers check the result.
    return dynamic_cast<cWOBGUIParamHolder*>(GUI::gGUI.GetParamHolder());
}

void cWOBGUIParamHolder::PreDestroy()
{
    m_DefaultLayers.destroy();
}

int cWOBGUIParamHolder::GetDisplayWidth() const
{
    return displayManager.m_Width;
}

int cWOBGUIParamHolder::GetDisplayHeight() const
{
    return displayManager.m_Height;
}

int cWOBGUIParamHolder::GetOrientation() const
{
    return controller.m_ScreenOrientation;
}

Qe::GraphicsContext* cWOBGUIParamHolder::GetGraphicsContext() const
{
    return displayManager.m_Context;
}

Qe::Graphics* cWOBGUIParamHolder::GetGraphics() const
{
    return displayManager.m_Graphics;
}

Qe::PureUcs2 cWOBGUIParamHolder::GetText(const Qe::PureString& key) const
{
    return StringTable::sInstance.getData(key);
}

Qe::PureUcs2 cWOBGUIParamHolder::GetEmptyText() const
{
    return StringTable::sInstance.getEmptyText();
}

float cWOBGUIParamHolder::GetFontScale() const
{
    const float scale = displayManager.m_FontScale;
    if (!(scale >= 0.5f)) return 0.5f;  // also a scale that is not a number
    return scale > 2.0f ? 2.0f : scale;
}

Qe::PureUcs2 cWOBGUIParamHolder::GetLanguage() const
{
    const Qe::PureString code = gApplet.GetLanguage();
    // The converted code is kept in a member so that it outlives the call; the next call
    // overwrites it.
    m_Language.set(code.data(), code.length());
    return m_Language;
}

Qe::LoadRepository& cWOBGUIParamHolder::GetLoadRepository() const
{
    return gameFlow.getLoadRepository();
}

Qe::UploadRepository& cWOBGUIParamHolder::GetUploadRepository() const
{
    return gameFlow.getUploadRepository();
}

bool cWOBGUIParamHolder::IsXOSwitch() const
{
    return gApplet.m_XOSwitch;
}

void cWOBGUIParamHolder::PlaySFX(int id) const
{
    if (id == -1) return;
    gGUISFX.PlaySFX(id);
}

void cWOBGUIParamHolder::PlayDefaultStepSFX() const
{
    gGUISFX.PlaySFX(gGUISFX.m_Step);
}
