// reportfile.h on Windows: a folder held as its \\?\ long path, so that no
// path is limited to MAX_PATH characters.

#include "report/reportfile.h"
#include "report/reportfile_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <qt_windows.h>

#include <aclapi.h>

#include <string>
#include <utility>
#include <vector>

namespace kvt {

using detail::failure;

namespace {

// A file larger than this is no report of ours, and is not read whole.
constexpr qint64 LargestReport = 64 * 1024 * 1024;

QString longPath(const QString &path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
    // Beyond MAX_PATH only with the \\?\ form of an absolute path.
    if (native.size() > 2 && native.at(1) == u':')
        native.prepend(QStringLiteral("\\\\?\\"));
    else if (native.startsWith(QStringLiteral("\\\\")) && !native.startsWith(QStringLiteral("\\\\?\\")))
        native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    return native;
}

std::wstring inFolder(const ReportFolder &folder, const QString &name)
{
    QString path = folder.nativePath();
    if (!path.endsWith(u'\\'))
        path += u'\\';
    return (path + name).toStdWString();
}

SaveFailure failureFor(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return SaveFailure::FolderGone;
    case ERROR_DIRECTORY:
        return SaveFailure::NotAFolder;
    case ERROR_FILENAME_EXCED_RANGE:
        return SaveFailure::TooLong;
    case ERROR_INVALID_NAME:
        return SaveFailure::BadCharacters;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return SaveFailure::DiskFull;
#ifdef ERROR_DISK_QUOTA_EXCEEDED
    case ERROR_DISK_QUOTA_EXCEEDED:
        return SaveFailure::QuotaExceeded;
#endif
    case ERROR_ACCESS_DENIED:
        return SaveFailure::PermissionDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return SaveFailure::InUse;
    case ERROR_WRITE_PROTECT:
        return SaveFailure::WriteProtected;
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
        return SaveFailure::InputOutput;
    case ERROR_FILE_TOO_LARGE:
        return SaveFailure::TooLarge;
    default:
        return SaveFailure::Other;
    }
}

WriteResult errorResult(DWORD error)
{
    return failure(failureFor(error), detail::systemReason(int(error)));
}

// Closes a handle on every path out.
struct Handle
{
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle()
    {
        if (valid())
            CloseHandle(h);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return h != INVALID_HANDLE_VALUE; }
    // Closes now, with the result checked; false with the last error set.
    bool close() { return CloseHandle(std::exchange(h, INVALID_HANDLE_VALUE)) != 0; }
};

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    const auto join = [](DWORD high, DWORD low) { return (quint64(high) << 32) | low; };
    return {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
            qint64(join(info.nFileSizeHigh, info.nFileSizeLow)),
            // FILETIME ticks of 100 ns: below 2^63 for thousands of years.
            qint64(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
}

// Whether the reparse point at `path` stands for another name (a symbolic
// link, a junction). Other reparse points are files of their own: cloud
// placeholders, deduplicated or compressed files. One that cannot be read
// counts as a link, never to be written through.
bool isLink(const std::wstring &path)
{
    Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!file.valid() || !GetFileInformationByHandleEx(file.h, FileAttributeTagInfo, &tag, sizeof tag))
        return true;
    return IsReparseTagNameSurrogate(tag.ReparseTag);
}

// What goes by `path` (a regular file is OtherFile here); false with
// `error` set when it cannot be looked at. A file that another program
// holds open without letting it be replaced is Blocked: Windows refuses to
// replace it, so it is said before any question.
bool lookAt(const std::wstring &path, ReportTarget &target, DWORD &error)
{
    target = {};
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND;
    }
    target.kind = ReportTarget::Blocked;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLink(path))
        target.failure = SaveFailure::TakenByLink;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        target.failure = SaveFailure::TakenByFolder;
    else if (attributes & FILE_ATTRIBUTE_DEVICE)
        target.failure = SaveFailure::TakenBySpecialFile;
    if (target.failure != SaveFailure::None)
        return true;

    // DELETE is what a replace needs, and what a program that holds the
    // file open denies others.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    Handle file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            target.failure = SaveFailure::InUse;
            return true;
        }
        file.h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.h, &info)) {
        error = GetLastError();
        target = {};
        return false;
    }
    target.kind = ReportTarget::OtherFile;
    target.identity = identityOf(info);
    target.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    target.ownedByUser = true;
    return true;
}

