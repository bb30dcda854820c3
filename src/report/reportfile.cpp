// The platform-neutral side of reportfile.h: the choice of folder, the words
// for every failure, and what both platforms name alike. The file system
// side lives in reportfile_posix.cpp and reportfile_win.cpp.

#include "report/reportfile.h"
#include "report/reportfile_p.h"

#include <QDir>
#include <QRandomGenerator>

namespace kvt {

namespace detail {

QString temporaryName()
{
    return QStringLiteral(".kvt-%1.tmp")
        .arg(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
}

bool isTemporaryName(QStringView name)
{
    if (name.size() != 21 || !name.startsWith(u".kvt-") || !name.endsWith(u".tmp"))
        return false;
    for (const QChar c : name.mid(5, 12)) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

WriteResult failure(SaveFailure kind, const QString &systemText)
{
    return {false, kind, failureReason(kind, systemText)};
}

QString systemReason(int error)
{
    // Some end in a full stop of their own.
    QString reason = qt_error_string(error).trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

} // namespace detail

QString failureReason(SaveFailure failure, const QString &systemText)
{
    switch (failure) {
    case SaveFailure::None:
        return {};
    case SaveFailure::FolderGone:
        return QStringLiteral("the folder no longer exists");
    case SaveFailure::NotAFolder:
        return QStringLiteral("that is not a folder");
    case SaveFailure::TooLong:
        return QStringLiteral("the name is too long for a file name");
    case SaveFailure::BadCharacters:
        return QStringLiteral("the name holds characters that file names cannot hold");
    case SaveFailure::DeviceName:
        return QStringLiteral("the name is reserved for a device");
    case SaveFailure::DiskFull:
        return QStringLiteral("the disk is full");
    case SaveFailure::QuotaExceeded:
        return QStringLiteral("the disk quota is used up");
    case SaveFailure::ReadOnlyFileSystem:
        return QStringLiteral("the folder is on a read-only file system");
    case SaveFailure::PermissionDenied:
        return QStringLiteral("permission denied");
    case SaveFailure::InUse:
        return QStringLiteral("the file is in use by another program");
    case SaveFailure::WriteProtected:
        return QStringLiteral("the disk is write-protected");
    case SaveFailure::InputOutput:
        return QStringLiteral("the disk reported an input/output error");
    case SaveFailure::TooLarge:
        return QStringLiteral("the file would be larger than allowed");
    case SaveFailure::TakenByLink:
        return QStringLiteral("the name is taken by a link, which is never written through");
    case SaveFailure::TakenByFolder:
        return QStringLiteral("the name is taken by a folder");
    case SaveFailure::TakenBySpecialFile:
        return QStringLiteral("the name is taken by a special file (a pipe, socket or device)");
    case SaveFailure::Changed:
        return QStringLiteral("the file changed while it was being saved");
    case SaveFailure::Other:
        break;
    }
    return systemText;
}

ReportFolder chooseReportFolder(ReportFolder current, const QString &documents, const QString &home)
{
    if (current.isOpen() && current.canCreateFiles())
        return current;
    // mkpath() is content with a folder that is there already.
    if (!documents.isEmpty() && QDir().mkpath(documents)) {
        ReportFolder folder = ReportFolder::open(documents);
        if (folder.isOpen() && folder.canCreateFiles())
            return folder;
    }
    return ReportFolder::open(home);
}

ReportFolder chooseReportFolder()
{
    return chooseReportFolder(ReportFolder::workingFolder(), documentsFolder(), homeFolder());
}

bool isWindowsDeviceName(TextView fileName)
{
    // Windows ignores everything from the first dot, and trailing blanks.
    TextView stem = fileName.substr(0, fileName.find(U'.'));
    while (!stem.empty() && stem.back() == U' ')
        stem.remove_suffix(1);
    const QString s = toQString(stem).toUpper();
    if (s == u"CON" || s == u"PRN" || s == u"AUX" || s == u"NUL" || s == u"CONIN$" || s == u"CONOUT$")
        return true;
    if (s.size() != 4 || !(s.startsWith(u"COM") || s.startsWith(u"LPT")))
        return false;
    // Windows counts the superscript digits 1 to 3 as digits here.
    const QChar n = s[3];
    return (n >= u'0' && n <= u'9') || n == QChar(0xB9) || n == QChar(0xB2) || n == QChar(0xB3);
}

} // namespace kvt
