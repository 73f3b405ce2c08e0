// A kit command's arguments: the command declares its options in one table, and one cursor
// walks every command's arguments through its table, so that the spellings, "--", --help and
// the usage errors are the same in each.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A usage error: "tarvelon-kit: ", the command `usage` names ("usage: tarvelon-kit NAME ...")
// and ": ", the message, then a pointer to that command's help (or the kit's own, for a usage
// text that names no command), on standard error. Returns kExitUsage.
int usageError(const char* usage, const std::string& message);

enum class OptionTakes {
    nothing,  // a flag: --water; saying it twice says nothing more
    value,    // one value: --scale 2, --scale=2, -o DIR; a second one is refused
    values,   // a value each time it is given: --class a --class b
};

// The problem with a value, as it reads after "option '--scale' " ("takes a positive number
// such as 2.5, not '2x'"); empty when the value was taken.
using OptionValueTaker = std::function<std::string(const std::string& value)>;

struct KitOption {
    // A flag: `set` runs each time it is given, in order with the others.
    KitOption(std::string_view longName, std::string_view shortName, std::function<void()> set);
    KitOption(std::string_view longName, std::string_view shortName, OptionTakes takes, OptionValueTaker take);

    std::string_view longName;   // "--output-dir"
    std::string_view shortName;  // "-o", or empty
    OptionTakes takes;
    OptionValueTaker take;
};

// Takers for the common kinds of value. The string and the list must outlive the walk.
// A value kept as it is, refused when empty ("needs a directory, not an empty name").
OptionValueTaker keepNonEmpty(std::string& into, const char* what);
// Each value added to the list as it is.
OptionValueTaker addTo(std::vector<std::string>& into);

// What a command takes: its help text, whose first line names it, its options and the kind of
// its operands ("map": one at a time; `manyOperands`: any number, at least one).
struct KitCommandLine {
    const char* usage;
    std::span<const KitOption> options;
    const char* operand;
    bool manyOperands = false;
};

// Walks the arguments (argv[0] is the command's name): long options as --name VALUE or
// --name=VALUE, short ones as -o VALUE, "--" ending the options, "-" an operand, -h and --help
// the help on standard output. 1 when they were read, the operands in `operands`; otherwise
// 0 with `status` the exit status (kExitOk after the help, kExitUsage after a usage error).
int readCommandLine(const KitCommandLine& line, int argc, char** argv, std::vector<const char*>& operands,
                    int& status);
