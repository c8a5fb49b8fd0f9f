/*
 * Animates groups of model nodes by writing frame textures into their materials. Geometries and
 * frame names are added first, then initialize_ resolves them to nodes, materials and textures;
 * after that setVisibleGeometry picks the one shown, play starts its parts and process moves time
 * on. The materials are shared between geometries by part number, so they hold the frames of
 * whichever geometry was shown last, and showTextures has to rewrite them after a switch. Frame
 * numbers and times stay with each geometry, so a hidden one stands still and resumes where it
 * stopped.
 */
#include "table/Gadget.h"

#include <cmath>
#include <cstdio>

#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/Fatal.h"
#include "qe/Log.h"
#include "qe/MaterialRepository.h"
#include "qe/Model.h"
#include "qe/Renderable.h"
#include "qe/Space.h"
#include "qe/Texture.h"
#include "qe/UploadRepository.h"

namespace {

Qe::Log log_gadget(Qe::log, "gadget", Qe::INFO);

// Turns frames per second into seconds per frame: 25 gives 0.04. The zero for an unusable rate is
// what process and advance test for before they divide.
f32 periodOf(f32 fps) { return std::isfinite(fps) && fps > 0.0f ? 1.0f / fps : 0.0f; }

} // namespace

// The model is held by address, so it must still exist when initialize_ searches it for nodes.
void Gadget::setModel(const Qe::Fp::Model& model, const Qe::PureString& dataPath) {
    m_Model = &model;
    m_DataPath = dataPath;
}

int Gadget::addGeometry(const Qe::PureString& name, int parts, f32 backgroundFps, f32 foregroundFps, bool looped) {
    // A bad part count still appends the geometry, just without parts. Its index is used up, so
    // the numbers of later geometries do not shift and frames added next still go to this one.
    if (parts < 0 || parts > kMaxParts) {
        log_gadget.write(Qe::WARNING, "gadget %n asks for %n parts; it gets none", name, parts);
        parts = 0;
    }
    Geometry& g = m_Geometries.add();
    g.name = name;
    g.parts.resize(parts);
    g.backgroundPeriod = periodOf(backgroundFps);
    g.foregroundPeriod = periodOf(foregroundFps);
    g.looped = looped;
    return m_Geometries.count - 1;
}

void Gadget::addBackground(const Qe::PureString& name) {
    // With no geometry added yet the index is -1, which fails the check and is logged.
    if (!validGeometry(m_Geometries.count - 1, "addBackground")) return;
    Qe::String path(m_DataPath);
    path += name;
    m_Geometries[m_Geometries.count - 1].backgroundIndices.add(Qe::bitmapRepository.addTexture(path, false));
}

void Gadget::addForeground(const Qe::PureString& name) {
    if (!validGeometry(m_Geometries.count - 1, "addForeground")) return;
    Qe::String path(m_DataPath);
    path += name;
    m_Geometries[m_Geometries.count - 1].foregroundIndices.add(Qe::bitmapRepository.addTexture(path, false));
}

bool Gadget::validGeometry(int g, const char* operation) const {
    if (g >= 0 && g < m_Geometries.count) return true;
    log_gadget.write(Qe::WARNING, "%n: the gadget set has no geometry %n; ignored", operation, g);
    return false;
}

Qe::EffectMaterial* Gadget::material(int part) const {
    return part >= 0 && part < m_Effects.count ? m_Effects[part] : nullptr;
}

