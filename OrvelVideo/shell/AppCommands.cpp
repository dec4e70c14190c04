/*
 * Builds the main window's menus and keeps their items in step with the video model. A triggered
 * item calls the model, then updateStates() reads enabled, checked and title state back from it;
 * the model's change signals lead to the same refresh, so the menus hold no state of their own.
 * Cut, Copy, Paste and Select All go to the focused text input instead, and Select All falls back
 * to the file list. The update command is a separate object whose action must exist before the
 * Help menu is filled.
 */
#include "OrvelVideo/shell/AppCommands.h"

#include "OrvelVideo/shell/AppUpdates.h"
#include "OrvelVideo/videomodel/VideoModelInterface.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace orvel {

namespace {

// The text input that has the keyboard focus, if any: a line edit (also the
// one inside a spin box or an editable combo box) or a text editor.
QWidget* focusedTextInput()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    // The focus can sit on the box rather than on the line edit inside it. A combo box that is not
    // editable has no line edit, so the result is null.
    if (qobject_cast<QAbstractSpinBox*>(focus) || qobject_cast<QComboBox*>(focus))
        return focus->findChild<QLineEdit*>();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus))
        return focus;
    return nullptr;
}

enum class TextAction { cut, copy, paste, selectAll };

// Returns false when no text input has the focus, which selectAll() uses to fall back to the file
// list. A null input needs no test of its own, since qobject_cast passes null through and the last
// branch is reached.
bool sendToTextInput(TextAction action)
{
    QWidget* input = focusedTextInput();
    // A generic lambda, because the three widget classes each declare these four operations but
    // share no base class that does.
    const auto run = [action](auto* widget) {
        switch (action) {
        case TextAction::cut:
            widget->cut();
            break;
        case TextAction::copy:
            widget->copy();
            break;
        case TextAction::paste:
            widget->paste();
            break;
        case TextAction::selectAll:
            widget->selectAll();
            break;
        }
    };
    if (auto* line = qobject_cast<QLineEdit*>(input))
        run(line);
    else if (auto* text = qobject_cast<QTextEdit*>(input))
        run(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(input))
        run(plain);
    else
        return false;
    return true;
}

} // namespace

