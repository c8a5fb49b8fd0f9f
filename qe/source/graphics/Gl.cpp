// The GL entry table, filled from libGLESv2.
#include "qe/Gl.h"

namespace Qe {

// Builds the table of GL entry points from two function lists and starts the global gl with it.
// The three extension entries stay null, so callers must test them before use.
GlFunctions GlFunctions::library()
{
    GlFunctions table{};
#define QE_GL_PLAIN_FILL(member, glName, params, args) table.member = &glName;
#define QE_GL_QUERY_FILL(ret, member, glName, params) table.member = &glName;
    QE_GL_PLAIN_FUNCTIONS(QE_GL_PLAIN_FILL)
    QE_GL_QUERY_FUNCTIONS(QE_GL_QUERY_FILL)
#undef QE_GL_PLAIN_FILL
#undef QE_GL_QUERY_FILL
    table.discardFramebufferEXT = nullptr;
    table.mapBufferOES = nullptr;
    table.unmapBufferOES = nullptr;
    return table;
}

GlFunctions gl = GlFunctions::library();

} // namespace Qe
