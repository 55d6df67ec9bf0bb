/*
 * Renders OpenGL ES 1 offscreen through EGL, with no window. It uses one process-wide surfaceless
 * Mesa display and config, creates contexts on it, looks up the framebuffer-object entry points
 * once, and reads the bound framebuffer back into a QImage. create() checks each requirement in
 * turn and, when whyNot is given, reports the first one that is missing. Contexts are never bound
 * to a surface. CurrentScope makes a context current briefly and then restores what was current on
 * the thread.
 */
#include "kit/particles/GLESContext.h"

#include "kit/particles/GLESFramebufferFunctions.h"

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <type_traits>

namespace kit {

namespace {

// Matches whole space-separated names only, so a name that is a prefix of a longer one is not
// found. For "A_x B" and "B", the first token "A_x" fails, the rest becomes "B" and matches. A
// null list has no extensions.
bool hasExtension(const char* list, std::string_view name)
{
    if (!list)
        return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const auto blank = rest.find(' ');
        if (rest.substr(0, blank) == name)
            return true;
        if (blank == std::string_view::npos)
            break;
        rest.remove_prefix(blank + 1);
    }
    return false;
}

// What EGL says of its last failure on this thread, to go with a reason.
std::string withEGLError(std::string reason)
{
    // Reading the error also clears it, so each EGL failure is reported once.
    const EGLint error = eglGetError();
    if (error == EGL_SUCCESS)
        return reason;
    char code[32];
    // The code is printed in hexadecimal with at least four digits.
    std::snprintf(code, sizeof code, " (EGL error 0x%04X)", unsigned(error));
    return reason + code;
}

// A display left as EGL_NO_DISPLAY, with error set, means EGL cannot be used. error stays empty on
// success.
struct Display {
    EGLDisplay display { EGL_NO_DISPLAY };
    EGLConfig config { nullptr };
    std::string error;
};

// One display for the process, never terminated: terminating it would pull
// every context from under its owners.
const Display& display()
{
    // Built once, thread-safely, by the first caller. A failure is cached too, so later create()
    // calls report the same error without retrying.
    static const Display shared = [] {
        Display result;
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        // The surfaceless platform is a client extension, so EGL is asked about it without a
        // display.
        if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
            result.error = "EGL has no surfaceless platform";
            return result;
        }
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            result.error = "EGL cannot open platform displays";
            return result;
        }
        // The default display is used as the native display, with no attributes.
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            result.error = withEGLError("EGL's surfaceless display does not start");
            return result;
        }
        // Contexts here are made current with EGL_NO_SURFACE, which needs this extension.
        if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
            result.error = "EGL cannot make a context current without a surface";
            return result;
        }
        // No surface is ever made, so any surface type will do.
        const EGLint attributes[] = { EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES_BIT,
                                      EGL_SURFACE_TYPE,
                                      0,
                                      EGL_RED_SIZE,
                                      8,
                                      EGL_GREEN_SIZE,
                                      8,
                                      EGL_BLUE_SIZE,
                                      8,
                                      EGL_ALPHA_SIZE,
                                      8,
                                      EGL_NONE };
        EGLConfig config = nullptr;
        EGLint count = 0;
        // Only the first matching configuration is taken.
        if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
            result.error = withEGLError("EGL offers no OpenGL ES 1 configuration");
            return result;
        }
        result.display = display;
        result.config = config;
        return result;
    }();
    return shared;
}

