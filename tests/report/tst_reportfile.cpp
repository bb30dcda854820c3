/*
 * Tests how a stage report is saved: which folder takes it, which file names are refused, how the
 * bytes reach disk through a temporary file swapped into place, and what the user is told or asked
 * on the way. Most tests build a NameRecord with entered or fullRound. They then call
 * writeStageReport for the bare write, or saveStageReport for the whole flow, with SaveRecorder
 * collecting its messages and answering its questions. WriteHooks let a test change the folder at
 * fixed points, fail or watch a sync, or ask for an unnamed temporary; snapshots taken before and
 * after show what changed. Cases that need one system or root compile out or skip elsewhere.
 */
#include "savefixtures.h"

class TestReportFile : public QObject
{
    Q_OBJECT

private slots:
    void recognisesWindowsDeviceNames_data();
    void recognisesWindowsDeviceNames();

    void choosesAFolderThatTakesFiles_data();
    void choosesAFolderThatTakesFiles();
    void fallsBackWhenTheWorkingFolderIsGone();

    void longNamesSaveEveryTime_data();
    void longNamesSaveEveryTime();
    void failedWriteLeavesFolderAsItWas_data();
    void failedWriteLeavesFolderAsItWas();

    void neverReplacesAFileThatChangedMeanwhile_data();
    void neverReplacesAFileThatChangedMeanwhile();
    void swapThatTurnsOutWrongLosesNothing_data();
    void swapThatTurnsOutWrongLosesNothing();
    void temporaryOfASaveStillRunningIsKept();
    void savesIntoTheWorkingFolderWhateverItsName_data();
    void savesIntoTheWorkingFolderWhateverItsName();
    void savesIntoAFolderDeeperThanMaxPath();
    void anotherUserSavesIntoADropBox();
    void temporaryIsPrivateUntilComplete_data();
    void temporaryIsPrivateUntilComplete();
    void replaceKeepsWhoMayUseTheFile_data();
    void replaceKeepsWhoMayUseTheFile();
    void temporaryIsHiddenWhileItExists_data();
    void temporaryIsHiddenWhileItExists();
    void killedSaveLeavesNoStrayFile_data();
    void killedSaveLeavesNoStrayFile();
    void removesOnlyItsOwnStaleTemporaries_data();
    void removesOnlyItsOwnStaleTemporaries();
    void homeFallsBackToTheUserDatabase();
    void homeThatIsNoFolderIsNamedAsSuch_data();
    void homeThatIsNoFolderIsNamedAsSuch();
    void homeIsUsedByItsBytes();
    void failedFolderSyncIsReported_data();
    void failedFolderSyncIsReported();
    void deviceNamesAreRefusedBeforeAnyQuestionOnWindows_data();
    void deviceNamesAreRefusedBeforeAnyQuestionOnWindows();
    void heldFileIsRefusedBeforeAnyQuestion_data();
    void heldFileIsRefusedBeforeAnyQuestion();
};

void TestReportFile::recognisesWindowsDeviceNames_data()
{
    // The rows fix the rule. Case is ignored, and only the part before the first dot counts, so
    // AUX.tar.gz is reserved. Spaces before that dot are dropped, but a leading space is not. COM
    // and LPT take a single digit 0 to 9 or superscript one to three, never superscript four or a
    // two-digit number.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("reserved");

    QTest::newRow("CON") << "CON" << true;
    QTest::newRow("con.txt") << "con.txt" << true;
    QTest::newRow("NUL.txt") << "NUL.txt" << true;
    QTest::newRow("Prn.txt") << "Prn.txt" << true;
    QTest::newRow("AUX.tar.gz") << "AUX.tar.gz" << true;
    QTest::newRow("COM1") << "COM1" << true;
    QTest::newRow("LPT9.txt") << "LPT9.txt" << true;
    QTest::newRow("CON .txt") << "CON .txt" << true;
    // clang-format off
    QTest::newRow("CONIN$") << "CONIN$" << true;
    QTest::newRow("conout$.txt") << "conout$.txt" << true;
    QTest::newRow("COM0") << "COM0" << true;
    QTest::newRow("lpt0.txt") << "lpt0.txt" << true;
    QTest::newRow("COM superscript one") << QString::fromUtf8("COM\u00B9.txt") << true;
    QTest::newRow("COM superscript two") << QString::fromUtf8("com\u00B2") << true;
    QTest::newRow("LPT superscript three") << QString::fromUtf8("LPT\u00B3.txt") << true;
    QTest::newRow("LPT superscript four") << QString::fromUtf8("LPT\u2074.txt") << false;
    // CONIN and CONOUT take exactly one dollar sign: without it, or with two, the name is free.
    QTest::newRow("CONIN") << "CONIN.txt" << false;
    QTest::newRow("CONOUT$$") << "CONOUT$$.txt" << false;
    // clang-format on
    QTest::newRow("COM") << "COM.txt" << false;
    QTest::newRow("CONSOLE.txt") << "CONSOLE.txt" << false;
    QTest::newRow("LPT10") << "LPT10" << false;
    QTest::newRow("xCON.txt") << "xCON.txt" << false;
    QTest::newRow(" CON.txt") << " CON.txt" << false;
    QTest::newRow(".txt") << ".txt" << false;
    QTest::newRow("empty") << "" << false;
}

void TestReportFile::recognisesWindowsDeviceNames()
{
    QFETCH(QString, fileName);
    QFETCH(bool, reserved);

    // The check takes the name as a character string, so the superscript rows reach it as single
    // characters.
    QCOMPARE(isWindowsDeviceName(u32(fileName)), reserved);
}

void TestReportFile::choosesAFolderThatTakesFiles_data()
{
    // Each row stages one state of the working folder and of Documents and names the folder that
    // must be chosen. Home always exists and is the last resort.
    QTest::addColumn<QString>("current");   // "ok", "gone" or "read-only"
    QTest::addColumn<QString>("documents"); // "ok", "missing" or "blocked"
    QTest::addColumn<QString>("chosen");    // "current", "documents" or "home"

    QTest::newRow("working folder") << "ok"
                                    << "ok"
                                    << "current";
    QTest::newRow("working folder gone") << "gone"
                                         << "ok"
                                         << "documents";
    QTest::newRow("documents made when missing") << "gone"
                                                 << "missing"
                                                 << "documents";
    // Documents cannot be made here because a plain file stands where its parent folder would be,
    // so the choice falls through to home.
    QTest::newRow("documents cannot be made") << "gone"
                                              << "blocked"
                                              << "home";
#ifdef Q_OS_UNIX
    // Root may write into a folder whatever its mode, so the read-only working folder would still
    // be chosen; the row is added only for other users.
    if (::geteuid() != 0)
        QTest::newRow("working folder read-only") << "read-only"
                                                  << "ok"
                                                  << "documents";
#endif
}

