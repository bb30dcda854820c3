#include "ui/resultlabel.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

using namespace kvt;

namespace {

const QString Ellipsis(QChar(0x2026));

struct Lines
{
    int count = 0;
    int fitting = 0;
    qreal widest = 0;
};

// A result label as the window makes them: `size` in pixels, Arial at
// `points`, in a shown parent.
struct Fixture
{
    QWidget parent;
    ResultLabel *label;

    explicit Fixture(QSize size = {113, 25}, qreal points = 8.25)
        : label(new ResultLabel(QStringLiteral("The new name, unaltered."), &parent))
    {
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(points);
        label->setFont(font);
        label->setGeometry(QRect(QPoint(0, 0), size));
        parent.resize(400, 400);
        parent.show();
    }

    void show(const QString &text) { label->showResult(text.toStdU32String()); }
    bool fits(const QString &text) const
    {
        QLabel probe;
        probe.setTextFormat(Qt::PlainText);
        probe.setTextInteractionFlags(Qt::TextSelectableByMouse);
        probe.setWordWrap(true);
        probe.setFont(label->font());
        probe.setText(text);
        return probe.heightForWidth(label->width()) <= label->height();
    }

    // How `text` wraps in the label's box: the number of lines, those that
    // fit its height, and the widest.
    Lines lines(QString text) const
    {
        text.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(text, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        Lines result;
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label->width());
            y += line.height();
            ++result.count;
            if (y <= label->height())
                ++result.fitting;
            result.widest = qMax(result.widest, line.naturalTextWidth());
        }
        layout.endLayout();
        return result;
    }

    // Opens the label's context menu and triggers the item named `name`.
    void chooseFromMenu(const QString &name)
    {
        QTimer::singleShot(0, label, [name] {
            QWidget *popup = QApplication::activePopupWidget();
            if (!popup)
                return;
            if (QAction *action = popup->findChild<QAction *>(name); action && action->isEnabled())
                action->trigger();
            popup->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &event);
    }
};

QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("word%1").arg(i);
    return list.join(u' ');
}

} // namespace

class TestResultLabel : public QObject
{
    Q_OBJECT

private slots:
    void showsTextThatFitsWhole_data();
    void showsTextThatFitsWhole();
    void showsOnlyWholeLines_data();
    void showsOnlyWholeLines();
    void cutsVeryLongTextBeforeLayout_data();
    void cutsVeryLongTextBeforeLayout();
    void cutTextKeepsItsDirection_data();
    void cutTextKeepsItsDirection();
    void copyGivesTheWholeText_data();
    void copyGivesTheWholeText();
    void accessibleNameIsTheWholeResult();
};

void TestResultLabel::showsTextThatFitsWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("a name") << "The Mabem Quarn";
    QTest::newRow("two lines") << "Lord Novamaoemtron";
    QTest::newRow("markup stays text") << "<b>x</b>";
    QTest::newRow("ends in an ellipsis of its own") << "Mabem…";
}

void TestResultLabel::showsTextThatFitsWhole()
{
    QFETCH(QString, text);
    Fixture f;
    f.show(text);
    QCOMPARE(f.label->text(), text);
    QCOMPARE(f.label->result(), text);
}

void TestResultLabel::showsOnlyWholeLines_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<QString>("text");

    QTest::newRow("a phase box") << QSize(113, 25) << 8.25 << words(12);
    QTest::newRow("the base string box") << QSize(265, 25) << 9.75 << words(30);
    QTest::newRow("forty titles in Phase 5")
        << QSize(353, 41) << 8.25 << "Lord Sir Captain " + words(40) + " the Avenger";
    QTest::newRow("line feeds") << QSize(113, 25) << 8.25 << "a\nb\nc\nd";
    QTest::newRow("one long word, then words") << QSize(113, 25) << 8.25 << QString(60, u'x') + " " + words(10);
    QTest::newRow("past the layout cut") << QSize(265, 25) << 9.75 << QString("abcdefg ").repeated(2000);
    QTest::newRow("astral characters") << QSize(113, 25) << 8.25 << QString::fromUtf8("😀 😀😀 ").repeated(40);
}

