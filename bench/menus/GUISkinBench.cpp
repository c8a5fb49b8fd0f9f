// The skin's per-frame fade: the texture changer's Process over 500 fading
// material nodes beside a bare loop stepping the same 1500 weights and
// writing the parameters (goal: within 1.5x, under 0.05 ms, nothing
// allocated). Matching a skin to the materials: UpdateMaterialNodes for 500
// materials against 200 skin files beside std::lower_bound over the sorted
// std::string names (goal: within 2x).
#include "support/InTurns.h"
#include "wob/WOB_GUI/rig/MenuRig.h"

#include "WOB_GUI/GUISkinHandler.h"
#include "qe/EffectMaterial.h"
#include "qe/Texture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <memory>
#include <string>
#include <vector>

namespace {
// The heap allocations of the main thread while counting is on: the fade
// step runs every frame and must allocate nothing.
thread_local bool tSkinBenchCounting = false;
// Per thread, like the flag, so allocations made by other threads are not counted here.
thread_local long long tSkinBenchAllocations = 0;
void* SkinBenchAllocate(std::size_t n)
{
    if (tSkinBenchCounting) ++tSkinBenchAllocations;
    // malloc(0) may return null, which would be taken for a failure, so an empty request asks for
    // one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

// These replacements hold for the whole program, not just this benchmark. Each form of new must
// take its memory from malloc, because each form of delete hands it to free.
void* operator new(std::size_t n) { return SkinBenchAllocate(n); }
void* operator new[](std::size_t n) { return SkinBenchAllocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The library's temporary buffers (std::stable_sort) take the nothrow forms
// and give them back through the sized delete above: they must meet.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (tSkinBenchCounting) ++tSkinBenchAllocations;
    // The nothrow form reports failure by returning null and must not go through
    // SkinBenchAllocate, which throws.
    return std::malloc(n ? n : 1);
}
// Forwards to the single-object form, which does the counting, so one array request counts once.
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr int kMaterials = 500;
constexpr int kSkinFiles = 200;

struct Scene {
    Scene()
    {
        for (int i = 0; i < kMaterials; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "gfx/t%03d.qet", i);
            auto* texture = new Qe::PlaneTexture;
            texture->name = Qe::String(name);
            // The shared pointer takes the texture before the raw pointer is used again, and keeps
            // it alive for as long as the scene.
            own.emplace_back(texture);
            auto m = MenuRig::SkinnableMaterial(texture);
            changer->AddMaterial(*m);
            // Moving the unique_ptr leaves the material at its address, so the reference just
            // given to the changer stays good.
            materials.push_back(std::move(m));
        }
        for (int i = 0; i < kSkinFiles; ++i) {
            char name[48];
            // Only even numbers from t000 to t398 have a skin file, so 200 of the 500 materials
            // match; the odd ones and those from 400 up do not.
            std::snprintf(name, sizeof name, "tbl.qep|meta/skin/t%03d.qet", i * 2);
            auto* texture = new Qe::PlaneTexture;
            texture->name = Qe::String(name);
            skins.emplace_back(texture);
            auto* handle = new cGUIQETexture();
            handle->CreateRef(texture);
            changer->m_SkinTextures.add(handle);
            skinNames.push_back(std::string(name).substr(std::string(name).rfind('/') + 1));
        }
        // std::lower_bound in the matching benchmark needs this order.
        std::sort(skinNames.begin(), skinNames.end());
    }
    ~Scene()
    {
        // The handles were made with plain new in the constructor, so they are destroyed and
        // deleted here. The list is then emptied so that the changer does not go on holding dead
        // pointers.
        for (int i = 0; i < changer->m_SkinTextures.count; ++i) {
            changer->m_SkinTextures[i]->Destroy();
            delete changer->m_SkinTextures[i];
        }
        changer->m_SkinTextures.removeAll();
    }

    MenuRig::Rig rig;
    std::vector<Qe::SharedPointer<Qe::Texture>> own, skins;
    std::vector<std::unique_ptr<Qe::EffectMaterial>> materials;
    std::vector<std::string> skinNames;
    // Declared last, so this reference is released before the materials and textures the changer
    // was given; the rig goes last of all.
    Qe::SharedPointer<cGUISkinTextureChanger> changer{new cGUISkinTextureChanger()};
};

// Mid-fade weights, the same for both sides before every run.
void ResetFade(Scene& scene)
{
    for (auto& m : scene.materials) {
        // One step of 0.03 from these values gives 0.47, 0.53 and 0.22, well inside 0 to 1, so no
        // weight reaches its end.
        m->parameters[5].setFloatValue(0, 0.5f);
        m->parameters[6].setFloatValue(0, 0.5f);
        m->parameters[7].setFloatValue(0, 0.25f);
    }
}

void BM_Skin_FadeProcess500(benchmark::State& state)
{
    Scene scene;
    cGUISkinTextureChanger& changer = *scene.changer;
    for (int i = 0; i < changer.m_Nodes.count; ++i) changer.m_Nodes[i]->target = 1;
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state,
        [&] {
            // Both sides reset first, so each run measures one step from the same weights and the
            // cost of the reset falls on both alike.
            ResetFade(scene);
            // Clears the finished marks and turns the fade on again, so that every run starts with
            // all nodes still to step.
            for (int i = 0; i < changer.m_Nodes.count; ++i) changer.m_Nodes[i]->done = 0;
            changer.m_Fading = 1;
            // Counting covers Process alone; allocations by the reset or the timing code would
            // otherwise fail the benchmark.
            tSkinBenchCounting = true;
            changer.Process(1.0f / 60);
            tSkinBenchCounting = false;
            return changer.m_Fading == 1;
        },
        [&] {
            ResetFade(scene);
            for (auto& m : scene.materials) {
                for (int slot = 0; slot < 3; ++slot) {
                    Qe::EffectMaterial::Parameter& p = m->parameters[5 + slot];
                    // The middle slot rises while the other two fall.
                    float w = p.floatValue(0) + (slot == 1 ? 0.03f : -0.03f);
                    w = std::clamp(w, 0.0f, 1.0f);
                    p.setFloatValue(0, w);
                    m->hashDirty = 1;
                }
            }
            benchmark::ClobberMemory();
            return true;
        },
        ours, bare, "the fade ended");
    QeBench::reportPairedRatio(state, ours, bare);
    state.counters["allocations"] = static_cast<double>(tSkinBenchAllocations);
    if (tSkinBenchAllocations != 0) state.SkipWithError("the fade step allocated");
    // The library may call this function several times, and a leftover count would carry into the
    // next call.
    tSkinBenchAllocations = 0;
}
BENCHMARK(BM_Skin_FadeProcess500)->Unit(benchmark::kMicrosecond);

