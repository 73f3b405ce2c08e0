// Shell-style patterns on names (an entity's classname): '*' any run of bytes, '?' any one
// byte, '[abc]', '[a-z]' and '[!abc]' (or '[^abc]') one byte of a set; a '[' without its ']'
// is an ordinary byte. Case matters, as the game compares classnames.
#pragma once

#include <string_view>

bool matchesNamePattern(std::string_view pattern, std::string_view name);
