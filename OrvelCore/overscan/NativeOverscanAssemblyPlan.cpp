#include "OrvelCore/overscan/NativeOverscanAssemblyPlan.h"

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
    return {x, y, size.width - x - floorToInt(right * f(size.width)),
            size.height - y - floorToInt(bottom * f(size.height))};
}

Size gateResampleSize(Size request, Size decoded, bool fitToRequestedHeight, float scale)
{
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
    return normalizedDefocus / std::max(reference / f(size.width), reference / f(size.height));
}

} // namespace orvel::NativeOverscanAssemblyPlan
