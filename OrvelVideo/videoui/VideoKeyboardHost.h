#pragma once

#include "OrvelVideo/videoui/VideoPlaybackCalls.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace orvel {

class VideoModel;

// The video window's keyboard shortcuts in one place: an invisible widget
// that, while it sits in a window, filters the application's key events and
// turns keys into model calls (playback, frame steps, undo and redo, copying
// and pasting edits, select all, display switches), letting every other key
// through. It stands back unless its window is the active one with no modal
// dialog or popup open and no text input in focus. Each key is settled once,
// when Qt asks whether a shortcut may take it: a key the host takes never
// reaches a menu item, and a key it leaves goes on to the menus and widgets.
// It also tells the model whether a text input of its window has the focus.
class VideoKeyboardHost : public QWidget {
    Q_OBJECT
public:
    explicit VideoKeyboardHost(VideoModel& model, QWidget* parent = nullptr);
    VideoKeyboardHost(VideoModel& model, VideoPlaybackCalls calls, QWidget* parent = nullptr);
    ~VideoKeyboardHost() override;

    // What the key does: true when it acted (the key is consumed).
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    // Whether the host listens now (active window, nothing modal, no text).
    bool listening() const;
    bool installed() const { return installed_; }

    // A text input as the workspace counts one: line and text edits, spin
    // boxes and editable combo boxes.
    static bool isTextInput(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void install();
    void uninstall();
    void focusChanged(QWidget* old, QWidget* now);
    QWidget* hostWindow() const;

    VideoModel& model_;
    VideoPlaybackCalls calls_;
    bool installed_ = false;
    QMetaObject::Connection focusConnection_;
    // The key press that a shortcut override settled, to be swallowed.
    struct Settled {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        bool pending = false;
    } settled_;
};

} // namespace orvel
