// tarvelon-kit pak: the maps a PAK archive holds, each as the path the other commands take,
// since a user cannot see inside the archive to know the names.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "engine/input/input_file.h"
#include "engine/input/pak_archive.h"
#include "engine/text/text_escape.h"
#include "kit/input_messages.h"
#include "kit/command_line.h"
#include "kit/kit.h"
#include "kit/map_input.h"
#include "kit/kit_messages.h"
#include "platform/stream_kind.h"

namespace {

constexpr const char* kPakUsage =
    "usage: tarvelon-kit pak [--all] ARCHIVE.pak\n"
    "\n"
    "Lists the maps the archive holds, each with its size and the path that names it to the\n"
    "other commands (tarvelon-kit convert id1/pak0.pak/maps/e1m1.bsp). '-' reads the archive\n"
    "from standard input, whole into memory; its maps are then listed by their names alone.\n"
    "\n"
    "options:\n"
    "  --all       every entry, not only the maps\n"
    "  -h, --help  show this help\n";

}  // namespace

int pakCommand(int argc, char** argv) {
    bool all = false;
    const KitOption options[] = {{"--all", {}, [&] { all = true; }}};
    std::vector<const char*> archives;
    if (int status = kExitUsage; !readCommandLine({kPakUsage, options, "archive"}, argc, argv, archives, status))
        return status;
    const char* archive = archives[0];

    const bool standardInput = std::strcmp(archive, "-") == 0;
    const std::string shown = standardInput ? inputName(archive) : displayText(archive, 200);
    const OwnedFile opened = standardInput ? nullptr : openKitInput(archive, "PAK archive");
    if (!standardInput && !opened) return kExitFailed;
    std::FILE* in = standardInput ? stdin : opened.get();
#if defined(_WIN32)
    if (standardInput) _setmode(_fileno(stdin), _O_BINARY);
#endif
    PakDirectory directory;
    PakResult read;
    if (!standardInput && streamKind(in) == StreamKind::regular) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(archive, ec);
        read = ec ? PakResult{PakStatus::readError} : readPakDirectory(in, std::uint64_t(size), directory);
    } else {
        // The directory is at the end, and a pipe cannot seek there: the archive comes in whole,
        // as standard input always does, its size known only at its end.
        std::vector<std::uint8_t> bytes;
        const StreamRead whole = readWholeStream(in, kDefaultReadLimit, bytes);
        if (whole.status == InputStatus::tooLarge) {
            kitError("%s: an archive that is not a regular file is read into memory, at most %llu bytes; this one is longer",
                     shown.c_str(), static_cast<unsigned long long>(kDefaultReadLimit));
            return kExitFailed;
        }
        if (whole.status != InputStatus::ok) {
            kitError("%s: %s", shown.c_str(), streamProblem(whole).c_str());
            return kExitFailed;
        }
        read = readPakDirectory(bytes, directory);
    }
    if (!read.ok()) {
        kitError("%s: not a PAK archive the kit reads: %s", shown.c_str(), pakProblem(read).c_str());
        return kExitFailed;
    }

    // The path as the user typed it, then '/' and the member's name: what convert takes. An
    // archive read from standard input has no path; its members are listed by name.
    std::string prefix = standardInput ? std::string() : std::string(archive);
    if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
    std::size_t listed = 0;
    errno = 0;
    const auto line = [&](const std::string& name, std::uint32_t length) {
        std::printf("%10" PRIu32 "  %s\n", length, displayText(prefix + normalizedMemberName(name), 400).c_str());
        ++listed;
    };
    if (all) {
        for (const PakEntry& e : directory.entries) line(e.name, e.length);
    } else {
        for (const PakMapEntry& m : listPakMaps(directory)) line(m.name, m.length);
    }
    if (std::fflush(stdout) != 0) {
        kitError("pak: cannot write to standard output: %s", errno ? std::strerror(errno) : "write failed");
        return kExitFailed;
    }
    if (listed == 0)
        kitError("%s: holds no %s (%llu entries)", shown.c_str(), all ? "entries" : "maps",
                 static_cast<unsigned long long>(directory.entries.size()));
    return kExitOk;
}
