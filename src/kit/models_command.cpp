// tarvelon-kit models: every model with the entity it belongs to, so a designer can tell the
// door from the lift before converting.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engine/map/entities.h"
#include "kit/command_line.h"
#include "kit/kit.h"
#include "kit/map_input.h"
#include "kit/kit_messages.h"
#include "kit/model_listing.h"

namespace {

constexpr const char* kModelsUsage =
    "usage: tarvelon-kit models [--json] MAP.bsp\n"
    "\n"
    "Lists every model of the map: number, faces, stored size (maxs - mins of the bounds the\n"
    "map stores, which may pass what its faces reach: the size 'sheet' shows) and the class\n"
    "and target name of the entity that uses it (a dash where there is none).\n"
    "\n"
    "options:\n"
    "  --json      a JSON array, one object per model, with every key of its entity\n"
    "  -h, --help  show this help\n";

}  // namespace

int modelsCommand(int argc, char** argv) {
    bool json = false;
    // The lambda holds json by reference, so the option takes effect while readCommandLine runs.
    const KitOption options[] = {{"--json", {}, [&] { json = true; }}};
    std::vector<const char*> maps;
    // When the reader returns false, the command ends with the status it left, which starts as a
    // usage error. The maps[0] below relies on a path being there after success.
    if (int status = kExitUsage; !readCommandLine({kModelsUsage, options, "map"}, argc, argv, maps, status)) return status;
    const char* map = maps[0];
    Map loaded{};
    MapEntityText entityText;
    if (!loadMap(map, loaded, &entityText)) return kExitFailed;

    // The entity text is used up here. The owner list is built from this same list, so its indices
    // fit it.
    const EntityList entities = readMapEntities(map, std::move(entityText));
    const std::vector<std::int32_t> owner = modelEntities(entities, loaded.modelCount);
    // Cleared so that a value left over from loading is not reported as the cause of a failed
    // write.
    errno = 0;
    const int written = json ? writeModelJson(stdout, loaded, entities, owner) : writeModelTable(stdout, loaded, entities, owner);
    // Output may still sit in the buffer, so a full disk can show only at the flush. After a
    // failed write the flush is skipped.
    if (!written || std::fflush(stdout) != 0) {
        kitError("models: cannot write to standard output: %s", errno ? std::strerror(errno) : "write failed");
        return kExitFailed;
    }
    return kExitOk;
}
