#include "ui/messagebox.h"

#include "report/stagereport.h"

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
#include <QTextBoundaryFinder>
#include <QWindow>

namespace kvt {

namespace {

constexpr QChar Ellipsis(0x2026);
constexpr QChar BreakHere(0x200B); // zero width space

// The room a message box leaves left of its text when it shows no icon.
constexpr int Indent = 15;
// A user's part is never shortened below this many characters: where even
// that does not make the text fit, the whole text scrolls instead.
constexpr qsizetype ShortestPart = 16;

struct Piece
{
    QString text;
    bool usersOwn = false;
};

// The text in pieces: the user's parts (the outermost isolates) and the
// words around them.
QList<Piece> pieces(const QString &text)
{
    QList<Piece> out;
    QString current;
    int depth = 0;
    for (const QChar c : text) {
        if (c == FirstStrongIsolate && depth++ == 0) {
            if (!current.isEmpty())
                out.append({current, false});
            current.clear();
        } else if (c == PopDirectionalIsolate && depth > 0 && --depth == 0) {
            out.append({current, true});
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        out.append({current, depth > 0});
    return out;
}

// `name` with a break allowed after each character, for a name longer than
// a line. (A break character is added only where needed: the font that draws
// it may make its line a little taller.)
QString breakableAnywhere(const QString &name)
{
    QString out;
    out.reserve(name.size() * 2);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype from = 0;
    while (graphemes.toNextBoundary() != -1 && graphemes.position() < name.size()) {
        out += QStringView(name).mid(from, graphemes.position() - from);
        out += BreakHere;
        from = graphemes.position();
    }
    out += QStringView(name).mid(from);
    return out;
}

// `text` with its words longer than a line may be (an address, say)
// breakable anywhere, as the user's parts are once the box is that narrow.
QString withLongWordsBreakable(const QString &text)
{
    constexpr qsizetype LongWord = 24;
    QString out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace())
            continue;
        const QString word = text.mid(start, i - start);
        out += word.size() > LongWord ? breakableAnywhere(word) : word;
        if (i < text.size())
            out += text[i];
        start = i + 1;
    }
    return out;
}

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
QAccessibleInterface *accessibleBox(const QString &key, QObject *object)
{
    if (key == QLatin1String(MessageBox::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::AlertMessage);
    return nullptr;
}

} // namespace

QString shortenedInTheMiddle(const QString &name, qsizetype keep)
{
    if (keep < 0 || name.size() <= keep)
        return name;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    graphemes.setPosition(keep / 2);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    const qsizetype head = graphemes.position();
    graphemes.setPosition(name.size() - (keep - 1) / 2);
    if (!graphemes.isAtBoundary())
        graphemes.toNextBoundary();
    return name.left(head) + Ellipsis + name.mid(graphemes.position());
}

MessageBox::MessageBox(const QString &text, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleBox);
        return true;
    }();
    Q_UNUSED(accessible);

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
    QString out;
    for (const Piece &piece : pieces(m_text))
        out += piece.text;
    return out;
}

