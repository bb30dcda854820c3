#include "ui/resultlabel.h"

#include "ui/accessiblefactory.h"
#include "ui/linefit.h"
#include "ui/textshaping.h"

#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>

namespace kvt {

namespace {

// What screen readers read of a result label: its whole result, made only
// when they ask for it.
class AccessibleResult : public QAccessibleWidget
{
public:
    explicit AccessibleResult(ResultLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            const QString &result = static_cast<const ResultLabel *>(widget())->result();
            // An empty result is read by its caption.
            if (!result.isEmpty())
                return result;
        }
        return QAccessibleWidget::text(t);
    }
};

} // namespace

ResultLabel::ResultLabel(const QString &tooltip, QWidget *parent) : QLabel(parent)
{
    provideAccessible<ResultLabel, AccessibleResult>();
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
    setToolTip(tooltip);
    setAccessibleDescription(tooltip);
    // Results can be selected and copied with the mouse, but the keyboard
    // focus stays with the buttons.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
}

ResultLabel::~ResultLabel() = default;

const QString &ResultLabel::result() const
{
    if (!m_whole)
        m_whole = m_result ? toQString(*m_result) : QString();
    return *m_whole;
}

void ResultLabel::showResult(const Text &text)
{
    m_result = &text;
    // A result shown whole is all in m_start: the same text again shows the
    // same and is no news.
    if (!m_cut && m_start == text)
        return;
    m_whole.reset();
    // What a cut result shows depends only on the part laid out and the
    // character after it; a result that keeps them, such as one that grows at
    // its end, shows the same.
    const bool sameStart = m_start.size() > m_laidOut && TextView(text).starts_with(m_start);
    const bool wasCut = m_cut;
    const QString before = this->text();
    if (!sameStart) {
        fit(text);
        m_start.assign(text, 0, m_laidOut + 1);
    }
    // setText() announces a change of what is shown. Where that stayed, a
    // result shown whole before and now is the same; past a cut it may have
    // changed, which only a copy of all of it could rule out.
    if (this->text() == before && (wasCut || m_cut))
        announce();
}

void ResultLabel::fit(TextView text)
{
    m_laidOut = linefit::laidOutLength(text, font(), contentsRect().size());
    const TextView part = text.substr(0, m_laidOut);
    const auto fits = [this](const QString &shown) { return probeHeight(shown) <= height(); };
    std::size_t kept = linefit::keptLength(part, font(), contentsRect().size(), fits);
    if (kept == text.size()) {
        // The label lays out what it shows anyway: where all of the result
        // may fit, its own layout settles it, so such a text is laid out once.
        setText(toQString(text));
        if (heightForWidth(width()) <= height()) {
            m_cut = false;
            m_shown = this->text().size();
            return;
        }
        kept = linefit::cutLength(part, font(), contentsRect().size(), fits);
    }
    QString shown = toQString(part.substr(0, kept));
    m_cut = true;
    m_shown = shown.size();
    shown += Ellipsis;
    // The part shown keeps the direction of the whole: should it have no
    // letter that sets one, a mark after the ellipsis does.
    if (linefit::direction(text) == linefit::Direction::RightToLeft &&
        linefit::direction(part.substr(0, kept)) == linefit::Direction::Neutral)
        shown += QChar(0x200F);
    setText(shown);
}

void ResultLabel::announce()
{
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// A twin that is never shown, so that trying texts neither repaints nor
// announces anything.
int ResultLabel::probeHeight(const QString &text)
{
    if (!m_probe) {
        m_probe = std::make_unique<QLabel>();
        m_probe->setTextFormat(textFormat());
        m_probe->setWordWrap(wordWrap());
        m_probe->setTextInteractionFlags(textInteractionFlags());
    }
    m_probe->setFont(font());
    m_probe->setText(text);
    return m_probe->heightForWidth(width());
}

// The selected part of the whole result: a selection that takes in the "…"
// takes in everything that it stands for.
QString ResultLabel::selectedResult() const
{
    if (!hasSelectedText())
        return {};
    const qsizetype start = selectionStart();
    const qsizetype end = start + selectedText().size();
    if (m_cut && end > m_shown)
        return result().mid(qMin(start, m_shown));
    return text().mid(start, end - start);
}

void ResultLabel::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy =
        menu.addAction(tr("&Copy"), this, [this] { QGuiApplication::clipboard()->setText(selectedResult()); });
    copy->setObjectName(QStringLiteral("copyResult"));
    copy->setEnabled(hasSelectedText());
    QAction *all = menu.addAction(tr("Select All"), this, [this] { setSelection(0, int(text().size())); });
    all->setObjectName(QStringLiteral("selectAllResult"));
    all->setEnabled(!text().isEmpty());
    menu.exec(event->globalPos());
}

} // namespace kvt
