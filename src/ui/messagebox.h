#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QString>

class QAbstractButton;
class QKeyEvent;
class QLabel;
class QScreen;
class QPushButton;
class QScrollArea;

namespace kvt {

// The program's box with a text and buttons. It lays its text out as a
// message box does, but always fits the screen it opens on with its buttons
// in view, whatever the font: where the text is too tall for the screen the
// box grows wider, and where it is still too tall the text scrolls inside it.
//
// A part of the text between U+2068 and U+2069 is the user's own (a file or
// folder name): it may be broken at any point to wrap, and where the whole
// text cannot fit the screen, the longest such parts are shortened in the
// middle, no more than needed. Ctrl+C copies the whole text, the user's parts
// in full and without the marks around them.
class MessageBox : public QDialog
{
    Q_OBJECT

public:
    explicit MessageBox(const QString &text, QWidget *parent = nullptr);

    // The text as given, with line breaks as "\n".
    QString text() const { return m_text; }
    // What Ctrl+C puts on the clipboard.
    QString copiedText() const;

    QPushButton *addButton(QDialogButtonBox::StandardButton which);
    void setDefaultButton(QPushButton *button);
    // The button that closed the box; none when it was closed otherwise.
    QAbstractButton *clickedButton() const { return m_clicked; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Fits the box to `screen`, or to the screen of the window that opens it.
    void fitToScreen(const QScreen *screen = nullptr);
    // Moved to a screen of another scale, the box is fitted to that screen.
    void refit();
    // The steps of a fitting.
    QSize frameSize(const QWidget *owner);
    // The width beside the text and the height below it.
    QSize aroundText(QSize screen);
    int messageBoxWidth(int screenWidth, QSize around);
    int heightAt(int width, QSize around) const;
    int widthToFit(int tooNarrow, int wide, int most, QSize around) const;
    void shortenToFit(int width, int most, QSize around, bool anywhere);

    QString m_text;
    QLabel *m_label = nullptr;
    QScrollArea *m_scroll = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QAbstractButton *m_clicked = nullptr;
    int m_belowText = -1; // the height that the box gives its buttons and margins
};

} // namespace kvt
