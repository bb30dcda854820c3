// reportfile.h on POSIX systems: a folder held as a descriptor, every look
// and every file operation relative to it.

#include "report/reportfile.h"
#include "report/reportfile_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kvt {

using detail::failure;

namespace {

#ifdef O_PATH
// Enough to look up names in it, even in a folder the user may not list.
constexpr int FolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A file larger than this is no report of ours, and is not read whole.
constexpr off_t LargestReport = 64 * 1024 * 1024;

SaveFailure failureFor(int error)
{
    switch (error) {
    case ENOENT:
        return SaveFailure::FolderGone;
    case ENOTDIR:
        return SaveFailure::NotAFolder;
    case ENAMETOOLONG:
        return SaveFailure::TooLong;
    case EILSEQ:
        return SaveFailure::BadCharacters;
    case ENOSPC:
        return SaveFailure::DiskFull;
#ifdef EDQUOT
    case EDQUOT:
        return SaveFailure::QuotaExceeded;
#endif
    case EROFS:
        return SaveFailure::ReadOnlyFileSystem;
    case EACCES:
    case EPERM:
        return SaveFailure::PermissionDenied;
    case EIO:
        return SaveFailure::InputOutput;
    case EFBIG:
        return SaveFailure::TooLarge;
    default:
        return SaveFailure::Other;
    }
}

WriteResult errorResult(int error)
{
    return failure(failureFor(error), detail::systemReason(error));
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
};

FileIdentity identityOf(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// What goes by `name` in `dir`, from lstat() (a regular file is OtherFile
// here); false with errno set when it cannot be looked at.
bool lookAt(int dir, const char *name, ReportTarget &target)
{
    target = {};
    struct stat st
    {
    };
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    target.kind = S_ISREG(st.st_mode) ? ReportTarget::OtherFile : ReportTarget::Blocked;
    if (S_ISLNK(st.st_mode))
        target.failure = SaveFailure::TakenByLink;
    else if (S_ISDIR(st.st_mode))
        target.failure = SaveFailure::TakenByFolder;
    else if (!S_ISREG(st.st_mode))
        target.failure = SaveFailure::TakenBySpecialFile;
    target.identity = identityOf(st);
    target.ownedByUser = st.st_uid == ::geteuid();
    target.permissions = target.ownedByUser ? unsigned(st.st_mode & 0777) : 0;
    target.readOnly = (st.st_mode & S_IWUSR) == 0;
    return true;
}

// Whether the name still holds what was found there.
bool sameFile(const ReportTarget &now, const ReportTarget &expected)
{
    if (expected.kind == ReportTarget::Free)
        return now.kind == ReportTarget::Free;
    return now.kind != ReportTarget::Free && now.identity == expected.identity;
}

mode_t currentUmask()
{
    // Read where the system tells it: setting and resetting it would race
    // with any other thread that creates a file.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Removes the temporary files that saves killed part-way left in `dir`:
// regular files of this user with a temporary file's name, a minute old.
void removeStaleTemporaries(int dir)
{
    // Listing needs a folder one may read; a drop box is not listed.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return;
    }
    const time_t before = ::time(nullptr) - detail::StaleTemporaryAge;
    std::vector<QByteArray> stale;
    while (const dirent *entry = ::readdir(listing)) {
        if (!detail::isTemporaryName(QString::fromLatin1(entry->d_name)))
            continue;
        struct stat st
        {
        };
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && st.st_mtime < before)
            stale.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const QByteArray &name : stale)
        ::unlinkat(dir, name.constData(), 0);
}

// The file a save writes before it takes the report's name: without a name
// where the file system can make one (O_TMPFILE), so that a save killed
// part-way leaves nothing; else under a temporary name, removed on every
// path out unless it took the report's place.
class Temporary
{
public:
    explicit Temporary(int dir) : m_dir(dir) {}
    ~Temporary()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlinkat(m_dir, m_name.constData(), 0);
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    int fd() const { return m_fd; }
    bool named() const { return !m_name.isEmpty(); }

