#pragma once

#include <QStatusBar>
#include <QString>

namespace kvt {

class Announcement;

// Has screen readers speak a short text while the keyboard focus stays where
// it is. The window's status line, never seen (it takes no room): a text
// given to it becomes a notification in it, which readers speak as it
// appears, without a word for what it is.
class Announcer : public QStatusBar
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);

    // Speaks `text`. While the window waits for the keyboard to come back
    // from a dialog, it is spoken once the window has it again, after what
    // has the focus: it is what the closed dialog led to.
    void announce(const QString &text);
    // The text last spoken, or waiting to be.
    QString text() const { return m_text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void speak();

    Announcement *m_message = nullptr;
    QString m_text;
    bool m_waiting = false;
};

// The notification that an Announcer shows, one text at a time.
class Announcement : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

} // namespace kvt
