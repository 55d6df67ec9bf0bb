// libFuzzer target: emitter descriptions are read, and an emitter made from
// what was read is run for a while, without drawing. Whatever the bytes say,
// the description stays within its documented ranges and the particles
// within their bounds.
#include "fuzz/foundation/FuzzCheck.h"
#include "kit/particles/ParticleEmitter.h"
#include "kit/particles/ParticleEmitterConfig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool inUnitRange(const kit::ParticleEmitterConfig::Color& color)
{
    for (float channel : { color.red, color.green, color.blue, color.alpha })
        if (!(channel >= 0 && channel <= 1))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto config = kit::ParticleEmitterConfig::parse(std::string(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(config.maxParticles >= 0 && config.maxParticles <= kit::ParticleEmitterConfig::kMaxParticlesLimit,
               "the particle count is within its limit");
    FUZZ_CHECK(config.particleLifeSpan >= 0 && config.startParticleSize >= 0 && config.finishParticleSize >= 0
                   && config.minRadius >= 0 && config.maxRadius >= 0,
               "life spans, sizes and radii are not negative");
    FUZZ_CHECK(inUnitRange(config.startColor) && inUnitRange(config.finishColor)
                   && inUnitRange(config.startColorVariance) && inUnitRange(config.finishColorVariance),
               "colours are clamped");
    FUZZ_CHECK(!config.textureName
                   || (config.textureName->find('/') == std::string::npos && *config.textureName != ".."
                       && !config.textureName->empty()),
               "a texture name names no folder");
    FUZZ_CHECK(std::isfinite(config.speed) && std::isfinite(config.gravity.x) && std::isfinite(config.duration),
               "numbers are finite");

    // Half a second of simulation with at most a thousand particles: the
    // rules are the same for each particle, and a full-size system with a
    // tiny life span would spend seconds per input.
    auto simulated = config;
    simulated.maxParticles = std::min(simulated.maxParticles, 1000);
    kit::ParticleEmitter emitter(simulated);
    emitter.seedRandom(static_cast<uint32_t>(size));
    for (int step = 0; step < 45; ++step) {
        emitter.update(1.0f / 90);
        FUZZ_CHECK(emitter.particleCount() >= 0 && emitter.particleCount() <= simulated.maxParticles,
                   "no more particles than the description allows");
    }
    for (const auto& p : emitter.particlePositions())
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y), "particles stay at finite positions");
    FUZZ_CHECK(!emitter.textureImage().isNull(), "there is always something to draw with");
    return 0;
}