void TestReportFile::choosesAFolderThatTakesFiles()
{
    QFETCH(QString, current);
    QFETCH(QString, documents);
    QFETCH(QString, chosen);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString currentPath = dir.filePath("current");
    // For the blocked row, Documents lies under file, which is written as a plain file below, so
    // making Documents must fail.
    const QString documentsPath = dir.filePath(documents == "blocked" ? "file/Documents" : "home/Documents");
    const QString homePath = dir.filePath("home");
    QVERIFY(QDir().mkpath(homePath));
    // In the gone row the working folder is never made, so ReportFolder::open below is given a
    // path that does not exist.
    if (current != "gone")
        QVERIFY(QDir().mkpath(currentPath));
    std::optional<PermissionRestorer> restore;
    if (current == "read-only") {
        restore.emplace(currentPath);
        QVERIFY(QFile::setPermissions(currentPath, QFile::ReadOwner | QFile::ExeOwner));
    }
    if (documents == "ok")
        QVERIFY(QDir().mkpath(documentsPath));
    if (documents == "blocked")
        QVERIFY(writeFile(dir.filePath("file"), "a file where a folder would go"));

    const QString expected = chosen == "current" ? currentPath : chosen == "documents" ? documentsPath : homePath;
    // The working folder is passed already opened, while Documents and home are passed as paths.
    // The result must be open, and in the missing row Documents must exist afterwards, made by the
    // choice itself.
    const ReportFolder folder = chooseReportFolder(ReportFolder::open(currentPath), documentsPath, homePath);
    QCOMPARE(folder.path(), expected);
    QVERIFY(folder.isOpen());
    if (chosen == "documents")
        QVERIFY(QFileInfo(documentsPath).isDir());
}

void TestReportFile::fallsBackWhenTheWorkingFolderIsGone()
{
#ifndef Q_OS_UNIX
    QSKIP("a working folder cannot be removed while in use here");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.filePath("home");
    QVERIFY(QDir().mkpath(home));
    // HOME and XDG_CONFIG_HOME point into the temporary folder, so the default Documents comes
    // from a home the test controls and no settings in the real user's configuration can move it.
    const EnvironmentRestorer restoreHome("HOME"), restoreConfig("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    QVERIFY(QDir().mkpath(dir.filePath("gone")));
    // Once this folder is removed, the working folder no longer exists when chooseReportFolder
    // runs without arguments.
    const WorkingFolderRestorer restoreFolder(dir.filePath("gone"));
    QVERIFY(QDir().rmdir(dir.filePath("gone")));

    const ReportFolder chosen = chooseReportFolder();
    // The temporary home has no Documents to begin with, so the fallback must make it, as the
    // isDir check confirms.
    QCOMPARE(chosen.path(), QDir(home).filePath("Documents"));
    QVERIFY(chosen.isOpen());
    QVERIFY(QFileInfo(chosen.path()).isDir());
#endif
}

void TestReportFile::longNamesSaveEveryTime_data()
{
    // Each looped row's base is 4 characters short of its byte count, so with .txt the report name
    // is exactly 245, 250 or 255 bytes long.
    QTest::addColumn<QString>("baseString");
    // Names of 245 to 255 bytes once left no room for the temporary file's
    // longer name.
    for (const int bytes : {245, 250, 255})
        QTest::addRow("%d bytes", bytes) << QString(bytes - 4, u'x');
    // 125 characters of two bytes each in UTF-8, plus x, make 251 bytes, and .txt brings the name
    // to 255 bytes.
    QTest::newRow("255 bytes of two-byte characters and .txt") << QString(125, QChar(0xE9)) + "x";
}

void TestReportFile::longNamesSaveEveryTime()
{
    QFETCH(QString, baseString);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const StageReport first = makeStageReport(entered(u32(baseString)));
    const StageReport second = makeStageReport(fullRound(u32(baseString)));
    // The order is first, second, first again. The second and third writes replace an existing
    // report, so each needs a temporary beside a full-length name, and the last one decides the
    // content checked below.
    for (const StageReport *report : {&first, &second, &first}) {
        const WriteResult result = writeStageReport(*report, dir.path());
        QVERIFY2(result.ok, qPrintable(result.error));
    }
    // Only the report's name is left, so no temporary outlived any of the three writes.
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{baseString + ".txt"});
    QCOMPARE(readAll(dir.filePath(baseString + ".txt")), reportBytes(first));
}

void TestReportFile::failedWriteLeavesFolderAsItWas_data()
{
    QTest::addColumn<QString>("baseString");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("earlierFile");
    // reason is the exact text writeStageReport must give in result.error for the row's cause.
    QTest::addColumn<QString>("reason");

    QTest::newRow("directory with the report's name")
        << "Marble" << Obstacle::DirectoryInTheWay << QString() << "the name is taken by a folder";
    // 252 x's and .txt make a 256-byte name, which the row expects to be refused as too long.
    QTest::newRow("name too long for the file system")
        << QString(252, u'x') << Obstacle::None << QString() << "the name is too long for a file name";
    QTest::newRow("folder removed") << "Marble" << Obstacle::FolderRemoved << QString() << "the folder does not exist";
    // earlierFile puts an old report in place first, so the failing sync happens during a replace,
    // and the old report must come through unchanged.
    QTest::newRow("sync fails") << "Marble" << Obstacle::SyncFails << "Marble.txt"
                                << "the disk reported an input/output error";
#ifdef Q_OS_UNIX
    // Every kind of link shares one reason, and pipes and devices share another, so the error
    // names the kind of entry in the way rather than the exact case.
    const QString link = "the name is taken by a link, which is never written through";
    const QString special = "the name is taken by a special file (a pipe, socket or device)";
    QTest::newRow("link to a file in another folder")
        << "Marble" << Obstacle::LinkToAFileElsewhere << QString() << link;
    QTest::newRow("dangling link") << "Marble" << Obstacle::DanglingLink << QString() << link;
    QTest::newRow("looping link") << "Marble" << Obstacle::LoopingLink << QString() << link;
    QTest::newRow("named pipe") << "Marble" << Obstacle::Fifo << QString() << special;
    QTest::newRow("device node") << "Marble" << Obstacle::DeviceNode << QString() << special;
    // The write stopped part-way also runs over an earlier report, so a half-written temporary
    // must neither replace it nor stay behind.
    QTest::newRow("write stopped part-way") << "Marble" << Obstacle::FileSizeLimit << "Marble.txt"
                                            << "the file would be larger than allowed";
#endif
}

void TestReportFile::failedWriteLeavesFolderAsItWas()
{
    QFETCH(QString, baseString);
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, earlierFile);
    QFETCH(QString, reason);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath("folder"), elsewhere = root.filePath("elsewhere");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
    const StageReport report = makeStageReport(fullRound(u32(baseString)));
    if (!earlierFile.isEmpty())
        QVERIFY(writeFile(QDir(folder).filePath(earlierFile), "An earlier report\r\n"));
    // The obstacle takes the report's own file name, so it sits exactly where the write would
    // land. An obstacle this system cannot make skips the row.
    if (!placeObstacle(obstacle, folder, qs(report.fileName), elsewhere))
        QSKIP("this system cannot make that obstacle here");
    // The snapshot covers root, so elsewhere is compared too, and a write through a link into it
    // would show.
    const QMap<QString, QByteArray> before = snapshot(root.path());

    WriteResult result;
    // The size limit is a local of this branch, so it is lifted before the checks below. The
    // FileSizeLimit row is only added on POSIX systems, so elsewhere this branch is never taken.
    if (obstacle == Obstacle::FileSizeLimit) {
#ifdef Q_OS_UNIX
        // Room for a line or two of the report, not for all of it.
        FileSizeLimit limit(64);
        if (!limit.active())
            QSKIP("cannot lower the file size limit here");
        result = writeStageReport(report, folder);
#endif
    } else {
        WriteHooks hooks;
        if (obstacle == Obstacle::SyncFails)
            hooks.syncFile = failingSync;
        result = writeStageReport(report, folder, hooks);
    }

    QVERIFY(!result.ok);
    QCOMPARE(result.error, reason);
    // Bytes, names, links and special files must all match the snapshot taken before: nothing was
    // written, removed or left behind.
    QCOMPARE(snapshot(root.path()), before);
}

