// Small files read without blocking and replaced whole, so that a failure or a crash leaves the old or the new content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class SmallFileState {
    Read,       // a regular file within the size limit, read whole
    Missing,    // nothing of that name (a symbolic link to nothing included)
    NotRegular, // a folder, FIFO, device or socket: never opened for reading
    TooLarge,   // over the size limit: never read
    Unreadable, // it exists but could not be opened or read
};

struct SmallFile {
    SmallFileState state = SmallFileState::Missing;
    std::string bytes;      // the content, when Read
    bool writable = false;  // when Read: it has a write permission bit, and we may write it
    std::uint32_t mode = 0; // when Read: its permission bits
    std::string problem;    // why it was not read, when it exists but was not
};

// Reads the file at path, following symbolic links, when it is a regular file
// of at most limit bytes. Never blocks, whatever stands at the path.
SmallFile ReadSmallFile(const std::string& path, std::size_t limit);

// Turns the file as it stands (Read or Missing) into its new content. Returns
// false, with what is wrong in problem, to leave the file as it is.
using FileEdit = std::function<bool(const SmallFile& current, std::string& replacement, std::string& problem)>;

struct ReplaceResult {
    bool written = false; // the new content is in place
    std::string problem;  // what failed and why; empty when all went well
    std::string reason;   // only why, in the system's few words ("Permission denied"), when problem is set
};

// Replaces the file at path with what edit makes of it. The lock on the
// file's folder is never waited for long: when another program holds it for
// half a second, or the program is asked to end meanwhile, nothing is
// written and the problem says so. While holding that exclusive lock: reads the file as it is now, writes
// the new content to a temporary file in the same folder, syncs it, renames
// it over the old file and syncs the folder. A symbolic link stays a link:
// its target is replaced, with the same care. The file keeps its permission
// bits; a missing file is created. Content equal to the file's is not
// written again. A link to nothing, anything but a regular file, and a file
// that cannot be read within limit are left alone. Any failure before the
// rename leaves the old file exactly as it was.
ReplaceResult ReplaceFile(const std::string& path, std::size_t limit, const FileEdit& edit);

} // namespace platform
