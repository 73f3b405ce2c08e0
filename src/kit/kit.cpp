#include "kit/kit.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/map_check.h"
#include "engine/map_load.h"
#include "platform/output_guard.h"

namespace {

constexpr const char* kKitUsage =
    "usage: tarvelon-kit <command> [options] [arguments]\n"
    "\n"
    "Quake BSP maps into Unreal T3D brushes that the editor reads exactly.\n"
    "\n"
    "commands:\n"
    "  convert   write models as T3D brushes with the map's own texturing\n"
    "  check     read T3D files as the Unreal editor does and report what it would lose\n"
    "  models    list the models with the entity each belongs to\n"
    "  sheet     draw every model into one SVG contact sheet\n"
    "\n"
    "Run 'tarvelon-kit <command> --help' for the options of a command.\n";

struct Command {
    const char* name;
    int (*run)(int, char**);
};
constexpr Command kCommands[] = {{"convert", convertCommand},
                                 {"check", checkCommand},
                                 {"models", modelsCommand},
                                 {"sheet", sheetCommand}};

}  // namespace

void kitError(const char* format, ...) {
    std::fprintf(stderr, "%s: ", kKitName);
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

int usageError(const char* usage, const std::string& message) {
    kitError("%s", message.c_str());
    std::fputs(usage, stderr);
    return kExitUsage;
}

bool ArgCursor::atOption() {
    if (done() || optionsEnded_) return false;
    const std::string_view a = current();
    if (a == "--") {
        optionsEnded_ = true;
        ++at_;
        return false;
    }
    return a.size() > 1 && a[0] == '-';
}

bool ArgCursor::flag(std::string_view longName, std::string_view shortName) {
    const std::string_view a = current();
    if (a != longName && (shortName.empty() || a != shortName)) return false;
    ++at_;
    return true;
}

int ArgCursor::option(std::string_view longName, std::string_view shortName, std::string& value,
                      std::string& error) {
    const std::string_view a = current();
    if (a.size() > longName.size() && a.substr(0, longName.size()) == longName && a[longName.size()] == '=') {
        value = a.substr(longName.size() + 1);
        ++at_;
        return 1;
    }
    if (a != longName && (shortName.empty() || a != shortName)) return 0;
    if (at_ + 1 >= argc_) {
        error = "option '" + std::string(a) + "' needs a value";
        ++at_;
        return -1;
    }
    value = argv_[at_ + 1];
    at_ += 2;
    return 1;
}

int parseCount(const std::string& text, std::int64_t minimum, std::int64_t maximum, std::int64_t& out) {
    if (text.empty() || text.size() > 18) return 0;
    std::int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    if (v < minimum || v > maximum) return 0;
    out = v;
    return 1;
}

std::string mapBaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

std::FILE* openKitInput(const char* path, const char* what) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        kitError("%s: is a directory, not a %s", path, what);
        return nullptr;
    }
    std::FILE* in = std::fopen(path, "rb");
    if (!in) kitError("%s: cannot open: %s", path, std::strerror(errno));
    return in;
}

int loadMap(const char* path, Map& map) {
    std::FILE* in = openKitInput(path, "map");
    if (!in) return 0;
    MapSource source(in);
    const MapLoadFault fault = loadMapTables(source, map);
    std::fclose(in);
    if (fault != MapLoadFault::none) {
        if (fault == MapLoadFault::otherVersion && map.version != 0)
            kitError("%s: not a map of a layout the kit reads (version field %d; it reads versions 29 and 30, BSP2 and 2PSB)", path,
                     map.version);
        else
            kitError("%s: cannot be read as a map (too short, or a table lies outside the file)", path);
        return 0;
    }
    if (!checkMap(map).sound) {
        kitError("%s: the map is damaged: a model or face refers outside its tables, or a face's edges do not close", path);
        return 0;
    }
    return 1;
}

int runKit(int argc, char** argv) {
    installOutputGuard();
    if (argc < 2) {
        std::fputs(kKitUsage, stderr);
        return kExitUsage;
    }
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(kKitUsage, stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("%s 1.0\n", kKitName);
        return kExitOk;
    }
    for (const Command& c : kCommands)
        if (first == c.name) return c.run(argc - 1, argv + 1);
    return usageError(kKitUsage, "'" + std::string(first) + "' is not a command");
}
