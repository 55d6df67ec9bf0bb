#pragma once

#include <QImage>

#include <memory>

namespace kit {

// A framebuffer object with one RGBA8 colour renderbuffer of a fixed pixel
// size, made in the current GLES context: somewhere to draw offscreen.
class GLESFramebuffer {
public:
    // nullptr without a current context, on sizes the driver refuses, or
    // when the framebuffer is not complete. Leaves it bound.
    static std::unique_ptr<GLESFramebuffer> create(int width, int height);
    // Deletes its objects only when the context it was made in is current.
    ~GLESFramebuffer();
    GLESFramebuffer(const GLESFramebuffer&) = delete;
    GLESFramebuffer& operator=(const GLESFramebuffer&) = delete;

    void bind();
    // Binds it and reads its pixels (see GLESContext::readFramebuffer).
    QImage image(bool opaque = true);

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    GLESFramebuffer() = default;

    unsigned m_framebuffer { 0 };
    unsigned m_renderbuffer { 0 };
    int m_width { 0 };
    int m_height { 0 };
    void* m_context { nullptr };
};

} // namespace kit
