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
// Called on the main thread only. Every GL call, and the emitters, live on
// one thread of the renderer's own: no context of another API (the web
// engine's, say) is ever current there, which EGL would refuse to share a
// thread with, and the main thread only hands over work. Updates and frames
// run there in order, a frame asked for before a later one was asked for
// skipped; presentedImage() waits for the frame asked for last,
// latestImage() takes the newest one finished.
class ES1Renderer final : public ESRenderer {
public:
    // nullptr when no OpenGL ES 1 context with framebuffer objects can be
    // made (the scene then goes on without particles); the reason goes to
    // the log. Takes the renderer prepared ahead, when there is one.
    static std::unique_ptr<ES1Renderer> create();
    // Makes a renderer and its first frame on the renderer thread, so that
    // the next create() finds it ready: the first context and frame of a
    // process take long enough to freeze a window.
    static void prepareAhead();
    // Waits for the renderer thread's work and lets go of a renderer made
    // ahead: for the end of the application, before the process exits.
    static void finishWork();
    ~ES1Renderer() override;
    ES1Renderer(const ES1Renderer&) = delete;
    ES1Renderer& operator=(const ES1Renderer&) = delete;

    void render() override;
    bool resizeFromLayer(const kit::View& layer) override;
    void updateWithDelta(float seconds) override;
    void setMeteorPosition(const kit::Point& position) override;
    // The frame of the last render(), read back from the GPU once.
    const QImage& presentedImage() override;
    const QImage& latestImage() override;

    const kit::Point& meteorPosition() const { return m_meteor_position; }
    // These wait for the work handed over so far.
    int backingWidth() const;
    int backingHeight() const;
    kit::ParticleEmitter* backgroundEmitter() const;
    kit::ParticleEmitter* meteorEmitter() const;

    // The meteor emitter's source, kept once per process: (320, 480) until
    // a meteor position arrives for an existing meteor.
    static kit::ParticleEmitter::Point meteorSourcePosition();
    static bool isNoMeteor(const kit::Point& position);

    struct Drawing; // the state that lives on the renderer thread

private:
    explicit ES1Renderer(std::unique_ptr<Drawing> drawing);

    std::unique_ptr<Drawing> m_drawing;
    kit::Point m_meteor_position;
    QImage m_presented;
    QImage m_latest;
};
