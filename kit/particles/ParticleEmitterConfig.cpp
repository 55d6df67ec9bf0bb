/*
 * Turns the bytes of an emitter description into a ParticleEmitterConfig. It starts from the
 * struct's defaults and overwrites a field only when its element holds an acceptable value. Every
 * numeric read goes through number(), which finds the named child of the root, trims and parses
 * one attribute, and refuses anything non-finite or beyond kMagnitudeLimit. The read overloads and
 * readBlendFactor then add per-field limits before narrowing to float or unsigned. Each read in
 * parse() touches only its own field, so their order has no effect on the result.
 */
#include "kit/particles/ParticleEmitterConfig.h"

#include "kit/xml/Document.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kit {

namespace {

constexpr double kMagnitudeLimit = 1e6;

// Every way a value can be unusable collapses into nullopt, so callers need one check: a missing
// element, a missing attribute, blank text, trailing characters or an out-of-range number. Only
// the first child with the given name is consulted, so later duplicates are ignored.
std::optional<double> number(const xml::Element& root, std::string_view key, std::string_view attribute)
{
    auto element = root.firstChild(key);
    if (!element)
        return std::nullopt;
    auto text = element->attribute(attribute);
    if (!text)
        return std::nullopt;
    // Blanks are trimmed at both ends because std::from_chars accepts no leading whitespace: "
    // 2.5\n" becomes "2.5".
    std::string_view view = *text;
    while (!view.empty()
           && (view.front() == ' ' || view.front() == '\t' || view.front() == '\n' || view.front() == '\r'))
        view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t' || view.back() == '\n' || view.back() == '\r'))
        view.remove_suffix(1);
    // std::from_chars refuses a leading '+', so a single one is dropped here. "+3" parses as 3,
    // while "++3" still fails.
    if (!view.empty() && view.front() == '+')
        view.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The end check rejects partial parses such as "12px", which from_chars would otherwise read
    // as 12. The empty check catches text that was all blanks.
    if (error != std::errc() || end != view.data() + view.size() || view.empty())
        return std::nullopt;
    // from_chars can produce infinity or NaN from text such as "inf" or "nan". Those are refused
    // here, along with any magnitude above the limit.
    if (!std::isfinite(value) || std::fabs(value) > kMagnitudeLimit)
        return std::nullopt;
    return value;
}

// The default minimum equals the bound number() already enforces, so only callers that pass 0 add
// a check. A particleLifeSpan of -1 therefore leaves the field at its default instead of storing
// -1.
void read(const xml::Element& root, std::string_view key, float& target, double minimum = -kMagnitudeLimit)
{
    if (auto value = number(root, key, "value"); value && *value >= minimum)
        target = static_cast<float>(*value);
}

// The axes are read independently, so <gravity y="-40"/> sets y and keeps x at its previous value.
void read(const xml::Element& root, std::string_view key, ParticleEmitterConfig::Vector& target)
{
    if (auto x = number(root, key, "x"))
        target.x = static_cast<float>(*x);
    if (auto y = number(root, key, "y"))
        target.y = static_cast<float>(*y);
}

void read(const xml::Element& root, std::string_view key, ParticleEmitterConfig::Color& target)
{
    // Channels are clamped rather than rejected: red="1.5" stores 1 and red="-0.2" stores 0. A
    // missing channel keeps its default.
    auto channel = [&](std::string_view name, float& component) {
        if (auto value = number(root, key, name))
            component = static_cast<float>(std::clamp(*value, 0.0, 1.0));
    };
    channel("red", target.red);
    channel("green", target.green);
    channel("blue", target.blue);
    channel("alpha", target.alpha);
}

// The floor test refuses fractional values inside the range, so the cast in readBlendFactor never
// truncates.
bool isBlendFactor(double value)
{
    // GL_ZERO, GL_ONE, and GL_SRC_COLOR up to GL_SRC_ALPHA_SATURATE.
    return value == 0 || value == 1 || (value >= 0x0300 && value <= 0x0308 && value == std::floor(value));
}

// An unlisted value leaves the target untouched rather than being clamped to the nearest allowed
// one.
void readBlendFactor(const xml::Element& root, std::string_view key, unsigned& target)
{
    if (auto value = number(root, key, "value"); value && isBlendFactor(*value))
        target = static_cast<unsigned>(*value);
}

// Accepts only a single path component. "img/a.png", "..\\a.png", "." and a name containing a NUL
// all fail.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace

ParticleEmitterConfig ParticleEmitterConfig::parse(const std::string& bytes)
{
    ParticleEmitterConfig config;
    // When the document yields no root element, the returned config keeps every default.
    auto document = xml::Document::parse(bytes);
    auto root = document->root();
    if (!root)
        return config;
    const xml::Element& r = *root;

    // A texture name that fails the check leaves textureName as nullopt.
    if (auto texture = r.firstChild("texture")) {
        if (auto name = texture->attribute("name"); name && isPlainFileName(*name))
            config.textureName = *name;
    }
    read(r, "sourcePosition", config.sourcePosition);
    read(r, "sourcePositionVariance", config.sourcePositionVariance);
    read(r, "speed", config.speed);
    read(r, "speedVariance", config.speedVariance);
    read(r, "particleLifeSpan", config.particleLifeSpan, 0);
    read(r, "particleLifeSpanVariance", config.particleLifeSpanVariance);
    read(r, "angle", config.angle);
    read(r, "angleVariance", config.angleVariance);
    read(r, "gravity", config.gravity);
    read(r, "radialAcceleration", config.radialAcceleration);
    read(r, "radialAccelerationVariance", config.radialAccelerationVariance);
    read(r, "tangentialAcceleration", config.tangentialAcceleration);
    read(r, "tangentialAccelerationVariance", config.tangentialAccelerationVariance);
    read(r, "startColor", config.startColor);
    read(r, "startColorVariance", config.startColorVariance);
    read(r, "finishColor", config.finishColor);
    read(r, "finishColorVariance", config.finishColorVariance);
    // maxParticles is floored, then clamped instead of rejected: 199.9 gives 199, -5 gives 0, and
    // 20000 gives kMaxParticlesLimit.
    if (auto value = number(r, "maxParticles", "value"))
        config.maxParticles = static_cast<int>(std::clamp(std::floor(*value), 0.0, double(kMaxParticlesLimit)));
    read(r, "startParticleSize", config.startParticleSize, 0);
    read(r, "startParticleSizeVariance", config.startParticleSizeVariance);
    read(r, "finishParticleSize", config.finishParticleSize, 0);
    read(r, "finishParticleSizeVariance", config.finishParticleSizeVariance);
    read(r, "duration", config.duration);
    // Only exactly 0 or 1 selects a type. Values such as 0.5 or 2 keep the default.
    if (auto value = number(r, "emitterType", "value"); value && (*value == 0 || *value == 1))
        config.emitterType = *value == 0 ? Type::Gravity : Type::Radial;
    read(r, "maxRadius", config.maxRadius, 0);
    read(r, "maxRadiusVariance", config.maxRadiusVariance);
    read(r, "minRadius", config.minRadius, 0);
    read(r, "rotatePerSecond", config.rotatePerSecond);
    read(r, "rotatePerSecondVariance", config.rotatePerSecondVariance);
    readBlendFactor(r, "blendFuncSource", config.blendFuncSource);
    readBlendFactor(r, "blendFuncDestination", config.blendFuncDestination);
    return config;
}

} // namespace kit
