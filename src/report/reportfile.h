#pragma once

#include "engine/text.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace kvt {

// Why a save failed, whatever the system said. Each platform maps its own
// error codes to these; failureReason() alone gives the words.
enum class SaveFailure {
    None,
    FolderGone,
    NoSuchFolder,
    NotAFolder,
    TooLong,
    BadCharacters,
    DeviceName,
    DiskFull,
    QuotaExceeded,
    ReadOnlyFileSystem,
    PermissionDenied,
    InUse,
    WriteProtected,
    InputOutput,
    TooLarge,
    TakenByLink,
    TakenByFolder,
    TakenBySpecialFile,
    Changed,
    NotConfirmed, // the report is in place, but the system could not confirm it is on the disk
    Other,        // the system's own words
};

// The words a user reads for a failure; `systemText` stands for Other.
QString failureReason(SaveFailure failure, const QString &systemText = {});

// A folder held for one save. The folder is opened once (on POSIX systems as
// a descriptor) and every look and every file operation is made relative to
// it (on Windows through its \\?\ long path), so neither a name the system
// cannot decode nor a path longer than the system's limit sends a report
// anywhere else. Its path serves only to name it to the user.
class ReportFolder
{
public:
    ReportFolder() = default;
    ~ReportFolder();
    ReportFolder(ReportFolder &&other) noexcept;
    ReportFolder &operator=(ReportFolder &&other) noexcept;
    ReportFolder(const ReportFolder &) = delete;
    ReportFolder &operator=(const ReportFolder &) = delete;

    // The folder this process works in.
    static ReportFolder workingFolder();
    static ReportFolder open(const QString &path);
    // The same for a path in the system's own bytes, which on POSIX systems
    // need not be text.
    static ReportFolder openNative(const QByteArray &path);

    bool isOpen() const;
    // Why it could not be opened.
    SaveFailure failure() const { return m_failure; }
    // The absolute path, as the user reads it: bytes that are no text show
    // as U+FFFD.
    const QString &path() const { return m_path; }
    // Whether this user may create files in it.
    bool canCreateFiles() const;
    // Whether it is the folder that holds the running program.
    bool isProgramFolder() const;

    // The descriptor (POSIX systems) or the \\?\ path (Windows).
    int descriptor() const { return m_fd; }
    const QString &nativePath() const { return m_native; }

private:
    int m_fd = -1;
    QString m_path;
    QString m_native;
    SaveFailure m_failure = SaveFailure::FolderGone;
};

// The user's home folder: HOME, or where HOME is unset the home that the
// system's user database gives.
QString homeFolder();
// The user's documents folder as the desktop names it, below homeFolder().
QString documentsFolder();

// The folder a report goes to: `current` when files can be created in it,
// else `documents` (created when missing), else `home`.
ReportFolder chooseReportFolder(ReportFolder current, const QString &documents, const QString &home);
// The same for this process: its working folder, the user's documents
// folder and the home folder.
ReportFolder chooseReportFolder();

// True for the names Windows keeps for devices (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0-9, LPT0-9 and COM/LPT with a superscript 1, 2 or 3), with or
// without an extension, in any case. Refused by the write on Windows only.
bool isWindowsDeviceName(TextView fileName);

// What a file is, as far as a later replace needs to know: a replace goes
// ahead only while the name still holds this very file, unchanged.
struct FileIdentity
{
    quint64 device = 0;
    quint64 file = 0;
    qint64 size = 0;
    qint64 changed = 0;  // the last change of content or state, in ns
    qint64 modified = 0; // the last change of content, which a rename keeps, in ns
    bool operator==(const FileIdentity &) const = default;
    // Whether it is the same file with the same content, whatever renamed it.
    bool sameContent(const FileIdentity &other) const
    {
        return device == other.device && file == other.file && size == other.size && modified == other.modified;
    }
};

// What already goes by a report's name in its folder.
struct ReportTarget
{
    enum Kind {
        Free,      // nothing
        Report,    // exactly a report this program writes, which this user owns and may write
        OtherFile, // any other regular file
        Blocked,   // a link, folder, pipe, device, or a file held open: never written through or replaced
    };
    Kind kind = Free;
    SaveFailure failure = SaveFailure::None; // why a Blocked name cannot be written
    bool readOnly = false;                   // marked read-only, or this user may not write it
    FileIdentity identity;                   // of the file found
    unsigned permissions = 0;                // its permission bits (on POSIX systems)
    quint32 owner = 0;                       // its owner and group (on POSIX systems)
    quint32 group = 0;
    bool ownedByUser = false;
    QString ownerName;     // who owns it, where that is another user
    bool ownerKept = true; // whether a replace can keep its owner
    bool groupKept = true; // and its group
    quint64 links = 1;     // its names; a replace takes only this one
};

// Whether `bytes` are exactly a report this program writes, of this save.
using ReportCheck = std::function<bool(const QByteArray &bytes)>;

ReportTarget inspectReportTarget(const ReportFolder &folder, const QString &fileName, const ReportCheck &isReport);

struct WriteResult
{
    bool ok = true;
    SaveFailure failure = SaveFailure::None;
    QString error;  // a reason a user can act on when ok is false
    QString keptAs; // where another program's file found in the way was set aside
};

// Makes a written file's bytes durable (fdatasync() on POSIX systems,
// FlushFileBuffers() on Windows) given the file's descriptor or handle.
// Returns false with errno, or the last Windows error, set when it fails.
using FileSync = bool (*)(qintptr handle);
bool syncToDisk(qintptr handle);
// Makes a folder's new entry durable (fsync() of the folder on POSIX
// systems; nothing to do on Windows). False with errno set when it fails.
bool syncFolderToDisk(qintptr handle);

// Where tests step in for what cannot be staged for real at the exact
// moment: a disk that fails a sync, a process killed while it syncs, a name
// swapped between the last look and the replace.
struct WriteHooks
{
    FileSync syncFile = syncToDisk;
    FileSync syncFolder = syncFolderToDisk;
    std::function<void()> beforeReplace; // the temporary file is complete and closed
    std::function<void()> afterSwap;     // it has just swapped names with the file it replaces
    bool unnamedTemporary = true;        // off: as on a file system that cannot make one
};

// Writes `bytes` as the regular file `fileName` directly in `folder`, so that
// the file either holds all of them or stays as it was, and only while the
// name still holds what `expected` found: nothing for a Free target (then a
// file that appears meanwhile is never replaced), else the very same file,
// unchanged. The bytes go to a temporary file in the same folder, mode 0600,
// without a name where the system allows; it is written, synced, given its
// final mode and closed, every step checked, before it takes the file's
// place. A replaced file's owner (where this process may give it), group,
// ACL and user attributes go to the new one, and its permission bits, less
// the group's where its group cannot be kept, so that no one gains access;
// a new file gets 0666 less the umask, or where the file system keeps no
// modes the one it gives. Where the system can neither rename without
// replacing nor link, a new report's name is created exclusively and written
// instead. Temporary files that a save killed part-way left are removed once
// they are a minute old and no save holds their lock.
WriteResult writeReportFile(const ReportFolder &folder, const QString &fileName, const QByteArray &bytes,
                            const ReportTarget &expected, const WriteHooks &hooks = {});

} // namespace kvt
