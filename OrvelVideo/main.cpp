#include "OrvelVideo/shell/TerminationSignals.h"
#include "orvel/AppBuildInfo.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(orvel::build::displayName));
    QApplication::setApplicationVersion(QString::fromUtf8(orvel::build::version));
    QApplication::setDesktopFileName(QString::fromUtf8(orvel::build::bundleIdentifier));

    orvel::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &orvel::TerminationSignals::terminationRequested, &app, &QApplication::quit);

    QMainWindow window;
    window.setObjectName("video");
    window.setWindowTitle(QString::fromUtf8(orvel::build::displayName));
    window.resize(1440, 920);
    window.show();

    return app.exec();
}
