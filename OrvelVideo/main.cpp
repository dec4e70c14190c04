#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/app/AppPersistenceDelegate.h"
#include "OrvelVideo/shell/AppIcon.h"
#include "OrvelVideo/shell/QuitController.h"
#include "OrvelVideo/shell/TerminationSignals.h"
#include "orvel/AppBuildInfo.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString displayName = QString::fromStdString(orvel::AppIdentity::displayName());
    QApplication::setApplicationName(displayName);
    QApplication::setApplicationVersion(QString::fromStdString(orvel::AppIdentity::version()));
    QApplication::setDesktopFileName(QString::fromUtf8(orvel::build::bundleIdentifier));

    // Holds quitting until the workspace has saved; the workspace installs its
    // flush when it exists, and until then quitting ends at once.
    orvel::AppPersistenceDelegate persistence;
    orvel::TerminationSignals terminationSignals;

    QMainWindow window;
    window.setObjectName("video");
    window.setWindowTitle(displayName);
    window.resize(1440, 920);

    orvel::QuitController quitController(persistence);
    quitController.watchSignals(terminationSignals);
    quitController.watchWindow(&window);

    orvel::applyWindowIcon();
    window.show();
    return app.exec();
}
