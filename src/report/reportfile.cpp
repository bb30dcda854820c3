#include "report/reportfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kvt {

namespace {

// The temporary file's name is short, so any name that fits the file system
// can be saved, again and again.
QString temporaryName()
{
    return QStringLiteral(".kvt-%1.tmp")
        .arg(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
}

const QString TooLong = QStringLiteral("the name is too long for a file name");
const QString FolderGone = QStringLiteral("the folder no longer exists");
const QString IsLink = QStringLiteral("the name is taken by a link, which is never written through");
const QString IsFolder = QStringLiteral("the name is taken by a folder");
const QString IsSpecial = QStringLiteral("the name is taken by a special file (a pipe, socket or device)");

// The system's own words for an error, to stand inside a sentence: some
// end in a full stop of their own.
QString systemReason(int error)
{
    QString reason = qt_error_string(error).trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

WriteResult failure(QString reason)
{
    return {false, std::move(reason)};
}

} // namespace

QString chooseReportFolder(const QString &current, const QString &documents, const QString &home)
{
    const auto canCreateFilesIn = [](const QString &folder) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return false;
#ifdef Q_OS_WIN
        // Windows says little of a folder's rights up front: try.
        const QString probe = QDir::toNativeSeparators(QDir(folder).filePath(temporaryName()));
        HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(probe.utf16()), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(h);
        return true;
#else
        return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
#endif
    };
    if (canCreateFilesIn(current))
        return current;
    // mkpath() is content with a folder that is there already.
    if (!documents.isEmpty() && QDir().mkpath(documents) && canCreateFilesIn(documents))
        return documents;
    return home;
}

QString chooseReportFolder()
{
    return chooseReportFolder(QDir::currentPath(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                              QDir::homePath());
}

bool isProgramFolder(const QString &folder)
{
    if (!QCoreApplication::instance())
        return false;
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    return !program.isEmpty() && QFileInfo(folder).canonicalFilePath() == program;
}

#ifdef Q_OS_WIN

namespace {

std::wstring longPath(const QString &path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    // Beyond MAX_PATH only with the \\?\ form of an absolute path.
    if (native.size() > 2 && native.at(1) == u':')
        native.prepend(QStringLiteral("\\\\?\\"));
    else if (native.startsWith(QStringLiteral("\\\\")) && !native.startsWith(QStringLiteral("\\\\?\\")))
        native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    return native.toStdWString();
}

QString reasonFor(DWORD error)
{
    switch (error) {
    case ERROR_PATH_NOT_FOUND:
        return FolderGone;
    case ERROR_FILENAME_EXCED_RANGE:
        return TooLong;
    case ERROR_INVALID_NAME:
        return QStringLiteral("the name holds characters that file names cannot hold");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("the disk is full");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("access was denied");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("the file is in use by another program");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("the disk is write-protected");
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
        return QStringLiteral("the disk reported an input/output error");
    default:
        return systemReason(int(error));
    }
}

WriteResult lastError()
{
    return failure(reasonFor(GetLastError()));
}

// A Free target, or the reason it is blocked; set `exists` for a file.
ReportTarget classify(const std::wstring &path, bool *exists = nullptr)
{
    if (exists)
        *exists = false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return {ReportTarget::Blocked, IsLink};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {ReportTarget::Blocked, IsFolder};
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return {ReportTarget::Blocked, IsSpecial};
    if (exists)
        *exists = true;
    return {};
}

} // namespace

bool syncToDisk(qintptr handle)
{
    return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

ReportTarget inspectReportTarget(const QString &folder, const QString &fileName, const QByteArray &reportStart)
{
    const std::wstring path = longPath(QDir(folder).filePath(fileName));
    bool exists = false;
    ReportTarget target = classify(path, &exists);
    if (target.kind == ReportTarget::Blocked || !exists)
        return target;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    QByteArray start(reportStart.size(), '\0');
    DWORD got = 0;
    const bool read = h != INVALID_HANDLE_VALUE && ReadFile(h, start.data(), DWORD(start.size()), &got, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return {read && got == DWORD(start.size()) && start == reportStart ? ReportTarget::Report : ReportTarget::OtherFile,
            {}};
}

WriteResult writeReportFile(const QString &folder, const QString &fileName, const QByteArray &bytes, FileSync sync)
{
    const QDir dir(folder);
    if (!dir.exists())
        return failure(FolderGone);
    // Windows' file systems take at most 255 UTF-16 units in one name. Said
    // before trying, as the error for a longer one differs between them.
    if (fileName.size() > 255)
        return failure(TooLong);
    const std::wstring path = longPath(dir.filePath(fileName));
    if (const ReportTarget target = classify(path); target.kind == ReportTarget::Blocked)
        return failure(target.reason);

    std::wstring temporary;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = longPath(dir.filePath(temporaryName()));
        h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return lastError();
    }
    if (h == INVALID_HANDLE_VALUE)
        return lastError();

    const auto abandon = [&] {
        const DWORD error = GetLastError();
        CloseHandle(h);
        DeleteFileW(temporary.c_str());
        return failure(reasonFor(error));
    };
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD written = 0;
        if (!WriteFile(h, bytes.constData() + done, DWORD(bytes.size() - done), &written, nullptr) || written == 0)
            return abandon();
        done += written;
    }
    if (!sync(reinterpret_cast<qintptr>(h)))
        return abandon();
    if (!CloseHandle(h)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        return failure(reasonFor(error));
    }
    if (const ReportTarget target = classify(path); target.kind == ReportTarget::Blocked) {
        DeleteFileW(temporary.c_str());
        return failure(target.reason);
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        return failure(reasonFor(error));
    }
    return {};
}

#else // POSIX

namespace {

QString reasonFor(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FolderGone;
    case ENAMETOOLONG:
        return TooLong;
    case ENOSPC:
        return QStringLiteral("the disk is full");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("the disk quota is used up");
#endif
    case EROFS:
        return QStringLiteral("the folder is on a read-only file system");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case EIO:
        return QStringLiteral("the disk reported an input/output error");
    case EFBIG:
        return QStringLiteral("the file would be larger than allowed");
    default:
        return systemReason(error);
    }
}

WriteResult lastError()
{
    return failure(reasonFor(errno));
}

// Closes a descriptor on every path out.
struct Descriptor
{
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    // Closes now, with the result checked; false with errno set.
    bool close()
    {
        const int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
};

// The target's kind from lstat(); errno tells why it could not be looked at.
bool lookAt(int dir, const QByteArray &name, ReportTarget &target, bool &exists, mode_t &mode)
{
    struct stat st
    {
    };
    exists = false;
    target = {};
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISLNK(st.st_mode))
        target = {ReportTarget::Blocked, IsLink};
    else if (S_ISDIR(st.st_mode))
        target = {ReportTarget::Blocked, IsFolder};
    else if (!S_ISREG(st.st_mode))
        target = {ReportTarget::Blocked, IsSpecial};
    else
        exists = true;
    mode = st.st_mode;
    return true;
}

} // namespace

bool syncToDisk(qintptr handle)
{
#if defined(Q_OS_MACOS)
    return ::fsync(int(handle)) == 0;
#else
    return ::fdatasync(int(handle)) == 0;
#endif
}

ReportTarget inspectReportTarget(const QString &folder, const QString &fileName, const QByteArray &reportStart)
{
    Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return {};
    const QByteArray name = QFile::encodeName(fileName);
    ReportTarget target;
    bool exists = false;
    mode_t mode = 0;
    if (!lookAt(dir.fd, name, target, exists, mode) || !exists)
        return target;
    // O_NOFOLLOW and O_NONBLOCK: should the name have become a link or a
    // pipe since, the open fails or returns at once instead of hanging.
    Descriptor file(::openat(dir.fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    QByteArray start(reportStart.size(), '\0');
    qsizetype got = 0;
    while (file.fd >= 0 && got < start.size()) {
        const ssize_t n = ::read(file.fd, start.data() + got, size_t(start.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    return {got == start.size() && start == reportStart ? ReportTarget::Report : ReportTarget::OtherFile, {}};
}

WriteResult writeReportFile(const QString &folder, const QString &fileName, const QByteArray &bytes, FileSync sync)
{
    const QByteArray name = QFile::encodeName(fileName);
    // A NUL would cut the name short at the system call.
    if (name.contains('\0'))
        return failure(QStringLiteral("the name holds a character that file names cannot hold"));
    Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        return lastError();

    ReportTarget target;
    bool exists = false;
    mode_t mode = 0;
    if (!lookAt(dir.fd, name, target, exists, mode))
        return lastError();
    if (target.kind == ReportTarget::Blocked)
        return failure(target.reason);

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(temporaryName());
        fd = ::openat(dir.fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return lastError();
    }
    if (fd < 0)
        return lastError();
    Descriptor file(fd);
    const auto abandon = [&](int error) {
        if (file.fd >= 0)
            file.close();
        ::unlinkat(dir.fd, temporary.constData(), 0);
        return failure(reasonFor(error));
    };
    // A replaced file keeps its permissions.
    if (exists && ::fchmod(file.fd, mode & 07777) != 0)
        return abandon(errno);

    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file.fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(n < 0 ? errno : EIO);
        done += n;
    }
    if (!sync(file.fd))
        return abandon(errno);
    // Network file systems report some failures only here.
    if (!file.close())
        return abandon(errno);

    // The name may have been taken meanwhile; a rename would replace a link
    // or a pipe itself.
    if (!lookAt(dir.fd, name, target, exists, mode))
        return abandon(errno);
    if (target.kind == ReportTarget::Blocked) {
        ::unlinkat(dir.fd, temporary.constData(), 0);
        return failure(target.reason);
    }
    if (::renameat(dir.fd, temporary.constData(), dir.fd, name.constData()) != 0)
        return abandon(errno);
    // Makes the rename itself durable. The new file is complete and in place
    // by now, so a folder that cannot be synced (some file systems refuse)
    // changes nothing for the user.
    ::fsync(dir.fd);
    return {};
}

#endif

} // namespace kvt
