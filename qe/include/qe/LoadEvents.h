#pragma once
// The callbacks of a loading run: the texture notifications and the cancel
// flag another thread may set to stop the run.
#include <atomic>

namespace Qe {

class LoadEvents {
public:
    virtual ~LoadEvents() = default;
    // Before the file of repository entry `textureIndex` is read.
    virtual void onTextureLoadBegin(int textureIndex) = 0;
    // After its texture is stored.
    virtual void onTextureLoadFinished(int textureIndex) = 0;

    // Read before every texture; once set, the remaining entries of the run
    // get empty textures.
    std::atomic<bool> cancelRequested{false};
};

} // namespace Qe
