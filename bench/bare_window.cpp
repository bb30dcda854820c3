// The least a Qt Widgets program can do: one empty top-level window of the
// program's size. Its start-up and memory are the floor the toolkit sets.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(369, 348);
    window.show();
    return QApplication::exec();
}
