#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <set>
#include <string>

namespace orvel {

class EditorModel;

// The "Files" page the photo window shows: the library's views, as a widget
// the window takes as a child, and what the window tells it: whether edits
// are copied and which images carry edits.
struct FilesPage {
    QWidget* widget = nullptr;
    std::function<void(bool hasCopiedEdits, std::set<std::string> editedIDs)> showEdits;
};

// What the photo window shows of the other workspaces' views: the Files page
// and the export sheet (a window-modal dialog over `parent`, made each time
// the model asks for it). The window's views include neither workspace's
// folder: whoever makes the window hands them in, made over its model.
struct PhotoWindowPages {
    FilesPage files;
    std::function<QDialog*(QWidget* parent)> makeExportSheet;
};

using MakePhotoWindowPages = std::function<PhotoWindowPages(EditorModel&)>;

} // namespace orvel