QString menuTitle(const QString& text)
{
    // Works on a copy, as replace() changes the string in place. "Trim & Crop" becomes "Trim &&
    // Crop", which Qt draws with a single "&".
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

AppUpdateCommands::AppUpdateCommands(AppUpdates& updates, std::function<void()> openSettings, QObject* parent)
    : QObject(parent), updates_(updates), openSettings_(std::move(openSettings)),
      check_(new QAction(QStringLiteral("Check for Updates…"), this))
{
    check_->setMenuRole(QAction::NoRole);
    check_->setEnabled(!updates_.checking());
    // The action is the context object, so the connection ends with it. It is also a child of this
    // object, so the captured `this` is still there whenever the action is.
    connect(&updates_, &AppUpdates::checkingChanged, check_,
            [this](bool checking) { check_->setEnabled(!checking); });
    connect(check_, &QAction::triggered, this, &AppUpdateCommands::checkForUpdates);
}

void AppUpdateCommands::checkForUpdates()
{
    // The tab is chosen before the window opens, so the window can read it from the start. With a
    // check already running, the call only shows the tab and sends no second request.
    updates_.setSettingsTab(QStringLiteral("updates"));
    if (openSettings_)
        openSettings_();
    if (!updates_.checking())
        updates_.checkForUpdates(true);
}

AppCommands::AppCommands(QMainWindow& window, VideoModelInterface& model, QAction* quit,
                         AppUpdateCommands& updates, std::function<void()> openSettings)
    : QObject(&window), window_(window), model_(model)
{
    QMenuBar* bar = window.menuBar();
    file_ = bar->addMenu(QStringLiteral("File"));
    edit_ = bar->addMenu(QStringLiteral("Edit"));
    view_ = bar->addMenu(QStringLiteral("View"));
    help_ = bar->addMenu(QStringLiteral("Help"));

    auto& a = actions_;
    a.openVideos = addItem(file_, QStringLiteral("Open Videos…"), QKeySequence(Qt::CTRL | Qt::Key_O),
                           [this] { model_.openClips(); });
    a.chooseFolder =
        addItem(file_, QStringLiteral("Choose Folder…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                [this] { model_.chooseFolder(); });
    file_->addSeparator();
    a.openFilmRoll =
        addItem(file_, QStringLiteral("Open Film Roll…"), {}, [this] { model_.openProject(std::nullopt); });
    a.saveFilmRoll = addItem(file_, QStringLiteral("Save Film Roll…"), QKeySequence(Qt::CTRL | Qt::Key_S),
                             [this] { model_.saveProject(); });
    a.restoreLastFilmRoll = addItem(file_, QStringLiteral("Restore Last Film Roll"), {},
                                    [this] { model_.openProject(model_.sessionURL()); });
    file_->addSeparator();
    // Exports nothing itself; it only brings up the Export tab.
    a.exportRoll = addItem(file_, QStringLiteral("Export…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                           [this] { model_.setTab(QStringLiteral("Export")); });
    if (quit) {
        file_->addSeparator();
        file_->addAction(quit);
    }

    a.undo = addItem(edit_, QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                     [this] { model_.undoEdit(); });
    a.redo = addItem(edit_, QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                     [this] { model_.redoEdit(); });
    edit_->addSeparator();
    // These three ignore the result of sendToTextInput(), so they do nothing when no text input
    // has the focus. updateStates() does not touch them and they stay enabled.
    a.cut = addItem(edit_, QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X),
                    [] { sendToTextInput(TextAction::cut); });
    a.copy = addItem(edit_, QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
                     [] { sendToTextInput(TextAction::copy); });
    a.paste = addItem(edit_, QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V),
                      [] { sendToTextInput(TextAction::paste); });
    edit_->addSeparator();
    a.copyEdits = addItem(edit_, QStringLiteral("Copy Edits"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                          [this] { model_.copyCurrentEdits(); });
    a.pasteEdits =
        addItem(edit_, QStringLiteral("Paste Edits"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), [this] {
            // Pastes into the active clip alone, not into a selection; without an active clip
            // nothing happens.
            if (const auto active = model_.activeID())
                model_.pasteEdits({*active});
        });
    edit_->addSeparator();
    a.selectAll = addItem(edit_, QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A),
                          [this] { selectAll(); });
    edit_->addSeparator();
    a.settings = addItem(edit_, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
                         std::move(openSettings));
    a.settings->setMenuRole(QAction::NoRole);

    // H, and Z below, are shortcuts without a modifier. An editable Qt text input with the focus
    // claims plain letters before shortcuts see them, so typing an "h" there does not switch the
    // histogram.
    a.histogram = addItem(view_, QStringLiteral("Histogram"), QKeySequence(Qt::Key_H),
                          [this] { model_.setShowHistogram(!model_.showHistogram()); });
    a.histogram->setCheckable(true);
    a.actualSize = addItem(view_, QStringLiteral("Actual Size"), QKeySequence(Qt::Key_Z),
                           [this] { model_.setActualSize(!model_.actualSize()); });
    a.actualSize->setCheckable(true);
    a.playPause = addItem(view_, QStringLiteral("Play / Pause"), {}, [this] { model_.togglePlayback(); });
    a.previousFrame = addItem(view_, QStringLiteral("Previous Frame"), {}, [this] { model_.step(-1); });
    a.nextFrame = addItem(view_, QStringLiteral("Next Frame"), {}, [this] { model_.step(1); });

    help_->addAction(updates.checkForUpdatesAction());

    // The Restore item asks the file system each time the menu opens.
    connect(file_, &QMenu::aboutToShow, this, &AppCommands::updateRestoreState);
    // The braced list needs one common type, so a signal can join it only if its parameter list
    // matches the others.
    for (auto signal : {&VideoModelInterface::tabChanged, &VideoModelInterface::rollChanged,
                        &VideoModelInterface::exportingChanged, &VideoModelInterface::historyChanged,
                        &VideoModelInterface::editingTextChanged, &VideoModelInterface::activeClipChanged,
                        &VideoModelInterface::copiedEditsChanged, &VideoModelInterface::showHistogramChanged,
                        &VideoModelInterface::actualSizeChanged})
        connect(&model_, signal, this, &AppCommands::updateStates);
    // Has to follow the last addItem() call: updateStates() dereferences the pointers in actions_,
    // which are null until then. No signal has arrived yet, so this sets the first state.
    updateStates();
    updateRestoreState();
}

QAction* AppCommands::addItem(QMenu* menu, const QString& title, const QKeySequence& shortcut,
                              const std::function<void()>& action)
{
    auto* item = menu->addAction(title);
    // Qt's default role goes by the title and can move items such as "Settings…" into the
    // application menu on macOS; NoRole keeps each item where it was added.
    item->setMenuRole(QAction::NoRole);
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, [this, action] {
        if (action)
            action();
        // A switch shows the model's value, also when the model kept it.
        updateStates();
    });
    return item;
}

void AppCommands::updateStates()
{
    auto& a = actions_;
    const bool films = model_.tab() == QStringLiteral("Films");
    const bool clip = model_.hasActiveClip();
    const bool exporting = model_.exporting();
    a.saveFilmRoll->setEnabled(!model_.rollIsEmpty());
    // The titles come from the model and may contain "&", hence the escaping.
    a.undo->setText(menuTitle(model_.undoTitle()));
    a.redo->setText(menuTitle(model_.redoTitle()));
    // While text is being edited, Undo is offered even with an empty history: canUndo false and
    // editingText true still enable it. An export in progress disables it in either case.
    a.undo->setEnabled(!exporting && (model_.canUndo() || model_.editingText()));
    a.redo->setEnabled(!exporting && (model_.canRedo() || model_.editingText()));
    a.histogram->setEnabled(films);
    // setChecked() emits toggled but not triggered, so writing the model's value here does not
    // call the item's action and flip the model again.
    a.histogram->setChecked(model_.showHistogram());
    a.actualSize->setEnabled(films && clip);
    a.actualSize->setChecked(model_.actualSize());
    a.copyEdits->setEnabled(films && clip);
    a.pasteEdits->setEnabled(films && clip && model_.hasCopiedEdits() && !exporting);
}

void AppCommands::updateRestoreState()
{
    // With an error code, exists() does not throw; a path that cannot be examined counts as absent
    // and greys the item out.
    std::error_code error;
    actions_.restoreLastFilmRoll->setEnabled(std::filesystem::exists(model_.sessionURL(), error));
}

void AppCommands::selectAll()
{
    if (sendToTextInput(TextAction::selectAll))
        return;
    if (model_.tab() != QStringLiteral("Files"))
        return;
    // Replaces the previous selection with the files that pass the filter. If none pass, the
    // selection becomes empty.
    const auto ids = model_.filteredFileIDs();
    model_.setSelectedFiles(std::set<Uuid>(ids.begin(), ids.end()));
}

} // namespace orvel
