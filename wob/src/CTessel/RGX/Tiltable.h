#pragma once
// The elements a tilt switches off: flippers, bumpers, slingshots, magnets.
// The nudge manager collects every object of its table whose type casts to
// Tiltable, disables them all when the table tilts and enables them again at
// its full reset.
#include "CTessel/Common/TSInterface.h"

class Tiltable : public Interface<Tiltable> {
public:
    ~Tiltable() override = default;
    virtual void TiltEnable() = 0;
    virtual void TiltDisable() = 0;

    // Declares the interface "Tiltable" on the descriptor of class C (a
    // logic class deriving from Tiltable).
    template <class C>
    static void Declare(TSTargetDesc& desc) {
        desc.SetInterface(StaticGetInterfaceID(), &CastTo<C>, "Tiltable");
    }

private:
    template <class C>
    static void* CastTo(TSTarget* object) {
        return object ? static_cast<Tiltable*>(static_cast<C*>(object)) : nullptr;
    }
};
