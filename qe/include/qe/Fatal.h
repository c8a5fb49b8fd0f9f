#pragma once
// The one road for failures the engine cannot go on from: the `f` forms of
// operations, numbers that are not numbers, broken invariants.
//
// The default handler prints the message to standard error and aborts. Tests
// install a handler of their own (one that throws) so fatal paths can be
// checked without killing the test process. A handler must not return; if it
// does, the program aborts anyway.

namespace Qe {

using FatalHandler = void (*)(const char* message);

// Installs `handler` (null restores the default) and returns the previous one.
FatalHandler setFatalHandler(FatalHandler handler);

// Reports `message` (may be null) to the current handler and never returns.
[[noreturn]] void fatal(const char* message = nullptr);

} // namespace Qe
