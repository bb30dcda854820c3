#include "ui/messagebox.h"

#include "ui/accessiblefactory.h"
#include "ui/textshaping.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWindow>

namespace kvt {

namespace {

// The room a message box leaves left of its text when it shows no icon.
constexpr int Indent = 15;
// A user's part is never shortened below this many characters: where even
// that does not make the text fit, the whole text scrolls instead.
constexpr qsizetype ShortestPart = 16;

// The box's text, which scrolls where it is too tall for the screen. Then it
// takes the focus: it shows it with a frame around the text, screen readers
// read the text as its name, and Home and End, with or without Ctrl, go to its
// top and bottom.
class TextScroll : public QScrollArea
{
public:
    // The room for the focus frame, outside the text.
    static constexpr int FocusMargin = 2;

    using QScrollArea::QScrollArea;

    void setScrolls(bool scrolls, const QString &text)
    {
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
        const int margin = scrolls ? FocusMargin : 0;
        setViewportMargins(margin, margin, margin, margin);
        setAccessibleName(scrolls ? text : QString());
    }

protected:
    bool event(QEvent *event) override
    {
        const bool handled = QScrollArea::event(event);
        if (event->type() == QEvent::Paint && hasFocus()) {
            QPainter painter(this);
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect =
                viewport()->geometry().marginsAdded(QMargins(FocusMargin, FocusMargin, FocusMargin, FocusMargin));
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
        return handled;
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QScrollArea::focusInEvent(event);
        update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QScrollArea::focusOutEvent(event);
        update();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const bool homeOrEnd = event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
        if (homeOrEnd && !(event->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier))) {
            verticalScrollBar()->triggerAction(event->key() == Qt::Key_Home ? QAbstractSlider::SliderToMinimum
                                                                            : QAbstractSlider::SliderToMaximum);
            return;
        }
        QScrollArea::keyPressEvent(event);
    }
};

// Screen readers hear the box as an alert, as they do a message box, so
// that its text is read out when it opens.
class AccessibleBox : public QAccessibleWidget
{
public:
    explicit AccessibleBox(MessageBox *box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}
};

} // namespace

MessageBox::MessageBox(const QString &text, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    provideAccessible<MessageBox, AccessibleBox>();

    m_text = text;
    m_text.replace(QLatin1String("\r\n"), QLatin1String("\n"));

    m_label = new QLabel;
    m_label->setObjectName(QStringLiteral("boxText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // Not selectable: a selection would copy the text as shown, shortened
    // and with its break chances, where Ctrl+C copies it whole.
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    // Its text is laid out once the box is about to be shown, with break
    // chances and maybe shortened; screen readers read it whole, as Ctrl+C
    // copies it.
    m_label->setAccessibleName(copiedText());

    m_scroll = new TextScroll;
    m_scroll->setObjectName(QStringLiteral("boxScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_label);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Every line is broken to the box's width, so the text never needs to
    // scroll sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The box gives it the room that its text needs.
    m_scroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    m_buttons = new QDialogButtonBox;
    m_buttons->setObjectName(QStringLiteral("boxButtons"));
    m_buttons->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
#ifdef Q_OS_WIN
    // As a message box on Windows sets its buttons apart from its text.
    m_buttons->setContentsMargins(0, 9, 0, 0);
#endif
    connect(m_buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton *button) {
        m_clicked = button;
        accept();
    });

    // The grid of a message box without an icon.
    auto *grid = new QGridLayout(this);
    grid->addItem(new QSpacerItem(Indent, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 0, 2, 1);
    grid->addWidget(m_scroll, 0, 1);
    grid->addWidget(m_buttons, 2, 0, 1, 2);
    grid->setRowStretch(0, 1);
    grid->setSizeConstraint(QLayout::SetNoConstraint);

    // Ctrl+C copies the whole text on every platform, so that a folder that
    // a notice names can be pasted elsewhere. The marks that set the user's
    // text apart are left out: they would only spoil a pasted path.
    auto *copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, [this] { QGuiApplication::clipboard()->setText(copiedText()); });
}

QString MessageBox::copiedText() const
{
    return textshaping::withoutMarks(m_text);
}

QPushButton *MessageBox::addButton(QDialogButtonBox::StandardButton which)
{
    return m_buttons->addButton(which);
}

void MessageBox::setDefaultButton(QPushButton *button)
{
    button->setDefault(true);
    button->setFocus();
}

void MessageBox::setVisible(bool visible)
{
    // Sized before it is placed, so that it is placed whole on the screen.
    if (visible && !isVisible())
        fitToScreen();
    QDialog::setVisible(visible);
}

void MessageBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    for (QAbstractButton *button : m_buttons->buttons()) {
        if (auto *push = qobject_cast<QPushButton *>(button); push && push->isDefault())
            push->setFocus();
    }
    connect(windowHandle(), &QWindow::screenChanged, this, &MessageBox::refit, Qt::UniqueConnection);
}

// A letter answers as its button's access key does, Y for Yes and N for No,
// without Alt, as in a message box.
void MessageBox::keyPressEvent(QKeyEvent *event)
{
    if (!(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))) {
        for (QAbstractButton *button : m_buttons->buttons()) {
            const QKeySequence key = button->shortcut();
            if (!key.isEmpty() && key[0].key() == event->key()) {
                button->animateClick();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

// Once the move's own change of geometry has been taken in, as the main
// window does.
void MessageBox::refit()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QWindow *window = windowHandle(); window && isVisible()) {
                fitToScreen(window->screen());
                window->resize(size());
            }
        },
        Qt::QueuedConnection);
}

// Room for the frame that the window system adds: as it did to the window
// that opens the box, else as it tells for the box (Windows knows before the
// box is shown), else what the style would draw.
QSize MessageBox::frameSize(const QWidget *owner)
{
    if (owner && owner->isVisible())
        return owner->frameGeometry().size() - owner->size();
    winId();
    const QMargins margins = windowHandle()->frameMargins();
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (!frame.isNull())
        return frame;
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    return {2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 2 * border};
}

QSize MessageBox::aroundText(QSize screen)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    const QMargins margins = grid->contentsMargins();
    // The height as the grid lays out a box of any size; the same on every
    // screen, so a box that moves need not be laid out so again.
    if (m_belowText < 0) {
        setFixedSize(screen);
        grid->invalidate();
        grid->activate();
        m_belowText = height() - m_scroll->height();
    }
    return {margins.left() + margins.right() + Indent + grid->horizontalSpacing(), m_belowText};
}

// A message box's own width: a short text on one line; a longer one wrapped
// at half the screen, at most 500 pixels wide; room for the caption and the
// buttons.
int MessageBox::messageBoxWidth(int screenWidth, QSize around)
{
    const int soft = qMin(screenWidth / 2, 500);
    const int hard = screenWidth <= 1024 ? screenWidth : qMin(screenWidth - 480, 1000);
    m_label->setText(textshaping::shaped(m_text, -1, false));
    m_label->setWordWrap(false);
    int width = around.width() + m_label->sizeHint().width();
    if (width > soft) {
        m_label->setWordWrap(true);
        width = qMin(qMax(soft, around.width() + m_label->minimumSizeHint().width()), hard);
    }
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    width = qMax(width, qMin(title.horizontalAdvance(windowTitle()) + 50, hard));
    const QMargins margins = layout()->contentsMargins();
    return qMax(width, margins.left() + margins.right() + m_buttons->minimumSizeHint().width());
}

int MessageBox::heightAt(int width, QSize around) const
{
    return around.height() +
           (m_label->wordWrap() ? m_label->heightForWidth(width - around.width()) : m_label->sizeHint().height());
}

// The narrowest width from `tooNarrow` to `wide` at which the text fits
// `most` high: wider only as far as it must be.
int MessageBox::widthToFit(int tooNarrow, int wide, int most, QSize around) const
{
    while (wide - tooNarrow > 1) {
        const int middle = tooNarrow + (wide - tooNarrow) / 2;
        (heightAt(middle, around) <= most ? wide : tooNarrow) = middle;
    }
    return wide;
}

// At the screen's width and still too tall: the user's parts shortened as
// little as lets the text fit, else the whole text, to scroll.
void MessageBox::shortenToFit(int width, int most, QSize around, bool anywhere)
{
    const qsizetype longest = textshaping::longestUsersPart(m_text);
    const auto fitsWith = [&](qsizetype keep) {
        m_label->setText(textshaping::shaped(m_text, keep, true));
        return heightAt(width, around) <= most;
    };
    if (longest > ShortestPart && fitsWith(ShortestPart)) {
        qsizetype fits = ShortestPart;
        qsizetype tooLong = longest;
        while (tooLong - fits > 1) {
            const qsizetype middle = fits + (tooLong - fits) / 2;
            (fitsWith(middle) ? fits : tooLong) = middle;
        }
        m_label->setText(textshaping::shaped(m_text, fits, true));
    } else {
        m_label->setText(textshaping::shaped(m_text, -1, anywhere || longest > 0));
    }
}

void MessageBox::fitToScreen(const QScreen *screen)
{
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!screen)
        screen = owner ? owner->screen() : this->screen();
    const QRect available = screen->availableGeometry();
    const QSize most = available.size() - frameSize(owner);
    const QSize around = aroundText(available.size());
    int width = qMin(messageBoxWidth(available.width(), around), most.width());

    // A user's part, or a long word, longer than a line breaks anywhere.
    const bool anywhere = m_label->wordWrap() && around.width() + m_label->minimumSizeHint().width() > width;
    if (anywhere)
        m_label->setText(textshaping::shaped(m_text, -1, true));

    int height = heightAt(width, around);
    if (height > most.height()) {
        m_label->setWordWrap(true);
        if (heightAt(most.width(), around) <= most.height()) {
            width = widthToFit(width, most.width(), most.height(), around);
        } else {
            width = most.width();
            shortenToFit(width, most.height(), around, anywhere);
        }
        height = qMin(heightAt(width, around), most.height());
    }
    // The scroll bar only where the text was found too tall: a bar that a
    // passing size showed would take the width that the text was fitted to.
    // A text that scrolls can be scrolled from the keyboard too, after a Tab.
    static_cast<TextScroll *>(m_scroll)->setScrolls(heightAt(width, around) > height, copiedText());
    setFixedSize(width, height);
}

} // namespace kvt
