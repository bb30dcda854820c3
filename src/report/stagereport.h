#pragma once

#include "engine/namerecord.h"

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

// The report file's name: the base string with \ / | ? : < > * each turned
// into "_", then ".txt". It never holds a folder part.
Text reportFileName(TextView baseString);

// The report of a record's stored values (never its display texts).
StageReport makeStageReport(const NameRecord &record);

// The notice shown before the file is written.
Text saveNotice(TextView fileName);

// True for the names Windows keeps for devices (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9), with or without an extension, in any case.
bool isWindowsDeviceName(TextView fileName);

// The file's bytes: each line in UTF-8 (no byte-order mark) ended by CR LF.
QByteArray reportBytes(const StageReport &report);

struct WriteResult
{
    bool ok = true;
    QString error; // the system's reason when ok is false
};

// Writes the report into `folder` (the current working folder when empty) so
// that the file either holds the whole report or stays as it was: the lines
// go to a temporary file that replaces the old one only once all is written.
WriteResult writeStageReport(const StageReport &report, const QString &folder = {});

// The text of the box that reports a failed write.
QString saveFailureText(TextView fileName, const QString &reason);

// The Save command: makes the report, shows the notice through `showMessage`
// and, once that returns, writes the file. A failure is shown the same way.
// Nothing in the record changes.
using ShowMessage = std::function<void(const QString &text)>;
void saveStageReport(const NameRecord &record, const ShowMessage &showMessage, const QString &folder = {});

} // namespace kvt
