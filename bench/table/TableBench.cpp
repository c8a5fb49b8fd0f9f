// One 60 Hz frame of a busy table's runtime objects: 30 animation players
// on a 40-node model (four nodes each, translation and rotation keys, looping,
// a cross-fade into another clip every second), 200 lamps under 20 simple
// light controllers running lights, and 4 sprite-gadget sets of 4 parts
// each with background and foreground frames.
//
// Beside it, in the same loop, the same work as it is usually written by
// hand: the key times searched with std::upper_bound, translations mixed
// and rotations slerped with GLM into each node's matrix, a flashing timer
// and a level ramp per lamp written into a float, and frame counters per
// gadget part choosing a texture pointer.
//
// Counters: microseconds per frame of each way (ours_us, glm_us), the
// ratio (glm / ours: above 1 is faster than the hand-written frame), and
// our share of the 2 ms budget for per-frame CPU work outside GL.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "qe/Animation.h"
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/Renderable.h"
#include "qe/Space.h"
#include "qe/Stream.h"
#include "qe/Texture.h"
#include "qe/TypeInfo.h"
#include "qe/UploadRepository.h"
#include "qeanim/QeaWriter.h"
#include "table/AnimationPlayer.h"
#include "table/Gadget.h"
#include "table/Lights.h"
#include "table_sample/StandInMesh.h"

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;
constexpr int kNodes = 40;
constexpr int kPlayers = 30;
constexpr int kNodesPerPlayer = 4;
constexpr int kKeys = 31;  // a key every 4 frames over 120 frames
constexpr int kLamps = 200;
constexpr int kControllers = 20;
constexpr int kGadgets = 4;
constexpr int kParts = 4;
constexpr int kForegrounds = 8;
constexpr int kBackgrounds = 4;
constexpr double kBudgetUs = 2000.0;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Key k of node n: a small circle and a turn about y.
void key(int n, int k, float out[8]) {
    const float a = 0.05f * static_cast<float>(k) + 0.3f * static_cast<float>(n);
    out[0] = static_cast<float>(4 * k);
    out[1] = std::cos(a);
    out[2] = 0.1f * static_cast<float>(n);
    out[3] = std::sin(a);
    out[4] = 0.0f;
    out[5] = std::sin(a * 0.5f);
    out[6] = 0.0f;
    out[7] = std::cos(a * 0.5f);
}

using Surface = TableSample::StandInSurface;
using Mesh = TableSample::StandInMesh;

Qe::Fp::Transformable* addNode(Qe::Fp::Model& model, const std::string& name) {
    auto* node = new Qe::Fp::Transformable;
    node->name = Qe::IString(Qe::PureString(name.c_str()));
    model.spaces.add(node);
    model.animatables.add(node);
    return node;
}

Qe::EffectMaterial* effect(std::initializer_list<const char*> parameters) {
    auto* m = new Qe::EffectMaterial;
    for (const char* name : parameters) m->parameters.add().name = Qe::IString(name);
    return m;
}

