#pragma once

#include <QImage>

#include <memory>
#include <string>

namespace kit {

// An OpenGL ES 1.1 context that draws offscreen: EGL on Mesa's surfaceless
// platform, so it needs no display, window or GPU. It has no window of its
// own to draw into: the drawer binds a framebuffer object (see
// GLESFramebufferFunctions, or GLESFramebuffer for a ready one), gives its
// colour renderbuffer storage with renderbufferStorage() the way a screen
// layer would, and "presents" by reading the pixels back into an image that
// views can show.
//
// A context is current on one thread at a time (EGL's rule); everything
// but create() works on the calling thread's current context.
class GLESContext {
public:
    // nullptr when EGL, its surfaceless platform, an OpenGL ES 1 driver or
    // the framebuffer-object extension is missing; `whyNot`, if given, then
    // says which. Callers draw nothing in that case and go on.
    static std::unique_ptr<GLESContext> create(std::string* whyNot = nullptr);

    ~GLESContext();
    GLESContext(const GLESContext&) = delete;
    GLESContext& operator=(const GLESContext&) = delete;

    // False where EGL refuses; `whyNot`, if given, then says why (with
    // EGL's error code).
    bool makeCurrent(std::string* whyNot = nullptr);
    bool isCurrent() const;
    static void clearCurrent();

    // Gives the bound renderbuffer RGBA8 storage of width x height pixels
    // (at least 1, at most the driver's limit), as a layer's drawable would.
    bool renderbufferStorage(int width, int height);

    // Reads the bound framebuffer, at the bound renderbuffer's size, into
    // presentedImage(). False, with the image left as it was, when this
    // context is not current or nothing has storage.
    bool presentRenderbuffer();
    const QImage& presentedImage() const { return m_presented; }

    // An opaque context's pictures have no transparency: blending leaves
    // stray values in the framebuffer's alpha that mean nothing on an opaque
    // layer. Otherwise the pixels are taken as premultiplied.
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }

    // The bound framebuffer's lower-left width x height pixels, top row
    // first, as a premultiplied ARGB32 image; a null image on bad sizes.
    static QImage readFramebuffer(int width, int height, bool opaque);

private:
    explicit GLESContext(void* context) : m_context(context) { }

    void* m_context { nullptr };
    bool m_opaque { true };
    QImage m_presented;
};

} // namespace kit
