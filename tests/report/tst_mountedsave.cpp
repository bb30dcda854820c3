// Save on a mounted file system that scripts/test-mounts names in
// KVT_SAVE_FOLDER: a USB stick's, or one that refuses modes or links.

#include "savefixtures.h"

// Runs only when KVT_SAVE_FOLDER names a folder on the mounted file system; otherwise initTestCase
// skips the whole class. The single test reports the mode left by each step with qInfo.
class TestMountedSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savesReplacesAndAsksOnThisFileSystem();

private:
    QString m_folder;
};

void TestMountedSave::initTestCase()
{
    m_folder = qEnvironmentVariable("KVT_SAVE_FOLDER");
    if (m_folder.isEmpty())
        QSKIP("no mounted folder given: scripts/test-mounts gives one");
}

void TestMountedSave::savesReplacesAndAsksOnThisFileSystem()
{
    // The scratch folder is made inside the mounted folder, so every save meets that file system's
    // rules. It is removed with everything in it when scratch goes out of scope.
    QTemporaryDir scratch(QDir(m_folder).filePath("save-XXXXXX"));
    QVERIFY2(scratch.isValid(), qPrintable(scratch.errorString()));
    const QString path = scratch.filePath("Marble.txt");
    // modeOf stats the report afresh on each call, so each qInfo line shows the mode left by the
    // step just done, or unknown when stat fails.
    const auto modeOf = [&path] {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 07777, 8)
                                                                     : QStringLiteral("unknown");
    };

    // A first save: the notice, and nothing else.
    SaveRecorder first;
    saveStageReport(entered(U"Marble"), first.dialogs(), scratch.path());
    QVERIFY2(first.messages.size() == 1, qPrintable(first.messages.join(u'\n')));
    QVERIFY(first.questions.isEmpty());
    QCOMPARE(readAll(path), exactReport());
    qInfo("first save: written, mode %s", qPrintable(modeOf()));

    // Its own report is replaced without a question.
    const NameRecord later = fullRound(U"Marble");
    SaveRecorder again;
    saveStageReport(later, again.dialogs(), scratch.path());
    QVERIFY2(again.messages.size() == 1, qPrintable(again.messages.join(u'\n')));
    QVERIFY(again.questions.isEmpty());
    QCOMPARE(readAll(path), reportBytes(makeStageReport(later)));
    qInfo("silent replace: written, mode %s", qPrintable(modeOf()));

    // Another file is replaced only after a Yes.
    QVERIFY(QFile::remove(path) && writeFile(path, "someone's notes\n"));
    SaveRecorder asked;
    asked.answers << true;
    saveStageReport(later, asked.dialogs(), scratch.path());
    QCOMPARE(asked.questions.size(), 1);
    QVERIFY2(asked.messages.size() == 1, qPrintable(asked.messages.join(u'\n')));
    QCOMPARE(readAll(path), reportBytes(makeStageReport(later)));
    // Only the report's name is left: no temporary stays behind after the replace.
    QCOMPARE(snapshot(scratch.path()).keys(), QStringList{"Marble.txt"});
    qInfo("question, then Yes: written, mode %s", qPrintable(modeOf()));
}

QTEST_GUILESS_MAIN(TestMountedSave)

#include "tst_mountedsave.moc"
