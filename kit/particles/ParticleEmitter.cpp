/*
 * Simulates and draws a particle system from a parsed description. The constructor sizes fixed
 * pools of particles, vertices and indices to the clamped maximum particle count and derives the
 * emission rate. update() emits from the source and advances each living particle, keeping the
 * living ones packed in the first m_count slots. render() writes one quad of four vertices per
 * living particle and draws them all with one indexed call. The texture picture is prepared at
 * construction but uploaded only at render time, again for each new current context it meets.
 */
#include "kit/particles/ParticleEmitter.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Files.h"

#define EGL_NO_X11
#include <EGL/egl.h>
#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit {

namespace {

// Cap on texture sides: powerOfTwoAtLeast stops doubling here, so pictures wider or taller than
// this are scaled down.
constexpr int kLargestTexture = 1024;

// Fallback picture: a 32x32 white dot whose alpha falls off with the square of the distance from
// the centre. Example: halfway out, falloff is 0.5 and alpha is lround(255 * 0.25) = 64; corners
// lie past distance 1 and clamp to 0.
QImage softDot()
{
    constexpr int size = 32;
    QImage image(size, size, QImage::Format_RGBA8888);
    // 15.5 lies between the two middle pixels, so the dot is symmetric.
    const float centre = (size - 1) / 2.0f;
    for (int y = 0; y < size; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size; ++x) {
            const float distance = std::hypot(x - centre, y - centre) / (size / 2.0f);
            const float falloff = std::clamp(1.0f - distance, 0.0f, 1.0f);
            line[4 * x + 0] = line[4 * x + 1] = line[4 * x + 2] = 255;
            line[4 * x + 3] = static_cast<uchar>(std::lround(255 * falloff * falloff));
        }
    }
    return image;
}

// Smallest power of two not below value, capped at kLargestTexture: 100 gives 128, 3000 gives
// 1024, and 0 or less gives 1.
int powerOfTwoAtLeast(int value)
{
    int result = 1;
    while (result < value && result < kLargestTexture)
        result *= 2;
    return result;
}

