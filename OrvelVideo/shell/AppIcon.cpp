#include "OrvelVideo/shell/AppIcon.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/support/ResourceLocator.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

namespace orvel {

void applyWindowIcon()
{
    const auto path = resourceDirectory() / "icons" / (AppIdentity::iconResource() + ".svg");
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return;
    const QIcon icon(QString::fromStdString(path.string()));
    // A file that does not render as an image gives a null pixmap.
    if (icon.pixmap(64, 64).isNull())
        return;
    QApplication::setWindowIcon(icon);
}

} // namespace orvel
