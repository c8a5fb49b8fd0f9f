/*
 * Draws an animation's current frame through whichever channel arrives with the `render` signal.
 * Positions are kept as text, the form the properties use, so the slots write decimals and each
 * render converts them back. The snapshot from Initialize covers the animation pointer and the
 * position, not whether the movie is playing.
 */
#include "CTessel/RGX/DotMatrix/DMING_Animation.h"

#include "CTessel/Common/TSLog.h"
#include "CTessel/RGX/DotMatrix/DMING.h"
#include "CTessel/RGX/DotMatrix/DMING_Text.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "dotmatrix_device/DotMatrixMovie.h"

TSTargetDesc* DMING_Animation::GetDescStatic() {
    return TSDescribeClassOnce<DMING_Animation>(TSTarget::GetDescStatic(), "DMING_Animation");
}

void DMING_Animation::Describe(TSTargetDesc& desc) {
    using A = DMING_Animation;
    static TSObjectPVPDotmatrixAnimation anim;
    static TSStringPVP place("TSStr");
    // Sets the default once, before the properties are added; x and y share this provider.
    static const bool defaults = [] {
        place.SetDefaultValue("0");
        return true;
    }();
    (void)defaults;
    desc.AddProperty("anim", TSBindSetter<&A::Setanim>(), TSBindGetter<&A::m_Anim>(), &anim, 2);
    desc.AddProperty("x", TSBindSetter<&A::Setx>(), TSBindGetter<&A::m_X>(), &place, 2);
    desc.AddProperty("y", TSBindSetter<&A::Sety>(), TSBindGetter<&A::m_Y>(), &place, 2);
    desc.AddSlot("setX", TSBindSlot<&A::OnsetX>(), "Qe::s64");
    desc.AddSlot("setY", TSBindSlot<&A::OnsetY>(), "Qe::s64");
    desc.AddSlot("play", TSBindSlot<&A::SlotHandlerplay>(), "void");
    desc.AddSlot("stop", TSBindSlot<&A::SlotHandlerstop>(), "void");
    desc.AddSlot("render", TSBindSlot<&A::Onrender>(), "PDMING");
}

void DMING_Animation::Initialize() { m_Initial = Initial{m_Anim, m_X, m_Y}; }

// The reported flag is left alone, so a bad position is logged once in the object's life, not once
// per reset.
void DMING_Animation::Reset() {
    m_Anim = m_Initial.anim;
    m_X = m_Initial.x;
    m_Y = m_Initial.y;
}

void DMING_Animation::OnsetX(const s64& value) { m_X = DMINGDecimal(value); }

void DMING_Animation::OnsetY(const s64& value) { m_Y = DMINGDecimal(value); }

void DMING_Animation::Onplay() {
    if (!m_Anim) return;
    m_Anim->ReInit();
    // An animation without a movie is only re-initialised.
    if (DotMatrixMovie* movie = m_Anim->m_Movie) {
        movie->reset();
        movie->playForward(0);
    }
}

void DMING_Animation::Onstop() {
    DotMatrixMovie* movie = m_Anim ? m_Anim->m_Movie : nullptr;
    if (movie && movie->isPlaying()) movie->stop();
}

void DMING_Animation::Onrender(DMING* const& channel) {
    if (!channel || !m_Anim) return;
    // One flag serves both conversions, which is why the warning prints x and y together. With x
    // "L" and y "5" the frame is drawn at (0, 5).
    bool bad = false;
    const s32 x = DMINGIntegerOf(m_X, &bad);
    const s32 y = DMINGIntegerOf(m_Y, &bad);
    // Positions come from descriptions and saved states: a word here is
    // their fault, reported once, and the frame goes to 0.
    if (bad && !m_Reported) {
        m_Reported = true;
        log_ts.write(Qe::WARNING, "%n: x \"%n\" or y \"%n\" is no whole number; 0 is used", m_Name.view(), m_X.view(),
                     m_Y.view());
    }
    // The answer, whether the movie still plays, is not needed here.
    channel->DrawAnimXY(m_Anim, x, y);
}

namespace {
const bool registeredDMING_Animation = TSTypeInitializer::Get().Add(&DMING_Animation::GetDescStatic);
}
