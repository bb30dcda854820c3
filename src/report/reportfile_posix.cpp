// reportfile.h on POSIX systems: a folder held as a descriptor, every look
// and every file operation relative to it.

#include "report/reportfile.h"
#include "report/reportfile_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kvt {

namespace {

#ifdef O_PATH
// Enough to look up names in it, even in a folder the user may not list.
constexpr int FolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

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
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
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

bool writeAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A user's login name, or the number where the system knows none.
QString userName(uid_t user)
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return QFile::decodeName(found->pw_name);
    return QString::number(user);
}

// Whether this process may give its files the group `group`.
bool isMember(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? std::size_t(count) : 0);
    return count > 0 && ::getgroups(count, groups.data()) == count &&
           std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Copies a file's ACL and user attributes from the file at `from` (a path
// through /proc, which no look-up in between can send elsewhere) to the
// file `to`, its ACL only with `acl`. Gives whether its ACL, where it has
// one, was copied.
bool copyAttributes(const QByteArray &from, int to, bool acl)
{
    const ssize_t size = ::llistxattr(from.constData(), nullptr, 0);
    if (size <= 0)
        return size == 0 || errno == ENOTSUP || errno == ENOSYS;
    QByteArray names(qsizetype(size), '\0');
    const ssize_t got = ::llistxattr(from.constData(), names.data(), size_t(size));
    if (got < 0)
        return false;
    names.truncate(got);
    bool aclCopied = true;
    for (const QByteArray &attribute : names.split('\0')) {
        const bool isAcl = attribute == "system.posix_acl_access";
        if (isAcl && !acl) {
            aclCopied = false;
            continue;
        }
        if (!isAcl && !attribute.startsWith("user."))
            continue;
        const ssize_t length = ::lgetxattr(from.constData(), attribute.constData(), nullptr, 0);
        QByteArray value(qsizetype(std::max<ssize_t>(length, 0)), '\0');
        const bool copied =
            length >= 0 &&
            ::lgetxattr(from.constData(), attribute.constData(), value.data(), size_t(length)) == length &&
            ::fsetxattr(to, attribute.constData(), value.constData(), size_t(length), 0) == 0;
        if (isAcl)
            aclCopied = copied;
    }
    return aclCopied;
}

// Whether an error says that the file system does not do this at all, as
// opposed to refusing it to this user.
bool notDoneHere(int error)
{
    return error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP;
}

// Links an open file without a name in as `name`.
bool linkOpenFile(int fd, int dir, const QByteArray &name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), dir, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

