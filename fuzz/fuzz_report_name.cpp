// Feeds any text, as UTF-8 (invalid bytes become U+FFFD), to the report's
// file naming and checks that the name never leaves the working folder.

#include "report/stagereport.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray utf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const kvt::Text base = QString::fromUtf8(utf8).toStdU32String();
    const kvt::Text name = kvt::reportFileName(base);

    // One character for one, then ".txt".
    check(name.size() == base.size() + 4);
    check(name.ends_with(U".txt"));
    for (std::size_t i = 0; i < base.size(); ++i) {
        const char32_t c = base[i];
        const bool replaced = kvt::TextView(U"\\/|?:<>*\"").find(c) != kvt::TextView::npos || c < 0x20 ||
                              (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
        check(name[i] == (replaced ? U'_' : c));
    }
    check(name.find_first_of(U"\\/\r\n") == kvt::Text::npos);

    kvt::isWindowsDeviceName(name);
    // The notice holds the whole name, isolated.
    const QString shown = kvt::displayedName(kvt::toQString(name));
    check(shown == QChar(0x2068) + kvt::toQString(name) + QChar(0x2069));
    check(kvt::saveNotice(name, QStringLiteral("/tmp"), false).contains(shown));
    return 0;
}
