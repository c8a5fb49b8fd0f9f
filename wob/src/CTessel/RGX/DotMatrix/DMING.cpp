/*
 * Turns each display by the root into one `render` signal and does the drawing its listeners ask
 * for. Display sets the current root only while the signal is delivered, and TextAt draws through
 * that root alone. The other drawing calls use the root kept by DMInit, so they do not depend on a
 * delivery in progress. Initialize ends by taking the snapshot that Reset restores.
 */
#include "CTessel/RGX/DotMatrix/DMING.h"

#include "CTessel/Common/TSEngine.h"
#include "CTessel/Common/TSString.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixMovie.h"

#include <cmath>

unsigned DMING::SignalrenderIndex = 0;

TSTargetDesc* DMING_Interface::GetDescStatic() {
    return TSDescribeClassOnce<DMING_Interface>(*DMInterfaceBase::GetDescStatic(), "DMING_Interface");
}

TSTargetDesc* DMING::GetDescStatic() {
    return TSDescribeClassOnce<DMING>(*DMING_Interface::GetDescStatic(), "DMING");
}

void DMING::Describe(TSTargetDesc& desc) {
    static TSFloatPVP startTime;
    desc.AddProperty("StartTime", TSBindSetter<&DMING::SetStartTime>(), TSBindGetter<&DMING::m_StartTime>(),
                     &startTime, 3);
    desc.AddSlot("setOn", TSBindSlot<&DMING::SlotHandlersetOn>(), "void");
    desc.AddSlot("setOff", TSBindSlot<&DMING::SlotHandlersetOff>(), "void");
    desc.AddSlot("setStopProcess", TSBindSlot<&DMING::OnsetStopProcess>(), "bool");
    SignalrenderIndex = unsigned(desc.AddSignal("render", "PDMING"));
}

void DMING::Initialize() {
    DMInterfaceBase::Initialize();
    m_BlinkPhase = true;
    m_DisplayCount = 0;
    // A channel described as on is switched off and taken from the root's list before the
    // snapshot, so Reset brings back off as well.
    if (m_Run) {
        m_Run = false;
        if (m_Root) m_Root->UnRegisterDMI(this);
    }
    // The sum is made in unsigned 32 bits, so an overflow wraps instead of being undefined. Owner
    // priority 100 and delta 5 give 105; without an owner the delta stands alone.
    const u32 base = m_Owner ? u32(u64(m_Owner->GetPriority())) : 0u;
    m_Priority = s32(base + u32(u64(m_PriorityDelta)));
    m_Initial = Initial{m_Priority, m_Run, m_StartTime};
}

void DMING::Reset() {
    m_Priority = m_Initial.priority;
    m_Run = m_Initial.run;
    m_StartTime = m_Initial.startTime;
}

void DMING::DMInit(DotMatrix* root) {
    // A null root keeps the one already known.
    if (root) m_Root = root;
    OnsetPriority(m_Priority);
}

void DMING::OnsetOn() {
    On();
    // Swinging texts measure their time from here, so switching the channel on starts them at
    // their left edge.
    m_StartTime = m_Engine ? m_Engine->GetLogicTime() : 0.0f;
}

bool DMING::Display(DotMatrix* root) {
    m_CurrentRoot = root;
    m_DisplayCount = s32(u32(m_DisplayCount) + 1u);
    // The phase changes every ten displays: counts 1 to 9 hide a blinking text, 10 to 19 show it,
    // 20 to 29 hide it again.
    m_BlinkPhase = (m_DisplayCount / 10) % 2 != 0;
    DMING* self = this;
    GetConnection(SignalrenderIndex)._Call(this, &self);
    m_CurrentRoot = nullptr;
    // Read after the signal, so a listener that sets stopProcess during `render` affects this very
    // display.
    return m_StopProcess;
}

DotMatrixDevice* DMING::Device() const { return m_Root ? m_Root->GetDevice() : nullptr; }

// `bad` is set but never cleared, so a caller can pass one flag through several conversions and
// test it once at the end.
s32 DMINGIntegerOf(const TSStr& text, bool* bad) {
    const Qe::PureString v = text.view();
    if (v.length() > 0 && v.isS32()) return v.asS32();
    if (bad) *bad = true;
    return 0;
}

namespace {

// The placement text cut to its working length, ASCII letters upper-cased.
struct Placement {
    explicit Placement(const TSStr& text) {
        const Qe::PureString v = text.view();
        // A text of full length leaves no room for a terminating zero, so the characters are to be
        // read through view(), which carries the length.
        length = v.length() < DMING::kMaxPlacement ? v.length() : DMING::kMaxPlacement;
        for (int i = 0; i < length; ++i) {
            char c = v.data()[i];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            chars[i] = c;
        }
    }
    Qe::PureString view() const { return Qe::PureString(chars, length); }
    bool is(char c) const { return length == 1 && chars[0] == c; }
    bool integer() const { return length > 0 && view().isS32(); }

    char chars[DMING::kMaxPlacement] = {};
    int length = 0;
};

} // namespace

