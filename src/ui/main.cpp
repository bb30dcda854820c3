#include "kvtconfig.h"
#include "report/reportfile.h"
#include "ui/commandlinetext.h"
#include "ui/dialogs.h"
#include "ui/frmkvt2main.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>

namespace {

// Qt's own options, which QApplication takes out of argv. The parser only
// needs to know them, and whether they take a value, to let them through.
const char *const QtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "geometry", "qwindowicon",
    "icon",     "qwindowtitle",       "title",         "session", "display",         "name",     "visual",
    "style",    "stylesheet",         "qmljsdebugger", "dialogs", "fontengine",
};
const char *const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

void addHidden(QCommandLineParser &parser, const char *name, bool takesValue)
{
    QCommandLineOption option(QString::fromLatin1(name), QString(), takesValue ? QStringLiteral("value") : QString());
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
}

struct CommandLine
{
    int status = -1;          // the program ends with it at once, unless it is -1
    bool inDocuments = false; // --documents
};

// Answers --help, --version and mistakes on the command line before any
// window system is touched, so they work without a display.
CommandLine handleCommandLine(int argc, char *argv[])
{
    const QStringList arguments = kvt::commandLineArguments(argc, argv);
    QCommandLineParser parser;
    // Qt's options are spelt with one dash ("-platform xcb") as well as two.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        KVT_TITLE ". " KVT_DESCRIPTION ".\nQt's own options, such as -platform NAME or -style NAME, are taken too."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and exits."));
    // One line, so that a message box shows the help as a table too.
    const QCommandLineOption documents(QStringLiteral("documents"),
                                       QStringLiteral("Saves reports in your Documents folder."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(documents);
    for (const char *name : QtOptionsWithValue)
        addHidden(parser, name, true);
    for (const char *name : QtFlags)
        addHidden(parser, name, false);

    const auto refuse = [](const QString &why) {
        kvt::showCommandLineText(
            QStringLiteral(KVT_PROGRAM_NAME ": %1\nTry '" KVT_PROGRAM_NAME " --help' for more information.\n").arg(why),
            kvt::CommandLineText::Mistake);
        return CommandLine{2};
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help)) {
        // Without a QCoreApplication the parser does not know the program's name.
        QString text = parser.helpText();
        text.replace(QLatin1String("<executable_name>"), QLatin1String(KVT_PROGRAM_NAME));
        kvt::showCommandLineText(text, kvt::CommandLineText::Answer);
        return CommandLine{0};
    }
    if (parser.isSet(version)) {
        kvt::showCommandLineText(QStringLiteral(KVT_PROGRAM_NAME " " KVT_VERSION "\n"), kvt::CommandLineText::Answer);
        return CommandLine{0};
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    return CommandLine{-1, parser.isSet(documents)};
}

// Reports are saved in the working folder: this makes it the user's
// documents folder, as the system names it now (it may have been moved, as
// some cloud storage does). Where that fails the program stays where it was
// started, and Save finds a folder of its own.
void enterDocumentsFolder()
{
    const QString folder = kvt::documentsFolder();
    if (!folder.isEmpty() && QDir().mkpath(folder))
        QDir::setCurrent(folder);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral(KVT_PROGRAM_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(KVT_VERSION));
    const CommandLine commandLine = handleCommandLine(argc, argv);
    if (commandLine.status >= 0)
        return commandLine.status;

    QApplication app(argc, argv);
    if (commandLine.inDocuments)
        enterDocumentsFolder();
    QApplication::setApplicationDisplayName(kvt::applicationTitle());
    QApplication::setDesktopFileName(QStringLiteral(KVT_APP_ID));
    // A window's icon is shown small; the large image is only for launchers,
    // which take it from the installed icon theme, and decoding it would
    // slow every start.
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/%1x%1/kvt-name-zurazazivar.png").arg(size));
    QApplication::setWindowIcon(icon);

    kvt::frmKVT2Main window;
    window.show();
    return QApplication::exec();
}