// Whether the name still holds what was found there.
bool sameFile(const ReportTarget &now, const ReportTarget &expected)
{
    if (expected.kind == ReportTarget::Free)
        return now.kind == ReportTarget::Free;
    return now.kind != ReportTarget::Free && now.identity == expected.identity;
}

void removeFile(const std::wstring &path)
{
    // A read-only file cannot be deleted.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

// Whether the file at `path` is owned by the user this process runs as; no
// when either cannot be told.
bool ownedByThisUser(const std::wstring &path)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    const bool known = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    if (!known)
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool same = owner && EqualSid(owner, reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid);
    LocalFree(descriptor);
    return same;
}

// Removes the temporary files that saves killed part-way left in the
// folder: regular files of this user with a temporary file's name, a
// minute old.
void removeStaleTemporaries(const ReportFolder &folder)
{
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = inFolder(folder, QStringLiteral(".kvt-*.tmp"));
    HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME &t) { return (quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    const quint64 before = ticks(now) - quint64(detail::StaleTemporaryAge) * 10000000;
    std::vector<std::wstring> stale;
    do {
        const QString name = QString::fromWCharArray(entry.cFileName);
        const DWORD notFiles = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
        if (detail::isTemporaryName(name) && !(entry.dwFileAttributes & notFiles) &&
            ticks(entry.ftLastWriteTime) < before)
            stale.push_back(inFolder(folder, name));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    for (const std::wstring &path : stale) {
        if (ownedByThisUser(path))
            removeFile(path);
    }
}

// The temporary file a save writes, hidden while it exists and removed on
// every path out unless it took the report's place.
struct Temporary
{
    std::wstring path;
    Handle file{INVALID_HANDLE_VALUE};
    bool kept = false;
    ~Temporary()
    {
        if (file.valid())
            file.close();
        if (!kept && !path.empty())
            removeFile(path);
    }
};

} // namespace

ReportFolder::~ReportFolder() = default;

ReportFolder::ReportFolder(ReportFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_native(std::move(other.m_native)),
      m_failure(std::exchange(other.m_failure, SaveFailure::FolderGone))
{
}

ReportFolder &ReportFolder::operator=(ReportFolder &&other) noexcept
{
    std::swap(m_fd, other.m_fd);
    std::swap(m_path, other.m_path);
    std::swap(m_native, other.m_native);
    std::swap(m_failure, other.m_failure);
    return *this;
}

ReportFolder ReportFolder::workingFolder()
{
    std::vector<wchar_t> buffer(GetCurrentDirectoryW(0, nullptr) + 1);
    const DWORD size = GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
    if (size == 0 || size >= buffer.size())
        return open(QDir::currentPath());
    return open(QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), int(size))));
}

