// The pages of read-only data that lies in a file (the program's own image), let go from memory once read.
#pragma once

#include <cstddef>

namespace platform {

// Whether the system lets a file's pages go on request (Linux: where the
// kernel's page map can be read). Where it cannot, data read from the
// program's file stays resident once touched.
bool CanLetFilePagesGo();

// Lets the pages data lies on leave the resident set when every one of them
// that is resident is a page of a file as the file has it: they are read
// from the file again when next read. That takes in the pages data shares
// with what lies next to it, which come back the same way. Pages of no file
// (or changed from the file's) are kept, and then nothing goes. For
// read-only data read once, in order, such as music streamed from the
// program's own file. False when the system cannot let pages go, or refused.
bool LetFilePagesGo(const void* data, std::size_t length);

} // namespace platform
