#pragma once

#include "engine/text.h"

#include <string>
#include <string_view>

namespace kvt::cli {

// `bytes` as characters into `text`, if they are UTF-8: no overlong form, no
// surrogate, nothing above U+10FFFF, no sequence cut short. False, and
// `text` unspecified, if they are not.
bool decodeUtf8(std::string_view bytes, Text &text);

// Appends the UTF-8 form of `text`.
void appendUtf8(std::string &out, TextView text);

// Appends one character as UTF-8. A surrogate gets the three bytes that
// decodeUtf8() refuses, so that a text that was no Unicode stays refused.
inline void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace kvt::cli
