#pragma once
// The GL form of a vertex element type, shared by the multi-stream meshes.
#include "qe/Gl.h"
#include "qe/Mesh.h"
#include "qe/Geometry.h"

#include <cstring>

namespace Qe {

// The GL attribute form of an element type; false for a type GL cannot draw.
inline bool glFormat(u32 type, GLint& size, GLenum& glType, GLboolean& normalised)
{
    normalised = GL_FALSE;
    switch (type) {
    case VertexElementType_Float2: size = 2; glType = GL_FLOAT; return true;
    case VertexElementType_Float3: size = 3; glType = GL_FLOAT; return true;
    case VertexElementType_Float4: size = 4; glType = GL_FLOAT; return true;
    case VertexElementType_Half2: size = 2; glType = GL_HALF_FLOAT_OES; return true;
    case VertexElementType_Half3: size = 3; glType = GL_HALF_FLOAT_OES; return true;
    case VertexElementType_Half4: size = 4; glType = GL_HALF_FLOAT_OES; return true;
    case VertexElementType_UByte4N: size = 4; glType = GL_UNSIGNED_BYTE; normalised = GL_TRUE; return true;
    case VertexElementType_Byte4N: size = 4; glType = GL_BYTE; normalised = GL_TRUE; return true;
    case VertexElementType_UByte4: size = 4; glType = GL_UNSIGNED_BYTE; return true;
    default: return false;
    }
}

} // namespace Qe
