#pragma once

#include <array>
#include <string>
#include <vector>

namespace orvel::tools {

// Outline of a perforation hole.
enum class PerforationShape {
    roundedRectangle, // Kodak Standard and the small gauges: straight sides, rounded corners
    bellHowell        // camera negative on 35 mm: straight top and bottom, barrel-shaped sides
};

struct Perforation {
    double acrossMm;       // hole size across the film
    double alongMm;        // hole size along the film
    double cornerRadiusMm; // roundedRectangle corners; for bellHowell the radius of the side arcs
    PerforationShape shape;
};

// One gate family: its reference scan (frame bounds in scan pixels, y down)
// and the physical film it shows, from the published film standards. The
// scan's pixels per millimetre follow from the inner frame and the camera
// aperture, separately across and along the film (anamorphic scans are
// desqueezed, so the two differ).
struct GateFamily {
    std::string id;
    std::string stem;
    std::array<float, 2> outer, upperLeft, lowerLeft, lowerRight, upperRight;

    double apertureWidthMm;  // camera aperture across the film
    double apertureHeightMm; // camera aperture along the film
    double pitchMm;          // distance between perforations along the film
    int perforationsPerFrame;
    // Where the perforations sit along the film, as a fraction of the pitch
    // from the frame's centre line: 0 puts a hole level with the middle of the
    // frame, 0.5 puts the frame line between two holes (or at a hole when
    // there is one per frame).
    double phase;
    // Distance across the film from the frame's centre to a hole's centre.
    double holeOffsetMm;
    Perforation negative;
    Perforation positive;
    bool doublePerforated; // holes on both edges; single-perforated film has them on the left
    float exposureBias;

    float innerWidth() const { return upperRight[0] - upperLeft[0]; }
    float innerHeight() const { return lowerLeft[1] - upperLeft[1]; }
    double pixelsPerMmAcross() const { return innerWidth() / apertureWidthMm; }
    double pixelsPerMmAlong() const { return innerHeight() / apertureHeightMm; }
};

// The seven families in the order the overscan tool offers them.
const std::vector<GateFamily>& gateFamilies();

// The gate shapes; "empty" is a gate with no visible edge.
inline const std::array<std::string, 4> gateShapes = {"neat_normal", "neat_sharp", "neat_rounded", "empty"};

} // namespace orvel::tools
