/*
 * Drives ParticleEmitter through fixed steps of 1/90 s and checks emission, death, motion and
 * resource lookup against counts worked out from the config. Emission runs at maxParticles over
 * particleLifeSpan per second, so still() emits 50 a second and fills its 100 slots at 2 s, when
 * births and deaths balance. Most configs are still() with a field or two changed. named and
 * fromFile load descriptions from files instead.
 */
#include "kit/particles/ParticleEmitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using kit::ParticleEmitter;
using kit::ParticleEmitterConfig;

constexpr float kStep = 1.0f / 90;

// 100 particles living 2 seconds: 50 emitted a second, motionless, at the
// source exactly.
ParticleEmitterConfig still()
{
    ParticleEmitterConfig c;
    c.maxParticles = 100;
    c.particleLifeSpan = 2;
    c.startParticleSize = 8;
    c.finishParticleSize = 8;
    c.sourcePosition = { 50, 60 };
    return c;
}

void run(ParticleEmitter& emitter, float seconds)
{
    // The step count is rounded rather than truncated, so 1 s is 90 steps and 0.5 s is 45 even
    // when seconds / kStep lands just under a whole number in float.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kStep)); ++i)
        emitter.update(kStep);
}

TEST(ParticleEmitter, EmitsAtMaxParticlesOverLifeSpanUntilFull)
{
    ParticleEmitter emitter(still());
    run(emitter, 1);
    // At 50 a second, 90 steps give about 50. The tolerance of 1 absorbs whether the first birth
    // falls in the first step or the second. The next 0.5 s brings the total to about 75.
    EXPECT_NEAR(emitter.particleCount(), 50, 1);
    run(emitter, 0.5);
    EXPECT_NEAR(emitter.particleCount(), 75, 1);
    // From 2 seconds on, as many die as are born, and the cap holds.
    run(emitter, 3);
    EXPECT_LE(emitter.particleCount(), 100);
    // The lower bound allows for a step where deaths run slightly ahead of births.
    EXPECT_GE(emitter.particleCount(), 98);
}

TEST(ParticleEmitter, ParticlesDieAtTheirLifeSpanAndAFullSystemDoesNotBurstAfterwards)
{
    ParticleEmitter emitter(still());
    run(emitter, 0.5);
    const int born = emitter.particleCount();
    emitter.stop();
    EXPECT_FALSE(emitter.isActive());
    // Everything was born in the first 0.5 s, so after 1.4 s more every particle is between 1.4
    // and 1.9 s old and still alive. After 0.7 s more, all are past their 2 s life.
    run(emitter, 1.4);
    EXPECT_EQ(emitter.particleCount(), born);
    run(emitter, 0.7);
    EXPECT_EQ(emitter.particleCount(), 0);

    // Held full for a long time, it must not have saved up births to spend
    // at once when room appears.
    auto c = still();
    c.maxParticles = 10;
    // Ten particles with a 0.2 s life means 50 births a second, fewer than one per step. So once
    // the system has sat at the cap for 5 s, each step may add at most one.
    c.particleLifeSpan = 0.2f;
    ParticleEmitter full(c);
    run(full, 5);
    for (int i = 0; i < 10; ++i) {
        const int before = full.particleCount();
        full.update(kStep);
        EXPECT_LE(full.particleCount(), before + 1);
    }
}

TEST(ParticleEmitter, DurationEndsEmission)
{
    auto c = still();
    c.duration = 0.5f;
    ParticleEmitter emitter(c);
    // Emission is still running at about 0.45 s and has ended once the next 0.1 s passes 0.5 s. No
    // particle reaches its 2 s life in the following 0.5 s, so the count stays fixed.
    run(emitter, 0.45f);
    EXPECT_TRUE(emitter.isActive());
    run(emitter, 0.1f);
    EXPECT_FALSE(emitter.isActive());
    const int count = emitter.particleCount();
    run(emitter, 0.5f);
    EXPECT_EQ(emitter.particleCount(), count);
}

TEST(ParticleEmitter, NewParticlesStartAtTheSourceWhereverItMoves)
{
    ParticleEmitter emitter(still());
    EXPECT_FLOAT_EQ(emitter.sourcePosition().x, 50);
    run(emitter, 0.2f);
    const int before = emitter.particleCount();
    emitter.setSourcePosition(300, -20);
    run(emitter, 0.2f);
    const auto positions = emitter.particlePositions();
    ASSERT_GT(static_cast<int>(positions.size()), before);
    int moved = 0;
    for (const auto& p : positions) {
        // Particles in still() never move, so each sits exactly on the source it was born at and
        // exact float comparison holds. None dies within 0.4 s, so every particle beyond before is
        // a fresh one.
        const bool old = p.x == 50 && p.y == 60;
        const bool fresh = p.x == 300 && p.y == -20;
        EXPECT_TRUE(old || fresh) << p.x << "," << p.y;
        moved += fresh;
    }
    EXPECT_EQ(moved, static_cast<int>(positions.size()) - before);
}

