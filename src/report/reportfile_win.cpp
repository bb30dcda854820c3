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

namespace {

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
            qint64(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
            qint64(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
}

// Whether the reparse point at `path` stands for another name (a symbolic
// link, a junction). Other reparse points are files of their own: cloud
// placeholders, deduplicated or compressed files. One that cannot be read
// counts as a link, never to be written through.
bool isLink(const std::wstring &path)
{
    Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!file.valid() || !GetFileInformationByHandleEx(file.h, FileAttributeTagInfo, &tag, sizeof tag))
        return true;
    return IsReparseTagNameSurrogate(tag.ReparseTag);
}

// Whether another program holds the file open, however it shares it. A
// short hold, as a virus scanner's or an indexer's, is waited out briefly, as
// Windows programs do.
bool heldByAnother(const std::wstring &path)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0)
            Sleep(50);
        // DELETE without sharing anything: refused while any other handle
        // reads, writes or may delete it.
        Handle file(CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (file.valid())
            return false;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
            return false;
    }
    return true;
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

} // namespace

namespace detail {

int lastError()
{
    return int(GetLastError());
}

WriteResult errorResult(int error)
{
    return failure(failureFor(DWORD(error)), systemReason(error));
}

bool isNameTaken(int error)
{
    return DWORD(error) == ERROR_ALREADY_EXISTS || DWORD(error) == ERROR_FILE_EXISTS;
}

NativeName nativeName(const ReportFolder &folder, const QString &fileName)
{
    return inFolder(folder, fileName);
}

SaveFailure refusedName(const QString &fileName, const NativeName &)
{
    if (isWindowsDeviceName(fileName.toStdU32String()))
        return SaveFailure::DeviceName;
    // Windows' file systems take at most 255 UTF-16 units in one name. Said
    // before trying, as the error for a longer one differs between them.
    if (fileName.size() > 255)
        return SaveFailure::TooLong;
    return SaveFailure::None;
}

bool folderTakesNames(const ReportFolder &folder)
{
    return GetFileAttributesW(folder.nativePath().toStdWString().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Regular files of this user with a temporary file's name, a minute old.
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
    const quint64 before = ticks(now) - quint64(StaleTemporaryAge) * 10000000;
    std::vector<std::wstring> stale;
    do {
        const QString name = QString::fromWCharArray(entry.cFileName);
        const DWORD notFiles = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
        if (isTemporaryName(name) && !(entry.dwFileAttributes & notFiles) && ticks(entry.ftLastWriteTime) < before)
            stale.push_back(inFolder(folder, name));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    for (const std::wstring &path : stale) {
        if (ownedByThisUser(path))
            removeFile(path);
    }
}

// A file that another program holds open without letting it be replaced is
// Blocked: Windows refuses to replace it, so it is said before any question.
bool lookAt(const ReportFolder &, const NativeName &path, ReportTarget &target)
{
    target = {};
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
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
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            target.failure = SaveFailure::InUse;
            return true;
        }
        file.h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.h, &info)) {
        const DWORD error = GetLastError();
        if (file.valid())
            file.close();
        target = {};
        SetLastError(error);
        return false;
    }
    file.close();
    // One that allows deletion (a scanner, an indexer, a previewer) still
    // keeps a replace from taking its name while it is open.
    if (heldByAnother(path)) {
        target.failure = SaveFailure::InUse;
        return true;
    }
    target.kind = ReportTarget::OtherFile;
    target.identity = identityOf(info);
    target.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    target.ownedByUser = true;
    return true;
}

bool readFile(const ReportFolder &, const NativeName &path, const FileIdentity &identity, QByteArray &bytes)
{
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.h, &info) || identityOf(info) != identity)
        return false;
    return readUpToSize(identity.size, bytes, [&file](char *into, qint64 room) -> qint64 {
        DWORD n = 0;
        return ReadFile(file.h, into, DWORD(room), &n, nullptr) ? qint64(n) : -1;
    });
}

Temporary::~Temporary()
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    if (!m_name.empty())
        removeFile(m_name);
}

// Hidden while it exists: Windows has no file without a name.
bool Temporary::create(bool)
{
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = inFolder(m_folder, temporaryName());
        const HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            m_handle = reinterpret_cast<qintptr>(file);
            m_name = path;
            return true;
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS)
            break;
    }
    SetLastError(error);
    return false;
}

bool Temporary::write(const QByteArray &bytes)
{
    m_bytes = bytes;
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(m_handle), bytes.constData() + done, DWORD(bytes.size() - done),
                       &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += written;
    }
    return true;
}

bool Temporary::finish(const ReportTarget &expected, const NativeName &)
{
    // No longer hidden, and read-only where the file it replaces was.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes =
        expected.kind != ReportTarget::Free && expected.readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(reinterpret_cast<HANDLE>(m_handle), FileBasicInfo, &basic, sizeof basic) &&
           close();
}

bool Temporary::takeFreeName(const NativeName &path)
{
    // Without MOVEFILE_REPLACE_EXISTING: a file that took the name
    // meanwhile is never replaced.
    if (!MoveFileExW(m_name.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH))
        return false;
    m_name.clear();
    return true;
}

bool Temporary::replace(const NativeName &path, const FileIdentity &, bool &, const std::function<void()> &)
{
    // A read-only file gives way only with the attribute cleared, and keeps
    // it when the replace fails.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool cleared = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
                         SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    bool moved = false;
    // A scanner that opened it meanwhile holds it for a moment.
    for (int attempt = 0; attempt < 10 && !moved; ++attempt) {
        if (attempt > 0)
            Sleep(50);
        moved = MoveFileExW(m_name.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!moved && GetLastError() != ERROR_ACCESS_DENIED && GetLastError() != ERROR_SHARING_VIOLATION)
            break;
    }
    if (!moved) {
        DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && heldByAnother(path))
            error = ERROR_SHARING_VIOLATION;
        if (cleared)
            SetFileAttributesW(path.c_str(), attributes);
        SetLastError(error);
        return false;
    }
    m_name.clear();
    return true;
}

bool Temporary::ownsName() const
{
    // Its name is its path, which no other program can take while it is
    // open without sharing; once closed it is moved at once.
    return true;
}

void Temporary::lockName() {}

bool Temporary::close()
{
    return CloseHandle(reinterpret_cast<HANDLE>(std::exchange(m_handle, -1))) != 0;
}

bool syncFolder(const ReportFolder &, FileSync)
{
    // A rename with MOVEFILE_WRITE_THROUGH is durable when it returns.
    return true;
}

} // namespace detail

ReportFolder::~ReportFolder() = default;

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
    const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        folder.m_failure = SaveFailure::NoSuchFolder;
    else if (attributes == INVALID_FILE_ATTRIBUTES)
        folder.m_failure = failureFor(error);
    else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        folder.m_failure = SaveFailure::NotAFolder;
    else
        folder.m_failure = SaveFailure::None;
    return folder;
}

ReportFolder ReportFolder::openNative(const QByteArray &path)
{
    return open(QString::fromUtf8(path));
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

ReportFolder chooseReportFolder()
{
    return chooseReportFolder(ReportFolder::workingFolder(), documentsFolder(), homeFolder());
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

} // namespace kvt
