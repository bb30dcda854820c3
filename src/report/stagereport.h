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

// Hands `put` each character of `value` as a report line holds it: every
// line break (CR LF counts as one) becomes one space. A template, so that a
// caller that writes many names at once need not build each one first.
template <typename Put> void putOnOneLine(TextView value, Put put)
{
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
            put(U' ');
            break;
        default:
            put(c);
        }
    }
}

// A value as a report line holds it.
Text onOneLine(TextView value);

// The report of a record's stored values (never its display texts). A line
// break inside a value is written as a space, so there are always six lines.
StageReport makeStageReport(const NameRecord &record);

// Whether `bytes` are exactly a report that this program writes: six lines
// in UTF-8, each ended by CR LF and made of its fixed words around a value
// without a line break, and nothing before or after them; with `firstLine`,
// one whose line 1 is that line (in UTF-8, without its line break).
bool isStageReport(const QByteArray &bytes, const QByteArray &firstLine = {});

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
// The question asked before a file is replaced that is not this user's own
// report of the same base string: it says whose the file is where it is
// another user's, that it is read-only, and what a replace cannot keep.
QString replaceQuestion(TextView fileName, const QString &folder, const ReportTarget &target = {});
// The text of the box that reports a failed write.
QString saveFailureText(TextView fileName, const QString &folder, const QString &reason);
// The text of the box for a report that is in place, but that the system
// could not confirm is on the disk, for `reason`.
QString unconfirmedSaveText(TextView fileName, const QString &folder, const QString &reason);
// `name` as a dialog's text holds it: whole, between FirstStrongIsolate and
// PopDirectionalIsolate, by which the box finds the user's parts.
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
