#pragma once

// The few steps of a save that differ between systems. reportfile.cpp runs
// the save itself once, over these; reportfile_posix.cpp and
// reportfile_win.cpp define them, in this order. Nothing else includes it.

#include "report/reportfile.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>

#ifdef Q_OS_WIN
#include <string>
#endif

namespace kvt::detail {

// The temporary file's name is short, so any name that fits the file system
// can be saved, again and again.
QString temporaryName();
// Whether `name` is one that temporaryName() gives.
bool isTemporaryName(QStringView name);

// A temporary file left by a save that was killed is removed by a later one
// once it is this old, so that a save still running elsewhere keeps its own.
constexpr qint64 StaleTemporaryAge = 60; // seconds

// A file larger than this is no report of ours, and is not read whole.
constexpr qint64 LargestReport = 64 * 1024 * 1024;

WriteResult failure(SaveFailure kind, const QString &systemText = {});

// The system's own words for an error, to stand inside a sentence.
QString systemReason(int error);

// The folder a report goes to: `current` when files can be created in it,
// else the documents folder (created when missing), else the home folder.
ReportFolder chooseFolder(ReportFolder current, const std::function<ReportFolder()> &documents,
                          const std::function<ReportFolder()> &home);

// Whether the name still holds what was found there.
bool sameFile(const ReportTarget &now, const ReportTarget &expected);

// Reads a file of `size` bytes through `readSome`, which reads as the
// system's call does (the bytes read, 0 at the end, -1 on a failure), up to
// one byte more, so that a file that grew since shows it.
bool readUpToSize(qint64 size, QByteArray &bytes, const std::function<qint64(char *, qint64)> &readSome);

// ---- Defined by each platform.

// A file's name as the system takes it, made once per look or write: its
// bytes, looked up relative to the folder's descriptor (POSIX systems), or
// its whole \\?\ path (Windows).
#ifdef Q_OS_WIN
using NativeName = std::wstring;
#else
using NativeName = QByteArray;
#endif

// The error the system gave for the last step that failed: errno, or the
// last Windows error.
int lastError();
// A failure with the words for a system error.
WriteResult errorResult(int error);
// Whether a system error says that a name is taken.
bool isNameTaken(int error);

NativeName nativeName(const ReportFolder &folder, const QString &fileName);
// Why the system can never take this name, said before anything is tried;
// None when it may.
SaveFailure refusedName(const QString &fileName, const NativeName &name);
// Whether the held folder still takes new names (a removed one is held
// still, but takes none).
bool folderTakesNames(const ReportFolder &folder);
// Removes the temporary files that saves killed part-way left in the folder.
void removeStaleTemporaries(const ReportFolder &folder);

// What goes by `name` (a regular file is OtherFile here); false with
// lastError() set when it cannot be looked at.
bool lookAt(const ReportFolder &folder, const NativeName &name, ReportTarget &target);
// Reads the regular file `name` while it is still `identity`, up to one
// byte more than its size; false when it cannot be read.
bool readFile(const ReportFolder &folder, const NativeName &name, const FileIdentity &identity, QByteArray &bytes);

// The file a save writes before it takes the report's name. Without a name
// where the system can make one, so that a save killed part-way leaves
// nothing; else under a temporary name, removed on every path out unless it
// took the report's place. Each step gives false with lastError() set.
class Temporary
{
public:
    explicit Temporary(const ReportFolder &folder) : m_folder(folder) {}
    ~Temporary();
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    // Open for this process alone while it is written.
    bool create(bool unnamed);
    bool write(const QByteArray &bytes);
    // The descriptor or handle, for a FileSync.
    qintptr handle() const { return m_handle; }
    // Gives the complete file its final access, as the file `expected` found
    // under `name` had it or as a new file gets it, and closes it where it
    // has a name.
    bool finish(const ReportTarget &expected, const NativeName &name);
    // Takes `name`, which must be free: a file that took it meanwhile is
    // never replaced (then isNameTaken()).
    bool takeFreeName(const NativeName &name);
    // Takes the place of `name`, which must still hold the file `identity`
    // names, unchanged; false with `changed` set where it turned out not to.
    // `afterSwap` runs at the moment its name and the old file's have
    // swapped, where the system swaps them.
    bool replace(const NativeName &name, const FileIdentity &identity, bool &changed,
                 const std::function<void()> &afterSwap);
    // Where another program's file, found under its name once it had
    // swapped back, was set aside; empty when none was.
    const QString &keptAs() const { return m_keptAs; }

private:
    bool close();
    // Whether its name still holds this very file (POSIX systems).
    bool ownsName() const;
    // Holds a lock on the named file for as long as the save runs, so that
    // another save's clean-up leaves it however long this one takes.
    void lockName();

    const ReportFolder &m_folder;
    qintptr m_handle = -1; // a descriptor or a HANDLE; -1 once closed
    NativeName m_name;     // empty while it has none, and once it took the report's
    QByteArray m_bytes;    // what it holds, for a system that can give it no other name
    QString m_keptAs;
    quint64 m_device = 0; // the file's own identity (POSIX systems)
    quint64 m_file = 0;
    qintptr m_lock = -1; // a second descriptor that holds the lock (POSIX systems)
};

// Makes the folder's new entry durable, by `sync` where the system needs it.
bool syncFolder(const ReportFolder &folder, FileSync sync);

} // namespace kvt::detail
