/*
 * Parses JSON text by recursive descent into a JsonValue tree, with strings held as code points
 * rather than UTF-8. The reader looks at the next character to choose a parser, and arrays and
 * objects call back into the same choice one level deeper. All the parsers share one position that
 * only moves forward, and the first failure stops the parse and supplies the error text. The
 * helpers at the end map raw bytes to code points one to one, so that callers can compare parsed
 * strings with byte strings.
 */
#include "json_reader.h"

#include <cstdlib>

namespace {

// Bounds the recursion and so the stack use. The outermost value has depth 0, so 65 nested arrays
// pass and a value inside the 65th is refused.
constexpr int kDepthLimit = 64;

// Holds only a view, so the text must outlive the reader. One instance serves one document, as the
// position is never reset.
class Reader {
public:
    explicit Reader(std::string_view text) : t_(text) {}

    bool document(JsonValue& v) {
        blanks();
        if (!value(v, 0)) return false;
        blanks();
        return at_ == t_.size() || fail("text after the value");
    }
    const std::string& error() const { return error_; }

private:
    // Keeps the first message only, with the position at which it arose. It returns false so that
    // callers can fail in a single return statement.
    bool fail(const std::string& what) {
        if (error_.empty()) error_ = "at byte " + std::to_string(at_) + ": " + what;
        return false;
    }
    void blanks() {
        while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r')) ++at_;
    }
    // Compares just the word's length; in "nullx" the x is left for the caller, which accepts only
    // a separator, a closing bracket or the end.
    bool literal(std::string_view word) {
        if (t_.substr(at_, word.size()) != word) return fail("unknown word");
        at_ += word.size();
        return true;
    }
    // Expects a fresh JsonValue, because arrays and objects append to what is there. Any character
    // that starts no other kind goes to number(), so a stray letter is reported as "digit
    // expected".
    bool value(JsonValue& v, int depth) {
        if (depth > kDepthLimit) return fail("nested too deep");
        if (at_ >= t_.size()) return fail("value expected");
        const char c = t_[at_];
        if (c == '{') return object(v, depth);
        if (c == '[') return array(v, depth);
        if (c == '"') {
            v.kind = JsonValue::Kind::string;
            return string(v.text);
        }
        if (c == 't' || c == 'f') {
            v.kind = JsonValue::Kind::boolean;
            v.boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            v.kind = JsonValue::Kind::null;
            return literal("null");
        }
        return number(v);
    }
    bool digits() {
        const std::size_t start = at_;
        while (at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '9') ++at_;
        return at_ > start || fail("digit expected");
    }
    // Checks the grammar by hand because strtod accepts more than JSON does, such as "inf", hex or
    // ".5". Here "01", "1." and a lone "-" fail.
    bool number(JsonValue& v) {
        const std::size_t start = at_;
        if (at_ < t_.size() && t_[at_] == '-') ++at_;
        if (at_ < t_.size() && t_[at_] == '0') {
            ++at_;
            if (at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '9') return fail("leading zero");
        } else if (!digits()) {
            return false;
        }
        if (at_ < t_.size() && t_[at_] == '.') {
            ++at_;
            if (!digits()) return false;
        }
        if (at_ < t_.size() && (t_[at_] == 'e' || t_[at_] == 'E')) {
            ++at_;
            if (at_ < t_.size() && (t_[at_] == '+' || t_[at_] == '-')) ++at_;
            if (!digits()) return false;
        }
        v.kind = JsonValue::Kind::number;
        // strtod needs a terminated string, which a view does not promise, hence the copy.
        v.number = std::strtod(std::string(t_.substr(start, at_ - start)).c_str(), nullptr);
        return true;
    }
    bool hex4(char32_t& out) {
        // The position never exceeds the text size, so this subtraction cannot wrap.
        if (t_.size() - at_ < 4) return fail("short \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = t_[at_++];
            out <<= 4;
            if (h >= '0' && h <= '9') out |= char32_t(h - '0');
            else if (h >= 'a' && h <= 'f') out |= char32_t(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') out |= char32_t(h - 'A' + 10);
            else return fail("bad hex digit");
        }
        return true;
    }
    bool utf8(char32_t& out) {  // one encoded character, shortest form, no surrogates
        const auto b = static_cast<unsigned char>(t_[at_]);
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those above 0xF4 only
        // values past U+10FFFF, so both are refused along with stray continuation bytes.
        int more = b >= 0xf0 && b <= 0xf4 ? 3 : b >= 0xe0 && b <= 0xef ? 2 : b >= 0xc2 && b <= 0xdf ? 1 : -1;
        if (more < 0) return fail("not UTF-8");
        // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for one, two or three
        // following bytes. E2 82 AC thus becomes 2, then 0x82, then 0x20AC.
        out = b & (0x3f >> more);
        ++at_;
        for (int i = 0; i < more; ++i, ++at_) {
            if (at_ >= t_.size() || (static_cast<unsigned char>(t_[at_]) & 0xc0) != 0x80) return fail("not UTF-8");
            out = out << 6 | (static_cast<unsigned char>(t_[at_]) & 0x3f);
        }
        if ((more == 2 && out < 0x800) || (more == 3 && (out < 0x10000 || out > 0x10ffff)) ||
            (out >= 0xd800 && out <= 0xdfff))
            return fail("not UTF-8");
        return true;
    }
    // Must be called with the position on the opening quote, which is skipped unchecked.
    bool string(std::u32string& out) {
        out.clear();
        ++at_;  // the opening quote
        for (;;) {
            if (at_ >= t_.size()) return fail("string not closed");
            const auto c = static_cast<unsigned char>(t_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return fail("raw control character in a string");
            if (c >= 0x80) {
                char32_t cp = 0;
                if (!utf8(cp)) return false;
                out += cp;
                continue;
            }
            ++at_;
            if (c != '\\') {
                out += char32_t(c);
                continue;
            }
            if (at_ >= t_.size()) return fail("escape not finished");
            const char e = t_[at_++];
            switch (e) {
            case '"': out += U'"'; break;
            case '\\': out += U'\\'; break;
            case '/': out += U'/'; break;
            case 'b': out += U'\b'; break;
            case 'f': out += U'\f'; break;
            case 'n': out += U'\n'; break;
            case 'r': out += U'\r'; break;
            case 't': out += U'\t'; break;
            case 'u': {
                char32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xd800 && cp <= 0xdbff) {
                    char32_t low = 0;
                    if (t_.substr(at_, 2) != "\\u") return fail("lone high surrogate");
                    at_ += 2;
                    if (!hex4(low)) return false;
                    if (low < 0xdc00 || low > 0xdfff) return fail("bad low surrogate");
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                } else if (cp >= 0xdc00 && cp <= 0xdfff) {
                    return fail("lone low surrogate");
                }
                out += cp;
                break;
            }
            default: return fail("unknown escape");
            }
        }
    }
    bool array(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::array;
        ++at_;
        blanks();
        if (at_ < t_.size() && t_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            // The item is added first and parsed in place. After a comma another value is
            // required, so "[1,]" fails.
            v.items.emplace_back();
            blanks();
            if (!value(v.items.back(), depth + 1)) return false;
            blanks();
            if (at_ < t_.size() && t_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < t_.size() && t_[at_] == ']') {
                ++at_;
                return true;
            }
            return fail("',' or ']' expected");
        }
    }
    bool object(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::object;
        ++at_;
        blanks();
        if (at_ < t_.size() && t_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            blanks();
            if (at_ >= t_.size() || t_[at_] != '"') return fail("member name expected");
            // Names and values grow together, so equal indexes belong together; duplicate names
            // are kept in file order.
            v.names.emplace_back();
            v.values.emplace_back();
            if (!string(v.names.back())) return false;
            blanks();
            if (at_ >= t_.size() || t_[at_] != ':') return fail("':' expected");
            ++at_;
            blanks();
            if (!value(v.values.back(), depth + 1)) return false;
            blanks();
            if (at_ < t_.size() && t_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < t_.size() && t_[at_] == '}') {
                ++at_;
                return true;
            }
            return fail("',' or '}' expected");
        }
    }

    std::string_view t_;
    // Never passes the end of the text, which keeps substr(at_, ...) from throwing.
    std::size_t at_ = 0;
    std::string error_;
};

}  // namespace

// Searches from the back, so the last of several equal names wins. The pointer leads into this
// object's values and is lost when they change. Non-ASCII names are compared byte by code point,
// not decoded from UTF-8.
const JsonValue* JsonValue::member(std::string_view name) const {
    const std::u32string wanted = codePoints(name);
    for (std::size_t i = names.size(); i-- > 0;)
        if (names[i] == wanted) return &values[i];
    return nullptr;
}

// Reverses codePoints(). It fails on a code point above 0xff, leaving the bytes before it in the
// output.
bool JsonValue::bytes(std::string& out) const {
    out.clear();
    for (const char32_t c : text) {
        if (c > 0xff) return false;
        out += static_cast<char>(c);
    }
    return true;
}

bool readJson(std::string_view text, JsonValue& value, std::string& error) {
    Reader reader(text);
    // Clears earlier contents, which the parser would otherwise append to. After a failure the
    // value holds whatever was parsed so far.
    value = JsonValue{};
    const bool ok = reader.document(value);
    error = reader.error();
    return ok;
}

std::u32string codePoints(std::string_view bytes) {
    std::u32string s;
    // Without the unsigned cast, a byte such as 0xE9 would sign-extend to 0xFFFFFFE9 where char is
    // signed, instead of giving U+00E9.
    for (const char c : bytes) s += char32_t(static_cast<unsigned char>(c));
    return s;
}
