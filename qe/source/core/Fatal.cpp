/*
 * Reports unrecoverable errors through an atomically replaceable handler; passing null brings the
 * default back, and fatal() aborts even when the handler returns, so callers never get control
 * back.
 */
#include "qe/Fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Qe {
namespace {

void defaultFatalHandler(const char* message)
{
    std::fprintf(stderr, "fatal error: %s\n", message ? message : "(no message)");
    std::fflush(stderr);
    std::abort();
}

std::atomic<FatalHandler> currentHandler{&defaultFatalHandler};

} // namespace

FatalHandler setFatalHandler(FatalHandler handler)
{
    return currentHandler.exchange(handler ? handler : &defaultFatalHandler);
}

void fatal(const char* message)
{
    currentHandler.load()(message);
    std::abort();
}

} // namespace Qe
