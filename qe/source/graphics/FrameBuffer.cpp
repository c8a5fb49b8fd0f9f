// Offscreen frame buffers.
#include "qe/FrameBuffer.h"

#include "qe/BitmapRepository.h"
#include "qe/GraphicsContext.h"

namespace Qe {

// Manages a GL framebuffer with an optional colour texture and an optional depth renderbuffer. Two
// Texture members describe the attachments and stay registered in the bitmap repository for the
// object's whole life, while the GL names sit in the context's bitmap manager, in the node at each
// texture's repositoryIndex. initialize() creates the GL objects on one context, release() deletes
// them there, and resize() does one after the other with the same formats. A format of -1 means
// that the attachment does not exist.
FrameBuffer::FrameBuffer()
{
    // Held inline: the reference of our own keeps the repository's release
    // from deleting them.
    colorTexture.addReference();
    depthTexture.addReference();
    bitmapRepository.add(colorTexture, true);
    bitmapRepository.add(depthTexture, true);
}

FrameBuffer::~FrameBuffer()
{
    // Needs the textures still registered, since it finds the depth node through repositoryIndex.
    release();
    bitmapRepository.remove(colorTexture);
    bitmapRepository.remove(depthTexture);
    colorTexture.releaseReference();
    depthTexture.releaseReference();
}

void FrameBuffer::initialize(GraphicsContext& context_, const FrameBufferConfig& config)
{
    context = &context_;
    width = config.width;
    height = config.height;
    gl.genFramebuffers(1, &name);
    gl.bindFramebuffer(GL_FRAMEBUFFER, name);

    // Stored even when it is -1, because release() and resize() read it back to learn which
    // attachments exist.
    colorTexture.format = static_cast<PixelFormat>(config.colorFormat);
    if (config.colorFormat != -1) {
        colorTexture.width = width;
        colorTexture.height = height;
        colorTexture.mipmapCount = 1;
        colorTexture.createOn(*context);
        const GLuint texture = context->bitmapManager->nodes[colorTexture.repositoryIndex].name;
        gl.bindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter wants mipmaps, and this texture has one level. Clamping is
        // what GLES 2 demands for sizes that are not powers of two.
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }

    depthTexture.format = static_cast<PixelFormat>(config.depthFormat);
    if (config.depthFormat != -1) {
        depthTexture.width = width;
        depthTexture.height = height;
        depthTexture.mipmapCount = 1;
        GLuint depth = 0;
        gl.genRenderbuffers(1, &depth);
        gl.bindRenderbuffer(GL_RENDERBUFFER, depth);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // The renderbuffer's name is kept in the node of the depth texture, where release() picks
        // it up for deletion.
        context->bitmapManager->nodes[depthTexture.repositoryIndex].name = depth;
    }
}

void FrameBuffer::release()
{
    if (!context)
        return;
    // GL deletes names in the current context, so the owning one has to be current first.
    context->makeCurrent();
    gl.deleteFramebuffers(1, &name);
    name = 0;
    if (colorTexture.format != -1)
        colorTexture.removeFrom(*context);
    if (depthTexture.format != -1) {
        BitmapManager::Node& node = context->bitmapManager->nodes[depthTexture.repositoryIndex];
        gl.deleteRenderbuffers(1, &node.name);
        node.name = 0;
    }
}

void FrameBuffer::resize(int width_, int height_)
{
    if (!context)
        return;
    FrameBufferConfig config;
    config.width = width_;
    config.height = height_;
    config.colorFormat = colorTexture.format;
    config.depthFormat = depthTexture.format;
    GraphicsContext& on = *context;
    release();
    initialize(on, config);
}

} // namespace Qe