// OpenGL ES 1.1 takes power-of-two textures only.
QImage textureFrom(const QImage& picture)
{
    // A picture QImage could not load arrives null here and falls back to the dot, so there is
    // always something to upload.
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return softDot();
    QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
    const int width = powerOfTwoAtLeast(image.width());
    const int height = powerOfTwoAtLeast(image.height());
    if (width != image.width() || height != image.height())
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The description's folder is tried first, then the application's resources; an empty folder, the
// constructor's default, goes straight to the resources.
QImage loadTexture(const std::optional<std::string>& name, const std::filesystem::path& folder)
{
    if (!name)
        return softDot();
    std::optional<std::filesystem::path> path;
    if (!folder.empty() && std::filesystem::is_regular_file(folder / *name))
        path = folder / *name;
    else
        path = Bundle::main().pathForResource(*name, "");
    if (!path)
        return softDot();
    return textureFrom(QImage(QString::fromStdString(path->string())));
}

float radians(float degrees)
{
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

} // namespace

std::unique_ptr<ParticleEmitter> ParticleEmitter::named(std::string_view fileName)
{
    auto path = Bundle::main().pathForResource(fileName, "");
    if (!path)
        return nullptr;
    return fromFile(*path);
}

std::unique_ptr<ParticleEmitter> ParticleEmitter::fromFile(const std::filesystem::path& path)
{
    // An unreadable file gives nullptr; the description's folder is passed on so its texture is
    // looked for beside it.
    auto bytes = readFile(path);
    if (!bytes)
        return nullptr;
    return std::make_unique<ParticleEmitter>(ParticleEmitterConfig::parse(*bytes), path.parent_path());
}

ParticleEmitter::ParticleEmitter(ParticleEmitterConfig config, const std::filesystem::path& textureFolder)
    : m_config(std::move(config))
    , m_source(Point { m_config.sourcePosition.x, m_config.sourcePosition.y })
    , m_texture_image(loadTexture(m_config.textureName, textureFolder))
{
    // Negative counts give an empty system that never emits.
    const int capacity = std::clamp(m_config.maxParticles, 0, ParticleEmitterConfig::kMaxParticlesLimit);
    m_particles.resize(static_cast<std::size_t>(capacity));
    // Four corners per particle; indices make two triangles per quad, six entries each.
    m_vertices.resize(static_cast<std::size_t>(capacity) * 4);
    m_indices.reserve(static_cast<std::size_t>(capacity) * 6);
    for (int i = 0; i < capacity; ++i) {
        const auto corner = static_cast<uint16_t>(i * 4);
        // Corners are bottom-left, bottom-right, top-left, top-right (see render()), so the
        // triangles are (0,1,2) and (1,3,2).
        for (int offset : { 0, 1, 2, 1, 3, 2 })
            m_indices.push_back(static_cast<uint16_t>(corner + offset));
    }
    // A particle that lives for no time is never seen, so nothing is emitted.
    if (capacity > 0 && m_config.particleLifeSpan > 0)
        m_emission_rate = static_cast<float>(capacity) / m_config.particleLifeSpan;
}

ParticleEmitter::~ParticleEmitter()
{
    // Deleting is left to the context that made the texture; in any other, nothing is freed.
    if (m_texture != 0 && m_texture_context == eglGetCurrentContext()) {
        GLuint name = m_texture;
        glDeleteTextures(1, &name);
    }
}

void ParticleEmitter::stop()
{
    // Living particles are still advanced by update(); only emission ends.
    m_active = false;
    m_elapsed = 0;
    m_emit_counter = 0;
}

float ParticleEmitter::randomMinus1To1()
{
    // Each variance draws once from m_random, so with a fixed seed the order of calls in
    // emitParticle fixes which draw feeds which value.
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(m_random);
}

void ParticleEmitter::update(float seconds)
{
    // Written as !(seconds > 0) so NaN is rejected too.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;

    if (m_active && m_emission_rate > 0) {
        // One particle per whole interval passed; the strict comparison waits past an exact
        // interval. Example: interval 0.004 and a step of 0.01 emit two (0.01, then 0.006) and
        // carry 0.002.
        const float interval = 1.0f / m_emission_rate;
        m_emit_counter += seconds;
        while (m_count < m_particles.size() && m_emit_counter > interval) {
            emitParticle();
            m_emit_counter -= interval;
        }
        // A full system must not save up emissions and burst once
        // particles die.
        if (m_count == m_particles.size())
            m_emit_counter = std::min(m_emit_counter, interval);
        m_elapsed += seconds;
        // A negative duration emits forever; otherwise emission stops once elapsed time passes it.
        if (m_config.duration >= 0 && m_config.duration < m_elapsed)
            stop();
    }

    // Particles emitted above are advanced by this same step too.
    std::size_t index = 0;
    while (index < m_count) {
        if (advance(m_particles[index], seconds)) {
            ++index;
        } else {
            // Keep the living ones packed at the front.
            if (index != m_count - 1)
                m_particles[index] = m_particles[m_count - 1];
            // The last living particle moved into this slot; index stays put so it is advanced in
            // this same pass, and slot order changes.
            --m_count;
        }
    }
}

void ParticleEmitter::emitParticle()
{
    const ParticleEmitterConfig& c = m_config;
    // Takes the next free slot; update() only calls this while m_count is below the pool size.
    Particle& p = m_particles[m_count++];

    p.position = { m_source.x + c.sourcePositionVariance.x * randomMinus1To1(),
                   m_source.y + c.sourcePositionVariance.y * randomMinus1To1() };
    // The source without variance, used in gravity mode as the centre for radial and tangential
    // acceleration.
    p.start = m_source;

    const float angle = radians(c.angle + c.angleVariance * randomMinus1To1());
    const float speed = c.speed + c.speedVariance * randomMinus1To1();
    // direction is a velocity vector, speed times the unit vector at the emission angle.
    p.direction = { std::cos(angle) * speed, std::sin(angle) * speed };

    p.radius = std::max(0.0f, c.maxRadius + c.maxRadiusVariance * randomMinus1To1());
    // Radial mode starts each particle at its emission angle and moves it from there.
    p.angle = angle;
    p.degreesPerSecond = radians(c.rotatePerSecond + c.rotatePerSecondVariance * randomMinus1To1());
    p.radialAcceleration = c.radialAcceleration + c.radialAccelerationVariance * randomMinus1To1();
    p.tangentialAcceleration = c.tangentialAcceleration + c.tangentialAccelerationVariance * randomMinus1To1();

    p.timeToLive = std::max(0.0f, c.particleLifeSpan + c.particleLifeSpanVariance * randomMinus1To1());
    // Rates of change over a life of no length would divide by zero; such a
    // particle dies on its first step anyway.
    const float life = std::max(p.timeToLive, 1e-6f);
    // Shrinks the radius to minRadius by the end of life: radius 100, minimum 20, life 2 seconds
    // gives 40 a second.
    p.radiusDelta = (p.radius - c.minRadius) / life;

    const float startSize = std::max(0.0f, c.startParticleSize + c.startParticleSizeVariance * randomMinus1To1());
    const float finishSize = std::max(0.0f, c.finishParticleSize + c.finishParticleSizeVariance * randomMinus1To1());
    p.size = startSize;
    // Size goes linearly from start to finish over the particle's life.
    p.sizeDelta = (finishSize - startSize) / life;

    auto channel = [&](float base, float variance) {
        // Start and finish colours are clamped to 0..1 before the per-second deltas are taken.
        return std::clamp(base + variance * randomMinus1To1(), 0.0f, 1.0f);
    };
    const ParticleEmitterConfig::Color start { channel(c.startColor.red, c.startColorVariance.red),
                                               channel(c.startColor.green, c.startColorVariance.green),
                                               channel(c.startColor.blue, c.startColorVariance.blue),
                                               channel(c.startColor.alpha, c.startColorVariance.alpha) };
    const ParticleEmitterConfig::Color finish { channel(c.finishColor.red, c.finishColorVariance.red),
                                                channel(c.finishColor.green, c.finishColorVariance.green),
                                                channel(c.finishColor.blue, c.finishColorVariance.blue),
                                                channel(c.finishColor.alpha, c.finishColorVariance.alpha) };
    p.red = start.red;
    p.green = start.green;
    p.blue = start.blue;
    p.alpha = start.alpha;
    p.deltaRed = (finish.red - start.red) / life;
    p.deltaGreen = (finish.green - start.green) / life;
    p.deltaBlue = (finish.blue - start.blue) / life;
    p.deltaAlpha = (finish.alpha - start.alpha) / life;
}

bool ParticleEmitter::advance(Particle& p, float seconds)
{
    // Ageing comes first, so a particle whose life is used up dies without moving.
    p.timeToLive -= seconds;
    if (p.timeToLive <= 0)
        return false;

    if (m_config.emitterType == ParticleEmitterConfig::Type::Radial) {
        // Circles around the source, drawn in towards the minimum radius.
        p.angle += p.degreesPerSecond * seconds;
        p.radius -= p.radiusDelta * seconds;
        p.position = { m_source.x - std::cos(p.angle) * p.radius, m_source.y - std::sin(p.angle) * p.radius };
        if (p.radius < m_config.minRadius)
            return false;
    } else {
        const float dx = p.position.x - p.start.x;
        const float dy = p.position.y - p.start.y;
        const float length = std::hypot(dx, dy);
        Point radial;
        // A particle still at its start keeps radial at (0,0), so neither radial nor tangential
        // acceleration acts that step.
        if (length > 0)
            radial = { dx / length, dy / length };
        // The tangential direction is the radial one turned a quarter turn counter-clockwise.
        const Point tangential { -radial.y * p.tangentialAcceleration, radial.x * p.tangentialAcceleration };
        radial = { radial.x * p.radialAcceleration, radial.y * p.radialAcceleration };
        p.direction.x += (radial.x + tangential.x + m_config.gravity.x) * seconds;
        p.direction.y += (radial.y + tangential.y + m_config.gravity.y) * seconds;
        // Velocity is updated first and the new velocity then moves the position.
        p.position.x += p.direction.x * seconds;
        p.position.y += p.direction.y * seconds;
    }

    p.red += p.deltaRed * seconds;
    p.green += p.deltaGreen * seconds;
    p.blue += p.deltaBlue * seconds;
    p.alpha += p.deltaAlpha * seconds;
    // Colours may run past 0..1 here; render() clamps them.
    p.size = std::max(0.0f, p.size + p.sizeDelta * seconds);
    return true;
}

std::vector<ParticleEmitter::Point> ParticleEmitter::particlePositions() const
{
    std::vector<Point> positions;
    positions.reserve(m_count);
    // Slot order, which changes as particles die.
    for (std::size_t i = 0; i < m_count; ++i)
        positions.push_back(m_particles[i].position);
    return positions;
}

void ParticleEmitter::uploadTexture()
{
    EGLContext context = eglGetCurrentContext();
    // Only a texture made in the current context is reused; otherwise a new name is made and the
    // old one is left alone, as it belongs to another context.
    if (m_texture != 0 && m_texture_context == context)
        return;
    // Moved to another context (or none yet): the old name means nothing here.
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // RGBA8888 rows are four bytes a pixel, so every row length is a multiple of 4 and matches
    // QImage's rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_texture_image.width(), m_texture_image.height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, m_texture_image.constBits());
    m_texture = name;
    m_texture_context = context;
}

void ParticleEmitter::prepareDrawing(int width, int height)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit a pixel, origin at the bottom left, y up.
    glOrthof(0, float(width), 0, float(height), -1, 1);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The same blend function render() restores after each draw.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
}

