#include "FilmGauges.h"

namespace orvel::tools {
namespace {

// Hole sizes (SMPTE/ISO perforation standards), in millimetres.
constexpr Perforation super8Hole{0.914, 1.143, 0.13, PerforationShape::roundedRectangle};
constexpr Perforation sixteenHole{1.829, 1.270, 0.25, PerforationShape::roundedRectangle};
// Kodak Standard (print stock and 65 mm) and Bell & Howell (35 mm camera
// negative); the Bell & Howell sides are arcs of 2.08 mm radius.
constexpr Perforation kodakStandard{2.794, 1.981, 0.51, PerforationShape::roundedRectangle};
constexpr Perforation bellHowell{2.794, 1.854, 2.08, PerforationShape::bellHowell};

// Hole centre offsets across the film, from the frame's centre: Super 8 holes
// sit just outside the frame edge; 16 mm holes are 1.82 mm from the film edge
// (6.18 mm from the centre, 7.29 mm from the Super 16 frame's shifted centre);
// 35 mm and 65 mm holes are 3.41 mm from the film edge.
// clang-format off
const std::vector<GateFamily> families = {
    // id, stem, outer, upperLeft, lowerLeft, lowerRight, upperRight,
    // aperture width and height, pitch, holes per frame, phase, hole offset,
    // negative and positive holes, double-perforated, exposure bias
    {"film_gates_super_8mm_133", "8mm_133", {4096, 2254}, {780, 50}, {780, 2204}, {3640, 2204}, {3640, 50},
     5.69, 4.22, 4.234, 1, 0.0, 3.50, super8Hole, super8Hole, false, 0},
    {"film_gates_standard_16mm_137", "16mm_137", {4096, 2254}, {620, 50}, {620, 2204}, {3490, 2204}, {3490, 50},
     10.26, 7.49, 7.62, 1, 0.5, 6.18, sixteenHole, sixteenHole, true, 0},
    {"film_gates_super_16mm_166", "16mm_166", {4420, 2254}, {580, 50}, {580, 2204}, {4260, 2204}, {4260, 50},
     12.52, 7.41, 7.62, 1, 0.5, 7.29, sixteenHole, sixteenHole, false, 0},
    {"film_gates_ultra_16mm_185", "16mm_185", {4096, 2254}, {380, 200}, {380, 2050}, {3740, 2050}, {3740, 200},
     11.66, 6.30, 7.62, 1, 0.5, 6.18, sixteenHole, sixteenHole, true, 0},
    {"film_gates_academy_super_35mm_137", "35mm_137", {4096, 2254}, {620, 50}, {620, 2204}, {3490, 2204}, {3490, 50},
     21.95, 16.03, 4.75, 4, 0.5, 14.08, bellHowell, kodakStandard, true, 0},
    {"film_gates_widescreen_35mm_185", "35mm_185", {4096, 1654}, {624, 36}, {624, 1616}, {3490, 1616}, {3490, 36},
     20.96, 11.33, 4.75, 4, 0.5, 14.08, bellHowell, kodakStandard, true, 0},
    {"film_gates_ultra_panavision_65mm_276", "65mm_276", {8400, 2808}, {590, 50}, {590, 2750}, {7800, 2750}, {7800, 50},
     52.48, 23.01, 4.75, 5, 0.0, 29.09, kodakStandard, kodakStandard, true, 0},
};
// clang-format on

} // namespace

const std::vector<GateFamily>& gateFamilies()
{
    return families;
}

} // namespace orvel::tools