void TestReportFile::neverReplacesAFileThatChangedMeanwhile_data()
{
    // A null earlierContent means no file at the name before the save. change is stored as an int
    // because no Qt metatype is declared for Change, unlike Obstacle.
    QTest::addColumn<QByteArray>("earlierContent"); // none when null
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("whileAsked"); // else just before the replace

    const QByteArray report = exactReport(), notes = "eggs\nflour\n";
    // clang-format off
    QTest::newRow("a file appears where none was, just before the replace") << QByteArray() << int(Change::Appears) << false;
    QTest::newRow("the user's file swapped in for a report, just before the replace") << report << int(Change::SwappedIn) << false;
    QTest::newRow("a report edited in place, just before the replace") << report << int(Change::EditedInPlace) << false;
    QTest::newRow("a report removed, just before the replace") << report << int(Change::Removed) << false;
    QTest::newRow("another file swapped in while the question is open") << notes << int(Change::SwappedIn) << true;
    QTest::newRow("the file asked about edited while the question is open") << notes << int(Change::EditedInPlace) << true;
    // clang-format on
}

void TestReportFile::neverReplacesAFileThatChangedMeanwhile()
{
    QFETCH(QByteArray, earlierContent);
    QFETCH(int, change);
    QFETCH(bool, whileAsked);

    // Each row runs once with an unnamed temporary and once with a named one, in a fresh folder
    // each time.
    for (const bool unnamed : {true, false}) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("Marble.txt");
        if (!earlierContent.isNull())
            QVERIFY(writeFile(path, earlierContent));
        const QByteArray thesis = "Chapter 1\r\nThe user's own words.\r\n";
        // expected stays null only in the Removed case, where the folder must end empty.
        QByteArray expected;
        // makeChange runs in the middle of the save, called from beforeReplace or from the
        // question box, and records in expected what must stand at the name afterwards.
        const auto makeChange = [&] {
            switch (Change(change)) {
            case Change::Appears:
                writeFile(path, thesis);
                expected = thesis;
                break;
            case Change::SwappedIn:
                writeFile(dir.filePath("thesis.txt"), thesis);
                // renameOver replaces the name in one step, so a different file with other content
                // stands at the name, not an edited copy.
                renameOver(dir.filePath("thesis.txt"), path);
                expected = thesis;
                break;
            case Change::EditedInPlace: {
                // Appending keeps the same file at the name and changes its content, so expected
                // is the earlier bytes plus the appended line.
                QFile file(path);
                file.open(QIODevice::Append);
                file.write("My notes.\r\n");
                expected = earlierContent + "My notes.\r\n";
                break;
            }
            case Change::Removed:
                QFile::remove(path);
                break;
            }
        };

        SaveRecorder boxes;
        WriteHooks hooks;
        hooks.unnamedTemporary = unnamed;
        if (whileAsked) {
            boxes.answers << true;
            boxes.whileAsked = makeChange;
        } else {
            hooks.beforeReplace = makeChange;
        }
        const Text fileName = U"Marble.txt";
        saveStageReport(entered(U"Marble"), boxes.dialogs(), dir.path(), hooks);

        // The notice comes first and the failure second, with the changed-file reason. Whatever
        // the change left at the name must still be there, untouched.
        QCOMPARE(boxes.messages.size(), 2);
        QCOMPARE(boxes.messages[1], saveFailureText(fileName, dir.path(), "the file changed while it was being saved"));
        QCOMPARE(readAll(path), expected);
        // Only the report's name may remain, or nothing when the change removed it, so neither a
        // temporary nor the new report is left.
        QCOMPARE(snapshot(dir.path()).keys(), expected.isNull() ? QStringList() : QStringList{"Marble.txt"});
    }
}

void TestReportFile::swapThatTurnsOutWrongLosesNothing_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("another file had taken the report's place: swapped once") << "swapped once";
    QTest::newRow("and another took the new report's: swapped twice") << "swapped twice";
    QTest::newRow("the report edited in place") << "edited in place";
}

void TestReportFile::swapThatTurnsOutWrongLosesNothing()
{
#ifndef Q_OS_LINUX
    QSKIP("only Linux swaps two names in one step");
#else
    QFETCH(QString, change);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Marble.txt");
    QVERIFY(writeFile(path, exactReport()));
    const QByteArray thesis = "Chapter 1\r\nThe user's own words.\r\n", letter = "Dear Ann,\r\n";
    bool swapped = false;
    WriteHooks hooks;
    // afterSwap runs once the save has exchanged its temporary with the report. At that point the
    // old report goes by the temporary name and the new one by the report's name.
    hooks.afterSwap = [&] {
        swapped = true;
        // The old file goes by the temporary name now.
        const QStringList temporaries = QDir(dir.path()).entryList({".kvt-*.tmp"}, QDir::Files | QDir::Hidden);
        QCOMPARE(temporaries.size(), 1);
        const QString temporary = dir.filePath(temporaries[0]);
        // Editing in place appends to the old report under the temporary name and returns, leaving
        // that same file where it is.
        if (change == "edited in place") {
            QFile file(temporary);
            QVERIFY(file.open(QIODevice::Append) && file.write("My notes.\r\n") > 0);
            return;
        }
        // In both swapped cases, the user's thesis replaces the old report under the temporary
        // name, so the file there is no longer the one the save moved aside.
        QVERIFY(writeFile(dir.filePath("thesis.txt"), thesis) && renameOver(dir.filePath("thesis.txt"), temporary));
        // In the twice case, a letter also replaces the new report at the report's name.
        if (change == "swapped twice")
            QVERIFY(writeFile(dir.filePath("letter.txt"), letter) && renameOver(dir.filePath("letter.txt"), path));
    };
    SaveRecorder boxes;
    saveStageReport(fullRound(U"Marble"), boxes.dialogs(), dir.path(), hooks);
    QVERIFY(swapped);

    const QString reason = "the file changed while it was being saved";
    // The end states show the save putting back whatever stands under the temporary name and
    // keeping nothing of its new report: the thesis, or the edited old report, ends at the
    // report's name.
    QMap<QString, QByteArray> after{{"Marble.txt", thesis}};
    QString told = saveFailureText(U"Marble.txt", dir.path(), reason);
    if (change == "edited in place") {
        after["Marble.txt"] = exactReport() + "My notes.\r\n";
    } else if (change == "swapped twice") {
        // The letter found at the report's name is kept beside it as Marble.txt.kept, and the
        // failure message says where.
        after["Marble.txt.kept"] = letter;
        told = saveFailureText(U"Marble.txt", dir.path(),
                               reason + "; the file found in its place is kept as " + Fsi + "Marble.txt.kept" + Pdi);
    }
    QCOMPARE(boxes.messages.value(1), told);
    // The whole folder is compared, so no temporary and no copy of the new report may remain.
    QCOMPARE(snapshot(dir.path()), after);
#endif
}

