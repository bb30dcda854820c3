/*
 * On POSIX systems, writes a command-line text to standard output or standard error and reads the
 * arguments in the local 8-bit encoding.
 */
#include "ui/commandlinetext.h"

#include <cstdio>

namespace kvt {

void showCommandLineText(const QString &text, CommandLineText kind)
{
    std::FILE *stream = kind == CommandLineText::Answer ? stdout : stderr;
    std::fputs(qPrintable(text), stream);
    std::fflush(stream);
}

QStringList commandLineArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace kvt
