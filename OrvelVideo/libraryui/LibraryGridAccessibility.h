#pragma once

namespace orvel {

// Makes the photo grid's tiles reachable by assistive technology: the grid's
// viewport lists, for each visible photograph, the tile's body (a button
// named "{name}, {dimensions}, {rating} stars", valued "Selected" or "Not
// selected", whose press edits that photograph) and its five rating stars.
// Installed once by the first grid.
void installLibraryGridAccessibility();

class LibraryGrid;

// The parts of photographs that have left the grid's visible list are taken
// out of assistive technology's reach: each is announced as gone and removed
// from the accessibility cache, so that no later request (a screen reader
// asks on the event loop, by the ids it was given) finds it. The grid calls
// this whenever its library publishes another visible list.
void libraryGridItemsChanged(LibraryGrid& grid);
// The same for every part, and the viewport forgets the grid: called first
// thing while the grid goes away, before any of it is destroyed.
void libraryGridDestroyed(LibraryGrid& grid);

} // namespace orvel
