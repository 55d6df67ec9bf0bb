#pragma once

#include "app/effects/ESRenderer.h"
#include "kit/particles/ParticleEmitter.h"

#include <memory>

namespace kit {
class GLESContext;
}

// Draws the particle view's two particle systems with OpenGL ES 1.1 into a
// framebuffer object of its own context: a steady background from
// "emitter.pex" and, while a meteor position is set, a meteor from
// "meteor.pex". The GL state is fixed once at creation (an orthographic
// projection in screen points, origin at the bottom left), so a frame is one
// clear, the emitters' draws and one present.
//
// Main thread only; the context is made current there at creation.
class ES1Renderer final : public ESRenderer {
public:
    // nullptr when no OpenGL ES 1 context with framebuffer objects can be
    // made (the scene then goes on without particles).
    static std::unique_ptr<ES1Renderer> create();
    ~ES1Renderer() override;
    ES1Renderer(const ES1Renderer&) = delete;
    ES1Renderer& operator=(const ES1Renderer&) = delete;

    void render() override;
    bool resizeFromLayer(const kit::View& layer) override;
    void updateWithDelta(float seconds) override;
    void setMeteorPosition(const kit::Point& position) override;
    // Reads a frame presented since the last call back from the GPU, so
    // frames nobody looks at (a window that is not drawn) cost no read.
    const QImage& presentedImage() override;

    const kit::Point& meteorPosition() const { return m_meteor_position; }
    int backingWidth() const { return m_backing_width; }
    int backingHeight() const { return m_backing_height; }
    kit::ParticleEmitter* backgroundEmitter() const { return m_pe.get(); }
    kit::ParticleEmitter* meteorEmitter() const { return m_meteor.get(); }

    // The meteor emitter's source, kept once per process: (320, 480) until
    // a meteor position arrives for an existing meteor.
    static kit::ParticleEmitter::Point meteorSourcePosition();
    static bool isNoMeteor(const kit::Point& position);

private:
    ES1Renderer() = default;
    bool makeCurrent();
    void initOpenGLES();

    std::unique_ptr<kit::GLESContext> m_context;
    int m_backing_width { 0 };
    int m_backing_height { 0 };
    unsigned m_default_framebuffer { 0 };
    unsigned m_color_renderbuffer { 0 };
    std::unique_ptr<kit::ParticleEmitter> m_pe;
    std::unique_ptr<kit::ParticleEmitter> m_meteor;
    kit::Point m_meteor_position;
    bool m_frame_pending { false };
    QImage m_nothing;
};
