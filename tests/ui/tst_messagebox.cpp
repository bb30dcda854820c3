// The box's text on its own: what it shows and what Ctrl+C copies, for the
// user's parts that the marks U+2068 and U+2069 set apart.

#include "ui/messagebox.h"

#include <QLabel>
#include <QTest>

using namespace kvt;

namespace {

const QString Fsi(QChar(0x2068));
const QString Pdi(QChar(0x2069));

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void copiesTheWholeTextWithoutItsMarks_data();
    void copiesTheWholeTextWithoutItsMarks();
    void shortensOnlyAUsersPartAndNeverWithinACharacter();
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

// A name too long for any screen, made of characters that each take two
// code points (e and a combining acute): the box shows its start and end
// around one ellipsis, cut between characters, and leaves the words around
// it alone.
void TestMessageBox::shortensOnlyAUsersPartAndNeverWithinACharacter()
{
    const QString letter = QStringLiteral("e\u0301");
    const QString name = letter.repeated(40000);
    MessageBox box("Before " + Fsi + name + Pdi + " after.");
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QString shown = box.findChild<QLabel *>()->text();
    shown.remove(QChar(0x200B));
    QVERIFY(shown.startsWith("Before " + Fsi + letter));
    QVERIFY(shown.endsWith(letter + Pdi + " after."));
    QCOMPARE(shown.count(QChar(0x2026)), 1);
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    QVERIFY(shown.left(cut).endsWith(letter));
    QVERIFY(shown.mid(cut + 1).startsWith(letter));
    QVERIFY(shown.size() < name.size());
    QCOMPARE(box.copiedText(), "Before " + name + " after.");
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