void BM_Skin_UpdateMaterialNodes500x200(benchmark::State& state)
{
    Scene scene;
    cGUISkinTextureChanger& changer = *scene.changer;
    std::vector<std::string> ownNames;
    for (auto& t : scene.own) {
        // Cut down to the bare file name, as skinNames is, since the folders of the two sets
        // differ.
        const std::string name(Qe::PureString(t->name).data(), Qe::PureString(t->name).length());
        ownNames.push_back(name.substr(name.rfind('/') + 1));
    }
    std::vector<double> ours, bare;
    QeBench::timeInTurns(
        state,
        [&] {
            changer.UpdateMaterialNodes(0);
            return changer.m_BaseNames.count == kSkinFiles;
        },
        [&] {
            int found = 0;
            for (const std::string& name : ownNames) {
                auto it = std::lower_bound(scene.skinNames.begin(), scene.skinNames.end(), name);
                // lower_bound returns the first name not less than the one sought, so equality
                // must be checked: t001.qet lands on t002.qet and is not a match.
                found += it != scene.skinNames.end() && *it == name;
            }
            benchmark::DoNotOptimize(found);
            // Must find exactly the 200 even-numbered names, which confirms that the plain side
            // matched the same set.
            return found == kSkinFiles;
        },
        ours, bare, "the skin did not match");
    QeBench::reportPairedRatio(state, ours, bare);
}
BENCHMARK(BM_Skin_UpdateMaterialNodes500x200)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
