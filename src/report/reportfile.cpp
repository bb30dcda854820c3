// reportfile.h: the choice of folder, the words for every failure, and the
// look and the save themselves, once for every system. The steps that differ
// between systems (reportfile_p.h) live in reportfile_posix.cpp and
// reportfile_win.cpp.

#include "report/reportfile.h"
#include "report/reportfile_p.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <utility>

namespace kvt {

namespace detail {

// The random value is masked to 48 bits, so it fills exactly 12 zero-padded lower-case hex digits:
// 0xABC gives ".kvt-000000000abc.tmp", with 5 + 12 + 4 = 21 characters.
QString temporaryName()
{
    return QStringLiteral(".kvt-%1.tmp")
        .arg(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
}

// Matches only the exact shape that temporaryName() makes, so an upper-case digit or one digit
// more fails.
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
    // The reason text comes from failureReason(), so systemText shows only for SaveFailure::Other.
    return {false, kind, failureReason(kind, systemText), {}};
}

bool sameFile(const ReportTarget &now, const ReportTarget &expected)
{
    // A name found free still matches only while it is free. A file found still matches only a
    // file of equal identity, so a file that appeared, vanished or was swapped counts as changed.
    if (expected.kind == ReportTarget::Free)
        return now.kind == ReportTarget::Free;
    return now.kind != ReportTarget::Free && now.identity == expected.identity;
}

bool readUpToSize(qint64 size, QByteArray &bytes, const std::function<qint64(char *, qint64)> &readSome)
{
    // The buffer holds one byte more than the size found. A file that grew since it was looked at
    // comes back longer, and one that shrank comes back shorter, so the caller's size check
    // refuses both.
    bytes = QByteArray(qsizetype(size) + 1, '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const qint64 n = readSome(bytes.data() + got, bytes.size() - got);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    bytes.truncate(got);
    return true;
}

QString systemReason(int error)
{
    // Some end in a full stop of their own.
    QString reason = qt_error_string(error).trimmed();
    // Every trailing dot goes, so the caller can end the sentence itself.
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

} // namespace detail

using detail::failure;

namespace {

// Looks at the name again, as a question may have stood open a long while
// since it was looked at: None while it still holds what `expected` found.
WriteResult lookAgain(const ReportFolder &folder, const detail::NativeName &name, const ReportTarget &expected)
{
    ReportTarget now;
    // An error while looking is a system failure, and a name now refused keeps its own reason. Any
    // other difference from `expected` is Changed.
    if (!detail::lookAt(folder, name, now))
        return detail::errorResult(detail::lastError());
    if (now.kind == ReportTarget::Blocked)
        return failure(now.failure);
    if (!detail::sameFile(now, expected))
        return failure(SaveFailure::Changed);
    return {};
}

} // namespace

// The moved-from folder gets -1 for its descriptor and reports FolderGone, so its isOpen() is
// false.
ReportFolder::ReportFolder(ReportFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_native(std::move(other.m_native)),
      m_failure(std::exchange(other.m_failure, SaveFailure::FolderGone))
{
}

ReportFolder &ReportFolder::operator=(ReportFolder &&other) noexcept
{
    // A swap: `other` takes this folder's former state.
    std::swap(m_fd, other.m_fd);
    std::swap(m_path, other.m_path);
    std::swap(m_native, other.m_native);
    std::swap(m_failure, other.m_failure);
    return *this;
}

bool ReportFolder::isOpen() const
{
    // A folder is open exactly while no failure is recorded; the descriptor is not consulted.
    return m_failure == SaveFailure::None;
}

// Looks at a name before a save; writeReportFile takes the result as `expected` and refuses the
// save if the name no longer matches it.
ReportTarget inspectReportTarget(const ReportFolder &folder, const QString &fileName, const ReportCheck &isReport)
{
    ReportTarget target;
    if (!folder.isOpen())
        return target;
    const detail::NativeName name = detail::nativeName(folder, fileName);
    // A name that is refused for its own sake is Blocked, with that reason, before lookAt is
    // asked.
    if (const SaveFailure refused = detail::refusedName(fileName, name); refused != SaveFailure::None) {
        target.kind = ReportTarget::Blocked;
        target.failure = refused;
        return target;
    }
    // What cannot be looked at, the write tries, and then says why. Only a
    // file that a replace leaves as it found it, but for its content, may be
    // replaced without a question.
    if (!detail::lookAt(folder, name, target) || target.kind != ReportTarget::OtherFile || target.readOnly ||
        !target.ownedByUser || !target.ownerKept || !target.groupKept || target.links > 1 ||
        target.identity.size > detail::LargestReport)
        return target;
    QByteArray bytes;
    // The result is Report only when exactly the size found was read and the check accepts the
    // bytes; otherwise it stays OtherFile.
    if (detail::readFile(folder, name, target.identity, bytes) && bytes.size() == target.identity.size &&
        isReport(bytes))
        target.kind = ReportTarget::Report;
    return target;
}

// Writes to a temporary in the folder, syncs it and finishes it. Only then does it give the
// temporary the report's name, either by taking a free name or by replacing the expected file.
WriteResult writeReportFile(const ReportFolder &folder, const QString &fileName, const QByteArray &bytes,
                            const ReportTarget &expected, const WriteHooks &hooks)
{
    if (!folder.isOpen())
        return failure(folder.failure());
    const detail::NativeName name = detail::nativeName(folder, fileName);
    if (const SaveFailure refused = detail::refusedName(fileName, name); refused != SaveFailure::None)
        return failure(refused);
    // A target that was Blocked when looked at is refused with the same reason, without looking
    // again.
    if (expected.kind == ReportTarget::Blocked)
        return failure(expected.failure);
    if (!detail::folderTakesNames(folder))
        return failure(SaveFailure::FolderGone);
    detail::removeStaleTemporaries(folder);
    if (WriteResult now = lookAgain(folder, name, expected); !now.ok)
        return now;
    // Replace or create is settled by what was expected, not by what is there now; lookAgain has
    // just made sure the two agree.
    const bool replacing = expected.kind != ReportTarget::Free;

    detail::Temporary temporary(folder);
    if (!temporary.create(hooks.unnamedTemporary) || !temporary.write(bytes))
        return detail::errorResult(detail::lastError());
    // hooks.syncFile is called without the test that beforeReplace gets, so a WriteHooks needs it
    // set.
    if (!hooks.syncFile(temporary.handle()))
        return detail::errorResult(detail::lastError());
    // Others may read it only once it is complete, and before it has the
    // report's name.
    if (!temporary.finish(expected, name))
        return detail::errorResult(detail::lastError());
    if (hooks.beforeReplace)
        hooks.beforeReplace();

    if (!replacing) {
        if (!temporary.takeFreeName(name)) {
            const int error = detail::lastError();
            // The name is now taken, so someone made a file there meanwhile; this is reported as
            // Changed.
            return detail::isNameTaken(error) ? failure(SaveFailure::Changed) : detail::errorResult(error);
        }
    } else {
        // Looked at once more right before the swap, so the time in which the file can change
        // unseen stays short.
        if (WriteResult now = lookAgain(folder, name, expected); !now.ok)
            return now;
        bool changed = false;
        if (!temporary.replace(name, expected.identity, changed, hooks.afterSwap)) {
            // When `changed` is false, the system error is reported. When it is true, the result
            // is Changed and carries temporary.keptAs().
            if (!changed)
                return detail::errorResult(detail::lastError());
            WriteResult result = failure(SaveFailure::Changed);
            result.keptAs = temporary.keptAs();
            return result;
        }
    }
    // The report is in place by now: only whether it is on the disk is in doubt.
    if (!detail::syncFolder(folder, hooks.syncFolder)) {
        WriteResult result = detail::errorResult(detail::lastError());
        // Only the kind is replaced; the system's reason text from errorResult() stays with it.
        result.failure = SaveFailure::NotConfirmed;
        return result;
    }
    return {};
}

QString failureReason(SaveFailure failure, const QString &systemText)
{
    // Each kind but Other has fixed words, while Other gives `systemText` and None gives an empty
    // text.
    switch (failure) {
    case SaveFailure::None:
        return {};
    case SaveFailure::FolderGone:
        return QStringLiteral("the folder no longer exists");
    case SaveFailure::NoSuchFolder:
        return QStringLiteral("the folder does not exist");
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
    case SaveFailure::NotConfirmed:
        return QStringLiteral("the system could not confirm that it is on the disk");
    case SaveFailure::Other:
        break;
    }
    return systemText;
}

namespace detail {

ReportFolder chooseFolder(ReportFolder current, const std::function<ReportFolder()> &documents,
                          const std::function<ReportFolder()> &home)
{
    // The current folder is tried first, then documents, then home, each only if the one before
    // cannot create files. documents() is not called at all when the current folder serves.
    if (current.isOpen() && current.canCreateFiles())
        return current;
    ReportFolder folder = documents();
    if (folder.isOpen() && folder.canCreateFiles())
        return folder;
    // Home is returned unchecked, so its own failure can tell the caller why.
    return home();
}

} // namespace detail

ReportFolder chooseReportFolder(ReportFolder current, const QString &documents, const QString &home)
{
    // The lambdas hold references to the two paths and are used only during this call.
    return detail::chooseFolder(
        std::move(current),
        [&documents, &home] {
            // Made where missing, but never a home folder that is missing
            // too. mkpath() is content with a folder that is there already.
            return !documents.isEmpty() && QFileInfo(home).isDir() && QDir().mkpath(documents)
                       ? ReportFolder::open(documents)
                       : ReportFolder();
        },
        [&home] { return ReportFolder::open(home); });
}

bool isWindowsDeviceName(TextView fileName)
{
    // Windows ignores everything from the first dot, and trailing blanks.
    TextView stem = fileName.substr(0, fileName.find(U'.'));
    while (!stem.empty() && stem.back() == U' ')
        stem.remove_suffix(1);
    // Upper-cased through QString, so lower-case names match too. For example, "nul .txt" gives
    // the stem "nul ", then "NUL", which is a device.
    const QString s = toQString(stem).toUpper();
    if (s == u"CON" || s == u"PRN" || s == u"AUX" || s == u"NUL" || s == u"CONIN$" || s == u"CONOUT$")
        return true;
    // A four-character stem is needed, so "COM10" is not a device.
    if (s.size() != 4 || !(s.startsWith(u"COM") || s.startsWith(u"LPT")))
        return false;
    // Windows counts the superscript digits 1 to 3 as digits here.
    const QChar n = s[3];
    // Any ASCII digit counts, 0 included, so "COM0" is taken as a device too.
    return (n >= u'0' && n <= u'9') || n == QChar(0xB9) || n == QChar(0xB2) || n == QChar(0xB3);
}

} // namespace kvt
