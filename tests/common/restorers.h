#pragma once

// Each puts back what a test changed of the process or of a file when it
// goes out of scope, however the test ends, so that a failing check cannot
// leak into the next test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// The working folder. On POSIX systems it is held open, so that a folder
// that has no usable name (too deep, or removed) is still returned to.
class WorkingFolderRestorer
{
public:
    WorkingFolderRestorer()
    {
#if defined(Q_OS_UNIX) && defined(O_PATH)
        m_fd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    }
    // Moves into `folder` too.
    explicit WorkingFolderRestorer(const QString &folder) : WorkingFolderRestorer()
    {
        QDir::setCurrent(folder);
    }
    ~WorkingFolderRestorer()
    {
#ifdef Q_OS_UNIX
        if (m_fd >= 0) {
            if (::fchdir(m_fd) != 0)
                QDir::setCurrent(m_path);
            ::close(m_fd);
            return;
        }
#endif
        QDir::setCurrent(m_path);
    }
    WorkingFolderRestorer(const WorkingFolderRestorer &) = delete;
    WorkingFolderRestorer &operator=(const WorkingFolderRestorer &) = delete;

private:
    QString m_path = QDir::currentPath();
    int m_fd = -1;
};

// One environment variable, set or unset as it was.
class EnvironmentRestorer
{
public:
    explicit EnvironmentRestorer(const char *name)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
    }
    ~EnvironmentRestorer()
    {
        if (m_wasSet)
            qputenv(m_name.constData(), m_value);
        else
            qunsetenv(m_name.constData());
    }
    EnvironmentRestorer(const EnvironmentRestorer &) = delete;
    EnvironmentRestorer &operator=(const EnvironmentRestorer &) = delete;

private:
    QByteArray m_name;
    bool m_wasSet;
    QByteArray m_value;
};

// A file's or folder's permissions (on Windows, its read-only attribute).
class PermissionRestorer
{
public:
    explicit PermissionRestorer(const QString &path) : m_path(path), m_permissions(QFile::permissions(path)) {}
    ~PermissionRestorer() { QFile::setPermissions(m_path, m_permissions); }
    PermissionRestorer(const PermissionRestorer &) = delete;
    PermissionRestorer &operator=(const PermissionRestorer &) = delete;

private:
    QString m_path;
    QFile::Permissions m_permissions;
};

#ifdef Q_OS_UNIX
// The process's umask, set to `mask` meanwhile.
class UmaskRestorer
{
public:
    explicit UmaskRestorer(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskRestorer() { ::umask(m_old); }
    UmaskRestorer(const UmaskRestorer &) = delete;
    UmaskRestorer &operator=(const UmaskRestorer &) = delete;

private:
    mode_t m_old;
};
#endif
