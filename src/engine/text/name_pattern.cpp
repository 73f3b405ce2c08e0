#include "engine/text/name_pattern.h"

#include <cstddef>

namespace {

// At pattern[at] == '[': whether the set matches c; `end` is set past the ']', or stays at
// `at` when the set has no ']' and the '[' stands for itself.
bool setMatches(std::string_view pattern, std::size_t at, char c, std::size_t& end) {
    std::size_t i = at + 1;
    const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
    if (negated) ++i;
    bool found = false;
    for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
        const unsigned char low = static_cast<unsigned char>(pattern[i]);
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            const unsigned char high = static_cast<unsigned char>(pattern[i + 2]);
            found = found || (static_cast<unsigned char>(c) >= low && static_cast<unsigned char>(c) <= high);
            i += 3;
        } else {
            found = found || static_cast<unsigned char>(c) == low;
            ++i;
        }
    }
    if (i >= pattern.size()) {
        end = at;
        return c == '[';
    }
    end = i + 1;
    return found != negated;
}

}  // namespace

bool matchesNamePattern(std::string_view pattern, std::string_view name) {
    // One pass with a single backtrack point, the last '*': linear in practice, and never
    // worse than pattern length times name length.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            std::size_t next = p + 1;
            bool one = false;
            if (pattern[p] == '?') one = true;
            else if (pattern[p] == '[') {
                std::size_t end = p;
                one = setMatches(pattern, p, name[n], end);
                next = end == p ? p + 1 : end;
            } else one = pattern[p] == name[n];
            if (one) {
                p = next;
                ++n;
                continue;
            }
        }
        if (starP == std::string_view::npos) return false;
        p = starP;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}