float distance(ParticleEmitter::Point p, ParticleEmitter::Point q)
{
    return std::hypot(p.x - q.x, p.y - q.y);
}

TEST(ParticleEmitter, ParticlesMoveAlongTheirAngleAndFallWithGravity)
{
    // One particle a step, the first in the second step: after 45 steps
    // the oldest has moved for 44.
    auto c = still();
    // A speed of 90 at 90 steps a second is one point of travel per step, so the oldest particle
    // should stand 44 points above the source.
    c.maxParticles = 90;
    c.particleLifeSpan = 1;
    c.speed = 90;
    c.angle = 90; // straight up
    ParticleEmitter rising(c);
    run(rising, 0.5f);
    float highest = 0;
    for (const auto& p : rising.particlePositions()) {
        EXPECT_NEAR(p.x, 50, 0.01);
        highest = std::max(highest, p.y);
    }
    EXPECT_NEAR(highest, 60 + 44, 0.1);

    c.speed = 0;
    // With no speed, the oldest particle falls for about 44 steps at 20 points per second squared.
    // That is roughly 2.4 points, just past the bound of 2.
    c.gravity = { 0, -20 };
    ParticleEmitter falling(c);
    run(falling, 0.5f);
    float lowest = 60;
    for (const auto& p : falling.particlePositions())
        lowest = std::min(lowest, p.y);
    EXPECT_LT(lowest, 60 - 2);
}

TEST(ParticleEmitter, RadialParticlesCircleInwardsReachingTheMinimumRadiusAtTheEndOfTheirLife)
{
    auto c = still();
    c.emitterType = ParticleEmitterConfig::Type::Radial;
    c.maxParticles = 90;
    c.particleLifeSpan = 10; // 9 a second: the first in step 11
    c.maxRadius = 40;
    c.minRadius = 20; // 2 points a second inwards over a life of 10
    c.rotatePerSecond = 90;
    ParticleEmitter emitter(c);
    run(emitter, 2);
    ASSERT_GT(emitter.particleCount(), 0);
    float nearest = 40;
    for (const auto& p : emitter.particlePositions()) {
        EXPECT_LE(distance(p, { 50, 60 }), 40.01f);
        nearest = std::min(nearest, distance(p, { 50, 60 }));
    }
    // After 180 steps, the oldest particle, born in step 11, has lived 170 steps. At 2 points a
    // second inwards, its radius is 40 - 2 * 170 / 90, about 36.2.
    EXPECT_NEAR(nearest, 40 - 2 * 170 * kStep, 0.1);
}

TEST(ParticleEmitter, StepsOfNoUsableLengthChangeNothing)
{
    ParticleEmitter emitter(still());
    run(emitter, 0.5);
    const auto before = emitter.particlePositions();
    // A step that is zero, negative, NaN or infinite must not change how many particles there are.
    for (float step : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        emitter.update(step);
    EXPECT_EQ(emitter.particlePositions().size(), before.size());
}

TEST(ParticleEmitter, DescriptionsWithoutLifeOrRoomEmitNothing)
{
    auto c = still();
    // With zero life no particle can exist. A default config has no room at all, since its
    // maxParticles is 0.
    c.particleLifeSpan = 0;
    ParticleEmitter noLife(c);
    run(noLife, 1);
    EXPECT_EQ(noLife.particleCount(), 0);

    ParticleEmitter defaults { ParticleEmitterConfig() };
    run(defaults, 1);
    EXPECT_EQ(defaults.particleCount(), 0);
}

TEST(ParticleEmitter, FindsDescriptionsAndTexturesAmongTheResources)
{
    // named looks a description up among the resources by name, and fromFile loads one by path.
    // Each gives null when nothing is found.
    EXPECT_EQ(ParticleEmitter::named("no-such-emitter.pex"), nullptr);
    EXPECT_EQ(ParticleEmitter::fromFile(std::string(ZORVANE_TEST_DATA_DIR) + "/missing.pex"), nullptr);

    for (const char* name : { "emitter.pex", "meteor.pex" }) {
        SCOPED_TRACE(name);
        auto emitter = ParticleEmitter::named(name);
        ASSERT_NE(emitter, nullptr);
        EXPECT_GT(emitter->config().maxParticles, 0);
        ASSERT_TRUE(emitter->config().textureName);
        // Both scene descriptions name a texture that loads at 32 by 32 pixels, and each emits
        // within one second.
        EXPECT_EQ(emitter->textureImage().size(), QSize(32, 32));
        run(*emitter, 1);
        EXPECT_GT(emitter->particleCount(), 0);
    }

    // A texture that cannot be found draws a soft dot instead.
    auto c = still();
    c.textureName = "no-such-texture.png";
    ParticleEmitter fallback(c);
    EXPECT_FALSE(fallback.textureImage().isNull());
}

} // namespace
