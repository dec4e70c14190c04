/*
 * Holds the arithmetic behind dragging, resizing, turning and fitting a crop rectangle. Rectangles
 * are normalized to the plane, with y growing downwards, and the drag functions pass them through
 * clamped(), which keeps them inside the unit square and at least a pixel in size. Screen
 * distances must go through normalizedTranslation() before they reach moved() or resized().
 * inscribedFrame() is separate and heavier: it finds the largest crop of a given shape inside a
 * rotated and warped picture by solving a small linear program in canvas pixels.
 */
#include "OrvelCore/crop/CropInteractionGeometry.h"

#include "OrvelCore/crop/DesktopCropMapping.h"
#include "OrvelCore/support/NumberText.h"

#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

namespace orvel::CropInteractionGeometry {

namespace {

struct CornerNames {
    std::string_view id;
    std::string_view title;
};

// By corner, in declaration order.
constexpr std::array<CornerNames, 4> cornerNames{{
    {"topLeft", "Top left"},
    {"topRight", "Top right"},
    {"bottomLeft", "Bottom left"},
    {"bottomRight", "Bottom right"},
}};

bool isLeft(Corner corner)
{
    return corner == Corner::topLeft || corner == Corner::bottomLeft;
}
bool isTop(Corner corner)
{
    return corner == Corner::topLeft || corner == Corner::topRight;
}

bool isFinite(PointD p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

const RectD fullRect{0.0, 0.0, 1.0, 1.0};

using Matrix3 = std::array<std::array<double, 3>, 3>;

// With column vectors the product applies b first and then a.
Matrix3 multiplied(const Matrix3& a, const Matrix3& b)
{
    Matrix3 out{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    return out;
}

// One linear condition on a crop of centre (x, y) and half-height s in canvas
// pixels: a·x + b·y + c − k·s ≥ 0. For a condition (a, b, c) that must hold at
// every corner of a crop of half-width m·s, k = m·|a| + |b|.
struct Constraint {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double k = 0.0;

    // The slack at a centre and size: zero when the crop just touches the limit, negative when it
    // crosses it. For x ≥ 0 and m = 1.5, k is 1.5, so a crop centred at x 300 with half-height 200
    // has slack 0 and its left edge lies on the limit.
    double value(double x, double y, double s) const { return a * x + b * y + c - k * s; }
};

struct Vertex {
    double x = 0.0;
    double y = 0.0;
    double s = 0.0;
};

// The point where three constraints hold with equality, by Gaussian
// elimination with partial pivoting; none when they do not meet in one point.
std::optional<Vertex> intersection(const Constraint& p, const Constraint& q, const Constraint& r)
{
    // Each row is a·x + b·y − k·s = −c, with the right-hand side in the fourth column.
    std::array<std::array<double, 4>, 3> m{{
        {p.a, p.b, -p.k, -p.c},
        {q.a, q.b, -q.k, -q.c},
        {r.a, r.b, -r.k, -r.c},
    }};
    for (size_t col = 0; col < 3; ++col) {
        size_t pivotRow = col;
        for (size_t row = col + 1; row < 3; ++row) {
            if (std::fabs(m[row][col]) > std::fabs(m[pivotRow][col]))
                pivotRow = row;
        }
        // A vanishing pivot means the planes are parallel or share a line. The negated test also
        // turns away NaN.
        if (!(std::fabs(m[pivotRow][col]) >= 1e-12))
            return std::nullopt;
        std::swap(m[col], m[pivotRow]);
        for (size_t row = col + 1; row < 3; ++row) {
            const double factor = m[row][col] / m[col][col];
            for (size_t k = col; k < 4; ++k)
                m[row][k] -= factor * m[col][k];
        }
    }
    std::array<double, 3> solution{};
    // Back substitution from the last row. The test comes before the decrement, so the unsigned
    // index visits 2, 1 and 0 without wrapping.
    for (size_t i = 3; i-- > 0;) {
        double sum = m[i][3];
        for (size_t k = i + 1; k < 3; ++k)
            sum -= m[i][k] * solution[k];
        solution[i] = sum / m[i][i];
    }
    return Vertex{solution[0], solution[1], solution[2]};
}

// The canvas rectangle cut down to the centres where a crop of half-height s
// meets every constraint.
std::vector<PointD> feasibleCentres(const std::vector<Constraint>& constraints, double s, double width,
                                    double height)
{
    // At a fixed s each constraint is a half-plane, so the canvas is clipped by one after another.
    // Each pass walks the edges in order, which keeps the polygon's corners in order for the next.
    std::vector<PointD> polygon{{0.0, 0.0}, {width, 0.0}, {width, height}, {0.0, height}};
    for (const auto& constraint : constraints) {
        if (polygon.empty())
            break;
        std::vector<PointD> kept;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const PointD a = polygon[i];
            const PointD b = polygon[(i + 1) % polygon.size()];
            const double va = constraint.value(a.x, a.y, s);
            const double vb = constraint.value(b.x, b.y, s);
            // At the largest size the region may shrink to a segment or a point. Without this
            // tolerance, rounding could remove it altogether.
            if (va >= -1e-5)
                kept.push_back(a);
            const bool crosses = (va < 0.0 && vb > 0.0) || (va > 0.0 && vb < 0.0);
            if (crosses && std::fabs(va - vb) > 1e-12) {
                // Where the slack reaches zero along the edge: from −2 to 6, t is 0.25.
                const double t = va / (va - vb);
                kept.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
            }
        }
        polygon = std::move(kept);
    }
    return polygon;
}

// The nearest point to p on the polygon's boundary, closing edge included;
// the first of equally near points wins.
PointD nearestOnBoundary(const std::vector<PointD>& polygon, PointD p)
{
    PointD best = polygon.front();
    double bestDistance = INFINITY;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const PointD a = polygon[i];
        const PointD b = polygon[(i + 1) % polygon.size()];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        PointD candidate = a;
        // An edge shorter than this is treated as its starting point, which avoids dividing by a
        // length near zero. Otherwise the projection of p is limited to the edge's ends.
        if (std::sqrt(length2) >= 1e-6) {
            const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
            candidate = {a.x + dx * t, a.y + dy * t};
        }
        const double distance =
            (candidate.x - p.x) * (candidate.x - p.x) + (candidate.y - p.y) * (candidate.y - p.y);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

} // namespace

std::string_view id(Corner corner)
{
    // The enum value is the table index, so the order of cornerNames must follow that of Corner.
    return cornerNames[static_cast<size_t>(corner)].id;
}
std::string_view title(Corner corner)
{
    return cornerNames[static_cast<size_t>(corner)].title;
}

std::optional<Corner> cornerWithId(std::string_view text)
{
    for (const Corner corner : allCorners) {
        if (id(corner) == text)
            return corner;
    }
    return std::nullopt;
}

int horizontalSign(Corner corner)
{
    return isLeft(corner) ? -1 : 1;
}
int verticalSign(Corner corner)
{
    return isTop(corner) ? -1 : 1;
}

PointD point(Corner corner, const RectD& rect)
{
    return {isLeft(corner) ? rect.minX() : rect.maxX(), isTop(corner) ? rect.minY() : rect.maxY()};
}

SizeD minimumSize(SizeD planeSize)
{
    const double w = planeSize.width;
    const double h = planeSize.height;
    // One pixel of the plane: 1/4000 by 1/3000 for a 4000 × 3000 plane. For an unusable plane the
    // minimum is the whole unit square, so clamped() then returns the full rectangle.
    if (std::isfinite(w) && std::isfinite(h) && w >= 1.0 && h >= 1.0)
        return {1.0 / w, 1.0 / h};
    return {1.0, 1.0};
}

RectD clamped(const RectD& rect, SizeD planeSize)
{
    if (!rect.isFinite())
        return fullRect;
    const RectD r = rect.standardized();
    const SizeD minimum = minimumSize(planeSize);
    // The size is settled before the position because the furthest allowed origin depends on it. A
    // crop at x 0.9 with width 0.3 keeps its width and moves back to x 0.7.
    const double width = std::min(std::max(r.width, minimum.width), 1.0);
    const double height = std::min(std::max(r.height, minimum.height), 1.0);
    const double x = std::min(std::max(r.x, 0.0), 1.0 - width);
    const double y = std::min(std::max(r.y, 0.0), 1.0 - height);
    return {x, y, width, height};
}

RectD displayed(const RectD& rect, const RectD& display, SizeD planeSize)
{
    const RectD c = clamped(rect, planeSize);
    return {display.x + c.x * display.width, display.y + c.y * display.height, c.width * display.width,
            c.height * display.height};
}

PointD normalizedTranslation(PointD translation, SizeD displayedSize)
{
    const double w = displayedSize.width;
    const double h = displayedSize.height;
    // Without a usable displayed size a drag counts as no movement, rather than dividing by zero.
    if (!isFinite(translation) || !std::isfinite(w) || !std::isfinite(h) || !(w > 0.0) || !(h > 0.0))
        return {0.0, 0.0};
    return {translation.x / w, translation.y / h};
}

RectD moved(const RectD& rect, PointD translation, SizeD planeSize)
{
    const RectD c = clamped(rect, planeSize);
    if (!isFinite(translation))
        return c;
    // The size is already within range, so this second clamp only stops the movement at the border
    // and never shrinks the crop.
    return clamped({c.x + translation.x, c.y + translation.y, c.width, c.height}, planeSize);
}

RectD resized(const RectD& rect, Corner corner, PointD translation, SizeD planeSize,
              std::optional<double> aspectRatio)
{
    const RectD c = clamped(rect, planeSize);
    if (!isFinite(translation))
        return c;
    const bool left = isLeft(corner);
    const bool top = isTop(corner);

    // The opposite corner stays where it is.
    double ax = left ? c.maxX() : c.minX();
    double ay = top ? c.maxY() : c.minY();

    const SizeD minimum = minimumSize(planeSize);
    // Dragging a left or top corner in the positive direction makes the crop smaller, hence the
    // opposite signs. The lower bound stops a drag past the anchor from turning the rectangle
    // inside out.
    const double proposedWidth =
        std::max(left ? c.width - translation.x : c.width + translation.x, minimum.width);
    const double proposedHeight =
        std::max(top ? c.height - translation.y : c.height + translation.y, minimum.height);

    // Functions rather than values, because the fixed-ratio branch may move the anchor and must
    // then see the new room.
    const auto horizontalRoom = [&] { return left ? ax : 1.0 - ax; };
    const auto verticalRoom = [&] { return top ? ay : 1.0 - ay; };
    double width = std::min(proposedWidth, horizontalRoom());
    double height = std::min(proposedHeight, verticalRoom());

    const double pw = planeSize.width;
    const double ph = planeSize.height;
    if (aspectRatio && std::isfinite(*aspectRatio) && *aspectRatio > 0.0 && std::isfinite(pw) &&
        std::isfinite(ph) && pw > 0.0 && ph > 0.0) {
        const double ratio = *aspectRatio;
        // Normalized width per normalized height at this ratio.
        const double k = ratio * ph / pw;
        // Both sides must be at least a pixel, so the side that reaches its minimum last decides.
        // On a 6000 × 4000 plane at ratio 1, k is 2/3.
        const double minimumHeight = std::max(minimum.height, minimum.width / k);
        const double minimumWidth = k * minimumHeight;
        // At an extreme ratio even the smallest crop would not fit, so the drag has no effect.
        if (minimumHeight > 1.0 || minimumWidth > 1.0)
            return c;
        // Move the anchor inwards far enough for the smallest crop to fit.
        ax = left ? std::max(ax, minimumWidth) : std::min(ax, 1.0 - minimumWidth);
        ay = top ? std::max(ay, minimumHeight) : std::min(ay, 1.0 - minimumHeight);
        // The dragged size projected onto the ratio line, in pixels.
        double preferredHeight =
            (pw * proposedWidth * ratio + ph * proposedHeight) / (ratio * ratio + 1.0) / ph;
        // At ratio 2 on a 1000 × 1000 plane, a proposed 0.6 × 0.2 projects to a height of 0.28 and
        // so a width of 0.56. Using both sides lets the crop follow the pointer in either
        // direction.
        preferredHeight = std::max(preferredHeight, minimumHeight);
        // Horizontal room is divided by k to be compared as a height. Limiting the height alone
        // and deriving the width keeps the ratio exact at the border.
        height = std::min({preferredHeight, horizontalRoom() / k, verticalRoom()});
        width = k * height;
    }

    return clamped({left ? ax - width : ax, top ? ay - height : ay, width, height}, planeSize);
}

std::optional<double> aspectRatio(std::string_view title, SizeD planeSize)
{
    const double w = planeSize.width;
    const double h = planeSize.height;
    if (!(w > 0.0) || !(h > 0.0))
        return std::nullopt;
    if (title == "Original") {
        const double ratio = w / h;
        return std::isfinite(ratio) ? std::optional<double>(ratio) : std::nullopt;
    }
    if (title == "Square")
        return 1.0;

    std::vector<double> numbers;
    size_t start = 0;
    // The last piece ends at title.size(), which puts start one past it and ends the loop. "16:9"
    // gives two numbers and 1.778; empty pieces and those that do not parse are skipped, and any
    // count other than two gives no ratio.
    while (start <= title.size()) {
        const size_t end = std::min(title.find(':', start), title.size());
        const std::string_view piece = title.substr(start, end - start);
        if (!piece.empty()) {
            if (const auto number = parseDouble(piece))
                numbers.push_back(*number);
        }
        start = end + 1;
    }
    if (numbers.size() != 2)
        return std::nullopt;
    const double first = numbers[0];
    const double second = numbers[1];
    if (!std::isfinite(first) || !std::isfinite(second) || !(first > 0.0) || !(second > 0.0))
        return std::nullopt;
    return first / second;
}

double rotation(PointD start, PointD current, PointD centre, double initial)
{
    // An angle that is not finite would end up in the recipe, which cannot
    // store it; it counts as no turn.
    if (!std::isfinite(initial))
        return 0.0;
    if (!isFinite(start) || !isFinite(current) || !isFinite(centre))
        return initial;
    double d = (std::atan2(current.y - centre.y, current.x - centre.x) -
                std::atan2(start.y - centre.y, start.x - centre.x)) *
               180.0 / std::numbers::pi;
    // atan2 jumps at half a turn. A drag from 170 to −170 degrees first gives −340, which becomes
    // the 20 degrees really covered.
    if (d > 180.0)
        d -= 360.0;
    if (d < -180.0)
        d += 360.0;
    // With y downwards a clockwise drag has a positive d, so it lowers the stored angle.
    return DesktopCropMapping::normalizedDegrees(initial - d);
}

// Finds the largest crop of pixel ratio aspectRatio that lies wholly within the turned and warped
// picture, normalized to the canvas. Among equally large crops the one nearest preferredCentre is
// taken. Unusable sizes or ratios, and a search without a result, give the full rectangle.
RectD inscribedFrame(SizeD sourceSize, double degrees, double perspectiveH, double perspectiveV,
                     double aspectRatio, std::optional<PointD> preferredCentre)
{
    const double W = sourceSize.width;
    const double H = sourceSize.height;
    const double m = aspectRatio;
    // Sizes beyond the int range cannot be a picture; they would also not
    // convert to the pixel size the canvas is worked out in.
    if (!(W >= 2.0) || !(H >= 2.0) || !(W <= INT_MAX) || !(H <= INT_MAX) || !std::isfinite(m) || !(m > 0.0))
        return fullRect;
    // A centre that is not a finite point is no preference.
    const bool hasPreferred = preferredCentre.has_value() && isFinite(*preferredCentre);
    const PointD wanted = hasPreferred ? *preferredCentre : PointD{0.5, 0.5};

    const double t = DesktopCropMapping::normalizedDegrees(degrees);
    const double q = std::round(t / 90.0);
    if (std::fabs(t - 90.0 * q) < 1e-6 && std::fabs(perspectiveH) < 1e-6 && std::fabs(perspectiveV) < 1e-6) {
        // Quarter turns keep the picture an axis-aligned rectangle.
        const bool odd = std::fmod(std::fabs(q), 2.0) == 1.0;
        const double u = odd ? H : W;
        const double v = odd ? W : H;
        // For 6000 × 4000 at ratio 1 this gives height 1 and width 0.667. The position then
        // follows the wanted centre as far as the borders allow, so a centred crop starts at x
        // 0.167.
        const double height = std::min(u / m, v) / v;
        const double width = std::min(m * v, u) / u;
        const double y = std::min(std::max(wanted.y - height / 2.0, 0.0), 1.0 - height);
        const double x = std::min(std::max(wanted.x - width / 2.0, 0.0), 1.0 - width);
        return {x, y, width, height};
    }

    // Otherwise the crop lives in the canvas of the rotation and perspective
    // passes, and M maps a canvas point back to the source picture.
    const DesktopCropMapping::Size source{static_cast<int>(W), static_cast<int>(H)};
    const auto turn = DesktopCropMapping::rotation(source, t, true);
    const double X = turn.destinationSize.width;
    const double Y = turn.destinationSize.height;
    const auto quad = DesktopCropMapping::quadrilateral(perspectiveH, perspectiveV);
    const auto perspective = DesktopCropMapping::perspectiveInverse(turn.destinationSize, quad);
    const Matrix3 identity{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    // A canvas point goes back through the perspective first and the rotation second, the reverse
    // of the order in which the picture was warped. Without a perspective inverse, the identity
    // leaves only the rotation.
    const Matrix3 M = multiplied(turn.inverse.matrix(), perspective ? perspective->matrix() : identity);

    // Keep the crop a little inside the picture, so the edge pixels that the
    // warp's filtering blends with the outside never show.
    const double e = std::min((std::min(W, H) - 1.0) * 0.25, 1.5);

    std::vector<Constraint> constraints;
    const auto add = [&](double a, double b, double c) {
        constraints.push_back({a, b, c, m * std::fabs(a) + std::fabs(b)});
    };
    const auto addRows = [&](const std::array<double, 3>& r) { add(r[0], r[1], r[2]); };
    const auto combine = [](double p, const std::array<double, 3>& a, double q2,
                            const std::array<double, 3>& b) {
        return std::array<double, 3>{p * a[0] + q2 * b[0], p * a[1] + q2 * b[1], p * a[2] + q2 * b[2]};
    };
    // Source x is row 0 of M over row 2. Multiplying the limit by row 2, where that is positive,
    // leaves row 0 − e · row 2 ≥ 0, which is linear in the canvas point, as Constraint requires.
    // The three rows below follow in the same way.
    addRows(combine(1.0, M[0], -e, M[2]));           // source x ≥ e
    addRows(combine(W - 1.0 - e, M[2], -1.0, M[0])); // source x ≤ W − 1 − e
    addRows(combine(1.0, M[1], -e, M[2]));           // source y ≥ e
    addRows(combine(H - 1.0 - e, M[2], -1.0, M[1])); // source y ≤ H − 1 − e
    add(1.0, 0.0, 0.0);                              // inside the canvas
    // Pixel coordinates run from 0 to X − 1, so the far limit is one less than the canvas width.
    add(-1.0, 0.0, X - 1.0);
    add(0.0, 1.0, 0.0);
    add(0.0, -1.0, Y - 1.0);
    constraints.push_back({0.0, 0.0, 0.0, -1.0}); // s ≥ 0

    const PointD preferred = hasPreferred ? PointD{wanted.x * X, wanted.y * Y} : PointD{X / 2.0, Y / 2.0};
    const auto distance2 = [&](const Vertex& v) {
        return (v.x - preferred.x) * (v.x - preferred.x) + (v.y - preferred.y) * (v.y - preferred.y);
    };

    // The largest crop sits on a vertex of the feasible region in (x, y, s).
    std::optional<Vertex> best;
    const size_t n = constraints.size();
    // Nine constraints give 84 triples, few enough to try them all. Each meeting point counts only
    // if it also satisfies the other constraints.
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            for (size_t l = j + 1; l < n; ++l) {
                const auto vertex = intersection(constraints[i], constraints[j], constraints[l]);
                if (!vertex || !std::isfinite(vertex->x) || !std::isfinite(vertex->y) ||
                    !std::isfinite(vertex->s) || !(vertex->s > 0.0))
                    continue;
                bool feasible = true;
                for (const auto& constraint : constraints) {
                    // A vertex lies on three of these limits, where rounding can leave a slack
                    // just below zero; an exact test would reject good vertices.
                    if (!(constraint.value(vertex->x, vertex->y, vertex->s) >= -1e-4)) {
                        feasible = false;
                        break;
                    }
                }
                if (!feasible)
                    continue;
                // A clearly larger size wins; between sizes equal to within 1e-6, the vertex
                // nearer the preferred centre does.
                if (!best || vertex->s > best->s + 1e-6 ||
                    (std::fabs(vertex->s - best->s) < 1e-6 && distance2(*vertex) < distance2(*best)))
                    best = vertex;
            }
        }
    }
    if (!best)
        return fullRect;

    // Several centres may hold the largest crop: take the preferred one when
    // it can, else the nearest that can.
    const double s = best->s;
    PointD centre{best->x, best->y};
    bool preferredFits = true;
    for (const auto& constraint : constraints) {
        if (!(constraint.value(preferred.x, preferred.y, s) >= -1e-5)) {
            preferredFits = false;
            break;
        }
    }
    if (preferredFits) {
        centre = preferred;
    } else {
        // The preferred centre lies outside the region that can hold this size, so the nearest
        // allowed centre is on its boundary. If clipping leaves nothing, the vertex found above
        // stays.
        const auto polygon = feasibleCentres(constraints, s, X, Y);
        if (!polygon.empty())
            centre = nearestOnBoundary(polygon, preferred);
    }

    // Turns centre and half sizes into a normalized rectangle: centre x 500, s 200, m 1.5 and X
    // 1000 give a left edge of 0.2 and a width of 0.6. The limits trim what the tolerances let
    // slip past the canvas.
    return {std::max((centre.x - m * s) / X, 0.0), std::max((centre.y - s) / Y, 0.0),
            std::min(2.0 * m * s / X, 1.0), std::min(2.0 * s / Y, 1.0)};
}

} // namespace orvel::CropInteractionGeometry
