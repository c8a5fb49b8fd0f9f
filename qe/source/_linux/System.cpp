// Process-wide start and shutdown of the engine on Linux.
#include "qe/System.h"

#include "qe/FileSystem.h"
#include "qe/Log.h"
#include "qe/Qep.h"
#include "qe/TypeInfo.h"

namespace Qe {

pthread_t mainThread{};

void (*System::shutdownGraphics)() = nullptr;

bool isMainThread()
{
    return pthread_equal(pthread_self(), mainThread) != 0;
}

void System::initialize()
{
    mainThread = pthread_self();
    BigTime::initializeUptimeCounter();
    estr.connectToStandardError();
    ostr.connectToStandardOutput();
    // Standard output is read by people while the program runs: whole
    // lines go out at once. Standard error is flushed by its writers.
    bostr.connect(&ostr, 1024, true);
    bestr.connect(&estr, 1024, false);
    Log::update();
    TypeInfo::update();
    fileSystem->setNMaxOpenedFiles(1024);
    qepManager.setSize(16);
    // Start hooks may rely on the registry being numbered and the files
    // being reachable.
    runStartHooks();
}

void System::shutdown()
{
    // Graphics devices marked for deletion at shutdown are deleted here,
    // once the graphics layer exists.
    // The package manager goes first: its cached packages are streams of
    // the file system.
    qepManager.destroy();
    fileSystem->destroy();
    // The material and bitmap repositories.
    if (System::shutdownGraphics)
        System::shutdownGraphics();
    bostr.connect(nullptr, 0, false);
    bestr.connect(nullptr, 0, false);
    TypeInfo::unlink();
    Log::unlink();
}

void initializeSystem(int argc, char* const* argv)
{
    System::initialize();
    if (argc < 0 || !argv)
        argc = 0;
    system.allocate(argc);
    for (int i = 0; i < argc; ++i)
        system[i] = ConstString(argv[i]);
}

void shutdownSystem()
{
    System::shutdown();
}

} // namespace Qe