void TestReportFile::temporaryOfASaveStillRunningIsKept()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows keeps a file open without sharing from being removed");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A save that has held its temporary for longer than a minute.
    const QString temporary = dir.filePath(".kvt-0123456789ab.tmp");
    QVERIFY(writeFile(temporary, "half a rep"));
    QVERIFY(setAge(temporary, 120));
    // An exclusive flock on the temporary marks a save still running, so the first save must leave
    // the file even though it is two minutes old.
    const int held = ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    QVERIFY2(writeStageReport(makeStageReport(entered(U"Marble")), dir.path()).ok, "first save");
    QVERIFY(QFileInfo::exists(temporary));

    // Once that save has ended, its file is one left behind.
    ::close(held);
    QVERIFY2(writeStageReport(makeStageReport(entered(U"Marble")), dir.path()).ok, "second save");
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"Marble.txt"});
#endif
}

void TestReportFile::savesIntoTheWorkingFolderWhateverItsName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("a name that is no UTF-8, beside its decoded twin") << "undecodable";
    QTest::newRow("deeper than PATH_MAX") << "deep";
}

void TestReportFile::savesIntoTheWorkingFolderWhateverItsName()
{
    QFETCH(QString, folder);
#ifndef Q_OS_UNIX
    QSKIP("folder names are UTF-16 here, and long paths are tested through \\\\?\\");
#else
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray base = QFile::encodeName(root.path());
    // Documents of a home of its own, so a wrong choice shows.
    const EnvironmentRestorer restoreHome("HOME"), restoreConfig("XDG_CONFIG_HOME");
    qputenv("HOME", base + "/home");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    // shownFolder is the path the notice must show: the decoded name in the undecodable row, and
    // the full deep path in the other.
    QString shownFolder = root.path();
    {
        const WorkingFolderRestorer restoreFolder;
        if (folder == "undecodable") {
            // Two sibling folders are made: one whose name holds a byte that is not UTF-8, and its
            // decoded twin. The save runs in the first and must write there, not into the twin
            // whose name the notice shows.
            QCOMPARE(::mkdir(base + "/Fotos-M\xfcnchen", 0755), 0);
            QCOMPARE(::mkdir(base + "/Fotos-M\xef\xbf\xbdnchen", 0755), 0);
            QCOMPARE(::chdir(base + "/Fotos-M\xfcnchen"), 0);
            shownFolder += QString::fromUtf8("/Fotos-M\xef\xbf\xbdnchen");
        } else {
            QCOMPARE(::chdir(base.constData()), 0);
            // Each level is entered by a relative chdir, as the full path soon passes PATH_MAX:
            // twenty levels of a slash and 250 characters add 5020 characters to the root's path.
            const QByteArray name(250, 'd');
            for (int depth = 0; depth < 20; ++depth) {
                QCOMPARE(::mkdir(name.constData(), 0755), 0);
                QCOMPARE(::chdir(name.constData()), 0);
                shownFolder += "/" + QString::fromLatin1(name);
            }
            QVERIFY(shownFolder.size() > PATH_MAX);
        }

        SaveRecorder boxes;
        // An empty folder argument leaves the choice to the save, and the working folder must win.
        saveStageReport(entered(U"Marble"), boxes.dialogs(), {});
        QCOMPARE(boxes.messages, QStringList{saveNotice(U"Marble.txt", shownFolder, false)});
        // A relative name opens the report in the working folder, whatever its full path.
        QFile written("Marble.txt");
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), exactReport());
    }
    // The home's Documents must hold no report, so no fallback was taken.
    QVERIFY(!QFileInfo::exists(root.filePath("home/Documents/Marble.txt")));
    if (folder == "undecodable")
        QVERIFY(QDir(QString::fromUtf8(base + "/Fotos-M\xef\xbf\xbdnchen")).isEmpty());
    // QDir stops at PATH_MAX; rm does not.
    QCOMPARE(QProcess::execute("rm", {"-rf", "--", root.path()}), 0);
#endif
}

void TestReportFile::savesIntoAFolderDeeperThanMaxPath()
{
#ifndef Q_OS_WIN
    QSKIP("POSIX systems hold the working folder by a descriptor instead, tested above");
#else
    const auto longPath = [](const QString &path) {
        return (QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(path)).toStdWString();
    };
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QStringList levels{root.path()};
    // Four levels of 100 characters plus a separator each add 404 characters, taking the path past
    // MAX_PATH whatever the root's length.
    for (int depth = 0; depth < 4; ++depth) {
        levels << levels.last() + "/" + QString(100, u'd');
        QVERIFY(CreateDirectoryW(longPath(levels.last()).c_str(), nullptr));
    }
    const QString folder = levels.last();
    QVERIFY(folder.size() > MAX_PATH);

    SaveRecorder boxes;
    // The save gets the plain path without the prefix, and the notice must show it as given.
    saveStageReport(entered(U"Marble"), boxes.dialogs(), folder);
    QCOMPARE(boxes.messages, QStringList{saveNotice(U"Marble.txt", folder, false)});
    const std::wstring file = longPath(folder + "/Marble.txt");
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(h != INVALID_HANDLE_VALUE);
    // One read of up to 4096 bytes is made, and written is cut to the bytes read before it is
    // compared.
    QByteArray written(4096, '\0');
    DWORD got = 0;
    const bool read = ReadFile(h, written.data(), DWORD(written.size()), &got, nullptr);
    CloseHandle(h);
    written.truncate(got);
    QVERIFY(read);
    QCOMPARE(written, exactReport());
    QVERIFY(DeleteFileW(file.c_str()));
    // Folders are removed deepest first, down to but not including root, which QTemporaryDir
    // removes.
    while (levels.size() > 1)
        QVERIFY(RemoveDirectoryW(longPath(levels.takeLast()).c_str()));
#endif
}

