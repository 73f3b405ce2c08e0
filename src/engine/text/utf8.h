// UTF-8 as the outputs that carry map text read it: a name is kept where it is valid UTF-8 and
// each other byte is given its own escape by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The length of the valid UTF-8 sequence at `at` (1 for ASCII) and its code point; 0 when it is
// not one (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t utf8Sequence(std::string_view s, std::size_t at, std::uint32_t& code);
