#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

namespace kit {

// OpenGL ES 1.1's framebuffer-object extension (GL_OES_framebuffer_object).
// The GL library does not export these functions; EGL hands them out, so
// they are reached through this table once a GLESContext exists.
struct GLESFramebufferFunctions {
    // nullptr when no context could be made or the driver lacks the
    // extension. Loaded once per process; safe from any thread.
    static const GLESFramebufferFunctions* get();

    // A framebuffer with one colour renderbuffer attached, both made in the
    // current context and left bound; the renderbuffer's storage is the
    // caller's to give.
    void createColorTarget(GLuint& framebuffer, GLuint& renderbuffer) const
    {
        genFramebuffers(1, &framebuffer);
        genRenderbuffers(1, &renderbuffer);
        bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
        bindRenderbuffer(GL_RENDERBUFFER_OES, renderbuffer);
        framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer);
    }
    // Deletes what createColorTarget made; names of 0 are passed over.
    void deleteColorTarget(GLuint framebuffer, GLuint renderbuffer) const
    {
        if (framebuffer != 0)
            deleteFramebuffers(1, &framebuffer);
        if (renderbuffer != 0)
            deleteRenderbuffers(1, &renderbuffer);
    }

    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers { nullptr };
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers { nullptr };
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer { nullptr };
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer { nullptr };
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus { nullptr };
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers { nullptr };
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers { nullptr };
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer { nullptr };
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage { nullptr };
    PFNGLGETRENDERBUFFERPARAMETERIVOESPROC getRenderbufferParameteriv { nullptr };
};

} // namespace kit
