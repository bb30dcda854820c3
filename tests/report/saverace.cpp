// Measures what two saves lose while another program swaps a user's files
// with the report's name every 100 µs: save_race FOLDER [SECONDS [FILES]].
// Prints the saves made and failed, the swaps, and the user files lost. A
// figure to read, not a test.

#include "records.h"
#include "report/stagereport.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kvt;

namespace {

QByteArray userContent(int i)
{
    return "The user's file " + QByteArray::number(i) + "\n";
}

// Swaps user-N.txt with the report's name, one a time, every 100 µs, so
// that the name holds a report and a user's file by turns.
int swapper(const QString &folder, int files, double seconds)
{
    const QByteArray report = QFile::encodeName(QDir(folder).filePath("Marble.txt"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long swaps = 0;
    for (int i = 0; std::chrono::steady_clock::now() < end; i = (i + 1) % files) {
        const QByteArray user = QFile::encodeName(QDir(folder).filePath(QStringLiteral("user-%1.txt").arg(i)));
        if (::renameat2(AT_FDCWD, user.constData(), AT_FDCWD, report.constData(), RENAME_EXCHANGE) == 0)
            ++swaps;
        else if (errno == ENOENT &&
                 ::renameat2(AT_FDCWD, user.constData(), AT_FDCWD, report.constData(), RENAME_NOREPLACE) == 0)
            ++swaps;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::printf("swaps: %ld\n", swaps);
    std::fflush(stdout);
    return 0;
}

// Saves again and again, answering No to every question.
int saver(const QString &folder, double seconds, int n)
{
    const NameRecord record = entered(U"Marble");
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long saves = 0, asked = 0, failed = 0;
    while (std::chrono::steady_clock::now() < end) {
        int messages = 0;
        saveStageReport(record,
                        {[&messages](const QString &) { ++messages; },
                         [&asked](const QString &) {
                             ++asked;
                             return false;
                         }},
                        folder);
        ++saves;
        if (messages > 1)
            ++failed;
    }
    std::printf("saver %d: %ld saves, %ld asked (No), %ld failed\n", n, saves, asked, failed);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_race FOLDER [SECONDS [FILES]]\n");
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 30;
    const int files = argc > 3 ? std::atoi(argv[3]) : 1;
    for (int i = 0; i < files; ++i) {
        QFile file(QDir(folder).filePath(QStringLiteral("user-%1.txt").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(userContent(i)) != userContent(i).size())
            return 1;
    }
    // The report's name holds a report to begin with: each swap then puts a
    // user's file where a save has just found its own report.
    QFile report(QDir(folder).filePath("Marble.txt"));
    const QByteArray bytes = reportBytes(makeStageReport(entered(U"Marble")));
    if (!report.open(QIODevice::WriteOnly) || report.write(bytes) != bytes.size())
        return 1;
    report.close();
    std::fflush(stdout);
    std::vector<pid_t> children;
    for (int n = 0; n < 3; ++n) {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(n == 0 ? swapper(folder, files, seconds) : saver(folder, seconds, n));
        children.push_back(pid);
    }
    for (const pid_t pid : children)
        ::waitpid(pid, nullptr, 0);

    QSet<QByteArray> found;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            found.insert(file.readAll());
    }
    int lost = 0;
    for (int i = 0; i < files; ++i)
        lost += found.contains(userContent(i)) ? 0 : 1;
    std::printf("user files lost: %d of %d\n", lost, files);
    return lost == 0 ? 0 : 1;
}
