// The floor of a cold start: what the libraries alone take to give the game
// a drawable and a sound device, with nothing of ours. SDL's offscreen
// video, a window with a GLES2 context (EGL on llvmpipe) and its first
// swap, and an OpenAL device on the null backend; then the process ends.
// With a frame count (its only argument) it goes on clearing and swapping
// that many frames first, as a plain SDL program would: the libraries'
// floor for a long headless run's resident size.
#include <AL/al.h>
#include <AL/alc.h>
#include <SDL.h>
#include <SDL_opengles2.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 480, 800, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "floor: %s\n", SDL_GetError());
        return 1;
    }
    for (long f = 0; f < (frames > 0 ? frames : 1); ++f) {
        glClearColor(0, static_cast<float>(f % 256) / 255.0f, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    }
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* sound = device ? alcCreateContext(device, nullptr) : nullptr;
    if (!sound || !alcMakeContextCurrent(sound)) {
        std::fprintf(stderr, "floor: no OpenAL device\n");
        return 1;
    }
    // Ends without tearing down (the game's time includes its teardown, the
    // floor's does not) and without the exit handlers: a sanitized build
    // would otherwise report what the libraries keep.
    std::fflush(stdout);
    std::_Exit(0);
}
