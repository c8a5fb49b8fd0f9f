#pragma once
// Process-wide start and shutdown of the engine, the main thread, sleeping,
// and the standard streams.
//
//   int main(int argc, char** argv)
//   {
//       Qe::initializeSystem(argc, argv);   // first
//       ...
//       Qe::shutdownSystem();               // last
//   }
#include "qe/FileOutputStream.h"
#include "qe/Stream.h"
#include "qe/Time.h"

#include <pthread.h>

namespace Qe {

namespace System {
// Records the main thread, starts the uptime counter, connects the standard
// streams and their 1024-byte buffers (standard output flushed at line ends),
// builds the log tree, numbers the type registry and runs the start hooks.
void initialize();
// Tears the services down in reverse, writes out what the buffered standard
// streams still hold, and unlinks the type registry and the log tree.
void shutdown();
// The core cannot call the graphics layer: its start hook fills this slot
// with the shutdown of its repositories, which shutdown runs after the file
// system and before the buffered streams. Null: nothing to do.
extern void (*shutdownGraphics)();
} // namespace System

// System::initialize(), then Qe::system gets one view per argument (views of
// the process's own argument strings, not copies; a null argument gives the
// null view).
void initializeSystem(int argc, char* const* argv);
// System::shutdown().
void shutdownSystem();

// Blocks the calling thread for `duration`, resuming after interruptions
// until all of it has passed. A duration of 0 or less returns at once.
void sleep(BigTime duration);

// The thread that ran System::initialize.
extern pthread_t mainThread;
bool isMainThread();

// Qe::ostr, Qe::estr (FileOutputStream.h) and Qe::bostr, Qe::bestr
// (Stream.h) are the standard streams.

} // namespace Qe
