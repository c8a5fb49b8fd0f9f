#pragma once
// Draw time for the model and material targets: what a successful load
// hands on is uploaded to a context over the recording GL table (no calls
// kept, nothing reaches a device), drawn once and taken off again, so the
// fuzzer reaches the upload and draw paths a file can steer.
#include "qe/Display.h"
#include "qe/GlRecorder.h"
#include "qe/GraphicsContext.h"

#include <memory>

namespace Qe {
class Material;
namespace Fp {
class Model;
}
} // namespace Qe

namespace QeFuzz {

// A context without a view on the recording GL table, which it installs for
// its lifetime (calls are counted, not kept).
struct RecordingContext {
    explicit RecordingContext(int width = 64, int height = 64);

    Qe::GlRecorder recorder;
    Qe::Display display;
    std::unique_ptr<Qe::GraphicsContext> context;
};

// The model's surfaces and materials uploaded, one frame of a scene holding
// the model drawn through a camera (culling on), the model removed.
void drawModel(Qe::Fp::Model& model);
// The material put in the material repository, uploaded, every pass `begin`
// gives begun and ended, removed and the repository emptied. The GL table
// can be told to refuse every shader's compile or every program's link, as
// a driver refuses a source it cannot build.
void drawMaterial(Qe::Material& material, bool compileFails = false, bool linkFails = false);

} // namespace QeFuzz
