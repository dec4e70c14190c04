#pragma once

class QWidget;

namespace orvel {

// Makes the photo window a window to assistive technology, and lists among
// its children every pop-up menu open over it (the context menus of tiles
// and folders, the Export and Edits menus, the inspector's pop-ups, with
// their submenus): a pop-up is a window of its own, which the toolkit would
// otherwise leave out of the tree. Installed once, by the first window.
void installPhotoWindowAccessibility();

// The window a pop-up menu belongs to: the window of the widget that
// opened it, through any parent menus; null for anything else.
QWidget* popupOwnerWindow(const QWidget* menu);

} // namespace orvel