void Gadget::initialize_(Qe::UploadRepository& upload) {
    // setModel must come first, as the part nodes can be looked up nowhere else.
    if (!m_Model) Qe::fatal("Gadget: initialised without its table model");
    int partCount = 0;
    for (Geometry& g : m_Geometries) {
        for (int j = 0; j < g.parts.count; ++j) {
            char number[16];
            // Pads the part number to two digits: part 7 of a geometry named "fan" is looked up as
            // "fan_07".
            std::snprintf(number, sizeof number, "%02d", j);
            Qe::String nodeName;
            nodeName.format("%n_%n", g.name, Qe::PureString(number));
            // The model comes from a package: a part it lacks, or one that
            // draws nothing, leaves this geometry without parts (inert).
            Qe::Fp::Space* node = m_Model->findSpaceByName(nodeName);
            // One bad part empties the whole geometry, and the break leaves the loop before the
            // parts just removed are touched. The geometry keeps its index and can still be
            // selected, but has nothing to show or play.
            if (!node || !node->renderable || node->renderable->nSurfaces() == 0) {
                log_gadget.write(Qe::ERROR, "gadget %n: part %n %n; the geometry shows no parts", g.name, nodeName,
                                 node ? "draws nothing" : "is not in the table model");
                g.parts.resize(0);
                break;
            }
            g.parts[j].node = node;
            g.parts[j].surface = node->renderable->surface(0);
        }
        // The geometry with the most parts sets how many materials are needed, since part j uses
        // material j in all geometries.
        if (g.parts.count > partCount) partCount = g.parts.count;
    }

    m_Materials.resize(0);
    m_Effects.resize(0);
    m_Texture = m_Texture2 = -1;
    // The template comes from part 0 of geometry 0 and no other. If that geometry lost its parts
    // above, no materials are made, and the others keep their own without frames.
    Qe::Material* first = m_Geometries.count > 0 && m_Geometries[0].parts.count > 0
                              ? m_Geometries[0].parts[0].surface->material()
                              : nullptr;
    if (first) {
        m_Materials.add(Qe::SharedPointer<Qe::Material>(first));
        for (int j = 1; j < partCount; ++j) {
            // Parts seen together can stand on different frames, so each part number needs a
            // material whose textures can be set separately.
            Qe::Material* copy = first->clone();
            Qe::materialRepository.add(*copy, false);
            m_Materials.add(Qe::SharedPointer<Qe::Material>(copy));
        }
        // The cast gives null for a material that is not an effect material. The null is stored
        // all the same, so that m_Effects[j] still belongs to part number j, and users of the list
        // test for it.
        for (const auto& m : m_Materials) m_Effects.add(dynamic_cast<Qe::EffectMaterial*>(m.get()));
        if (Qe::EffectMaterial* effect = m_Effects[0]) {
            // The parameter indices are looked up on the first material and then used for its
            // clones too.
            m_Texture = effect->findParameterIndexByName("textureSampler");
            m_Texture2 = effect->findParameterIndexByName("texture2Sampler");
            // These references keep the original textures alive while frames take their place, so
            // reset can put them back.
            m_OwnTexture = m_Texture >= 0 ? effect->parameters[m_Texture].texture : nullptr;
            m_OwnTexture2 = m_Texture2 >= 0 ? effect->parameters[m_Texture2].texture : nullptr;
        }
        if (m_Texture < 0 && m_Texture2 < 0)
            log_gadget.write(Qe::WARNING, "gadget material %n takes no frame textures", first->name);
    } else if (partCount > 0) {
        log_gadget.write(Qe::WARNING, "the first gadget part has no material; frames do not show");
    }

    for (Geometry& g : m_Geometries) {
        for (int j = 0; j < g.parts.count; ++j) {
            Part& part = g.parts[j];
            if (j < m_Materials.count) part.surface->setMaterial(*m_Materials[j]);
            part.node->setVisible(false);
            part.frame = 0;
            part.time = 0.0f;
            part.running = false;
        }
        for (int list = 0; list < 2; ++list) {
            const Qe::DynamicArray<s32>& indices = list ? g.foregroundIndices : g.backgroundIndices;
            Qe::DynamicArray<Qe::Texture*>& textures = list ? g.foreground : g.background;
            textures.resize(0);
            for (s32 index : indices) {
                Qe::Texture* texture = Qe::bitmapRepository.texture(index);
                if (texture)
                    upload.add(*texture);
                else
                    log_gadget.write(Qe::WARNING, "a frame of gadget %n did not load", g.name);
                // A frame that did not load is stored as null instead of left out. Later frames
                // keep their numbers, and the texture list stays as long as the index list, which
                // process and loadState use as the limit for frame numbers.
                textures.add(texture);
            }
        }
    }
    m_Shown = -1;
}

void Gadget::reset() {
    for (Geometry& g : m_Geometries) {
        g.backgroundFrame = 0;
        g.backgroundTime = 0.0f;
        for (Part& part : g.parts) {
            part.frame = 0;
            part.time = 0.0f;
            part.running = false;
        }
    }
    // The parts must be hidden before m_Shown is cleared, because it is the record of which
    // geometry is visible.
    if (m_Shown >= 0) showParts(m_Shown, false);
    m_Shown = -1;
    for (Qe::EffectMaterial* effect : m_Effects) {
        if (!effect) continue;
        if (m_Texture >= 0) effect->setParameterValue(m_Texture, m_OwnTexture.get());
        if (m_Texture2 >= 0) effect->setParameterValue(m_Texture2, m_OwnTexture2.get());
    }
}

