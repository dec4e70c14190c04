#pragma once

#include "OrvelCore/imaging/FloatImage.h"

namespace orvel {

// Unsharp masking of luminance only. Y is the Rec. 709 luminance of each
// pixel's red, green and blue (which must be linear light with Rec. 709
// primaries); every pixel gains amount x (Y - Y blurred) on all three
// channels alike, which raises its luminance by that amount and leaves its
// colour differences as they were. The blur is Gaussian with a standard
// deviation of `radius` pixels, with edge pixels repeated beyond the border.
// Alpha is kept. An amount of 0 or less changes nothing.
void sharpenLuminance(FloatImage& image, float amount, float radius = 1.69f);

} // namespace orvel
