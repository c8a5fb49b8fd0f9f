#pragma once
// Helpers of the filter and glow tests: textures the bitmap repository
// numbers, and the passes a recording shows (which frame buffer each draw
// wrote, which texture its unit 0 read, which program drew).
#include "qe/BitmapRepository.h"
#include "qe/GlRecorder.h"
#include "qe/GraphicsContext.h"
#include "qe/Texture.h"

#include <cstring>
#include <vector>

namespace PostEffectTest {

// A plane texture with a repository entry, held by the test.
struct RegisteredTexture {
    RegisteredTexture()
    {
        texture.addReference();
        Qe::bitmapRepository.add(texture, true);
    }
    ~RegisteredTexture()
    {
        Qe::bitmapRepository.remove(texture);
        texture.releaseReference();
    }
    GLuint name(Qe::GraphicsContext& context) { return context.bitmapManager->nodes[texture.repositoryIndex].name; }

    Qe::PlaneTexture texture;
};

struct Pass {
    double frameBuffer;  // GL name bound when the pass drew
    double source;       // texture bound on unit 0
    double program;
};

inline std::vector<Pass> passes(const Qe::GlRecorder& recorder)
{
    std::vector<Pass> out;
    double frameBuffer = -1, program = -1, unit = GL_TEXTURE0;
    double bound[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    for (const Qe::GlCall& call : recorder.calls()) {
        if (std::strcmp(call.name, "glBindFramebuffer") == 0)
            frameBuffer = call[1];
        else if (std::strcmp(call.name, "glUseProgram") == 0)
            program = call[0];
        else if (std::strcmp(call.name, "glActiveTexture") == 0)
            unit = call[0];
        else if (std::strcmp(call.name, "glBindTexture") == 0 && unit - GL_TEXTURE0 < 8)
            bound[static_cast<int>(unit - GL_TEXTURE0)] = call[1];
        else if (std::strcmp(call.name, "glDrawArrays") == 0)
            out.push_back(Pass{frameBuffer, bound[0], program});
    }
    return out;
}

} // namespace PostEffectTest
