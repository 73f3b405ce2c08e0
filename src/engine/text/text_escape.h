// Untrusted bytes (entity keys and values, file names) made safe for the kit's outputs: JSON
// for programs, plain ASCII for a person (the models table, the sheet's labels), XML text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes as a JSON string, quotes included, in ASCII. Each byte is one character: printable
// ASCII as itself (quote and backslash escaped), other bytes as \u00XX of their value (\b,
// \t, \n, \f, \r for those five), so a reader gets every byte back as the code point of the
// same value, and bytes that are not UTF-8 still give a valid string.
void appendJsonString(std::string& out, std::string_view bytes);

// The bytes for a person: printable ASCII as itself, a backslash doubled, every other byte as
// \xNN. At most `limit` characters: a longer text is cut and ends in "...".
std::string displayText(std::string_view bytes, std::size_t limit);

// Text into XML character data or a quoted attribute value. Bytes below the space, which
// XML 1.0 cannot hold even as references, become U+FFFD; callers pass displayText() output,
// which has none.
void appendXmlText(std::string& out, std::string_view text);
