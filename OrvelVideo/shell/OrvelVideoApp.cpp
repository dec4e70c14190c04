/*
 * Ties the model, the main window, the quit path and file opening together for one run. main()
 * claims the data folder or hands its request to the process holding it, then shows the window.
 * The window's first show event reaches eventFilter() and so appeared(), which installs the save
 * on quit, starts the update checker and opens the files of the command line. Later requests, from
 * drops or from another start, go through the same FileOpening queue. After the event loop,
 * leaveBackgroundWork() removes the windows and abandons the model.
 */
#include "OrvelVideo/shell/OrvelVideoApp.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelVideo/shell/AppCommands.h"
#include "OrvelVideo/shell/AppIcon.h"
#include "OrvelVideo/shell/AppUpdates.h"
#include "OrvelVideo/shell/FileOpening.h"
#include "OrvelVideo/shell/QuitController.h"
#include "OrvelVideo/shell/SingleInstance.h"
#include "OrvelVideo/shell/TerminationSignals.h"
#include "OrvelVideo/videomodel/VideoModelInterface.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

namespace orvel {

namespace {

constexpr QSize mainWindowSize{1440, 920};
constexpr QSize settingsFrameSize{650, 500};
constexpr int settingsInset = 12;

// The workspace background until the workspace views fill the window.
QWidget* emptyWorkspace()
{
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("workspace"));
    QPalette palette = area->palette();
    palette.setColor(QPalette::Window, QColor(28, 28, 28));
    area->setPalette(palette);
    area->setAutoFillBackground(true);
    return area;
}

// Keeps the local files and leaves out other URLs: a drag with a web link and one file yields the
// file. An empty result makes eventFilter() leave the event to the window.
std::vector<std::filesystem::path> droppedFiles(const QMimeData* data)
{
    std::vector<std::filesystem::path> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.emplace_back(url.toLocalFile().toStdString());
    }
    return files;
}

} // namespace

// The model is made in the initializer list, since the content factory, the file queue and the
// commands below all take a reference to it. The factory must therefore not return null.
OrvelVideoApp::OrvelVideoApp(ModelFactory makeModel, AppUpdates& updates, Options options)
    : options_(std::move(options)), updates_(updates), model_(makeModel())
{
    auto* window = new QMainWindow;
    window_ = window;
    window->setObjectName(QStringLiteral("video"));
    window->setWindowTitle(QString::fromStdString(AppIdentity::displayName()));
    window->resize(mainWindowSize);
    window->setAcceptDrops(true);
    window->setCentralWidget(options_.content ? options_.content(*model_) : emptyWorkspace());
    // Installed before main() shows the window; otherwise the first show event, and with it
    // appeared(), would be missed.
    window->installEventFilter(this);

    // Takes the delegate by reference while appeared() sets its flush later, at each show of the
    // window.
    quit_ = new QuitController(persistence_, this, options_.savingNoticeTimer);
    connect(quit_, &QuitController::savingTakesLong, this, &OrvelVideoApp::showSavingNotice);
    quit_->watchWindow(window);
    if (options_.terminationSignals)
        quit_->watchSignals(*options_.terminationSignals);

    opening_ = new FileOpening(*model_, this);
    updateCommands_ = new AppUpdateCommands(
        updates_, [this] { openSettings(); }, this);
    // Needs the quit action and the update commands, so quit_ and updateCommands_ are made before
    // it.
    commands_ =
        new AppCommands(*window, *model_, quit_->quitAction(), *updateCommands_, [this] { openSettings(); });
    if (options_.showPhotos) {
        commands_->viewMenu()->addSeparator();
        photos_ = commands_->viewMenu()->addAction(QStringLiteral("Photo Workspace"));
        // Without a role, Qt does not move the item into the application menu on platforms that
        // have one.
        photos_->setMenuRole(QAction::NoRole);
        connect(photos_, &QAction::triggered, this, &OrvelVideoApp::showPhotos);
    }
}

void OrvelVideoApp::showPhotos()
{
    // A later start or --photos can ask for the photo workspace even when there is none; the
    // request then has no effect.
    if (options_.showPhotos)
        options_.showPhotos();
}

OrvelVideoApp::~OrvelVideoApp()
{
    // The windows show the model: they go first, and without this filter,
    // which must not see a window half destroyed.
    if (window_) {
        // leaveBackgroundWork() sets window_ to null, so after a normal run this block is skipped
        // and the window is not deleted twice.
        window_->removeEventFilter(this);
        delete window_;
    }
}

// Call it after the event loop has ended. Afterwards window_ and model_ are null, so model() and
// activate() must no longer be used.
void OrvelVideoApp::leaveBackgroundWork()
{
    if (window_) {
        window_->removeEventFilter(this);
        delete window_;
        window_ = nullptr;
    }
    // Deliberately not destroyed: its destruction would wait for the renders
    // still running, and nothing of it is left to save.
    (void)model_.release();
}

void OrvelVideoApp::showSavingNotice()
{
    // One notice at a time, and none once the window is gone.
    if (savingNotice_ || !window_)
        return;
    // The range from 0 to 0 shows a busy bar without a percentage. The window is the parent, so
    // deleting it removes the notice too, and the QPointer becomes null.
    auto* notice = new QProgressDialog(QStringLiteral("Saving your changes\u2026"), QString(), 0, 0, window_);
    notice->setObjectName(QStringLiteral("saving"));
    notice->setWindowTitle(QString::fromStdString(AppIdentity::displayName()));
    notice->setCancelButton(nullptr);
    notice->setWindowModality(Qt::WindowModal);
    // QProgressDialog otherwise waits some seconds before it appears by itself; the delay for this
    // notice has already passed in QuitController.
    notice->setMinimumDuration(0);
    notice->setAutoClose(false);
    notice->setAutoReset(false);
    notice->show();
    savingNotice_ = notice;
}

