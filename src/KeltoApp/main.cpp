#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "KeltoApp/UIKit/AppIcon.hpp"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelto"));
    QApplication::setOrganizationName(QStringLiteral("Kelto"));
    QApplication::setDesktopFileName(QStringLiteral("kelto-editor"));
    // One look on every desktop, whose palettes Brand reads as light or dark.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(kelto::app::AppIcon::image(1024))));
    return QApplication::exec();
}