// Makes a context current for as long as it lives, then puts back what
// was current before.
class CurrentScope {
public:
    // The previous display, surfaces and context are recorded before anything changes.
    CurrentScope(EGLDisplay display, EGLContext context)
        : m_display(eglGetCurrentDisplay())
        , m_draw(eglGetCurrentSurface(EGL_DRAW))
        , m_read(eglGetCurrentSurface(EGL_READ))
        , m_context(eglGetCurrentContext())
    {
        // The display used is kept in m_made for the destructor, in case nothing was current
        // before.
        m_ok = eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
        m_made = display;
    }
    ~CurrentScope()
    {
        // Either the earlier context comes back with its own surfaces, or, if there was none, the
        // thread is left with no context on the display that was used.
        if (m_context != EGL_NO_CONTEXT)
            eglMakeCurrent(m_display, m_draw, m_read, m_context);
        else
            eglMakeCurrent(m_made, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;
    bool ok() const { return m_ok; }

private:
    EGLDisplay m_display;
    EGLSurface m_draw;
    EGLSurface m_read;
    EGLContext m_context;
    EGLDisplay m_made { EGL_NO_DISPLAY };
    bool m_ok { false };
};

} // namespace

const GLESFramebufferFunctions* GLESFramebufferFunctions::get()
{
    // The entry points are looked up once per process, and the one result serves every context.
    static const GLESFramebufferFunctions* shared = []() -> const GLESFramebufferFunctions* {
        static GLESFramebufferFunctions table;
        auto load = [](auto& target, const char* name) {
            target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(eglGetProcAddress(name));
            return target != nullptr;
        };
        // The && chain stops at the first name that does not resolve. From then on get() returns
        // null for good, and create() reports no framebuffer objects.
        const bool complete = load(table.genFramebuffers, "glGenFramebuffersOES")
            && load(table.deleteFramebuffers, "glDeleteFramebuffersOES")
            && load(table.bindFramebuffer, "glBindFramebufferOES")
            && load(table.framebufferRenderbuffer, "glFramebufferRenderbufferOES")
            && load(table.checkFramebufferStatus, "glCheckFramebufferStatusOES")
            && load(table.genRenderbuffers, "glGenRenderbuffersOES")
            && load(table.deleteRenderbuffers, "glDeleteRenderbuffersOES")
            && load(table.bindRenderbuffer, "glBindRenderbufferOES")
            && load(table.renderbufferStorage, "glRenderbufferStorageOES")
            && load(table.getRenderbufferParameteriv, "glGetRenderbufferParameterivOES");
        // The table is a function-local static, so the returned pointer stays valid for the
        // process.
        return complete ? &table : nullptr;
    }();
    return shared;
}

std::unique_ptr<GLESContext> GLESContext::create(std::string* whyNot)
{
    // whyNot may be null, in which case the reason is dropped.
    auto fail = [&](std::string reason) -> std::unique_ptr<GLESContext> {
        if (whyNot)
            *whyNot = std::move(reason);
        return nullptr;
    };
    const Display& shared = display();
    if (shared.display == EGL_NO_DISPLAY)
        return fail(shared.error);
    // The bound API is per thread, so it is set on each call before the context is made.
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return fail(withEGLError("EGL does not offer OpenGL ES"));
    const EGLint attributes[] = { EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE };
    EGLContext context = eglCreateContext(shared.display, shared.config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return fail(withEGLError("no OpenGL ES 1 context can be made"));
    // The context is owned at once, so any failure below destroys it through ~GLESContext.
    std::unique_ptr<GLESContext> result(new GLESContext(context));

    // The scope is declared after result, so it is destroyed first. The earlier current context is
    // therefore restored before a failed context is destroyed, and a new context is not left
    // current on return; callers use makeCurrent().
    CurrentScope scope(shared.display, context);
    if (!scope.ok())
        return fail(withEGLError("the OpenGL ES 1 context cannot be made current"));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // Both the extension string and all the entry points must be present.
    if (!hasExtension(extensions, "GL_OES_framebuffer_object") || !GLESFramebufferFunctions::get())
        return fail("OpenGL ES 1 lacks framebuffer objects");
    return result;
}

GLESContext::~GLESContext()
{
    const Display& shared = display();
    // A context that is current on this thread is released first, so the thread is not left with a
    // destroyed context current.
    if (isCurrent())
        clearCurrent();
    eglDestroyContext(shared.display, m_context);
}

bool GLESContext::makeCurrent(std::string* whyNot)
{
    if (eglMakeCurrent(display().display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE)
        return true;
    if (whyNot)
        *whyNot = withEGLError("the OpenGL ES 1 context cannot be made current");
    return false;
}

bool GLESContext::isCurrent() const
{
    return eglGetCurrentContext() == m_context;
}

void GLESContext::clearCurrent()
{
    // Releases whatever context is current on the calling thread, whether it is this one or
    // another.
    if (EGLDisplay current = eglGetCurrentDisplay(); current != EGL_NO_DISPLAY)
        eglMakeCurrent(current, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GLESContext::renderbufferStorage(int width, int height)
{
    const GLESFramebufferFunctions* gl = GLESFramebufferFunctions::get();
    if (!gl || !isCurrent())
        return false;
    // The size is checked against the limit the current context reports. With a limit of 4096,
    // 5000 by 100 is refused before any storage call.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &largest);
    if (width < 1 || height < 1 || width > largest || height > largest)
        return false;
    // Pending errors are cleared so that the check after the call judges this call alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Allocates 8-bit RGBA storage for whichever renderbuffer is bound.
    gl->renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    return glGetError() == GL_NO_ERROR;
}

bool GLESContext::presentRenderbuffer()
{
    const GLESFramebufferFunctions* gl = GLESFramebufferFunctions::get();
    if (!gl || !isCurrent())
        return false;
    GLint width = 0;
    GLint height = 0;
    // Reads the size of the bound renderbuffer. The frame is read back only when the bound
    // framebuffer is complete.
    gl->getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
    gl->getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &height);
    if (gl->checkFramebufferStatus(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES)
        return false;
    QImage image = readFramebuffer(width, height, m_opaque);
    if (image.isNull())
        return false;
    // Only a successful read replaces the last presented image.
    m_presented = std::move(image);
    return true;
}

QImage GLESContext::readFramebuffer(int width, int height, bool opaque)
{
    // Any current context will do; the read uses whatever framebuffer is bound to it.
    if (width < 1 || height < 1 || eglGetCurrentContext() == EGL_NO_CONTEXT)
        return {};
    QImage pixels(width, height, opaque ? QImage::Format_RGBX8888 : QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull())
        return {};
    // Each RGBA pixel is four bytes, so the rows are packed and an alignment of 4 matches QImage.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // QImage rows are 4-byte aligned and RGBA rows have no padding.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.bits());
    if (opaque) {
        // RGBX ignores the stored alpha only once converted.
        for (int y = 0; y < height; ++y) {
            // Every fourth byte of a row is alpha; for example, the pixel at x = 2 has its alpha
            // at byte 11.
            uchar* line = pixels.scanLine(y);
            for (int x = 0; x < width; ++x)
                line[4 * x + 3] = 255;
        }
    }
    // GL's first row is the bottom one.
    return pixels.mirrored(false, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace kit