// Rewinds the parts alone: the background's frame and time and the visibility stay. If the
// geometry is shown, its materials change at the next process.
void Gadget::reset(int g) {
    if (!validGeometry(g, "reset")) return;
    for (Part& part : m_Geometries[g].parts) {
        part.frame = 0;
        part.time = 0.0f;
        part.running = false;
    }
}

void Gadget::showParts(int g, bool shown) {
    for (Part& part : m_Geometries[g].parts)
        if (part.node) part.node->setVisible(shown);
}

void Gadget::setVisibleGeometry(int g) {
    // Selecting the geometry already shown changes nothing, and -1 is accepted as "show none". An
    // invalid number returns before anything is hidden, so the current geometry stays.
    if (g == m_Shown) return;
    if (g != -1 && !validGeometry(g, "setVisibleGeometry")) return;
    if (m_Shown >= 0) showParts(m_Shown, false);
    m_Shown = g;
    if (g < 0) return;
    showParts(g, true);
    // Written at once, or the parts would carry the previous geometry's frames until the next
    // process.
    showTextures(m_Geometries[g]);
}

void Gadget::play(int part) {
    if (m_Shown < 0) {
        log_gadget.write(Qe::WARNING, "play: no gadget is shown; part %n ignored", part);
        return;
    }
    Geometry& g = m_Geometries[m_Shown];
    if (part < 0 || part >= g.parts.count) {
        log_gadget.write(Qe::WARNING, "play: gadget %n has no part %n; ignored", g.name, part);
        return;
    }
    // The frame is not rewound. A part that ran to its last frame without looping stops again
    // after one more period, so call reset(g) before playing it anew.
    g.parts[part].running = true;
}

// Whole periods are counted at once, so a frame rate far above the frame's
// never loops long.
void Gadget::advance(Geometry& g, Part& part, f32 dt) {
    if (!part.running) return;
    part.time += dt;
    const f32 period = g.foregroundPeriod;
    if (!(period > 0.0f) || part.time < period) return;
    // With a period of 0.25 and a time of 0.8, whole is 3: the part moves on three frames and
    // keeps 0.05 for the next call.
    const double whole = std::floor(static_cast<double>(part.time) / period);
    part.time = static_cast<f32>(part.time - whole * period);
    // Rounding can leave the remainder slightly below zero.
    if (part.time < 0.0f) part.time = 0.0f;
    // Before initialize_ has resolved the textures, the registered indices give the frame count.
    const s64 m = g.foreground.count > 0 ? g.foreground.count : g.foregroundIndices.count;
    // The cap keeps the conversion to a 64-bit integer in range when a tiny period makes the
    // quotient huge.
    const s64 steps = whole < 1e12 ? static_cast<s64>(whole) : static_cast<s64>(1e12);
    const s64 frame = part.frame + steps;
    if (frame < m) {
        part.frame = static_cast<s32>(frame);
    } else if (g.looped && m >= 2) {
        // The loop returns to frame 1, not 0, so frame 0 appears only at the start. With four
        // frames the order is 0, 1, 2, 3, 1, 2, 3: frame 4 becomes 1 + 3 % 3 = 1. It needs two
        // frames, or the modulus would be zero.
        part.frame = static_cast<s32>(1 + (frame - 1) % (m - 1));
    } else {
        part.frame = static_cast<s32>(m > 0 ? m - 1 : 0);
        part.running = false;
    }
}

void Gadget::process(f32 dt) {
    if (m_Shown < 0) return;
    // A bad time step counts as 0: nothing advances, but the textures are still written below.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    Geometry& g = m_Geometries[m_Shown];
    const int n = g.backgroundIndices.count;
    if (n > 0) {
        g.backgroundTime += dt;
        const f32 period = g.backgroundPeriod;
        if (period > 0.0f && g.backgroundTime >= period) {
            const double whole = std::floor(static_cast<double>(g.backgroundTime) / period);
            g.backgroundTime = static_cast<f32>(g.backgroundTime - whole * period);
            if (g.backgroundTime < 0.0f) g.backgroundTime = 0.0f;
            // Unlike the parts, the background returns to frame 0. Taking the remainder first
            // keeps the cast in range: from frame 3 of 5, nine periods leave 4, and (3 + 4) % 5 is
            // frame 2.
            g.backgroundFrame = static_cast<s32>((g.backgroundFrame + static_cast<s64>(std::fmod(whole, n))) % n);
        }
    }
    for (Part& part : g.parts) advance(g, part, dt);
    showTextures(g);
}

