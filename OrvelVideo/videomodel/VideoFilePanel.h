#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace orvel {

// The one open or save panel the workspace shows at a time: asking for
// another while one is shown brings that one to the front instead. The
// panels are the desktop's windows of their own, never modal. GUI thread
// only; a panel's answer comes on a later turn of `owner`'s loop.
class VideoFilePanel {
public:
    explicit VideoFilePanel(QObject& owner) : owner_(owner) {}

    // The panel shown, or null.
    QFileDialog* active() const { return active_; }
    // Shows `panel` (taken over) unless one is shown already; `completion`
    // gets the dialog's result and the files chosen once it has closed.
    void present(QFileDialog* panel, std::function<void(int result, QStringList files)> completion);
    // The panel shown goes without an answer.
    void close();

private:
    QObject& owner_;
    QPointer<QFileDialog> active_;
};

} // namespace orvel
