#include "OrvelCore/hostmaths/RecursiveGaussian.h"

#include <cmath>
#include <complex>

namespace orvel::RecursiveGaussian {

namespace {

using Complex = std::complex<double>;

// Deriche's fit of the Gaussian of unit deviation, for t >= 0:
//   sum over k of (a_k cos(w_k t) + b_k sin(w_k t)) exp(-l_k t).
struct Term {
    double a, b, w, l;
};
constexpr Term terms[2] = {{1.6800, 3.7350, 0.6318, 1.7830}, {-0.6803, -0.2598, 1.9970, 1.7230}};

} // namespace

Coefficients coefficients(double sigma)
{
    Coefficients c{};
    c.sections[0].causal[0] = 1.0f;
    if (!(sigma > 0.0) || !std::isfinite(sigma))
        return c;

    // Each term is r p^n + conj(r p^n) for n >= 0 with the pole
    // p = exp((-l + i w) / sigma) and r = (a - i b) / 2: as a recursion, the
    // second-order section
    //   causal (2 Re r - 2 Re(r conj p) z^-1) / (1 - 2 Re p z^-1 + |p|^2 z^-2),
    // and its mirror for n >= 1,
    //   anticausal (2 Re(r p) z - 2 |p|^2 Re r z^2) / (1 - 2 Re p z + |p|^2 z^2).
    struct Exact {
        double c0, c1, a1, a2, d1, d2;
    } exact[2];
    double gain = 0.0;
    for (int s = 0; s < 2; ++s) {
        const Term& term = terms[s];
        const Complex p = std::exp(Complex(-term.l / sigma, term.w / sigma));
        const Complex r = Complex(term.a, -term.b) * 0.5;
        Exact& e = exact[s];
        e.c0 = 2.0 * r.real();
        e.c1 = -2.0 * (r * std::conj(p)).real();
        e.a1 = 2.0 * (r * p).real();
        e.a2 = -2.0 * std::norm(p) * r.real();
        e.d1 = -2.0 * p.real();
        e.d2 = std::norm(p);
        gain += (e.c0 + e.c1 + e.a1 + e.a2) / (1.0 + e.d1 + e.d2);
    }
    // Unit gain for a constant line; the edge states from the coefficients
    // as they are rounded, so that a constant line starts in its steady state.
    for (int s = 0; s < 2; ++s) {
        const Exact& e = exact[s];
        Section& section = c.sections[static_cast<std::size_t>(s)];
        section.causal = {static_cast<float>(e.c0 / gain), static_cast<float>(e.c1 / gain)};
        section.anticausal = {static_cast<float>(e.a1 / gain), static_cast<float>(e.a2 / gain)};
        section.feedback = {static_cast<float>(e.d1), static_cast<float>(e.d2)};
        const double denominator = 1.0 + double(section.feedback[0]) + double(section.feedback[1]);
        section.causalEdge =
            static_cast<float>((double(section.causal[0]) + double(section.causal[1])) / denominator);
        section.anticausalEdge =
            static_cast<float>((double(section.anticausal[0]) + double(section.anticausal[1])) / denominator);
    }
    return c;
}

} // namespace orvel::RecursiveGaussian
