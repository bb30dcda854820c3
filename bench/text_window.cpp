// The bare window with one line of text in the program's font: what showing
// any text at all adds to the floor (the font set-up and the first glyphs).
// For information beside the floor; the goals are set against the bare window.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Text window"));
    window.setFixedSize(369, 348);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    auto *text = new QLabel(QStringLiteral("Add Vowel 1st Pos"), &window);
    text->setFont(font);
    text->setGeometry(8, 8, 113, 25);
    window.show();
    return QApplication::exec();
}
