#pragma once

// What the report's tests share: records, fixtures on disk, and stand-ins
// for the system at the moments a test cannot stage for real.

#include "engine/namerecord.h"
#include "records.h"
#include "report/stagereport.h"
#include "restorers.h"
#include "scriptedsource.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

using namespace kvt;

using namespace kvt;

namespace {
// How dialogs set the user's text apart from the words around it.
const QString Fsi(QChar(0x2068));
const QString Pdi(QChar(0x2069));
} // namespace

Q_DECLARE_METATYPE(kvt::NameRecord)

namespace {

// One entry and then a vowel, a suffix, a prefix and a title on each side,
// as a user would click through the window.
inline NameRecord fullRound(TextView base, std::u32string_view prefix = U"Nova")
{
    NameRecord r;
    enterName(r, base);
    ScriptedSource source;
    source.pushWord(Vowels, U"o");
    source.pushWord(Suffixes, U"tron");
    source.pushWord(Prefixes, prefix);
    source.pushWord(TitlesBefore, U"Lord");
    source.pushWord(TitlesAfter, U"Avenger");
    addVowel(r, 3, source);
    addSuffix(r, source);
    addPrefix(r, source);
    addTitleBefore(r, source);
    addTitleAfter(r, source);
    return r;
}

inline QStringList linesOf(const StageReport &report)
{
    QStringList lines;
    for (const Text &line : report.lines)
        lines << qs(line);
    return lines;
}

// Every entry below `folder`, hidden ones included, with its bytes (or a
// marker for a directory), so a test can see that nothing at all changed.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir root(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray content = "<directory>";
        if (it.fileInfo().isSymLink()) {
            content = "<link to " + QFile::encodeName(it.fileInfo().symLinkTarget()) + ">";
        } else if (!it.fileInfo().isDir() && !it.fileInfo().isFile()) {
            content = "<special file>";
        } else if (!it.fileInfo().isDir()) {
            QFile file(path);
            content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        entries.insert(root.relativeFilePath(path), content);
    }
    return entries;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Ways to make a write fail even for root.
enum class Obstacle {
    None,
    DirectoryInTheWay,
    LinkToAFileElsewhere,
    DanglingLink,
    LoopingLink,
    Fifo,
    DeviceNode,
    FileSizeLimit,
    SyncFails,
    FolderRemoved,
};

#ifdef Q_OS_UNIX
// Lowers the largest file this process may write, so that a write stops
// part-way; the signal the kernel would send is ignored so write() fails.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_active = false;
};
#endif

} // namespace

Q_DECLARE_METATYPE(Obstacle)

namespace {

// Stands in for a sync that the disk or a network file system fails.
inline bool failingSync(qintptr)
{
#ifdef Q_OS_WIN
    SetLastError(ERROR_IO_DEVICE);
#else
    errno = EIO;
#endif
    return false;
}

// Puts `obstacle` in the way of `name` in `folder`; `elsewhere` is a second
// folder a link may point into. False when this system cannot make it.
inline bool placeObstacle(Obstacle obstacle, const QString &folder, const QString &name,
                          [[maybe_unused]] const QString &elsewhere)
{
    const QString path = QDir(folder).filePath(name);
    switch (obstacle) {
    case Obstacle::DirectoryInTheWay:
        return QDir(folder).mkpath(name) && writeFile(path + "/inside.txt", "kept\r\n");
    case Obstacle::FolderRemoved:
        return QDir(folder).removeRecursively();
#ifdef Q_OS_UNIX
    case Obstacle::LinkToAFileElsewhere:
        return writeFile(QDir(elsewhere).filePath(name), "someone else's file\n") &&
               ::symlink(QFile::encodeName(QDir(elsewhere).filePath(name)).constData(),
                         QFile::encodeName(path).constData()) == 0;
    case Obstacle::DanglingLink:
        return ::symlink(QFile::encodeName(QDir(elsewhere).filePath("new.txt")).constData(),
                         QFile::encodeName(path).constData()) == 0;
    case Obstacle::LoopingLink:
        return ::symlink(QFile::encodeName(name).constData(), QFile::encodeName(path).constData()) == 0;
    case Obstacle::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Obstacle::DeviceNode:
        // The null device's numbers; only root may make one.
        return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
#endif
    default:
        return true;
    }
}

} // namespace

namespace {

// Records the boxes Save shows and answers its questions from a queue (an
// empty one answers No).
struct SaveRecorder
{
    QStringList messages;
    QStringList questions;
    QList<bool> answers;
    std::function<void()> whileNoticeOpen;
    std::function<void()> whileAsked;

    SaveDialogs dialogs()
    {
        return {[this](const QString &text) {
                    messages << text;
                    if (messages.size() == 1 && whileNoticeOpen)
                        whileNoticeOpen();
                },
                [this](const QString &text) {
                    questions << text;
                    if (whileAsked)
                        whileAsked();
                    return answers.isEmpty() ? false : answers.takeFirst();
                }};
    }
};

} // namespace

namespace {

// The bytes Save writes after `base` was entered.
inline QByteArray exactReport(TextView base = U"Marble")
{
    return reportBytes(makeStageReport(entered(base)));
}

#ifdef Q_OS_UNIX
// Runs `body` in a forked child and gives its exit status, or minus the
// signal that ended it.
inline int inChild(const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1000;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// The unprivileged user of Debian systems.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

inline bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(NoGroup) == 0 && ::setuid(Nobody) == 0;
}

inline bool setAge(const QString &path, int seconds)
{
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
#else
inline bool setAge(const QString &path, int seconds)
{
    // Folders too, and links themselves rather than what they point to.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                           FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= quint64(seconds) * 10000000;
    const FILETIME then{t.LowPart, t.HighPart};
    const bool done = SetFileTime(h, nullptr, &then, &then) != 0;
    CloseHandle(h);
    return done;
}
#endif

// What a file sync hook saw of the temporary file and its folder.
struct SeenWhileSyncing
{
    QString folder;
    unsigned mode = 0;
    QStringList entries;
    QStringList visibleEntries;
};
SeenWhileSyncing seen;

inline bool recordingSync(qintptr handle)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    seen.mode = ::fstat(int(handle), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
#endif
    seen.entries = snapshot(seen.folder).keys();
    seen.visibleEntries = QDir(seen.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    return syncToDisk(handle);
}

} // namespace

namespace {
enum class Change { Appears, SwappedIn, EditedInPlace, Removed };

// Renames `from` to `to` in one step, in place of whatever `to` is.
inline bool renameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}
} // namespace
