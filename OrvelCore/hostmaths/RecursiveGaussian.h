#pragma once

// A Gaussian blur whose cost does not grow with its width: Deriche's
// fourth-order recursive form, as two second-order sections side by side
// (which keep their accuracy in single precision where the one fourth-order
// recursion does not). Along a line, each section s runs a causal pass
//
//     y+(n) = c0 x(n) + c1 x(n-1) - d1 y+(n-1) - d2 y+(n-2)
//
// and an anticausal pass
//
//     y-(n) = a1 x(n+1) + a2 x(n+2) - d1 y-(n+1) - d2 y-(n+2),
//
// and the four results sum to the line convolved with a sampled Gaussian of
// the given standard deviation: within 5e-4 of its peak and 1e-4 of a unit
// step for every sigma from 0.5 to about 40 samples (3e-4 of a step at 100,
// 5e-4 at 180). The coefficients are scaled so that a constant line comes
// out unchanged, and the edges repeat: before the first sample and after the
// last, the passes start from the steady state of a constant line (the edge
// sample times causalEdge, or anticausalEdge).

#include <array>

namespace orvel::RecursiveGaussian {

struct Section {
    std::array<float, 2> causal;     // c0, c1
    std::array<float, 2> anticausal; // a1, a2
    std::array<float, 2> feedback;   // d1, d2
    float causalEdge;                // y+ of a constant line of 1
    float anticausalEdge;            // y- of a constant line of 1
};
static_assert(sizeof(Section) == 8 * 4);

struct Coefficients {
    std::array<Section, 2> sections;
};
static_assert(sizeof(Coefficients) == 16 * 4);

// For sigma > 0 (in samples). Sigmas that are not positive and finite give
// the identity (the first section's c0 = 1, everything else 0).
Coefficients coefficients(double sigma);

} // namespace orvel::RecursiveGaussian
