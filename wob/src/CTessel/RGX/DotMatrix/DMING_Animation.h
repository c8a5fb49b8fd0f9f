#pragma once
// An animation renderer (logic type "DMING_Animation"): the current frame of
// an animation at a position, drawn when its render-signal channel is
// displayed; slots move it and start and stop the animation, and a table
// reset puts everything back as it stood after initialisation.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/Common/TSValueProvider.h"

class DMING;
class DotmatrixAnimation;

class DMING_Animation : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Takes the snapshot.
    void Initialize() override;
    void Reset() override;

    void OnsetX(const s64& value);
    void OnsetY(const s64& value);
    // From frame 0 with fresh loop values.
    void Onplay();
    void Onstop();
    // x and y that are no integer texts are reported once and count as 0.
    void Onrender(DMING* const& channel);

    void Setanim(DotmatrixAnimation* const& v) { m_Anim = v; }
    void Setx(const TSStr& v) { m_X = v; }
    void Sety(const TSStr& v) { m_Y = v; }

    DotmatrixAnimation* m_Anim = nullptr;
    TSStr m_X;
    TSStr m_Y;

private:
    void SlotHandlerplay(const s64&) { Onplay(); }
    void SlotHandlerstop(const s64&) { Onstop(); }

    struct Initial {
        DotmatrixAnimation* anim = nullptr;
        TSStr x;
        TSStr y;
    } m_Initial;
    bool m_Reported = false;
};
