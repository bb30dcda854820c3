#include "report/stagereport.h"

#include <QDir>

namespace kvt {

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7F;
}

// A value as a report line holds it: every line break (CR LF counts as one)
// becomes one space.
Text onOneLine(TextView value)
{
    Text line;
    line.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char32_t c = value[i];
        switch (c) {
        case U'\r':
            if (i + 1 < value.size() && value[i + 1] == U'\n')
                ++i;
            [[fallthrough]];
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\u0085':
        case U'\u2028':
        case U'\u2029':
            line += U' ';
            break;
        default:
            line += c;
        }
    }
    return line;
}

QString folderForDisplay(const QString &folder)
{
    return displayedName(QDir::toNativeSeparators(QDir(folder).absolutePath()));
}

} // namespace

Text reportFileName(TextView baseString)
{
    Text name(baseString);
    for (const TextView bad : {U"\\", U"/", U"|", U"?", U":", U"<", U">", U"*", U"\""})
        name = replaceAll(name, bad, U"_");
    for (char32_t &c : name) {
        if (isControl(c))
            c = U'_';
    }
    return name + U".txt";
}

StageReport makeStageReport(const NameRecord &record)
{
    StageReport report;
    report.lines = {
        U"From the base string '" + onOneLine(record.baseString) + U",' you obtained:",
        U"Original name, via quarn formula: " + onOneLine(record.phase1Name) + U".",
        U"Quarn formula name, with modified vowels: " + onOneLine(record.phase2Name) + U".",
        U"Modified name with suffix: " + onOneLine(record.phase3Name) + U".",
        U"Modified name with prefix: " + onOneLine(record.phase4Name) + U".",
        U"Final name, including title(s): " + onOneLine(record.phase5Name) + U".",
    };
    report.fileName = reportFileName(record.baseString);
    return report;
}

QByteArray reportStart()
{
    return QByteArrayLiteral("From the base string '");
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

WriteResult writeStageReport(const StageReport &report, const QString &folder, FileSync sync)
{
#ifdef Q_OS_WIN
    if (isWindowsDeviceName(report.fileName))
        return {false, QStringLiteral("the name is reserved for a device")};
#endif
    return writeReportFile(folder, toQString(report.fileName), reportBytes(report), sync);
}

QString displayedName(const QString &name)
{
    // First strong isolate ... pop directional isolate.
    return QChar(0x2068) + name + QChar(0x2069);
}

QString saveNotice(TextView fileName, const QString &folder, bool programFolder)
{
    const QString where = programFolder ? QStringLiteral("the folder that this program is in")
                                        : QStringLiteral("the folder ") + folderForDisplay(folder);
    return QStringLiteral("The five stages of your base string's evolution will now be output to %1 (Check %2).")
        .arg(displayedName(toQString(fileName)), where);
}

QString replaceQuestion(TextView fileName, const QString &folder)
{
    return QStringLiteral("%1 already exists in %2. Do you want to replace it?")
        .arg(displayedName(toQString(fileName)), folderForDisplay(folder));
}

QString saveFailureText(TextView fileName, const QString &folder, const QString &reason)
{
    return QStringLiteral("The file %1 could not be written in the folder %2: %3.")
        .arg(displayedName(toQString(fileName)), folderForDisplay(folder), reason);
}

void saveStageReport(const NameRecord &record, const SaveDialogs &dialogs, const QString &folder, FileSync sync)
{
    const StageReport report = makeStageReport(record);
    const QString where = folder.isEmpty() ? chooseReportFolder() : folder;
    dialogs.showMessage(saveNotice(report.fileName, where, isProgramFolder(where)));

    const ReportTarget target = inspectReportTarget(where, toQString(report.fileName), reportStart());
    if (target.kind == ReportTarget::Blocked) {
        dialogs.showMessage(saveFailureText(report.fileName, where, target.reason));
        return;
    }
    if (target.kind == ReportTarget::OtherFile && !dialogs.askToReplace(replaceQuestion(report.fileName, where)))
        return;
    const WriteResult result = writeStageReport(report, where, sync);
    if (!result.ok)
        dialogs.showMessage(saveFailureText(report.fileName, where, result.error));
}

} // namespace kvt