namespace detail {

int lastError()
{
    return errno;
}

WriteResult errorResult(int error)
{
    return failure(failureFor(error), systemReason(error));
}

bool isNameTaken(int error)
{
    return error == EEXIST;
}

NativeName nativeName(const ReportFolder &, const QString &fileName)
{
    return QFile::encodeName(fileName);
}

SaveFailure refusedName(const QString &, const NativeName &name)
{
    // A NUL would cut the name short at the system call.
    return name.contains('\0') ? SaveFailure::BadCharacters : SaveFailure::None;
}

bool folderTakesNames(const ReportFolder &folder)
{
    struct stat st
    {
    };
    return ::fstat(folder.descriptor(), &st) != 0 || st.st_nlink != 0;
}

// Regular files of this user with a temporary file's name, a minute old.
void removeStaleTemporaries(const ReportFolder &folder)
{
    const int dir = folder.descriptor();
    // Listing needs a folder one may read; a drop box is not listed.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return;
    }
    const time_t before = ::time(nullptr) - StaleTemporaryAge;
    std::vector<QByteArray> stale;
    while (const dirent *entry = ::readdir(listing)) {
        if (!isTemporaryName(QString::fromLatin1(entry->d_name)))
            continue;
        struct stat st
        {
        };
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && st.st_mtime < before)
            stale.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const QByteArray &name : stale) {
        // A save still writing it, however slowly, holds its lock.
        const Descriptor file(::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held
        {
        }, now{};
        if (file.fd >= 0 && ::flock(file.fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(file.fd, &held) == 0 &&
            ::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino)
            ::unlinkat(dir, name.constData(), 0);
    }
}

bool lookAt(const ReportFolder &folder, const NativeName &name, ReportTarget &target)
{
    target = {};
    struct stat st
    {
    };
    if (::fstatat(folder.descriptor(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    target.kind = S_ISREG(st.st_mode) ? ReportTarget::OtherFile : ReportTarget::Blocked;
    if (S_ISLNK(st.st_mode))
        target.failure = SaveFailure::TakenByLink;
    else if (S_ISDIR(st.st_mode))
        target.failure = SaveFailure::TakenByFolder;
    else if (!S_ISREG(st.st_mode))
        target.failure = SaveFailure::TakenBySpecialFile;
    target.identity = identityOf(st);
    target.permissions = unsigned(st.st_mode & 0777);
    target.owner = st.st_uid;
    target.group = st.st_gid;
    target.links = quint64(st.st_nlink);
    if (!S_ISREG(st.st_mode))
        return true;
    const uid_t user = ::geteuid();
    target.ownedByUser = st.st_uid == user;
    if (!target.ownedByUser)
        target.ownerName = userName(st.st_uid);
    // The owner's bit marks it read-only even for root, who may write it.
    target.readOnly = (st.st_mode & S_IWUSR) == 0 ||
                      ::faccessat(folder.descriptor(), name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0;
    // Only root may give a file to another user; a group, its members.
    target.ownerKept = target.ownedByUser || user == 0;
    target.groupKept = user == 0 || isMember(st.st_gid);
    return true;
}

bool readFile(const ReportFolder &folder, const NativeName &name, const FileIdentity &identity, QByteArray &bytes)
{
    // O_NOFOLLOW and O_NONBLOCK: should the name have become a link or a
    // pipe since, the open fails or returns at once instead of hanging.
    const Descriptor file(
        ::openat(folder.descriptor(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st
    {
    };
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || identityOf(st) != identity)
        return false;
    return readUpToSize(identity.size, bytes, [&file](char *into, qint64 room) -> qint64 {
        ssize_t n = 0;
        do
            n = ::read(file.fd, into, size_t(room));
        while (n < 0 && errno == EINTR);
        return n;
    });
}

Temporary::~Temporary()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
    // Only its own file: another program's that took the name stays.
    if (!m_name.isEmpty() && ownsName())
        ::unlinkat(m_folder.descriptor(), m_name.constData(), 0);
    if (m_lock >= 0)
        ::close(int(m_lock));
}

bool Temporary::create(bool unnamed)
{
    const int dir = m_folder.descriptor();
    // Mode 0600: no one else can open it while it is written.
#ifdef O_TMPFILE
    // An unnamed file is linked in through /proc.
    if (unnamed && ::access("/proc/self/fd", X_OK) == 0) {
        m_handle = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_handle >= 0)
            return true;
        // File systems without it say so in several ways.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
#else
    Q_UNUSED(unnamed);
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = QFile::encodeName(temporaryName());
        m_handle = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_handle >= 0) {
            m_name = name;
            lockName();
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool Temporary::write(const QByteArray &bytes)
{
    m_bytes = bytes;
    return writeAll(int(m_handle), bytes);
}

bool Temporary::finish(const ReportTarget &expected, const NativeName &name)
{
    const int fd = int(m_handle);
    // Permission bits only: never set-user-ID, set-group-ID or sticky.
    mode_t mode = 0666 & ~currentUmask();
    if (expected.kind != ReportTarget::Free) {
        mode = mode_t(expected.permissions & 0777);
        // The old file's owner where this process may give it (root), and
        // its group. What cannot be kept loses the group's access, so that
        // no one gains any: an ACL's entry for the owning group would then
        // stand for another group.
        const uid_t owner = ::geteuid() == 0 ? uid_t(expected.owner) : uid_t(-1);
        const bool groupKept =
            ::fchown(fd, owner, gid_t(expected.group)) == 0 || ::fchown(fd, uid_t(-1), gid_t(expected.group)) == 0;
        const QByteArray old = "/proc/self/fd/" + QByteArray::number(m_folder.descriptor()) + '/' + name;
        const bool aclCopied = copyAttributes(old, fd, groupKept);
        if (!groupKept || !aclCopied)
            mode &= ~mode_t(070);
    }
    // A file system that keeps no modes of its own (FAT through FUSE says
    // ENOSYS, bindfs --chmod-deny EPERM) gives the file the mode it gives
    // every file, as for every other program that writes there. Over an ACL
    // the group's bits are its mask, which they leave as the ACL set it.
    if (::fchmod(fd, mode) != 0 && !notDoneHere(errno))
        return false;
    return m_name.isEmpty() || close();
}

bool Temporary::takeFreeName(const NativeName &name)
{
    const int dir = m_folder.descriptor();
    if (m_name.isEmpty()) {
        if (!linkOpenFile(int(m_handle), dir, name))
            return false;
        if (close())
            return true;
        const int error = errno;
        ::unlinkat(dir, name.constData(), 0);
        errno = error;
        return false;
    }
#ifdef RENAME_NOREPLACE
    if (::renameat2(dir, m_name.constData(), dir, name.constData(), RENAME_NOREPLACE) == 0) {
        m_name.clear();
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A hard link never replaces either; the temporary name then goes.
    if (::linkat(dir, m_name.constData(), dir, name.constData(), 0) == 0)
        return true;
    if (!notDoneHere(errno))
        return false;
    // Neither (exFAT through FUSE, a virtual machine's shared folder): the
    // name is created, never taken from another file, and written; should
    // that fail, it goes again.
    const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool written = writeAll(fd, m_bytes) && syncToDisk(fd);
    int error = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlinkat(dir, name.constData(), 0);
        errno = error;
    }
    return written;
}

bool Temporary::replace(const NativeName &name, const FileIdentity &identity, bool &changed,
                        const std::function<void()> &afterSwap)
{
    const int dir = m_folder.descriptor();
    if (m_name.isEmpty()) {
        // It needs a name of its own to take another's place.
        bool named = false;
        for (int attempt = 0; attempt < 100 && !named; ++attempt) {
            const QByteArray temporary = QFile::encodeName(temporaryName());
            named = linkOpenFile(int(m_handle), dir, temporary);
            if (named) {
                m_name = temporary;
                lockName();
            } else if (errno != EEXIST)
                return false;
        }
        if (!named || !close())
            return false;
    }
#ifdef RENAME_EXCHANGE
    // Swapped, the old file goes by the temporary name and can be looked
    // at without a moment in which another file could slip in unseen.
    if (::renameat2(dir, m_name.constData(), dir, name.constData(), RENAME_EXCHANGE) == 0) {
        if (afterSwap)
            afterSwap();
        // The swap itself sets the change time; an edit sets the
        // modification time and mostly the size.
        struct stat st
        {
        };
        if (::fstatat(dir, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && identityOf(st).sameContent(identity)) {
            // The old file goes with the temporary name.
            m_device = identity.device;
            m_file = identity.file;
            return true;
        }
        changed = true;
        // Swapped back, whatever took the old file's place has its name again.
        if (::renameat2(dir, m_name.constData(), dir, name.constData(), RENAME_EXCHANGE) == 0 && ownsName())
            return false;
        // Another program's file went by the temporary name: set aside
        // under a name of its own, never removed.
        for (int n = 1; n < 100 && !ownsName(); ++n) {
            const QByteArray aside = name + (n == 1 ? QByteArray(".kept") : ".kept-" + QByteArray::number(n));
            if (::renameat2(dir, m_name.constData(), dir, aside.constData(), RENAME_NOREPLACE) == 0) {
                m_keptAs = QFile::decodeName(aside);
                break;
            }
            if (errno != EEXIST)
                break;
        }
        m_name.clear();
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
    Q_UNUSED(afterSwap);
#endif
    if (::renameat(dir, m_name.constData(), dir, name.constData()) != 0)
        return false;
    m_name.clear();
    return true;
}

bool Temporary::ownsName() const
{
    struct stat st
    {
    };
    return ::fstatat(m_folder.descriptor(), m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           quint64(st.st_dev) == m_device && quint64(st.st_ino) == m_file;
}

void Temporary::lockName()
{
    struct stat st
    {
    };
    if (::fstat(int(m_handle), &st) == 0) {
        m_device = quint64(st.st_dev);
        m_file = quint64(st.st_ino);
    }
    // A duplicate shares the lock, and keeps it once the file is closed. A
    // file system without locks leaves the file to the age rule alone.
    m_lock = ::fcntl(int(m_handle), F_DUPFD_CLOEXEC, 0);
    if (m_lock >= 0)
        ::flock(int(m_lock), LOCK_EX | LOCK_NB);
}

bool Temporary::close()
{
    const int fd = int(std::exchange(m_handle, -1));
    return ::close(fd) == 0;
}

bool syncFolder(const ReportFolder &folder, FileSync sync)
{
    // A folder that cannot be opened for it (a drop box) or a file system
    // that cannot do it is no failure.
    const Descriptor listing(::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return listing.fd < 0 || sync(listing.fd) || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP;
}

} // namespace detail

ReportFolder::~ReportFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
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
    ReportFolder folder = openNative(QFile::encodeName(path));
    folder.m_path = QDir(path).absolutePath();
    return folder;
}

ReportFolder ReportFolder::openNative(const QByteArray &path)
{
    ReportFolder folder;
    folder.m_path = QDir(QFile::decodeName(path)).absolutePath();
    folder.m_fd = path.isEmpty() || path.contains('\0') ? -1 : ::open(path.constData(), FolderOpenFlags);
    if (folder.m_fd >= 0)
        folder.m_failure = SaveFailure::None;
    else if (path.isEmpty() || errno == ENOENT)
        folder.m_failure = SaveFailure::NoSuchFolder;
    else
        folder.m_failure = failureFor(errno);
    return folder;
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

namespace {

// HOME, or where it is unset the home that the system's user database
// gives, as a login would set it; in the system's bytes.
QByteArray homeBytes()
{
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return found->pw_dir;
    return "/";
}

} // namespace

QString homeFolder()
{
    return QFile::decodeName(homeBytes());
}

QString documentsFolder()
{
    // Qt looks below "/" when HOME is unset.
    if (qEnvironmentVariableIsEmpty("HOME"))
        return QDir(homeFolder()).filePath(QStringLiteral("Documents"));
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

ReportFolder chooseReportFolder()
{
    const QByteArray home = homeBytes();
    if (home.isValidUtf8())
        return chooseReportFolder(ReportFolder::workingFolder(), documentsFolder(), homeFolder());
    // A home whose name is no text is used by its bytes: decoded, it would
    // name a look-alike folder beside it.
    const QByteArray documents = home + "/Documents";
    return detail::chooseFolder(
        ReportFolder::workingFolder(),
        [&documents] {
            ::mkdir(documents.constData(), 0777);
            return ReportFolder::openNative(documents);
        },
        [&home] { return ReportFolder::openNative(home); });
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

} // namespace kvt
