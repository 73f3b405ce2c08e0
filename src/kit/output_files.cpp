/*
 * Resolves where a command's output goes, makes the folders it needs and writes one file through a
 * temporary. OutputFile::open() has its OutputFolder make the parent folders before the temporary
 * is created in them, and write() commits the file and only then calls keep(). Any earlier return
 * leaves the folders marked as removable, and the destructor takes back the empty ones. The same
 * folders are registered with the interruption guard through guard_ until they are kept or given
 * up.
 */
#include "kit/output_files.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "kit/kit_messages.h"
#include "platform/output_guard.h"

namespace fs = std::filesystem;

fs::path outputFileFor(const std::string& given, const std::string& defaultName) {
    if (given.empty()) return defaultName;
    std::error_code ec;
    // back() needs the empty case returned above. With `defaultName` "a.t3d", "out/" gives
    // "out/a.t3d" even when out does not exist yet.
    const char last = given.back();
    if (last == '/' || last == '\\') return given + defaultName;
    if (fs::is_directory(given, ec)) return given + '/' + defaultName;
    return given;
}

OutputFolder::~OutputFolder() {
    releaseMadeFolders(guard_);
    if (uppermost_.empty()) return;
    // remove() takes only an empty folder, so one something else wrote into stays; one that a
    // failed make() never made is passed over.
    for (fs::path dir = dir_; !dir.empty(); dir = dir.parent_path()) {
        std::error_code ec;
        fs::remove(dir, ec);
        // A folder that is still there keeps its parents from being empty, so the climb ends; it
        // never passes uppermost_, above which nothing was made here.
        if (fs::exists(dir, ec) || dir == uppermost_) break;
    }
}

void OutputFolder::keep() {
    // An empty uppermost_ is what makes the destructor leave the folders alone.
    uppermost_.clear();
    releaseMadeFolders(guard_);
    guard_ = -1;
}

int OutputFolder::make(const fs::path& dir) {
    if (dir.empty()) return 1;
    std::error_code ec;
    dir_ = dir;
    uppermost_.clear();
    releaseMadeFolders(guard_);
    guard_ = -1;
    std::vector<std::string> made;  // deepest first
    // For a/b/c where only a exists, this collects a/b/c and a/b, and uppermost_ ends as a/b.
    for (fs::path up = dir; !up.empty() && !fs::exists(up, ec); up = up.parent_path()) {
        uppermost_ = up;
        made.push_back(up.string());
        // A root is its own parent, so without this a missing root would loop forever.
        if (up == up.parent_path()) break;
    }
    // Guarded before they are made: an interruption in between passes over those not there.
    if (!made.empty()) guard_ = guardMadeFolders(made);
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        kitError("%s: cannot make the output directory: %s", dir.string().c_str(),
                 ec ? ec.message().c_str() : "a file of that name is in the way");
        return 0;
    }
    return 1;
}

int OutputFile::open() {
    if (!folder_.make(target_.parent_path())) return 0;
    std::string error;
    if (!file_.open(error)) {
        kitError("%s: cannot create: %s", shown().c_str(), error.c_str());
        return 0;
    }
    return 1;
}

int OutputFile::write(const std::function<bool(std::FILE*)>& write) {
    std::string error;
    // Cleared so that a stale errno is not reported as the reason.
    errno = 0;
    if (!write(file_.stream())) {
        // The reason before the close and the removal can change errno.
        const std::string why = errno ? std::strerror(errno) : "write failed";
        file_.commit(false, error);
        kitError("%s: cannot write: %s", shown().c_str(), why.c_str());
        return 0;
    }
    if (!file_.commit(true, error)) {
        kitError("%s: cannot write: %s", shown().c_str(), error.c_str());
        return 0;
    }
    folder_.keep();
    return 1;
}

int OutputFile::write(std::string_view bytes) {
    return write([bytes](std::FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); });
}

std::string notWrittenText(const std::string& what, std::size_t written, std::size_t total, const char* one,
                           const char* many) {
    return "not written: " + what + " (" + std::to_string(written) + " of " + counted(total, one, many) + " written)";
}

void reportNotWritten(const std::string& what, std::size_t written, std::size_t total, const char* one,
                      const char* many) {
    kitError("%s", notWrittenText(what, written, total, one, many).c_str());
}

void sayOnInterrupt(const std::string& now, const std::string& onceComplete) {
#if defined(_WIN32)
    const char* const end = "\r\n";  // the handler writes bytes, not through the console's text mode
#else
    const char* const end = "\n";
#endif
    const std::string prefix = std::string(kKitName) + ": interrupted; ";
    setInterruptNotes(prefix + now + end, onceComplete.empty() ? std::string() : prefix + onceComplete + end);
}
