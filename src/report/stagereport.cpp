/*
 * Builds the six-line stage report of a name record, with a file name derived from its base
 * string, and drives its save. makeStageReport fills the lines and the name, reportBytes turns
 * them into UTF-8 lines ended by CRLF, and isStageReport parses such bytes back the same way.
 * saveStageReport shows the notice, then checks the target through inspectFor, and asks before
 * replacing another file. Only then does it write, and any failure is shown as a message.
 * writeStageReport does the same check and write with no dialogs.
 */
#include "report/stagereport.h"

#include <QDir>

#include <array>
#include <utility>

namespace kvt {

namespace {

// The C0 and C1 controls, and the line and paragraph separators, which a
// report's own lines treat as line breaks.
bool isControl(char32_t c)
{
    // DEL (0x7F) and NEL (0x85) fall in the second range, so both count as controls here.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Each line's fixed words, before and after its value.
constexpr std::array<std::pair<TextView, TextView>, 6> LineWords = {{
    {U"From the base string '", U",' you obtained:"},
    {U"Original name, via quarn formula: ", U"."},
    {U"Quarn formula name, with modified vowels: ", U"."},
    {U"Modified name with suffix: ", U"."},
    {U"Modified name with prefix: ", U"."},
    {U"Final name, including title(s): ", U"."},
}};

// Made absolute and given native separators, then wrapped in isolates like any displayed name.
QString folderForDisplay(const QString &folder)
{
    return displayedName(QDir::toNativeSeparators(QDir(folder).absolutePath()));
}

} // namespace

Text onOneLine(TextView value)
{
    Text line;
    // Reserves one unit per input character. What each character becomes is left to putOnOneLine.
    line.reserve(value.size());
    putOnOneLine(value, [&line](char32_t c) { line += c; });
    return line;
}

// For example, "a/b:c" becomes "a_b_c.txt", and a tab becomes "_" too. Different base strings can
// therefore share one file name.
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
    const std::array<const Text *, 6> values = {&record.baseString, &record.phase1Name, &record.phase2Name,
                                                &record.phase3Name, &record.phase4Name, &record.phase5Name};
    StageReport report;
    for (std::size_t i = 0; i < LineWords.size(); ++i)
        report.lines[i] = Text(LineWords[i].first) + onOneLine(*values[i]) + Text(LineWords[i].second);
    report.fileName = reportFileName(record.baseString);
    return report;
}

// An empty firstLine skips the first-line test, so any well-formed report matches.
bool isStageReport(const QByteArray &bytes, const QByteArray &firstLine)
{
    if (!firstLine.isEmpty() && !bytes.startsWith(firstLine + "\r\n"))
        return false;
    // Looked at as bytes, as a report may be a megabyte long: the fixed
    // words are ASCII, and every line break a value could hold has a byte
    // sequence of its own in UTF-8.
    if (!bytes.endsWith("\r\n") || !bytes.isValidUtf8())
        return false;
    // CR, LF, VT, FF, NEL, and the line and paragraph separators, in their UTF-8 forms.
    const QByteArrayView breaks[] = {"\r", "\n", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    qsizetype from = 0;
    for (const auto &[beforeWords, afterWords] : LineWords) {
        // Only CRLF ends a line. A lone CR or LF stays inside the line and is refused below as a
        // break in its value.
        const qsizetype end = bytes.indexOf("\r\n", from);
        if (end < 0)
            return false;
        const QByteArrayView line = QByteArrayView(bytes).sliced(from, end - from);
        // Latin-1 gives the same bytes as UTF-8 here, as every fixed word is ASCII.
        const QByteArray before = toQString(beforeWords).toLatin1(), after = toQString(afterWords).toLatin1();
        // The size test keeps sliced below from taking a negative length when the two fixed parts
        // overlap.
        if (line.size() < before.size() + after.size() || !line.startsWith(before) || !line.endsWith(after))
            return false;
        const QByteArrayView value = line.sliced(before.size(), line.size() - before.size() - after.size());
        for (const QByteArrayView lineBreak : breaks) {
            if (value.contains(lineBreak))
                return false;
        }
        from = end + 2;
    }
    // True only if the sixth CRLF ends the bytes. Any seventh line makes it false.
    return from == bytes.size();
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

namespace {

// Only a report of the same base string is this save's own: another's that
// shares its file name ("a/b" and "a_b") is the user's to keep.
ReportTarget inspectFor(const StageReport &report, const ReportFolder &where)
{
    // The first line carries the base string, so an existing file counts as this save's own only
    // with the same base string.
    const QByteArray firstLine = toQString(report.lines[0]).toUtf8();
    return inspectReportTarget(where, toQString(report.fileName),
                               [&firstLine](const QByteArray &bytes) { return isStageReport(bytes, firstLine); });
}

} // namespace

WriteResult writeStageReport(const StageReport &report, const QString &folder, const WriteHooks &hooks)
{
    const ReportFolder where = ReportFolder::open(folder);
    // No question is asked here: the inspected target is passed straight to the write.
    return writeReportFile(where, toQString(report.fileName), reportBytes(report), inspectFor(report, where), hooks);
}

QString displayedName(const QString &name)
{
    // The isolates keep a right-to-left name from reordering the sentence around it.
    return FirstStrongIsolate + name + PopDirectionalIsolate;
}

QString saveNotice(TextView fileName, const QString &folder, bool programFolder)
{
    // A copy started from its own folder (unpacked from a ZIP, say) names it
    // too: "this program" says nothing of where that is.
    const QString where =
        (programFolder ? QStringLiteral("the folder that this program is in, ") : QStringLiteral("the folder ")) +
        folderForDisplay(folder);
    return QStringLiteral("The five stages of your base string's evolution will now be output to %1 (Check %2).")
        .arg(displayedName(toQString(fileName)), where);
}

QString replaceQuestion(TextView fileName, const QString &folder, const ReportTarget &target)
{
    QString state;
    if (!target.ownerName.isEmpty())
        state += QStringLiteral(" and belongs to ") + displayedName(target.ownerName);
    if (target.readOnly)
        state += QStringLiteral(" and is read-only");
    QString lost;
    // If only the owner is kept, the group is lost and the text says "your group". If only the
    // group is kept, it says "you". If neither is kept, it says "you and your group".
    if (!target.ownerKept || !target.groupKept) {
        lost += QStringLiteral(" The new file will belong to %1.")
                    .arg(target.ownerKept   ? QStringLiteral("your group")
                         : target.groupKept ? QStringLiteral("you")
                                            : QStringLiteral("you and your group"));
    }
    if (target.links > 1)
        lost += QStringLiteral(" Its other names (hard links) will keep the old content.");
    return QStringLiteral("%1 already exists in %2%3. Do you want to replace it?%4")
        .arg(displayedName(toQString(fileName)), folderForDisplay(folder), state, lost);
}

QString saveFailureText(TextView fileName, const QString &folder, const QString &reason)
{
    return QStringLiteral("The file %1 could not be written in the folder %2: %3.")
        .arg(displayedName(toQString(fileName)), folderForDisplay(folder), reason);
}

QString unconfirmedSaveText(TextView fileName, const QString &folder, const QString &reason)
{
    return QStringLiteral("The file %1 was saved in the folder %2, but the system could not confirm that it is on "
                          "the disk: %3.")
        .arg(displayedName(toQString(fileName)), folderForDisplay(folder), reason);
}

void saveStageReport(const NameRecord &record, const SaveDialogs &dialogs, const QString &folder,
                     const WriteHooks &hooks)
{
    const StageReport report = makeStageReport(record);
    // An empty folder means the chosen default, from the working folder, documents and home.
    const ReportFolder where = folder.isEmpty() ? chooseReportFolder() : ReportFolder::open(folder);
    // The notice comes before any check, so it also appears for a folder that then fails.
    dialogs.showMessage(saveNotice(report.fileName, where.path(), where.isProgramFolder()));

    const QString name = toQString(report.fileName);
    const ReportTarget target = inspectFor(report, where);
    // A blocked target is reported and nothing is written.
    if (target.kind == ReportTarget::Blocked) {
        dialogs.showMessage(saveFailureText(report.fileName, where.path(), failureReason(target.failure)));
        return;
    }
    // Declining the replace ends the save silently. A free name is written without asking.
    if (target.kind == ReportTarget::OtherFile &&
        !dialogs.askToReplace(replaceQuestion(report.fileName, where.path(), target)))
        return;
    // The target checked before the question goes to the write unchanged.
    const WriteResult result = writeReportFile(where, name, reportBytes(report), target, hooks);
    if (result.ok)
        return;
    // The file was written, but it could not be confirmed as on disk, so it gets its own text
    // rather than a failure.
    if (result.failure == SaveFailure::NotConfirmed) {
        dialogs.showMessage(unconfirmedSaveText(report.fileName, where.path(), result.error));
        return;
    }
    QString reason = result.error;
    // Names where a file found in the target's place was kept.
    if (!result.keptAs.isEmpty())
        reason += QStringLiteral("; the file found in its place is kept as ") + displayedName(result.keptAs);
    dialogs.showMessage(saveFailureText(report.fileName, where.path(), reason));
}

} // namespace kvt