// Our runtime objects.
struct Runtime {
    Runtime() {
        Qe::TypeInfo::update();
        Qe::bitmapRepository.initialize();
        for (int n = 0; n < kNodes; ++n) addNode(model, "node" + std::to_string(n));
        for (int p = 0; p < kPlayers; ++p) {
            QeAnim::Animation a;
            a.length = 120;
            a.framesPerSecond = 30;
            a.clips = {{"first", 0, 60}, {"second", 60, 120}};
            for (int k = 0; k < kNodesPerPlayer; ++k) {
                const int n = (p + 10 * k) % kNodes;
                QeAnim::Node node;
                node.key = n;
                node.channel.type = QeAnim::Lerp_Translation_Lerp_Quaternion;
                for (int i = 0; i < kKeys; ++i) {
                    float row[8];
                    key(n, i, row);
                    node.channel.rows.emplace_back(row, row + 8);
                }
                a.nodes.push_back(node);
            }
            QeAnim::Bytes bytes;
            QeAnim::QeaWriter::write(a, bytes);
            Qe::MemoryInputStream in(bytes.data(), static_cast<int>(bytes.size()));
            animations.push_back(std::make_unique<Qe::Fp::Animation>());
            animations.back()->loadableLoad("bench.qea", in, nullptr);
            players.push_back(std::make_unique<AnimationPlayer>());
            players.back()->initialize(model, *animations.back());
            restart(p, 0, false);
        }

        lampMaterial = effect({"additiveAmount"});
        for (int i = 0; i < kLamps; ++i) {
            lampNodes.push_back(std::make_unique<Qe::Fp::Transformable>());
            lampNodes.back()->setTranslation(
                Qe::Tuple3_float{0.01f * static_cast<f32>(i % 10), 0.0f, 0.02f * static_cast<f32>(i / 10)});
            lamps.push_back(std::make_unique<Light1>());
            lamps.back()->setMaterials(lampMaterial.get());
            lamps.back()->setSpace(lampNodes.back().get());
            lamps.back()->m_RiseRate = 12.0f;
            lamps.back()->m_FallRate = 6.0f;
        }
        for (int c = 0; c < kControllers; ++c) {
            controllers.push_back(std::make_unique<SimpleLightController>());
            for (int i = 0; i < kLamps / kControllers; ++i)
                controllers.back()->addLight(*lamps[static_cast<size_t>(c * (kLamps / kControllers) + i)]);
            controllers.back()->m_Priority = c % 3;
            controllers.back()->initialize();
            controllers.back()->setControllerActive(true);
            runLights(c, 0);
        }

        gadgetMaterial = effect({"textureSampler", "texture2Sampler"});
        for (int g = 0; g < kGadgets; ++g) {
            auto gadget = std::make_unique<Gadget>();
            gadget->setModel(model, "bench/");
            const std::string name = "gadget" + std::to_string(g);
            gadget->addGeometry(Qe::PureString(name.c_str()), kParts, 8.0f, 15.0f, true);
            for (int j = 0; j < kParts; ++j) {
                Qe::Fp::Transformable* node = addNode(model, name + "_0" + std::to_string(j));
                auto* mesh = new Mesh;
                mesh->m_Surface.setMaterial(*gadgetMaterial);
                node->renderable = mesh;
            }
            for (int i = 0; i < kBackgrounds; ++i) {
                const std::string file = name + "_b" + std::to_string(i) + ".qet";
                gadget->addBackground(Qe::PureString(file.c_str()));
                place("bench/" + file);
            }
            for (int i = 0; i < kForegrounds; ++i) {
                const std::string file = name + "_f" + std::to_string(i) + ".qet";
                gadget->addForeground(Qe::PureString(file.c_str()));
                place("bench/" + file);
            }
            gadget->initialize_(upload);
            gadget->setVisibleGeometry(0);
            for (int j = 0; j < kParts; ++j) gadget->play(j);
            gadgets.push_back(std::move(gadget));
        }
    }

    ~Runtime() {
        gadgets.clear();
        Qe::materialRepository.cleanup();
        Qe::bitmapRepository.shutdown();
    }

    static void place(const std::string& name) {
        const int index = Qe::bitmapRepository.addTexture(Qe::PureString(name.c_str()), false);
        auto* texture = new Qe::PlaneTexture;
        texture->addReference();
        Qe::bitmapRepository.entries[index].texture = texture;
    }

    void restart(int p, int clip, bool fade) {
        AnimationPlayer& player = *players[static_cast<size_t>(p)];
        if (fade)
            player.playClip(clip, 0.25f);
        else
            player.playClip(clip);
        player.m_LoopStart = player.m_Start;
        player.m_LoopEnd = player.m_End;
        player.m_End = -1.0f;
    }

    void runLights(int c, int round) {
        SimpleLightController& controller = *controllers[static_cast<size_t>(c)];
        switch ((c + round) % 3) {
        case 0: controller.setRunningLight_idx(0.1f, 0.2f, 12, true, 0.05f, false); break;
        case 1: controller.setRunningLight_linear(0.1f, 0.1f, 10, true, {0, 0, 1}, 0.5f, false); break;
        default: controller.setRunningLight_radial(0.15f, 0.1f, -1, true, {0.05f, 0, 0.1f}, 0.3f, false); break;
        }
    }

