#pragma once

#include <string>

namespace orvel {

// The shortest decimal text that reads back as the same value, written the way
// cache keys and seeds expect it: always with a decimal point for whole numbers
// ("2.0", "0.0", "-0.5"), and in exponent form ("1e-05", "1.2345679e+08") for
// magnitudes below 1e-4 or above 2^24 (float) / 2^53 (double). Non-finite
// values print as "nan", "inf" and "-inf".
std::string shortestText(float value);
std::string shortestText(double value);

} // namespace orvel
