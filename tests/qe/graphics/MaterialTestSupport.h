/*
 * Both templates' drawing overrides have empty bodies or fixed results, so materials can be
 * created, copied, compared and destroyed without a device doing any work. Copying and comparison
 * go back to the base through copyTo_ and equals__.
 */
#pragma once
// Concrete materials for the material tests: the base's drawing interface
// does nothing, so only the repository, payload and prototype behaviour is
// exercised.
#include "qe/EffectMaterial.h"
#include "qe/Material.h"

#include <functional>

namespace MaterialTest {

template <class Base>
class Drawless : public Base {
public:
    using Base::Base;

    void upload(Qe::GraphicsContext&, bool) override {}
    void removeFrom(Qe::GraphicsContext&) override {}
    // The copy starts default-constructed and gets its state from the base's copyTo_, which cannot
    // know onDestroy; a clone therefore has no callback. The caller owns the returned object.
    Qe::Material* clone() const override
    {
        auto* copy = new Drawless<Base>;
        this->copyTo_(*copy);
        return copy;
    }
    u32 sceneRenderPriority() const override { return static_cast<u32>(this->renderPriority) * 4; }
    int nPasses(Qe::GraphicsContext&) const override { return 1; }
    int begin(Qe::GraphicsContext&, int) const override { return 1; }
    Qe::PassParameters_* beginPass(Qe::GraphicsContext&, int) const override { return nullptr; }
    void setPass(Qe::Graphics&, Qe::PassParameters_*, float const*, unsigned int) const override {}
    void endPass(Qe::GraphicsContext&, int) const override {}
    void end(Qe::GraphicsContext&, int) const override {}
    bool equals_(Qe::Material const& other) const override { return this->equals__(other); }

    // The callback runs before the base part is torn down, and an unset one is skipped.
    ~Drawless() override
    {
        if (onDestroy)
            onDestroy();
    }
    std::function<void()> onDestroy;
};

using TestMaterial = Drawless<Qe::Material>;
using TestEffectMaterial = Drawless<Qe::EffectMaterial>;

} // namespace MaterialTest
