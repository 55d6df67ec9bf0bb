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
