/*
 * Chooses a subcommand by the first argument and hands it the rest of the command line. The
 * interrupt message is set before the arguments are looked at. Help and version are answered next
 * and return at once, so the command table is searched only for other words. The status a command
 * returns becomes the program's own, and a word that matches nothing is a usage error.
 */
#include "kit/kit.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "kit/command_line.h"
#include "kit/kit_messages.h"
#include "kit/output_files.h"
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
    "  map       write the whole map as one T3D map: open space, movers, player starts, lights\n"
    "  models    list the models with the entity each belongs to\n"
    "  sheet     draw every model into one SVG contact sheet\n"
    "  textures  write the map's textures as images, with a script that imports them\n"
    "  gltf      write the whole map as one glTF file of static meshes, for UE5 and modern tools\n"
    "  pak       list the maps a PAK archive holds\n"
    "\n"
    "Run 'tarvelon-kit <command> --help' for the options of a command.\n"
    "\n"
    "options:\n"
    "  -h, --help  show this help\n"
    "  --version   show the program's name and version\n";

struct Command {
    const char* name;
    int (*run)(int, char**);
};
// The word typed must equal a name here exactly, and the first match runs. kKitUsage lists the
// same commands by hand, so a new one needs a line in both.
constexpr Command kCommands[] = {{"convert", convertCommand},
                                 {"check", checkCommand},
                                 {"map", mapCommand},
                                 {"models", modelsCommand},
                                 {"sheet", sheetCommand},
                                 {"textures", texturesCommand},
                                 {"gltf", gltfCommand},
                                 {"pak", pakCommand}};

}  // namespace

int runKit(int argc, char** argv) {
    installOutputGuard();
    sayOnInterrupt("nothing written");  // until a command opens its first output
    if (argc < 2) return usageError(kKitUsage, "no command given");
    // Read only after the argc test above, since argv[1] is no argument when argc is 1.
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(kKitUsage, stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("%s 1.0\n", kKitName);
        return kExitOk;
    }
    for (const Command& c : kCommands) {
        if (first != c.name) continue;
        // A command that knows what it was doing when memory ran out says so itself; this is
        // for every other place, so that no command ends in an uncaught exception.
        try {
            // Drops the program's name: for "tarvelon-kit map a.bsp" argc 3 becomes 2 and the
            // command sees "map" as its argv[0].
            return c.run(argc - 1, argv + 1);
        } catch (const std::bad_alloc&) {
            kitError("%s: out of memory", c.name);
            return kExitFailed;
        }
    }
    return usageError(kKitUsage, "'" + std::string(first) + "' is not a command");
}
