/*
 * Converts between UTF-8 bytes and code-point Text. Decoding checks each sequence strictly and
 * stops at the first bad one. Encoding goes character by character through the inline appendUtf8.
 */
#include "cli/utf8.h"

namespace kvt::cli {

bool decodeUtf8(std::string_view bytes, Text &text)
{
    text.clear();
    // No input gives more characters than it has bytes.
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            text += char32_t(lead);
            continue;
        }
        int more = 0;
        char32_t c = 0;
        char32_t least = 0; // the smallest character this length may hold
        // C0 and C1 could only start overlong forms, and F5 and up values above U+10FFFF, so they
        // fail here with stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            c = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            c = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            c = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i) {
            const unsigned char next = *p++;
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. E0 80 80 gives 0, which is below least,
        // and is refused.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        text += c;
    }
    return true;
}

void appendUtf8(std::string &out, TextView text)
{
    for (const char32_t c : text)
        appendUtf8(out, c);
}

} // namespace kvt::cli