void TestResultLabel::showsOnlyWholeLines()
{
    QFETCH(QSize, size);
    QFETCH(qreal, points);
    QFETCH(QString, text);

    Fixture f(size, points);
    f.show(text);
    const QString shown = f.label->text();
    QVERIFY2(shown.endsWith(Ellipsis), qPrintable(shown));
    const QString kept = shown.chopped(1);
    QVERIFY(text.startsWith(kept));
    QVERIFY2(f.fits(shown), qPrintable(shown));
    QVERIFY(!kept.isEmpty());
    QVERIFY2(!kept.back().isHighSurrogate(), "a character is cut in two");
    // Nothing is cut off at the right, and no line that fits is left empty.
    const Lines shownLines = f.lines(shown);
    QVERIFY2(shownLines.widest <= size.width(), qPrintable(shown));
    QCOMPARE(shownLines.count, f.lines(text).fitting);
    QCOMPARE(f.label->result(), text);
}

void TestResultLabel::cutsVeryLongTextBeforeLayout_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");

    QTest::newRow("short is whole") << 100 << 100;
    QTest::newRow("at the limit is whole") << int(ResultLabel::CutCharacters) << int(ResultLabel::CutCharacters);
    // "abcdefg " repeats: the first space at or past 4096 is at 4103.
    QTest::newRow("long is cut at a space") << 100000 << 4103;
}

void TestResultLabel::cutsVeryLongTextBeforeLayout()
{
    QFETCH(int, length);
    QFETCH(int, kept);
    Text text;
    while (text.size() < std::size_t(length))
        text += U"abcdefg ";
    text.resize(std::size_t(length));
    QCOMPARE(ResultLabel::keptPart(text, ResultLabel::CutCharacters).size(), std::size_t(kept));
    // A text without spaces is never cut inside its one word.
    const Text word(std::size_t(length), U'x');
    QCOMPARE(ResultLabel::keptPart(word, ResultLabel::CutCharacters).size(), std::size_t(length));
}

void TestResultLabel::cutTextKeepsItsDirection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rightToLeft");

    const QString hebrew = QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd");
    QTest::newRow("Hebrew after what is shown") << QString("- ").repeated(100) + hebrew << true;
    QTest::newRow("Hebrew shown") << (hebrew + " ").repeated(20) << true;
    QTest::newRow("Latin after what is shown") << QString("- ").repeated(100) + "Marble" << false;
}

void TestResultLabel::cutTextKeepsItsDirection()
{
    QFETCH(QString, text);
    QFETCH(bool, rightToLeft);

    Fixture f;
    f.show(text);
    const QString shown = f.label->text();
    QVERIFY(shown.contains(Ellipsis));
    QCOMPARE(shown.isRightToLeft(), rightToLeft);
    f.label->setSelection(0, int(shown.size()));
    f.chooseFromMenu(QStringLiteral("copyResult"));
    QCOMPARE(QApplication::clipboard()->text(), text);
}

void TestResultLabel::copyGivesTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length"); // -1: to the end of what is shown
    QTest::addColumn<QString>("copied");

    const QString longText = words(12);
    QTest::newRow("everything of a cut text") << longText << 0 << -1 << longText;
    QTest::newRow("from the middle through the ellipsis") << longText << 6 << -1 << longText.mid(6);
    QTest::newRow("a part before the ellipsis") << longText << 0 << 5 << QString("word0");
    QTest::newRow("everything of a whole text") << "Mabem" << 0 << -1 << "Mabem";
}

void TestResultLabel::copyGivesTheWholeText()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, copied);

    Fixture f;
    f.show(text);
    QApplication::clipboard()->clear();
    f.label->setSelection(start, length < 0 ? int(f.label->text().size()) - start : length);
    f.chooseFromMenu(QStringLiteral("copyResult"));
    QCOMPARE(QApplication::clipboard()->text(), copied);

    f.label->setSelection(0, 0);
    f.chooseFromMenu(QStringLiteral("selectAllResult"));
    QCOMPARE(f.label->selectedText(), f.label->text());
}

void TestResultLabel::accessibleNameIsTheWholeResult()
{
    Fixture f;
    const QString text = words(12);
    f.show(text);
    QVERIFY(f.label->text() != text);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.label);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::StaticText);
    QCOMPARE(iface->text(QAccessible::Name), text);
    QCOMPARE(iface->text(QAccessible::Description), QString("The new name, unaltered."));
}

QTEST_MAIN(TestResultLabel)
#include "tst_resultlabel.moc"