void OrvelVideoApp::openSettings()
{
    // Made on the first request and kept for the next ones. If the frame has been deleted, the
    // QPointer is null and a new one is made.
    if (!settingsWindow_) {
        // Qt::Window gives the frame a window of its own although it has a parent; the parent
        // still deletes it along with the main window.
        auto* frame = new QWidget(window_, Qt::Window);
        frame->setObjectName(QStringLiteral("settings"));
        frame->setWindowTitle(QStringLiteral("Settings"));
        // With the inset of 12 on each side, the 650 by 500 frame leaves 626 by 476 for the
        // settings view.
        frame->setFixedSize(settingsFrameSize);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(settingsInset, settingsInset, settingsInset, settingsInset);
        settingsView_ = new VideoSettingsView(*model_, updates_, options_.settingsServices, frame);
        layout->addWidget(settingsView_);
        settingsWindow_ = frame;
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

void OrvelVideoApp::openURL(const std::filesystem::path& file)
{
    opening_->open({file});
}

void OrvelVideoApp::openFiles(const std::vector<std::filesystem::path>& files)
{
    opening_->open(files);
}

void OrvelVideoApp::openRequested(const std::vector<std::filesystem::path>& files)
{
    if (!files.empty())
        openFiles(files);
    // Also done for a request without files: starting the application a second time brings the
    // running window forward.
    activate();
}

void OrvelVideoApp::activate()
{
    // raise() alone does not restore a minimized window.
    if (window_->isMinimized())
        window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

bool OrvelVideoApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
            // The event is passed on afterwards, so the window still handles its own show.
            appeared();
            break;
        case QEvent::DragEnter: {
            auto* enter = static_cast<QDragEnterEvent*>(event);
            // Accepting the drag here is what lets the drop arrive; Qt sends no drop to a target
            // that refused the drag.
            if (!droppedFiles(enter->mimeData()).empty()) {
                enter->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const auto files = droppedFiles(drop->mimeData());
            if (!files.empty()) {
                drop->acceptProposedAction();
                openFiles(files);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void OrvelVideoApp::appeared()
{
    // Every show installs the flush of this one model; the delegate may start
    // it from anywhere, and it always runs the model's flush on the GUI thread.
    QPointer<VideoModelInterface> model(model_.get());
    // Holds the model through a QPointer, because the delegate may keep this function longer than
    // the model lives. Each path has to reach done, including the ones without a model, or whoever
    // waits for the flush would not hear that it ended.
    persistence_.flush = [model, photos = options_.flushPhotos](AppPersistenceDelegate::Completion done) {
        if (!model) {
            done();
            return;
        }
        // Runs at once when called on the model's thread and is queued to that thread otherwise.
        QMetaObject::invokeMethod(
            model.data(),
            [model, done, photos] {
                // Renders and previews stop at once; only the saves are
                // waited for. The photo workspace's edits are written
                // synchronously first.
                if (model)
                    model->stopBackgroundWork();
                if (photos)
                    photos();
                if (model)
                    model->flushPersistence(done);
                else
                    done();
            },
            Qt::AutoConnection);
    };
    if (opened_)
        return;
    // Set before the calls below, since activate() may show the window again and a nested show
    // event must not repeat this part.
    opened_ = true;
    applyWindowIcon();
    updates_.start();
    model_->importOrvelLooks(false);
    // Comes before showPhotos(), so that raising the main window does not put it in front of the
    // photo workspace just opened.
    activate();
    if (photosArgument(options_.arguments))
        showPhotos();
    // Without --open the list is empty, which queues no step.
    opening_->open(openArguments(options_.arguments));
}

int OrvelVideoApp::main(const ModelFactory& makeModel, Options options)
{
    const std::filesystem::path data = AppIdentity::dataDirectory();
    bool heldByAnother = false;
    // The result can be null without another process holding the folder, so heldByAnother decides
    // whether to stop. In that case the application runs on, but the connections for later starts
    // are skipped.
    std::unique_ptr<SingleInstance> instance = SingleInstance::claim(data, &heldByAnother);
    if (heldByAnother) {
        // The paths are made absolute here, in the process that knows the folder they were typed
        // in; the first process may have a different current folder. The photos request travels
        // along, and after a failed hand-over the exit code is 1.
        if (SingleInstance::handOver(data, openArguments(options.arguments), std::chrono::milliseconds(5000),
                                     photosArgument(options.arguments)))
            return 0;
        std::fprintf(stderr, "%s is already running with the data folder %s but does not answer.\n",
                     AppIdentity::displayName().c_str(), data.c_str());
        return 1;
    }

    // The options are moved away here, so the arguments had to be read for the hand-over before
    // this line.
    OrvelVideoApp app(makeModel, AppUpdates::shared(), std::move(options));
    if (instance)
        connect(instance.get(), &SingleInstance::openRequested, &app, &OrvelVideoApp::openRequested);
    if (instance)
        connect(instance.get(), &SingleInstance::photosRequested, &app, &OrvelVideoApp::showPhotos);
    // The show event starts the first-show work in appeared(); the requests of later starts are
    // connected by then.
    app.mainWindow()->show();
    QApplication::exec();
    // The quit flush has written everything: a later start may take the data
    // folder from now on, and the end does not wait for background renders.
    instance.reset();
    app.leaveBackgroundWork();
    return 0;
}

} // namespace orvel
