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
// every control character (U+0000 to U+001F, U+007F) each turned into "_",
// then ".txt". It never holds a folder part or a line break.
Text reportFileName(TextView baseString);

// The report of a record's stored values (never its display texts). A line
// break inside a value is written as a space, so there are always six lines.
StageReport makeStageReport(const NameRecord &record);

// What every report begins with; a file that does not is not one of ours.
QByteArray reportStart();

// True for the names Windows keeps for devices (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9), with or without an extension, in any case.
bool isWindowsDeviceName(TextView fileName);

// The file's bytes: each line in UTF-8 (no byte-order mark) ended by CR LF.
QByteArray reportBytes(const StageReport &report);

// Writes the report into `folder`; see writeReportFile().
WriteResult writeStageReport(const StageReport &report, const QString &folder, FileSync sync = syncToDisk);

// Texts of the boxes Save shows. The file and folder names in them are the
// user's, whole: each is isolated, so that its characters cannot reorder the
// words around it, and so that the box that shows it knows it for a name it
// may wrap anywhere, or shorten where the text is too long for the screen.
//
// The notice shown before the file is written. It names the folder, unless
// that is the program's own, which its words already name.
QString saveNotice(TextView fileName, const QString &folder, bool programFolder);
// The question asked before a file that is not a report is replaced.
QString replaceQuestion(TextView fileName, const QString &folder);
// The text of the box that reports a failed write.
QString saveFailureText(TextView fileName, const QString &folder, const QString &reason);
// `name` as a dialog's text holds it: whole, isolated.
QString displayedName(const QString &name);

// The boxes Save needs: a text with OK, and a Yes/No question whose default
// is No (true only for an explicit Yes).
struct SaveDialogs
{
    std::function<void(const QString &text)> showMessage;
    std::function<bool(const QString &text)> askToReplace;
};

// The Save command: makes the report, chooses its folder (`folder`, or by
// chooseReportFolder() when empty), shows the notice and then writes the
// file, asking first when that would replace a file that is not a report.
// A failure is shown too. Nothing in the record changes.
void saveStageReport(const NameRecord &record, const SaveDialogs &dialogs, const QString &folder = {},
                     FileSync sync = syncToDisk);

} // namespace kvt
