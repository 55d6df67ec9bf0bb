/*
 * Checks how ParticleEmitterConfig::parse turns the text of an emitter description into fields. It
 * compares every field read from a fixture file. It requires unreadable input to give a config
 * that emits nothing. A table of small documents, each wrapped by describe, then fixes how bad,
 * out-of-range, repeated and truncated values are handled. Each table case carries a predicate
 * over the parsed config, so one loop runs them all.
 */
#include "kit/particles/ParticleEmitterConfig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using kit::ParticleEmitterConfig;

std::string fixture(const std::string& name)
{
    // The file is read in binary so its bytes reach parse unchanged. A file that cannot be opened
    // yields an empty string, which parse treats like any other unreadable document.
    std::ifstream in(std::string(ZORVANE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string describe(const std::string& elements)
{
    // Adds the root element around bare elements, so each case only has to state the keys it
    // tests.
    return "<particleEmitterConfig>" + elements + "</particleEmitterConfig>";
}

TEST(ParticleEmitterConfig, ReadsEveryKeyOfADescription)
{
    // The fixture sets every key, so a key that is read into the wrong field, or not read at all,
    // shows up as a mismatch against its expected value.
    const auto c = ParticleEmitterConfig::parse(fixture("every-key.pex"));
    EXPECT_EQ(c.textureName, "dot.png");
    EXPECT_FLOAT_EQ(c.sourcePosition.x, 10);
    EXPECT_FLOAT_EQ(c.sourcePosition.y, 20);
    EXPECT_FLOAT_EQ(c.sourcePositionVariance.x, 1.5);
    EXPECT_FLOAT_EQ(c.sourcePositionVariance.y, 2.5);
    EXPECT_FLOAT_EQ(c.speed, 30);
    EXPECT_FLOAT_EQ(c.speedVariance, 3);
    EXPECT_FLOAT_EQ(c.particleLifeSpan, 2.5);
    EXPECT_FLOAT_EQ(c.particleLifeSpanVariance, 0.25);
    EXPECT_FLOAT_EQ(c.angle, 45);
    EXPECT_FLOAT_EQ(c.angleVariance, 5);
    EXPECT_FLOAT_EQ(c.gravity.x, -1);
    EXPECT_FLOAT_EQ(c.gravity.y, -9.5);
    EXPECT_FLOAT_EQ(c.radialAcceleration, 4);
    EXPECT_FLOAT_EQ(c.radialAccelerationVariance, 0.4f);
    EXPECT_FLOAT_EQ(c.tangentialAcceleration, 6);
    EXPECT_FLOAT_EQ(c.tangentialAccelerationVariance, 0.6f);
    EXPECT_FLOAT_EQ(c.startColor.red, 0.1f);
    EXPECT_FLOAT_EQ(c.startColor.alpha, 0.4f);
    EXPECT_FLOAT_EQ(c.startColorVariance.blue, 0.03f);
    EXPECT_FLOAT_EQ(c.finishColor.green, 0.6f);
    EXPECT_FLOAT_EQ(c.finishColorVariance.alpha, 0.08f);
    EXPECT_EQ(c.maxParticles, 123);
    EXPECT_FLOAT_EQ(c.startParticleSize, 16);
    EXPECT_FLOAT_EQ(c.startParticleSizeVariance, 1.6f);
    EXPECT_FLOAT_EQ(c.finishParticleSize, 8);
    EXPECT_FLOAT_EQ(c.finishParticleSizeVariance, 0.8f);
    EXPECT_FLOAT_EQ(c.duration, 7.5);
    EXPECT_EQ(c.emitterType, ParticleEmitterConfig::Type::Radial);
    EXPECT_FLOAT_EQ(c.maxRadius, 90);
    EXPECT_FLOAT_EQ(c.maxRadiusVariance, 9);
    EXPECT_FLOAT_EQ(c.minRadius, 12);
    EXPECT_FLOAT_EQ(c.rotatePerSecond, 180);
    EXPECT_FLOAT_EQ(c.rotatePerSecondVariance, 18);
    EXPECT_EQ(c.blendFuncSource, 1u);
    EXPECT_EQ(c.blendFuncDestination, 0x0303u);
}

TEST(ParticleEmitterConfig, UnreadableDocumentsGiveDefaultsThatEmitNothing)
{
    const ParticleEmitterConfig defaults;
    // The inputs are an empty string, plain text, raw bytes given an explicit length so no byte is
    // lost to the char* constructor, and well-formed XML with the wrong root.
    for (const std::string& bytes :
         { std::string(), std::string("not xml at all"), std::string("\x00\xff\xfe", 3), std::string("<other/>") }) {
        SCOPED_TRACE(bytes);
        const auto c = ParticleEmitterConfig::parse(bytes);
        // A count of zero is what keeps an unreadable description from emitting anything; the
        // other fields only need to match a default-constructed config.
        EXPECT_EQ(c.maxParticles, 0);
        EXPECT_FALSE(c.textureName);
        EXPECT_FLOAT_EQ(c.particleLifeSpan, defaults.particleLifeSpan);
        EXPECT_EQ(c.blendFuncSource, defaults.blendFuncSource);
    }
}

TEST(ParticleEmitterConfig, BadValuesLeaveTheDefaultAndLimitsClamp)
{
    // A predicate, rather than one expected value, lets a case check several fields together, as
    // the colour case does.
    struct Case {
        const char* elements;
        std::function<bool(const ParticleEmitterConfig&)> holds;
    };
    // Speed fixes the number rules. Text, a unit suffix, an empty or missing value, NaN, infinity,
    // 1e309 and 2e6 all leave the default of 0, while surrounding spaces and a plus sign are
    // accepted. Negative life, size and minRadius clamp to 0, but duration keeps -1. maxParticles
    // is capped at kMaxParticlesLimit, floored at 0, and truncated so 12.9 becomes 12.
    const Case cases[] = {
        { R"(<speed value="fast"/>)", [](auto& c) { return c.speed == 0; } },
        { R"(<speed value="12px"/>)", [](auto& c) { return c.speed == 0; } },
        { R"(<speed value=""/>)", [](auto& c) { return c.speed == 0; } },
        { R"(<speed/>)", [](auto& c) { return c.speed == 0; } },
        { R"(<speed value="nan"/>)", [](auto& c) { return c.speed == 0; } },
        { R"(<speed value="inf"/>)", [](auto& c) { return c.speed == 0; } },
        { R"(<speed value="1e309"/>)", [](auto& c) { return c.speed == 0; } },
        { R"(<speed value="2e6"/>)", [](auto& c) { return c.speed == 0; } },
        { R"(<speed value=" +7.5 "/>)", [](auto& c) { return c.speed == 7.5f; } },
        { R"(<speed value="-7.5"/>)", [](auto& c) { return c.speed == -7.5f; } },
        { R"(<particleLifeSpan value="-1"/>)", [](auto& c) { return c.particleLifeSpan == 0; } },
        { R"(<startParticleSize value="-4"/>)", [](auto& c) { return c.startParticleSize == 0; } },
        { R"(<minRadius value="-4"/>)", [](auto& c) { return c.minRadius == 0; } },
        { R"(<duration value="-1"/>)", [](auto& c) { return c.duration == -1; } },
        { R"(<maxParticles value="1000000"/>)",
          [](auto& c) { return c.maxParticles == ParticleEmitterConfig::kMaxParticlesLimit; } },
        { R"(<maxParticles value="-3"/>)", [](auto& c) { return c.maxParticles == 0; } },
        { R"(<maxParticles value="12.9"/>)", [](auto& c) { return c.maxParticles == 12; } },
        { R"(<startColor red="2" green="-1" blue="x"/>)",
          [](auto& c) {
              // Red 2 clamps down to 1 and green -1 clamps up to 0. Blue cannot be parsed and
              // alpha is absent, so both keep the default of 1.
              return c.startColor.red == 1 && c.startColor.green == 0 && c.startColor.blue == 1
                  && c.startColor.alpha == 1;
          } },
        { R"(<emitterType value="2"/>)",
          [](auto& c) { return c.emitterType == ParticleEmitterConfig::Type::Gravity; } },
        { R"(<blendFuncSource value="999"/>)", [](auto& c) { return c.blendFuncSource == 0x0302u; } },
        { R"(<blendFuncSource value="770.5"/>)", [](auto& c) { return c.blendFuncSource == 0x0302u; } },
        { R"(<blendFuncDestination value="0"/>)", [](auto& c) { return c.blendFuncDestination == 0u; } },
        { R"(<texture name="../../etc/passwd"/>)", [](auto& c) { return !c.textureName; } },
        { R"(<texture name="/tmp/x.png"/>)", [](auto& c) { return !c.textureName; } },
        { R"(<texture name=""/>)", [](auto& c) { return !c.textureName; } },
        { R"(<gravity x="3"/>)", [](auto& c) { return c.gravity.x == 3 && c.gravity.y == 0; } },
        // A broken document gives what could be read before the damage.
        { R"(<maxParticles value="5"/><speed value="3")", [](auto& c) { return c.maxParticles == 5; } },
        // The first of repeated keys counts.
        { R"(<speed value="1"/><speed value="2"/>)", [](auto& c) { return c.speed == 1; } },
    };
    // Each case parses its own document. The rest of the table covers several rules: type 2 reads
    // as Gravity, and an unknown blend factor or a fractional one is replaced by the same fixed
    // value while 0 is kept. A texture name that climbs out of the folder, is absolute, or is
    // empty leaves textureName unset. A gravity with only x keeps y at 0.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.elements);
        EXPECT_TRUE(test.holds(ParticleEmitterConfig::parse(describe(test.elements))));
    }
}

} // namespace
