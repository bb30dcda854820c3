// The box's text on its own: what it shows and what Ctrl+C copies, for the
// user's parts that the marks U+2068 and U+2069 set apart.

#include "ui/messagebox.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

using namespace kvt;

namespace {

const QString Fsi(QChar(0x2068));
const QString Pdi(QChar(0x2069));
const QChar Ellipsis(0x2026);

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void copiesTheWholeTextWithoutItsMarks_data();
    void copiesTheWholeTextWithoutItsMarks();
    void shortensOnlyAUsersPartWhereTheTextCannotFit();
    void readersGetTheTextWithoutBreakCharacters_data();
    void readersGetTheTextWithoutBreakCharacters();
};

void TestMessageBox::copiesTheWholeTextWithoutItsMarks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("copied");
    // clang-format off
    QTest::newRow("no user's part") << "Are you sure?\r\nSure." << "Are you sure?\nSure.";
    QTest::newRow("two parts") << "Put " + Fsi + "a.txt" + Pdi + " in " + Fsi + "/home/ann" + Pdi + "." << "Put a.txt in /home/ann.";
    QTest::newRow("marks inside a part are the user's own") << Fsi + "x" + Fsi + "y" + Pdi + "z" + Pdi << "x" + Fsi + "y" + Pdi + "z";
    QTest::newRow("a part left open runs to the end") << "in " + Fsi + "/home/ann" << "in /home/ann";
    // clang-format on
}

void TestMessageBox::copiesTheWholeTextWithoutItsMarks()
{
    QFETCH(QString, text);
    QFETCH(QString, copied);
    MessageBox box(text);
    QCOMPARE(box.copiedText(), copied);
}

// A name too long for any screen: the box shows its start and end around
// one ellipsis and leaves the words around it alone; a copy is whole.
void TestMessageBox::shortensOnlyAUsersPartWhereTheTextCannotFit()
{
    const QString name = QString(40000, u'a') + QString(40000, u'z');
    MessageBox box("Before " + Fsi + name + Pdi + " after.");
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QString shown = box.findChild<QLabel *>()->text();
    shown.remove(QChar(0x200B));
    QVERIFY(shown.startsWith("Before " + Fsi + "aaaa"));
    QVERIFY(shown.endsWith("zzzz" + Pdi + " after."));
    QCOMPARE(shown.count(Ellipsis), 1);
    QVERIFY(shown.size() < name.size());
    QCOMPARE(box.copiedText(), "Before " + name + " after.");
}

void TestMessageBox::readersGetTheTextWithoutBreakCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read");

    const QString name(911, u'n');
    QTest::newRow("a long name") << "Saved to " + Fsi + name + Pdi + "."
                                 << "Saved to " + name + ".";
    QTest::newRow("a long word") << "See " + QString(300, u'w') + " now."
                                 << "See " + QString(300, u'w') + " now.";
    QTest::newRow("a name too long to show whole") << "Before " + Fsi + QString(80000, u'x') + Pdi + " after."
                                                   << "Before " + QString(80000, u'x') + " after.";
}

// The layout breaks a long name or word anywhere, and shortens a name that
// cannot fit; screen readers get the text whole, as the user wrote it.
void TestMessageBox::readersGetTheTextWithoutBreakCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, read);

    MessageBox box(text);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto *label = box.findChild<QLabel *>("boxText");
    QVERIFY2(label->text().contains(QChar(0x200B)), "the layout broke nothing");
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(label);
    QCOMPARE(iface->text(QAccessible::Name), read);
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