    void frame(long index) {
        if (index % 60 == 0 && index > 0) {
            for (int p = 0; p < kPlayers; ++p) restart(p, static_cast<int>((index / 60 + p) % 2), true);
        }
        if (index % 120 == 0 && index > 0)
            for (int c = 0; c < kControllers; ++c) runLights(c, static_cast<int>(index / 120));
        for (auto& p : players) p->process(kFrame);
        for (auto& c : controllers) c->process(kFrame);
        for (auto& l : lamps) l->process(kFrame);
        for (auto& g : gadgets) g->process(kFrame);
    }

    Qe::Fp::Model model;
    std::vector<std::unique_ptr<Qe::Fp::Animation>> animations;
    std::vector<std::unique_ptr<AnimationPlayer>> players;
    Qe::SharedPointer<Qe::EffectMaterial> lampMaterial;
    Qe::SharedPointer<Qe::EffectMaterial> gadgetMaterial;
    std::vector<std::unique_ptr<Qe::Fp::Transformable>> lampNodes;
    std::vector<std::unique_ptr<Light1>> lamps;
    std::vector<std::unique_ptr<SimpleLightController>> controllers;
    std::vector<std::unique_ptr<Gadget>> gadgets;
    Qe::UploadRepository upload;
};

// The same frame written by hand with GLM.
struct HandWritten {
    struct Channel {
        int node;
        std::vector<glm::vec3> translations;
        std::vector<glm::quat> rotations;
    };
    struct Player {
        std::vector<Channel> channels;
        float time = 0.0f, loopStart = 0.0f, loopEnd = 2.0f;
        float blend = 1.0f;
        std::vector<glm::mat4> from;  // the pose a fade starts from
    };
    struct Lamp {
        float onTime = 0.1f, offTime = 0.2f, period = 0.0f, delay = 0.0f;
        int changes = 12;
        bool lit = false;
        float level = 0.0f;
        float written = 0.0f;
    };
    struct Part {
        int frame = 0;
        float time = 0.0f;
    };

    HandWritten() {
        for (int k = 0; k < kKeys; ++k) times.push_back(static_cast<float>(4 * k));
        nodes.assign(kNodes, glm::mat4(1.0f));
        for (int p = 0; p < kPlayers; ++p) {
            Player player;
            for (int k = 0; k < kNodesPerPlayer; ++k) {
                Channel c;
                c.node = (p + 10 * k) % kNodes;
                for (int i = 0; i < kKeys; ++i) {
                    float row[8];
                    key(c.node, i, row);
                    c.translations.emplace_back(row[1], row[2], row[3]);
                    c.rotations.emplace_back(row[7], row[4], row[5], row[6]);
                }
                player.channels.push_back(std::move(c));
            }
            player.from.assign(kNodesPerPlayer, glm::mat4(1.0f));
            players.push_back(std::move(player));
        }
        lamps.resize(kLamps);
        for (int i = 0; i < kLamps; ++i) lamps[static_cast<size_t>(i)].delay = 0.05f * static_cast<float>(i % 10);
        parts.resize(kGadgets * kParts);
        backgrounds.resize(kGadgets);
        for (auto& t : textures) t = &t;
    }

    glm::mat4 pose(const Channel& c, float seconds) const {
        const float frame = seconds * 30.0f;
        auto next = std::upper_bound(times.begin(), times.end(), frame);
        glm::vec3 t;
        glm::quat q;
        if (next == times.begin()) {
            t = c.translations.front(), q = c.rotations.front();
        } else if (next == times.end()) {
            t = c.translations.back(), q = c.rotations.back();
        } else {
            const size_t i = static_cast<size_t>(next - times.begin()) - 1;
            const float u = (frame - times[i]) / (times[i + 1] - times[i]);
            t = glm::mix(c.translations[i], c.translations[i + 1], u);
            q = glm::slerp(c.rotations[i], c.rotations[i + 1], u);
        }
        glm::mat4 m = glm::mat4_cast(q);
        m[3] = glm::vec4(t, 1.0f);
        return m;
    }

