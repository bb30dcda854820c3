/*
 * Builds the user guide and the credit text from fixed lines joined by CR LF, with the title,
 * version and homepage given as string-literal macros from the build configuration.
 */
#include "ui/infotexts.h"

#include "kvtconfig.h"

#include <QStringList>

namespace kvt {

QString instructionsText()
{
    // Static, so the list is built on the first call only; each empty QString becomes a blank line
    // between paragraphs.
    static const QStringList lines{
        QStringLiteral("User Guide"),
        QString(),
        QStringLiteral("Having trouble thinking of a new nickname for your mates? Need a new character for that "
                       "brilliant novel you're planning? Well, worry no more."),
        QString(),
        QStringLiteral("First of all, click 'Enter Name' to do, well, just that. A dialog will appear asking you to "
                       "enter a name, or a word. So, do this. Any word, any name. This will result in the generation "
                       "of a 'Quarn' name via a formula. Numbers will be replaced with appropriate letters."),
        QStringLiteral("Then, if your first 'Quarn' name doesn't come out to well, use the Phase 2 controls to insert "
                       "random vowels in certain areas to assemble a slightly more stylish name."),
        QStringLiteral("Once you're satisfied with your name, you can use the Phase 3 and 4 controls to add a suffix "
                       "or prefix to the name."),
        QStringLiteral("You can also add titles to your name with the Phase 5 controls."),
        QString(),
        QStringLiteral("Any of the stages can be skipped at any point."),
        QString(),
        QStringLiteral(KVT_TITLE " - a new name without the hassle."),
    };
    // Joining puts CR LF between lines but none after the last, so "User Guide" followed by an
    // empty line gives "User Guide\r\n\r\n".
    return lines.join(QLatin1String("\r\n"));
}

QString aboutText()
{
    // Each macro must expand to a string literal, because adjacent literals are concatenated at
    // compile time inside QStringLiteral.
    const QStringList lines{
        QStringLiteral(KVT_TITLE " " KVT_VERSION),
        QStringLiteral("Free software under the MIT License."),
        QStringLiteral(KVT_HOMEPAGE_URL),
    };
    return lines.join(QLatin1String("\r\n"));
}

} // namespace kvt
