#pragma once
// The sprite-gadget set of one gadget manager: frame-by-frame texture
// animations on groups of table-model nodes. Each geometry (one gadget) has
// parts, the nodes "<name>_NN" (part number, at least two digits), drawn
// with one material per part number; the material takes a background frame,
// shared by the geometry's parts and cycling on its own, and each part's
// foreground frame, which runs once started. One geometry is shown at most.
//
// Geometry and part numbers come from downloaded descriptions: one outside
// the set is ignored with a log. A frame rate that is 0, below 0 or not a
// number keeps those frames still (its period is kept as 0). The saved
// block is read whole and checked before anything changes: a short block,
// a number that is not finite, a flag byte other than 0 or 1, or a frame or
// geometry the set lacks fails the load. Per-frame work allocates nothing.
#include "physics/StateIO.h"
#include "qe/Array.h"
#include "qe/Material.h"
#include "qe/SharedPointer.h"
#include "qe/String.h"

namespace Qe {
class EffectMaterial;
class Texture;
class UploadRepository;
namespace Fp {
class Model;
class Space;
class RenderableSurface;
} // namespace Fp
} // namespace Qe

class Gadget {
public:
    // More parts than this in one geometry is taken as damaged data.
    static constexpr int kMaxParts = 100;

    struct Part {
        Qe::Fp::Space* node = nullptr;
        Qe::Fp::RenderableSurface* surface = nullptr;
        s32 frame = 0;
        f32 time = 0.0f;
        bool running = false;
    };

    struct Geometry {
        Qe::String name;
        Qe::DynamicArray<Part> parts;
        Qe::DynamicArray<s32> backgroundIndices;  // bitmap-repository entries
        Qe::DynamicArray<s32> foregroundIndices;
        Qe::DynamicArray<Qe::Texture*> background;  // resolved by initialize_
        Qe::DynamicArray<Qe::Texture*> foreground;
        f32 backgroundPeriod = 0.0f;  // 0: the background stays
        f32 foregroundPeriod = 0.0f;  // 0: the parts stay
        bool looped = false;
        s32 backgroundFrame = 0;
        f32 backgroundTime = 0.0f;
    };

    Gadget() = default;
    Gadget(const Gadget&) = delete;
    Gadget& operator=(const Gadget&) = delete;

    // The table model whose nodes the parts are, and the table's data path
    // that frame names are relative to.
    void setModel(const Qe::Fp::Model& model, const Qe::PureString& dataPath);

    // Appends a geometry; its index (0, 1, ...).
    int addGeometry(const Qe::PureString& name, int parts, f32 backgroundFps, f32 foregroundFps, bool looped);
    // Registers data path + name with the bitmap repository as the last
    // geometry's next background (foreground) frame.
    void addBackground(const Qe::PureString& name);
    void addForeground(const Qe::PureString& name);

    // Finds the parts' nodes (a geometry with a part the model lacks, or one
    // that draws nothing, is logged once and keeps no parts), gives each
    // part number its material (the first
    // part's, and clones of it), hides every part, resolves the frames and
    // queues them for upload. Nothing is shown.
    void initialize_(Qe::UploadRepository& upload);
    // Every background and part back to frame 0 and stopped, nothing shown,
    // the materials' own textures back.
    void reset();
    // Every part of geometry g back to frame 0, stopped.
    void reset(int g);
    void setVisibleGeometry(int g);
    // Starts that part of the shown geometry where it stands.
    void play(int part);
    void process(f32 dt);

    // Shown geometry (s32); per geometry: per part frame (s32), time (f32),
    // running (u8); background period, foreground period (f32), looped (u8),
    // background frame (s32), background time (f32). Big-endian.
    void saveState(Physics::StateWriter& out) const;
    bool loadState(Physics::StateReader& in);

    int visibleGeometry() const { return m_Shown; }
    int geometryCount() const { return m_Geometries.count; }
    const Geometry& geometry(int g) const { return m_Geometries[g]; }
    Qe::EffectMaterial* material(int part) const;
    int textureParameter() const { return m_Texture; }
    int texture2Parameter() const { return m_Texture2; }

private:
    bool validGeometry(int g, const char* operation) const;
    void showParts(int g, bool shown);
    void showTextures(const Geometry& g);
    static void advance(Geometry& g, Part& part, f32 dt);

    const Qe::Fp::Model* m_Model = nullptr;
    Qe::String m_DataPath;
    Qe::DynamicArray<Geometry> m_Geometries;
    s32 m_Shown = -1;
    // One per part number: the first part's material, then its clones.
    Qe::DynamicArray<Qe::SharedPointer<Qe::Material>> m_Materials;
    Qe::DynamicArray<Qe::EffectMaterial*> m_Effects;  // the same, as effect materials
    int m_Texture = -1;   // "textureSampler"
    int m_Texture2 = -1;  // "texture2Sampler"
    // What the two parameters held before the gadget wrote frames.
    Qe::SharedPointer<Qe::Texture> m_OwnTexture;
    Qe::SharedPointer<Qe::Texture> m_OwnTexture2;
};
