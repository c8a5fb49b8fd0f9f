/*
 * Runs message boxes as processes: a question box with a function for each button, a wait box that
 * stays up for a minimum time, and a progress box, which is a wait box showing a percentage. Each
 * process holds a box instance with the text, buttons, priority and result. The first OnWork
 * resolves the text and opens the instance on the handler; later calls poll m_Open and, once it
 * drops, turn m_Result into a function call, an error or a plain end. Text parameters must
 * therefore be added before that first OnWork.
 */
#include "WOB_GUI/GUIMsgBox.h"

#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/RenderableTextObject.h"
#include "WOB_GUI/MsgBox/GUIMsgBoxText.h"
#include "qe/Print.h"
#include "qe/Stream.h"
#include "shell/StringTable.h"

#include <cmath>

namespace {

// Process error of an answer nobody can take.
constexpr int kErrorNoAnswer = -1;

// The text of a box: the literal text when there is one, else the string
// table's text of the key.
Qe::Ucs2 BoxText(const Qe::Ucs2& literal, Qe::PureString key) {
    // A literal wins even when a key is set; with neither, the empty literal comes back and the
    // string table is not asked.
    if (!literal.isEmpty() || key.length() == 0) return literal;
    return Qe::Ucs2(StringTable::sInstance.getData(key));
}

// Fills just one of the two, which is how BoxText later knows where to look. A key is looked up
// only when the box opens, while other text is resolved here at once.
template <int N>
void TakeText(Qe::PureString text, Qe::EmbeddedString<N>& key, Qe::Ucs2& literal) {
    if (MsgBoxText::IsKey(text))
        key = text;
    else
        literal = MsgBoxText::Resolve(text);
}

} // namespace

// ---------------------------------------------------------- question box

cGUIMsgBoxProcess::cGUIMsgBoxProcess(const Qe::PureString& text, unsigned int category, signed char priority,
                                     unsigned char flags, cGUIDefaultMsgBoxInstance* instance)
    : Process("cGUIMsgBoxProcess", true), m_Instance(instance ? instance : new cGUIDefaultMsgBoxInstance()) {
    // An instance passed in by the caller has its flags, priority and category overwritten by the
    // arguments, just like a default one.
    m_Instance->m_Flags = flags;
    m_Instance->m_Priority = priority;
    m_Instance->m_Category = category;
    TakeText(text, m_TextKey, m_LiteralText);
}

// Text given as UCS-2 is taken literally, with no test for a key.
cGUIMsgBoxProcess::cGUIMsgBoxProcess(const Qe::PureUcs2& text, unsigned int category, signed char priority,
                                     unsigned char flags, cGUIDefaultMsgBoxInstance* instance)
    : Process("cGUIMsgBoxProcess", true),
      m_Instance(instance ? instance : new cGUIDefaultMsgBoxInstance()),
      m_LiteralText(text) {
    m_Instance->m_Flags = flags;
    m_Instance->m_Priority = priority;
    m_Instance->m_Category = category;
}

cGUIMsgBoxProcess::~cGUIMsgBoxProcess() = default;

// Function and button are added together, so that the button's index, which comes back as
// m_Result, finds the function at the same index: two calls give 0 and 1. This needs an instance
// that had no buttons before. Past MaxFunctions both are dropped, which keeps the two lists
// aligned.
void cGUIMsgBoxProcess::AddFunction(const Qe::PureString& key, int style, Handler function, unsigned char kind) {
    if (m_FunctionCount >= MaxFunctions) return;
    m_Functions[m_FunctionCount++] = function;
    m_Instance->AddButton(style, key, kind);
}

// With the count at zero a button answer calls nothing and ends the process with kErrorNoAnswer,
// so an owner that goes away is not called back. The box stays on screen unless cancel is set.
void cGUIMsgBoxProcess::Invalidate(bool cancel) {
    m_FunctionCount = 0;
    if (cancel) Cancel();
}

// Closes the box as well, which would otherwise stay up with no process left to take its answer.
void cGUIMsgBoxProcess::Cancel() {
    if (m_Instance) cGUIMsgBoxHandler::Get()->CloseMsgBox(m_Instance.Get());
    Process::Cancel();
}

void cGUIMsgBoxProcess::SetInstanceText() { m_Instance->m_Text = BoxText(m_LiteralText, m_TextKey); }

