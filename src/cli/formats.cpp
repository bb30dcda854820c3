/*
 * Appends one NameRecord to an output string in the chosen format. Names writes the phase-5 name
 * on one line. Report writes the bytes that Save produces for the record. Jsonl writes one object
 * whose six string fields follow the order of JsonFields, each escaped by appendJsonString.
 * Records are appended one after another into the same string.
 */
#include "cli/formats.h"

#include "cli/utf8.h"
#include "report/stagereport.h"

#include <array>
#include <string_view>
#include <utility>

namespace kvt::cli {

namespace {

// The keys of a JSON line, each with its colon, and the values they hold.
constexpr std::array<std::pair<std::string_view, Text NameRecord::*>, 6> JsonFields = {{
    {"\"word\":", &NameRecord::baseString},
    {"\"phase1\":", &NameRecord::phase1Name},
    {"\"phase2\":", &NameRecord::phase2Name},
    {"\"phase3\":", &NameRecord::phase3Name},
    {"\"phase4\":", &NameRecord::phase4Name},
    {"\"phase5\":", &NameRecord::phase5Name},
}};

} // namespace

void appendJsonString(std::string &out, TextView text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    for (const char32_t c : text) {
        switch (c) {
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        case U'\b':
            out += "\\b";
            break;
        case U'\f':
            out += "\\f";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += Hex[c >> 4];
                out += Hex[c & 0xF];
            } else {
                appendUtf8(out, c);
            }
        }
    }
    out += '"';
}

void appendRecord(std::string &out, Format format, const NameRecord &record, bool first)
{
    switch (format) {
    case Format::Names:
        // As the report's last line holds it.
        putOnOneLine(record.phase5Name, [&out](char32_t c) { appendUtf8(out, c); });
        out += '\n';
        break;
    case Format::Report: {
        // Report blocks are joined by an extra CRLF. The caller must pass first as true only for
        // the first record, or the output starts with a blank line.
        if (!first)
            out += "\r\n";
        const QByteArray bytes = reportBytes(makeStageReport(record));
        out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        break;
    }
    case Format::Jsonl: {
        // The first key is preceded by '{' and each later key by a comma.
        char separator = '{';
        for (const auto &[key, value] : JsonFields) {
            out += separator;
            out += key;
            appendJsonString(out, record.*value);
            separator = ',';
        }
        out += "}\n";
        break;
    }
    }
}

} // namespace kvt::cli