// Finds the left and top edge, draws if it can, and answers the same sum whether or not anything
// was drawn. With x "C", clip width 128 and a text 40 wide, left is 44 and the answer 85; a
// rightXLimit of 50 moves left to 50 and the answer to 91.
int DMING::TextAt(const TSStr& x, const TSStr& y, const TSUcs2& text, TSFont* font, bool blink, int clipWidth,
                  int clipHeight, int rightXLimit, f32 scrollTime) const {
    const TSDotMatrixTextRef layout = DotMatrix::Text(font, text);
    const int w = layout->m_Width;
    const int h = layout->m_Height;

    const Placement px(x);
    int left = 0;
    if (px.integer()) {
        left = px.view().asS32();
    } else {
        left = kNowhere;
        if (px.is('L')) {
            left = 0;
        } else if (px.is('R')) {
            left = DotMatrixDevice::kWidth - w;
            if (rightXLimit != 0 && left < rightXLimit) left = rightXLimit;
        } else if (px.is('C')) {
            left = int((s64(clipWidth) - w) / 2);
            if (rightXLimit != 0 && left < rightXLimit) left = rightXLimit;
        }
        // Applies to words only: an unknown word or a text too wide for its place starts at 0,
        // while a negative number stays negative. An unknown y word has no such fallback and
        // suppresses the drawing.
        if (left < 0) left = 0;
    }

    const Placement py(y);
    int top = kNowhere;
    if (py.integer())
        top = py.view().asS32();
    else if (py.is('U') || py.is('T'))
        top = 0;
    else if (py.is('D') || py.is('B'))
        top = DotMatrixDevice::kHeight - h;

    DotMatrixDevice* device = m_CurrentRoot ? m_CurrentRoot->GetDevice() : nullptr;
    // A word that places the text nowhere shows nothing of it.
    if (device && top != kNowhere) {
        // A text exactly as wide as its clip takes the other branch, where its offset is 0 and
        // blinking is ignored.
        if (w < clipWidth) {
            if (!blink || m_BlinkPhase) device->drawText(*layout.Get(), left, top, left, top, clipWidth, clipHeight);
        } else {
            // Swings between its left edge at the clip's left (f 0) and its
            // right edge at the clip's right (f -1), dwelling at each end. A
            // period that is no positive number does not swing.
            f32 f = 0.0f;
            const f32 t = (m_Engine ? m_Engine->GetLogicTime() : 0.0f) - m_StartTime;
            if (scrollTime > 0.0f && std::isfinite(scrollTime) && std::isfinite(t)) {
                // The sine starts at its peak, and the factor 1.2 pushes it past 1 so that the cut
                // makes the dwell at both ends. With clip 100, width 140 and period 4, t = 0 gives
                // f 0 and offset 0, t = 1 about -0.5 and 20, t = 2 gives -1 and 40, which puts the
                // right edge on the clip's right.
                f32 s = std::sin(2.0f * 3.1415927f * t / scrollTime + 1.5707964f) * 1.2f;
                if (s > 1.0f) s = 1.0f;
                f = s < -1.0f ? -1.0f : (s - 1.0f) * 0.5f;
            }
            const int offset = Round(f32(s64(clipWidth) - w) * f);
            device->drawText(*layout.Get(), left - offset, top, left, top, clipWidth, clipHeight);
        }
    }
    return int(s64(left) + w + 1);
}

void DMING::DrawTextXYClip(const TSStr& x, const TSStr& y, const TSUcs2& text, TSFont* font, int clipX, int clipY,
                           int clipWidth, int clipHeight) const {
    DrawTextXYClip(DMINGIntegerOf(x), DMINGIntegerOf(y), text, font, clipX, clipY, clipWidth, clipHeight);
}

void DMING::DrawTextXYClip(int x, int y, const TSUcs2& text, TSFont* font, int clipX, int clipY, int clipWidth,
                           int clipHeight) const {
    DotMatrixDevice* device = Device();
    if (!device) return;
    const TSDotMatrixTextRef layout = DotMatrix::Text(font, text);
    device->drawText(*layout.Get(), x, y, clipX, clipY, clipWidth, clipHeight);
}

bool DMING::DrawAnimXY(DotmatrixAnimation* animation, int x, int y) const {
    DotMatrixMovie* movie = animation ? animation->m_Movie : nullptr;
    if (!movie) return false;
    DotMatrixDevice* device = Device();
    // A movie without frames has nothing to index, so it is not drawn, but its playing state is
    // still answered.
    if (device && movie->frameCount() > 0)
        device->drawImage(&movie->frame(animation->FrameIndex()), x, y, 0, 0, DotMatrixDevice::kWidth,
                          DotMatrixDevice::kHeight);
    return movie->isPlaying();
}

namespace {
// Runs during static initialisation; the second type is added only if adding the first gave true.
const bool registeredDMING = TSTypeInitializer::Get().Add(&DMING_Interface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DMING::GetDescStatic);
}
