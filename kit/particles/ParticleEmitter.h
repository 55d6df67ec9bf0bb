#pragma once

#include "kit/particles/ParticleEmitterConfig.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

namespace kit {

// A particle system described by an emitter description (".pex", see
// ParticleEmitterConfig), advanced in time steps and drawn with OpenGL ES
// 1.1 into whatever framebuffer is bound in the current context.
//
// render() expects what a particle view's renderer sets up once: vertex,
// colour and texture-coordinate client arrays enabled, 2D texturing and
// blending on, and the projection in the same units as the source position.
// It binds its own texture, sets the description's blend function while it
// draws and leaves the blend function at (source alpha, one minus source
// alpha). Particles are drawn as textured quads, which need no extension and
// have no size limit as point sprites do.
//
// Not thread-safe: one thread advances and draws it, the one whose context
// is current at render().
class ParticleEmitter {
public:
    struct Point {
        float x { 0 };
        float y { 0 };
    };

    // A description among the application's resources, e.g. "emitter.pex";
    // its texture is another resource. nullptr when there is no such
    // resource or it cannot be read.
    static std::unique_ptr<ParticleEmitter> named(std::string_view fileName);
    // A description file; its texture is looked for beside it first.
    static std::unique_ptr<ParticleEmitter> fromFile(const std::filesystem::path& path);

    explicit ParticleEmitter(ParticleEmitterConfig config, const std::filesystem::path& textureFolder = {});
    // Deletes its texture only when the context it was made in is current;
    // in any other context the name may belong to someone else.
    ~ParticleEmitter();
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    // Ages and moves the living particles by `seconds`, lets those past
    // their life span go, and emits at the source position at the
    // description's rate (max particles / life span). Steps of zero,
    // negative or non-finite length change nothing.
    void update(float seconds);
    void render();

    // Sets up in the current context, for every emitter drawn there, what
    // render() expects, with a projection of one unit a pixel over `width`
    // by `height` pixels, the origin at the bottom left.
    static void prepareDrawing(int width, int height);

    void setSourcePosition(float x, float y) { m_source = { x, y }; }
    Point sourcePosition() const { return m_source; }

    // Emitting; false once the description's duration has run out or after
    // stop(). Living particles go on until their life span ends.
    bool isActive() const { return m_active; }
    void stop();

    int particleCount() const { return static_cast<int>(m_count); }
    // Where each living particle is, for tests and hit checks.
    std::vector<Point> particlePositions() const;
    const ParticleEmitterConfig& config() const { return m_config; }
    // The picture each particle is drawn with (the description's texture
    // or a soft round dot), before upload.
    const QImage& textureImage() const { return m_texture_image; }

    // Tests: a fixed sequence of random variances.
    void seedRandom(uint32_t seed) { m_random.seed(seed); }

private:
    struct Particle {
        Point position;
        Point direction;
        Point start;
        float radialAcceleration { 0 };
        float tangentialAcceleration { 0 };
        float red { 0 }, green { 0 }, blue { 0 }, alpha { 0 };
        float deltaRed { 0 }, deltaGreen { 0 }, deltaBlue { 0 }, deltaAlpha { 0 };
        float size { 0 };
        float sizeDelta { 0 };
        float timeToLive { 0 };
        float angle { 0 };
        float degreesPerSecond { 0 };
        float radius { 0 };
        float radiusDelta { 0 };
    };
    struct Vertex {
        float x, y, u, v, r, g, b, a;
    };

    void emitParticle();
    // Advances one particle; false once it has died.
    bool advance(Particle& particle, float seconds);
    float randomMinus1To1();
    void uploadTexture();

    ParticleEmitterConfig m_config;
    Point m_source;
    float m_emission_rate { 0 };
    float m_emit_counter { 0 };
    float m_elapsed { 0 };
    bool m_active { true };
    std::vector<Particle> m_particles;
    std::size_t m_count { 0 };
    std::vector<Vertex> m_vertices;
    std::vector<uint16_t> m_indices;
    QImage m_texture_image;
    unsigned m_texture { 0 };
    void* m_texture_context { nullptr };
    std::minstd_rand m_random { std::random_device {}() };
};

} // namespace kit
