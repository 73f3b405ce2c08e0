// tarvelon-kit pak: the maps a PAK archive holds, each as the path the other commands take,
// since a user cannot see inside the archive to know the names.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/input/pak_archive.h"
#include "engine/text/text_escape.h"
#include "kit/input_messages.h"
#include "kit/command_line.h"
#include "kit/kit.h"

namespace {

constexpr const char* kPakUsage =
    "usage: tarvelon-kit pak [--all] ARCHIVE.pak\n"
    "\n"
    "Lists the maps the archive holds, each with its size and the path that names it to the\n"
    "other commands (tarvelon-kit convert id1/pak0.pak/maps/e1m1.bsp).\n"
    "\n"
    "options:\n"
    "  --all       every entry, not only the maps\n"
    "  -h, --help  show this help\n";

}  // namespace

int pakCommand(int argc, char** argv) {
    bool all = false;
    const KitOption options[] = {{"--all", {}, [&] { all = true; }}};
    std::vector<const char*> archives;
    // The preset kExitUsage is what the command returns on a false result unless readCommandLine()
    // changes it.
    if (int status = kExitUsage; !readCommandLine({kPakUsage, options, "archive"}, argc, argv, archives, status))
        return status;
    const char* archive = archives[0];

    // Cut for messages only; the listed paths are built from the untouched argument further down.
    const std::string shown = displayText(archive, 200);
    std::FILE* in = openKitInput(archive, "PAK archive");
    if (!in) return kExitFailed;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(archive, ec);
    PakDirectory directory;
    // On failure file_size() returns the largest std::uintmax_t, so ec is tested first and that
    // value never reaches readPakDirectory().
    const PakResult read = ec ? PakResult{PakStatus::readError} : readPakDirectory(in, std::uint64_t(size), directory);
    std::fclose(in);
    if (!read.ok()) {
        kitError("%s: not a PAK archive the kit reads: %s", shown.c_str(), pakProblem(read).c_str());
        return kExitFailed;
    }

    // The path as the user typed it, then '/' and the member's name: what convert takes.
    std::string prefix = archive;
    // id1/pak0.pak gets a slash before maps/e1m1.bsp; an argument that already ends in a separator
    // does not get a second one.
    if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    std::size_t listed = 0;
    const auto line = [&](const std::string& name, std::uint32_t length) {
        // Ten columns hold the longest 32-bit length, 4294967295, so the paths stay aligned.
        std::printf("%10" PRIu32 "  %s\n", length, displayText(prefix + normalizedMemberName(name), 400).c_str());
        ++listed;
    };
    if (all) {
        for (const PakEntry& e : directory.entries) line(e.name, e.length);
    } else {
        for (const PakMapEntry& m : listPakMaps(directory)) line(m.name, m.length);
    }
    if (std::fflush(stdout) != 0) {
        kitError("pak: cannot write to standard output");
        return kExitFailed;
    }
    // An empty listing is explained but is no error, so the exit code stays kExitOk. The count is
    // of the whole directory: an archive of 12 entries without a map is reported as holding no
    // maps, with the 12 entries named beside it.
    if (listed == 0)
        kitError("%s: holds no %s (%llu entries)", shown.c_str(), all ? "entries" : "maps",
                 static_cast<unsigned long long>(directory.entries.size()));
    return kExitOk;
}
