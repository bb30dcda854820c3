#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kvt {

// The folder a report goes to: `current` when files can be created in it,
// else `documents` (created when missing), else `home`.
QString chooseReportFolder(const QString &current, const QString &documents, const QString &home);
// The same for this process: its working folder, the user's documents
// folder and the home folder.
QString chooseReportFolder();

// Whether `folder` is the folder that holds the running program.
bool isProgramFolder(const QString &folder);

// What already goes by a report's name in its folder.
struct ReportTarget
{
    enum Kind {
        Free,      // nothing, or nothing that can be told apart (the write then says why)
        Report,    // a regular file that this program wrote
        OtherFile, // a regular file of something else
        Blocked,   // a link, folder, pipe, device: never written through or replaced
    };
    Kind kind = Free;
    QString reason; // why a Blocked name cannot be written
};
ReportTarget inspectReportTarget(const QString &folder, const QString &fileName, const QByteArray &reportStart);

struct WriteResult
{
    bool ok = true;
    QString error; // a reason a user can act on when ok is false
};

// Makes a written file's bytes durable (fdatasync() on POSIX systems,
// FlushFileBuffers() on Windows) given the file's descriptor or handle.
// Returns false with errno, or the last Windows error, set when it fails.
using FileSync = bool (*)(qintptr handle);
bool syncToDisk(qintptr handle);

// Writes `bytes` as the regular file `fileName` directly in `folder`, so that
// the file either holds all of them or stays as it was: they go to a
// temporary file with a short name in the same folder, which is written,
// synced and closed, every step checked, before it takes the file's place.
// A name taken by anything but a regular file is never written through or
// replaced.
WriteResult writeReportFile(const QString &folder, const QString &fileName, const QByteArray &bytes,
                            FileSync sync = syncToDisk);

} // namespace kvt
