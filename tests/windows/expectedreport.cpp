// kvt_expected_report NAME FILE: writes to FILE the bytes that Save gives
// after NAME was entered and nothing else was done.

#include "engine/namerecord.h"
#include "report/stagereport.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Not argv: on Windows that is in the ANSI code page, and a name outside
    // it would arrive mangled.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: kvt_expected_report NAME FILE\n", stderr);
        return 2;
    }
    kvt::NameRecord record;
    kvt::enterName(record, arguments.at(1).toStdU32String());
    const QByteArray bytes = kvt::reportBytes(kvt::makeStageReport(record));

    QFile file(arguments.at(2));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