    // Mode 0600: no one else can open it while it is written.
    bool create(bool unnamed)
    {
#ifdef O_TMPFILE
        // An unnamed file is linked in through /proc.
        if (unnamed && ::access("/proc/self/fd", X_OK) == 0) {
            m_fd = ::openat(m_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (m_fd >= 0)
                return true;
            // File systems without it say so in several ways.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return false;
        }
#else
        Q_UNUSED(unnamed);
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = QFile::encodeName(detail::temporaryName());
            m_fd = ::openat(m_dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd >= 0) {
                m_name = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // Closes now, with the result checked (network file systems report some
    // failures only here); false with errno set.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0;
    }

    // Takes `name`, which must be free: a file that took it meanwhile is
    // never replaced (false with errno EEXIST).
    bool takeFreeName(const QByteArray &name)
    {
        if (!named()) {
            if (!link(name))
                return false;
            if (close())
                return true;
            const int error = errno;
            ::unlinkat(m_dir, name.constData(), 0);
            errno = error;
            return false;
        }
#ifdef RENAME_NOREPLACE
        if (::renameat2(m_dir, m_name.constData(), m_dir, name.constData(), RENAME_NOREPLACE) == 0) {
            m_name.clear();
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS)
            return false;
#endif
        // A hard link never replaces either; the temporary name then goes.
        return ::linkat(m_dir, m_name.constData(), m_dir, name.constData(), 0) == 0;
    }

    // Puts the file in the place of `name`, which must still hold the file
    // `identity` names. False with errno set, or with `changed` set.
    bool replace(const QByteArray &name, const FileIdentity &identity, bool &changed)
    {
        if (!named() && !giveTemporaryName())
            return false;
#ifdef RENAME_EXCHANGE
        // Swapped, the old file goes by the temporary name and can be looked
        // at without a moment in which another file could slip in unseen.
        if (::renameat2(m_dir, m_name.constData(), m_dir, name.constData(), RENAME_EXCHANGE) == 0) {
            struct stat st
            {
            };
            if (::fstatat(m_dir, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                quint64(st.st_dev) == identity.device && quint64(st.st_ino) == identity.file)
                return true; // the old file goes with the temporary name
            changed = true;
            if (::renameat2(m_dir, m_name.constData(), m_dir, name.constData(), RENAME_EXCHANGE) != 0)
                m_name.clear(); // whatever it is, it is not ours to remove
            return false;
        }
        if (errno == ENOENT) {
            changed = true;
            return false;
        }
        if (errno != EINVAL && errno != ENOSYS)
            return false;
#else
        Q_UNUSED(identity);
        Q_UNUSED(changed);
#endif
        if (::renameat(m_dir, m_name.constData(), m_dir, name.constData()) != 0)
            return false;
        m_name.clear();
        return true;
    }

private:
    bool link(const QByteArray &name)
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        return ::linkat(AT_FDCWD, self.constData(), m_dir, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    }

    bool giveTemporaryName()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = QFile::encodeName(detail::temporaryName());
            if (link(name)) {
                m_name = name;
                return close();
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    int m_dir;
    int m_fd = -1;
    QByteArray m_name;
};

} // namespace

ReportFolder::~ReportFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ReportFolder::ReportFolder(ReportFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_native(std::move(other.m_native)),
      m_failure(other.m_failure)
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
    ReportFolder folder;
    folder.m_fd = ::open(".", FolderOpenFlags);
    folder.m_failure = folder.m_fd < 0 ? failureFor(errno) : SaveFailure::None;
    // glibc's getcwd() walks up by itself where the kernel gives up at
    // PATH_MAX. The bytes need not be UTF-8.
    if (char *path = ::getcwd(nullptr, 0)) {
        folder.m_path = QString::fromUtf8(path);
        std::free(path);
    } else {
        folder.m_path = QStringLiteral(".");
    }
    return folder;
}

ReportFolder ReportFolder::open(const QString &path)
{
    ReportFolder folder;
    folder.m_path = QDir(path).absolutePath();
    folder.m_fd = path.isEmpty() ? -1 : ::open(QFile::encodeName(path).constData(), FolderOpenFlags);
    folder.m_failure = folder.m_fd >= 0 ? SaveFailure::None
                       : path.isEmpty() ? SaveFailure::FolderGone
                                        : failureFor(errno);
    return folder;
}

bool ReportFolder::isOpen() const
{
    return m_fd >= 0;
}

bool ReportFolder::canCreateFiles() const
{
    struct stat st
    {
    };
    // A removed folder keeps its descriptor, but takes no files.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink == 0)
        return false;
    // Write and search suffice: a drop box that cannot be listed takes files.
    return ::faccessat(m_fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool ReportFolder::isProgramFolder() const
{
    if (m_fd < 0 || !QCoreApplication::instance())
        return false;
    struct stat here
    {
    }, program{};
    return ::fstat(m_fd, &here) == 0 &&
           ::stat(QFile::encodeName(QCoreApplication::applicationDirPath()).constData(), &program) == 0 &&
           here.st_dev == program.st_dev && here.st_ino == program.st_ino;
}

QString homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return QFile::decodeName(home);
    // As a login would set it.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return QDir::rootPath();
}

QString documentsFolder()
{
    // Qt looks below "/" when HOME is unset.
    if (qEnvironmentVariableIsEmpty("HOME"))
        return QDir(homeFolder()).filePath(QStringLiteral("Documents"));
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool syncToDisk(qintptr handle)
{
#if defined(Q_OS_MACOS)
    return ::fsync(int(handle)) == 0;
#else
    return ::fdatasync(int(handle)) == 0;
#endif
}

bool syncFolderToDisk(qintptr handle)
{
    return ::fsync(int(handle)) == 0;
}

ReportTarget inspectReportTarget(const ReportFolder &folder, const QString &fileName, ReportCheck isReport)
{
    const QByteArray name = QFile::encodeName(fileName);
    ReportTarget target;
    // What cannot be looked at, the write tries, and then says why.
    if (!folder.isOpen() || name.contains('\0') || !lookAt(folder.descriptor(), name.constData(), target) ||
        target.kind != ReportTarget::OtherFile || target.readOnly)
        return target;
    // O_NOFOLLOW and O_NONBLOCK: should the name have become a link or a
    // pipe since, the open fails or returns at once instead of hanging.
    const Descriptor file(
        ::openat(folder.descriptor(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st
    {
    };
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || identityOf(st) != target.identity || st.st_size > LargestReport)
        return target;
    QByteArray bytes(qsizetype(st.st_size) + 1, '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return target;
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    if (got == st.st_size && isReport(bytes))
        target.kind = ReportTarget::Report;
    return target;
}

WriteResult writeReportFile(const ReportFolder &folder, const QString &fileName, const QByteArray &bytes,
                            const ReportTarget &expected, const WriteHooks &hooks)
{
    if (!folder.isOpen())
        return failure(folder.failure());
    const QByteArray name = QFile::encodeName(fileName);
    // A NUL would cut the name short at the system call.
    if (name.contains('\0'))
        return failure(SaveFailure::BadCharacters);
    if (expected.kind == ReportTarget::Blocked)
        return failure(expected.failure);
    const int dir = folder.descriptor();
    struct stat st
    {
    };
    // A removed folder is still held, but takes no new names.
    if (::fstat(dir, &st) == 0 && st.st_nlink == 0)
        return failure(SaveFailure::FolderGone);
    removeStaleTemporaries(dir);

    // A question may have stood open a long while since the name was
    // looked at.
    ReportTarget now;
    if (!lookAt(dir, name.constData(), now))
        return errorResult(errno);
    if (now.kind == ReportTarget::Blocked)
        return failure(now.failure);
    if (!sameFile(now, expected))
        return failure(SaveFailure::Changed);
    const bool replacing = expected.kind != ReportTarget::Free;
    // Permission bits only: never set-user-ID, set-group-ID or sticky.
    const mode_t mode = replacing && expected.ownedByUser ? mode_t(expected.permissions) : 0666 & ~currentUmask();

    Temporary temporary(dir);
    if (!temporary.create(hooks.unnamedTemporary))
        return errorResult(errno);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(temporary.fd(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return errorResult(n < 0 ? errno : EIO);
        done += n;
    }
    if (!hooks.syncFile(temporary.fd()))
        return errorResult(errno);
    // Others may read it only once it is complete, and before it has the
    // report's name.
    if (::fchmod(temporary.fd(), mode) != 0)
        return errorResult(errno);
    if (temporary.named() && !temporary.close())
        return errorResult(errno);
    if (hooks.beforeReplace)
        hooks.beforeReplace();

    if (!replacing) {
        if (!temporary.takeFreeName(name))
            return errno == EEXIST ? failure(SaveFailure::Changed) : errorResult(errno);
    } else {
        bool changed = false;
        if (!lookAt(dir, name.constData(), now))
            return errorResult(errno);
        if (now.kind == ReportTarget::Blocked)
            return failure(now.failure);
        if (!sameFile(now, expected))
            return failure(SaveFailure::Changed);
        if (!temporary.replace(name, expected.identity, changed))
            return changed ? failure(SaveFailure::Changed) : errorResult(errno);
    }

    // Makes the new name itself durable; a folder that cannot be opened for
    // that (a drop box) or a file system that cannot do it is no failure.
    const Descriptor listing(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.fd >= 0 && !hooks.syncFolder(listing.fd) && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errorResult(errno);
    return {};
}

} // namespace kvt
