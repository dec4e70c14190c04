#pragma once

namespace orvel {

// Makes the photo grid's tiles reachable by assistive technology: the grid's
// viewport lists, for each visible photograph, the tile's body (a button
// named "{name}, {dimensions}, {rating} stars", valued "Selected" or "Not
// selected", whose press edits that photograph) and its five rating stars.
// Installed once by the first grid.
void installLibraryGridAccessibility();

} // namespace orvel
