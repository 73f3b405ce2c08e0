/*
 * Turns a command's argv into operands and option values, and words the usage errors.
 * readCommandLine walks the arguments once, finds each option in the command's table and hands its
 * value to the option's taker, which stores it and returns an empty string or the reason for
 * refusing it. The first problem goes through usageError and ends the parse. Takers write straight
 * into the caller's variables, so those must outlive the parse and may already be changed when it
 * fails.
 */
#include "kit/command_line.h"

#include <cstdio>
#include <utility>

#include "kit/kit_messages.h"

namespace {

// "usage: tarvelon-kit convert ..." names the command; the top level's "<command>" does not.
std::string_view commandOf(std::string_view usage) {
    // "usage: tarvelon-kit check [--max-vertices N] ..." gives "check". The result is a view into
    // the usage text, not a copy.
    const std::string_view lead = "usage: tarvelon-kit ";
    if (usage.substr(0, lead.size()) != lead) return {};
    std::string_view command = usage.substr(lead.size());
    command = command.substr(0, command.find_first_of(" \n"));
    if (!command.empty() && (command[0] == '<' || command[0] == '[' || command[0] == '-')) return {};
    return command;
}

// The option `name` spells: its long name, or its short one when no value is attached.
const KitOption* findOption(std::span<const KitOption> options, std::string_view name, bool valueAttached) {
    // A short name never matches with a value attached.
    for (const KitOption& o : options)
        if (name == o.longName || (!valueAttached && !o.shortName.empty() && name == o.shortName)) return &o;
    return nullptr;
}

}  // namespace

int usageError(const char* usage, const std::string& message) {
    const std::string_view command = commandOf(usage);
    if (command.empty()) {
        kitError("%s", message.c_str());
        std::fprintf(stderr, "Try '%s --help'.\n", kKitName);
    } else {
        // The command is a view with no terminator of its own, so its length is passed along.
        kitError("%.*s: %s", int(command.size()), command.data(), message.c_str());
        std::fprintf(stderr, "Try '%s %.*s --help'.\n", kKitName, int(command.size()), command.data());
    }
    return kExitUsage;
}

// Wraps a plain setter as a taker that ignores the value and never refuses, so the parser can call
// every option alike.
KitOption::KitOption(std::string_view longName_, std::string_view shortName_, std::function<void()> set)
    : longName(longName_), shortName(shortName_), takes(OptionTakes::nothing),
      take([set = std::move(set)](const std::string&) {
          set();
          return std::string();
      }) {}

KitOption::KitOption(std::string_view longName_, std::string_view shortName_, OptionTakes takes_,
                     OptionValueTaker take_)
    : longName(longName_), shortName(shortName_), takes(takes_), take(std::move(take_)) {}

// On an empty value the target keeps what it had.
OptionValueTaker keepNonEmpty(std::string& into, const char* what) {
    return [&into, what](const std::string& value) {
        if (value.empty()) return "needs " + std::string(what) + ", not an empty name";
        into = value;
        return std::string();
    };
}

// Accepts empty values too and keeps the order given.
OptionValueTaker addTo(std::vector<std::string>& into) {
    return [&into](const std::string& value) {
        into.push_back(value);
        return std::string();
    };
}

// Returns 1 when the command should go on and 0 when it should stop with status. On 1 the status
// still holds kExitUsage, so it means something only after a 0.
int readCommandLine(const KitCommandLine& line, int argc, char** argv, std::vector<const char*>& operands,
                    int& status) {
    status = kExitUsage;
    operands.clear();
    std::vector<const KitOption*> given;
    bool optionsEnded = false;
    for (int at = 1; at < argc; ++at) {
        const std::string_view arg = argv[at];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" and an empty argument count as operands, as does everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!operands.empty() && !line.manyOperands) {
                usageError(line.usage, std::string("one ") + line.operand + " at a time, '" + std::string(arg) +
                                           "' is a second");
                return 0;
            }
            operands.push_back(argv[at]);
            continue;
        }
        // Acts as soon as it is reached: an error further left wins, and nothing to the right is
        // read.
        if (arg == "--help" || arg == "-h") {
            std::fputs(line.usage, stdout);
            status = kExitOk;
            return 0;
        }
        // Only long options split at "=". For the rest, npos makes the name the whole argument.
        const std::size_t equals = arg.substr(0, 2) == "--" ? arg.find('=') : std::string_view::npos;
        const std::string_view name = arg.substr(0, equals);
        const bool attached = equals != std::string_view::npos;
        const KitOption* option = findOption(line.options, name, attached);
        if (!option) {
            usageError(line.usage, "unknown option '" + std::string(arg) + "'");
            return 0;
        }
        const std::string named = "option '" + std::string(name) + "' ";
        std::string value;
        if (option->takes == OptionTakes::nothing) {
            if (attached) {
                usageError(line.usage, named + "takes no value");
                return 0;
            }
        } else if (attached) {
            // "--max-vertices=" gives an empty value here and does not reach for the next
            // argument.
            value = arg.substr(equals + 1);
        } else if (at + 1 < argc) {
            // Takes the next argument whatever it looks like, so "--max-vertices --help" passes
            // "--help" as the value.
            value = argv[++at];
        } else {
            usageError(line.usage, named + "needs a value");
            return 0;
        }
        if (option->takes == OptionTakes::value) {
            // Compares table entries, not spellings, so an option's long and short names together
            // count as a repeat.
            for (const KitOption* earlier : given)
                if (earlier == option) {
                    usageError(line.usage, named + "is given more than once");
                    return 0;
                }
            given.push_back(option);
        }
        if (const std::string problem = option->take(value); !problem.empty()) {
            usageError(line.usage, named + problem);
            return 0;
        }
    }
    if (operands.empty()) {
        usageError(line.usage, std::string("no ") + line.operand + " given");
        return 0;
    }
    return 1;
}
