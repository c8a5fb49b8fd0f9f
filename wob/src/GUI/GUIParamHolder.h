#pragma once
// What the GUI asks of the application: display, orientation, paths, texts,
// repositories, graphics objects and sounds. The application supplies the
// implementation and hands it to the GUI root, which owns it from then on.
#include "qe/String.h"
#include "qe/Ucs2.h"

namespace Qe {
class Graphics;
class GraphicsContext;
class LoadRepository;
class UploadRepository;
} // namespace Qe

namespace GUI {

class cGUIKeyboardEventDispatcher;

class cGUIParamHolder {
public:
    virtual ~cGUIParamHolder() = default;
    virtual void PreDestroy() = 0;
    virtual int GetDisplayWidth() const = 0;   // pixels
    virtual int GetDisplayHeight() const = 0;
    virtual int GetOrientation() const = 0;    // the device's orientation code now
    // The system rotates the display itself: orientation changes get no
    // grace period.
    virtual bool OSRotateDisplay() const = 0;
    virtual Qe::GraphicsContext* GetGraphicsContext() const = 0;
    virtual Qe::Graphics* GetGraphics() const = 0;
    virtual bool FreeTexturesFromMainMemory() const = 0;
    virtual cGUIKeyboardEventDispatcher* GetKeyEventHandlersRoot() const = 0;
    virtual Qe::PureUcs2 GetText(const Qe::PureString& key) const = 0;
    virtual Qe::PureUcs2 GetEmptyText() const = 0;
    virtual float GetFontScale() const = 0;
    virtual Qe::PureString GetConfigPath() const = 0;
    virtual Qe::PureString GetFontPath() const = 0;
    virtual Qe::PureString GetGFxPath() const = 0;
    // Empty for no init configuration.
    virtual Qe::PureString GetInitCfgName() const = 0;
    virtual Qe::PureUcs2 GetLanguage() const = 0;
    virtual Qe::LoadRepository& GetLoadRepository() const = 0;
    virtual Qe::UploadRepository& GetUploadRepository() const = 0;
    // Confirm and back face buttons swapped.
    virtual bool IsXOSwitch() const = 0;
    virtual bool IsMirrored() const = 0;
    virtual void PlaySFX(int id) const = 0;
    virtual void PlayDefaultStepSFX() const = 0;
};

} // namespace GUI
