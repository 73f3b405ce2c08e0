// Untrusted bytes into JSON strings, into text for a person and into XML.
#include <gtest/gtest.h>

#include <string>

#include "engine/text/text_escape.h"
#include "engine/text/utf8.h"

namespace {

using namespace std::string_literals;

// What counts as a UTF-8 sequence decides whether a map's name is kept or escaped byte by byte.
TEST(Utf8, OnlyShortestFormsOfScalarValuesAreSequences) {
    const struct {
        std::string bytes;
        std::size_t length;
        std::uint32_t code;
    } cases[] = {
        {"A", 1, 0x41},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC0\x80", 0, 0},          // overlong NUL
        {"\xE0\x80\x80", 0, 0},      // overlong
        {"\xED\xA0\x80", 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\x80", 0, 0},                // a stray continuation
        {"\xE2\x82", 0, 0},           // cut short
        {"\xC3" "A", 0, 0},            // not continued
    };
    for (const auto& c : cases) {
        std::uint32_t code = 0;
        EXPECT_EQ(utf8Sequence(c.bytes, 0, code), c.length) << c.bytes;
        if (c.length) {
            EXPECT_EQ(code, c.code) << c.bytes;
        }
    }
}

TEST(TextEscape, JsonStringsAreAsciiWithEveryByteAsItsOwnCodePoint) {
    struct Case {
        std::string bytes, json;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"func_door", R"("func_door")"},
        {"say \"hi\" \\ back/slash", R"("say \"hi\" \\ back/slash")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {"\x01\x1f\x7f\0"s, R"("\u0001\u001f\u007f\u0000")"},
        {"\xc3\xa9", R"("\u00c3\u00a9")"},  // UTF-8 for e acute: two bytes, two characters
        {"\x80\xff\xfe", R"("\u0080\u00ff\u00fe")"},
    };
    for (const Case& c : cases) {
        // Starting from a bracket shows that the call appends and keeps what the string already
        // holds.
        std::string out = "[";
        appendJsonString(out, c.bytes);
        EXPECT_EQ(out, "[" + c.json);
    }
}

// The limit counts the escaped text, dots included. With limit 8, "ab\x01xyz" would need 9
// characters; the dots leave room for 5, and the four-character escape after "ab" would end at 6,
// so it goes whole.
TEST(TextEscape, DisplayTextEscapesAndCutsWholeCharacters) {
    struct Case {
        std::string bytes;
        std::size_t limit;
        std::string shown;
    };
    const Case cases[] = {
        {"trigger_once", 64, "trigger_once"},
        {"a\\b", 64, "a\\\\b"},
        {"red\x1b[31m\x7f\xe9", 64, "red\\x1b[31m\\x7f\\xe9"},
        {"\0"s, 64, "\\x00"},
        {"exactly10!", 10, "exactly10!"},
        {"eleven char", 10, "eleven ..."},
        {"abcdef\x01\x02", 10, "abcdef..."},  // "abcdef\x01" is 10, but then the dots do not fit
        {"abcdef\x01", 10, "abcdef\\x01"},
        {"ab\x01xyz", 8, "ab..."},
        {std::string(100000, 'x'), 5, "xx..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(displayText(c.bytes, c.limit), c.shown);
    }
}

// XML 1.0 cannot hold 0x01 or 0x1f even as a character reference, so each becomes U+FFFD, the
// bytes EF BF BD.
TEST(TextEscape, XmlTextEscapesMarkupAndReplacesControlBytes) {
    std::string out;
    appendXmlText(out, "a<b>&\"c\"'d'\x01\x1f.");
    EXPECT_EQ(out, "a&lt;b&gt;&amp;&quot;c&quot;&apos;d&apos;\xef\xbf\xbd\xef\xbf\xbd.");
}

}  // namespace
