#include "ui/announcer.h"

#include "ui/accessiblefactory.h"

#include <QAccessibleWidget>
#include <QEvent>

namespace kvt {

namespace {

class AccessibleAnnouncement : public QAccessibleWidget
{
public:
    explicit AccessibleAnnouncement(Announcement *message) : QAccessibleWidget(message, QAccessible::Notification) {}
};

} // namespace

Announcer::Announcer(QWidget *parent) : QStatusBar(parent)
{
    provideAccessible<Announcement, AccessibleAnnouncement>();
    setObjectName(QStringLiteral("announcer"));
    setSizeGripEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
    m_message = new Announcement(this);
    m_message->setObjectName(QStringLiteral("announcement"));
    m_message->setFocusPolicy(Qt::NoFocus);
    m_message->setGeometry(0, 0, 0, 0);
    m_message->hide();
    window()->installEventFilter(this);
}

void Announcer::announce(const QString &text)
{
    m_text = text;
    if (window()->isActiveWindow()) {
        m_waiting = false;
        speak();
    } else {
        m_waiting = true;
    }
}

bool Announcer::eventFilter(QObject *watched, QEvent *event)
{
    // The window has the keyboard back: the focus goes to its control when
    // this event has been delivered, and is spoken first.
    if (watched == window() && event->type() == QEvent::WindowActivate && m_waiting) {
        m_waiting = false;
        QMetaObject::invokeMethod(this, &Announcer::speak, Qt::QueuedConnection);
    }
    return QStatusBar::eventFilter(watched, event);
}

// Readers speak a notification when it appears: the same text again is
// news again, so it disappears first.
void Announcer::speak()
{
    m_message->hide();
    m_message->setAccessibleName(m_text);
    m_message->show();
}

} // namespace kvt
