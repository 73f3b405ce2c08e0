/*
 * Turns the status codes of the archive, file, stream and map readers into phrases that a caller
 * puts after the input's name. inputProblem is the widest: it hands archive damage to pakProblem
 * and plain read failures to streamProblem, so those are worded the same whichever way an input
 * was opened. mapLoadProblem stands apart and serves the map loader. The functions keep no state
 * and print nothing; they return the text.
 */
#include "kit/input_messages.h"

#include <cstring>

#include "engine/text/text_escape.h"

std::string pakProblem(const PakResult& r) {
    // Both fragments are built before the switch, whatever the status, and used by just some
    // cases; the numbers in the others mean nothing and are not shown.
    const std::string entry = "entry " + std::to_string(r.entry);
    const std::string extent = " (offset " + std::to_string(r.offset) + ", length " + std::to_string(r.length) + ")";
    switch (r.status) {
    case PakStatus::ok: return "no problem";
    // `value` changes meaning with the status: here and for directoryOutside it is a size in
    // bytes, for tooManyEntries a number of entries.
    case PakStatus::tooShort: return "it is " + std::to_string(r.value) + " bytes, too short for a PAK header";
    case PakStatus::notPak: return "it does not begin with \"PACK\"";
    case PakStatus::directoryNegative: return "its directory's offset or length is negative" + extent;
    case PakStatus::directoryOutside:
        return "its directory lies outside the file" + extent + " in " + std::to_string(r.value) + " bytes";
    case PakStatus::tooManyEntries:
        return "its directory holds " + std::to_string(r.value) + " entries, more than the " +
               std::to_string(kPakEntryLimit) + " read";
    case PakStatus::nameUnterminated: return entry + "'s name has no end within its 56 bytes";
    case PakStatus::entryNegative: return entry + "'s position or length is negative" + extent;
    case PakStatus::entryOutside: return entry + " reaches past the end of the file" + extent;
    case PakStatus::readError: return "it cannot be read";
    case PakStatus::outOfMemory: return "its directory does not fit in memory";
    }
    // Reached only by a value outside the listed cases. With no default in the switch, compilers
    // can warn when a new status has no phrase.
    return "damaged";
}

std::string inputProblem(const InputFile& in) {
    // Joins the candidates with ", " and no trailing separator: two of them give "a, b", none
    // gives an empty string.
    const auto names = [&] {
        std::string list;
        for (const std::string& c : in.candidates) list += (list.empty() ? "" : ", ") + displayText(c, 80);
        return list;
    };
    switch (in.status) {
    case InputStatus::ok: return "read";
    case InputStatus::noSuchFile: return "no such file";
    case InputStatus::isDirectory: return "is a directory";
    case InputStatus::cannotOpen: return std::string("cannot open: ") + std::strerror(in.error);
    case InputStatus::readError:
    case InputStatus::tooLarge:
    // Repacks the three fields into a StreamRead, in that type's member order, so these statuses
    // have one wording.
    case InputStatus::outOfMemory: return streamProblem({in.status, in.size, in.error});
    case InputStatus::archiveDamaged:
        return "the archive " + displayText(in.path.archive, 200) + " is damaged: " + pakProblem(in.archiveProblem);
    case InputStatus::noSuchMember:
        return "the archive " + displayText(in.path.archive, 200) + " holds no " + displayText(in.path.member, 200) +
               (in.candidates.empty() ? "" : " (close names: " + names() + ")");
    case InputStatus::ambiguousMember:
        return displayText(in.path.member, 200) + " names several members of " + displayText(in.path.archive, 200) +
               " when case is ignored: " + names();
    }
    return "cannot be read";
}

std::string streamProblem(const StreamRead& r) {
    switch (r.status) {
    // An error number of 0 means no reason was recorded; strerror(0) would describe success, so a
    // plain phrase stands in.
    case InputStatus::readError: return std::string("cannot read: ") + (r.error ? std::strerror(r.error) : "read error");
    case InputStatus::tooLarge: return "too large: more than the limit of what is read into memory";
    case InputStatus::outOfMemory: return "cannot read: out of memory";
    // Also catches ok, so callers should test for success first.
    default: return "cannot be read";
    }
}

// `error` matters only for readFailed; other faults ignore it and callers may pass 0.
std::string mapLoadProblem(MapLoadFault fault, int error) {
    switch (fault) {
    case MapLoadFault::none: return "read";
    case MapLoadFault::tooShort: return "cannot be read as a map: shorter than a map's header";
    case MapLoadFault::otherVersion: return "not a map the kit reads";
    case MapLoadFault::sizeUnknown: return "cannot read: the system does not say how long the file is";
    case MapLoadFault::tableUnusable:
        return "cannot be read as a map (a table's length is out of range or it lies outside the file)";
    case MapLoadFault::outOfMemory: return "cannot read: out of memory";
    case MapLoadFault::readFailed:
        // Zero means the read came up short without a system error, which is why the other phrase
        // speaks of the file ending early.
        return error ? std::string("cannot read: ") + std::strerror(error)
                     : "cannot read: the file ends inside a table it had room for when it was opened (it changed while "
                       "being read)";
    }
    return "cannot be read as a map";
}