void Gadget::showTextures(const Geometry& g) {
    const bool hasBackground = g.background.count > 0;
    Qe::Texture* background = hasBackground ? g.background[g.backgroundFrame] : nullptr;
    for (int j = 0; j < g.parts.count && j < m_Effects.count; ++j) {
        Qe::EffectMaterial* effect = m_Effects[j];
        // A geometry without foreground frames gets no textures at all, not even its background.
        if (!effect || g.foreground.count == 0) continue;
        Qe::Texture* frame = g.foreground[g.parts[j].frame];
        // With both a background and a second sampler, the background goes into the first and the
        // part's frame into the second. Otherwise the part's frame fills whichever samplers exist,
        // and no background is drawn.
        if (hasBackground && m_Texture2 >= 0) {
            if (m_Texture >= 0) effect->setParameterValue(m_Texture, background);
            effect->setParameterValue(m_Texture2, frame);
        } else {
            if (m_Texture >= 0) effect->setParameterValue(m_Texture, frame);
            if (m_Texture2 >= 0) effect->setParameterValue(m_Texture2, frame);
        }
    }
}

// No counts are written, so a block fits only a set with the same geometries and part counts, in
// the same order.
void Gadget::saveState(Physics::StateWriter& out) const {
    out.s32_(m_Shown);
    for (const Geometry& g : m_Geometries) {
        for (const Part& part : g.parts) {
            out.s32_(part.frame);
            out.f32_(part.time);
            out.u8_(part.running ? 1 : 0);
        }
        out.f32_(g.backgroundPeriod);
        out.f32_(g.foregroundPeriod);
        out.u8_(g.looped ? 1 : 0);
        out.s32_(g.backgroundFrame);
        out.f32_(g.backgroundTime);
    }
}

bool Gadget::loadState(Physics::StateReader& in) {
    // An empty frame list still allows frame 0, the value its counter rests at.
    auto frameOk = [](s32 frame, int count) { return frame >= 0 && (frame < count || (count == 0 && frame == 0)); };
    // The first pass reads and checks everything, the second stores it.
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass reads through a copy from the same starting point; the caller's reader moves
        // on only once the second pass succeeds.
        Physics::StateReader r = in;
        const s32 shown = r.s32_();
        bool sound = shown >= -1 && shown < m_Geometries.count;
        for (Geometry& g : m_Geometries) {
            const int frames = g.foregroundIndices.count;
            for (Part& part : g.parts) {
                const s32 frame = r.s32_();
                const f32 time = r.f32_();
                const u8 running = r.u8_();
                sound = sound && frameOk(frame, frames) && std::isfinite(time) && running <= 1;
                if (pass == 1) {
                    part.frame = frame;
                    part.time = time;
                    part.running = running != 0;
                }
            }
            const f32 backgroundPeriod = r.f32_();
            const f32 foregroundPeriod = r.f32_();
            const u8 looped = r.u8_();
            const s32 backgroundFrame = r.s32_();
            const f32 backgroundTime = r.f32_();
            sound = sound && std::isfinite(backgroundPeriod) && backgroundPeriod >= 0.0f &&
                    std::isfinite(foregroundPeriod) && foregroundPeriod >= 0.0f && looped <= 1 &&
                    frameOk(backgroundFrame, g.backgroundIndices.count) && std::isfinite(backgroundTime);
            if (pass == 1) {
                g.backgroundPeriod = backgroundPeriod;
                g.foregroundPeriod = foregroundPeriod;
                g.looped = looped != 0;
                g.backgroundFrame = backgroundFrame;
                g.backgroundTime = backgroundTime;
            }
        }
        if (!r.ok()) {
            log_gadget.write(Qe::WARNING, "the gadget set's saved block is cut short");
            in.fail();
            return false;
        }
        if (!sound) {
            log_gadget.write(Qe::WARNING, "the gadget set's saved block is damaged; not loaded");
            in.fail();
            return false;
        }
        if (pass == 1) {
            in = r;
            // Hiding the old geometry and clearing m_Shown keeps setVisibleGeometry from returning
            // early when the saved geometry is the one already shown. It runs after the frames are
            // stored, so it writes the loaded ones to the materials.
            if (m_Shown >= 0) showParts(m_Shown, false);
            m_Shown = -1;
            setVisibleGeometry(shown);
        }
    }
    return true;
}