void ParticleEmitter::render()
{
    if (eglGetCurrentContext() == EGL_NO_CONTEXT)
        return;
    // Uploading even with no particles means the texture exists by the first draw.
    uploadTexture();
    if (m_count == 0)
        return;

    for (std::size_t i = 0; i < m_count; ++i) {
        const Particle& p = m_particles[i];
        // Each quad is centred on its particle with a side of the particle's size.
        const float half = p.size / 2;
        const float r = std::clamp(p.red, 0.0f, 1.0f);
        const float g = std::clamp(p.green, 0.0f, 1.0f);
        const float b = std::clamp(p.blue, 0.0f, 1.0f);
        const float a = std::clamp(p.alpha, 0.0f, 1.0f);
        Vertex* quad = &m_vertices[i * 4];
        // y points up while the picture's first row is its top.
        quad[0] = { p.position.x - half, p.position.y - half, 0, 1, r, g, b, a };
        quad[1] = { p.position.x + half, p.position.y - half, 1, 1, r, g, b, a };
        quad[2] = { p.position.x - half, p.position.y + half, 0, 0, r, g, b, a };
        quad[3] = { p.position.x + half, p.position.y + half, 1, 0, r, g, b, a };
    }

    glBindTexture(GL_TEXTURE_2D, m_texture);
    constexpr GLsizei stride = sizeof(Vertex);
    // Vertices are interleaved, so each array starts at a field of the first vertex and steps by a
    // whole Vertex.
    glVertexPointer(2, GL_FLOAT, stride, &m_vertices[0].x);
    glTexCoordPointer(2, GL_FLOAT, stride, &m_vertices[0].u);
    glColorPointer(4, GL_FLOAT, stride, &m_vertices[0].r);
    // The description's blend function holds only for this draw.
    glBlendFunc(m_config.blendFuncSource, m_config.blendFuncDestination);
    // Only the first m_count quads, which are the living particles packed at the front.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_count * 6), GL_UNSIGNED_SHORT, m_indices.data());
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace kit
