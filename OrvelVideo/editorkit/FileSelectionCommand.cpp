/*
 * Offers a Select All action that follows whichever window hosts it. The anchor, an invisible
 * child widget, attaches the action to its current window on reparenting and showing. Triggering
 * the action checks validate() again before the callback runs.
 */
#include "OrvelVideo/editorkit/FileSelectionCommand.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

namespace orvel {

FileSelectionResponder::FileSelectionResponder(QObject* parent)
    : QObject(parent), command_(new QAction(QStringLiteral("Select All"), this))
{
    command_->setShortcut(QKeySequence::SelectAll);
    // A window shortcut works only while the action belongs to a widget of the active window,
    // hence attach().
    command_->setShortcutContext(Qt::WindowShortcut);
    command_->setEnabled(false);
    connect(command_, &QAction::triggered, this, &FileSelectionResponder::selectAll);
}

FileSelectionResponder::~FileSelectionResponder()
{
    attach(nullptr);
}

void FileSelectionResponder::setCanSelectAll(bool can)
{
    canSelectAll_ = can;
    command_->setEnabled(can);
}

void FileSelectionResponder::attach(QWidget* window)
{
    if (window == hostWindow_.data())
        return;
    if (hostWindow_)
        hostWindow_->removeAction(command_);
    hostWindow_ = window;
    if (window)
        window->addAction(command_);
}

bool FileSelectionResponder::validate() const
{
    if (!canSelectAll_)
        return false;
    if (!hostWindow_)
        return true;
    // Only a visible modal dialog with its own window blocks the command; one embedded in the page
    // does not.
    for (QDialog* dialog : hostWindow_->findChildren<QDialog*>())
        if (dialog->isVisible() && dialog->isWindow() && dialog->windowModality() != Qt::NonModal)
            return false;
    return true;
}

void FileSelectionResponder::selectAll()
{
    // Checked here because a dialog may open without the action's enabled state changing.
    if (validate() && action_)
        action_();
}

SelectionCommandAnchor::SelectionCommandAnchor(QWidget* parent) : QWidget(parent), command_(this)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    follow();
}

SelectionCommandAnchor::~SelectionCommandAnchor()
{
    command_.attach(nullptr);
}

bool SelectionCommandAnchor::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Moving an ancestor sends the anchor no ParentChange, so Show catches that case; attach()
    // ignores an unchanged window.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        follow();
    return handled;
}

void SelectionCommandAnchor::follow()
{
    // Alone, the anchor is in no window of its own.
    command_.attach(parentWidget() ? window() : nullptr);
}

} // namespace orvel
