#include "ui/commandlinetext.h"

#include <cstdio>

namespace kvt {

void showCommandLineText(const QString &text, CommandLineText kind)
{
    std::FILE *stream = kind == CommandLineText::Answer ? stdout : stderr;
    std::fputs(qPrintable(text), stream);
    std::fflush(stream);
}

} // namespace kvt