void TestReportFile::anotherUserSavesIntoADropBox()
{
#ifndef Q_OS_UNIX
    QSKIP("a folder one may write but not read is a POSIX matter");
#else
    if (::geteuid() != 0)
        QSKIP("acting as a second user needs root");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const PermissionRestorer restore(root.path());
    // The root is opened to everyone so that nobody can reach the drop box inside it.
    QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
    const QString dropBox = root.filePath("drop box");
    QVERIFY(QDir().mkpath(dropBox));
    // Mode 01733 lets others create files in the folder and pass through it but not list it, and
    // the sticky bit keeps them from removing files they do not own. The save must therefore work
    // without reading what is there.
    QVERIFY(::chmod(QFile::encodeName(dropBox).constData(), 01733) == 0);

    // The child's messages come back through a pipe, since its memory is its own after fork.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    // Return codes: 3 when giving up root fails, 4 when the pipe write falls short, and 0
    // otherwise.
    const int status = inChild([&] {
        ::close(fds[0]);
        if (!becomeNobody())
            return 3;
        SaveRecorder boxes;
        saveStageReport(entered(U"Marble"), boxes.dialogs(), dropBox);
        const QByteArray text = boxes.messages.join('\n').toUtf8();
        return ::write(fds[1], text.constData(), size_t(text.size())) == text.size() ? 0 : 4;
    });
    ::close(fds[1]);
    QByteArray said;
    char buffer[4096];
    // The parent has closed its write end, so read returns 0 once the child has exited and closed
    // the other end.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(fds[0]);

    QCOMPARE(status, 0);
    QCOMPARE(QString::fromUtf8(said), saveNotice(U"Marble.txt", dropBox, false));
    const QFileInfo written(QDir(dropBox).filePath("Marble.txt"));
    // The report belongs to nobody, the user who saved it.
    QCOMPARE(written.ownerId(), uint(Nobody));
    QCOMPARE(readAll(written.filePath()), exactReport());
#endif
}

void TestReportFile::temporaryIsPrivateUntilComplete_data()
{
    // A negative earlierMode means no earlier report. anotherUsers gives the earlier report to
    // nobody before root saves over it.
    QTest::addColumn<int>("earlierMode"); // none when negative
    QTest::addColumn<bool>("anotherUsers");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("finalMode");

    // clang-format off
    QTest::newRow("a new file, umask 022") << -1 << false << 022 << 0644;
    // A new file gets 0666 less the umask: 022 gives 0644, 0 gives 0666 and 077 gives 0600.
    QTest::newRow("a new file, umask 0") << -1 << false << 0 << 0666;
    QTest::newRow("a new file, umask 077") << -1 << false << 077 << 0600;
    // An earlier report keeps its mode whatever the umask.
    QTest::newRow("the user's private report") << 0600 << false << 022 << 0600;
    QTest::newRow("the user's report 0640, umask 0") << 0640 << false << 0 << 0640;
    // From 07755 only the three special bits go, leaving 0755.
    QTest::newRow("set-user-ID, set-group-ID and sticky bits are dropped") << 07755 << false << 022 << 0755;
    // Umask 027 would give a new file 0640, but the earlier file's owner, group and 0644 are kept.
    QTest::newRow("another user's report, replaced by root: its owner and mode kept") << 0644 << true << 027 << 0644;
    // clang-format on
}

void TestReportFile::temporaryIsPrivateUntilComplete()
{
#ifndef Q_OS_UNIX
    QSKIP("file modes are a POSIX matter");
#else
    QFETCH(int, earlierMode);
    QFETCH(bool, anotherUsers);
    QFETCH(int, mask);
    QFETCH(int, finalMode);
    if (anotherUsers && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    // Each row runs with an unnamed temporary and with a named one.
    for (const bool unnamed : {true, false}) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("Marble.txt");
        const QByteArray encoded = QFile::encodeName(path);
        if (earlierMode >= 0) {
            QVERIFY(writeFile(path, exactReport()));
            if (anotherUsers)
                QCOMPARE(::chown(encoded.constData(), Nobody, NoGroup), 0);
            QCOMPARE(::chmod(encoded.constData(), mode_t(earlierMode)), 0);
        }
        const QStringList before = snapshot(dir.path()).keys();
        const UmaskRestorer restoreUmask{mode_t(mask)};
        // seen is shared with recordingSync, so it is reset and pointed at this pass's folder
        // before each write.
        seen = SeenWhileSyncing();
        seen.folder = dir.path();
        WriteHooks hooks;
        hooks.syncFile = recordingSync;
        hooks.unnamedTemporary = unnamed;
        const WriteResult result = writeStageReport(makeStageReport(fullRound(U"Marble")), dir.path(), hooks);
        QVERIFY2(result.ok, qPrintable(result.error));

        // While being synced, before it has its final name, the temporary is 0600 whatever mode
        // the report ends with.
        QCOMPARE(seen.mode, 0600u);
        // An unnamed temporary adds no entry to the folder, hidden or not, while it is written.
        if (unnamed)
            QCOMPARE(seen.entries, before); // and no name to open it by
        struct stat st
        {
        };
        QCOMPARE(::stat(encoded.constData(), &st), 0);
        QCOMPARE(unsigned(st.st_mode & 07777), unsigned(finalMode));
        // The owner is nobody only in the root row; otherwise the file belongs to the running
        // user.
        QCOMPARE(st.st_uid, anotherUsers ? Nobody : ::geteuid());
        if (anotherUsers)
            QCOMPARE(st.st_gid, NoGroup);
    }
#endif
}

#ifdef Q_OS_UNIX
namespace {

// Debian's fixed ids: the users group, and the daemon user and group.
constexpr gid_t Users = 100;
constexpr uid_t Daemon = 1;

// A file's ACL as getfacl lists it, one entry a line, without comments.
QString aclOf(const QString &path)
{
    // getfacl runs on the path with its header lines left out. A failure comes back as text, so a
    // comparison that fails shows why.
    QProcess getfacl;
    getfacl.start("getfacl", {"--omit-header", "--absolute-names", path});
    if (!getfacl.waitForFinished() || getfacl.exitCode() != 0)
        return "<getfacl failed: " + QString::fromLocal8Bit(getfacl.readAllStandardError()) + ">";
    return QString::fromLocal8Bit(getfacl.readAllStandardOutput()).trimmed();
}

QByteArray userAttribute(const QString &path)
{
    QByteArray value(256, '\0');
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), "user.note", value.data(), size_t(value.size()));
    return n < 0 ? QByteArray("<none>") : value.left(n);
}

} // namespace
#endif

void TestReportFile::replaceKeepsWhoMayUseTheFile_data()
{
    // Each row stages a report in a shared folder and saves over it, as root or as nobody in the
    // users group. It names the question expected and the owner, group and mode the new file must
    // end with.
    QTest::addColumn<bool>("asRoot"); // else as nobody, a member of users
    QTest::addColumn<int>("owner");   // of the file found
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("acl"); // setfacl -m entries, or none
    QTest::addColumn<bool>("twoNames");
    QTest::addColumn<QString>("state"); // what the question says of the file; "-" for no question
    QTest::addColumn<QString>("lost");  // and of what the replace cannot keep
    QTest::addColumn<int>("ownerAfter");
    QTest::addColumn<int>("groupAfter");
    QTest::addColumn<int>("modeAfter");

#ifdef Q_OS_UNIX
    // The question names the file's owner only when someone other than the saver owns it.
    const QString nobody = " and belongs to " + Fsi + "nobody" + Pdi;
    const QString daemon = " and belongs to " + Fsi + "daemon" + Pdi;
    const int n = int(Nobody), ng = int(NoGroup), u = int(Users), d = int(Daemon);
    // clang-format off
    QTest::newRow("root saves over a user's private report: asked, owner and mode kept")
        << true << n << ng << 0600 << QString() << false << nobody << QString() << n << ng << 0600;
    // The saver owns the report and is in its group, so it is replaced without a question, with
    // its ACL and attribute kept.
    QTest::newRow("the user's own report with an ACL and an attribute: silent, all kept")
        << false << n << u << 0640 << QString("u:daemon:r,g::r") << false << QString("-") << QString() << n << u << 0640;
    QTest::newRow("another user's file the user may write: asked, becomes the user's")
        << false << d << u << 0664 << QString() << false << daemon << QString(" The new file will belong to you.") << n << u << 0664;
    // The new file keeps 0644 and is never given wider access than the file it replaces.
    QTest::newRow("another user's file the user may not write: asked, never wider")
        << false << d << u << 0644 << QString() << false << daemon + " and is read-only"
        << QString(" The new file will belong to you.") << n << u << 0644;
    // The saver is not in daemon's group, so the new file gets the saver's own group. The group's
    // read access is dropped, leaving 0600.
    QTest::newRow("the user's report in a group the user is not in: asked, the group's access goes")
        << false << n << d << 0640 << QString() << false << QString() << QString(" The new file will belong to your group.") << n << ng << 0600;
    // A second name keeps pointing at the old content, which the question warns of and the end of
    // the test checks.
    QTest::newRow("the user's report with a second name: asked")
        << false << n << u << 0644 << QString() << true << QString()
        << QString(" Its other names (hard links) will keep the old content.") << n << u << 0644;
    // clang-format on
#endif
}

