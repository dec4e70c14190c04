/*
 * Writes a synthetic 64 by 48 DNG, inspects it and develops it, and prints the results for a
 * person to read. The one assertion is that the inspection returns something, because the camera
 * data is dereferenced right after it.
 */
#include "OrvelCore/imaging/SrgbTransfer.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/render/RawDecoder.h"
#include "PhotoFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvel;
using namespace orvel::rawmath;
using orvel::test::TempDir;

TEST(RawDecoder, Probe)
{
    TempDir dir;
    const auto pattern = test::gradientPattern(64, 48);
    test::writeDng(dir / "a.dng", 64, 48, pattern);
    auto camera = inspectRaw(dir / "a.dng");
    ASSERT_TRUE(camera);
    printf("size %ld x %ld mul %f %f %f\n", camera->width, camera->height, camera->asShotMultipliers[0], camera->asShotMultipliers[1], camera->asShotMultipliers[2]);
    for (auto& r : camera->cameraFromXyz) printf("  %f %f %f\n", r[0], r[1], r[2]);
    RawDevelopSettings s; s.boost = 0;
    FloatImage img = developRaw(dir / "a.dng", s);
    printf("dev %ld x %ld\n", img.width(), img.height());
    // Columns 0 and 63 are the two edges of the row, and "want" is the pattern's own value there.
    for (int x : {0, 10, 32, 63}) { const float* p = img.pixel(x, 20); printf(" (%d) %f %f %f  want %f %f %f\n", x, p[0], p[1], p[2], pattern(x,20,0), pattern(x,20,1), pattern(x,20,2)); }
}
