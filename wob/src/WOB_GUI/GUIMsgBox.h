#pragma once
// Message-box processes: how code asks the player something. A caller
// creates one (it registers itself with the process manager and lives until
// it has finished), adds its buttons and drops its own reference. In its
// first working frame the process opens its box on the message-box channel;
// once the player has answered it calls the function of the chosen button.
//
//   RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess("AYS_EXIT", 4, 1, 0));
//   box->AddFunction("YES", 0, Handler::create<cScreen, &cScreen::OnExit>(this), 0);
//   box->AddFunction("GUI_NO", 1, Handler(), 0);
//
// A text that is a string-table key is looked up when the box opens; any
// other text (a server's error line, a key longer than 64 characters) is
// shown as it stands.
#include "Process/PlatformLib/Process.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxInstances.h"
#include "qe/Delegate.h"
#include "qe/String.h"
#include "qe/Ucs2.h"

namespace Qe {
struct FormatParameter_Ucs2;
}

class cGUIMsgBoxProcess : public PlatformLib::Process {
public:
    using Handler = Qe::Delegate<void(cGUIMsgBoxProcess*)>;
    static constexpr int MaxFunctions = 4;

    // With a null instance the process makes a default box.
    cGUIMsgBoxProcess(const Qe::PureString& text, unsigned int category, signed char priority, unsigned char flags,
                      cGUIDefaultMsgBoxInstance* instance = nullptr);
    cGUIMsgBoxProcess(const Qe::PureUcs2& text, unsigned int category, signed char priority, unsigned char flags,
                      cGUIDefaultMsgBoxInstance* instance = nullptr);
    ~cGUIMsgBoxProcess() override;

    // Button `index` of the box (the number of earlier calls) answers with
    // `function`. Style 0 is the affirmative button, 1 the negative one. A
    // fifth call does nothing.
    void AddFunction(const Qe::PureString& key, int style, Handler function, unsigned char kind);
    // Forgets every function (a later answer then ends with error -1); with
    // `cancel` the box closes and the process ends too.
    void Invalidate(bool cancel);
    void Cancel() override;
    bool OnWork(double dt) override;

    cGUIDefaultMsgBoxInstance* GetInstance() const { return m_Instance.Get(); }
    int GetFunctionCount() const { return m_FunctionCount; }
    // The string-table key (empty for a literal text).
    Qe::PureString GetTextKey() const { return m_TextKey.view(); }

private:
    void SetInstanceText();

    Handler m_Functions[MaxFunctions];
    int m_FunctionCount = 0;
    PlatformLib::RCOReference<cGUIDefaultMsgBoxInstance> m_Instance;
    int m_Step = 0;
    Qe::EmbeddedString<cGUIDefaultMsgBoxInstance::MaxKeyLength> m_TextKey;
    Qe::Ucs2 m_LiteralText;
};

// A please-wait box: up at least its minimum time (time spent displaced by a
// more urgent box does not count), closed by its owner through Invalidate,
// optionally with a cancel button.
class cGUIWaitMsgBoxProcess : public PlatformLib::Process {
public:
    using Handler = Qe::Delegate<void(cGUIWaitMsgBoxProcess*)>;
    static constexpr int MaxParams = 3;

    cGUIWaitMsgBoxProcess(const Qe::PureString& text, float minimumTime, unsigned int category, signed char priority,
                          unsigned char flags);
    ~cGUIWaitMsgBoxProcess() override;

    // One cancel button (style 1); a box already shown is laid out again.
    void SetCancelable(const Qe::PureString& key, Handler function);
    // Fills the text's next "%n" place; a fourth call does nothing.
    void AddParam(const Qe::FormatParameter_Ucs2& parameter);
    // With `now` (or before a box exists) the box closes at once; otherwise
    // once its minimum time has run out.
    void Invalidate(bool now);
    void Cancel() override;
    bool OnWork(double dt) override;

    cGUIDefaultMsgBoxInstance* GetInstance() const { return m_Instance.Get(); }
    bool IsInvalidated() const { return m_Invalidated; }
    float GetRemainingTime() const { return m_RemainingTime; }

protected:
    cGUIWaitMsgBoxProcess(const Qe::PureString& text, float minimumTime, unsigned int category, signed char priority,
                          unsigned char flags, cGUIDefaultMsgBoxInstance* instance);
    cGUIWaitMsgBoxProcess(const Qe::PureUcs2& text, float minimumTime, unsigned int category, signed char priority,
                          unsigned char flags, cGUIDefaultMsgBoxInstance* instance);

private:
    void Setup(float minimumTime, unsigned int category, signed char priority, unsigned char flags);
    void SetInstanceText();
    void CancelWithFunction();

    PlatformLib::RCOReference<cGUIDefaultMsgBoxInstance> m_Instance;
    Handler m_CancelFunction;
    int m_Step = 0;
    float m_RemainingTime = 0;
    bool m_Invalidated = false;
    Qe::EmbeddedString<cGUIDefaultMsgBoxInstance::MaxKeyLength> m_TextKey;
    Qe::Ucs2 m_Params[MaxParams];
    int m_ParamCount = 0;
    Qe::Ucs2 m_LiteralText;
};

// A waiting box showing a percentage: its text holds one "%n" place for it.
class cGUIProgressWaitMsgBox : public cGUIWaitMsgBoxProcess {
public:
    class cProgressMsgBoxInstance : public cGUIDefaultMsgBoxInstance {
    public:
        void SetupMsgBoxText(cGUIMsgBoxLayoutTarget* layer, cGUIQEMovieNodeOwner& textNode, bool first) override;
        // The text with the percentage in its place.
        Qe::Ucs2 GetShownText() const;
        float m_Progress = 0;
    };

    cGUIProgressWaitMsgBox(const Qe::PureString& text, float minimumTime, signed char priority, unsigned char flags);
    cGUIProgressWaitMsgBox(const Qe::Ucs2& text, float minimumTime, signed char priority, unsigned char flags);

    // Changes under 0.01 are not shown (nor laid out again).
    void SetProgressState(float progress);
    float GetProgress() const { return Progress()->m_Progress; }

private:
    cProgressMsgBoxInstance* Progress() const { return static_cast<cProgressMsgBoxInstance*>(GetInstance()); }
};
