#pragma once

#include <QString>
#include <QStringList>

namespace kvt {

enum class CommandLineText {
    Answer,  // what --help or --version was asked for
    Mistake, // why the command line was refused
};

// Shows a text of the command line where whoever started the program reads
// it: standard output (an answer) or standard error (a mistake). A Windows
// program with a window has neither when it is started from a console
// without redirection or from the desktop: there the text goes to the
// console it was started from, else into a message box.
void showCommandLineText(const QString &text, CommandLineText kind);

// The program's arguments as they were given, its own name first. Windows
// hands a program its command line in UTF-16, and argv only in the ANSI code
// page, which turns every other letter into "?": there they are read from
// the wide command line, and "/?", Windows' way of asking for help, is
// taken as --help.
QStringList commandLineArguments(int argc, char *argv[]);

} // namespace kvt