void TestReportFile::replaceKeepsWhoMayUseTheFile()
{
#ifndef Q_OS_UNIX
    QSKIP("owners, groups and modes as POSIX systems keep them");
#else
    QFETCH(bool, asRoot);
    QFETCH(int, owner);
    QFETCH(int, group);
    QFETCH(int, mode);
    QFETCH(QString, acl);
    QFETCH(bool, twoNames);
    QFETCH(QString, state);
    QFETCH(QString, lost);
    QFETCH(int, ownerAfter);
    QFETCH(int, groupAfter);
    QFETCH(int, modeAfter);
    if (::geteuid() != 0)
        QSKIP("staging other users' files needs root");

    // A folder shared by the users group, without the set-group-ID bit.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath("shared");
    QVERIFY(QDir().mkdir(folder));
    const QByteArray folderPath = QFile::encodeName(folder);
    // The shared folder belongs to root and the users group with mode 0775, so members of users
    // may create files in it, and root's 0755 lets them reach it.
    QCOMPARE(::chown(folderPath.constData(), 0, Users), 0);
    QCOMPARE(::chmod(folderPath.constData(), 0775), 0);
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString path = QDir(folder).filePath("Marble.txt");
    const QByteArray encoded = QFile::encodeName(path);
    QVERIFY(writeFile(path, exactReport()));
    QCOMPARE(::chown(encoded.constData(), uid_t(owner), gid_t(group)), 0);
    QCOMPARE(::chmod(encoded.constData(), mode_t(mode)), 0);
    // An extended attribute, and in one row an ACL, are set so the test can see whether they
    // survive the replace.
    QCOMPARE(::setxattr(encoded.constData(), "user.note", "kept", 4, 0), 0);
    if (!acl.isEmpty())
        QCOMPARE(QProcess::execute("setfacl", {"-m", acl, path}), 0);
    const QString aclBefore = aclOf(path);
    const QString secondName = root.filePath("second name.txt");
    if (twoNames)
        QCOMPARE(::link(encoded.constData(), QFile::encodeName(secondName).constData()), 0);

    const NameRecord record = fullRound(U"Marble");
    // The question is built from the row's state and lost texts around the fixed wording. An empty
    // state still expects a question; only - expects none.
    const QString expected = state == "-" ? QString()
                                          : Fsi + "Marble.txt" + Pdi + " already exists in " + Fsi + folder + Pdi +
                                                state + ". Do you want to replace it?" + lost;
    // The child does the save so that the parent keeps root for the checks, and the child's return
    // code tells which of its checks failed.
    const int status = inChild([&] {
        const gid_t users[] = {Users};
        // The supplementary groups are set before the group, and the group before the user, since
        // after setuid the process may no longer change either.
        if (!asRoot && !(::setgroups(1, users) == 0 && ::setgid(NoGroup) == 0 && ::setuid(Nobody) == 0))
            return 3;
        SaveRecorder boxes;
        boxes.answers << true;
        saveStageReport(record, boxes.dialogs(), folder);
        if (boxes.questions != (expected.isEmpty() ? QStringList() : QStringList{expected})) {
            qWarning("asked: %s", qPrintable(boxes.questions.join(u'|')));
            return 1;
        }
        if (boxes.messages.size() != 1) {
            qWarning("told: %s", qPrintable(boxes.messages.join(u'|')));
            return 2;
        }
        return 0;
    });
    QCOMPARE(status, 0);

    // The parent reads the results back from disk after the child has exited.
    QCOMPARE(readAll(path), reportBytes(makeStageReport(record)));
    struct stat st
    {
    };
    QCOMPARE(::stat(encoded.constData(), &st), 0);
    QCOMPARE(int(st.st_uid), ownerAfter);
    QCOMPARE(int(st.st_gid), groupAfter);
    QCOMPARE(int(st.st_mode & 07777), modeAfter);
    QCOMPARE(userAttribute(path), QByteArray("kept"));
    // The ACL must be unchanged only where the group was kept.
    if (group == groupAfter)
        QCOMPARE(aclOf(path), aclBefore);
    // The second name still shows the old report, so the replace put a new file at the name
    // instead of writing into the old one.
    if (twoNames)
        QCOMPARE(readAll(secondName), exactReport());
#endif
}

void TestReportFile::temporaryIsHiddenWhileItExists_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("without a name where the system allows") << true;
    QTest::newRow("under a temporary name") << false;
}

void TestReportFile::temporaryIsHiddenWhileItExists()
{
    QFETCH(bool, unnamed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("Marble.txt"), exactReport()));
    seen = SeenWhileSyncing();
    seen.folder = dir.path();
    WriteHooks hooks;
    hooks.syncFile = recordingSync;
    hooks.unnamedTemporary = unnamed;
    QVERIFY(writeStageReport(makeStageReport(fullRound(U"Marble")), dir.path(), hooks).ok);
    // Hidden by its name on POSIX systems, by its attribute on Windows.
    QCOMPARE(seen.visibleEntries, QStringList{"Marble.txt"});
    // seen.entries includes hidden names and the report, so it is empty only if the sync hook
    // never ran.
    QVERIFY(!seen.entries.isEmpty());
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"Marble.txt"});
    // The temporary's hidden state must not carry over to the final report.
    QVERIFY(!QFileInfo(dir.filePath("Marble.txt")).isHidden());
}

void TestReportFile::killedSaveLeavesNoStrayFile_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("the temporary file has no name until complete") << true;
    QTest::newRow("a named one goes with the next save once a minute old") << false;
}