QString MessageBox::laidOutText(qsizetype keep, bool breakAnywhere) const
{
    QString out;
    for (const Piece &piece : pieces(m_text)) {
        if (piece.usersOwn)
            out += FirstStrongIsolate +
                   (breakAnywhere ? breakableAnywhere(shortenedInTheMiddle(piece.text, keep))
                                  : shortenedInTheMiddle(piece.text, keep)) +
                   PopDirectionalIsolate;
        else if (breakAnywhere)
            out += withLongWordsBreakable(piece.text);
        else
            out += piece.text;
    }
    return out;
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

void MessageBox::fitToScreen(const QScreen *screen)
{
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!screen)
        screen = owner ? owner->screen() : this->screen();
    const QRect available = screen->availableGeometry();
    // Room for the frame that the window system adds: as it did to the
    // window that opens the box, else as it tells for the box (Windows
    // knows before the box is shown), else what the style would draw.
    QSize frame;
    if (owner && owner->isVisible()) {
        frame = owner->frameGeometry().size() - owner->size();
    } else {
        winId();
        const QMargins margins = windowHandle()->frameMargins();
        frame = QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
        if (frame.isNull()) {
            const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
            frame = QSize(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 2 * border);
        }
    }
    const QSize most = available.size() - frame;

    // A message box's own limits: a short text on one line; a longer one
    // wrapped at half the screen, at most 500 pixels wide.
    const int soft = qMin(available.width() / 2, 500);
    const int hard = available.width() <= 1024 ? available.width() : qMin(available.width() - 480, 1000);

    auto *grid = static_cast<QGridLayout *>(layout());
    const QMargins margins = grid->contentsMargins();
    const int besideText = margins.left() + margins.right() + Indent + grid->horizontalSpacing();
    // The height around the text, as the grid lays out a box of any size;
    // the same on every screen, so a box that moves need not be laid out so.
    if (m_belowText < 0) {
        setFixedSize(available.size());
        grid->invalidate();
        grid->activate();
        m_belowText = height() - m_scroll->height();
    }
    const int belowText = m_belowText;

    m_label->setText(laidOutText(-1, false));
    m_label->setWordWrap(false);
    int width = besideText + m_label->sizeHint().width();
    if (width > soft) {
        m_label->setWordWrap(true);
        width = qMin(qMax(soft, besideText + m_label->minimumSizeHint().width()), hard);
    }
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    width = qMax(width, qMin(title.horizontalAdvance(windowTitle()) + 50, hard));
    width = qMax(width, margins.left() + margins.right() + m_buttons->minimumSizeHint().width());
    width = qMin(width, most.width());

    // A user's part, or a long word, longer than a line breaks anywhere.
    bool anywhere = false;
    if (m_label->wordWrap() && besideText + m_label->minimumSizeHint().width() > width) {
        anywhere = true;
        m_label->setText(laidOutText(-1, true));
    }

    const auto heightAt = [&](int w) {
        return belowText +
               (m_label->wordWrap() ? m_label->heightForWidth(w - besideText) : m_label->sizeHint().height());
    };
    int height = heightAt(width);
    if (height > most.height()) {
        m_label->setWordWrap(true);
        if (heightAt(most.width()) <= most.height()) {
            // Wider, only as far as it must be for the text to fit.
            int tooNarrow = width;
            int wide = most.width();
            while (wide - tooNarrow > 1) {
                const int middle = tooNarrow + (wide - tooNarrow) / 2;
                (heightAt(middle) <= most.height() ? wide : tooNarrow) = middle;
            }
            width = wide;
        } else {
            width = most.width();
            qsizetype longest = 0;
            for (const Piece &piece : pieces(m_text)) {
                if (piece.usersOwn)
                    longest = qMax(longest, piece.text.size());
            }
            const auto fitsWith = [&](qsizetype keep) {
                m_label->setText(laidOutText(keep, true));
                return heightAt(width) <= most.height();
            };
            if (longest > ShortestPart && fitsWith(ShortestPart)) {
                // The longest user's parts that let the text fit.
                qsizetype fits = ShortestPart;
                qsizetype tooLong = longest;
                while (tooLong - fits > 1) {
                    const qsizetype middle = fits + (tooLong - fits) / 2;
                    (fitsWith(middle) ? fits : tooLong) = middle;
                }
                m_label->setText(laidOutText(fits, true));
            } else {
                // Nothing to shorten would do: the whole text scrolls.
                m_label->setText(laidOutText(-1, anywhere || longest > 0));
            }
        }
        height = qMin(heightAt(width), most.height());
    }
    // The scroll bar only where the text was found too tall: a bar that a
    // passing size showed would take the width that the text was fitted to.
    // A text that scrolls can be scrolled from the keyboard too, after a Tab.
    static_cast<TextScroll *>(m_scroll)->setScrolls(heightAt(width) > height, copiedText());
    setFixedSize(width, height);
}

} // namespace kvt
