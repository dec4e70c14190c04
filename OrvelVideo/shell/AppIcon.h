#pragma once

namespace orvel {

// Gives every window of the application its icon, the SVG named by
// AppIdentity::iconResource() in the resource folder "icons". A missing or
// unreadable icon leaves the windows as they are.
void applyWindowIcon();

} // namespace orvel
