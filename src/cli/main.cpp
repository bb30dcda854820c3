/*
 * Passes the command line and the system console to runNames, whose result is the exit status.
 */
#include "cli/console.h"
#include "cli/names.h"

int main(int argc, char *argv[])
{
    kvt::cli::SystemConsole console;
    return kvt::cli::runNames(kvt::cli::commandLineArguments(argc, argv), console);
}