void TestReportFile::killedSaveLeavesNoStrayFile()
{
#ifndef Q_OS_UNIX
    QSKIP("killing a save part-way needs fork()");
#else
    QFETCH(bool, unnamed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("Marble.txt"), exactReport()));
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    // Killed at the worst moment: the file is written, but not yet synced.
    const int status = inChild([&] {
        WriteHooks hooks;
        hooks.unnamedTemporary = unnamed;
        // The sync hook kills the child in the middle of the write, so its return is never reached
        // and no cleanup in the save can run.
        hooks.syncFile = [](qintptr) {
            ::raise(SIGKILL);
            return false;
        };
        writeStageReport(makeStageReport(fullRound(U"Marble")), dir.path(), hooks);
        return 0;
    });
    // inChild gives minus the signal number for a child ended by a signal.
    QCOMPARE(status, -SIGKILL);
    if (unnamed) {
        // With an unnamed temporary, the folder is exactly as before, bytes included.
        QCOMPARE(snapshot(dir.path()), before);
        return;
    }
    QStringList stray = snapshot(dir.path()).keys();
    stray.removeOne("Marble.txt");
    // A named temporary stays behind as exactly one stray entry.
    QCOMPARE(stray.size(), 1);

    // A young one may be a save still running elsewhere.
    QVERIFY(writeStageReport(makeStageReport(entered(U"Marble")), dir.path()).ok);
    // A stray younger than a minute is kept by the next save. QMap sorts its keys, and the leading
    // dot puts the stray's name before Marble.txt.
    QCOMPARE(snapshot(dir.path()).keys(), QStringList({stray[0], "Marble.txt"}));
    // Once aged two minutes, the stray is removed by the next save.
    QVERIFY(setAge(dir.filePath(stray[0]), 2 * 60));
    QVERIFY(writeStageReport(makeStageReport(entered(U"Marble")), dir.path()).ok);
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{"Marble.txt"});
    QCOMPARE(readAll(dir.filePath("Marble.txt")), exactReport());
#endif
}

void TestReportFile::removesOnlyItsOwnStaleTemporaries_data()
{
    // The rows check each part of the rule for removing a temporary. The name must be a leading
    // dot, kvt-, twelve lower-case digits and .tmp. The entry must be a plain file rather than a
    // folder or link, owned by the running user, and older than a minute, so 120 seconds goes and
    // 10 stays.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "file", "folder" or "link"
    QTest::addColumn<int>("age");      // seconds
    QTest::addColumn<bool>("anotherUsers");
    QTest::addColumn<bool>("removed");

    const QString temporary = ".kvt-0123456789ab.tmp";
    // clang-format off
    QTest::newRow("its own, two minutes old") << temporary << "file" << 120 << false << true;
    QTest::newRow("its own, ten seconds old") << temporary << "file" << 10 << false << false;
    QTest::newRow("a folder of that name") << temporary << "folder" << 120 << false << false;
    QTest::newRow("upper-case digits") << ".kvt-0123456789AB.tmp" << "file" << 120 << false << false;
    QTest::newRow("eleven digits") << ".kvt-0123456789a.tmp" << "file" << 120 << false << false;
    QTest::newRow("without the dot") << "kvt-0123456789ab.tmp" << "file" << 120 << false << false;
#ifdef Q_OS_UNIX
    QTest::newRow("a link of that name") << temporary << "link" << 120 << false << false;
    if (::geteuid() == 0)
        QTest::newRow("another user's") << temporary << "file" << 120 << true << false;
#endif
    // clang-format on
}

void TestReportFile::removesOnlyItsOwnStaleTemporaries()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, age);
    QFETCH(bool, anotherUsers);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    // The file looks like the start of a report, so only its name, kind, owner and age can decide.
    if (kind == "file")
        QVERIFY(writeFile(path, "From the base string 'Mar"));
    else if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir(name));
    else
        QVERIFY(QFile::link("Marble.txt", path));
#ifdef Q_OS_UNIX
    if (anotherUsers)
        QCOMPARE(::lchown(QFile::encodeName(path).constData(), Nobody, NoGroup), 0);
#else
    Q_UNUSED(anotherUsers);
#endif
    // setAge sets the entry's own time, links included.
    QVERIFY(setAge(path, age));
    QVERIFY(writeStageReport(makeStageReport(entered(U"Marble")), dir.path()).ok);

    // The report is written in every row, whatever happens to the other entry.
    QCOMPARE(snapshot(dir.path()).keys().contains(name), !removed);
    QCOMPARE(readAll(dir.filePath("Marble.txt")), exactReport());
}

void TestReportFile::homeFallsBackToTheUserDatabase()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows gives the profile folder without HOME");
#else
    // The passwd entry of the effective user gives the expected home, and the check needs a home
    // other than /.
    const passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user && user->pw_dir);
    const QString home = QFile::decodeName(user->pw_dir);
    QVERIFY(home != "/");
    const EnvironmentRestorer restoreHome("HOME");
    qunsetenv("HOME");
    // With HOME unset, the home comes from the user database, and Documents sits directly under
    // it.
    QCOMPARE(homeFolder(), home);
    QCOMPARE(documentsFolder(), home + "/Documents");
#endif
}

void TestReportFile::homeThatIsNoFolderIsNamedAsSuch_data()
{
    QTest::addColumn<bool>("aFile"); // else nothing at all
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file") << true << "that is not a folder";
    QTest::newRow("a home that never existed") << false << "the folder does not exist";
}

void TestReportFile::homeThatIsNoFolderIsNamedAsSuch()
{
#ifndef Q_OS_UNIX
    QSKIP("a working folder cannot be removed while in use here");
#else
    QFETCH(bool, aFile);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.filePath("home");
    if (aFile)
        QVERIFY(writeFile(home, "a file where the home folder should be"));
    const EnvironmentRestorer restoreHome("HOME"), restoreConfig("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    QVERIFY(QDir().mkpath(dir.filePath("gone")));
    const WorkingFolderRestorer restoreFolder(dir.filePath("gone"));
    QVERIFY(QDir().rmdir(dir.filePath("gone")));

    // With the working folder gone, the save falls back past a Documents that cannot exist under
    // this home and ends at home itself. The failure names home with the row's reason.
    SaveRecorder boxes;
    saveStageReport(entered(U"Marble"), boxes.dialogs());
    QCOMPARE(boxes.messages.size(), 2);
    QCOMPARE(boxes.messages[1], saveFailureText(U"Marble.txt", home, reason));
    // The file standing where home should be is left as it was.
    if (aFile)
        QCOMPARE(readAll(home), QByteArray("a file where the home folder should be"));
    else
        QVERIFY(!QFileInfo::exists(home)); // not made up either
#endif
}

void TestReportFile::homeIsUsedByItsBytes()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows names folders in UTF-16");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Latin-1 "Müller": no UTF-8.
    const QByteArray home = QFile::encodeName(dir.path()) + "/home-M\xfcller";
    QCOMPARE(::mkdir(home.constData(), 0700), 0);
    const EnvironmentRestorer restoreHome("HOME"), restoreConfig("XDG_CONFIG_HOME");
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    QVERIFY(QDir().mkpath(dir.filePath("gone")));
    const WorkingFolderRestorer restoreFolder(dir.filePath("gone"));
    QVERIFY(QDir().rmdir(dir.filePath("gone")));

    SaveRecorder boxes;
    saveStageReport(entered(U"Marble"), boxes.dialogs());
    // A single message is the notice alone, so the save succeeded.
    QCOMPARE(boxes.messages.size(), 1);
    // The report is opened by the home's raw bytes, so only the folder of exactly that name
    // passes.
    const int report = ::open((home + "/Documents/Marble.txt").constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY2(report >= 0, "no report in the home's own Documents folder");
    ::close(report);
    // Nothing beside it: no look-alike folder with U+FFFD in its name. Qt
    // lists no name that is not text, so the system lists them.
    QByteArrayList names;
    if (DIR *listing = ::opendir(QFile::encodeName(dir.path()).constData())) {
        while (const dirent *entry = ::readdir(listing)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << entry->d_name;
        }
        ::closedir(listing);
    }
    // The only entry is the home itself: neither config nor a look-alike was made, and gone was
    // already removed.
    QCOMPARE(names, QByteArrayList{home.mid(home.lastIndexOf('/') + 1)});
#endif
}

#ifdef Q_OS_UNIX
namespace {
// Each row sets folderSyncError before the save, and failingFolderSync hands it back through
// errno.
int folderSyncError = 0;
bool failingFolderSync(qintptr)
{
    errno = folderSyncError;
    return false;
}
} // namespace
#endif

void TestReportFile::failedFolderSyncIsReported_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason"); // none when the save counts as done
    QTest::newRow("input/output error") << EIO << "the disk reported an input/output error";
    QTest::newRow("disk full") << ENOSPC << "the disk is full";
    // The not-supported errors count the save as done, with no second message.
    QTest::newRow("not supported: EINVAL") << EINVAL << QString();
    QTest::newRow("not supported: ENOTSUP") << ENOTSUP << QString();
}

