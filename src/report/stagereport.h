#pragma once

#include "engine/namerecord.h"
#include "report/reportfile.h"

#include <QString>
#include <array>
#include <functional>

namespace kvt {

// The six lines that Save writes, and the name of the file they go to.
struct StageReport
{
    std::array<Text, 6> lines;
    Text fileName;
};

// The report file's name: the base string with \ / | ? : < > * and " and
// every control character (U+0000 to U+001F, U+007F to U+009F) and the line
// and paragraph separators (U+2028, U+2029) each turned into "_", then
// ".txt". It never holds a folder part or a line break.
Text reportFileName(TextView baseString);

// The report of a record's stored values (never its display texts). A line
// break inside a value is written as a space, so there are always six lines.
StageReport makeStageReport(const NameRecord &record);

// Whether `bytes` are exactly a report that this program writes: six lines
// in UTF-8, each ended by CR LF and made of its fixed words around a value
// without a line break, and nothing before or after them.
bool isStageReport(const QByteArray &bytes);

// The file's bytes: each line in UTF-8 (no byte-order mark) ended by CR LF.
QByteArray reportBytes(const StageReport &report);

// Writes the report into `folder`, in place of any regular file of its
// name; see writeReportFile().
WriteResult writeStageReport(const StageReport &report, const QString &folder, const WriteHooks &hooks = {});

// Texts of the boxes Save shows. The file and folder names in them are the
// user's, whole: each is isolated, so that its characters cannot reorder the
// words around it, and so that the box that shows it knows it for a name it
// may wrap anywhere, or shorten where the text is too long for the screen.
//
// The notice shown before the file is written. It names the folder, and
// says so when it is the program's own.
QString saveNotice(TextView fileName, const QString &folder, bool programFolder);
// The question asked before a file that is not a report is replaced.
QString replaceQuestion(TextView fileName, const QString &folder, bool readOnly = false);
// The text of the box that reports a failed write.
QString saveFailureText(TextView fileName, const QString &folder, const QString &reason);
// The marks around a user's name in a dialog's text, so that its characters
// cannot reorder the words around it; the box finds the user's parts by them.
inline constexpr QChar FirstStrongIsolate{0x2068};
inline constexpr QChar PopDirectionalIsolate{0x2069};
// `name` as a dialog's text holds it: whole, between those marks.
QString displayedName(const QString &name);

// The boxes Save needs: a text with OK, and a Yes/No question whose default
// is No (true only for an explicit Yes).
struct SaveDialogs
{
    std::function<void(const QString &text)> showMessage;
    std::function<bool(const QString &text)> askToReplace;
};

// The Save command: makes the report, chooses its folder (`folder`, or by
// chooseReportFolder() when empty) and holds it, shows the notice and then
// writes the file, asking first when that would replace anything but a
// report that its owner may write. A failure is shown too. Nothing in the
// record changes.
void saveStageReport(const NameRecord &record, const SaveDialogs &dialogs, const QString &folder = {},
                     const WriteHooks &hooks = {});

} // namespace kvt