ReportFolder ReportFolder::open(const QString &path)
{
    ReportFolder folder;
    folder.m_path = QDir(path).absolutePath();
    if (path.isEmpty())
        return folder;
    folder.m_native = longPath(path);
    const DWORD attributes = GetFileAttributesW(folder.m_native.toStdWString().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        folder.m_failure = failureFor(GetLastError());
    else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        folder.m_failure = SaveFailure::NotAFolder;
    else
        folder.m_failure = SaveFailure::None;
    return folder;
}

bool ReportFolder::isOpen() const
{
    return m_failure == SaveFailure::None;
}

bool ReportFolder::canCreateFiles() const
{
    if (!isOpen())
        return false;
    // Windows says little of a folder's rights up front: try.
    const std::wstring probe = inFolder(*this, detail::temporaryName());
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

bool ReportFolder::isProgramFolder() const
{
    if (!isOpen() || !QCoreApplication::instance())
        return false;
    const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    return !program.isEmpty() && QFileInfo(m_path).canonicalFilePath() == program;
}

QString homeFolder()
{
    return QDir::homePath();
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool syncToDisk(qintptr handle)
{
    return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

bool syncFolderToDisk(qintptr)
{
    // A rename with MOVEFILE_WRITE_THROUGH is durable when it returns.
    return true;
}

ReportTarget inspectReportTarget(const ReportFolder &folder, const QString &fileName, ReportCheck isReport)
{
    ReportTarget target;
    if (!folder.isOpen())
        return target;
    if (isWindowsDeviceName(fileName.toStdU32String())) {
        target.kind = ReportTarget::Blocked;
        target.failure = SaveFailure::DeviceName;
        return target;
    }
    const std::wstring path = inFolder(folder, fileName);
    DWORD error = 0;
    // What cannot be looked at, the write tries, and then says why.
    if (!lookAt(path, target, error) || target.kind != ReportTarget::OtherFile || target.readOnly)
        return target;
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.h, &info) || identityOf(info) != target.identity ||
        target.identity.size > LargestReport)
        return target;
    QByteArray bytes(qsizetype(target.identity.size) + 1, '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(file.h, bytes.data() + got, DWORD(bytes.size() - got), &n, nullptr))
            return target;
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    if (got == target.identity.size && isReport(bytes))
        target.kind = ReportTarget::Report;
    return target;
}

WriteResult writeReportFile(const ReportFolder &folder, const QString &fileName, const QByteArray &bytes,
                            const ReportTarget &expected, const WriteHooks &hooks)
{
    if (!folder.isOpen())
        return failure(folder.failure());
    if (isWindowsDeviceName(fileName.toStdU32String()))
        return failure(SaveFailure::DeviceName);
    // Windows' file systems take at most 255 UTF-16 units in one name. Said
    // before trying, as the error for a longer one differs between them.
    if (fileName.size() > 255)
        return failure(SaveFailure::TooLong);
    if (expected.kind == ReportTarget::Blocked)
        return failure(expected.failure);
    if (GetFileAttributesW(folder.nativePath().toStdWString().c_str()) == INVALID_FILE_ATTRIBUTES)
        return failure(SaveFailure::FolderGone);
    removeStaleTemporaries(folder);

    // A question may have stood open a long while since the name was
    // looked at.
    const std::wstring path = inFolder(folder, fileName);
    ReportTarget now;
    DWORD error = 0;
    if (!lookAt(path, now, error))
        return errorResult(error);
    if (now.kind == ReportTarget::Blocked)
        return failure(now.failure);
    if (!sameFile(now, expected))
        return failure(SaveFailure::Changed);
    const bool replacing = expected.kind != ReportTarget::Free;

    Temporary temporary;
    for (int attempt = 0; attempt < 100 && !temporary.file.valid(); ++attempt) {
        temporary.path = inFolder(folder, detail::temporaryName());
        temporary.file.h =
            CreateFileW(temporary.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (!temporary.file.valid()) {
            error = GetLastError();
            temporary.path.clear();
            if (error != ERROR_FILE_EXISTS)
                return errorResult(error);
        }
    }
    if (!temporary.file.valid())
        return errorResult(error);
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD written = 0;
        if (!WriteFile(temporary.file.h, bytes.constData() + done, DWORD(bytes.size() - done), &written, nullptr) ||
            written == 0)
            return errorResult(GetLastError());
        done += written;
    }
    if (!hooks.syncFile(reinterpret_cast<qintptr>(temporary.file.h)))
        return errorResult(GetLastError());
    // Its final attributes before it takes the name: no longer hidden, and
    // read-only where the file it replaces was.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = replacing && expected.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(temporary.file.h, FileBasicInfo, &basic, sizeof basic))
        return errorResult(GetLastError());
    if (!temporary.file.close())
        return errorResult(GetLastError());
    if (hooks.beforeReplace)
        hooks.beforeReplace();

    if (!replacing) {
        // Without MOVEFILE_REPLACE_EXISTING: a file that took the name
        // meanwhile is never replaced.
        if (!MoveFileExW(temporary.path.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
            error = GetLastError();
            return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? failure(SaveFailure::Changed)
                                                                               : errorResult(error);
        }
    } else {
        if (!lookAt(path, now, error))
            return errorResult(error);
        if (now.kind == ReportTarget::Blocked)
            return failure(now.failure);
        if (!sameFile(now, expected))
            return failure(SaveFailure::Changed);
        // A read-only file gives way only with the attribute cleared, and
        // keeps it when the replace fails.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        const bool cleared = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
                             SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (!MoveFileExW(temporary.path.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error = GetLastError();
            if (cleared)
                SetFileAttributesW(path.c_str(), attributes);
            return errorResult(error);
        }
    }
    temporary.kept = true;
    return {};
}

} // namespace kvt
