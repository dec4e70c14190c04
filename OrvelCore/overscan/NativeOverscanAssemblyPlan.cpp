/*
 * Works out sizes, rectangles and uniform values for assembling a gate frame, and picks which
 * stored variant comes next. The size functions are pure: they convert integer pixels to float,
 * calculate, and floor back to whole pixels, so their rounding decides how pieces meet.
 * VariantState is the part with memory; its draws depend on the previous choices and on the
 * generator passed in, so the order of calls matters.
 */
#include "OrvelCore/overscan/NativeOverscanAssemblyPlan.h"

#include "OrvelCore/damage/NativeDamageGeneration.h"

#include <algorithm>
#include <cmath>

namespace orvel::NativeOverscanAssemblyPlan {
namespace {

float f(std::int64_t value)
{
    return static_cast<float>(value);
}

std::int64_t floorToInt(float value)
{
    return static_cast<std::int64_t>(std::floor(value));
}

} // namespace

FourPieces fourPieces(Size gate)
{
    const float wg = f(gate.width);
    FourPieces pieces;
    // Snaps the three-quarter point to a whole pixel and keeps it as a fraction. A 1000 x 800 gate
    // gives alpha 0.75, gx 750, lx 250 and gy 600: the side pieces are 250 x 800, and the top and
    // bottom ones 500 x 200.
    pieces.alpha = std::floor(0.75f * wg) / wg;
    pieces.beta = 1.0f - pieces.alpha;
    std::int64_t gx = floorToInt(pieces.alpha * wg);
    std::int64_t lx = floorToInt((1.0f - pieces.alpha) * wg);
    std::int64_t gy = floorToInt(0.75f * f(gate.height));
    pieces.left = {0, 0, gate.width - gx, gate.height};
    pieces.right = {gx, 0, gate.width - gx, gate.height};
    pieces.top = {lx, 0, gate.width - 2 * lx, gate.height - gy};
    pieces.bottom = {lx, gy, gate.width - 2 * lx, gate.height - gy};
    return pieces;
}

Crop crop(Size size, float left, float right, float top, float bottom)
{
    std::int64_t x = floorToInt(left * f(size.width));
    std::int64_t y = floorToInt(top * f(size.height));
    // Each inset is floored on its own and the size is what remains, so lost fractions go to the
    // rectangle: width 101 with 0.25 on both sides gives 101 - 25 - 25 = 51.
    return {x, y, size.width - x - floorToInt(right * f(size.width)),
            size.height - y - floorToInt(bottom * f(size.height))};
}

Size gateResampleSize(Size request, Size decoded, bool fitToRequestedHeight, float scale)
{
    // Equal heights keep the decoded width and ignore the scale. Otherwise, without fitting, a
    // 2000 x 1000 request, a 4096 x 2048 gate and scale 1.5 give 3000 x 1500.
    if (request.height == decoded.height)
        return {decoded.width, request.height};
    if (fitToRequestedHeight)
        return {floorToInt(f(request.height) / f(decoded.height) * f(decoded.width)), request.height};
    return {floorToInt(scale * f(request.width)),
            floorToInt(f(request.width) / f(decoded.width) * f(decoded.height) * scale)};
}

float gateDefocusRadius(float normalizedDefocus, std::int64_t referenceWidth, Size size)
{
    const float reference = f(referenceWidth);
    // Dividing by the larger ratio makes the shorter side decide: a defocus of 25 at reference
    // 4096 on 2048 x 1127 gives 25 / 3.634, about 6.88.
    return normalizedDefocus / std::max(reference / f(size.width), reference / f(size.height));
}

std::array<float, 18> AssemblerUniforms::float32Values() const
{
    // Slots not set below stay 0 through the braces. The indexes are the kernel's layout, so they
    // must change together with it.
    std::array<float, 18> values{};
    values[10] = perfRightOffsetX;
    values[12] = perfLeftOpacity;
    values[13] = perfRightOpacity;
    values[14] = exposure;
    values[16] = 1.0f;
    return values;
}

AssemblerUniforms uniforms(Size destination, Size rightPerforation, bool bundleLeftEnabled,
                           bool bundleRightEnabled, bool flip, bool perforationsOff, float exposureUI,
                           float bundleExposureBias)
{
    AssemblerUniforms u;
    // Puts the right strip flush with the frame's right edge: a 300 pixel strip on a 3000 pixel
    // frame starts at 0.9.
    u.perfRightOffsetX = 1.0f - f(rightPerforation.width) / f(destination.width);
    const bool left = flip ? bundleRightEnabled : bundleLeftEnabled;
    const bool right = flip ? bundleLeftEnabled : bundleRightEnabled;
    u.perfLeftOpacity = !perforationsOff && left ? 1.0f : 0.0f;
    u.perfRightOpacity = !perforationsOff && right ? 1.0f : 0.0f;
    u.exposure = exposureUI + bundleExposureBias;
    return u;
}

namespace {

std::int64_t drawVariant(std::int64_t count, std::int64_t previous, NativeDamageMT64& rng)
{
    std::int64_t v = rng.closedInt(0, static_cast<std::int32_t>(count - 1));
    // A repeat moves on to the next variant instead of drawing again, so one call takes one draw.
    // With 5 variants, a repeated 4 becomes 0; with a single variant the repeat stands. The
    // initial -1 matches no draw.
    if (v == previous)
        v = (v + 1) % count;
    return v;
}

} // namespace

std::int64_t VariantState::nextGate(std::int64_t count, bool staticGate, NativeDamageMT64& rng)
{
    // Drawn even when the result is dropped, so later draws from the same generator do not depend
    // on staticGate.
    const std::int64_t v = drawVariant(count, previousGate, rng);
    if (!staticGate || previousGate < 0)
        previousGate = v;
    return previousGate;
}

std::int64_t VariantState::nextPerforation(std::int64_t count, NativeDamageMT64& rng)
{
    previousPerforation = drawVariant(count, previousPerforation, rng);
    return previousPerforation;
}

VariantState::Pair VariantState::nextPair(std::int64_t count, NativeDamageMT64& rng)
{
    Pair pair;
    // The left choice is stored in previousPerforation before the right one is drawn, which is
    // what keeps the two apart. The left in turn avoids the right of the previous pair.
    pair.left = nextPerforation(count, rng);
    pair.right = nextPerforation(count, rng);
    return pair;
}

} // namespace orvel::NativeOverscanAssemblyPlan
