/*
 * Watches the key events of the whole application and turns those meant for its window into model
 * and playback calls. The filter checks that the event belongs to the window and that the host is
 * listening, then lets handleKey act. A key taken at the shortcut override is remembered in
 * settled_, so that the key press following it is swallowed and does not act twice. Separately,
 * focus changes update the model's text editing flag. Filter and focus connection are installed
 * and removed together as the host gains or loses a parent.
 */
#include "OrvelVideo/videoui/VideoKeyboardHost.h"

#include "OrvelVideo/videomodel/VideoModel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace orvel {

VideoKeyboardHost::VideoKeyboardHost(VideoModel& model, QWidget* parent)
    : VideoKeyboardHost(model, VideoPlaybackCalls::of(model), parent)
{
}

// Members of calls may be empty functions; handleKey tests each before using it.
VideoKeyboardHost::VideoKeyboardHost(VideoModel& model, VideoPlaybackCalls calls, QWidget* parent)
    : QWidget(parent), model_(model), calls_(std::move(calls))
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // While the base class is being constructed, events do not reach this class's event(), so a
    // parent given here has to be acted on directly.
    if (parent)
        install();
}

// Runs while the members still exist, so that no later key or focus change reaches a
// half-destroyed host.
VideoKeyboardHost::~VideoKeyboardHost()
{
    uninstall();
}

// Null counts as no text input. A combo box is settled by its editable flag alone, while a
// read-only line edit still counts, since that property is not looked at.
bool VideoKeyboardHost::isTextInput(const QWidget* widget)
{
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return box->isEditable();
    return widget &&
           (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
            qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget));
}

// Moving straight from one parent to another calls install again, which returns at once because
// installed_ is set.
bool VideoKeyboardHost::event(QEvent* event)
{
    // The filter lives while the host sits in a window.
    if (event->type() == QEvent::ParentChange)
        parentWidget() ? install() : uninstall();
    return QWidget::event(event);
}

void VideoKeyboardHost::install()
{
    // Without this check a second call would connect focusChanged twice.
    if (installed_)
        return;
    qApp->installEventFilter(this);
    focusConnection_ = connect(qApp, &QApplication::focusChanged, this, &VideoKeyboardHost::focusChanged);
    installed_ = true;
}

void VideoKeyboardHost::uninstall()
{
    if (!installed_)
        return;
    qApp->removeEventFilter(this);
    disconnect(focusConnection_);
    installed_ = false;
}

QWidget* VideoKeyboardHost::hostWindow() const
{
    // The window the host sits in now; none while it has no parent.
    return parentWidget() ? window() : nullptr;
}

void VideoKeyboardHost::focusChanged(QWidget* old, QWidget* now)
{
    // The model keeps its last value when the focus leaves the window.
    QWidget* host = hostWindow();
    if (!host)
        return;
    // Going from one text input to another makes both values true and changes nothing while the
    // flag is already set. Going from a line edit to a button gives false and true, and clears it.
    // Either pointer may be null.
    const bool nowText = now && now->window() == host && isTextInput(now);
    const bool oldText = old && old->window() == host && isTextInput(old);
    if (nowText && !model_.editingText())
        model_.setEditingText(true);
    else if (!nowText && oldText && model_.editingText())
        model_.setEditingText(false);
}

bool VideoKeyboardHost::listening() const
{
    QWidget* host = hostWindow();
    // activeWindow() is null while another application is in front, so the host stands back then
    // too.
    if (!host || QApplication::activeWindow() != host)
        return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    // With nothing in focus the widget is null, which is no text input, and the host listens.
    return !isTextInput(QApplication::focusWidget());
}

bool VideoKeyboardHost::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    // An application filter also sees events sent to objects that are not widgets, such as window
    // objects; those pass through.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !hostWindow() || widget->window() != hostWindow())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Other flags, such as the keypad one, are dropped, so a press is compared with the settled
    // key on these four alone.
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Space, for example, toggles playback at the override, and its press ends here without
    // toggling again. The mark is cleared by the first press even if the key differs, so it
    // swallows one press at most; a different key goes on to be handled normally.
    if (type == QEvent::KeyPress && settled_.pending) {
        settled_.pending = false;
        if (settled_.key == key->key() && settled_.modifiers == modifiers)
            return true; // acted on at the shortcut override
    }
    // Must come before handleKey, which acts immediately and does not check focus or window
    // itself.
    if (!listening())
        return false;
    if (!handleKey(key->key(), modifiers))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Taken here: no menu item fires, and the press that follows is
        // swallowed.
        key->accept();
        settled_ = {key->key(), modifiers, true};
    }
    return true;
}

bool VideoKeyboardHost::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Command is Ctrl, Option is Alt, Control is Meta.
    const bool command = modifiers & Qt::ControlModifier;
    const bool option = modifiers & Qt::AltModifier;
    const bool control = modifiers & Qt::MetaModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool films = model_.tab() == VideoModel::filmsTab;

    // Selects what the current filter shows; files filtered out are not part of the new selection.
    if (command && key == Qt::Key_A && model_.tab() == VideoModel::filesTab) {
        std::set<Uuid> all;
        for (const VideoClip& clip : model_.filteredFiles())
            all.insert(clip.id);
        model_.setSelectedFiles(all);
        return true;
    }
    // Works on every tab: Ctrl+Z undoes, and with Shift added it redoes.
    if (command && !control && !option && key == Qt::Key_Z) {
        shift ? model_.redoEdit() : model_.undoEdit();
        return true;
    }
    if (films && command && shift && !control && !option) {
        if (key == Qt::Key_C) {
            model_.copyCurrentEdits();
            return true;
        }
        if (key == Qt::Key_V) {
            // Without an active clip nothing is pasted, yet the key is still consumed.
            if (const std::optional<Uuid> active = model_.activeID())
                model_.pasteEdits({*active});
            return true;
        }
    }
    // Below are plain keys on the Films tab. Shift is not tested, so Shift+Space acts like Space.
    if (command || control || option || !films)
        return false;

    switch (key) {
    // Consumed even when no step call is set, so that the arrow does not move something else in
    // the window.
    case Qt::Key_Right:
        if (calls_.step)
            calls_.step(1);
        return true;
    case Qt::Key_Left:
        if (calls_.step)
            calls_.step(-1);
        return true;
    case Qt::Key_Space:
        if (calls_.togglePlayback)
            calls_.togglePlayback();
        return true;
    case Qt::Key_H:
        model_.setShowHistogram(!model_.showHistogram());
        return true;
    case Qt::Key_Z:
        // Returning false hands the key on to menus and widgets, as there is no clip to enlarge.
        if (!model_.activeID())
            return false;
        model_.setActualSize(!model_.actualSize());
        return true;
    case Qt::Key_C:
        if (!model_.activeID() || model_.exporting())
            return false;
        model_.setCompareOriginal(!model_.compareOriginal());
        return true;
    case Qt::Key_S:
        model_.setSkimming(!model_.skimming());
        // The flag is read after the switch. When skimming has just gone off, the empty value
        // withdraws the skim position.
        if (!model_.skimming() && calls_.skim)
            calls_.skim(std::nullopt);
        return true;
    default:
        return false;
    }
}

} // namespace orvel
