// libFuzzer target: arbitrary argument vectors, the input split on NUL bytes, each one whole
// run of the program in a scratch directory that holds a few maps (cliScratchFiles()).
// After each run the directory is put back as it was, so no run leaves files for the next.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "fuzz_paths.h"
#include "cli/run.h"
#include "seed_maps.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kArgumentLimit = 64;

fs::path gScratch;
std::vector<ScratchFile> gFiles;
std::set<std::string> gFileNames;

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "cli_fuzz: %s\n", what);
    std::abort();
}

void layOut(const ScratchFile& file) {
    struct stat st;
    if (::lstat(file.name.c_str(), &st) == 0) return;
    switch (file.kind) {
    case ScratchFile::Kind::file: {
        std::FILE* f = std::fopen(file.name.c_str(), "wb");
        require(f != nullptr, "cannot write a scratch map");
        if (!file.bytes.empty()) require(std::fwrite(file.bytes.data(), 1, file.bytes.size(), f) == file.bytes.size(), "short write");
        require(std::fclose(f) == 0, "cannot close a scratch map");
        break;
    }
    case ScratchFile::Kind::directory: require(::mkdir(file.name.c_str(), 0755) == 0, "cannot make a scratch directory"); break;
    case ScratchFile::Kind::symlink: {
        const std::string target(file.bytes.begin(), file.bytes.end());
        require(::symlink(target.c_str(), file.name.c_str()) == 0, "cannot make a scratch link");
        break;
    }
    }
}

// Outputs go away; the maps, and the traps an export may have removed, come back.
void restoreScratch() {
    std::vector<fs::path> extra;
    for (const auto& entry : fs::directory_iterator(gScratch))
        if (!gFileNames.count(entry.path().filename().string())) extra.push_back(entry.path());
    for (const fs::path& p : extra) fs::remove_all(p);
    for (const ScratchFile& file : gFiles) layOut(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    makePathArgumentsAbsolute(argc, argv);
    gScratch = enterScratchDirectory("/tmp/tarvelon-cli-fuzz-XXXXXX");
    require(!gScratch.empty(), "cannot make or enter the scratch directory");
    gFiles = cliScratchFiles();
    for (const ScratchFile& file : gFiles) gFileNames.insert(file.name);
    restoreScratch();
    std::FILE* muted = std::fopen("/dev/null", "w");
    require(muted != nullptr, "cannot open /dev/null");
    setConsole(muted);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    if (size != 0) {
        args.emplace_back();
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == 0) args.emplace_back();
            else args.back() += char(data[i]);
        }
    }
    if (args.size() > kArgumentLimit) return -1;
    // The program names its outputs after the input path; a path with a slash could reach a
    // map outside the scratch directory and put files next to it.
    for (const std::string& a : args)
        if (a.find('/') != std::string::npos) return -1;

    std::vector<char*> argv;
    std::string program = "tarvelon";
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    gOptions = Options();
    const int status = runTarvelon(int(argv.size()) - 1, argv.data());
    require(status == 0 || status == -1, "exit status other than 0 and -1");
    restoreScratch();
    return 0;
}
