#include "kvtconfig.h"
#include "ui/dialogs.h"
#include "ui/frmkvt2main.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>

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

// Answers --help, --version and mistakes on the command line before any
// window system is touched, so they work without a display. Returns -1 when
// the program should go on and start its window.
int handleCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // Qt's options are spelt with one dash ("-platform xcb") as well as two.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        KVT_TITLE ". " KVT_DESCRIPTION ".\nQt's own options, such as -platform NAME or -style NAME, are taken too."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and exits."));
    parser.addOption(help);
    parser.addOption(version);
    for (const char *name : QtOptionsWithValue)
        addHidden(parser, name, true);
    for (const char *name : QtFlags)
        addHidden(parser, name, false);

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", KVT_PROGRAM_NAME,
                     qPrintable(parser.errorText()), KVT_PROGRAM_NAME);
        return 2;
    }
    if (parser.isSet(help)) {
        // Without a QCoreApplication the parser does not know the program's name.
        QString text = parser.helpText();
        text.replace(QLatin1String("<executable_name>"), QLatin1String(KVT_PROGRAM_NAME));
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::fputs(KVT_PROGRAM_NAME " " KVT_VERSION "\n", stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "%s: unexpected argument '%s'\nTry '%s --help' for more information.\n", KVT_PROGRAM_NAME,
                     qPrintable(parser.positionalArguments().first()), KVT_PROGRAM_NAME);
        return 2;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral(KVT_PROGRAM_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(KVT_VERSION));
    if (const int status = handleCommandLine(argc, argv); status >= 0)
        return status;

    QApplication app(argc, argv);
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