void TestReportFile::failedFolderSyncIsReported()
{
#ifndef Q_OS_UNIX
    QSKIP("a rename on Windows is made durable as it is made");
#else
    QFETCH(int, error);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    folderSyncError = error;
    WriteHooks hooks;
    hooks.syncFolder = failingFolderSync;
    SaveRecorder boxes;
    saveStageReport(entered(U"Marble"), boxes.dialogs(), dir.path(), hooks);
    // The notice comes first in every row. A failed folder sync adds a message saying the file was
    // saved but not confirmed on the disk.
    QStringList expected{saveNotice(U"Marble.txt", dir.path(), false)};
    if (!reason.isEmpty())
        expected << "The file " + Fsi + "Marble.txt" + Pdi + " was saved in the folder " + Fsi + dir.path() + Pdi +
                        ", but the system could not confirm that it is on the disk: " + reason + ".";
    QCOMPARE(boxes.messages, expected);
    // Saved all the same.
    QCOMPARE(readAll(dir.filePath("Marble.txt")), exactReport());
#endif
}

void TestReportFile::deviceNamesAreRefusedBeforeAnyQuestionOnWindows_data()
{
    QTest::addColumn<QString>("baseString");
    // Some systems make a file of a name that Windows keeps for a device;
    // where one is there already, it is never asked about.
    QTest::addColumn<bool>("fileThere");
    // clang-format off
    QTest::newRow("CON") << "CON" << false;
    QTest::newRow("conin$") << "conin$" << false;
    QTest::newRow("CONOUT$") << "CONOUT$" << false;
    QTest::newRow("COM0") << "COM0" << false;
    QTest::newRow("lpt9") << "lpt9" << false;
    QTest::newRow("COM with superscript one") << QString::fromUtf8("COM\u00B9") << false;
    QTest::newRow("LPT with superscript three") << QString::fromUtf8("LPT\u00B3") << false;
    QTest::newRow("COM with superscript two, a file there") << QString::fromUtf8("COM\u00B2") << true;
    // clang-format on
}

void TestReportFile::deviceNamesAreRefusedBeforeAnyQuestionOnWindows()
{
    QFETCH(QString, baseString);
    QFETCH(bool, fileThere);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // reportFileName gives the name the save will use, so a file put there in advance sits exactly
    // where the save would write.
    const Text fileName = reportFileName(u32(baseString));
    if (fileThere)
        writeFile(dir.filePath(qs(fileName)), "eggs\nflour\n");
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    SaveRecorder boxes;
    boxes.answers << true;
    saveStageReport(entered(u32(baseString)), boxes.dialogs(), dir.path());
#ifdef Q_OS_WIN
    // On Windows the name is refused before any question, even with a file there and a Yes queued.
    // The notice comes before the refusal, and nothing in the folder changes.
    QVERIFY(boxes.questions.isEmpty());
    QCOMPARE(boxes.messages, QStringList({saveNotice(fileName, dir.path(), false),
                                          saveFailureText(fileName, dir.path(), "the name is reserved for a device")}));
    QCOMPARE(snapshot(dir.path()), before);
#else
    // Other systems keep no such names: it is a name like any other.
    QCOMPARE(boxes.questions.size(), fileThere ? 1 : 0);
    QCOMPARE(boxes.messages, QStringList{saveNotice(fileName, dir.path(), false)});
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{qs(fileName)});
#endif
}

void TestReportFile::heldFileIsRefusedBeforeAnyQuestion_data()
{
    QTest::addColumn<QByteArray>("content");
    // share is the share mode passed to CreateFileW: the access the holder leaves to other
    // programs.
    QTest::addColumn<int>("share"); // what the program that holds it lets others do
    const QByteArray report = exactReport(), notes("eggs\nflour\n");
#ifdef Q_OS_WIN
    // As an editor holds a document: others may read it, nothing more.
    QTest::newRow("its own report, held by an editor") << report << int(FILE_SHARE_READ);
    QTest::newRow("another file, held by an editor") << notes << int(FILE_SHARE_READ);
    // As a virus scanner, an indexer or a previewer does.
    QTest::newRow("its own report, held by a program that allows deletion")
        << report << int(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    QTest::newRow("another file, held by a program that allows deletion")
        << notes << int(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
#endif
}

void TestReportFile::heldFileIsRefusedBeforeAnyQuestion()
{
#ifndef Q_OS_WIN
    QSKIP("only Windows keeps a file that another program holds open from being replaced");
#else
    QFETCH(QByteArray, content);
    QFETCH(int, share);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Marble.txt");
    QVERIFY(writeFile(path, content));
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    // The file is held open for reading with the row's share mode for the whole save and closed
    // afterwards.
    HANDLE held = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                              DWORD(share), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    SaveRecorder boxes;
    boxes.answers << true;
    saveStageReport(entered(U"Marble"), boxes.dialogs(), dir.path());
    CloseHandle(held);

    // No question is asked, even with a Yes queued. The notice and the in-use failure follow, and
    // the folder is unchanged.
    QVERIFY(boxes.questions.isEmpty());
    QCOMPARE(boxes.messages,
             QStringList({saveNotice(U"Marble.txt", dir.path(), false),
                          saveFailureText(U"Marble.txt", dir.path(), "the file is in use by another program")}));
    QCOMPARE(snapshot(dir.path()), before);
#endif
}

// QTEST_GUILESS_MAIN makes a QCoreApplication for the run, without a GUI.
QTEST_GUILESS_MAIN(TestReportFile)

#include "tst_reportfile.moc"
