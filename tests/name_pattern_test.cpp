// Shell-style patterns on classnames.
#include <gtest/gtest.h>

#include "engine/text/name_pattern.h"

namespace {

// Each row pairs a pattern with a name it must or must not match in full, so func_door does not
// match func_door_secret.
TEST(NamePattern, StarsQuestionMarksAndSets) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A star may stand for nothing, as in "trigger_" and the empty name. The last row makes a
    // matcher that retries every star against every position do an enormous number of steps before
    // it can say no, so it guards running time as well as the answer.
    const Case cases[] = {
        {"trigger_*", "trigger_once", true},
        {"trigger_*", "trigger_", true},
        {"trigger_*", "func_door", false},
        {"trigger_*", "Trigger_once", false},  // case matters
        {"func_door", "func_door", true},
        {"func_door", "func_door_secret", false},
        {"*door*", "func_door_secret", true},
        {"*_*_*", "a_b", false},
        {"*_*_*", "a_b_c", true},
        {"func_?oor", "func_door", true},
        {"func_?oor", "func_oor", false},
        {"*", "", true},
        {"", "", true},
        {"", "x", false},
        {"func_[bd]*", "func_button", true},
        {"func_[bd]*", "func_wall", false},
        {"func_[!bd]*", "func_wall", true},
        {"func_[^bd]*", "func_door", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[]]x", "]x", true},     // a ']' first in a set is one of its bytes
        {"a[b", "a[b", true},     // a '[' without its ']' stands for itself
        {"a[b", "ab", false},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    // The failure message carries both strings, since the rows have no names.
    for (const Case& c : cases)
        EXPECT_EQ(matchesNamePattern(c.pattern, c.name), c.matches) << c.pattern << " on " << c.name;
}

}  // namespace
