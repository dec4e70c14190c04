/*
 * Makes ICC profiles from numeric definitions, opens them from bytes, and reads their bytes and
 * descriptions back. Profiles built here use Little CMS's default context; those opened from bytes
 * use one process-wide context whose allocations are capped. Profiles are handed out as owning
 * handles, while the functions taking a raw pointer only borrow it. A failure in Little CMS shows
 * as a null handle or an empty result, not as an exception.
 */
#include "OrvelVideo/render/color/ColorSpaces.h"

#include <lcms2_plugin.h>

#include <cstdlib>

namespace orvel {
namespace {

// Little CMS sizes some tables from counts in the profile before it checks
// that the tag holds them: a 558-byte profile whose description claims 16
// million entries made it allocate and clear 200 MB. Profiles read from files
// get a context whose allocations stop at a size no real profile needs (the
// largest is the copy of the whole profile).
void* boundedMalloc(cmsContext, cmsUInt32Number size)
{
    // A block of exactly 64 MiB (67108864 bytes) is granted and one byte more is refused. Little
    // CMS takes the null as memory running out and fails the operation.
    return size == 0 || size > maxProfileAllocation ? nullptr : std::malloc(size);
}

void boundedFree(cmsContext, void* block)
{
    std::free(block);
}

void* boundedRealloc(cmsContext, void* block, cmsUInt32Number size)
{
    // A refused request leaves the old block allocated, as realloc itself does on failure, so
    // Little CMS still has to free it.
    return size > maxProfileAllocation ? nullptr : std::realloc(block, size);
}

// The last three entries are optional allocators. Left null, Little CMS uses its own versions,
// which go through the malloc above, so the cap covers them too.
cmsPluginMemHandler boundedMemory{
    {cmsPluginMagicNumber, 2000, cmsPluginMemHandlerSig, nullptr},
    boundedMalloc, boundedFree, boundedRealloc, nullptr, nullptr, nullptr};

// Created on the first call, and only once even when threads race. A null from a failed creation
// is kept as well, and openProfile then returns null each time.
cmsContext fileProfileContext()
{
    // Shared by every profile read from bytes and by the transforms made from
    // them, so it lives as long as the process.
    static const cmsContext context = cmsCreateContext(&boundedMemory, nullptr);
    return context;
}

constexpr cmsCIExyY d65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyY d50{0.3457, 0.3585, 1.0};
// In the field order g, a, b, c, d, from encoded to linear. The two pieces meet at d: 0.04045 /
// 12.92 and ((0.04045 + 0.055) / 1.055)^2.4 both give about 0.00313.
constexpr TransferCurve srgbCurve{2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};

} // namespace

const RgbColorSpace srgbColorSpace{"sRGB IEC61966-2.1", d65,      {0.64, 0.33, 1}, {0.30, 0.60, 1},
                                   {0.15, 0.06, 1},     srgbCurve};
// Only g is given; the other fields keep their defaults, which makes createProfile treat the curve
// as a pure power.
const RgbColorSpace adobeRgbColorSpace{
    "Adobe RGB (1998)", d65, {0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}, {563.0 / 256.0}};
// The curve's d is an encoded value: 16/512 = 0.03125. There 0.03125 / 16 and 0.03125^1.8 both
// give 1/512, so the toe joins the power without a step.
const RgbColorSpace rommRgbColorSpace{"ProPhoto RGB",      d50,
                                      {0.7347, 0.2653, 1}, {0.1596, 0.8404, 1},
                                      {0.0366, 0.0001, 1}, {1.8, 1.0, 0.0, 1.0 / 16.0, 16.0 / 512.0}};
const RgbColorSpace displayP3ColorSpace{"Display P3",      d65,      {0.680, 0.320, 1}, {0.265, 0.690, 1},
                                        {0.150, 0.060, 1}, srgbCurve};
const RgbColorSpace betaRgbColorSpace{"Beta RGB",          d50,  {0.6888, 0.3112, 1}, {0.1986, 0.7551, 1},
                                      {0.1265, 0.0352, 1}, {2.2}};
const RgbColorSpace linearSrgbColorSpace{"Linear sRGB",   d65,  {0.64, 0.33, 1}, {0.30, 0.60, 1},
                                         {0.15, 0.06, 1}, {1.0}};

ProfileHandle createProfile(const RgbColorSpace& space)
{
    const TransferCurve& c = space.curve;
    // A plain power law is stored as a gamma curve; anything else becomes Little CMS's parametric
    // type 4, whose parameters must come in the order g, a, b, c, d.
    const bool pure = c.b == 0 && c.c == 0 && c.d == 0 && c.a == 1;
    const cmsFloat64Number params[5] = {c.g, c.a, c.b, c.c, c.d};
    cmsToneCurve* curve =
        pure ? cmsBuildGamma(nullptr, c.g) : cmsBuildParametricToneCurve(nullptr, 4, params);
    if (!curve)
        return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyYTRIPLE primaries{space.red, space.green, space.blue};
    ProfileHandle profile(cmsCreateRGBProfile(&space.white, &primaries, curves));
    // The profile holds its own copy of the curve, so it is freed once, although the array names
    // it three times, and before the check so that a failure does not leak it.
    cmsFreeToneCurve(curve);
    if (!profile)
        return nullptr;

    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLU* copyright = cmsMLUalloc(nullptr, 1);
    // The chain stops at the first failure. Written tags are copies, so both text objects are
    // freed below whatever the outcome, and an incomplete profile is closed by its handle.
    const bool named = description && copyright &&
                       cmsMLUsetASCII(description, "en", "US", space.description) &&
                       cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely") &&
                       cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, description) &&
                       cmsWriteTag(profile.get(), cmsSigCopyrightTag, copyright);
    if (description)
        cmsMLUfree(description);
    if (copyright)
        cmsMLUfree(copyright);
    if (!named)
        return nullptr;
    cmsSetDeviceClass(profile.get(), cmsSigDisplayClass);
    return profile;
}

ProfileHandle openProfile(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return nullptr;
    // This also keeps the size within 32 bits for the cast below.
    if (bytes.size() > maxProfileAllocation)
        return nullptr;
    const cmsContext context = fileProfileContext();
    if (!context)
        return nullptr;
    // Little CMS copies the block, so the caller may release its bytes as soon as this returns.
    return ProfileHandle(
        cmsOpenProfileFromMemTHR(context, bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

std::vector<std::uint8_t> profileBytes(void* profile)
{
    cmsUInt32Number size = 0;
    // Without a buffer the call only reports the size needed; the second call fills a buffer of
    // that size.
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

std::string profileDescription(void* profile)
{
    if (!profile)
        return {};
    // The size counts the closing null, so 1 means an empty description. For "Beta RGB" it is 9,
    // and the text is cut at the null to 8 characters.
    const cmsUInt32Number size = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (size <= 1)
        return {};
    std::string text(size, '\0');
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text.data(), size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

} // namespace orvel