bool cGUIMsgBoxProcess::OnWork(double) {
    if (m_Step == 0) {
        SetInstanceText();
        m_Step = 1;
        // If no layer can show the box, it comes back with m_Open false and ResultClosed, and the
        // next OnWork ends the process.
        cGUIMsgBoxHandler::Get()->OpenMsgBox(m_Instance.Get(), cGUIMsgBoxHandler::ChannelMsgBox);
        return false;
    }
    if (m_Step != 1) {
        SetError(kErrorNoAnswer);
        return true;
    }
    // A box counts as open while it waits in the queue or is displaced, not just while it is
    // shown. Until it closes, only an error ends the process.
    if (m_Instance->m_Open) return HasError();
    const int result = m_Instance->m_Result;
    // With two functions added, result 1 calls m_Functions[1], while result 3 fails the count
    // check and ends as an error.
    if (result <= 5 && result < m_FunctionCount) {
        // Copied: the function may invalidate this process.
        const Handler function = m_Functions[result];
        if (function.getObject()) function(this);
        return true;
    }
    // Closed without an answer is a normal end: no function is called and no error is set.
    if (result == cGUIMsgBoxInstance::ResultClosed) return true;
    SetError(kErrorNoAnswer);
    return true;
}

// -------------------------------------------------------------- wait box

cGUIWaitMsgBoxProcess::cGUIWaitMsgBoxProcess(const Qe::PureString& text, float minimumTime, unsigned int category,
                                             signed char priority, unsigned char flags)
    : cGUIWaitMsgBoxProcess(text, minimumTime, category, priority, flags, new cGUIDefaultMsgBoxInstance()) {}

// The instance must not be null: unlike the question box this one makes no default, and Setup
// writes to it at once.
cGUIWaitMsgBoxProcess::cGUIWaitMsgBoxProcess(const Qe::PureString& text, float minimumTime, unsigned int category,
                                             signed char priority, unsigned char flags,
                                             cGUIDefaultMsgBoxInstance* instance)
    : Process("cGUIWaitMsgBoxProcess", true), m_Instance(instance) {
    Setup(minimumTime, category, priority, flags);
    TakeText(text, m_TextKey, m_LiteralText);
}

cGUIWaitMsgBoxProcess::cGUIWaitMsgBoxProcess(const Qe::PureUcs2& text, float minimumTime, unsigned int category,
                                             signed char priority, unsigned char flags,
                                             cGUIDefaultMsgBoxInstance* instance)
    : Process("cGUIWaitMsgBoxProcess", true), m_Instance(instance), m_LiteralText(text) {
    Setup(minimumTime, category, priority, flags);
}

cGUIWaitMsgBoxProcess::~cGUIWaitMsgBoxProcess() = default;

void cGUIWaitMsgBoxProcess::Setup(float minimumTime, unsigned int category, signed char priority,
                                  unsigned char flags) {
    m_RemainingTime = minimumTime;
    m_Instance->m_Flags = flags;
    m_Instance->m_Priority = priority;
    m_Instance->m_Category = category;
}

// Clearing first makes this the single button, at index 0, which is the result OnWork takes as a
// cancel. A second call replaces both the button and the function of the first.
void cGUIWaitMsgBoxProcess::SetCancelable(const Qe::PureString& key, Handler function) {
    m_Instance->ClearButtons();
    m_Instance->AddButton(1, key, 0);
    m_Instance->Changed();
    m_CancelFunction = function;
}

// The value is printed into the process's own string at once, so it need not outlive the call.
// Parameters beyond MaxParams are ignored.
void cGUIWaitMsgBoxProcess::AddParam(const Qe::FormatParameter_Ucs2& parameter) {
    if (m_ParamCount >= MaxParams) return;
    m_Params[m_ParamCount++].format(Qe::PureString("%n"), parameter);
}

// Without now this only marks the box as no longer needed, and OnWork closes it once the minimum
// time is used up.
void cGUIWaitMsgBoxProcess::Invalidate(bool now) {
    if (!m_Instance || now) {
        Cancel();
        return;
    }
    m_Invalidated = true;
}

void cGUIWaitMsgBoxProcess::Cancel() {
    // Cancel can come twice, from the cancel function and again from CancelWithFunction after it;
    // the check closes the box only the first time.
    if (!IsCanceled() && m_Instance) cGUIMsgBoxHandler::Get()->CloseMsgBox(m_Instance.Get());
    Process::Cancel();
}

