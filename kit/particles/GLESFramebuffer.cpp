/*
 * Wraps one framebuffer object and its colour renderbuffer, made through GLESFramebufferFunctions
 * in whichever EGL context is current at create(). The destructor, bind() and image() first check
 * that this same context is current again and otherwise do nothing, since GL names mean nothing in
 * another context. image() binds the pair and leaves the reading to GLESContext::readFramebuffer
 * at the stored size.
 */
#include "kit/particles/GLESFramebuffer.h"

#include "kit/particles/GLESContext.h"
#include "kit/particles/GLESFramebufferFunctions.h"

#define EGL_NO_X11
#include <EGL/egl.h>

namespace kit {

std::unique_ptr<GLESFramebuffer> GLESFramebuffer::create(int width, int height)
{
    const GLESFramebufferFunctions* gl = GLESFramebufferFunctions::get();
    EGLContext context = eglGetCurrentContext();
    if (!gl || context == EGL_NO_CONTEXT)
        return nullptr;
    // The driver's largest renderbuffer side bounds both width and height; zero or negative sizes
    // are refused before any GL object is made.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &largest);
    if (width < 1 || height < 1 || width > largest || height > largest)
        return nullptr;

    std::unique_ptr<GLESFramebuffer> result(new GLESFramebuffer);
    result->m_context = context;
    result->m_width = width;
    result->m_height = height;
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    gl->createColorTarget(framebuffer, renderbuffer);
    result->m_framebuffer = framebuffer;
    result->m_renderbuffer = renderbuffer;
    // createColorTarget left the new renderbuffer bound, so this storage goes to it.
    gl->renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    if (gl->checkFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES)
        return nullptr;
    return result;
}

GLESFramebuffer::~GLESFramebuffer()
{
    const GLESFramebufferFunctions* gl = GLESFramebufferFunctions::get();
    if (!gl || m_context != eglGetCurrentContext())
        return;
    gl->deleteColorTarget(m_framebuffer, m_renderbuffer);
}

void GLESFramebuffer::bind()
{
    const GLESFramebufferFunctions* gl = GLESFramebufferFunctions::get();
    if (!gl || m_context != eglGetCurrentContext())
        return;
    gl->bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
    gl->bindRenderbuffer(GL_RENDERBUFFER_OES, m_renderbuffer);
}

QImage GLESFramebuffer::image(bool opaque)
{
    if (m_context != eglGetCurrentContext())
        return {};
    // Binding first makes the read come from this framebuffer even if another one was bound since.
    bind();
    return GLESContext::readFramebuffer(m_width, m_height, opaque);
}

} // namespace kit
