/*
 * Watches the whole application's key presses and passes a plain digit 0 to 5 to the rating
 * callback. Each press goes through a chain of checks on the anchor, window, receiver, dialogs,
 * key and focus; failing one returns false, and the key travels on as usual.
 */
#include "OrvelVideo/editorkit/PhotoRatingCommandHost.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace orvel {

PhotoRatingCommandHost::PhotoRatingCommandHost(QWidget* anchor, bool enabled,
                                               std::function<void(int)> setRating)
    : QObject(anchor), anchor_(anchor), enabled_(enabled), setRating_(std::move(setRating))
{
    qApp->installEventFilter(this);
}

PhotoRatingCommandHost::~PhotoRatingCommandHost()
{
    // qApp is null once the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

int PhotoRatingCommandHost::ratingForKey(const QString& text, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return -1;
    // Zero is a real rating, so −1 has to mean "no rating".
    if (text.size() != 1)
        return -1;
    const QChar c = text.at(0);
    if (c < QLatin1Char('0') || c > QLatin1Char('5'))
        return -1;
    // Digits are consecutive in Unicode: '3' is 51 and '0' is 48, giving 3.
    return c.unicode() - '0';
}

bool PhotoRatingCommandHost::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !enabled_ || !anchor_)
        return false;
    auto* window = anchor_->window();
    if (!anchor_->isVisible() || !window->isActiveWindow())
        return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    // Qt also sends key presses to window objects that are not widgets; these are passed over.
    if (!receiver || receiver->window() != window)
        return false;
    if (QApplication::activeModalWidget())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int value = ratingForKey(key->text(), key->modifiers());
    if (value < 0)
        return false;
    // A digit typed into a text or number field remains input for that field.
    const QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
        qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus))
        return false;
    if (setRating_)
        setRating_(value);
    return true;
}

} // namespace orvel