void cGUIWaitMsgBoxProcess::SetInstanceText() {
    const Qe::Ucs2 text = BoxText(m_LiteralText, m_TextKey);
    // Without parameters the text goes in unformatted, so a place in it survives; the progress box
    // fills that place in GetShownText.
    if (m_ParamCount == 0) {
        m_Instance->m_Text = text;
        return;
    }
    // A translated text may hold more places than there are parameters:
    // those print nothing.
    const Qe::PureUcs2 views[MaxParams] = {m_Params[0], m_Params[1], m_Params[2]};
    const Qe::FormatParameter_Ucs2 bound[MaxParams] = {views[0], views[1], views[2]};
    // Named arrays keep the parameters alive until the call returns. The lists spell out three
    // entries and must grow along with MaxParams.
    const Qe::FormatParameter_Ucs2* pointers[MaxParams] = {&bound[0], &bound[1], &bound[2]};
    m_Instance->m_Text.formatParameters(text, m_ParamCount, pointers);
}

void cGUIWaitMsgBoxProcess::CancelWithFunction() {
    // Copied: the function may drop the last outside reference.
    const Handler function = m_CancelFunction;
    if (function.getObject()) function(this);
    Cancel();
}

bool cGUIWaitMsgBoxProcess::OnWork(double dt) {
    if (m_Step == 0) {
        SetInstanceText();
        m_Step = 1;
        cGUIMsgBoxHandler::Get()->OpenMsgBox(m_Instance.Get(), cGUIMsgBoxHandler::ChannelMsgBox);
        return false;
    }
    if (m_Step != 1) {
        SetError(kErrorNoAnswer);
        return true;
    }
    if (m_Instance->m_Open) {
        // The minimum time stands still while the box is displaced, and an earlier Invalidate
        // takes effect only after it is shown again.
        if (m_Instance->m_Result == cGUIMsgBoxInstance::ResultDisplaced) return false;
        m_RemainingTime -= static_cast<float>(dt);
        // With a minimum time of 2 and a dt of 0.5, the fourth frame leaves exactly 0, which is
        // not enough; the fifth leaves -0.5 and closes the box.
        if (m_Invalidated && m_RemainingTime < 0) {
            cGUIMsgBoxHandler::Get()->CloseMsgBox(m_Instance.Get());
            return true;
        }
        return false;
    }
    switch (m_Instance->m_Result) {
    // The button from SetCancelable. The Cancel inside ends the process, hence false here.
    case 0:
        CancelWithFunction();
        return false;
    case cGUIMsgBoxInstance::ResultPending:
        SetError(kErrorNoAnswer);
        CancelWithFunction();
        return false;
    default:
        return true;
    }
}

// ---------------------------------------------------------- progress box

void cGUIProgressWaitMsgBox::cProgressMsgBoxInstance::SetupMsgBoxText(cGUIMsgBoxLayoutTarget*,
                                                                     cGUIQEMovieNodeOwner& textNode, bool) {
    cGUIQETextNode* node = MsgBoxText::TextNode(textNode);
    cRenderableTextObject* text = textNode.AsText();
    if (!node || !text) return;
    // Uses GetShownText because m_Text is still the format, not the finished text.
    text->SetText(GetShownText(), node->m_VAlign, node->m_HAlign, 1.0f, true, 0.0f);
    text->SetAlpha(1.0f);
}

Qe::Ucs2 cGUIProgressWaitMsgBox::cProgressMsgBoxInstance::GetShownText() const {
    // The cast cuts off the fraction: a progress of 0.456 gives 45.6 and shows 45.
    const int percent = static_cast<int>(m_Progress * 100.0f);
    Qe::Ucs2 shown;
    shown.format(m_Text, Qe::FormatParameter_Ucs2(percent));
    return shown;
}

cGUIProgressWaitMsgBox::cGUIProgressWaitMsgBox(const Qe::PureString& text, float minimumTime, signed char priority,
                                               unsigned char flags)
    : cGUIWaitMsgBoxProcess(text, minimumTime, 0, priority, flags, new cProgressMsgBoxInstance()) {}

cGUIProgressWaitMsgBox::cGUIProgressWaitMsgBox(const Qe::Ucs2& text, float minimumTime, signed char priority,
                                               unsigned char flags)
    : cGUIWaitMsgBoxProcess(Qe::PureUcs2(text), minimumTime, 0, priority, flags, new cProgressMsgBoxInstance()) {}

void cGUIProgressWaitMsgBox::SetProgressState(float progress) {
    cProgressMsgBoxInstance* instance = Progress();
    // Measured from the last accepted value, so small steps add up: after 0.5, 0.505 is skipped
    // but 0.51 passes. The negated comparison also turns away NaN.
    if (!(std::fabs(progress - instance->m_Progress) > 0.009f)) return;
    instance->m_Progress = progress;
    instance->Changed();
}
