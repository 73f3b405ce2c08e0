/*
 * Turns raw bytes into text for three kinds of output, one byte at a time and without decoding
 * multi-byte characters. appendJsonString and appendXmlText add to the caller's string, while
 * displayText returns a new one held to a length.
 */
#include "engine/text/text_escape.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void appendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\b': out += "\\b"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\f': out += "\\f"; continue;
        case '\r': out += "\\r"; continue;
        default: break;
        }
        if (c >= 0x20 && c < 0x7f) {
            out += ch;
        } else {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += '"';
}

std::string displayText(std::string_view bytes, std::size_t limit) {
    // The "..." alone takes three characters, so a smaller limit is raised to 3.
    if (limit < 3) limit = 3;
    std::string shown;
    std::size_t fit = 0;  // the longest run of whole characters that leaves room for "..."
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            shown += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            shown += ch;
        } else {
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        }
        // With limit 5, "abcdef" moves fit to 1 and then 2; the sixth character passes the limit,
        // so the text is cut back to 2 and "ab..." is returned. As fit moves only after a whole
        // escape, a \xNN is never split.
        if (shown.size() + 3 <= limit) fit = shown.size();
        if (shown.size() > limit) {
            shown.resize(fit);
            return shown + "...";
        }
    }
    return shown;
}

void appendXmlText(std::string& out, std::string_view text) {
    for (const char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) out += "\xef\xbf\xbd";
            else out += ch;
        }
    }
}
