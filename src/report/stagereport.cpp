#include "report/stagereport.h"

#include <QDir>
#include <QSaveFile>

namespace kvt {

Text reportFileName(TextView baseString)
{
    Text name(baseString);
    for (const TextView bad : {U"\\", U"/", U"|", U"?", U":", U"<", U">", U"*"})
        name = replaceAll(name, bad, U"_");
    return name + U".txt";
}

StageReport makeStageReport(const NameRecord &record)
{
    StageReport report;
    report.lines = {
        U"From the base string '" + record.baseString + U",' you obtained:",
        U"Original name, via quarn formula: " + record.phase1Name + U".",
        U"Quarn formula name, with modified vowels: " + record.phase2Name + U".",
        U"Modified name with suffix: " + record.phase3Name + U".",
        U"Modified name with prefix: " + record.phase4Name + U".",
        U"Final name, including title(s): " + record.phase5Name + U".",
    };
    report.fileName = reportFileName(record.baseString);
    return report;
}

Text saveNotice(TextView fileName)
{
    return U"The five stages of your base string's evolution will now be output to " + Text(fileName) +
           U" (Check the folder that this program is in).";
}

bool isWindowsDeviceName(TextView fileName)
{
    // Windows ignores everything from the first dot, and trailing blanks.
    TextView stem = fileName.substr(0, fileName.find(U'.'));
    while (!stem.empty() && stem.back() == U' ')
        stem.remove_suffix(1);
    const QString s = toQString(stem).toUpper();
    if (s == u"CON" || s == u"PRN" || s == u"AUX" || s == u"NUL")
        return true;
    return s.size() == 4 && (s.startsWith(u"COM") || s.startsWith(u"LPT")) && s[3] >= u'1' && s[3] <= u'9';
}

QByteArray reportBytes(const StageReport &report)
{
    QByteArray bytes;
    for (const Text &line : report.lines) {
        bytes += toQString(line).toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

WriteResult writeStageReport(const StageReport &report, const QString &folder)
{
    const QString name = toQString(report.fileName);
#ifdef Q_OS_WIN
    if (isWindowsDeviceName(report.fileName))
        return {false, QStringLiteral("The name is reserved for a device.")};
#endif
    // A NUL would cut the name short at the system call.
    if (name.contains(QChar(u'\0')))
        return {false, QStringLiteral("The name contains a character that file names cannot hold.")};

    QSaveFile file(folder.isEmpty() ? name : QDir(folder).filePath(name));
    // Unbuffered: a buffered write that falls short (full disk) fails only in
    // the flush inside commit(), which QSaveFile does not count as an error,
    // so a cut-off file would replace the old one. Writing on after a short
    // write yields the system's reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {false, file.errorString()};
    const QByteArray bytes = reportBytes(report);
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return {false, reason};
        }
        done += written;
    }
    if (!file.commit())
        return {false, file.errorString()};
    return {};
}

QString saveFailureText(TextView fileName, const QString &reason)
{
    return QStringLiteral("The file %1 could not be written: %2").arg(toQString(fileName), reason);
}

void saveStageReport(const NameRecord &record, const ShowMessage &showMessage, const QString &folder)
{
    const StageReport report = makeStageReport(record);
    showMessage(toQString(saveNotice(report.fileName)));
    const WriteResult result = writeStageReport(report, folder);
    if (!result.ok)
        showMessage(saveFailureText(report.fileName, result.error));
}

} // namespace kvt
