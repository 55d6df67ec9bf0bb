#pragma once

#include <optional>
#include <string>

namespace kit {

// What an emitter description (".pex") says about a particle system. The
// file is an XML document whose root holds one element per key, numbers in
// attributes:
//
//   <particleEmitterConfig>
//     <texture name="spark.png"/>
//     <sourcePosition x="160" y="240"/>   <sourcePositionVariance x="0" y="0"/>
//     <speed value="90"/>                 <speedVariance value="10"/>
//     <particleLifeSpan value="2"/>       <particleLifeSpanVariance value="0.5"/>
//     <angle value="90"/>                 <angleVariance value="10"/>      (degrees)
//     <gravity x="0" y="-40"/>
//     <radialAcceleration value="0"/>     <radialAccelerationVariance value="0"/>
//     <tangentialAcceleration value="0"/> <tangentialAccelerationVariance value="0"/>
//     <startColor red="1" green="0.5" blue="0.1" alpha="1"/>   (0 to 1)
//     <startColorVariance .../> <finishColor .../> <finishColorVariance .../>
//     <maxParticles value="200"/>
//     <startParticleSize value="24"/>     <startParticleSizeVariance value="4"/>
//     <finishParticleSize value="4"/>     <finishParticleSizeVariance value="0"/>
//     <duration value="-1"/>              (seconds; negative: forever)
//     <emitterType value="0"/>            (0 gravity, 1 radial)
//     <maxRadius value="100"/> <maxRadiusVariance value="0"/> <minRadius value="0"/>
//     <rotatePerSecond value="0"/> <rotatePerSecondVariance value="0"/>   (degrees)
//     <blendFuncSource value="770"/> <blendFuncDestination value="771"/>  (GL enums)
//   </particleEmitterConfig>
//
// The file comes from outside the code, so every key is optional: a missing
// element or attribute, a value that is no number, one beyond +-1e6, a
// negative life span, size or radius, an unknown emitter type or blend
// factor, or a texture name with a folder in it leaves the default below.
// Colours are clamped to 0..1 and maxParticles to 0..kMaxParticlesLimit. A
// file that is no XML at all gives the defaults throughout, which emit
// nothing.
struct ParticleEmitterConfig {
    struct Vector {
        float x { 0 };
        float y { 0 };
    };
    struct Color {
        float red { 0 };
        float green { 0 };
        float blue { 0 };
        float alpha { 0 };
    };
    enum class Type { Gravity = 0, Radial = 1 };

    // Beyond this the quads' 16-bit indices would run out.
    static constexpr int kMaxParticlesLimit = 16000;

    static ParticleEmitterConfig parse(const std::string& bytes);

    // A plain file name (no folders); nullopt draws a soft round dot.
    std::optional<std::string> textureName;

    Vector sourcePosition;
    Vector sourcePositionVariance;
    float speed { 0 };
    float speedVariance { 0 };
    float particleLifeSpan { 0 };
    float particleLifeSpanVariance { 0 };
    float angle { 0 };
    float angleVariance { 0 };
    Vector gravity;
    float radialAcceleration { 0 };
    float radialAccelerationVariance { 0 };
    float tangentialAcceleration { 0 };
    float tangentialAccelerationVariance { 0 };
    Color startColor { 1, 1, 1, 1 };
    Color startColorVariance;
    Color finishColor { 1, 1, 1, 0 };
    Color finishColorVariance;
    int maxParticles { 0 };
    float startParticleSize { 0 };
    float startParticleSizeVariance { 0 };
    float finishParticleSize { 0 };
    float finishParticleSizeVariance { 0 };
    float duration { -1 };
    Type emitterType { Type::Gravity };
    float maxRadius { 0 };
    float maxRadiusVariance { 0 };
    float minRadius { 0 };
    float rotatePerSecond { 0 };
    float rotatePerSecondVariance { 0 };
    unsigned blendFuncSource { 0x0302 };      // GL_SRC_ALPHA
    unsigned blendFuncDestination { 0x0303 }; // GL_ONE_MINUS_SRC_ALPHA
};

} // namespace kit
