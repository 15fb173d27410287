// A file's pages on Windows: the working set is left to the system.
#include "platform/file_pages.h"

namespace platform {

bool CanLetFilePagesGo()
{
    return false;
}

bool LetFilePagesGo(const void*, std::size_t)
{
    return false;
}

} // namespace platform
