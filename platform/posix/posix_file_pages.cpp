// A file's pages let go with madvise, where the kernel's page map shows they are all the file's own.
#include "platform/file_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace platform {

namespace {

constexpr std::uintptr_t kPage = 4096;

// The kernel's map of the process's pages; -1 when it cannot be read.
int PageMap()
{
    static const int pageMap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    return pageMap;
}

// Whether every resident page from begin to end (whole pages) is a page of a
// file, from the page map: bit 63 present, bit 61 a file's page.
bool OnlyFilePages(int pageMap, std::uintptr_t begin, std::uintptr_t end)
{
    constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
    constexpr std::uint64_t kFilePage = std::uint64_t{1} << 61;
    std::vector<std::uint64_t> entries((end - begin) / kPage);
    const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    if (pread(pageMap, entries.data(), static_cast<std::size_t>(bytes), static_cast<off_t>(begin / kPage * 8)) != bytes)
        return false;
    for (const std::uint64_t entry : entries) {
        if ((entry & kPresent) && !(entry & kFilePage)) return false;
    }
    return true;
}

} // namespace

bool CanLetFilePagesGo()
{
    return PageMap() >= 0;
}

bool LetFilePagesGo(const void* data, std::size_t length)
{
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = address & ~(kPage - 1);
    const std::uintptr_t end = (address + length + kPage - 1) & ~(kPage - 1);
    const int pageMap = PageMap();
    if (pageMap < 0) return false;
    if (!data || length == 0) return true;
    // Unmapped, a page of a file is read from the file again; a page of no
    // file would come back empty, so then nothing goes.
    if (!OnlyFilePages(pageMap, begin, end)) return true;
    return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0;
}

} // namespace platform
