#include "ui/dialogs.h"
#include "ui/frmkvt2main.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvt-name-zurazazivar"));
    QApplication::setApplicationDisplayName(kvt::applicationTitle());
    QApplication::setDesktopFileName(QStringLiteral("org.example.kvt_name_zurazazivar"));
    // A window's icon is shown small; the large image is only for launchers,
    // which take it from the installed icon theme, and decoding it would
    // slow every start.
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/%1x%1/kvt-name-zurazazivar.png").arg(size));
    QApplication::setWindowIcon(icon);

    kvt::frmKVT2Main window;
    window.show();
    return QApplication::exec();
}