    void frame(long index) {
        if (index % 60 == 0 && index > 0)
            for (size_t p = 0; p < players.size(); ++p) {
                Player& player = players[p];
                for (size_t k = 0; k < player.channels.size(); ++k) player.from[k] = nodes[static_cast<size_t>(player.channels[k].node)];
                player.loopStart = static_cast<float>((index / 60 + static_cast<long>(p)) % 2) * 2.0f;
                player.loopEnd = player.loopStart + 2.0f;
                player.time = player.loopStart;
                player.blend = 0.0f;
            }
        for (Player& player : players) {
            player.time += kFrame;
            if (player.time >= player.loopEnd) player.time -= player.loopEnd - player.loopStart;
            if (player.blend < 1.0f) player.blend = std::min(1.0f, player.blend + kFrame / 0.25f);
            for (size_t k = 0; k < player.channels.size(); ++k) {
                glm::mat4 m = pose(player.channels[k], player.time);
                if (player.blend < 1.0f) {
                    const glm::quat a = glm::quat_cast(player.from[k]), b = glm::quat_cast(m);
                    glm::mat4 blended = glm::mat4_cast(glm::slerp(a, b, player.blend));
                    blended[3] = glm::mix(player.from[k][3], m[3], player.blend);
                    m = blended;
                }
                nodes[static_cast<size_t>(player.channels[k].node)] = m;
            }
        }
        for (Lamp& lamp : lamps) {
            if (lamp.delay > 0.0f) {
                lamp.delay -= kFrame;
                if (lamp.delay <= 0.0f) lamp.lit = !lamp.lit, lamp.period = -lamp.delay, lamp.delay = 0.0f;
            } else if (lamp.changes != 0) {
                lamp.period += kFrame;
                const float phase = lamp.lit ? lamp.onTime : lamp.offTime;
                if (lamp.period >= phase) lamp.lit = !lamp.lit, lamp.period -= phase, --lamp.changes;
            }
            const float target = lamp.lit ? 1.0f : 0.0f;
            lamp.level = target > lamp.level ? std::min(target, lamp.level + 12.0f * kFrame)
                                             : std::max(target, lamp.level - 6.0f * kFrame);
            lamp.written = 0.1f + lamp.level * 0.9f;
        }
        if (index % 120 == 0)
            for (Lamp& lamp : lamps) lamp.changes = 12;
        for (size_t g = 0; g < backgrounds.size(); ++g) {
            backgrounds[g].time += kFrame;
            if (backgrounds[g].time >= 0.125f) backgrounds[g].time -= 0.125f, backgrounds[g].frame = (backgrounds[g].frame + 1) % kBackgrounds;
        }
        for (Part& part : parts) {
            part.time += kFrame;
            if (part.time >= 1.0f / 15.0f) {
                part.time -= 1.0f / 15.0f;
                if (++part.frame >= kForegrounds) part.frame = 1 + (part.frame - 1) % (kForegrounds - 1);
            }
            shownTexture = textures[part.frame];
        }
    }

    float checksum() const {
        float sum = 0.0f;
        for (const glm::mat4& m : nodes) sum += m[3][0];
        for (const Lamp& lamp : lamps) sum += lamp.written;
        return sum + (shownTexture ? 1.0f : 0.0f);
    }

    std::vector<float> times;
    std::vector<glm::mat4> nodes;
    std::vector<Player> players;
    std::vector<Lamp> lamps;
    std::vector<Part> parts;
    std::vector<Part> backgrounds;
    void* textures[kForegrounds];
    void* shownTexture = nullptr;
};

void BM_TableFrame(benchmark::State& state) {
    Runtime ours;
    HandWritten glmFrame;
    double oursSeconds = 0.0, glmSeconds = 0.0;
    long index = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ours.frame(index);
        oursSeconds += seconds(start);
        start = std::chrono::steady_clock::now();
        glmFrame.frame(index);
        glmSeconds += seconds(start);
        ++index;
    }
    benchmark::DoNotOptimize(glmFrame.checksum());
    benchmark::DoNotOptimize(ours.lamps[0]->m_Level);
    const double frames = static_cast<double>(state.iterations());
    const double oursUs = oursSeconds * 1e6 / frames;
    const double glmUs = glmSeconds * 1e6 / frames;
    state.counters["ours_us"] = oursUs;
    state.counters["glm_us"] = glmUs;
    state.counters["glm_vs_ours"] = oursUs > 0.0 ? glmUs / oursUs : 0.0;
    state.counters["budget_share"] = oursUs / kBudgetUs;
}
BENCHMARK(BM_TableFrame)->Unit(benchmark::kMicrosecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
