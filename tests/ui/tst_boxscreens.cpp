// A box moved between two screens of different sizes and scales, the second
// twice the scale of the first.

#include "ui/dialogs.h"
#include "ui/infotexts.h"
#include "ui/messagebox.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace kvt;

namespace {

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// Shows the Instructions with `owner` on `screen`; `whileOpen` runs once the
// box is on screen, and then it is closed.
void showInstructions(QWidget &owner, QScreen *screen, const std::function<void(MessageBox *)> &whileOpen)
{
    owner.move(screen->availableGeometry().topLeft() + QPoint(10, 10));
    owner.resize(200, 100);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QCOMPARE(owner.screen(), screen);
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<MessageBox *>(QApplication::activeModalWidget());
        if (!box || done || !QTest::qWaitForWindowExposed(box))
            return;
        done = true;
        whileOpen(box);
        box->reject();
    });
    poll.start(10);
    realDialogs(&owner).showMessage(instructionsText());
    QVERIFY(done);
}

} // namespace

class TestBoxScreens : public QObject
{
    Q_OBJECT

private slots:
    void boxMovedToAnotherScaleIsFittedToIt();
};

// A box fitted to a small screen, where its text scrolls, and moved to a
// large one of twice the scale, takes the size that a box opened there takes.
void TestBoxScreens::boxMovedToAnotherScaleIsFittedToIt()
{
    QScreen *small = screenNamed("small");
    QScreen *large = screenNamed("large");
    if (!small || !large)
        QSKIP("needs the offscreen platform with the two screens of twoscreens.json");
    QFont font = QApplication::font();
    font.setPointSize(24);
    QApplication::setFont(font);

    QSize onLarge;
    bool scrollsOnLarge = true;
    {
        QWidget owner;
        showInstructions(owner, large, [&](MessageBox *box) {
            onLarge = box->size();
            scrollsOnLarge = box->findChild<QScrollArea *>()->verticalScrollBar()->maximum() > 0;
        });
    }
    QVERIFY(!scrollsOnLarge);

    QSize onSmall, moved;
    bool scrollsOnSmall = false;
    bool reachedLarge = false;
    QWidget owner;
    showInstructions(owner, small, [&](MessageBox *box) {
        onSmall = box->size();
        scrollsOnSmall = box->findChild<QScrollArea *>()->verticalScrollBar()->maximum() > 0;
        box->move(large->availableGeometry().topLeft() + QPoint(10, 10));
        reachedLarge = QTest::qWaitFor([box, large] { return box->screen() == large; });
        // Fitted again once the move has been taken in.
        [[maybe_unused]] const bool fitted = QTest::qWaitFor([box, onLarge] { return box->size() == onLarge; });
        moved = box->size();
    });
    QVERIFY(scrollsOnSmall);
    QVERIFY(reachedLarge);
    QVERIFY(onSmall != onLarge);
    QCOMPARE(moved, onLarge);
}

QTEST_MAIN(TestBoxScreens)
#include "tst_boxscreens.moc"
